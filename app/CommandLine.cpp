/*
 * Turns the arguments into one CommandChoice and supplies the help and version texts.
 * ParseCommandLine makes one pass that sets the toolkit's options and the start's environment
 * variables apart, then hands what is left, in its order, to OwnOptions, which picks the action.
 * Bad input is not thrown but returned as a Refuse choice that carries its message. A toolkit
 * option without its value ends the pass at once, before the program's own options are judged.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/AppRules.h"

namespace marlune {

namespace {
const char* Name(Platform platform) { return platform == Platform::Windows ? "Marlune.exe" : "marlune"; }

// What Qt 6 takes off a command line for itself, with one dash or two: an
// option with the next argument as its value (the last three also with it
// after a "="), or one alone.
constexpr std::array<std::string_view, 17> kValued = {
    "display",    "platform",     "session",         "name",          "title",
    "geometry",   "icon",         "visual",          "platformtheme", "platformpluginpath",
    "plugin",     "qwindowtitle", "qwindowgeometry", "qwindowicon",   "style",
    "stylesheet", "qmljsdebugger"};
// Compared with the whole name, so "-reverse=1" matches nothing here and ends up refused as an
// unknown option.
constexpr std::array<std::string_view, 5> kAlone = {"reverse", "widgetcount", "nograb", "dograb", "testability"};

// The hint names the program as the platform's users type it: "Try 'marlune --help'." or "Try
// 'Marlune.exe --help'."
CommandChoice Refuse(Platform platform, const std::string& what)
{
    return {CommandAction::Refuse, "marlune: " + what + "\nTry '" + Name(platform) + " --help'.\n"};
}

CommandChoice OwnOptions(const std::vector<std::string>& args, Platform platform)
{
    // Hides the function of the same name so that the calls below need not pass the platform; the
    // qualified name keeps the lambda from meaning itself.
    auto Refuse = [platform](const std::string& what) { return marlune::Refuse(platform, what); };
    if (args.empty())
        return {};
    // Comes before the limit of one argument below, because this option may have a word after it.
    if (args.front() == "--autostart") {
        if (args.size() == 1)
            return {CommandAction::Autostart, {}, AutostartRequest::Query};
        // The option itself is not counted: "--autostart on off" is reported as 2 words.
        if (args.size() > 2)
            return Refuse("--autostart takes at most one word, got " + std::to_string(args.size() - 1));
        if (args[1] == "on")
            return {CommandAction::Autostart, {}, AutostartRequest::On};
        if (args[1] == "off")
            return {CommandAction::Autostart, {}, AutostartRequest::Off};
        return Refuse("--autostart takes 'on' or 'off', got '" + args[1] + "'");
    }
    if (args.size() > 1)
        return Refuse("takes at most one option, got " + std::to_string(args.size()) + " arguments");
    const std::string& arg = args.front();
    if (arg == "--help")
        return {CommandAction::Help, {}};
    if (arg == "--version")
        return {CommandAction::Version, {}};
    // On Windows this falls through to the refusal of an unknown option.
    if (arg == "--drives" && platform == Platform::Linux)
        return {CommandAction::Drives, {}};
    // front() needs a character, so an empty argument is tested for first; it is refused below as
    // unexpected.
    if (!arg.empty() && arg.front() == '-')
        return Refuse("unknown option '" + arg + "'");
    return Refuse("unexpected argument '" + arg + "'");
}
}  // namespace

CommandChoice ParseCommandLine(const std::vector<std::string>& args, Platform platform)
{
    std::vector<std::string> own, toolkit;
    std::vector<std::pair<std::string, std::string>> environment;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string_view name = arg;
        // rfind from position 0 tests for a prefix. Two dashes or one are cut off; without a dash
        // the whole argument goes, and the empty name left matches neither list.
        name.remove_prefix(arg.rfind("--", 0) == 0 ? 2 : arg.rfind('-', 0) == 0 ? 1 : arg.size());
        // For "-style=fusion" the name is "style=fusion", equals is 5 of 12, and "style" is looked
        // up; without a "=" the whole name is.
        const std::size_t equals = std::min(name.find('='), name.size());
        const auto valued = std::find(kValued.begin(), kValued.end(), name.substr(0, equals));
        const bool joined = equals < name.size();
        const bool alone = std::find(kAlone.begin(), kAlone.end(), name) != kAlone.end();
        // The order of kValued counts here: a "=" is taken just for its last three names, so
        // "-style=fusion" goes to the toolkit while "-display=:0" stays with the program's own and
        // is refused. On Windows each argument stays.
        if (platform != Platform::Linux ||
            (!alone && (valued == kValued.end() || (joined && valued < kValued.end() - 3)))) {
            own.push_back(arg);
            continue;
        }
        // Makes sure that the args[++i] below stay in range. The next argument is the value
        // whatever it looks like: "-name --help" names the program "--help" and shows no help.
        if (!alone && !joined && i + 1 == args.size())
            return Refuse(platform, "'" + arg + "' needs a value");
        // The display and the platform are the whole start's, which reads
        // them before Qt does: the display check, the one-copy check, the overlay.
        if (valued < kValued.begin() + 2) {
            environment.emplace_back(valued == kValued.begin() ? "DISPLAY" : "QT_QPA_PLATFORM", args[++i]);
            continue;
        }
        toolkit.push_back(arg);
        // The value stays a separate item right behind its option, as it was typed; a joined one
        // is already part of it.
        if (!alone && !joined)
            toolkit.push_back(args[++i]);
    }
    // OwnOptions starts from a fresh choice, so the two lists are put in afterwards; they go along
    // with whatever action it chose, a refusal too.
    CommandChoice choice = OwnOptions(own, platform);
    choice.toolkit = std::move(toolkit);
    choice.environment = std::move(environment);
    return choice;
}

// One text with platform pieces chosen inside it. Each choice needs its parentheses, since + binds
// tighter than ?:. The options listed have to match what OwnOptions accepts, and the 2 in the last
// line is kUsageExitCode written out by hand, so a change to either belongs in both places.
std::string HelpText(Platform platform)
{
    const bool windows = platform == Platform::Windows;
    const std::string name = Name(platform);
    return "Usage: " + name + (windows ? " [--help | --version]\n" : " [--help | --version | --drives]\n") + "       " +
           name +
           " --autostart [on | off]\n"
           "\n"
           "Paints the used or free space of one drive near the top right corner of\n"
           "the screen on every tick; a small always-on-top window, started\n"
           "minimized, sets the drive, unit, colours and interval. Started again with\n"
           "the same settings file on the same display, it shows the running copy's\n"
           "window instead and exits.\n"
           "\n"
           "  --help           show this text and exit\n"
           "  --version        show the version and exit\n" +
           (windows ? "" : "  --drives         list the drive letters with the mount points they stand for\n") +
           "  --autostart      say whether marlune starts at login: on or off\n"
           "  --autostart on   start marlune at login from now on\n"
           "  --autostart off  no longer start marlune at login\n"
           "\n" +
           (windows ? ""
                    : "The options Qt and the X toolkits take for themselves (-display, -session,\n"
                      "-name, -style, ...) are taken too, as a session manager restarts marlune.\n\n") +
           (windows ? "Files: c:\\Marlune.log or %APPDATA%\\Marlune\\Marlune.log (settings) and the\n"
                      "value Marlune under HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\n"
                      "(start at login).\n"
                    : "Files: $XDG_CONFIG_HOME/marlune/Marlune.log (settings),\n"
                      "$XDG_CONFIG_HOME/marlune/drives (letters to mount points, one \"D: /home\"\n"
                      "a line) and $XDG_CONFIG_HOME/autostart/marlune.desktop (start at login);\n"
                      "$XDG_CONFIG_HOME is ~/.config when unset. More in the manual: man marlune.\n") +
           "\n"
           "Exit status: 0 done, 1 cannot start or cannot change the start at login,\n"
           "2 an unknown option.\n";
}

// Starts from a std::string because two character pointers cannot be added.
std::string VersionText() { return std::string("Marlune ") + kVersion + "\n"; }

}  // namespace marlune
