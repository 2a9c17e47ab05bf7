/*
 * Translates between list positions and settings-file words through kColourNames, whose order
 * fixes the positions.
 */
#include "base/ColourNames.h"

namespace marlune {

std::optional<std::string_view> PaletteWord(std::int32_t index) noexcept
{
    // 16 is the last position, "background"; -1 and 17 give nothing.
    if (index < 0 || index >= static_cast<std::int32_t>(kColourNames.size()))
        return std::nullopt;
    return kColourNames[static_cast<std::size_t>(index)].word;
}

std::int32_t PaletteIndex(std::string_view word) noexcept
{
    for (std::size_t i = 0; i < kColourNames.size(); ++i)
        if (word == kColourNames[i].word)
            return static_cast<std::int32_t>(i);
    return -1;
}

}  // namespace marlune
