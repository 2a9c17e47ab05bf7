#pragma once
// One running copy per settings file and display. The running copy holds an
// exclusive flock on a lock file beside the settings file, which the kernel
// frees when the process ends, however it ends, so a crashed copy never
// stops the next start; and it listens on a local socket beside it, through
// which a later start asks it to show its window. A connection is the whole
// request: nothing is read from it, so no caller can make the copy wait.

#include <chrono>
#include <memory>
#include <string>

#include "base/FileDescriptor_posix.h"

namespace marlune {

class InstanceLock {
public:
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // The listening socket, non-blocking; -1 when it could not be made (the
    // lock still keeps other copies out, they just cannot ask to be shown).
    int ListenDescriptor() const noexcept { return listener_.get(); }
    // Accepts and closes every waiting request; how many there were.
    int TakeRequests() noexcept;

private:
    friend struct InstanceClaim;
    InstanceLock(int lock, int listener, std::string socketPath) noexcept;

    FileDescriptor lock_;
    FileDescriptor listener_;
    std::string socketPath_;
};

struct InstanceClaim {
    enum class Outcome {
        First,      // this copy runs and holds the lock
        Running,    // another copy holds it
        Unguarded,  // no lock file could be made (a read-only folder, say): run without one
    };
    Outcome outcome = Outcome::Unguarded;
    std::unique_ptr<InstanceLock> lock;  // with First

    static InstanceClaim Try(const std::string& lockPath, const std::string& socketPath);
};

// Connects to the running copy's socket once; whether it took the request.
bool AskRunningCopyToShow(const std::string& socketPath);

// A start's decision: claims the lock, or asks the copy that holds it to show
// its window. A copy that is still starting has no socket yet and one that is
// ending has closed it, so both are tried again until `patience` runs out;
// the lock of one that ended is then taken. `handedOver`: the running copy
// was asked (or never answered) and this start should end.
struct InstanceStart {
    std::unique_ptr<InstanceLock> lock;
    bool handedOver = false;
};
InstanceStart ClaimOrHandOver(const std::string& lockPath, const std::string& socketPath,
                              std::chrono::milliseconds patience);

}  // namespace marlune
