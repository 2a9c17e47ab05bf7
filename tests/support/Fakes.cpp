#include "tests/support/Fakes.h"

#include "base/Exceptions.h"

namespace marlune::testing {

SpaceFigures FakeVolumes::Query(DriveNumberT drive) const
{
    calls_.push_back(drive);
    if (log_)
        log_->push_back("query " + std::to_string(drive));
    if (auto s = scripted_.find(drive); s != scripted_.end() && !s->second.empty()) {
        const SpaceFigures answer = s->second.front();
        s->second.pop_front();
        return answer;
    }
    if (auto v = table_.find(drive); v != table_.end())
        return v->second;
    return {};
}

int FakeVolumes::CallsFor(DriveNumberT drive) const
{
    int n = 0;
    for (auto d : calls_)
        n += d == drive;
    return n;
}

class RecordingSurface final : public ScreenSurface {
public:
    explicit RecordingSurface(RecordingScreen& screen) : screen_(screen) {}
    ~RecordingSurface() override
    {
        ++screen_.released;
        if (screen_.log_)
            screen_.log_->push_back("release");
    }

    std::int32_t ScreenWidth() const override { return screen_.width; }

    void PaintText(std::int32_t x, std::int32_t y, std::string_view text, TColor textRgb, TColor backRgb) override
    {
        if (screen_.drawThrows)
            throw EInvalidOperation(kCanvasNoDrawing);
        screen_.draws.push_back({x, y, std::string(text), textRgb, backRgb});
        if (screen_.log_)
            screen_.log_->push_back("draw " + std::string(text));
    }

private:
    RecordingScreen& screen_;
};

std::unique_ptr<ScreenSurface> RecordingScreen::Acquire()
{
    const int attempt = acquired + 1;
    for (int failing : failingAcquires) {
        if (failing == attempt) {
            ++acquired;  // counted as an attempt, though nothing was taken
            ++released;
            if (log_)
                log_->push_back("acquire refused");
            throw EInvalidOperation(kCanvasNoDrawing);
        }
    }
    ++acquired;
    if (log_)
        log_->push_back("acquire");
    return std::make_unique<RecordingSurface>(*this);
}

TColor RecordingScreen::SystemColourValue(std::uint32_t number) const
{
    systemColourQueries.push_back(number);
    if (auto c = systemColours.find(number); c != systemColours.end())
        return c->second;
    return 0x00ABCDEFu;  // any value a test did not set
}

void RecordingTimerDevice::Start(std::uint32_t intervalMs)
{
    if (refuse)
        throw EOutOfResources(kNotEnoughTimers);
    events.push_back("start " + std::to_string(intervalMs));
}

}  // namespace marlune::testing
