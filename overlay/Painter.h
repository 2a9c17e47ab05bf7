#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "overlay/Colour.h"
#include "overlay/Screen.h"

namespace marlune {

inline constexpr std::int32_t kOverlayRightOffset = 87;
inline constexpr std::int32_t kOverlayTop = 7;

Colour ResolveColour(Colour colour, const Screen& screen);

// One paint step at (screen width - 87, 7).
void PaintOverlayText(Screen& screen, std::string_view text, Colour textColour, Colour backColour);

// The erase run: that many zeros, empty for 0 or less.
std::string EraseRun(std::int32_t length);

// Paints one overlay's readings and remembers how long the last one was, so
// that the next tick first covers exactly that many characters.
class ReadingPainter {
public:
    explicit ReadingPainter(Screen& screen, std::int32_t lastLength = 0) noexcept
        : screen_(screen), lastLength_(lastLength)
    {
    }
    ReadingPainter(const ReadingPainter&) = delete;
    ReadingPainter& operator=(const ReadingPainter&) = delete;

    // Covers the last reading with zeros in the background colour on itself.
    void EraseLast(Colour back);
    // Remembers the reading's length, then paints it: the length stands even
    // when the paint fails.
    void Paint(std::string_view reading, Colour text, Colour back);

    std::int32_t LastLength() const noexcept { return lastLength_; }

private:
    Screen& screen_;
    std::int32_t lastLength_;
};

// Overlay colours from the colour lists' positions, with their defaults.
Colour BackgroundColour(std::int32_t backgroundIndex) noexcept;
Colour TextColour(std::int32_t textIndex) noexcept;

}  // namespace marlune
