#pragma once

#include <cstdint>

namespace marlune {

// red + 256 * green + 65536 * blue, or a system colour number with the top bit set.
using Colour = std::uint32_t;

inline constexpr Colour kSystemColourFlag = 0x80000000u;

constexpr Colour Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return Colour(r) | (Colour(g) << 8) | (Colour(b) << 16);
}
constexpr Colour SystemColour(std::uint32_t number) { return kSystemColourFlag | number; }
constexpr bool IsSystemColour(Colour c) { return (c & kSystemColourFlag) != 0; }

inline constexpr Colour kWhite = Rgb(255, 255, 255);
inline constexpr Colour kDesktopColour = SystemColour(1);  // the desktop's colour
inline constexpr Colour kWindowTextColour = SystemColour(8);

}  // namespace marlune
