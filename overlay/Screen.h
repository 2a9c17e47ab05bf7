#pragma once
// The whole screen as a drawing surface.

#include <cstdint>
#include <memory>
#include <string_view>

#include "overlay/Colour.h"

namespace marlune {

// One paint step's hold on the screen: made with the overlay font, opaque.
// Destroying it gives back everything it took.
class ScreenSurface {
public:
    virtual ~ScreenSurface() = default;
    virtual std::int32_t ScreenWidth() const = 0;
    // How wide PaintText would paint the text (Windows-1251) in the overlay
    // font, in pixels: its advance, as wide as the opaque box it leaves.
    virtual std::int32_t TextWidth(std::string_view text) const = 0;
    // Text in Windows-1251, colours already resolved to RGB.
    virtual void PaintText(std::int32_t x, std::int32_t y, std::string_view text, Colour textRgb, Colour backRgb) = 0;
};

class Screen {
public:
    virtual ~Screen() = default;
    // Throws InvalidOperation("Canvas does not allow drawing") when the
    // screen cannot be had.
    virtual std::unique_ptr<ScreenSurface> Acquire() = 0;
    // The current RGB value of one of the scheme's colours.
    virtual Colour SystemColourValue(SystemColourId id) const = 0;
};

}  // namespace marlune
