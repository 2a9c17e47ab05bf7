#pragma once
// What the program's arguments ask for. No I/O here: the entry prints.

#include <string>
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

// Each names the program as its users type it; --drives is Linux's alone.
enum class Platform { Linux, Windows };

// The arguments after the program's name. No argument runs the program; one
// of --help, --version, --drives asks for that, --autostart with at most
// "on" or "off" after it; anything else is refused.
CommandChoice ParseCommandLine(const std::vector<std::string>& args, Platform platform = Platform::Linux);

inline constexpr int kUsageExitCode = 2;

std::string HelpText(Platform platform = Platform::Linux);
std::string VersionText();

}  // namespace marlune
