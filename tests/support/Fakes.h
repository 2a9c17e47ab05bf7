#pragma once
// Stand-ins for the platform seams. Each records what the core asked of it,
// in one shared log where the order between seams matters (a tick must query
// the drive after its erase and before its draw).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/MessageDialog.h"
#include "base/Timer.h"
#include "disk/RegionalSettings.h"
#include "disk/SpaceQuery.h"
#include "overlay/Screen.h"

namespace marlune::testing {

using EventLog = std::vector<std::string>;

// A machine's volumes by drive number. A drive that is not in the table
// answers like a drive without medium: both figures -1. Scripted answers, when
// given for a drive, are used one per query before the table's figures.
class FakeVolumes final : public SpaceQuery {
public:
    explicit FakeVolumes(EventLog* log = nullptr) : log_(log) {}

    void Set(DriveNumberT drive, SpaceValue total, SpaceValue free) { table_[drive] = {free, total}; }
    void Script(DriveNumberT drive, SpaceFigures answer) { scripted_[drive].push_back(answer); }

    SpaceFigures Query(DriveNumberT drive) const override;

    // Drive numbers in the order they were queried.
    const std::vector<DriveNumberT>& Calls() const { return calls_; }
    int CallsFor(DriveNumberT drive) const;
    void ClearCalls() { calls_.clear(); }

private:
    EventLog* log_;
    std::map<DriveNumberT, SpaceFigures> table_;
    mutable std::map<DriveNumberT, std::deque<SpaceFigures>> scripted_;
    mutable std::vector<DriveNumberT> calls_;
};

struct DrawCall {
    std::int32_t x, y;
    std::string text;
    TColor textRgb, backRgb;
};

// The screen: a width that may change between ticks, system colours that may
// change between paints, and a record of every hold and every draw.
class RecordingScreen final : public Screen {
public:
    explicit RecordingScreen(EventLog* log = nullptr) : log_(log) {}

    std::unique_ptr<ScreenSurface> Acquire() override;
    TColor SystemColourValue(std::uint32_t number) const override;

    std::int32_t width = 1920;
    std::map<std::uint32_t, TColor> systemColours;
    // The acquisition numbers (from 1) that fail as a refused device context does.
    std::vector<int> failingAcquires;
    bool drawThrows = false;

    std::vector<DrawCall> draws;
    int acquired = 0;
    int released = 0;
    mutable std::vector<std::uint32_t> systemColourQueries;

private:
    friend class RecordingSurface;
    EventLog* log_;
};

class RecordingTimerDevice final : public TimerDevice {
public:
    void Start(std::uint32_t intervalMs) override;
    void Stop() noexcept override { events.push_back("stop"); }

    bool refuse = false;  // the system has no timer left
    std::vector<std::string> events;
};

class RecordingMessageDialog final : public MessageDialog {
public:
    void ShowMessage(const std::string& text) override
    {
        shown.push_back(text);
        if (whileOpen)
            whileOpen(text);
    }

    std::vector<std::string> shown;
    // Runs while the box is "open", to look at the world the user sees then.
    std::function<void(const std::string&)> whileOpen;
};

class FixedRegional final : public RegionalSettings {
public:
    explicit FixedRegional(std::string separator) : separator_(std::move(separator)) {}
    std::string DecimalSeparator() const override { return separator_; }

private:
    std::string separator_;
};

inline constexpr std::int64_t kMiB = 1048576;
inline constexpr std::int64_t kGiB = 1073741824;

}  // namespace marlune::testing
