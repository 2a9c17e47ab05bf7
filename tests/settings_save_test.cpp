/*
 * Checks, on real files in a temporary folder, that saving one settings line rewrites the file as
 * six lines with the others kept as read, and that a failed save leaves the old bytes whole. A
 * test typically prepares the file with WriteBytes, calls Save or SaveSettingsLine, then looks at
 * the bytes, the boxes recorded in messages and the entries of the folder. ForeignLock plays
 * another program holding the file, while NoNewFilesFileSystem and FullDiskFileSystem make chosen
 * steps fail on demand. A refused write ends in a box and a full disk in an InOutError, so the
 * kind of report is checked as well.
 */
#include <atomic>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "tests/support/Errors.h"
#include "settings/FileSystem.h"
#include "tests/support/Lists.h"

namespace marlune::testing {
namespace {

const std::string kNormal = SixLines({"D:", "Mb", kFree, "Black", "Lime", "500"});

class SaveTest : public SettingsTest {
protected:
    void ExpectSaveFailedBox()
    {
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0], kSaveFailedMessage);
        // The exact bytes are pinned too, because the comparison above would still pass if the
        // constant and the box changed together.
        EXPECT_EQ(messages.shown[0],
                  "\xCD\xE5\xEC\xEE\xE3\xF3 \xF1\xEE\xF5\xF0\xE0\xED\xE8\xF2\xFC "
                  "\xE8\xE7\xEC\xE5\xED\xE5\xED\xE8\xFF!");
    }
};

struct LineCase {
    int line;
    std::string text;
    std::string expected;
};

class EachLine : public SaveTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(EachLine, ReplacesOnlyItsOwnLine)
{
    WriteBytes(path, kNormal);
    // Every case's text differs from kNormal on its line, so a save that wrote nothing would fail
    // here just like one that hit the wrong line.
    Save(GetParam().line, GetParam().text);
    EXPECT_EQ(ReadBytes(path), GetParam().expected);
    EXPECT_TRUE(messages.shown.empty());
    ExpectOnlySettingsFile();
}

INSTANTIATE_TEST_SUITE_P(Lines, EachLine,
                         ::testing::Values(LineCase{1, "H:", SixLines({"H:", "Mb", kFree, "Black", "Lime", "500"})},
                                           LineCase{2, "Gb", SixLines({"D:", "Gb", kFree, "Black", "Lime", "500"})},
                                           LineCase{3, kUsed, SixLines({"D:", "Mb", kUsed, "Black", "Lime", "500"})},
                                           LineCase{4, "background",
                                                    SixLines({"D:", "Mb", kFree, "background", "Lime", "500"})},
                                           LineCase{5, "Teal", SixLines({"D:", "Mb", kFree, "Black", "Teal", "500"})},
                                           LineCase{6, "250", SixLines({"D:", "Mb", kFree, "Black", "Lime", "250"})}));

TEST_F(SaveTest, WithoutNewTextTheLinesAreWrittenBackAsRead)
{
    // Bare line feeds and a missing end after the last line are accepted on reading, while the
    // save writes CR LF after all six. The file is aged first so that a rewrite shows in its
    // modification time.
    WriteBytes(path, "D:\nMb\n" + kFree + "\nBlack\nLime\n500");
    AgeFile(path);
    Save(4, std::nullopt);
    EXPECT_EQ(ReadBytes(path), kNormal);
    EXPECT_NE(ModifiedSeconds(path), 946684800);  // rewritten all the same
}

TEST_F(SaveTest, GbIsRestoredAtTheNextStart)
{
    // The drive list must be filled before Load, or there would be no D: to select.
    for (DriveNumberT d = 3; d <= 9; ++d)
        volumes.Set(d, 100 * kGiB, kGiB);
    Scan();
    WriteBytes(path, kNormal);
    Save(2, "Gb");
    Load();
    EXPECT_EQ(lists.unit.ItemIndex(), 0);
    EXPECT_EQ(lists.drive.SelectedText(), "D:");
    EXPECT_EQ(lists.background.ItemIndex(), 1);
}

TEST_F(SaveTest, UnrecognisedLinesSurviveSavesOfOtherLines)
{
    // Several of these are near misses, such as "mb" for "Mb" or "Lime" with a trailing space, so
    // a save that trimmed, re-cased or dropped what it does not recognise would change the bytes.
    const std::vector<std::string> odd = {"F:", "mb", kFree + " ", "BG", "Lime ", " 500"};
    WriteBytes(path, SixLines(odd));
    for (int line = 1; line <= 6; ++line) {
        Save(line, std::nullopt);
        EXPECT_EQ(ReadBytes(path), SixLines(odd)) << line;
    }
    Save(6, "100");
    EXPECT_EQ(ReadBytes(path), SixLines({"F:", "mb", kFree + " ", "BG", "Lime ", "100"}));
}

TEST_F(SaveTest, ThreeLineFileBecomesSixLines)
{
    WriteBytes(path, "C:\r\nGb\r\n" + kUsed + "\r\n");
    Save(5, "Red");
    EXPECT_EQ(ReadBytes(path), SixLines({"C:", "Gb", kUsed, "", "Red", ""}));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SaveTest, EmptyFileBecomesSixLines)
{
    // A file of no bytes counts as six empty lines, unlike a missing file, for which a save
    // creates nothing.
    WriteBytes(path, "");
    Save(1, "C:");
    EXPECT_EQ(ReadBytes(path), SixLines({"C:", "", "", "", "", ""}));
}

TEST_F(SaveTest, LongLinesAreKeptWhole)
{
    // Well past the 128-byte buffer in both directions.
    const std::string big(1000, 'x');
    WriteBytes(path, SixLines({big, "Mb", kFree, big + "y", "Lime", "500"}));
    Save(6, "750");
    EXPECT_EQ(ReadBytes(path), SixLines({big, "Mb", kFree, big + "y", "Lime", "750"}));
}

TEST_F(SaveTest, MissingFileIsNotCreatedAndTheBoxSaysSo)
{
    Save(2, "Gb");
    ExpectSaveFailedBox();
    ExpectDirectoryEmpty();
}

TEST_F(SaveTest, FileHeldForWritingElsewhereIsLeftAlone)
{
    WriteBytes(path, kNormal);
    // The lock is held to the end of the test; the save must give up with its box rather than
    // replace the file under its holder.
    ForeignLock other(path, /*exclusive=*/true);
    Save(2, "Gb");
    ExpectSaveFailedBox();
    EXPECT_EQ(ReadBytes(path), kNormal);
    ExpectOnlySettingsFile();
}

TEST_F(SaveTest, FileReadElsewhereIsNotReplacedUnderTheReader)
{
    WriteBytes(path, kNormal);
    ForeignLock reader(path, /*exclusive=*/false);
    // The user hears of it one way or the other; the file stays whole.
    bool thrown = false;
    try {
        Save(2, "Gb");
    } catch (const InOutError&) {
        thrown = true;
    }
    // Exactly one report must reach the user. If Save threw, no box may be shown, 1 == 1 - 0; if
    // it did not, there must be one box, 0 == 1 - 1. Both together or neither fails the check.
    EXPECT_EQ(thrown ? 1u : 0u, 1u - messages.shown.size());
    EXPECT_EQ(ReadBytes(path), kNormal);
    ExpectOnlySettingsFile();
}

TEST_F(SaveTest, DirectoryInPlaceOfTheFile)
{
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    Save(2, "Gb");
    ExpectSaveFailedBox();
    EXPECT_TRUE(IsDirectory(path));
    ExpectOnlySettingsFile();
}

// Real files in a folder that takes no new file, as the root of C: is for a
// standard user; the settings file in it may still be written.
class NoNewFilesFileSystem final : public ForwardingFileSystem {
public:
    // Error 5 is the access refusal that makes a save turn to writing over the existing file.
    std::unique_ptr<FileWrite> CreateReplacement(const std::string&) override { throw InOutError(5); }
};

TEST_F(SaveTest, FileIsLetGoBeforeTheBoxOpens)
{
    // No room for a new file beside it, and a reader keeps the old one from
    // being written in place: the read succeeds, the write cannot start. The
    // box then waits for the user, and meanwhile the save must hold nothing.
    WriteBytes(path, kNormal);
    NoNewFilesFileSystem noNewFiles;
    // Optional, so that the callback can release this lock while the test is still running.
    std::optional<ForeignLock> reader;
    reader.emplace(path, /*exclusive=*/false);
    bool looked = false;
    messages.whileOpen = [&](const std::string&) {
        // The test's own reader must go first, or CanLockExclusively would run into it; after
        // that, a failure means the save still holds the file.
        reader.reset();
        looked = true;
        EXPECT_TRUE(CanLockExclusively(path));
    };
    SaveSettingsLine({noNewFiles, path}, 1, "C:", messages);
    // Without this the test could pass although the check inside the callback never ran.
    EXPECT_TRUE(looked);
    ExpectSaveFailedBox();
    EXPECT_EQ(ReadBytes(path), kNormal);
    ExpectOnlySettingsFile();
}

TEST_F(SaveTest, InAFolderThatTakesNoNewFileTheLinesAreWrittenOverTheOldOnes)
{
    // Longer and shorter than before: the file ends with exactly the new lines.
    NoNewFilesFileSystem noNewFiles;
    WriteBytes(path, kNormal);
    for (const std::string& word : {std::string(300, 'x'), std::string("Gb")}) {
        SaveSettingsLine({noNewFiles, path}, 2, word, messages);
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_EQ(ReadBytes(path), SixLines({"D:", word, kFree, "Black", "Lime", "500"}));
        ExpectOnlySettingsFile();
    }
}

// Another program reading the file without a lock (a backup, a `cat`) while
// the lines are written over the old ones, longer and shorter by turns,
// always finds six whole lines at its start.
TEST_F(SaveTest, InPlaceSavesNeverShowAReaderFewerThanSixLines)
{
    NoNewFilesFileSystem noNewFiles;
    WriteBytes(path, kNormal);
    std::atomic<bool> saving{true};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        // The file is opened afresh on each pass and without a lock, so a read may fall at any
        // moment of a write.
        for (; saving; ++reads) {
            std::ifstream in(path, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), {}};
            int ends = 0;
            for (auto at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2))
                ++ends;
            // More than six ends are allowed, since old text may still follow the new lines for a
            // moment; fewer would mean that the file was cut before it was filled.
            torn += ends < 6 ? 1 : 0;
        }
    });
    for (int i = 0; i < 5000; ++i)
        SaveSettingsLine({noNewFiles, path}, 3, i % 2 ? kUsed : kFree, messages);
    // The flag must be cleared before the join, because the reader's loop ends on nothing else.
    saving = false;
    reader.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SaveTest, StaleTemporariesOfAnyKindDoNotStopASave)
{
    // The old fixed name as a folder, and a name another instance holds.
    WriteBytes(path, kNormal);
    ASSERT_EQ(::mkdir((LeftTemporaryPrefixFor(path)).c_str(), 0755), 0);
    WriteBytes(TemporaryPrefixFor(path) + "held", "another instance's");
    ForeignLock other(TemporaryPrefixFor(path) + "held", /*exclusive=*/true);
    Save(2, "Gb");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(ReadBytes(path), SixLines({"D:", "Gb", kFree, "Black", "Lime", "500"}));
    // The three are the settings file, the folder and the held temporary: the save removes neither
    // obstacle and adds no temporary of its own.
    EXPECT_EQ(dir.Entries().size(), 3u);
}

TEST_F(SaveTest, FailedWriteOutIsAnErrorAndTheOldFileStaysWhole)
{
    WriteBytes(path, kNormal);
    FullDiskFileSystem full;
    // Running out of space is thrown to the caller as error 101 instead of being shown in the box.
    ExpectInOutError([&] { SaveSettingsLine({full, path}, 2, "Gb", messages); }, 101, "Disk full");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(ReadBytes(path), kNormal);
    ExpectOnlySettingsFile();
}

TEST_F(SaveTest, FailedDefaultsWriteOutLeavesNoTemporary)
{
    FullDiskFileSystem full;
    // No file exists yet, so Load tries to write the defaults; what it began must be gone after
    // the failure.
    EXPECT_THROW(LoadSettings({full, path}, Targets()), InOutError);
    ExpectDirectoryEmpty();
}

TEST_F(SaveTest, FileThatCannotBeReplacedLeavesNoTemporary)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions are not enforced for root";
    WriteBytes(path, kNormal);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    // Both ways to write are now closed: 0555 on the folder bars a new file beside the old one,
    // and 0444 on the file bars writing in place. The folder gets its write permission back before
    // the checks, so that its contents can be removed afterwards.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    Save(2, "Gb");
    ::chmod(dir.path().c_str(), 0755);
    ExpectSaveFailedBox();
    EXPECT_EQ(ReadBytes(path), kNormal);
    ExpectOnlySettingsFile();
}

}  // namespace
}  // namespace marlune::testing
