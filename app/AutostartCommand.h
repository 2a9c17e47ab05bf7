#pragma once
// --autostart and the settings window's "Start at login": the start at login
// of the running program as the platform keeps it (an XDG autostart entry on
// Linux, the user's Run value on Windows). One implementation file per platform.

#include <string>

#include "app/CommandLine.h"

namespace marlune {

struct CommandOutcome {
    int exitCode = 0;
    std::string out, err;  // for stdout and stderr, in UTF-8
    bool on = false;       // for a query: whether the program starts at login
};

CommandOutcome RunAutostartCommand(AutostartRequest request);

}  // namespace marlune
