/*
 * Hands out surfaces that write each text painted into the screen's own list of steps. Steps from
 * several surfaces add up until Begin clears them. The mutex guards the facts alone; the steps
 * have no lock and belong to the recording thread.
 */
#include "app/RecordingScreen.h"

#include "base/Exceptions.h"

namespace marlune {

// Refers to the screen's steps and measure, so it must not outlive the screen.
class RecordingSurface final : public ScreenSurface {
public:
    RecordingSurface(PaintSteps& steps, TextMeasure& measure, std::int32_t width)
        : steps_(steps), measure_(measure), width_(width)
    {
    }
    std::int32_t ScreenWidth() const override { return width_; }
    std::int32_t TextWidth(std::string_view text) const override { return measure_.Width(text); }
    void PaintText(std::int32_t x, std::int32_t y, std::string_view text, Colour textRgb, Colour backRgb) override
    {
        steps_.push_back({x, y, std::string(text), textRgb, backRgb});
    }

private:
    PaintSteps& steps_;
    TextMeasure& measure_;
    std::int32_t width_;
};

void RecordingScreen::SetFacts(const ScreenFacts& facts)
{
    const std::lock_guard lock(mutex_);
    facts_ = facts;
}

std::unique_ptr<ScreenSurface> RecordingScreen::Acquire()
{
    std::int32_t width = 0;
    {
        // The width is copied under the lock, so a later SetFacts does not alter a surface already
        // handed out.
        const std::lock_guard lock(mutex_);
        if (!facts_.available)
            throw InvalidOperation(kCanvasNoDrawing);
        width = facts_.width;
    }
    return std::make_unique<RecordingSurface>(steps_, measure_, width);
}

Colour RecordingScreen::SystemColourValue(SystemColourId id) const
{
    const std::lock_guard lock(mutex_);
    return id == SystemColourId::Desktop ? facts_.desktop : facts_.windowText;
}

}  // namespace marlune
