#pragma once
// The program's texts are Windows-1251 bytes; Qt shows Unicode.

#include <QString>

#include <string>
#include <string_view>

#include "base/Cp1251.h"

namespace marlune::qt {

inline QString ToQString(std::string_view cp1251)
{
    const std::u16string wide = Cp1251ToUtf16(cp1251);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

inline std::string FromQString(const QString& text)
{
    return Utf16ToCp1251(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

}  // namespace marlune::qt
