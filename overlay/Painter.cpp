#include "overlay/Painter.h"

#include "overlay/Palette.h"

namespace marlune {

std::int32_t LastTextLength = 0;

TColor ResolveColour(TColor colour, const Screen& screen)
{
    if (IsSystemColour(colour))
        return screen.SystemColourValue(colour & ~kSystemColourFlag);
    return colour;
}

void PaintOverlayText(Screen& screen, std::string_view text, TColor textColour, TColor backColour)
{
    auto surface = screen.Acquire();
    const std::int32_t width = surface->ScreenWidth();
    if (text.empty())
        return;
    // The erase paints in one colour: one look-up serves both.
    const TColor backRgb = ResolveColour(backColour, screen);
    const TColor textRgb = textColour == backColour ? backRgb : ResolveColour(textColour, screen);
    surface->PaintText(width - kOverlayRightOffset, kOverlayTop, text, textRgb, backRgb);
}

std::string EraseRun(std::int32_t length)
{
    return length > 0 ? std::string(static_cast<std::size_t>(length), '0') : std::string();
}

TColor BackgroundColour(std::int32_t fonIndex) noexcept { return PaletteColour(fonIndex).value_or(clWhite); }
TColor TextColour(std::int32_t colorIndex) noexcept { return PaletteColour(colorIndex).value_or(clWindowText); }

}  // namespace marlune
