#include <windows.h>

#include "base/Cp1251.h"
#include "disk/RegionalSettings.h"

namespace marlune {
namespace {

// Asked on every use, so a change in the regional settings shows at once.
class WindowsRegionalSettings final : public RegionalSettings {
public:
    std::string DecimalSeparator() const override
    {
        wchar_t buffer[8] = {};
        const int n = ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8);
        if (n <= 1)
            return ".";
        std::u16string wide(buffer, buffer + n - 1);
        return Utf16ToCp1251(wide);
    }
};

}  // namespace

std::unique_ptr<RegionalSettings> MakePlatformRegionalSettings() { return std::make_unique<WindowsRegionalSettings>(); }

}  // namespace marlune
