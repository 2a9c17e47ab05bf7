// Which folders this account keeps its files in: the rule on its own, then on
// real folders in a temporary folder, then a save through a planted link.
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/FolderTrust_posix.h"
#include "tests/support/Errors.h"
#include "tests/support/Lists.h"

namespace marlune::testing {
namespace {

// The rule takes the account as an argument, so these ids are plain numbers and no such account
// has to exist. Root's folders are written with owner 0 in the cases.
constexpr uid_t kMe = 1000;
constexpr uid_t kOther = 1001;

struct RuleCase {
    const char* name;
    // Owner first, then the mode with its file-type bits, as in {kMe, kDir | 0700}.
    FolderFacts facts;
    // True for the folder the files would go in, false for one further up the path. It decides
    // what the sticky bit is worth: root's 01777 passes with false and is refused with true.
    bool inUse;
    // Empty means accepted. Otherwise it is the whole reason, so rewording a message in the rule
    // breaks these cases.
    const char* expected;
};

class FolderRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(FolderRule, Judges)
{
    const RuleCase& c = GetParam();
    EXPECT_EQ(JudgeFolder(c.facts, kMe, c.inUse), c.expected);
}

// The type bits matter because the rule checks them too: NoFolder has the right owner and a
// private mode, and fails on S_IFREG alone.
constexpr mode_t kDir = S_IFDIR;
// Several cases pin which reason wins when more than one applies. Mode 0777 is writable by group
// and others, and "others" is reported; a foreign 0777 folder is reported for its owner. The
// sticky bit excuses write permission above the folder in use, never a foreign owner: {0, 01777}
// passes there, {kOther, 01777} does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderRule,
    ::testing::Values(RuleCase{"Own0700", {kMe, kDir | 0700}, true, ""},
                      RuleCase{"Own0755", {kMe, kDir | 0755}, true, ""},
                      RuleCase{"OwnGroupWritable", {kMe, kDir | 0770}, true, "it is writable by its group"},
                      RuleCase{"OwnOtherWritable", {kMe, kDir | 0707}, true, "it is writable by others"},
                      RuleCase{"Own0777", {kMe, kDir | 0777}, true, "it is writable by others"},
                      RuleCase{"Foreign0700", {kOther, kDir | 0700}, true, "it belongs to another account"},
                      RuleCase{"Foreign0777", {kOther, kDir | 0777}, false, "it belongs to another account"},
                      // The chain from / to the home folder: /, /home belong to root.
                      RuleCase{"RootAbove", {0, kDir | 0755}, false, ""},
                      RuleCase{"RootInUse", {0, kDir | 0755}, true, ""},
                      RuleCase{"RootGroupWritableAbove", {0, kDir | 0775}, false, "it is writable by its group"},
                      RuleCase{"StickySharedAbove", {0, kDir | 01777}, false, ""},
                      RuleCase{"StickySharedInUse", {0, kDir | 01777}, true, "it is writable by others"},
                      RuleCase{"OwnStickyAbove", {kMe, kDir | 01777}, false, ""},
                      RuleCase{"ForeignStickyAbove", {kOther, kDir | 01777}, false, "it belongs to another account"},
                      RuleCase{"SharedNotStickyAbove", {0, kDir | 0777}, false, "it is writable by others"},
                      RuleCase{"NoFolder", {kMe, S_IFREG | 0600}, true, "it is not a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PathParts, FolderNameAndJoin)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    // The split is at the last slash, with two special results: "/c" keeps "/" as its folder
    // instead of an empty string, and a bare "c" lies in ".". A trailing slash leaves the name
    // empty.
    for (const Case& c : {Case{"/a/b/c", "/a/b", "c"}, Case{"/c", "/", "c"}, Case{"a/c", "a", "c"}, Case{"c", ".", "c"},
                          Case{"/a/b/", "/a/b", ""}}) {
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(NameOf(c.path), c.name) << c.path;
    }
    // A folder that already ends in its slash must not get a second one.
    EXPECT_EQ(JoinPath("/", "c"), "/c");
    EXPECT_EQ(JoinPath("/a/b", "c"), "/a/b/c");
    EXPECT_EQ(JoinPath("a", "c"), "a/c");
}

// ---- real folders ----

void MakeFolder(const std::string& path, mode_t mode)
{
    // With a umask of 022, mkdir alone would turn 0777 into 0755, and the cases that expect a
    // refusal would find nothing to refuse. A failed ASSERT leaves only this helper; the calling
    // test carries on.
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;  // past the umask
}

// Changing the owner takes root, so a case that calls this must set needsRoot.
void GiveAway(const std::string& path) { ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0) << path; }

bool Root() { return ::geteuid() == 0; }

// What each case builds in a fresh folder `top` (this account's, 0700), the
// path it asks about, and the answer: the reason with `top` written as "@".
struct RealCase {
    const char* name;
    bool needsRoot;  // another account's folder can only be made by root
    std::function<void(const std::string& top)> make;
    bool file;  // FileDistrust, else FolderDistrust
    const char* asked;
    // The answer has three shapes: "it is ..." when the asked folder itself is at fault, "@/a is
    // ..." when another folder on the way is, and "@/shared: it is ..." from FileDistrust, which
    // names the folder in front of the reason.
    const char* expected;
};

class RealFolders : public ::testing::TestWithParam<RealCase> {};

std::string Expand(std::string text, const std::string& top)
{
    // The search resumes behind the inserted text, so an "@" inside `top` is not expanded again.
    // With top "/tmp/x/top", "@/a" becomes "/tmp/x/top/a" and the search goes on at index 10.
    for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at + top.size()))
        text.replace(at, 1, top);
    return text;
}

TEST_P(RealFolders, Judges)
{
    const RealCase& c = GetParam();
    if (c.needsRoot && !Root())
        GTEST_SKIP() << "only root can give a folder to another account";
    TempDir dir;
    // RelativeLinkedOwnFolder depends on the name "top": its link reads "../top/b".
    const std::string top = dir / "top";
    MakeFolder(top, 0700);
    c.make(top);
    const std::string asked = Expand(c.asked, top);
    EXPECT_EQ(c.file ? FileDistrust(asked) : FolderDistrust(asked), Expand(c.expected, top));
    // Let the clean-up in again.
    for (const char* name : {"", "/a", "/a/b", "/shared", "/shared/marlune", "/foreign"})
        ::chmod((top + name).c_str(), 0700);
}

void Folder(const std::string& path, mode_t mode) { MakeFolder(path, mode); }
// The target is stored as written and need not exist, which the dangling cases use. A relative
// target counts from the folder that holds the link, not from the working directory.
void Link(const std::string& target, const std::string& at) { ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0); }
void File(const std::string& path) { WriteBytes(path, "C:\r\n"); }

// For links, both ends count: the folder holding the link and the folder it leads to must each
// pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, RealFolders,
    ::testing::Values(
        RealCase{"Own0700", false, [](const std::string& t) { Folder(t + "/a", 0700); }, false, "@/a", ""},
        RealCase{"Own0755Deep", false,
                 [](const std::string& t) {
                     // Being readable by others is no reason for refusal; only write permission
                     // is. The asked path also ends in a slash, which must not change the answer.
                     Folder(t + "/a", 0755);
                     Folder(t + "/a/b", 0755);
                 },
                 false, "@/a/b/", ""},
        RealCase{"GroupWritable", false, [](const std::string& t) { Folder(t + "/a", 0770); }, false, "@/a",
                 "it is writable by its group"},
        RealCase{"OtherWritable", false, [](const std::string& t) { Folder(t + "/a", 0777); }, false, "@/a",
                 "it is writable by others"},
        RealCase{"OwnFolderInAnOtherWritableOne", false,
                 [](const std::string& t) {
                     // The inner folder is private, but whoever can write to /a can rename it and
                     // put another in its place, so the answer names /a.
                     Folder(t + "/a", 0777);
                     Folder(t + "/a/b", 0700);
                 },
                 false, "@/a/b", "@/a is writable by others"},
        RealCase{"OwnFolderInAStickySharedOne", false,
                 [](const std::string& t) {
                     // In a sticky folder, others cannot rename or remove an entry they do not
                     // own, so /a/b stays put although /a is open to all.
                     Folder(t + "/a", 01777);
                     Folder(t + "/a/b", 0700);
                 },
                 false, "@/a/b", ""},
        RealCase{"StickySharedItself", false, [](const std::string& t) { Folder(t + "/a", 01777); }, false, "@/a",
                 "it is writable by others"},
        RealCase{"ForeignFolder", true,
                 [](const std::string& t) {
                     Folder(t + "/a", 0700);
                     GiveAway(t + "/a");
                 },
                 false, "@/a", "it belongs to another account"},
        RealCase{"OwnFolderInAForeignOne", true,
                 [](const std::string& t) {
                     // Mode 0755 leaves the owner as the only possible reason.
                     Folder(t + "/a", 0755);
                     Folder(t + "/a/b", 0700);
                     GiveAway(t + "/a");
                 },
                 false, "@/a/b", "@/a belongs to another account"},
        RealCase{"ForeignFolderMadeFirstInASharedOne", true,
                 [](const std::string& t) {
                     // The sticky parent passes, so the refusal comes from the folder inside it.
                     // The log file is never created: the question must be answerable before the
                     // file exists.
                     Folder(t + "/shared", 01777);
                     Folder(t + "/shared/marlune", 0777);
                     GiveAway(t + "/shared/marlune");
                 },
                 true, "@/shared/marlune/Marlune.log", "@/shared/marlune: it belongs to another account"},
        RealCase{"LinkedFolderIntoAnOtherWritableOne", false,
                 [](const std::string& t) {
                     // The answer names the folder the link leads to, not the link that was asked
                     // about.
                     Folder(t + "/shared", 0777);
                     Link(t + "/shared", t + "/a");
                 },
                 false, "@/a", "@/shared is writable by others"},
        RealCase{"RelativeLinkedOwnFolder", false,
                 [](const std::string& t) {
                     Folder(t + "/b", 0700);
                     Link("../top/b", t + "/a");
                 },
                 false, "@/a", ""},
        RealCase{"FileInOwnFolder", false, [](const std::string& t) { File(t + "/Marlune.log"); }, true,
                 "@/Marlune.log", ""},
        RealCase{"FileInOtherWritableFolder", false,
                 [](const std::string& t) {
                     Folder(t + "/shared", 0777);
                     File(t + "/shared/Marlune.log");
                 },
                 true, "@/shared/Marlune.log", "@/shared: it is writable by others"},
        // A dotfiles set-up: the user's own link to the user's own file.
        RealCase{"LinkInOwnFolderToOwnFile", false,
                 [](const std::string& t) {
                     // The relative target is resolved from the folder of the link, and both
                     // folders involved are this account's own.
                     Folder(t + "/dotfiles", 0755);
                     File(t + "/dotfiles/Marlune.log");
                     Link("dotfiles/Marlune.log", t + "/Marlune.log");
                 },
                 true, "@/Marlune.log", ""},
        RealCase{"LinkInOwnFolderIntoAnOtherWritableOne", false,
                 [](const std::string& t) {
                     // The link's own folder is private here; only the target's folder gives the
                     // reason.
                     Folder(t + "/shared", 0777);
                     File(t + "/shared/Marlune.log");
                     Link(t + "/shared/Marlune.log", t + "/Marlune.log");
                 },
                 true, "@/Marlune.log", "@/shared: it is writable by others"},
        RealCase{"LinkInOwnFolderIntoAForeignOne", true,
                 [](const std::string& t) {
                     // Only the folder changes hands; the file in it still belongs to this
                     // account, so the folder's owner alone decides.
                     Folder(t + "/foreign", 0755);
                     File(t + "/foreign/Marlune.log");
                     GiveAway(t + "/foreign");
                     Link(t + "/foreign/Marlune.log", t + "/Marlune.log");
                 },
                 true, "@/Marlune.log", "@/foreign: it belongs to another account"},
        RealCase{"LinkInAnOtherWritableFolderToOwnFile", false,
                 [](const std::string& t) {
                     // The reverse of the case before: the target is well placed, but others could
                     // replace the link itself.
                     Folder(t + "/shared", 0777);
                     File(t + "/Marlune.log");
                     Link(t + "/Marlune.log", t + "/shared/Marlune.log");
                 },
                 true, "@/shared/Marlune.log", "@/shared: it is writable by others"},
        RealCase{"ChainThroughAnOtherWritableFolder", false,
                 [](const std::string& t) {
                     // Both ends of the chain lie in private folders and only the middle link is
                     // in the shared one. A check of just the first and last folder would accept
                     // this.
                     Folder(t + "/shared", 0777);
                     Folder(t + "/dotfiles", 0700);
                     File(t + "/dotfiles/Marlune.log");
                     Link(t + "/dotfiles/Marlune.log", t + "/shared/middle");
                     Link(t + "/shared/middle", t + "/Marlune.log");
                 },
                 true, "@/Marlune.log", "@/shared: it is writable by others"},
        RealCase{"DanglingLinkToOwnFolder", false,
                 [](const std::string& t) {
                     // With no file to look at, the folder where a write through the link would
                     // create it is judged.
                     Folder(t + "/dotfiles", 0700);
                     Link(t + "/dotfiles/Marlune.log", t + "/Marlune.log");
                 },
                 true, "@/Marlune.log", ""},
        RealCase{"DanglingLinkIntoAnOtherWritableFolder", false,
                 [](const std::string& t) {
                     Folder(t + "/shared", 0777);
                     Link(t + "/shared/Marlune.log", t + "/Marlune.log");
                 },
                 true, "@/Marlune.log", "@/shared: it is writable by others"}),
    [](const auto& info) { return std::string(info.param.name); });

// The folders above every home: root's, or shared with the sticky bit.
TEST(SystemFolders, RootsFoldersPassAndTheSharedTemporaryOneOnlyAbove)
{
    EXPECT_EQ(FolderDistrust("/"), "");
    EXPECT_EQ(FolderDistrust("/usr/share"), "");
    struct stat st {};
    ASSERT_EQ(::stat("/tmp", &st), 0);
    ASSERT_TRUE(st.st_mode & S_ISVTX) << "/tmp is expected to be sticky";
    // Asked about directly, /tmp is the folder in use, so its sticky bit does not help; as a
    // parent it would pass.
    EXPECT_EQ(FolderDistrust("/tmp"), "it is writable by others");
    TempDir dir;  // under TMPDIR, which may be /tmp: a folder of mine in it is fine
    EXPECT_EQ(FolderDistrust(dir.path()), "");
}

// The iterator leaves out "." and ".." and gives no fixed order, so comparing the result with a
// list is only dependable for a single entry.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// ---- the attack: another account's folder, a link to the victim's file ----

class PlantedSettings : public SettingsTest {
protected:
    PlantedSettings()
    {
        victim = dir / "bashrc";
        WriteBytes(victim, "alias ls='ls -F'\n");
        shared = dir / "shared";
        // The open mode without the sticky bit is enough for a refusal, so these tests run without
        // root although everything here belongs to the current account.
        MakeFolder(shared, 0777);
        path = shared + "/Marlune.log";
        // EXPECT, because ASSERT returns from the function and cannot be used in a constructor.
        EXPECT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    }
    // Runs before the base class is destroyed, so the folder is private again by the time the
    // inherited members go.
    ~PlantedSettings() override { ::chmod(shared.c_str(), 0700); }

    std::string victim;
    std::string shared;
};

TEST_F(PlantedSettings, StartRefusesAndNoChoiceReachesTheLinkedFile)
{
    ExpectInOutError([&] { Load(); }, 5, "File access denied");
    // The save is tried after the refused load, so it has to be refused on its own account.
    Save(2, "Gb");
    // Comparing the whole list also demands that the message appears exactly once.
    EXPECT_EQ(messages.shown, std::vector<std::string>{kSaveFailedMessage});
    EXPECT_EQ(ReadBytes(victim), "alias ls='ls -F'\n");
    EXPECT_EQ(Names(shared), std::vector<std::string>{"Marlune.log"});  // nothing of ours beside the link
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and report the regular file behind it.
    // A save that renamed a new file over the link would show here.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(PlantedSettings, WholeFileInTheFolderIsNeitherReadNorReplaced)
{
    // Removes the link, not the file it points to, so that the next write creates a regular file
    // in the shared folder.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    // The content is a complete set of values, which leaves the folder as the reason for the
    // refusal.
    WriteBytes(path, SixLines({"D:", "Gb", kUsed, "Red", "Navy", "250"}));
    ExpectInOutError([&] { Load(); }, 5, "File access denied");
    EXPECT_EQ(lists.unit.ItemIndex(), -1);  // nothing restored from it
    Save(6, "100");
    EXPECT_EQ(ReadBytes(path), SixLines({"D:", "Gb", kUsed, "Red", "Navy", "250"}));
}

}  // namespace
}  // namespace marlune::testing
