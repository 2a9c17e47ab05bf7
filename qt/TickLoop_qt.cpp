#include "qt/TickLoop_qt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/Exceptions.h"

namespace marlune::qt {

namespace {

// How long the end waits for a tick under way: far longer than a tick takes
// on drives that answer, and short enough that a close or a logout is over
// within a second.
constexpr std::chrono::milliseconds kEndWait{250};

}  // namespace

TickLoop::TickLoop(const PerList<ListModel*>& lists, QWidget& window, const SpaceQuery& drives,
                   const RegionalSettings& regional, Boxes& boxes)
    : lists_(lists),
      window_(window),
      drives_(drives),
      regional_(regional),
      boxes_(boxes),
      timer_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC))
{
    if (timer_.get() < 0)
        throw OutOfResources(kNotEnoughTimers);
    // Every change of what a tick reads is published at once: the selection
    // of any list and the entries of the drive list (whose selected text the
    // tick reads), the primary screen's place and width, and the desktop's
    // colours (every window hears of a change of the application's palette;
    // a filter on the application itself would see every event there is).
    for (ListModel* list : lists_)
        list->AddObserver(*this);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { FollowPrimaryScreen(); });
    FollowPrimaryScreen();
    window_.installEventFilter(this);
    thread_ = std::thread([this] { Run(); });
}

TickLoop::~TickLoop()
{
    End();
    for (ListModel* list : lists_)
        list->RemoveObserver(*this);
}

void TickLoop::Run()
{
    for (;;) {
        // Wake at the interval (periods that passed meanwhile make one tick,
        // not several), or at once for the end.
        std::uint64_t periods = 0;
        while (::read(timer_.get(), &periods, sizeof periods) < 0 && errno == EINTR) {
        }

        // Take what the window's thread published last.
        std::unique_lock lock(mutex_);
        if (ending_) {
            finished_.set_value();
            return;
        }
        const Published now = published_;
        lock.unlock();
        ticks_.fetch_add(1);

        // The tick rules, erase and then reading, paint this tick's frame.
        std::exception_ptr error;
        screen_.SetFacts(now.facts);
        screen_.BeginTick();
        try {
            RunTick(now.inputs, painter_, drives_, regional_);
        } catch (...) {
            error = std::current_exception();
        }

        // Show the frame, also what a tick that failed half way painted.
        try {
            screen_.EndTick();
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }

        // Pass the first error on to the window's thread, one box at a time:
        // the gate opens again once that box is closed or could not be shown.
        if (error)
            if (TickErrorGate::Open open = errors_.Enter()) {
                const std::lock_guard handOver(mutex_);
                reported_ = error;
                reportOpen_ = std::move(open);
                QCoreApplication::postEvent(this, new QEvent(QEvent::User));
            }
    }
}

void TickLoop::customEvent(QEvent*)
{
    // A tick's error, on the window's thread: it travels under the loop's own
    // mutex, never through Qt, so that the thread sanitizer sees the hand-over.
    std::unique_lock lock(mutex_);
    const std::exception_ptr error = std::exchange(reported_, nullptr);
    const TickErrorGate::Open open = std::move(reportOpen_);
    lock.unlock();
    if (error && !ended_)
        boxes_.ShowException(error);
}

void TickLoop::Publish()
{
    Published now{ReadTickInputs(*lists_[ListId::Drive], *lists_[ListId::Unit], *lists_[ListId::UsedOrFree],
                                 *lists_[ListId::Background], *lists_[ListId::TextColour]),
                  CurrentScreenFacts()};
    const std::lock_guard lock(mutex_);
    published_ = std::move(now);
}

void TickLoop::ListChanged(ListChange change)
{
    if (change != ListChange::Edit)  // no tick reads the edit field
        Publish();
}

void TickLoop::FollowPrimaryScreen()
{
    disconnect(screenWatch_);
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screenWatch_ = connect(primary, &QScreen::geometryChanged, this, [this] { Publish(); });
    Publish();
}

bool TickLoop::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_ && event->type() == QEvent::ApplicationPaletteChange)
        Publish();
    return false;
}

bool TickLoop::Arm(std::uint32_t intervalMs, bool atOnce) noexcept
{
    const timespec period{static_cast<time_t>(intervalMs / 1000), static_cast<long>(intervalMs % 1000) * 1000000L};
    // A first expiry of zero would stop the timer: at once is the earliest there is.
    const itimerspec when{period, atOnce ? timespec{0, 1} : period};
    return ::timerfd_settime(timer_.get(), 0, &when, nullptr) == 0;
}

void TickLoop::Start(std::uint32_t intervalMs)
{
    if (!Arm(intervalMs, false))
        throw OutOfResources(kNotEnoughTimers);
    interval_ = static_cast<int>(std::min<std::uint32_t>(intervalMs, INT_MAX));
}

void TickLoop::Stop() noexcept
{
    Arm(0, false);
    interval_ = -1;
}

void TickLoop::TickNow()
{
    if (interval_ <= 0)
        return;
    Arm(static_cast<std::uint32_t>(interval_), true);
}

void TickLoop::End() noexcept
{
    if (ended_)
        return;
    ended_ = true;
    interval_ = -1;
    window_.removeEventFilter(this);
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    Arm(0, true);
    // A tick that the system holds (a statvfs on a network mount that does
    // not answer) can be neither joined nor cancelled. Nothing waits to be
    // written, every choice was saved when it was made, so the process ends
    // here rather than hold up its close or a logout.
    if (finished_.get_future().wait_for(kEndWait) != std::future_status::ready) {
        std::fputs("marlune: a drive does not answer; ending without waiting for it\n", stderr);
        std::_Exit(0);
    }
    thread_.join();
}

}  // namespace marlune::qt
