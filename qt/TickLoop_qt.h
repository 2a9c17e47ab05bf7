#pragma once
// The main window's timer and tick on Linux. What happens at a tick is
// TickLoop::Run (TickLoop_qt.cpp), top to bottom.
//
// Who owns what:
// - The window's thread (Qt's) owns the lists. It publishes a copy of all
//   that a tick reads whenever a list, the screen's place and width or the
//   desktop's colours change; it sets the timer and shows the error box.
// - The tick thread owns its timer (a timerfd: a tick costs a wake-up and
//   its own work, no pass through Qt's loop), the painter of the readings
//   (and with it the last reading's length) and the overlay screen with its
//   glyph cache, X connection and window.
// - An error that escapes a tick passes the one tick error gate and reaches
//   the window's thread as an event of Qt's; the gate stays shut until that
//   box is closed (or could not be shown).
// After End nothing ticks, nothing is painted and nothing is reported.

#include <QObject>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

#include "app/ListModel.h"
#include "app/TickErrorGate.h"
#include "app/TickRules.h"
#include "base/FileDescriptor_posix.h"
#include "base/Timer.h"
#include "qt/Boxes_qt.h"
#include "qt/Screen_qt.h"

namespace marlune::qt {

class TickLoop final : public QObject, public TimerDevice, private ListObserver {
public:
    // The lists and the window they belong to outlive the loop. Nothing
    // ticks until the first Start. Throws OutOfResources without a timer.
    TickLoop(const PerList<ListModel*>& lists, QWidget& window, const SpaceQuery& drives,
             const RegionalSettings& regional, Boxes& boxes);
    ~TickLoop() override;

    // TimerDevice, on the window's thread: counts anew from now.
    void Start(std::uint32_t intervalMs) override;
    void Stop() noexcept override;
    // A tick at once, and the next one an interval later; nothing while the
    // timer is stopped. For the first reading at start.
    void TickNow();
    // Stops the ticks for good; returns once none runs. A tick that the
    // system holds (a file system that does not answer) ends the process.
    void End() noexcept;

    OverlayScreen& Screen() noexcept { return screen_; }
    // The running timer's interval in milliseconds; -1 while it is stopped.
    int Interval() const noexcept { return interval_; }
    int Ticks() const noexcept { return ticks_.load(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    struct Published {
        TickInputs inputs;
        ScreenFacts facts;
    };

    void Run();
    void Publish();
    void ListChanged(ListChange change) override;
    void FollowPrimaryScreen();
    // Counts the interval anew (0: stops); at once, the first period is over now.
    bool Arm(std::uint32_t intervalMs, bool atOnce) noexcept;

    PerList<ListModel*> lists_;
    QWidget& window_;
    const SpaceQuery& drives_;
    const RegionalSettings& regional_;
    Boxes& boxes_;
    QMetaObject::Connection screenWatch_;
    int interval_ = -1;
    bool ended_ = false;

    FileDescriptor timer_;
    std::mutex mutex_;
    Published published_;  // guarded by mutex_
    bool ending_ = false;  // guarded by mutex_
    // A tick's error on its way to the box, and the box's hold on the gate;
    // guarded by mutex_.
    std::exception_ptr reported_;
    TickErrorGate::Open reportOpen_;
    std::promise<void> finished_;  // once the tick thread is done
    std::atomic<int> ticks_{0};

    // On the tick thread alone, once it runs.
    OverlayScreen screen_;
    ReadingPainter painter_{screen_};
    TickErrorGate errors_;
    std::thread thread_;
};

}  // namespace marlune::qt
