/*
 * Checks what a load makes of the settings file: which list entries it selects, what interval the
 * timer gets and whether the file is rewritten. If the sixth line reads as an integer, the file is
 * kept as it is, even when other lines match nothing. Otherwise the defaults are written, and they
 * also fill the lists that still have no selection. The drive list has to be scanned before the
 * load, since a saved drive is looked up in it by its text. Further tests cover refused access and
 * a load after saves.
 */
#include <algorithm>
#include <fcntl.h>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "tests/support/Errors.h"
#include "disk/ScanDrives.h"
#include "settings/FileSystem.h"
#include "tests/support/Lists.h"

namespace marlune::testing {
namespace {

// The selected positions of the drive, unit, used-or-free, background, text colour and interval lists.
struct Positions {
    // Zero-based, in the order of the file's six lines; -1 means that no entry is selected.
    int disk, size, style, background, color, time;
    bool operator==(const Positions&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Positions& p)
{
    return os << "{" << p.disk << "," << p.size << "," << p.style << "," << p.background << "," << p.color << ","
              << p.time << "}";
}

class LoadBase : public SettingsTest {
protected:
    Positions Selected() const
    {
        return {lists.drive.ItemIndex(),      lists.unit.ItemIndex(),       lists.usedOrFree.ItemIndex(),
                lists.background.ItemIndex(), lists.textColour.ItemIndex(), lists.interval.ItemIndex()};
    }

    void ExpectDefaultsWritten()
    {
        EXPECT_EQ(ReadBytes(path), kDefaultFileBytes);
        EXPECT_EQ(timer.Interval(), 500u);
        ExpectOnlySettingsFile();
    }

    // The load read the file and left it exactly as it was.
    void ExpectUntouched(const std::string& bytes)
    {
        // Equal bytes would not reveal a rewrite with the same content, so the modification time
        // is compared as well. This works only for a file put in place by WriteAged, because a
        // freshly written one carries the current time.
        EXPECT_EQ(ReadBytes(path), bytes);
        EXPECT_EQ(ModifiedSeconds(path), 946684800);
        ExpectOnlySettingsFile();
    }

    void WriteAged(const std::string& bytes)
    {
        WriteBytes(path, bytes);
        AgeFile(path);
    }
};

// Every drive of the table present, so a saved drive is always found.
class LoadTest : public LoadBase {
protected:
    LoadTest()
    {
        // Numbers 3 to 9 are C: to I:, so a drive's position in the list is its number less 3: G:
        // is 7 and stands at 4. The scan has to follow, because it builds the list from these
        // volumes.
        for (DriveNumberT d = 3; d <= 9; ++d)
            volumes.Set(d, 100 * kGiB, kGiB);
        Scan();
    }
};

// In these lists drive 0 is C:, unit 1 is Mb, used-or-free 1 is free, background 16 is BG and
// interval 2 is 500.
constexpr Positions kDefaultPositions{0, 1, 1, 16, 15, 2};

TEST_F(LoadTest, MissingFileIsCreatedWithTheDefaultBytes)
{
    Load();
    EXPECT_EQ(kDefaultFileBytes.size(), 41u);
    ExpectDefaultsWritten();
    // The timer was already running at 10000 before the load; the load adds one start, with the
    // default 500.
    EXPECT_EQ(device.events, (std::vector<std::string>{"start 10000", "start 500"}));
    // Each list shows what the file now says, so window, overlay and file agree.
    EXPECT_EQ(Selected(), kDefaultPositions);
}

TEST_F(LoadTest, DefaultFileAtNextStartRestoresAndIsNotWritten)
{
    WriteAged(kDefaultFileBytes);
    Load();
    EXPECT_EQ(Selected(), kDefaultPositions);
    EXPECT_EQ(lists.usedOrFree.Edit().text, kFree);
    EXPECT_EQ(lists.background.Edit().text, "BG");
    EXPECT_EQ(timer.Interval(), 500u);
    ExpectUntouched(kDefaultFileBytes);
}

struct LineEndCase {
    // Becomes the end of the test's name, so keep it unique within the suite and to letters and
    // digits.
    const char* name;
    std::string bytes;
};

class LineEnds : public LoadTest, public ::testing::WithParamInterface<LineEndCase> {};

// Each variant must give G:, Gb, used, Red, Navy and 250, which are positions 4, 0, 0, 13, 8 and
// 3. Unusual line ends are accepted but not tidied: the file keeps its bytes.
TEST_P(LineEnds, ReadAsTheSameSixLines)
{
    WriteAged(GetParam().bytes);
    Load();
    EXPECT_EQ(Selected(), (Positions{4, 0, 0, 13, 8, 3}));
    EXPECT_EQ(timer.Interval(), 250u);
    ExpectUntouched(GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LineEnds,
    ::testing::Values(LineEndCase{"CrLf", "G:\r\nGb\r\n" + kUsed + "\r\nRed\r\nNavy\r\n250\r\n"},
                      LineEndCase{"Lf", "G:\nGb\n" + kUsed + "\nRed\nNavy\n250\n"},
                      LineEndCase{"Mixed", "G:\nGb\r\n" + kUsed + "\nRed\r\nNavy\n250\r\n"},
                      LineEndCase{"NoLastEnd", "G:\r\nGb\r\n" + kUsed + "\r\nRed\r\nNavy\r\n250"},
                      // A CR without LF is dropped: "R\red" reads as "Red".
                      LineEndCase{"StrayCr", "G:\r\nGb\r\n" + kUsed + "\r\nR\red\r\nNavy\r\n250\r\n"},
                      // Ctrl-Z where a line would begin ends the data.
                      LineEndCase{"CtrlZAfterSix", "G:\r\nGb\r\n" + kUsed + "\r\nRed\r\nNavy\r\n250\r\n\x1Ajunk\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DefaultsCase {
    const char* name;
    std::string bytes;
    // What the lists show after the load, from both sources: where only G: and Gb can be read, 4
    // and 0 come from the file and 1, 16, 15 and 2 from the defaults.
    Positions restored;  // before the defaults fill the rest
};

class UnreadableFiles : public LoadTest, public ::testing::WithParamInterface<DefaultsCase> {};

TEST_P(UnreadableFiles, RestoreWhatTheyCanThenWriteTheDefaults)
{
    WriteBytes(path, GetParam().bytes);
    Load();
    ExpectDefaultsWritten();
    EXPECT_EQ(Selected(), GetParam().restored);
}

// The sixth line decides: missing, empty, made of letters or followed by a blank, it is no integer
// and the defaults are written. A Ctrl-Z inside that line does not end the data, or else 25 would
// be accepted as the interval. The literal in that case is split because a hex escape takes in
// every hex digit after it and would swallow the 0.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFiles,
    ::testing::Values(DefaultsCase{"Empty", "", kDefaultPositions},
                      // Lone CRs: the whole file is one line in slot 1, slot 6 is empty.
                      DefaultsCase{"LoneCr", "G:\rGb\r" + kUsed + "\rRed\rNavy\r250\r", kDefaultPositions},
                      DefaultsCase{"CtrlZAtLineStart", "G:\r\nGb\r\n\x1A" + kUsed + "\r\nRed\r\nNavy\r\n250\r\n",
                                   Positions{4, 0, 1, 16, 15, 2}},
                      DefaultsCase{"CtrlZOnlyByte", "\x1A", kDefaultPositions},
                      // Lines 1 to 5 are restored; the lists keep them though the file now holds the defaults.
                      DefaultsCase{"FiveLines", "G:\r\nGb\r\n" + kUsed + "\r\nRed\r\nNavy\r\n",
                                   Positions{4, 0, 0, 13, 8, 2}},
                      DefaultsCase{"SixthLineLetters", "G:\r\nGb\r\n" + kUsed + "\r\nRed\r\nNavy\r\nfast\r\n",
                                   Positions{4, 0, 0, 13, 8, 2}},
                      DefaultsCase{"SixthLineEmpty", "G:\r\nGb\r\n" + kUsed + "\r\nRed\r\nNavy\r\n\r\n",
                                   Positions{4, 0, 0, 13, 8, 2}},
                      DefaultsCase{"SixthLineTrailingBlank", "G:\r\nGb\r\n" + kUsed + "\r\nRed\r\nNavy\r\n250 \r\n",
                                   Positions{4, 0, 0, 13, 8, 2}},
                      DefaultsCase{"CtrlZInsideSixthLine",
                                   "G:\r\nGb\r\n" + kUsed +
                                       "\r\nRed\r\nNavy\r\n25\x1A"
                                       "0\r\n",
                                   Positions{4, 0, 0, 13, 8, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadTest, LinesAfterTheSixthAreIgnoredAndASaveDropsThem)
{
    const std::string bytes = "D:\r\nGb\r\n" + kUsed + "\r\nRed\r\nNavy\r\n100\r\nextra\r\n\r\nmore\r\n";
    WriteAged(bytes);
    Load();
    EXPECT_EQ(Selected(), (Positions{1, 0, 0, 13, 8, 4}));
    EXPECT_EQ(timer.Interval(), 100u);
    ExpectUntouched(bytes);

    // The load left the extra lines in place; the save replaces the line with the given number,
    // counted from 1, and writes back just six.
    Save(2, "Mb");
    EXPECT_EQ(ReadBytes(path), SixLines({"D:", "Mb", kUsed, "Red", "Navy", "100"}));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(LoadTest, EmptySeventhLineCountsAsALineAndIsIgnored)
{
    const std::string bytes = kDefaultFileBytes + "\r\n";
    WriteAged(bytes);
    Load();
    EXPECT_EQ(Selected(), kDefaultPositions);
    ExpectUntouched(bytes);
}

struct IntervalCase {
    std::string line6;
    std::uint32_t interval;
    int timePosition;
};

class SixthLine : public LoadTest, public ::testing::WithParamInterface<IntervalCase> {};

// The line is used twice. Parsed as an integer it sets the timer, and a leading blank, a plus
// sign, leading zeros and the hex prefixes $ and 0x are accepted: $1F4 is 256 + 240 + 4 = 500.
// Compared as text it selects an entry, so $1F4 selects none. In the unsigned interval -1 wraps to
// 4294967295.
TEST_P(SixthLine, AnyIntegerSetsTheIntervalOnlyExactWordsSelect)
{
    const std::string bytes = SixLines({"C:", "Mb", kFree, "background", "Lime", GetParam().line6});
    WriteAged(bytes);
    Load();
    EXPECT_EQ(timer.Interval(), GetParam().interval);
    EXPECT_EQ(lists.interval.ItemIndex(), GetParam().timePosition);
    ExpectUntouched(bytes);
}

INSTANTIATE_TEST_SUITE_P(Values, SixthLine,
                         ::testing::Values(IntervalCase{"1000", 1000, 0}, IntervalCase{"750", 750, 1},
                                           IntervalCase{"500", 500, 2}, IntervalCase{"250", 250, 3},
                                           IntervalCase{"100", 100, 4}, IntervalCase{"300", 300, -1},
                                           IntervalCase{" 500", 500, -1}, IntervalCase{"$1F4", 500, -1},
                                           IntervalCase{"0x1f4", 500, -1}, IntervalCase{"+500", 500, -1},
                                           IntervalCase{"0500", 500, -1}, IntervalCase{"10000", 10000, -1},
                                           IntervalCase{"-1", 0xFFFFFFFFu, -1}));

TEST_F(LoadTest, ZeroIntervalStopsTheTimer)
{
    // Zero is a valid integer, so the file stands and no default interval follows; the timer is
    // stopped rather than started with 0.
    WriteAged(SixLines({"C:", "Mb", kFree, "background", "Lime", "0"}));
    Load();
    EXPECT_EQ(timer.Interval(), 0u);
    EXPECT_EQ(device.events, (std::vector<std::string>{"start 10000", "stop"}));
    EXPECT_EQ(lists.interval.ItemIndex(), -1);
}

TEST_F(LoadTest, SameIntervalAsTheTimerDoesNotRestartIt)
{
    // The timer already runs at 10000, so setting the same value must not add a second start.
    WriteAged(SixLines({"C:", "Mb", kFree, "background", "Lime", "10000"}));
    Load();
    EXPECT_EQ(device.events, std::vector<std::string>{"start 10000"});
}

TEST_F(LoadTest, UnrecognisedWordsLeaveTheirListsAloneAndTheFileUncorrected)
{
    const std::string bytes = SixLines({"c:", "mb", kFree + " ", "BG", "Lime ", "500"});
    WriteAged(bytes);
    Load();
    // Matching is exact in case and blanks. BG is only the entry's text in the window; the file's
    // word for it is background. Because 500 is readable, the defaults do not fill the gaps.
    EXPECT_EQ(Selected(), (Positions{-1, -1, -1, -1, -1, 2}));
    // Nothing selected: each list still shows its text from the window.
    EXPECT_EQ(lists.background.Edit().text, "BG");
    EXPECT_EQ(lists.unit.Edit().text, "Mb");
    ExpectUntouched(bytes);
}

TEST_F(LoadTest, BackgroundWordSelectsTheBgEntry)
{
    WriteAged(SixLines({"C:", "Mb", kFree, "background", "background", "500"}));
    Load();
    EXPECT_EQ(lists.background.ItemIndex(), 16);
    EXPECT_EQ(lists.background.SelectedText(), "BG");
    EXPECT_EQ(lists.textColour.ItemIndex(), 16);
}

TEST_F(LoadTest, LongLinesAreReadWholeAndMatchNothing)
{
    // A reader that broke long lines into pieces would push Gb and the rest into later slots; the
    // five matches after the first line show that nothing moved.
    const std::string bytes = SixLines({std::string(5000, 'C'), "Gb", kFree, "White", "Black", "750"});
    WriteAged(bytes);
    Load();
    EXPECT_EQ(Selected(), (Positions{-1, 0, 1, 0, 1, 1}));
    ExpectUntouched(bytes);
}

// A machine with only C: and E:, or with only C: and D:.
class LoadOnOtherMachineTest : public LoadBase {};

TEST_F(LoadOnOtherMachineTest, SavedDriveKeepsItsTextNotItsPosition)
{
    // C: is there already, so E: becomes the second entry and stands at 1; on the machine of
    // LoadTest it would be at 2.
    volumes.Set(5, 10 * kGiB, kGiB);
    Scan();
    WriteAged(SixLines({"E:", "Mb", kFree, "background", "Lime", "500"}));
    Load();
    EXPECT_EQ(lists.drive.Count(), 2);
    EXPECT_EQ(lists.drive.ItemIndex(), 1);
    EXPECT_EQ(lists.drive.SelectedText(), "E:");
}

TEST_F(LoadOnOtherMachineTest, AbsentDriveLeavesNoSelectionAndTheFileKeepsIt)
{
    volumes.Set(4, 10 * kGiB, kGiB);
    Scan();
    const std::string bytes = SixLines({"F:", "Gb", kFree, "background", "Lime", "500"});
    WriteAged(bytes);
    Load();
    EXPECT_EQ(lists.drive.ItemIndex(), -1);
    EXPECT_EQ(lists.unit.ItemIndex(), 0);
    EXPECT_EQ(ReadBytes(path), bytes);

    Save(2, "Mb");
    EXPECT_EQ(ReadBytes(path), SixLines({"F:", "Mb", kFree, "background", "Lime", "500"}));
}

TEST_F(LoadTest, FileHeldForWritingElsewhereRefusesTheDefaultsAndStaysWhole)
{
    const std::string bytes = SixLines({"D:", "Gb", kUsed, "Red", "Navy", "250"});
    WriteBytes(path, bytes);
    // The lock keeps the load from reading a file that is otherwise valid, so it turns to writing
    // the defaults and is refused. For the bytes to survive, the refusal has to come before the
    // file is truncated.
    ForeignLock other(path, /*exclusive=*/true);
    ExpectInOutError([&] { Load(); }, 32, "I/O error 32");
    EXPECT_EQ(ReadBytes(path), bytes);
    ExpectOnlySettingsFile();
    // The guarded part never got to the lists, and the defaults never landed.
    EXPECT_EQ(Selected(), (Positions{-1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(timer.Interval(), kDescriptionInterval);
}

TEST_F(LoadTest, FileReadElsewhereIsRestoredNormally)
{
    const std::string bytes = SixLines({"D:", "Gb", kUsed, "Red", "Navy", "250"});
    WriteAged(bytes);
    // A shared lock does not hinder reading, and a file with a valid sixth line needs no write.
    ForeignLock reader(path, /*exclusive=*/false);
    Load();
    EXPECT_EQ(Selected(), (Positions{1, 0, 0, 13, 8, 3}));
    ExpectUntouched(bytes);
}

TEST_F(LoadTest, DirectoryInPlaceOfTheFileIsAnAccessError)
{
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    ExpectInOutError([&] { Load(); }, 5, "File access denied");
    EXPECT_TRUE(IsDirectory(path));
    ExpectOnlySettingsFile();
    EXPECT_EQ(timer.Interval(), kDescriptionInterval);
}

TEST_F(LoadTest, FileThatCannotBeCreatedEndsTheLoadWithTheTimerUnchanged)
{
    // The load creates a missing file but not a missing folder.
    path = dir / "no-such-folder/Marlune.log";
    ExpectInOutError([&] { Load(); }, 2, "File not found");
    EXPECT_EQ(timer.Interval(), kDescriptionInterval);
    EXPECT_EQ(Selected(), (Positions{-1, -1, -1, -1, -1, -1}));
    ExpectDirectoryEmpty();
}

TEST_F(LoadTest, ReadOnlyFolderRefusesTheDefaults)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions are not enforced for root";
    // Mode 0555 still allows listing and entering the folder but no new entries, so the missing
    // file cannot be created.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    ExpectInOutError([&] { Load(); }, 5, "File access denied");
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(timer.Interval(), kDescriptionInterval);
    ExpectDirectoryEmpty();
}

TEST_F(LoadTest, RestoredFileComesBackAfterSavesOfEveryLine)
{
    Load();  // defaults
    lists.drive.SetItemIndex(6);
    Save(1, lists.drive.SelectedText());
    Save(2, "Gb");
    Save(3, kUsed);
    Save(4, "White");
    Save(5, "background");
    Save(6, "750");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(ReadBytes(path), SixLines({"I:", "Gb", kUsed, "White", "background", "750"}));

    // Fresh lists stand in for the next start, so every selection checked below must come from the
    // file and not from the lists used for saving.
    WindowLists next;
    volumes.ClearCalls();
    ScanDrives(next.drive, volumes);
    LoadSettings(File(), {next.All(), timer});
    EXPECT_EQ(next.drive.SelectedText(), "I:");
    EXPECT_EQ(next.unit.ItemIndex(), 0);
    EXPECT_EQ(next.usedOrFree.ItemIndex(), 0);
    EXPECT_EQ(next.background.ItemIndex(), 0);
    EXPECT_EQ(next.textColour.ItemIndex(), 16);
    EXPECT_EQ(next.interval.ItemIndex(), 1);
    EXPECT_EQ(timer.Interval(), 750u);
}

}  // namespace
}  // namespace marlune::testing
