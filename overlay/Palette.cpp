#include "overlay/Palette.h"

namespace marlune {
namespace {
bool InPalette(std::int32_t index) { return index >= 0 && index < static_cast<std::int32_t>(Palette.size()); }
}  // namespace

std::optional<Colour> PaletteColour(std::int32_t index) noexcept
{
    if (!InPalette(index))
        return std::nullopt;
    return Palette[static_cast<std::size_t>(index)].colour;
}

std::optional<std::string_view> PaletteWord(std::int32_t index) noexcept
{
    if (!InPalette(index))
        return std::nullopt;
    return Palette[static_cast<std::size_t>(index)].word;
}

std::int32_t PaletteIndex(std::string_view word) noexcept
{
    for (std::size_t i = 0; i < Palette.size(); ++i)
        if (word == Palette[i].word)
            return static_cast<std::int32_t>(i);
    return -1;
}

}  // namespace marlune
