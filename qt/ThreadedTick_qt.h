#pragma once
// The main window's timer and tick on the tick thread of the core: the
// window's thread publishes what the tick reads whenever a list changes, and
// the screen's width and colours whenever they change. The tick writes its
// paint steps down on its own thread; when they are what the overlay shows,
// it only raises the overlay, and when they changed, the window's thread
// paints them. An error that escapes a tick comes back to the window's
// thread for the error box. After End nothing ticks, nothing is painted and
// nothing is reported any more.

#include <QObject>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "app/ListModel.h"
#include "app/RecordingScreen.h"
#include "app/TickThread.h"
#include "base/TickClock.h"
#include "base/Timer.h"
#include "overlay/Painter.h"
#include "settings/ListTable.h"
#include "disk/RegionalSettings.h"
#include "disk/SpaceQuery.h"
#include "qt/Boxes_qt.h"
#include "qt/GuiMailbox_qt.h"
#include "qt/Screen_qt.h"

namespace marlune::qt {

class ThreadedTick final : public QObject, public TimerDevice, private ListObserver {
public:
    // The lists in ListId order: drive, unit, used or free, background, text
    // colour, interval; window is the one they belong to. Both outlive the tick.
    ThreadedTick(const std::array<ListModel*, 6>& lists, QWidget& window, OverlayScreen& screen,
                 const SpaceQuery& drives, const RegionalSettings& regional, Boxes& boxes);
    ~ThreadedTick() override;

    // TimerDevice, on the window's thread.
    void Start(std::uint32_t intervalMs) override;
    void Stop() noexcept override;

    // On the window's thread.
    void Publish();
    void End() noexcept;

    // The running timer's interval in milliseconds; -1 while it is stopped.
    int Interval() const noexcept { return interval_; }
    int Ticks() const noexcept { return ticker_->Ticks(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ListChanged(ListChange change) override;
    void Tick(const TickInputs& inputs);
    void Show(const PaintSteps& steps) noexcept;
    // The tick's painting on the window's thread: what escapes it is
    // reported as a failed tick.
    template <typename Work>
    void Guarded(Work work) noexcept;
    void FollowPrimaryScreen();
    void ScreenChanged();

    std::array<ListModel*, 6> lists_;
    QWidget& window_;
    OverlayScreen& screen_;
    const SpaceQuery& drives_;
    const RegionalSettings& regional_;
    Boxes& boxes_;
    GuiMailbox mailbox_;
    TextWidths widths_;  // on the tick's thread alone, after construction
    RecordingScreen recorder_{widths_};
    // The painter of the readings, and with it the last reading's length: on
    // the tick's thread alone, the only one that ticks.
    ReadingPainter painter_{recorder_};
    PaintSteps shown_;  // on the tick's thread: the steps last handed on
    bool handedOn_ = false;
    // At most one paint and one raise wait for the window's thread: a paint
    // takes the latest steps, so a busy window's thread never falls behind.
    std::mutex latestMutex_;
    PaintSteps latest_;  // guarded by latestMutex_
    std::atomic<bool> paintPending_{false};
    std::atomic<bool> raisePending_{false};
    std::unique_ptr<TickClock> clock_;
    std::unique_ptr<TickThread> ticker_;
    QMetaObject::Connection screenWatch_;
    int interval_ = -1;
};

}  // namespace marlune::qt
