#include <gtest/gtest.h>

#include <map>
#include <string>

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
    const Case cases[] = {
        {{}, CommandAction::Run, nullptr},
        {{"--help"}, CommandAction::Help, nullptr},
        {{"--version"}, CommandAction::Version, nullptr},
        {{"--drives"}, CommandAction::Drives, nullptr},
        {{"--verbose"}, CommandAction::Refuse, "unknown option '--verbose'"},
        {{"-h"}, CommandAction::Refuse, "unknown option '-h'"},
        {{"--HELP"}, CommandAction::Refuse, "unknown option '--HELP'"},
        {{"-platform"}, CommandAction::Refuse, "unknown option '-platform'"},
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
        const std::string label = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(choice.action, c.action) << label;
        if (c.errorPart) {
            EXPECT_NE(choice.error.find(c.errorPart), std::string::npos) << choice.error;
            EXPECT_EQ(choice.error.rfind("marlune: ", 0), 0u) << choice.error;
            EXPECT_EQ(choice.error.back(), '\n');
        } else {
            EXPECT_TRUE(choice.error.empty()) << label;
        }
    }
    EXPECT_EQ(ParseCommandLine({"--autostart"}).autostart, AutostartRequest::Query);
    EXPECT_EQ(ParseCommandLine({"--autostart", "on"}).autostart, AutostartRequest::On);
    EXPECT_EQ(ParseCommandLine({"--autostart", "off"}).autostart, AutostartRequest::Off);
    EXPECT_NE(HelpText().find("--drives"), std::string::npos);
    EXPECT_EQ(VersionText(), std::string("Marlune ") + kVersion + "\n");
}

// Marlune.exe names itself as its users type it, and has no mount points to list.
TEST(CommandLineTest, WindowsNamesItsProgramAndHasNoDrivesOption)
{
    const CommandChoice drives = ParseCommandLine({"--drives"}, Platform::Windows);
    EXPECT_EQ(drives.action, CommandAction::Refuse);
    EXPECT_NE(drives.error.find("unknown option '--drives'\nTry 'Marlune.exe --help'."), std::string::npos)
        << drives.error;
    EXPECT_EQ(ParseCommandLine({"--autostart", "off"}, Platform::Windows).autostart, AutostartRequest::Off);
    const std::string help = HelpText(Platform::Windows);
    EXPECT_EQ(help.find("--drives"), std::string::npos);
    for (const char* part : {"Marlune.exe --autostart [on | off]", "CurrentVersion\\Run", "2 an unknown option"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace marlune
