#pragma once
// The seventeen colours by the names people and files know them: the label a
// colour list shows at each position and the word the settings file keeps for
// it. The colour each position paints is the overlay's (overlay/Palette.h);
// the settings need only the names, so they live here, below both.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace marlune {

struct ColourName {
    const char* label;  // in the colour lists
    const char* word;   // in the settings file
};

inline constexpr std::array<ColourName, 17> kColourNames = {{
    {"White", "White"},
    {"Black", "Black"},
    {"Fuchsia", "Fuchsia"},
    {"Maroon", "Maroon"},
    {"Yellow", "Yellow"},
    {"Purple", "Purple"},
    {"Green", "Green"},
    {"Silver", "Silver"},
    {"Navy", "Navy"},
    {"Aqua", "Aqua"},
    {"Olive", "Olive"},
    {"Gray", "Gray"},
    {"Teal", "Teal"},
    {"Red", "Red"},
    {"Blue", "Blue"},
    {"Lime", "Lime"},
    {"BG", "background"},  // the desktop's own colour
}};

// The labels alone, in list order.
inline constexpr std::array<const char*, kColourNames.size()> kColourLabels = [] {
    std::array<const char*, kColourNames.size()> labels{};
    for (std::size_t i = 0; i < labels.size(); ++i)
        labels[i] = kColourNames[i].label;
    return labels;
}();

std::optional<std::string_view> PaletteWord(std::int32_t index) noexcept;
// Exact, case-sensitive match of the whole word; -1 when none.
std::int32_t PaletteIndex(std::string_view word) noexcept;

}  // namespace marlune
