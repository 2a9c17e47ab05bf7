#pragma once
// Work handed from another thread to the window's thread. The work waits in
// a queue of our own behind a plain mutex, and an eventfd watched by the
// event loop says that there is some; what is still queued when the mailbox
// goes is dropped, so nothing runs for a window that is gone.

#include <QSocketNotifier>

#include <deque>
#include <functional>
#include <mutex>

#include "base/FileDescriptor_posix.h"

namespace marlune::qt {

class GuiMailbox {
public:
    // On the window's thread.
    GuiMailbox();
    GuiMailbox(const GuiMailbox&) = delete;
    GuiMailbox& operator=(const GuiMailbox&) = delete;

    // Any thread; the work runs later on the window's thread, in order.
    void Post(std::function<void()> work);
    // On the window's thread: nothing queued or posted later runs any more.
    void Close();

private:
    void Deliver();

    FileDescriptor wake_;
    QSocketNotifier notifier_;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;  // guarded by mutex_
    bool closed_ = false;                      // guarded by mutex_
};

}  // namespace marlune::qt
