/*
 * Turns the design's 96-dpi pixel values into the screen's, fonts by dpi and layout by measured
 * text height, and centres the window.
 */
#include "app/WindowDescription.h"

#include <algorithm>
#include <cmath>

namespace marlune {

namespace {
constexpr int kDesignTextHeight = 13;
constexpr int kDesignDpi = 96;

int RoundedRatio(long long numerator, long long denominator)
{
    return static_cast<int>(std::llround(static_cast<double>(numerator) / static_cast<double>(denominator)));
}
}  // namespace

int ScaledFontHeight(int designHeight, int dpi)
{
    // A height of 11 at 120 dpi: 1320 / 96 = 13.75, so 14.
    return RoundedRatio(static_cast<long long>(designHeight) * dpi, kDesignDpi);
}

int LayoutTextHeight(int dpi, int measuredTextHeight) { return dpi == kDesignDpi ? 0 : measuredTextHeight; }

int UnmeasuredTextHeight(int dpi) { return ScaledFontHeight(kDesignTextHeight, dpi); }

int Scale(int value, int measuredTextHeight)
{
    // The 0 that LayoutTextHeight gives at 96 dpi ends here.
    if (measuredTextHeight == kDesignTextHeight || measuredTextHeight <= 0)
        return value;
    // A width of 209 at text height 16: 3344 / 13 = 257.2, so 257.
    return RoundedRatio(static_cast<long long>(value) * measuredTextHeight, kDesignTextHeight);
}

WindowPlace CentredPlace(int screenWidth, int screenHeight, int windowWidth, int windowHeight)
{
    // A window larger than the screen gives a negative margin, which becomes 0.
    return {std::max(0, (screenWidth - windowWidth) / 2), std::max(0, (screenHeight - windowHeight) / 2)};
}

}  // namespace marlune
