#include "overlay/Painter.h"

#include "overlay/Palette.h"

namespace marlune {

Colour ResolveColour(Colour colour, const Screen& screen)
{
    if (IsSystemColour(colour))
        return screen.SystemColourValue(colour & ~kSystemColourFlag);
    return colour;
}

void PaintOverlayText(Screen& screen, std::string_view text, Colour textColour, Colour backColour)
{
    auto surface = screen.Acquire();
    const std::int32_t width = surface->ScreenWidth();
    if (text.empty())
        return;
    // The erase paints in one colour: one look-up serves both.
    const Colour backRgb = ResolveColour(backColour, screen);
    const Colour textRgb = textColour == backColour ? backRgb : ResolveColour(textColour, screen);
    surface->PaintText(width - kOverlayRightOffset, kOverlayTop, text, textRgb, backRgb);
}

std::string EraseRun(std::int32_t length)
{
    return length > 0 ? std::string(static_cast<std::size_t>(length), '0') : std::string();
}

void ReadingPainter::EraseLast(Colour back) { PaintOverlayText(screen_, EraseRun(lastLength_), back, back); }

void ReadingPainter::Paint(std::string_view reading, Colour text, Colour back)
{
    lastLength_ = static_cast<std::int32_t>(reading.size());
    PaintOverlayText(screen_, reading, text, back);
}

Colour BackgroundColour(std::int32_t backgroundIndex) noexcept { return PaletteColour(backgroundIndex).value_or(kWhite); }
Colour TextColour(std::int32_t textIndex) noexcept { return PaletteColour(textIndex).value_or(kWindowTextColour); }

}  // namespace marlune
