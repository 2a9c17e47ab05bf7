/*
 * Looks up a list position's colour; positions outside 0 to 16, such as -1, give nullopt.
 */
#include "overlay/Palette.h"

namespace marlune {

std::optional<Colour> PaletteColour(std::int32_t index) noexcept
{
    if (index < 0 || index >= static_cast<std::int32_t>(Palette.size()))
        return std::nullopt;
    return Palette[static_cast<std::size_t>(index)];
}

}  // namespace marlune
