#pragma once
// A logout (SIGHUP, SIGTERM) or Ctrl+C (SIGINT) ends the program as closing
// its window does: between two events, so that a save under way finishes
// and its temporary file is gone before the process is.

#include <QSocketNotifier>
#include <csignal>
#include <memory>

#include "base/FileDescriptor_posix.h"

namespace marlune::qt {

class EndSignals final {
public:
    // Before any thread starts: the signals are blocked in this thread and
    // every later one, and read from a descriptor instead of interrupting.
    EndSignals();
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Once the application object exists: each of the signals ends every
    // running event loop, a box's too, with exit code 0.
    void Watch();
    // One of the signals came: whatever loop runs next must not.
    bool Ended() const noexcept { return ended_; }

private:
    sigset_t signals_{};
    sigset_t previous_{};
    FileDescriptor fd_;
    bool ended_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace marlune::qt
