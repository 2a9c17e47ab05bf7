#pragma once

#include <cstdint>

namespace marlune {

// red + 256 * green + 65536 * blue, or a system colour number with the top bit set.
using TColor = std::uint32_t;

inline constexpr TColor kSystemColourFlag = 0x80000000u;

constexpr TColor Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
constexpr TColor SystemColour(std::uint32_t number) { return kSystemColourFlag | number; }
constexpr bool IsSystemColour(TColor c) { return (c & kSystemColourFlag) != 0; }

inline constexpr TColor clWhite = Rgb(255, 255, 255);
inline constexpr TColor clBackground = SystemColour(1);  // the desktop's colour
inline constexpr TColor clWindowText = SystemColour(8);

}  // namespace marlune
