#pragma once
// A screen that only writes down what a tick's paint steps ask for: their
// place, text and colours, already resolved. Two ticks that wrote down the
// same steps show the same pixels, so a tick can tell whether anything needs
// painting without a window, on any thread; whoever owns the real screen
// paints the steps when they changed. What it knows of the screen (its
// width, the system colours) comes from the thread that owns the screen,
// whenever that changes; how wide a text paints, from a measure that works
// on the recording thread.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "overlay/Screen.h"

namespace marlune {

struct PaintStep {
    std::int32_t x = 0, y = 0;  // from the primary screen's top left corner
    std::string text;           // Windows-1251
    Colour textRgb = 0;
    Colour backRgb = 0;

    bool operator==(const PaintStep&) const = default;
};
using PaintSteps = std::vector<PaintStep>;

struct ScreenFacts {
    bool available = false;  // whether there is a screen to paint on
    std::int32_t width = 0;  // of the primary screen, in pixels
    // The RGB values of the scheme's colours a tick asks for.
    Colour desktop = 0;
    Colour windowText = 0;

    bool operator==(const ScreenFacts&) const = default;
};

// How wide the real screen paints a text (Windows-1251) in the overlay
// font, in pixels. Asked on the recording thread only.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    virtual std::int32_t Width(std::string_view text) = 0;
};

class RecordingScreen final : public Screen {
public:
    explicit RecordingScreen(TextMeasure& measure) noexcept : measure_(measure) {}

    // Any thread.
    void SetFacts(const ScreenFacts& facts);

    // On the recording thread: Begin empties the record, Steps reads it.
    void Begin() { steps_.clear(); }
    const PaintSteps& Steps() const noexcept { return steps_; }

    std::unique_ptr<ScreenSurface> Acquire() override;
    Colour SystemColourValue(SystemColourId id) const override;

private:
    friend class RecordingSurface;
    TextMeasure& measure_;
    mutable std::mutex mutex_;
    ScreenFacts facts_;  // guarded by mutex_
    PaintSteps steps_;
};

}  // namespace marlune
