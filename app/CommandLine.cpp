#include "app/CommandLine.h"

#include "app/AppRules.h"

namespace marlune {

namespace {
const char* Name(Platform platform) { return platform == Platform::Windows ? "Marlune.exe" : "marlune"; }
}  // namespace

CommandChoice ParseCommandLine(const std::vector<std::string>& args, Platform platform)
{
    auto Refuse = [platform](const std::string& what) {
        return CommandChoice{CommandAction::Refuse, "marlune: " + what + "\nTry '" + Name(platform) + " --help'.\n"};
    };
    if (args.empty())
        return {};
    if (args.front() == "--autostart") {
        if (args.size() == 1)
            return {CommandAction::Autostart, {}, AutostartRequest::Query};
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
    if (arg == "--drives" && platform == Platform::Linux)
        return {CommandAction::Drives, {}};
    if (!arg.empty() && arg.front() == '-')
        return Refuse("unknown option '" + arg + "'");
    return Refuse("unexpected argument '" + arg + "'");
}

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

std::string VersionText() { return std::string("Marlune ") + kVersion + "\n"; }

}  // namespace marlune
