/*
 * Paints a frame's boxes into one image in order, so that where boxes overlap the later one covers
 * the earlier. Positions are shifted by the corner of the frame's bounds, which becomes pixel 0,0.
 * Glyphs are mixed into whatever already lies under them, which may be a neighbouring box or an
 * earlier glyph.
 */
#include "qt/FrameImage_qt.h"

#include <algorithm>

namespace marlune::qt {

namespace {

// Mixes one channel at a time, rounded to nearest: text 255 over background 0 at coverage 128
// gives (32640 + 127) / 255 = 128. Coverage 0 keeps the background and 255 gives the text colour
// exactly.
std::uint32_t Blend(std::uint32_t back, std::uint32_t text, std::uint32_t coverage) noexcept
{
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t b = (back >> shift) & 0xFFu, t = (text >> shift) & 0xFFu;
        out |= ((t * coverage + b * (255u - coverage) + 127u) / 255u) << shift;
    }
    return out;
}

}  // namespace

void ComposeFrame(const OverlayFrame& frame, GlyphCache& glyphs, FrameImage& out)
{
    const OverlayRect bounds = frame.Bounds();
    out.width = std::max(bounds.width, 0);
    out.height = std::max(bounds.height, 0);
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
    const auto row = [&out](std::int32_t y) {
        return out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width);
    };
    for (const OverlayBox& box : frame.Boxes()) {
        const std::int32_t left = box.rect.left - bounds.left, top = box.rect.top - bounds.top;
        const std::uint32_t back = PixelOf(box.backRgb), text = PixelOf(box.textRgb);
        // The fill is not clipped, so it needs every box to lie within the frame's bounds.
        for (std::int32_t y = top; y < top + box.rect.height; ++y)
            std::fill(row(y) + left, row(y) + left + box.rect.width, back);
        if (!box.TextVisible())
            continue;  // the same colour on itself leaves the plain box
        // Glyphs are not clipped to their box, as text output on a screen
        // is not; only the frame's edges stop them.
        std::int32_t pen = left;
        const std::int32_t baseline = top + glyphs.Ascent();
        for (const char c : box.text) {
            const Glyph& g = glyphs.Get(c);
            for (std::int32_t gy = 0; gy < g.rows; ++gy) {
                // g.top counts upwards while image rows count down: baseline 20 and top 14 start
                // the glyph at row 6.
                const std::int32_t y = baseline - g.top + gy;
                if (y < 0 || y >= out.height)
                    continue;
                const std::uint8_t* cover = g.coverage.data() +
                                            static_cast<std::size_t>(gy) * static_cast<std::size_t>(g.width);
                std::uint32_t* line = row(y);
                for (std::int32_t gx = 0; gx < g.width; ++gx) {
                    const std::int32_t x = pen + g.left + gx;
                    if (x >= 0 && x < out.width && cover[gx] != 0)
                        line[x] = Blend(line[x], text, cover[gx]);
                }
            }
            pen += g.advance;
        }
    }
}

}  // namespace marlune::qt
