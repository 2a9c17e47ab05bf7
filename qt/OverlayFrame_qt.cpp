#include "qt/OverlayFrame_qt.h"

#include <algorithm>

namespace marlune::qt {

void OverlayFrame::Add(OverlayBox box)
{
    if (box.rect.Empty())
        return;
    // A box that hides every earlier one makes them irrelevant to the pixels.
    const OverlayRect& r = box.rect;
    std::erase_if(boxes_, [&r](const OverlayBox& old) {
        const OverlayRect& o = old.rect;
        return o.left >= r.left && o.top >= r.top && o.left + o.width <= r.left + r.width &&
               o.top + o.height <= r.top + r.height;
    });
    boxes_.push_back(std::move(box));
}

OverlayRect OverlayFrame::Bounds() const noexcept
{
    if (boxes_.empty())
        return {};
    std::int32_t left = boxes_.front().rect.left, top = boxes_.front().rect.top;
    std::int32_t right = left + boxes_.front().rect.width, bottom = top + boxes_.front().rect.height;
    for (const auto& b : boxes_) {
        left = std::min(left, b.rect.left);
        top = std::min(top, b.rect.top);
        right = std::max(right, b.rect.left + b.rect.width);
        bottom = std::max(bottom, b.rect.top + b.rect.height);
    }
    return {left, top, right - left, bottom - top};
}

bool OverlayFrame::CoversBounds() const noexcept
{
    const OverlayRect bounds = Bounds();
    if (bounds.Empty())
        return true;
    // Boxes of one tick share their top and height; they cover the bounds
    // when, sorted by left edge, each starts no later than the ones before end.
    std::vector<OverlayRect> rects;
    for (const auto& b : boxes_) {
        if (b.rect.top != bounds.top || b.rect.height != bounds.height)
            return false;
        rects.push_back(b.rect);
    }
    std::sort(rects.begin(), rects.end(), [](const OverlayRect& a, const OverlayRect& b) { return a.left < b.left; });
    std::int32_t reached = bounds.left;
    for (const auto& r : rects) {
        if (r.left > reached)
            return false;
        reached = std::max(reached, r.left + r.width);
    }
    return reached >= bounds.left + bounds.width;
}

}  // namespace marlune::qt
