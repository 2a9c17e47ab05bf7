#pragma once
// One running copy per user and settings file: the running copy owns a mutex
// in the session's namespace named after the user and the settings file; the
// system lets go of it when the process ends, however it ends. A later start
// finds the running copy's taskbar window, among those of its class the one
// of a process of the same user, and asks it to show itself.

#include <windows.h>

#include <string>

#include "settings/FileOwnership_win.h"

namespace marlune::win {

class InstanceMutex {
public:
    // Tries to own the mutex; a copy that is still ending is waited for a
    // little, so that a restart right after closing is not turned away.
    explicit InstanceMutex(const std::string& name);
    ~InstanceMutex();
    InstanceMutex(const InstanceMutex&) = delete;
    InstanceMutex& operator=(const InstanceMutex&) = delete;

    // Another copy owns it (false too when no mutex could be made at all:
    // then this copy runs unguarded rather than not at all).
    bool AnotherCopyRuns() const noexcept { return handle_ && !owned_; }
    // Owns it when the running copy ended meanwhile.
    bool TakeOver(DWORD waitMs) noexcept;

private:
    winfile::KernelHandle handle_;
    bool owned_ = false;
};

// The mutex's name for this user and the settings the program uses.
std::string InstanceMutexNameForThisUser();

// Asks the running copy to show its window, waiting for its taskbar window
// while it is still starting; gives up when the running copy ends (then this
// start may run) or after about 0.8 s. True: this start should end.
bool HandOverToRunningCopy(InstanceMutex& mutex);

}  // namespace marlune::win
