// A settings file whose permissions do not let this user write it is never
// replaced, and a replaced file keeps its permissions. Real files: the suite
// runs these as whoever started it, and ctest runs them once more as an
// unprivileged user (tests/run_unprivileged.sh), where the system itself
// refuses as well.
#include <atomic>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "settings/FileSystem.h"
#include "tests/support/Errors.h"
#include "tests/support/Lists.h"

namespace marlune::testing {
namespace {

const std::string kSaved = SixLines({"D:", "Gb", kUsed, "Red", "Navy", "250"});

class PermissionTest : public SettingsTest {
protected:
    void ExpectSaveFailedBox()
    {
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0], kSaveFailedMessage);
    }
    void WriteWithMode(const std::string& bytes, unsigned mode)
    {
        WriteBytes(path, bytes);
        AgeFile(path);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    // Byte for byte, mode for mode, not even touched.
    void ExpectKept(const std::string& bytes, unsigned mode)
    {
        EXPECT_EQ(ReadBytes(path), bytes);
        EXPECT_EQ(ModeOf(path), mode);
        EXPECT_EQ(ModifiedSeconds(path), 946684800);
        ExpectOnlySettingsFile();
    }
};

TEST_F(PermissionTest, FileWithoutWritePermissionSurvivesASaveAndTheSaveSaysSo)
{
    WriteWithMode(kSaved, 0444);
    Save(2, "Mb");
    ExpectSaveFailedBox();
    ExpectKept(kSaved, 0444);
}

TEST_F(PermissionTest, UnrestorableFileWithoutWritePermissionRefusesTheDefaults)
{
    const std::string bad = SixLines({"D:", "Gb", kUsed, "Red", "Navy", "soon"});
    WriteWithMode(bad, 0444);
    ExpectInOutError([&] { Load(); }, 5, "File access denied");
    EXPECT_EQ(timer.Interval(), kDescriptionInterval);
    ExpectKept(bad, 0444);
}

TEST_F(PermissionTest, OwnerWithoutWritePermissionIsRefusedThoughOthersMayWrite)
{
    // The owner's bits speak for the owner, whatever the group's say.
    WriteWithMode(kSaved, 0466);
    Save(6, "100");
    ExpectSaveFailedBox();
    ExpectKept(kSaved, 0466);
}

TEST_F(PermissionTest, FolderThatTakesNoNewFileStillTakesTheSaveInPlace)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may create files in any folder";
    // As a standard user's settings in the root of C: an administrator made.
    WriteWithMode(kSaved, 0644);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    Save(2, "Mb");
    Save(1, std::string(200, 'x'));
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(ReadBytes(path), SixLines({std::string(200, 'x'), "Mb", kUsed, "Red", "Navy", "250"}));
    EXPECT_EQ(ModeOf(path), 0644u);
    ExpectOnlySettingsFile();
}

class KeptModes : public PermissionTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(KeptModes, ReplacedFileKeepsItsMode)
{
    WriteWithMode(kSaved, GetParam());
    Save(2, "Mb");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(ReadBytes(path), SixLines({"D:", "Mb", kUsed, "Red", "Navy", "250"}));
    EXPECT_EQ(ModeOf(path), GetParam());
    ExpectOnlySettingsFile();
}

INSTANTIATE_TEST_SUITE_P(Modes, KeptModes, ::testing::Values(0600u, 0640u, 0664u, 0644u));

TEST_F(PermissionTest, FirstWriteGetsTheUsualMode)
{
    const mode_t mask = ::umask(022);
    Load();
    ::umask(mask);
    EXPECT_EQ(ReadBytes(path), kDefaultFileBytes);
    EXPECT_EQ(ModeOf(path), 0644u);
}

TEST_F(PermissionTest, FirstWriteFollowsTheMaskOfTheProcess)
{
    for (const mode_t mask : {mode_t{027}, mode_t{077}, mode_t{002}}) {
        const mode_t old = ::umask(mask);
        ::unlink(path.c_str());
        Load();
        ::umask(old);
        EXPECT_EQ(ModeOf(path), 0644u & ~mask) << std::oct << mask;
    }
}

// Another thread that makes files meanwhile gets them with its own mode:
// a save never lends the process a mask of its own, not even for a moment.
TEST_F(PermissionTest, SavesLeaveOtherThreadsFilesAlone)
{
    const mode_t old = ::umask(022);
    std::atomic<bool> done{false};
    std::atomic<int> made{0};
    std::atomic<int> wrong{0};
    // Several, so that a moment's other mask would not slip between two files.
    std::vector<std::thread> makers;
    for (int t = 0; t < 4; ++t)
        makers.emplace_back([&, t] {
            const std::string other = dir / ("other" + std::to_string(t));
            while (!done) {
                const int fd = ::open(other.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                if (fd >= 0) {
                    struct stat st {};
                    if (::fstat(fd, &st) == 0 && (st.st_mode & 0777) != 0644)
                        ++wrong;
                    ++made;
                    ::close(fd);
                }
                ::unlink(other.c_str());
            }
        });
    // Each save makes a first file, the one that asks for the mask.
    for (int i = 0; i < 300; ++i) {
        ::unlink(path.c_str());
        Load();
    }
    done = true;
    for (auto& maker : makers)
        maker.join();
    ::umask(old);
    EXPECT_GT(made.load(), 0);
    EXPECT_EQ(wrong.load(), 0) << "of " << made.load() << " files";
}

TEST_F(PermissionTest, AnotherUsersFileIsNotTakenOverByRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a file to another user";
    // Root may write anything, but a file of another user replaced by root
    // would become root's, and its owner could no longer save.
    WriteWithMode(kSaved, 0644);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    Save(2, "Mb");
    ExpectSaveFailedBox();
    ExpectKept(kSaved, 0644);
}

}  // namespace
}  // namespace marlune::testing
