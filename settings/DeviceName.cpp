/*
 * Judges a path by its text alone, without asking the system: first by its device prefix, then by
 * its last component.
 */
#include "settings/DeviceName.h"

#include "base/Cp1251.h"

namespace marlune {

bool NamesAWindowsDevice(std::string_view path) noexcept
{
    if (path.substr(0, 4) == "\\\\.\\" || path.substr(0, 4) == "//./")
        return true;
    const auto cut = path.find_last_of("\\/:");
    std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    // The extension and trailing spaces do not make it a file.
    name = name.substr(0, name.find('.'));
    // "c:\temp\con .txt" has become "con " by now and ends as "con"; a name of spaces alone gives
    // npos + 1, so 0, and matches nothing.
    name = name.substr(0, name.find_last_not_of(' ') + 1);
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (name.size() == device.size() && StartsWithIgnoringCase(name, device))
            return true;
    return name.size() == 4 && (StartsWithIgnoringCase(name, "COM") || StartsWithIgnoringCase(name, "LPT")) &&
           name[3] >= '1' && name[3] <= '9';
}

}  // namespace marlune
