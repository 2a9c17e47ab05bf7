// The names by which copies of the program started with one settings file
// find each other: an X selection on Linux, a mutex on Windows.
#include <gtest/gtest.h>

#include <string>

#include "app/InstanceNames.h"

namespace marlune {
namespace {

TEST(InstanceNamesTest, SelectionNameIsOnePerUserAndRealSettingsPath)
{
    const std::string name = InstanceSelectionName("1000@box", "/home/a/.config/marlune/Marlune.log");
    EXPECT_EQ(name.rfind("_MARLUNE_", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("_MARLUNE_").size() + 16);
    EXPECT_EQ(name.find_first_not_of("_MARLUNE0123456789abcdef"), std::string::npos) << name;
    EXPECT_EQ(InstanceSelectionName("1000@box", "/home/a/.config/marlune/Marlune.log"), name);
    // Linux paths are case-sensitive: another case is another file.
    EXPECT_NE(InstanceSelectionName("1000@box", "/home/a/.config/marlune/marlune.log"), name);
    EXPECT_NE(InstanceSelectionName("1000@box", "/home/a/other/marlune/Marlune.log"), name);
    EXPECT_NE(InstanceSelectionName("1001@box", "/home/a/.config/marlune/Marlune.log"), name);
    EXPECT_NE(InstanceSelectionName("1000@other", "/home/a/.config/marlune/Marlune.log"), name);
    // The user and the path never run into each other.
    EXPECT_NE(InstanceSelectionName("10", "0/x"), InstanceSelectionName("100", "/x"));
}

TEST(InstanceNamesTest, MutexNameIsOnePerUserAndSettingsFileWhateverTheSpelling)
{
    const char* me = "S-1-5-21-1004336348-1177238915-682003330-1001";
    const std::string name = InstanceMutexName(me, "c:\\Marlune.log");
    EXPECT_EQ(name.rfind("Local\\Marlune-", 0), 0u) << name;
    // Sixteen characters follow the prefix, while the settings path given here has 14, so the path
    // is not simply appended.
    EXPECT_EQ(name.size(), std::string("Local\\Marlune-").size() + 16);
    // "Local\" is six characters long, so the search begins just after the one backslash that is
    // allowed.
    EXPECT_EQ(name.find('\\', 6), std::string::npos) << "a second backslash would name a folder: " << name;
    // Letter case and the direction of the slash do not count, as both spellings open the same
    // file on Windows. Were they told apart, two copies could run on one settings file.
    EXPECT_EQ(InstanceMutexName(me, "C:\\MARLUNE.LOG"), name);
    EXPECT_EQ(InstanceMutexName(me, "c:/Marlune.log"), name);
    EXPECT_NE(InstanceMutexName(me, "c:\\Marlune.log2"), name);
    EXPECT_NE(InstanceMutexName(me, "C:\\Users\\a\\AppData\\Roaming\\Marlune\\Marlune.log"), name);
    // Another account run in the same session, on the same file.
    EXPECT_NE(InstanceMutexName("S-1-5-21-1004336348-1177238915-682003330-1002", "c:\\Marlune.log"), name);
    EXPECT_NE(InstanceMutexName("", "c:\\Marlune.log"), name);
}

}  // namespace
}  // namespace marlune
