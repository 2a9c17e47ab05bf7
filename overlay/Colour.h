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

// The two colours of the desktop's scheme the overlay paints in, looked up
// when painting. Their numbers are the ones Windows gives them.
enum class SystemColourId : std::uint32_t { Desktop = 1, WindowText = 8 };

inline constexpr Colour kWhite = Rgb(255, 255, 255);
inline constexpr Colour kDesktopColour = SystemColour(static_cast<std::uint32_t>(SystemColourId::Desktop));
inline constexpr Colour kWindowTextColour = SystemColour(static_cast<std::uint32_t>(SystemColourId::WindowText));

}  // namespace marlune
