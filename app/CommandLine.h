#pragma once
// What the program's arguments ask for. No I/O here: the entry prints.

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
    // Linux: the toolkit's own options (a session manager's -session, say),
    // for Qt; -display and -platform instead set the variable the whole start reads.
    std::vector<std::string> toolkit = {};
    std::vector<std::pair<std::string, std::string>> environment = {};
};

// Each names the program as its users type it; --drives is Linux's alone.
enum class Platform { Linux, Windows };

// The arguments after the program's name. On Linux the options Qt and the X
// toolkits take for themselves are set apart, anywhere on the line; then no
// argument runs the program; one of --help, --version, --drives asks for
// that, --autostart with at most "on" or "off" after it; anything else is refused.
CommandChoice ParseCommandLine(const std::vector<std::string>& args, Platform platform = Platform::Linux);

inline constexpr int kUsageExitCode = 2;

std::string HelpText(Platform platform = Platform::Linux);
std::string VersionText();

}  // namespace marlune
