#include "overlay/Painter.h"

#include <algorithm>
#include <cstdint>

#include "overlay/Palette.h"

namespace marlune {

Colour ResolveColour(Colour colour, const Screen& screen)
{
    if (IsSystemColour(colour))
        return screen.SystemColourValue(static_cast<SystemColourId>(colour & ~kSystemColourFlag));
    return colour;
}

std::int32_t OverlayX(std::int32_t screenWidth, std::int32_t textWidth) noexcept
{
    // In 64 bits: a surface's figures are not trusted to leave room.
    const std::int64_t x = std::int64_t{screenWidth} - std::max<std::int64_t>(kOverlayRightOffset, textWidth);
    return static_cast<std::int32_t>(std::max<std::int64_t>(x, INT32_MIN));
}

namespace {

// One paint step, placed as though the text were at least placeAsWide
// pixels wide. measured receives the text's width before anything is
// painted, so that it stands even when the paint fails.
void PaintStep(Screen& screen, std::string_view text, Colour textColour, Colour backColour, std::int32_t placeAsWide,
               std::int32_t& measured)
{
    auto surface = screen.Acquire();
    const std::int32_t screenWidth = surface->ScreenWidth();
    if (text.empty())
        return;
    measured = surface->TextWidth(text);
    // The erase paints in one colour: one look-up serves both.
    const Colour backRgb = ResolveColour(backColour, screen);
    const Colour textRgb = textColour == backColour ? backRgb : ResolveColour(textColour, screen);
    surface->PaintText(OverlayX(screenWidth, std::max(measured, placeAsWide)), kOverlayTop, text, textRgb, backRgb);
}

}  // namespace

void PaintOverlayText(Screen& screen, std::string_view text, Colour textColour, Colour backColour)
{
    std::int32_t measured = 0;
    PaintStep(screen, text, textColour, backColour, 0, measured);
}

std::string EraseRun(std::int32_t length)
{
    return length > 0 ? std::string(static_cast<std::size_t>(length), '0') : std::string();
}

void ReadingPainter::EraseLast(Colour back)
{
    // Placed as the wider of the two: from the last reading's x when the
    // zeros fit after it, else ending at the edge, and so over all of it
    // wherever the zeros are at least as wide as the reading was.
    std::int32_t zerosWidth = 0;
    PaintStep(screen_, EraseRun(lastLength_), back, back, lastWidth_, zerosWidth);
}

void ReadingPainter::Paint(std::string_view reading, Colour text, Colour back)
{
    lastLength_ = static_cast<std::int32_t>(reading.size());
    lastWidth_ = 0;
    PaintStep(screen_, reading, text, back, 0, lastWidth_);
}

Colour BackgroundColour(std::int32_t backgroundIndex) noexcept
{
    return PaletteColour(backgroundIndex).value_or(kWhite);
}
Colour TextColour(std::int32_t textIndex) noexcept { return PaletteColour(textIndex).value_or(kWindowTextColour); }

}  // namespace marlune
