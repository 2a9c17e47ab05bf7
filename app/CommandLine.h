#pragma once
// What the program's arguments ask for, and the environment it sets for
// itself before the window system starts. No I/O here: the entry prints.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace marlune {

enum class CommandAction { Run, Help, Version, Drives, Autostart, Refuse };

// --autostart alone asks; with "on" or "off" it sets.
enum class AutostartRequest { Query, On, Off };

struct CommandChoice {
    CommandAction action = CommandAction::Run;
    std::string error;  // for Refuse: what goes to stderr, ended by a newline
    AutostartRequest autostart = AutostartRequest::Query;
};

// The arguments after the program's name. No argument runs the program; one
// of --help, --version, --drives asks for that, --autostart with at most
// "on" or "off" after it; anything else is refused.
CommandChoice ParseCommandLine(const std::vector<std::string>& args);

inline constexpr int kUsageExitCode = 2;

std::string HelpText();
std::string VersionText();

// Variables the program sets before the window system starts, given how the
// environment reads now (nullptr: unset). On a Wayland session the overlay
// needs X11 (through XWayland) unless the user picked a platform; and the
// window scales itself by the screen's dpi, so the toolkit's own scaling stays
// off unless the user asked for it.
using EnvironmentReader = std::function<const char*(const char*)>;
std::vector<std::pair<std::string, std::string>> StartEnvironment(const EnvironmentReader& getenv);

}  // namespace marlune
