#include "qt/ThreadedTick_qt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <climits>
#include <cstdio>
#include <exception>

#include "overlay/Painter.h"
#include "settings/ListTable.h"

namespace marlune::qt {

void PostTo(QObject& context, std::function<void()> work)
{
    QMetaObject::invokeMethod(
        &context,
        [work = std::move(work)] {
            try {
                work();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "marlune: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "marlune: an unknown error\n");
            }
        },
        Qt::QueuedConnection);
}

ThreadedTick::ThreadedTick(const PerList<ListModel*>& lists, QWidget& window, OverlayScreen& screen,
                           const SpaceQuery& drives, const RegionalSettings& regional, Boxes& boxes)
    : lists_(lists),
      window_(window),
      screen_(screen),
      drives_(drives),
      regional_(regional),
      boxes_(boxes),
      clock_(MakePlatformTickClock())
{
    ticker_ = std::make_unique<TickThread>(
        *clock_, [this](const TickInputs& inputs) { Tick(inputs); },
        [this](std::exception_ptr error, TickErrorGate::Open open) {
            // The gate opens again when this call is done or dropped.
            PostTo(*this, [this, error, open] {
                if (!ended_)
                    boxes_.ShowException(error);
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

void ThreadedTick::ScreenChanged() { screen_.SetFacts(CurrentScreenFacts()); }

bool ThreadedTick::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_ && event->type() == QEvent::ApplicationPaletteChange)
        ScreenChanged();
    return false;
}

void ThreadedTick::Publish()
{
    const auto list = [this](ListId id) -> const ComboList& { return *lists_[id]; };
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
    ended_ = true;
    interval_ = -1;
}

void ThreadedTick::Tick(const TickInputs& inputs)
{
    // What the tick painted shows even when its draw failed half way; the
    // first failure is the one reported.
    screen_.BeginTick();
    try {
        RunTick(inputs, painter_, drives_, regional_);
    } catch (...) {
        try {
            screen_.EndTick();
        } catch (...) {
        }
        throw;
    }
    screen_.EndTick();
}

}  // namespace marlune::qt
