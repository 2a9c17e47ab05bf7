#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "overlay/Colour.h"
#include "overlay/Screen.h"

namespace marlune {

// Characters of the reading painted last; the next erase covers that many zeros.
extern std::int32_t LastTextLength;

inline constexpr std::int32_t kOverlayRightOffset = 87;
inline constexpr std::int32_t kOverlayTop = 7;

Colour ResolveColour(Colour colour, const Screen& screen);

// One paint step at (screen width - 87, 7).
void PaintOverlayText(Screen& screen, std::string_view text, Colour textColour, Colour backColour);

// The erase run: LastTextLength zeros, empty for 0 or less.
std::string EraseRun(std::int32_t length);

// Overlay colours from the colour lists' positions, with their defaults.
Colour BackgroundColour(std::int32_t backgroundIndex) noexcept;
Colour TextColour(std::int32_t textIndex) noexcept;

}  // namespace marlune
