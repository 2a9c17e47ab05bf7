#pragma once
// What a window standing in for the screen must show after one tick: the
// boxes that tick's paint steps made, in order, each painted over the earlier
// ones. A window that keeps its pixels only needs repainting when the frame
// differs from the one it shows.

#include <cstdint>
#include <string>
#include <vector>

#include "overlay/Colour.h"

namespace marlune {

struct OverlayRect {
    std::int32_t left = 0, top = 0, width = 0, height = 0;

    bool Empty() const noexcept { return width <= 0 || height <= 0; }
    bool operator==(const OverlayRect&) const = default;
};

// One opaque paint step: its box (as wide as the text's advance, as high as
// the font's cells), its text (Windows-1251) and its RGB colours.
struct OverlayBox {
    OverlayRect rect;
    std::string text;
    Colour textRgb = 0;
    Colour backRgb = 0;

    // Text in its own background colour leaves nothing but the box.
    bool TextVisible() const noexcept { return textRgb != backRgb && !text.empty(); }
    bool operator==(const OverlayBox&) const = default;
};

class OverlayFrame {
public:
    void Add(OverlayBox box);
    void Clear() noexcept { boxes_.clear(); }

    const std::vector<OverlayBox>& Boxes() const noexcept { return boxes_; }
    bool Empty() const noexcept { return boxes_.empty(); }
    // The smallest rectangle holding every box.
    OverlayRect Bounds() const noexcept;
    // Whether the boxes together cover their bounds, so no part of the
    // window shows anything but what the paint steps made.
    bool CoversBounds() const noexcept;

    bool operator==(const OverlayFrame&) const = default;

private:
    std::vector<OverlayBox> boxes_;
};

}  // namespace marlune
