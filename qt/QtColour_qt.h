#pragma once
// The program's colours are red + 256 * green + 65536 * blue; Qt's are QColor.

#include <QColor>

#include <cstdint>

#include "overlay/Colour.h"

namespace marlune::qt {

inline QColor ToQColor(Colour rgb) { return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)); }

inline Colour FromQColor(const QColor& c)
{
    return Rgb(std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()));
}

}  // namespace marlune::qt
