#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/ColourNames.h"
#include "overlay/Colour.h"

namespace marlune {

// The colour each position of the colour lists paints, in the order of their
// names (base/ColourNames.h).
inline constexpr std::array<Colour, kColourNames.size()> Palette = {
    Rgb(255, 255, 255),  // White
    Rgb(0, 0, 0),        // Black
    Rgb(255, 0, 255),    // Fuchsia
    Rgb(128, 0, 0),      // Maroon
    Rgb(255, 255, 0),    // Yellow
    Rgb(128, 0, 128),    // Purple
    Rgb(0, 128, 0),      // Green
    Rgb(192, 192, 192),  // Silver
    Rgb(0, 0, 128),      // Navy
    Rgb(0, 255, 255),    // Aqua
    Rgb(128, 128, 0),    // Olive
    Rgb(128, 128, 128),  // Gray
    Rgb(0, 128, 128),    // Teal
    Rgb(255, 0, 0),      // Red
    Rgb(0, 0, 255),      // Blue
    Rgb(0, 255, 0),      // Lime
    kDesktopColour,      // BG
};

std::optional<Colour> PaletteColour(std::int32_t index) noexcept;

}  // namespace marlune
