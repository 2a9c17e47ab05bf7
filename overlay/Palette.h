#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "overlay/Colour.h"

namespace marlune {

struct PaletteEntry {
    const char* label;  // in the colour lists
    const char* word;   // in the settings file
    Colour colour;
};

inline constexpr std::array<PaletteEntry, 17> Palette = {{
    {"White", "White", Rgb(255, 255, 255)},
    {"Black", "Black", Rgb(0, 0, 0)},
    {"Fuchsia", "Fuchsia", Rgb(255, 0, 255)},
    {"Maroon", "Maroon", Rgb(128, 0, 0)},
    {"Yellow", "Yellow", Rgb(255, 255, 0)},
    {"Purple", "Purple", Rgb(128, 0, 128)},
    {"Green", "Green", Rgb(0, 128, 0)},
    {"Silver", "Silver", Rgb(192, 192, 192)},
    {"Navy", "Navy", Rgb(0, 0, 128)},
    {"Aqua", "Aqua", Rgb(0, 255, 255)},
    {"Olive", "Olive", Rgb(128, 128, 0)},
    {"Gray", "Gray", Rgb(128, 128, 128)},
    {"Teal", "Teal", Rgb(0, 128, 128)},
    {"Red", "Red", Rgb(255, 0, 0)},
    {"Blue", "Blue", Rgb(0, 0, 255)},
    {"Lime", "Lime", Rgb(0, 255, 0)},
    {"BG", "background", kDesktopColour},
}};

std::optional<Colour> PaletteColour(std::int32_t index) noexcept;
std::optional<std::string_view> PaletteWord(std::int32_t index) noexcept;
// Exact, case-sensitive match of the whole word; -1 when none.
std::int32_t PaletteIndex(std::string_view word) noexcept;

}  // namespace marlune
