#pragma once
// The program keeps Windows-1251 text; the window calls take UTF-16. The
// conversion is our own table, never the system's ANSI code page.

#include <string>
#include <string_view>

#include "base/Cp1251.h"

namespace marlune::win {

inline std::wstring Widen(std::string_view text)
{
    const std::u16string wide = Cp1251ToUtf16(text);
    return std::wstring(wide.begin(), wide.end());
}

inline std::string Narrow(std::wstring_view text)
{
    const std::u16string wide(text.begin(), text.end());
    return Utf16ToCp1251(wide);
}

}  // namespace marlune::win
