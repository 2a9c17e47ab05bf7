#include "qt/ThreadedTick_qt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <climits>

#include "overlay/Painter.h"

namespace marlune::qt {

ThreadedTick::ThreadedTick(const std::array<ListModel*, 6>& lists, QWidget& window, OverlayScreen& screen,
                           const SpaceQuery& drives, const RegionalSettings& regional, Boxes& boxes)
    : lists_(lists), window_(window), screen_(screen), drives_(drives), regional_(regional), boxes_(boxes),
      widths_(screen.Dpi()),
      clock_(MakePlatformTickClock())
{
    ticker_ = std::make_unique<TickThread>(
        *clock_, [this](const TickInputs& inputs) { Tick(inputs); },
        [this](std::exception_ptr error) {
            mailbox_.Post([this, error] {
                boxes_.ShowException(error);
                ticker_->ReportClosed();
            });
        });

    // Every change of what a tick reads is published at once: the selection
    // of any list and the entries of the drive list (whose selected text the
    // tick reads).
    for (ListModel* list : lists_)
        list->AddObserver(*this);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { FollowPrimaryScreen(); });
    FollowPrimaryScreen();
    // The desktop's colours: every window hears of a change of the
    // application's palette (a filter on the application itself would see
    // every event of the program).
    window_.installEventFilter(this);
    Publish();
}

ThreadedTick::~ThreadedTick()
{
    End();
    for (ListModel* list : lists_)
        list->RemoveObserver(*this);
}

void ThreadedTick::ListChanged(ListChange change)
{
    if (change != ListChange::Edit)  // no tick reads the edit field
        Publish();
}

void ThreadedTick::FollowPrimaryScreen()
{
    disconnect(screenWatch_);
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screenWatch_ = connect(primary, &QScreen::geometryChanged, this, [this] { ScreenChanged(); });
    ScreenChanged();
}

void ThreadedTick::ScreenChanged() { recorder_.SetFacts(CurrentScreenFacts()); }

bool ThreadedTick::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_ && event->type() == QEvent::ApplicationPaletteChange)
        ScreenChanged();
    return false;
}

void ThreadedTick::Publish()
{
    const auto list = [this](ListId id) -> const ComboList& { return *lists_[static_cast<std::size_t>(id)]; };
    ticker_->Publish(ReadTickInputs(list(ListId::Drive), list(ListId::Unit), list(ListId::UsedOrFree),
                                    list(ListId::Background), list(ListId::TextColour)));
}

void ThreadedTick::Start(std::uint32_t intervalMs)
{
    // What the lists hold now is what the first tick of this count reads.
    Publish();
    ticker_->Restart(intervalMs);
    interval_ = static_cast<int>(std::min<std::uint32_t>(intervalMs, INT_MAX));
}

void ThreadedTick::Stop() noexcept
{
    try {
        ticker_->Restart(0);
    } catch (...) {
        // A timer that cannot be set cannot be running either.
    }
    interval_ = -1;
}

void ThreadedTick::End() noexcept
{
    if (!ticker_)
        return;
    window_.removeEventFilter(this);
    ticker_->Stop();
    mailbox_.Close();
    interval_ = -1;
}

template <typename Work>
void ThreadedTick::Guarded(Work work) noexcept
{
    try {
        work();
    } catch (...) {
        ticker_->ReportFailure(std::current_exception());
    }
}

void ThreadedTick::Tick(const TickInputs& inputs)
{
    // What the tick painted shows even when its draw failed half way.
    struct Present {
        ThreadedTick& tick;
        ~Present() { tick.Show(tick.recorder_.Steps()); }
    } present{*this};
    recorder_.Begin();
    RunTick(inputs, painter_, drives_, regional_);
}

void ThreadedTick::Show(const PaintSteps& steps) noexcept
{
    try {
        if (steps.empty() || (handedOn_ && steps == shown_)) {
            // Nothing new to paint: the overlay only comes back on top.
            if (!screen_.RaiseX() && !raisePending_.exchange(true))
                mailbox_.Post([this] {
                    raisePending_.store(false);
                    Guarded([this] { screen_.Raise(); });
                });
            return;
        }
        shown_ = steps;
        handedOn_ = true;
        {
            const std::lock_guard lock(latestMutex_);
            latest_ = steps;
        }
        if (!paintPending_.exchange(true))
            mailbox_.Post([this] {
                // Cleared first: steps written down after this read post anew.
                paintPending_.store(false);
                PaintSteps latest;
                {
                    const std::lock_guard lock(latestMutex_);
                    latest = latest_;
                }
                Guarded([this, &latest] { screen_.Replay(latest); });
            });
    } catch (...) {
        // Out of memory for a copy of the steps: the next tick tries again.
        handedOn_ = false;
    }
}

}  // namespace marlune::qt
