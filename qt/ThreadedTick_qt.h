#pragma once
// The main window's timer and tick on Linux: what happens at a tick.
//
// Who owns what:
// - The window's thread (Qt's) owns the lists and publishes a copy of what a
//   tick reads whenever one changes, and the screen's place, width and
//   colours whenever those change (OverlayScreen::SetFacts). It shows the
//   error box, and nothing else of a tick.
// - The tick thread (app/TickThread, woken by its clock) owns the painter of
//   the readings (and with it the last reading's length), the overlay screen
//   with its glyph cache, its X connection and its window. A tick runs the
//   core's tick rules (erase, then reading) against that screen, which
//   composes a changed frame from the glyphs and shows it, or only raises the
//   window when nothing changed, all on this thread.
// - An error that escapes a tick passes the one tick error gate and reaches
//   the window's thread as a queued call of Qt's; the gate stays shut until
//   that box is closed (or could not be shown).
// After End nothing ticks, nothing is painted and nothing is reported any more.

#include <QObject>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/ListModel.h"
#include "app/TickThread.h"
#include "base/TickClock.h"
#include "base/Timer.h"
#include "disk/RegionalSettings.h"
#include "disk/SpaceQuery.h"
#include "overlay/Painter.h"
#include "qt/Boxes_qt.h"
#include "qt/Screen_qt.h"

namespace marlune::qt {

// Runs work on the context's thread from any thread, as a queued call of
// Qt's: each piece on its own, so one that throws (its message goes to the
// standard error) holds up none of the others. Dropped if the context goes.
void PostTo(QObject& context, std::function<void()> work);

class ThreadedTick final : public QObject, public TimerDevice, private ListObserver {
public:
    // The lists and the window they belong to outlive the tick.
    ThreadedTick(const PerList<ListModel*>& lists, QWidget& window, OverlayScreen& screen, const SpaceQuery& drives,
                 const RegionalSettings& regional, Boxes& boxes);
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
    void FollowPrimaryScreen();
    void ScreenChanged();

    PerList<ListModel*> lists_;
    QWidget& window_;
    OverlayScreen& screen_;
    const SpaceQuery& drives_;
    const RegionalSettings& regional_;
    Boxes& boxes_;
    ReadingPainter painter_{screen_};  // on the tick thread alone
    std::unique_ptr<TickClock> clock_;
    std::unique_ptr<TickThread> ticker_;
    QMetaObject::Connection screenWatch_;
    int interval_ = -1;
    bool ended_ = false;
};

}  // namespace marlune::qt
