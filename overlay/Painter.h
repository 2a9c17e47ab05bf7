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

TColor ResolveColour(TColor colour, const Screen& screen);

// One paint step at (screen width - 87, 7).
void PaintOverlayText(Screen& screen, std::string_view text, TColor textColour, TColor backColour);

// The erase run: LastTextLength zeros, empty for 0 or less.
std::string EraseRun(std::int32_t length);

// Overlay colours from the colour lists' positions, with their defaults.
TColor BackgroundColour(std::int32_t fonIndex) noexcept;
TColor TextColour(std::int32_t colorIndex) noexcept;

}  // namespace marlune
