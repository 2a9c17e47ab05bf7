/*
 * Checks how a list of arguments becomes a CommandChoice: the action, the error text of a refusal,
 * the options passed on to Qt and the variables meant for the environment. The tests call
 * ParseCommandLine directly and compare what it returns, so no program is started. The program's
 * own options and the refusals come first, then the toolkit's options, then what differs on
 * Windows.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/AppRules.h"
#include "app/CommandLine.h"

namespace marlune {
namespace {

TEST(CommandLineTest, EachOptionAndTheRefusals)
{
    struct Case {
        std::vector<std::string> args;
        CommandAction action;
        const char* errorPart;  // in the message for refusals
    };
    // Toolkit options and their values do not count as the program's own: of the four words --help
    // -name m --version, two are counted. Case matters, so --HELP and ON are refused. An empty
    // argument is refused too, not skipped.
    const Case cases[] = {
        {{}, CommandAction::Run, nullptr},
        {{"--help"}, CommandAction::Help, nullptr},
        {{"--version"}, CommandAction::Version, nullptr},
        {{"--drives"}, CommandAction::Drives, nullptr},
        {{"--verbose"}, CommandAction::Refuse, "unknown option '--verbose'"},
        {{"-h"}, CommandAction::Refuse, "unknown option '-h'"},
        {{"--HELP"}, CommandAction::Refuse, "unknown option '--HELP'"},
        {{"-platform"}, CommandAction::Refuse, "'-platform' needs a value"},
        {{"-session", "1a2b"}, CommandAction::Run, nullptr},
        {{"--drives", "-reverse"}, CommandAction::Drives, nullptr},
        {{"-session=1a2b"}, CommandAction::Refuse, "unknown option '-session=1a2b'"},
        {{"-sync"}, CommandAction::Refuse, "unknown option '-sync'"},
        {{"--help", "-name", "m", "--version"}, CommandAction::Refuse, "at most one option, got 2"},
        {{"C:"}, CommandAction::Refuse, "unexpected argument 'C:'"},
        {{""}, CommandAction::Refuse, "unexpected argument ''"},
        {{"--help", "--version"}, CommandAction::Refuse, "at most one option, got 2"},
        {{"--autostart"}, CommandAction::Autostart, nullptr},
        {{"--autostart", "on"}, CommandAction::Autostart, nullptr},
        {{"--autostart", "off"}, CommandAction::Autostart, nullptr},
        {{"--autostart", "ON"}, CommandAction::Refuse, "takes 'on' or 'off', got 'ON'"},
        {{"--autostart", ""}, CommandAction::Refuse, "takes 'on' or 'off', got ''"},
        {{"--autostart", "on", "off"}, CommandAction::Refuse, "at most one word, got 2"},
        {{"on"}, CommandAction::Refuse, "unexpected argument 'on'"},
        {{"--drives", "--autostart"}, CommandAction::Refuse, "at most one option, got 2"},
    };
    for (const auto& c : cases) {
        const CommandChoice choice = ParseCommandLine(c.args);
        // front() on an empty vector is undefined, so the case without arguments gets a label of
        // its own.
        const std::string label = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(choice.action, c.action) << label;
        if (c.errorPart) {
            // Only the telling part of the message is compared; the prefix and the closing line
            // break are checked for every refusal alike.
            EXPECT_NE(choice.error.find(c.errorPart), std::string::npos) << choice.error;
            EXPECT_EQ(choice.error.rfind("marlune: ", 0), 0u) << choice.error;
            EXPECT_EQ(choice.error.back(), '\n');
        } else {
            EXPECT_TRUE(choice.error.empty()) << label;
        }
    }
    // The table sees only the action, which is the same for all three forms; the request itself is
    // told apart here. Without a word, the option just asks.
    EXPECT_EQ(ParseCommandLine({"--autostart"}).autostart, AutostartRequest::Query);
    EXPECT_EQ(ParseCommandLine({"--autostart", "on"}).autostart, AutostartRequest::On);
    EXPECT_EQ(ParseCommandLine({"--autostart", "off"}).autostart, AutostartRequest::Off);
    EXPECT_NE(HelpText().find("--drives"), std::string::npos);
}

// What a session manager's restart command and the X toolkits' habits give:
// Qt's own options go to Qt in the form Qt reads them; the display and the
// platform become the variables every part of the start reads.
TEST(CommandLineTest, ToolkitOptionsGoToQtAndTheDisplayToTheEnvironment)
{
    using Vars = std::vector<std::pair<std::string, std::string>>;
    // The restart line passes through whole and in order, each value still a separate word after
    // its option, and an option with two dashes keeps both.
    const CommandChoice restart = ParseCommandLine({"-session", "10d4f3e5a_1", "-name", "marlune", "--reverse"});
    EXPECT_EQ(restart.action, CommandAction::Run);
    EXPECT_EQ(restart.toolkit, (std::vector<std::string>{"-session", "10d4f3e5a_1", "-name", "marlune", "--reverse"}));
    EXPECT_TRUE(restart.environment.empty());

    // The display and the platform are taken out of Qt's list and become variables, in the order
    // they were given; only the style is left for Qt. One dash or two makes no difference to the
    // display option.
    const CommandChoice display = ParseCommandLine({"--display", ":1", "-style=fusion", "-platform", "xcb"});
    EXPECT_EQ(display.action, CommandAction::Run);
    EXPECT_EQ(display.toolkit, std::vector<std::string>{"-style=fusion"});
    EXPECT_EQ(display.environment, (Vars{{"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", "xcb"}}));
    // A value that looks like an option is still the option's value.
    EXPECT_EQ(ParseCommandLine({"-title", "--help"}).action, CommandAction::Run);
    // The display's value is used up first, so the word after --autostart is still read as its
    // own.
    EXPECT_EQ(ParseCommandLine({"-display", ":2", "--autostart", "on"}).autostart, AutostartRequest::On);
    EXPECT_EQ(VersionText(), std::string("Marlune ") + kVersion + "\n");
}

// Marlune.exe names itself as its users type it, and has no mount points to list.
TEST(CommandLineTest, WindowsNamesItsProgramAndHasNoDrivesOption)
{
    // The platform is passed in, so the Windows rules are checked on whatever system runs the
    // tests.
    const CommandChoice drives = ParseCommandLine({"--drives"}, Platform::Windows);
    EXPECT_EQ(drives.action, CommandAction::Refuse);
    // The text spans the line break, so the hint must follow the refusal directly and name the
    // program the Windows way.
    EXPECT_NE(drives.error.find("unknown option '--drives'\nTry 'Marlune.exe --help'."), std::string::npos)
        << drives.error;
    EXPECT_EQ(ParseCommandLine({"--autostart", "off"}, Platform::Windows).autostart, AutostartRequest::Off);
    const std::string help = HelpText(Platform::Windows);
    // The help must not offer an option that the parser refuses on this platform.
    EXPECT_EQ(help.find("--drives"), std::string::npos);
    for (const char* part : {"Marlune.exe --autostart [on | off]", "CurrentVersion\\Run", "2 an unknown option"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace marlune
