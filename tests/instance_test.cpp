// One running copy per settings file and display: the names copies meet by,
// the runtime folder, and the lock and socket on real files, with a real
// second start in a process of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "app/InstanceLock_posix.h"
#include "app/InstanceNames.h"
#include "app/RuntimeFolder_posix.h"
#include "support/InstancePaths.h"
#include "support/TempDir.h"

namespace marlune {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Outcome = InstanceClaim::Outcome;
using testing::Exists;
using testing::TempDir;

// Used just in the branches that run as root, because giving a file away with chown needs that
// privilege. It has to differ from the effective user, or the ownership checks would have nothing
// to refuse.
constexpr uid_t kOtherUser = 65534;

TEST(InstanceNamesTest, EverySpellingOfOneDisplayIsOneCanonicalForm)
{
    struct Case {
        const char* display;
        const char* canonical;
    };
    // Leading zeros and the screen number drop out of the form: ":010.2" loses ".2" and then the
    // zero, which leaves ":10". Text with no display number, such as ":x", comes back as it was,
    // and an empty or unset display shares the word "none".
    const Case cases[] = {
        {":0", ":0"},
        {":00", ":0"},
        {":0.1", ":0"},
        {"unix:0", ":0"},
        {"UNIX:000.0", ":0"},
        {"unix/anything:0", ":0"},
        {":10", ":10"},
        {":010.2", ":10"},
        // Over TCP to this machine: one server under any of its names, but
        // kept apart from the local socket's (see the header for why).
        {"localhost:10.0", "localhost:10"},
        {"LocalHost:010", "localhost:10"},
        {"127.0.0.1:10", "localhost:10"},
        {"::1:10", "localhost:10"},
        {"tcp/localhost:10", "localhost:10"},
        {"tcp/:10", "localhost:10"},
        {"Marlune-Box:10", "localhost:10"},
        {"host.example:0", "host.example:0"},
        {"Host.Example:00.0", "host.example:0"},
        {"inet6/host.example:1", "host.example:1"},
        {"/tmp/launch-x/org.x:0", "/tmp/launch-x/org.x:0"},
        {":x", ":x"},
        {"", "none"},
        {nullptr, "none"},
    };
    // The second argument is this machine's host name. It is why "Marlune-Box:10" joins the
    // localhost rows, matched without regard to case, while "host.example:0" stays a host of its
    // own.
    for (const auto& c : cases)
        EXPECT_EQ(CanonicalDisplay(c.display, "marlune-box"), c.canonical) << (c.display ? c.display : "(unset)");
    EXPECT_EQ(CanonicalDisplay("marlune-box:0", ""), "marlune-box:0") << "no host name known: no host is ours";
}

TEST(InstanceNamesTest, RuntimeNamesComeFromTheRealSettingsPathAndTheDisplayOnly)
{
    const InstancePaths a = RuntimeInstancePaths("/run/user/1000/marlune", "/h/.config/marlune/Marlune.log", ":0");
    EXPECT_EQ(a.lock.rfind("/run/user/1000/marlune/", 0), 0u) << a.lock;
    // The folder and its slash take 23 characters, so the search starts at the first character of
    // the file name.
    EXPECT_EQ(a.lock.find('/', 23), std::string::npos) << "one file in the runtime folder: " << a.lock;
    EXPECT_EQ(a.lock.substr(a.lock.size() - 5), ".lock");
    // With ".socket" (7) and ".lock" (5) cut off, both names must have the same stem, so a lock
    // and its socket always belong to the same settings and display.
    EXPECT_EQ(a.socket.substr(0, a.socket.size() - 7), a.lock.substr(0, a.lock.size() - 5));
    EXPECT_EQ(a.socket.substr(a.socket.size() - 7), ".socket");
    EXPECT_EQ(RuntimeInstancePaths("/run/user/1000/marlune", "/h/.config/marlune/Marlune.log", ":0").lock, a.lock);
    // Each of these changes one input against `a`: the settings path, the display number, then the
    // way the same display number is reached.
    for (const auto& other :
         {RuntimeInstancePaths("/run/user/1000/marlune", "/h/other/marlune/Marlune.log", ":0"),
          RuntimeInstancePaths("/run/user/1000/marlune", "/h/.config/marlune/Marlune.log", ":1"),
          RuntimeInstancePaths("/run/user/1000/marlune", "/h/.config/marlune/Marlune.log", "localhost:0")})
        EXPECT_NE(other.lock, a.lock);
    // However deep the settings, the socket's name fits an address.
    const std::string deep = "/h/" + std::string(300, 'd') + "/Marlune.log";
    // Strictly less, so that the terminating null still fits in sun_path. The settings path alone
    // is 315 characters here, far more than an address holds, so the name cannot contain it in
    // full.
    EXPECT_LT(RuntimeInstancePaths("/run/user/1000/marlune", deep, ":0").socket.size(), sizeof(sockaddr_un{}.sun_path));
    // An odd display stays one file name.
    EXPECT_EQ(RuntimeInstancePaths("/r", "/s", "/tmp/x y:0").lock.find('/', 3), std::string::npos);

    // The older names sit beside the settings file: its path, a dot, the canonical display, then
    // the suffix. The display goes through the same canonical form, so "localhost:10.0" loses its
    // screen number, and a slash is written as %2F so that it cannot start a new folder.
    const InstancePaths old = LegacyInstancePaths("/h/.config/marlune/Marlune.log", "localhost:10.0");
    EXPECT_EQ(old.lock, "/h/.config/marlune/Marlune.log.localhost:10.lock");
    EXPECT_EQ(old.socket, "/h/.config/marlune/Marlune.log.localhost:10.socket");
    EXPECT_EQ(LegacyInstancePaths("/s/Marlune.log", "/tmp/launch-x/org.x:0").lock,
              "/s/Marlune.log.%2Ftmp%2Flaunch-x%2Forg.x:0.lock");
    EXPECT_EQ(LegacyInstancePaths("/s/Marlune.log", nullptr).socket, "/s/Marlune.log.none.socket");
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

// Permission bits of the path itself, with the set-id and sticky bits kept. lstat reports on a
// link rather than on its target, and a missing path gives 0, so comparing with 0700 also proves
// that the folder exists.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(RuntimeFolderTest, TheSessionsFolderWhenItIsOursElseAFolderOfOurOwnUnderTmp)
{
    const uid_t me = ::geteuid();
    TempDir dir;
    const std::string session = dir / "run";
    const std::string tmp = dir / "tmp";
    ASSERT_EQ(::mkdir(session.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(tmp.c_str(), 01777), 0);
    // mkdir takes the umask off the mode it is given and chmod does not, so this second call makes
    // the folder open to all and sticky whatever mask the tests run under.
    ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
    const std::string fallback = tmp + "/marlune-" + std::to_string(me);

    // 0077 ^ 0777 is 0700, which takes away all of the owner's bits: a plain mkdir with 0700 would
    // make a folder of mode 0. The 0700 expected below therefore has to be set apart from the
    // mkdir. The mask belongs to the whole process, so it is put back right after the call.
    const mode_t mask = ::umask(0077 ^ 0777);  // a mask that would leave a new folder unusable
    const RuntimeFolder good = FindRuntimeFolder(session.c_str(), me, tmp);
    ::umask(mask);
    EXPECT_EQ(good.path, session + "/marlune");
    EXPECT_EQ(good.note, "");
    EXPECT_EQ(ModeOf(session + "/marlune"), 0700u);
    // A usable session folder must leave no trace under tmp.
    EXPECT_FALSE(Exists(fallback));

    struct Case {
        const char* why;
        std::string xdg;
        // A std::string cannot hold a null pointer, so this flag makes the loop pass one, as
        // getenv returns for a variable that is not set.
        bool unset;
        std::string said;
    };
    const std::string linked = dir / "linked";
    ASSERT_EQ(::mkdir(linked.c_str(), 0700), 0);
    // The target does not exist. If the folder were made through the link it would turn up as
    // "elsewhere", which is looked for after the loop.
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (linked + "/marlune").c_str()), 0);
    const std::string open = dir / "open";
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const Case cases[] = {
        {"unset", "", true, "XDG_RUNTIME_DIR is not set"},
        {"empty", "", false, "XDG_RUNTIME_DIR is not set"},
        {"relative", "run", false, "is not an absolute path"},
        {"missing", dir / "nothing", false, "is not there"},
        {"open to all", open, false, "may be written by other accounts"},
        {"a link at marlune", linked, false, "marlune is a symbolic link"},
    };
    // The first case has to make the fall-back folder, and the later ones find it already there,
    // so both making and reusing it are covered. Whatever the cause, the note gives the reason and
    // the folder taken instead, on one line.
    for (const auto& c : cases) {
        const RuntimeFolder found = FindRuntimeFolder(c.unset ? nullptr : c.xdg.c_str(), me, tmp);
        EXPECT_EQ(found.path, fallback) << c.why;
        EXPECT_NE(found.note.find(c.said), std::string::npos) << c.why << ": " << found.note;
        EXPECT_NE(found.note.find(fallback), std::string::npos) << c.why << ": " << found.note;
        EXPECT_EQ(found.note.find('\n'), std::string::npos) << "one line: " << found.note;
        EXPECT_EQ(ModeOf(fallback), 0700u) << c.why;
    }
    EXPECT_FALSE(Exists(dir / "elsewhere")) << "the link was followed";

    // The fall-back folder in another's hands, or a link there: refused, said.
    ASSERT_EQ(::rmdir(fallback.c_str()), 0);
    // The link leads to a folder that is ours and has mode 0700, so the refusal can only come from
    // its being a link and not from what it points to.
    ASSERT_EQ(::symlink(session.c_str(), fallback.c_str()), 0);
    RuntimeFolder refused = FindRuntimeFolder(nullptr, me, tmp);
    EXPECT_FALSE(refused.path);
    EXPECT_NE(refused.note.find("is a symbolic link"), std::string::npos) << refused.note;
    // Without root these ownership cases are passed over, since chown to another account would
    // fail.
    if (me == 0) {
        ASSERT_EQ(::unlink(fallback.c_str()), 0);
        ASSERT_EQ(::mkdir(fallback.c_str(), 0700), 0);
        ASSERT_EQ(::chown(fallback.c_str(), kOtherUser, kOtherUser), 0);
        refused = FindRuntimeFolder(nullptr, me, tmp);
        EXPECT_FALSE(refused.path);
        EXPECT_NE(refused.note.find("belongs to another account"), std::string::npos) << refused.note;
        // The session's folder of another account (sudo keeps the variable).
        ASSERT_EQ(::chown(session.c_str(), kOtherUser, kOtherUser), 0);
        // The fall-back folder still belongs to the other account from the step above, so once the
        // session's folder is refused as well there is nowhere left to go and the path is empty.
        EXPECT_FALSE(FindRuntimeFolder(session.c_str(), me, tmp).path);
        ASSERT_EQ(::chown(session.c_str(), me, me), 0);
    }
}

using Paths = testing::InstancePaths;
using testing::Soon;

TEST(InstanceLockTest, TheFirstHoldsTheLockTheNextIsAnsweredAndTheEndLeavesNothing)
{
    Paths p;
    InstanceClaim first = InstanceClaim::Try(p.lock, p.socket);
    ASSERT_EQ(first.outcome, Outcome::First);
    ASSERT_GE(first.lock->ListenDescriptor(), 0);
    struct stat st {};
    ASSERT_EQ(::stat(p.socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // On Linux connecting needs write permission on the socket file, so 0600 keeps the requests to
    // the same user.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The path of the lock is enough to find the process that holds it, with no need to talk to
    // its socket.
    EXPECT_EQ(RunningCopyPid(p.lock), ::getpid());

    // flock belongs to the open file, so a second open in this process is
    // held off exactly as another process would be.
    EXPECT_EQ(InstanceClaim::Try(p.lock, p.socket).outcome, Outcome::Running);
    // The failed claim above only reports that a copy is running. It does not ask that copy to
    // show itself; asking is a step of its own.
    EXPECT_EQ(first.lock->TakeRequests(), 0);
    // Unanswered until the copy takes it.
    EXPECT_EQ(AskRunningCopyToShow(p.socket, Clock::now() + 50ms), AskOutcome::NoAnswer);
    // The request above was dropped after its 50 ms. It must not be counted later either, or the
    // total of one after the fork would come out as two.
    EXPECT_EQ(first.lock->TakeRequests(), 0) << "an asker that gave up is not shown";

    // A second start in a process of its own, while this one takes
    // requests as the event loop would.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child starts with copies of `first` and `p`. It leaves through _exit, which runs no
    // destructors; returning from the test would tear those copies down and could take the
    // parent's files with them.
    if (child == 0) {
        const InstanceStart s = ClaimOrHandOver(p.lock, p.socket, 1000ms);
        ::_exit(s.outcome == InstanceStart::Outcome::HandedOver ? 0 : 1);
    }
    int taken = 0;
    const auto until = Clock::now() + 2s;
    int status = 0;
    // waitpid gives 0 while the child is still running, and its pid once it has ended, which also
    // fills in the status. Requests have to be taken inside the loop, because the child waits for
    // its answer for 1000 ms at most.
    while (::waitpid(child, &status, WNOHANG) == 0 && Clock::now() < until) {
        taken += first.lock->TakeRequests();
        ::usleep(5000);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second start was not answered";
    // One start makes one request, and taking it again on a later turn must not count it twice.
    EXPECT_EQ(taken, 1);

    first.lock.reset();
    EXPECT_EQ(p.dir.Entries(), std::vector<std::string>{}) << "an orderly end takes both files away";
    // NoListener means that nothing accepts connections at the path, unlike NoAnswer, where a copy
    // listens but stays silent.
    EXPECT_EQ(AskRunningCopyToShow(p.socket, Soon()), AskOutcome::NoListener);
    // The same two paths can be claimed again at once, and the new start holds a lock of its own.
    InstanceStart next = ClaimOrHandOver(p.lock, p.socket, 1000ms);
    EXPECT_EQ(next.outcome, InstanceStart::Outcome::Run);
    ASSERT_TRUE(next.lock);
}
TEST(InstanceLockTest, OtherSettingsOrDisplaysAreIndependent)
{
    TempDir dir;
    InstanceClaim a = InstanceClaim::Try(dir / "a.lock", dir / "a.socket");
    InstanceClaim b = InstanceClaim::Try(dir / "b.lock", dir / "b.socket");
    EXPECT_EQ(a.outcome, Outcome::First);
    EXPECT_EQ(b.outcome, Outcome::First);
    // A deadline of now leaves no time to wait. NoAnswer instead of NoListener shows that the
    // second claim has its own listening socket.
    EXPECT_EQ(AskRunningCopyToShow(dir / "b.socket", Clock::now()), AskOutcome::NoAnswer);
    EXPECT_EQ(a.lock->ListenDescriptor() >= 0 && b.lock->ListenDescriptor() >= 0, true);
}

TEST(InstanceLockTest, ASocketPathTooLongForTheAddressIsReachedThroughTheFolder)
{
    TempDir dir;
    std::string folder = dir.path();
    // Each turn adds 26 characters and makes one level, until the folder alone has at least 150.
    // That is past the 108 bytes Linux gives sun_path, so the full socket path cannot be put into
    // an address.
    while (folder.size() < 150) {
        folder += "/a-rather-long-folder-name";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    }
    const std::string socket = folder + "/x.socket";
    InstanceClaim first = InstanceClaim::Try(folder + "/x.lock", socket);
    ASSERT_EQ(first.outcome, Outcome::First);
    ASSERT_GE(first.lock->ListenDescriptor(), 0);
    EXPECT_TRUE(Exists(socket));
    EXPECT_EQ(AskRunningCopyToShow(socket, Clock::now()), AskOutcome::NoAnswer) << "connected, so listening";
}

TEST(InstanceLockTest, AFolderThatTakesNoLockLetsTheProgramRunUnguarded)
{
    TempDir dir;
    // The folder "missing" is never made, so no lock file can be created in it. The outcome is
    // still Run but with an empty lock, so a caller has to test the lock before using it.
    InstanceStart start = ClaimOrHandOver(dir / "missing/x.lock", dir / "missing/x.socket", 1000ms);
    EXPECT_EQ(start.outcome, InstanceStart::Outcome::Run);
    EXPECT_FALSE(start.lock);
}

// An old version's socket, made and left as a killed copy leaves it.
void LeaveSocket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path longer than sun_path would be cut short here, so this helper is meant for files
    // directly in a short temporary folder.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    // bind makes the socket file, and closing the descriptor does not remove it. What stays is a
    // file with nobody listening behind it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    ::close(fd);
}

TEST(InstanceLockTest, AnOlderVersionsFilesGoOnlyWhenTheyAreItsAndNoCopyOfItRuns)
{
    const uid_t me = ::geteuid();
    {  // Left by an ended copy: both go, nothing else.
        TempDir dir;
        testing::WriteBytes(dir / "Marlune.log", "settings");
        testing::WriteBytes(dir / "Marlune.log.:0.lock", "");
        LeaveSocket(dir / "Marlune.log.:0.socket");
        // This one belongs to display :1. The cleanup is asked about :0 and may touch only the two
        // paths it is given.
        testing::WriteBytes(dir / "Marlune.log.:1.lock", "");
        RemoveLegacyInstanceFiles(dir / "Marlune.log.:0.lock", dir / "Marlune.log.:0.socket", me);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Marlune.log", "Marlune.log.:1.lock"}));
    }
    {  // A copy of that version still runs: it keeps both.
        TempDir dir;
        testing::WriteBytes(dir / "l", "");
        LeaveSocket(dir / "s");
        // Stands in for the running copy and holds the lock until the block ends. A held lock has
        // to spare the socket too, or that copy could no longer be reached.
        testing::ForeignLock held(dir / "l", true);
        RemoveLegacyInstanceFiles(dir / "l", dir / "s", me);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"l", "s"}));
    }
    {  // Not a lock file and a socket of ours: left as they are, never followed.
        TempDir dir;
        TempDir elsewhere;
        testing::WriteBytes(elsewhere / "file", "kept");
        ASSERT_EQ(::symlink((elsewhere / "file").c_str(), (dir / "l").c_str()), 0);
        ASSERT_EQ(::mkdir((dir / "s").c_str(), 0700), 0);
        RemoveLegacyInstanceFiles(dir / "l", dir / "s", me);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"l", "s"}));
        EXPECT_EQ(testing::ReadBytes(elsewhere / "file"), "kept");
        // The link gives way to a real lock file. Now the lock may go, while the folder under the
        // socket's name is still refused, so the type of each path counts separately.
        ASSERT_EQ(::unlink((dir / "l").c_str()), 0);
        testing::WriteBytes(dir / "l", "");
        RemoveLegacyInstanceFiles(dir / "l", dir / "s", me);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"s"}) << "the folder at the socket's name stays";
    }
    if (me == 0) {  // Another account's files.
        TempDir dir;
        testing::WriteBytes(dir / "l", "");
        LeaveSocket(dir / "s");
        // Root is able to delete this file, so what keeps it is the comparison of its owner with
        // `me`. The lock beside it is ours and goes.
        ASSERT_EQ(::chown((dir / "s").c_str(), kOtherUser, kOtherUser), 0);
        RemoveLegacyInstanceFiles(dir / "l", dir / "s", me);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"s"});
        // The call before removed the lock, so it is made anew before being given away. With both
        // files in other hands, both stay.
        testing::WriteBytes(dir / "l", "");
        ASSERT_EQ(::chown((dir / "l").c_str(), kOtherUser, kOtherUser), 0);
        RemoveLegacyInstanceFiles(dir / "l", dir / "s", me);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"l", "s"}));
    }
}

}  // namespace
}  // namespace marlune
