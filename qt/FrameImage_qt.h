#pragma once
// A frame's pixels, composed from the glyph cache: each box filled with its
// background colour in order, its glyphs laid on it in its text colour by
// their grey coverage. One 32-bit pixel a point, 0x00RRGGBB; the overlay
// sends each with a full top byte (kOpaque, XcbOverlay_qt.cpp).

#include <cstdint>
#include <vector>

#include "qt/GlyphCache_qt.h"
#include "qt/OverlayFrame_qt.h"

namespace marlune::qt {

struct FrameImage {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // row by row, width a row

    std::uint32_t At(std::int32_t x, std::int32_t y) const
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    bool operator==(const FrameImage&) const = default;
};

// The frame's bounds as an image; into out, whose storage is kept from one
// changed tick to the next.
void ComposeFrame(const OverlayFrame& frame, GlyphCache& glyphs, FrameImage& out);

// The program's colour as the image's pixel.
constexpr std::uint32_t PixelOf(Colour rgb) noexcept
{
    return ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}

}  // namespace marlune::qt
