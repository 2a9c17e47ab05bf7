#pragma once
// The painting of the reading near the top right corner of the screen: each
// tick first covers the last reading with zeros in the background colour,
// then paints the new one opaque, in the colours the lists chose. Whatever a
// tick paints stays whole on the primary screen: a string too wide for the
// overlay position is moved left until it ends at the right edge.

#include <cstdint>
#include <string>
#include <string_view>

#include "overlay/Colour.h"
#include "overlay/Screen.h"

namespace marlune {

inline constexpr std::int32_t kOverlayRightOffset = 87;
inline constexpr std::int32_t kOverlayTop = 7;

Colour ResolveColour(Colour colour, const Screen& screen);

// Where a string textWidth pixels wide starts on a screen screenWidth
// pixels wide: at screen width - 87 while it fits there, else so far left
// that it ends at the right edge.
std::int32_t OverlayX(std::int32_t screenWidth, std::int32_t textWidth) noexcept;

// One paint step at (OverlayX(screen width, the text's width), 7).
void PaintOverlayText(Screen& screen, std::string_view text, Colour textColour, Colour backColour);

// The erase run: that many zeros, empty for 0 or less.
std::string EraseRun(std::int32_t length);

// Paints one overlay's readings and remembers how long and how wide the last
// one was, so that the next tick first covers that many characters where it
// lay.
class ReadingPainter {
public:
    explicit ReadingPainter(Screen& screen, std::int32_t lastLength = 0, std::int32_t lastWidth = 0) noexcept
        : screen_(screen), lastLength_(lastLength), lastWidth_(lastWidth)
    {
    }
    ReadingPainter(const ReadingPainter&) = delete;
    ReadingPainter& operator=(const ReadingPainter&) = delete;

    // Covers the last reading with zeros in the background colour on itself.
    // The zeros start where the last reading started (on today's screen
    // width), or further left where they would run past the right edge.
    void EraseLast(Colour back);
    // Remembers the reading's length, then paints it: the length stands even
    // when the paint fails. Its width is remembered once the surface has
    // measured it.
    void Paint(std::string_view reading, Colour text, Colour back);

    std::int32_t LastLength() const noexcept { return lastLength_; }
    // In pixels, as the surface measured it; 0 until a reading was measured.
    std::int32_t LastWidth() const noexcept { return lastWidth_; }

private:
    Screen& screen_;
    std::int32_t lastLength_;
    std::int32_t lastWidth_;
};

// Overlay colours from the colour lists' positions, with their defaults.
Colour BackgroundColour(std::int32_t backgroundIndex) noexcept;
Colour TextColour(std::int32_t textIndex) noexcept;

}  // namespace marlune
