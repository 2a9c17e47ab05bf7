// The manual and --help must say the same things: every option and file the
// help names is in the manual, and every option the manual describes is in
// the help.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/CommandLine.h"

namespace marlune {
namespace {

// The manual's source as a reader sees its words: roff's escaped minus signs
// and font switches taken out.
std::string ManualText()
{
    std::ifstream in(MARLUNE_MANUAL_SOURCE);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    s = std::regex_replace(s, std::regex(R"(\\-)"), "-");
    s = std::regex_replace(s, std::regex(R"(\\f[BIRP])"), "");
    return s;
}

std::set<std::string> Matches(const std::string& text, const std::regex& pattern)
{
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

TEST(ManualTest, NamesEveryOptionAndFileOfTheHelp)
{
    const std::string manual = ManualText();
    ASSERT_GT(manual.size(), 1000u) << "no manual at " << MARLUNE_MANUAL_SOURCE;
    const std::string help = HelpText();
    const auto options = Matches(help, std::regex(R"(--[a-z]+)"));
    const auto files = Matches(help, std::regex(R"(\$XDG_CONFIG_HOME/[A-Za-z./]+[A-Za-z])"));
    EXPECT_GE(options.size(), 4u);
    EXPECT_GE(files.size(), 3u);
    for (const auto& o : options)
        EXPECT_NE(manual.find(o), std::string::npos) << o << " is in --help but not in the manual";
    for (const auto& f : files)
        EXPECT_NE(manual.find(f), std::string::npos) << f << " is in --help but not in the manual";
    for (const char* also : {"--autostart on", "--autostart off", "~/.config"})
        EXPECT_NE(manual.find(also), std::string::npos) << also;
}

TEST(ManualTest, HelpNamesEveryOptionTheManualDescribes)
{
    const std::string manual = ManualText();
    const auto start = manual.find(".SH OPTIONS");
    const auto end = manual.find(".SH", start + 1);
    ASSERT_NE(start, std::string::npos);
    const std::string options = manual.substr(start, end - start);
    const auto described = Matches(options, std::regex(R"(\.B --[a-z]+( (on|off))?)"));
    EXPECT_GE(described.size(), 6u);
    for (const auto& d : described)
        EXPECT_NE(HelpText().find(d.substr(3)), std::string::npos) << d.substr(3) << " is in the manual only";
    // Both give the same exit codes.
    for (const char* code : {".B 0\n", ".B 1\n", ".B 2\n"})
        EXPECT_NE(manual.find(code), std::string::npos) << code;
    for (const char* code : {"0 done", "1 cannot start", "2 an unknown option"})
        EXPECT_NE(HelpText().find(code), std::string::npos) << code;
}

}  // namespace
}  // namespace marlune
