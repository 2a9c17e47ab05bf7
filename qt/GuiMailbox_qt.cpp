/*
 * Carries functions to the event loop's thread: Post() queues one and writes to the eventfd, which
 * makes the notifier call Deliver(), and that runs them until the queue is empty or Close() was
 * called.
 */
#include "qt/GuiMailbox_qt.h"

#include <sys/eventfd.h>

#include <cstdint>

#include "base/Exceptions.h"

namespace marlune::qt {

namespace {
int NewEventFd()
{
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        throw OutOfResources("Not enough event handles available");
    return fd;
}
}  // namespace

GuiMailbox::GuiMailbox() : wake_(NewEventFd()), notifier_(wake_.get(), QSocketNotifier::Read)
{
    QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_, [this] { Deliver(); });
}

void GuiMailbox::Post(std::function<void()> work)
{
    {
        const std::lock_guard lock(mutex_);
        if (closed_)
            return;
        queue_.push_back(std::move(work));
    }
    // Written after the push, so that the woken thread finds the work.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_.get(), &one, sizeof one);
}

void GuiMailbox::Close()
{
    const std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
}

void GuiMailbox::Deliver()
{
    // Reading resets the counter and must come before the queue is emptied; done afterwards, it
    // could swallow the wake-up of work posted in between.
    std::uint64_t count = 0;
    [[maybe_unused]] const auto n = ::read(wake_.get(), &count, sizeof count);
    // One piece at a time: a piece may open a box whose own loop delivers
    // the next ones meanwhile.
    for (;;) {
        std::function<void()> work;
        {
            const std::lock_guard lock(mutex_);
            if (closed_ || queue_.empty())
                return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // Run outside the lock, since work may itself call Post() or Close().
        work();
    }
}

}  // namespace marlune::qt
