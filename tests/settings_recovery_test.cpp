// What a save killed before its rename leaves beside the settings file, and
// what the next start makes of it. Real files in a temporary folder.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "settings/Recovery.h"
#include "settings/SettingsWriter.h"
#include "settings/FileSystem.h"
#include "tests/support/Lists.h"

namespace marlune::testing {
namespace {

// What a save killed before its rename leaves: the last choice in a temporary
// file of ours. The newest whole one comes back; every other one goes.
struct LeftCase {
    const char* name;
    const char* settingsFile;                               // nullptr: missing
    std::vector<std::pair<std::string, std::string>> left;  // name suffix, bytes (written oldest first)
    std::string expected;                                   // the settings file after the load
    std::vector<std::string> staying = {};                  // names beside it that are not ours
};

const std::string kChosen = SixLines({"E:", "Gb", kUsed, "Red", "Navy", "250"});
const std::string kOlder = SixLines({"D:", "Gb", kUsed, "Red", "Navy", "100"});

class LeftTemporaries : public SettingsTest, public ::testing::WithParamInterface<LeftCase> {};

TEST_P(LeftTemporaries, NewestWholeOneReplacesAMissingFileAndTheRestGo)
{
    const LeftCase& c = GetParam();
    if (c.settingsFile)
        WriteBytes(path, c.settingsFile);
    std::int64_t age = 0;
    for (const auto& [suffix, bytes] : c.left) {
        const std::string name = LeftTemporaryPrefixFor(path) + suffix;
        WriteBytes(name, bytes);
        struct timespec times[2] = {{946684800 + age, 0}, {946684800 + age, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
        age += 10;
    }
    Load();
    EXPECT_EQ(ReadBytes(path), c.expected);
    std::vector<std::string> entries = c.staying;
    entries.push_back("Marlune.log");
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(dir.Entries(), entries);
}

INSTANTIATE_TEST_SUITE_P(
    Load, LeftTemporaries,
    ::testing::Values(
        LeftCase{"WholeOneComesBack", nullptr, {{".a1b2c3d4", kChosen}}, kChosen},
        LeftCase{"OldFixedNameComesBackToo", nullptr, {{"", kChosen}}, kChosen},
        LeftCase{"NewestOfTwo", nullptr, {{".older", kOlder}, {".newer", kChosen}}, kChosen},
        LeftCase{"CutShortIsPassedOver", nullptr, {{".whole", kOlder}, {".cut", kChosen.substr(0, 30)}}, kOlder},
        LeftCase{"NoLastLineEnd", nullptr, {{".x", kChosen.substr(0, kChosen.size() - 1)}}, kDefaultFileBytes},
        LeftCase{"HalfAFileGivesTheDefaults", nullptr, {{".x", "half a fi"}}, kDefaultFileBytes},
        LeftCase{"SevenLinesIsNoSaveOfOurs", nullptr, {{".x", kChosen + "\r\n"}}, kDefaultFileBytes},
        LeftCase{"OnlyOurNamesAreTaken",
                 nullptr,
                 {{"york.lock", kChosen}},
                 kDefaultFileBytes,
                 {"Marlune.log.newyork.lock"}},
        LeftCase{"PresentFileWins", "C:\r\nMb\r\n", {{".x", kChosen}}, kDefaultFileBytes}),
    [](const auto& info) { return std::string(info.param.name); });

class RecoveryTest : public SettingsTest {};

TEST_F(RecoveryTest, TemporaryBeingWrittenOrOfAnotherUserIsLeftAlone)
{
    const std::string live = TemporaryPrefixFor(path) + "live";
    WriteBytes(live, kChosen);
    {
        ForeignLock writer(live, /*exclusive=*/true);
        Load();
    }
    // It is no file of a dead save.
    EXPECT_EQ(ReadBytes(path), kDefaultFileBytes);
    EXPECT_EQ(ReadBytes(live), kChosen);
    ::unlink(path.c_str());
    ::unlink(live.c_str());

    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a file to another user";
    const std::string foreign = TemporaryPrefixFor(path) + "foreign";
    WriteBytes(foreign, kChosen);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    Load();
    EXPECT_EQ(ReadBytes(path), kDefaultFileBytes);
    EXPECT_EQ(ReadBytes(foreign), kChosen);
}

// Two copies may share one settings file: one saves while the other's start
// clears away what dead saves left. Every save lands.
TEST_F(RecoveryTest, StartCleaningUpBesideAnotherCopysSavesLosesNoSave)
{
    WriteBytes(path, kOlder);
    std::atomic<bool> saving{true};
    std::atomic<int> cleanUps{0};
    std::thread start([&] {
        PosixFileSystem fs;
        for (; saving; ++cleanUps)
            RecoverSettingsFile(fs, path);
    });
    constexpr int kSaves = 400;
    int lost = 0;
    SettingsLines lines{"E:", "Gb", kUsed, "Red", "Navy", ""};
    for (int i = 1; i <= kSaves; ++i) {
        lines[5] = std::to_string(i);
        lost += WriteSettingsFile(files, path, lines) ? 1 : 0;
    }
    saving = false;
    start.join();
    EXPECT_EQ(lost, 0) << "of " << kSaves << " saves, beside " << cleanUps << " clean-ups";
    EXPECT_GT(cleanUps, kSaves / 4) << "the clean-ups did not run beside the saves";
    EXPECT_EQ(ReadBytes(path), SixLines({"E:", "Gb", kUsed, "Red", "Navy", std::to_string(kSaves)}));
    ExpectOnlySettingsFile();
}

}  // namespace
}  // namespace marlune::testing
