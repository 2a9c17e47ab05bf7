#pragma once
// --autostart on this platform: the entry in $XDG_CONFIG_HOME/autostart.

#include <string>

#include "app/AutostartCommand.h"

namespace marlune {

// Answers or carries out the request for the user whose configuration folder
// is `configHome`; "on" makes the entry start `program`.
CommandOutcome RunAutostartCommand(AutostartRequest request, const std::string& configHome, const std::string& program);

// The absolute path of the running executable, "marlune" when the system
// does not tell (then the entry finds it on PATH).
std::string RunningProgramPath();

}  // namespace marlune
