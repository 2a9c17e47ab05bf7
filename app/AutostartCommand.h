#pragma once
// --autostart and the settings window's "Start at login" item: the start at
// login as the platform keeps it for the running program (an XDG autostart
// entry on Linux, the value Marlune of the user's Run key on Windows). One
// implementation file per platform.

#include <string>

#include "app/CommandLine.h"

namespace marlune {

struct CommandOutcome {
    int exitCode = 0;
    std::string out;  // for stdout, in UTF-8
    std::string err;  // for stderr, in UTF-8
    bool on = false;  // for a query: whether the program starts at login
};

// Answers or carries out the request for the running user and program.
CommandOutcome RunAutostartCommand(AutostartRequest request);

}  // namespace marlune
