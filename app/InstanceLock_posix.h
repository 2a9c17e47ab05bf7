#pragma once
// One running copy per settings file and display. The running copy holds an
// exclusive flock on a lock file in the runtime folder, which the kernel
// frees when the process ends, however it ends, so a crashed copy never
// stops the next start; and it listens on a local socket beside it, through
// which a later start asks it to show its window. The copy answers each
// request with one byte and reads nothing, so no caller can make it wait,
// and a caller whose request goes unanswered knows the copy is stuck.

#include <sys/types.h>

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
    // Accepts, answers and closes every waiting request; how many of their
    // askers were still there to be answered.
    int TakeRequests() noexcept;

private:
    friend struct InstanceClaim;
    InstanceLock(int lock, int listener, std::string lockPath, std::string socketPath) noexcept;

    FileDescriptor lock_;
    FileDescriptor listener_;
    std::string lockPath_;
    std::string socketPath_;
};

struct InstanceClaim {
    enum class Outcome {
        First,      // this copy runs and holds the lock
        Running,    // another copy holds it
        Unguarded,  // no lock file could be made (a full folder, say): run without one
    };
    Outcome outcome = Outcome::Unguarded;
    std::unique_ptr<InstanceLock> lock;  // with First

    // Anything but a regular file in the lock's place, and anything at all in
    // the socket's once the lock is held, is cleared away, never followed:
    // both places are in a folder of this user's alone.
    static InstanceClaim Try(const std::string& lockPath, const std::string& socketPath);
};

enum class AskOutcome {
    Answered,    // the running copy took the request
    NoAnswer,    // it is there but did not answer by the deadline
    NoListener,  // no socket of this user's, or nobody listens on it
};

// Connects to the running copy's socket without blocking and waits for its
// answer until deadline.
AskOutcome AskRunningCopyToShow(const std::string& socketPath, std::chrono::steady_clock::time_point deadline);

// The pid the running copy wrote in its lock file; 0 when none can be read.
pid_t RunningCopyPid(const std::string& lockPath);

// A start's decision: claims the lock, or asks the copy that holds it to show
// its window. A copy that is still starting has no socket yet and one that is
// ending has closed it, so both are tried again until `patience` runs out in
// all; the lock of one that ended is then taken.
struct InstanceStart {
    enum class Outcome {
        Run,         // this start runs: with the lock, or unguarded without one
        HandedOver,  // the running copy shows itself; this start ends
        NoAnswer,    // a running copy holds the lock but does not answer
    };
    Outcome outcome = Outcome::Run;
    std::unique_ptr<InstanceLock> lock;
    pid_t runningPid = 0;  // with NoAnswer, when known
};
InstanceStart ClaimOrHandOver(const std::string& lockPath, const std::string& socketPath,
                              std::chrono::milliseconds patience);

// Removes the lock file and socket an earlier version left at these places
// (beside the settings file): only a regular file or socket of this user's,
// and only while no copy of that version holds the lock.
void RemoveLegacyInstanceFiles(const std::string& lockPath, const std::string& socketPath, uid_t uid);

}  // namespace marlune
