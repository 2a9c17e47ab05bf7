// The writer on real files: what lands, what is refused, and that nothing of
// ours is ever left beside the file.
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "settings/FileSystem_posix.h"
#include "settings/SettingsWriter.h"
#include "tests/support/Errors.h"
#include "tests/support/Fakes.h"
#include "tests/support/TempDir.h"

namespace marlune::testing {
namespace {

// Googletest builds a new fixture for each test, so no test sees the files or locks of another.
class WriterTest : public ::testing::Test {
protected:
    SettingsLines Lines(const std::string& second) { return {"C:", second, "x", "Red", "Lime", "500"}; }

    // The error a failed write gives, rethrown.
    static void Rethrow(const std::optional<WriteFailure>& failure)
    {
        // A failed ASSERT_TRUE returns from Rethrow alone. Nothing is thrown then, and the
        // surrounding ExpectInOutError adds its own "no error" failure.
        ASSERT_TRUE(failure);
        std::rethrow_exception(failure->error);
    }

    TempDir dir;
    PosixFileSystem fs;
    // Initialised from dir, so dir has to stay declared above it.
    std::string path = dir / "Marlune.log";
};

TEST_F(WriterTest, SixCrLfLinesOfAnyLengthReplaceTheOldFileWhole)
{
    WriteBytes(path, "old\r\n");
    // An empty result means that the write succeeded.
    EXPECT_FALSE(WriteSettingsFile(fs, path, Lines(std::string(300, 'n'))));
    EXPECT_EQ(ReadBytes(path), "C:\r\n" + std::string(300, 'n') + "\r\nx\r\nRed\r\nLime\r\n500\r\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Marlune.log"});
    EXPECT_FALSE(WriteSettingsFile(fs, dir / "new.log", Lines("Mb")));  // a missing file is created
    EXPECT_EQ(ReadBytes(dir / "new.log"), SettingsText(Lines("Mb")));
}

TEST_F(WriterTest, FileHeldByAnotherProgramIsRefusedAndStaysAsItWas)
{
    // A shared lock, which a mere reader can hold, must stop the write just as an exclusive one
    // does.
    for (const bool exclusive : {true, false}) {
        WriteBytes(path, "keep\r\n");
        ForeignLock other(path, exclusive);
        const auto failure = WriteSettingsFile(fs, path, Lines("Mb"));
        ExpectInOutError([&] { Rethrow(failure); }, 32, "I/O error 32");
        // Code 32 leaves refusedByRights unset, unlike the code 5 that a folder at the path gives
        // in the next test.
        EXPECT_FALSE(failure->refusedByRights);
        EXPECT_EQ(ReadBytes(path), "keep\r\n");
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Marlune.log"});
    }
}

TEST_F(WriterTest, RefusalsBeforeAnythingChangedAreNotWhileClosing)
{
    // A folder now stands where the file should go. ASSERT ends the test if mkdir fails, since the
    // expected refusal depends on that folder.
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    const auto folder = WriteSettingsFile(fs, path, Lines("Mb"));
    ExpectInOutError([&] { Rethrow(folder); }, 5, "File access denied");
    EXPECT_FALSE(folder->whileClosing);
    EXPECT_TRUE(folder->refusedByRights);
    const auto missing = WriteSettingsFile(fs, dir / "no/such/folder.log", Lines("Mb"));
    ExpectInOutError([&] { Rethrow(missing); }, 2, "File not found");
    EXPECT_FALSE(missing->whileClosing);
}

TEST_F(WriterTest, FailedWriteOutKeepsTheOldFileAndLeavesNoTemporary)
{
    WriteBytes(path, "old\r\n");
    FullDiskFileSystem full;
    // The real replacement is created before its Write throws 101, so the directory listing below
    // also shows that the temporary was removed.
    const auto failure = WriteSettingsFile(full, path, Lines("Mb"));
    ExpectInOutError([&] { Rethrow(failure); }, 101, "Disk full");
    EXPECT_TRUE(failure->whileClosing);
    EXPECT_EQ(ReadBytes(path), "old\r\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Marlune.log"});
}

}  // namespace
}  // namespace marlune::testing
