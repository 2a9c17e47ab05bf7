// What may lie at the settings path on Linux besides a plain file, and where
// the configuration folder is. Real files in a temporary folder.
#include <cstdlib>
#include <vector>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/ConfigHome_posix.h"
#include "settings/FileSystem_posix.h"
#include "tests/support/Errors.h"
#include "tests/support/Lists.h"
#include "tests/support/ScopedEnv.h"

namespace marlune::testing {
namespace {

// Save replaces one numbered line and must carry over the rest, so the tests compare the whole
// file. Save(2, "Mb") on these lines may turn only Gb into Mb.
const std::string kSaved = SixLines({"D:", "Gb", kUsed, "Red", "Navy", "250"});

// Uses lstat because stat would follow the link and describe its target. A path that does not
// exist gives false.
bool IsLink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Keeps only the file type bits, so a change of permissions does not count. A link reports its own
// type, not its target's, and 0 means that lstat failed.
unsigned TypeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// ---- anything but a regular file is refused without waiting for it ----

struct OddFile {
    const char* name;
    // Returns void because the ASSERT macros can only be used in functions that do. The folder is
    // passed for makers that need a second entry beside the path.
    void (*make)(const std::string& path, const std::string& folder);
};

void MakeFifo(const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }
void LinkToZero(const std::string& path, const std::string&) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }
void LinkToFifo(const std::string& path, const std::string& folder)
{
    ASSERT_EQ(::mkfifo((folder + "/pipe").c_str(), 0644), 0);
    // A relative target is looked up from the folder that holds the link, so "pipe" means the FIFO
    // made just above.
    ASSERT_EQ(::symlink("pipe", path.c_str()), 0);
}
void MakeSocket(const std::string& path, const std::string&)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less leaves room for a closing zero: copy writes none, and the zero-filled address
    // supplies it.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    // bind is what creates the entry in the file system. Closing the descriptor does not remove
    // it, so a socket without a listener stays at the path.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

class OddFiles : public SettingsTest, public ::testing::WithParamInterface<OddFile> {};

TEST_P(OddFiles, StartAndSaveAnswerWithAccessDeniedAndLeaveItAsItWas)
{
    GetParam().make(path, dir.path());
    // Taken before the load, so that the comparison at the end covers both the load and the save.
    const unsigned type = TypeOf(path);
    // A first start takes the defaults path and cannot write them.
    ExpectInOutError([&] { Load(); }, 5, "File access denied");
    EXPECT_EQ(timer.Interval(), kDescriptionInterval);
    Save(2, "Gb");
    // The load raises an error, but the save reports through one message. This has to be an ASSERT
    // because the next line reads element 0.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], kSaveFailedMessage);
    // Putting a regular file in place of the odd one would show here as a changed type.
    EXPECT_EQ(TypeOf(path), type);
    for (const auto& name : dir.Entries())
        EXPECT_EQ(name.find(".new"), std::string::npos) << name;
}

// The last argument names each case after its name field. GoogleTest needs these names to be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Settings, OddFiles,
                         ::testing::Values(OddFile{"Fifo", MakeFifo}, OddFile{"LinkToDevZero", LinkToZero},
                                           OddFile{"LinkToFifo", LinkToFifo}, OddFile{"Socket", MakeSocket}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a link stays a link: the file it points to is written ----

class LinkedSettings : public SettingsTest {
protected:
    // A second folder, so that the link and its target never share one. It must be declared before
    // real, whose initializer uses it.
    TempDir dotfiles;
    std::string real = dotfiles / "Marlune.log";
};

TEST_F(LinkedSettings, SaveWritesTheLinksTargetAndKeepsTheLink)
{
    WriteBytes(real, kSaved);
    // The mode is compared after the save: if the target is replaced by a new file, that file must
    // get 0640 too.
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(::symlink(real.c_str(), path.c_str()), 0);
    Load();
    Save(2, "Mb");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(IsLink(path));
    EXPECT_EQ(ReadBytes(real), SixLines({"D:", "Mb", kUsed, "Red", "Navy", "250"}));
    EXPECT_EQ(ModeOf(real), 0640u);
    // One entry in each folder means that no helper file was left beside the link or beside its
    // target.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Marlune.log"});
    EXPECT_EQ(dotfiles.Entries(), std::vector<std::string>{"Marlune.log"});
}

TEST_F(LinkedSettings, ChainOfRelativeLinksIsFollowedToItsEnd)
{
    WriteBytes(real, kSaved);
    // This relative target must be resolved from dotfiles, where middle lies. Resolved from the
    // settings folder it would name path itself, and the chain would never end.
    ASSERT_EQ(::symlink("Marlune.log", (dotfiles / "middle").c_str()), 0);
    ASSERT_EQ(::symlink((dotfiles / "middle").c_str(), path.c_str()), 0);
    // There is no Load before this, so the other five lines can only come from the file at the end
    // of the chain.
    Save(6, "100");
    EXPECT_EQ(ReadBytes(real), SixLines({"D:", "Gb", kUsed, "Red", "Navy", "100"}));
    EXPECT_TRUE(IsLink(path));
    EXPECT_TRUE(IsLink(dotfiles / "middle"));
}

TEST_F(LinkedSettings, DanglingLinkIsWrittenThroughToWhereItPoints)
{
    // The target does not exist yet. The load is therefore a first start, and the defaults it
    // writes must create the target and not replace the link.
    ASSERT_EQ(::symlink(real.c_str(), path.c_str()), 0);
    Load();
    EXPECT_TRUE(IsLink(path));
    EXPECT_EQ(ReadBytes(real), kDefaultFileBytes);
}

TEST_F(LinkedSettings, LoopOfLinksIsAnErrorNotAHang)
{
    // The link names itself: "Marlune.log" is looked up in the link's own folder, which leads
    // straight back to it.
    ASSERT_EQ(::symlink("Marlune.log", path.c_str()), 0);
    ExpectInOutError([&] { Load(); }, 3, "Invalid filename");
    EXPECT_TRUE(IsLink(path));
}

// ---- the configuration folder ----

std::string PasswordHome()
{
    // The entry belongs to the C library and is not freed; the returned string is a copy. A user
    // without an entry gives an empty string.
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_dir : "";
}

struct HomeCase {
    const char* name;
    const char* xdg;       // nullptr: unset
    const char* home;      // nullptr: unset
    std::string expected;  // "<pw>" stands for the password entry's home
};

class ConfigHomes : public ::testing::TestWithParam<HomeCase> {};

TEST_P(ConfigHomes, FollowTheBaseDirectoryRules)
{
    const HomeCase& c = GetParam();
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    std::string expected = c.expected;
    // rfind with position 0 tests only the start of the string. With /home/u as the password home,
    // "<pw>/.config" loses its first 4 characters and becomes /home/u/.config.
    if (expected.rfind("<pw>", 0) == 0)
        expected = PasswordHome() + expected.substr(4);
    EXPECT_EQ(ConfigHome(), expected);
}

// An empty or relative value counts as unset. In RelativeBoth, "conf" and then "" are passed over,
// which leaves the password entry. Only HOME and the password home get /.config added; an absolute
// XDG_CONFIG_HOME is used as it is.
INSTANTIATE_TEST_SUITE_P(Environment, ConfigHomes,
                         ::testing::Values(HomeCase{"AbsoluteXdg", "/x/conf", "/home/u", "/x/conf"},
                                           HomeCase{"EmptyXdg", "", "/home/u", "/home/u/.config"},
                                           HomeCase{"RelativeXdgIsIgnored", "conf", "/home/u", "/home/u/.config"},
                                           HomeCase{"NoHome", nullptr, nullptr, "<pw>/.config"},
                                           HomeCase{"RelativeHome", nullptr, "here", "<pw>/.config"},
                                           HomeCase{"RelativeBoth", "conf", "", "<pw>/.config"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MakeFoldersTest, CreatesTheWholeMissingPathPrivately)
{
    TempDir dir;
    PosixFileSystem fs;
    const std::string deep = dir / "a/b/c";
    fs.CreateFolder(deep);
    // The mode is checked at each level, since the parents made on the way must be as private as
    // the last folder.
    for (const std::string& folder : {dir / "a", dir / "a/b", deep})
        EXPECT_EQ(ModeOf(folder), 0700u) << folder;
    fs.CreateFolder(deep);  // already there
    WriteBytes(dir / "file", "x");
    // Only a folder counts as already there. A plain file gives the same error whether it is the
    // last part of the path or a parent.
    ExpectInOutError([&] { fs.CreateFolder(dir / "file"); }, 3, "Invalid filename");
    ExpectInOutError([&] { fs.CreateFolder(dir / "file/below"); }, 3, "Invalid filename");
}

TEST(MakeFoldersTest, SettingsGoBelowADeepMissingConfigHome)
{
    TempDir dir;
    ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "not/yet/there").c_str());
    // Asking for the path also creates its folder: nothing else runs before the check below finds
    // it.
    EXPECT_EQ(PlatformSettingsPath(), dir / "not/yet/there/marlune/Marlune.log");
    EXPECT_TRUE(IsDirectory(dir / "not/yet/there/marlune"));
}

}  // namespace
}  // namespace marlune::testing
