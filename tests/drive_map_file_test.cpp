// The drives file on a real disk, and the space query on real mounts: a
// tmpfs of known size when the tests run as root.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "disk/DriveMap.h"
#include "disk/DriveMapFile.h"
#include "disk/SpaceQuery.h"
#include "disk/SpaceQuery_posix.h"
#include "tests/support/Fakes.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace marlune::testing {
namespace {

std::string MountInfoNow()
{
    std::ifstream in("/proc/self/mountinfo");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DriveMapFileTest : public ::testing::Test {
protected:
    TempDir config;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().c_str()};
    std::string file = config / "marlune/drives";
};

TEST_F(DriveMapFileTest, PathFollowsXdgConfigHomeAndFallsBackToHome)
{
    EXPECT_EQ(DriveMapPath(), config.path() + "/marlune/drives");
    ScopedEnv empty("XDG_CONFIG_HOME", "");
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(DriveMapPath(), "/home/someone/.config/marlune/drives");
}

TEST_F(DriveMapFileTest, FirstStartWritesTheDefaultMappingWhole)
{
    const DriveMounts got = LoadOrCreateDriveMap();
    EXPECT_EQ(got[0], "/");
    EXPECT_EQ(got, DefaultDriveMap(MountInfoNow()));
    ASSERT_TRUE(Exists(file));
    EXPECT_EQ(ReadBytes(file), FormatDriveMap(got));
    // Nothing but the file itself: the temporary file was renamed into place.
    EXPECT_EQ(config.Entries(), std::vector<std::string>{"marlune"});
    std::vector<std::string> inside;
    if (DIR* d = ::opendir((config / "marlune").c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                inside.push_back(e->d_name);
        ::closedir(d);
    }
    EXPECT_EQ(inside, std::vector<std::string>{"drives"});
}

TEST_F(DriveMapFileTest, FirstStartCreatesAMissingConfigFolder)
{
    ScopedEnv deeper("XDG_CONFIG_HOME", (config / "not-yet").c_str());
    EXPECT_EQ(LoadOrCreateDriveMap()[0], "/");
    EXPECT_TRUE(Exists(config / "not-yet/marlune/drives"));
}

TEST_F(DriveMapFileTest, TheUsersFileIsReadAndLeftAsItIs)
{
    ASSERT_EQ(::mkdir((config / "marlune").c_str(), 0755), 0);
    const std::string mine = "# mine\r\nc: /\r\nE: /media/My Disk\r\nQ: /nowhere\r\n";
    WriteBytes(file, mine);
    AgeFile(file);
    const std::int64_t before = ModifiedSeconds(file);
    EXPECT_EQ(LoadOrCreateDriveMap(), (DriveMounts{"/", "", "/media/My Disk", "", "", "", ""}));
    EXPECT_EQ(ReadBytes(file), mine);
    EXPECT_EQ(ModifiedSeconds(file), before);
}

TEST_F(DriveMapFileTest, AnEmptiedFileMapsNothing)
{
    // The user's word counts, even when it unmaps C:; the file is not refilled.
    ASSERT_EQ(::mkdir((config / "marlune").c_str(), 0755), 0);
    WriteBytes(file, "");
    EXPECT_EQ(LoadOrCreateDriveMap(), DriveMounts{});
    EXPECT_EQ(ReadBytes(file), "");
}

TEST_F(DriveMapFileTest, AFileThatCannotBeReadGivesTheDefaultsAndStaysUntouched)
{
    // A folder where the file should be: opening works, reading fails.
    ASSERT_EQ(::mkdir((config / "marlune").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(file.c_str(), 0755), 0);
    WriteBytes(file + "/keep", "x");
    EXPECT_EQ(LoadOrCreateDriveMap(), DefaultDriveMap(MountInfoNow()));
    EXPECT_TRUE(IsDirectory(file));
    EXPECT_EQ(ReadBytes(file + "/keep"), "x");
}

TEST_F(DriveMapFileTest, APipeOrADeviceIsNotWaitedForNorReadAndSaysWhy)
{
    // A pipe with no writer would hold the start for good; a device such as
    // /dev/zero would fill the memory.
    ASSERT_EQ(::mkdir((config / "marlune").c_str(), 0755), 0);
    for (const bool pipe : {true, false}) {
        ::unlink(file.c_str());
        ASSERT_EQ(pipe ? ::mkfifo(file.c_str(), 0644) : ::symlink("/dev/zero", file.c_str()), 0);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(LoadOrCreateDriveMap(), DefaultDriveMap(MountInfoNow()));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("not a regular file"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        struct stat st {};
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        EXPECT_TRUE(pipe ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
    }
}

TEST_F(DriveMapFileTest, AFolderThatCannotBeWrittenGivesTheDefaults)
{
    // Even root cannot create anything below a regular file.
    WriteBytes(config / "plain", "not a folder");
    ScopedEnv blocked("XDG_CONFIG_HOME", (config / "plain").c_str());
    EXPECT_EQ(LoadOrCreateDriveMap(), DefaultDriveMap(MountInfoNow()));
    EXPECT_EQ(ReadBytes(config / "plain"), "not a folder");
}

TEST_F(DriveMapFileTest, ThePlatformQueryUsesTheFile)
{
    ASSERT_EQ(::mkdir((config / "marlune").c_str(), 0755), 0);
    WriteBytes(file, "C: /\nD: /\nE: " + config.path() + "\n");
    const auto query = MakePlatformSpaceQuery();
    struct statvfs st {};
    ASSERT_EQ(::statvfs("/", &st), 0);
    EXPECT_EQ(DriveSize(*query, 4),
              static_cast<SpaceValue>(st.f_blocks - st.f_bfree + st.f_bavail) * static_cast<SpaceValue>(st.f_frsize));
    EXPECT_EQ(DriveSize(*query, 4), DriveSize(*query, 3));
    // A plain folder is no mount point.
    EXPECT_EQ(DriveSize(*query, 5), -1);
    EXPECT_EQ(DriveFree(*query, 5), -1);
    EXPECT_EQ(DriveSize(*query, 6), -1);
    // What the drive list's tooltips show for each letter.
    EXPECT_EQ(query->Place(3), "/");
    EXPECT_EQ(query->Place(5), config.path());
    EXPECT_EQ(query->Place(6), "");
    EXPECT_EQ(query->Place(0), "");
}

// ---- the not-mounted rule on real mounts ----

// One mount made by the test, taken down at its end, even when it fails.
class ScopedMount {
public:
    ScopedMount(const std::string& source, const std::string& target, const char* type, unsigned long flags,
                const char* options)
        : target_(target)
    {
        ::mkdir(target.c_str(), 0755);
        if (::mount(source.c_str(), target.c_str(), type, flags, options) == 0)
            mounted_ = true;
        else
            error_ = errno;
    }
    ~ScopedMount() { Unmount(); }
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

    bool ok() const { return mounted_; }
    int error() const { return error_; }
    void Unmount()
    {
        if (mounted_)
            ::umount2(target_.c_str(), MNT_DETACH);
        mounted_ = false;
    }

private:
    std::string target_;
    bool mounted_ = false;
    int error_ = 0;
};

class RealMountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a tmpfs needs root";
        tmpfs_.emplace("tmpfs", dir / "mnt", "tmpfs", 0, "size=8m,mode=0755");
        if (!tmpfs_->ok())
            GTEST_SKIP() << "this machine refuses mounts: " << std::strerror(tmpfs_->error());
    }

    TempDir dir;
    std::optional<ScopedMount> tmpfs_;
};

TEST_F(RealMountTest, TmpfsOfKnownSizeReadsExactlyAndFollowsWhatIsWritten)
{
    StatvfsSpaceQuery query({"/", dir / "mnt", "", "", "", "", ""});
    EXPECT_EQ(DriveSize(query, 4), 8 * kMiB);
    EXPECT_EQ(DriveFree(query, 4), 8 * kMiB);

    WriteBytes(dir / "mnt/one-mib", std::string(static_cast<std::size_t>(kMiB), 'x'));
    EXPECT_EQ(DriveSize(query, 4), 8 * kMiB);
    EXPECT_EQ(DriveFree(query, 4), 7 * kMiB);

    // Taken away, the letter fails instead of reading the folder beneath.
    tmpfs_->Unmount();
    EXPECT_TRUE(IsDirectory(dir / "mnt"));
    EXPECT_EQ(DriveSize(query, 4), -1);
    EXPECT_EQ(DriveFree(query, 4), -1);
}

TEST_F(RealMountTest, BindMountsCountAsMountedPlainFoldersDoNot)
{
    ASSERT_EQ(::mkdir((dir / "mnt/sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "plain").c_str(), 0755), 0);
    ScopedMount whole(dir / "mnt", dir / "again", nullptr, MS_BIND, nullptr);
    ScopedMount folder(dir / "mnt/sub", dir / "sub-again", nullptr, MS_BIND, nullptr);
    // A folder of the root's own disk bound elsewhere on that disk: the same
    // device as its parent, still a mount.
    ScopedMount sameDevice(dir / "plain", dir / "plain-again", nullptr, MS_BIND, nullptr);
    ASSERT_TRUE(whole.ok() && folder.ok() && sameDevice.ok());

    EXPECT_TRUE(IsMountPoint("/"));
    EXPECT_TRUE(IsMountPoint((dir / "mnt").c_str()));
    EXPECT_TRUE(IsMountPoint((dir / "again").c_str()));
    EXPECT_TRUE(IsMountPoint((dir / "sub-again").c_str()));
    EXPECT_TRUE(IsMountPoint((dir / "plain-again").c_str()));
    EXPECT_FALSE(IsMountPoint((dir / "mnt/sub").c_str()));
    EXPECT_FALSE(IsMountPoint((dir / "plain").c_str()));
    EXPECT_FALSE(IsMountPoint(dir.path().c_str()));
    EXPECT_FALSE(IsMountPoint((dir / "missing").c_str()));

    // The older kernels' stand-in sees devices, not mounts.
    EXPECT_TRUE(DiffersFromParent("/"));
    EXPECT_TRUE(DiffersFromParent((dir / "mnt").c_str()));
    EXPECT_FALSE(DiffersFromParent((dir / "mnt/sub").c_str()));
    EXPECT_FALSE(DiffersFromParent((dir / "plain").c_str()));
    EXPECT_FALSE(DiffersFromParent((dir / "plain-again").c_str()));
    EXPECT_FALSE(DiffersFromParent((dir / "missing").c_str()));

    StatvfsSpaceQuery query({"/", dir / "again", dir / "sub-again", dir / "mnt/sub", "", "", ""});
    EXPECT_EQ(DriveSize(query, 4), 8 * kMiB);
    EXPECT_EQ(DriveSize(query, 5), 8 * kMiB);
    EXPECT_EQ(DriveSize(query, 6), -1);
}

TEST_F(RealMountTest, TheDrivesFileMapsALetterToTheTmpfs)
{
    TempDir config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
    ASSERT_EQ(::mkdir((config / "marlune").c_str(), 0755), 0);
    WriteBytes(config / "marlune/drives", "C: /\nG: " + dir / "mnt" + "\n");
    const auto query = MakePlatformSpaceQuery();
    EXPECT_EQ(DriveSize(*query, 7), 8 * kMiB);
    EXPECT_EQ(DriveFree(*query, 7), 8 * kMiB);
}

TEST_F(RealMountTest, FirstStartLeavesATmpfsOut)
{
    // A tmpfs is no disk: a first start leaves it out although it is mounted.
    TempDir config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
    const DriveMounts got = LoadOrCreateDriveMap();
    for (const std::string& m : got)
        EXPECT_NE(m, dir / "mnt");
}

TEST_F(DriveMapFileTest, AFolderOthersMayWriteIsNeitherReadNorWritten)
{
    const std::string folder = config / "marlune";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    // Another account's mapping would show its choice of folders as drives.
    WriteBytes(file, "C: /\nD: /proc\n");
    EXPECT_EQ(LoadOrCreateDriveMap(), DefaultDriveMap(MountInfoNow()));
    EXPECT_EQ(ReadBytes(file), "C: /\nD: /proc\n");
    ASSERT_EQ(::unlink(file.c_str()), 0);
    EXPECT_EQ(LoadOrCreateDriveMap(), DefaultDriveMap(MountInfoNow()));
    EXPECT_FALSE(Exists(file));
    ::chmod(folder.c_str(), 0700);
}

}  // namespace
}  // namespace marlune::testing
