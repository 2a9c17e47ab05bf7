// One running copy per settings file and display: the names copies meet by,
// and the lock and socket on real files, with real processes killed outright.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "app/InstanceLock_posix.h"
#include "app/InstanceNames.h"
#include "support/TempDir.h"

namespace marlune {
namespace {

using namespace std::chrono_literals;
using Outcome = InstanceClaim::Outcome;
using testing::Exists;
using testing::TempDir;

TEST(InstanceNamesTest, DisplayKeyDropsTheScreenAndEscapesWhatNoFileNameTakes)
{
    struct Case {
        const char* display;
        const char* key;
    };
    const Case cases[] = {
        {":1", ":1"},
        {":1.0", ":1"},
        {":1.2", ":1"},
        {"localhost:10.0", "localhost:10"},
        {"host.example:0", "host.example:0"},
        {"/tmp/launch-x/org.x:0", "%2Ftmp%2Flaunch-x%2Forg.x:0"},
        {"a b", "a%20b"},
        {"", "none"},
        {nullptr, "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayKey(c.display), c.key) << (c.display ? c.display : "(unset)");
    EXPECT_EQ(InstanceLockPath("/h/.config/marlune/Marlune.log", ":1"), "/h/.config/marlune/Marlune.log.:1.lock");
    EXPECT_EQ(InstanceSocketPath("/h/.config/marlune/Marlune.log", ":1"),
              "/h/.config/marlune/Marlune.log.:1.socket");
}

TEST(InstanceNamesTest, MutexNameIsTheSameForEverySpellingOfOnePathOnly)
{
    const std::string name = InstanceMutexName("c:\\Marlune.log");
    EXPECT_EQ(name.rfind("Local\\Marlune-", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("Local\\Marlune-").size() + 16);
    EXPECT_EQ(name.find('\\', 6), std::string::npos) << "a second backslash would name a folder: " << name;
    EXPECT_EQ(InstanceMutexName("C:\\MARLUNE.LOG"), name);
    EXPECT_EQ(InstanceMutexName("c:/Marlune.log"), name);
    EXPECT_NE(InstanceMutexName("c:\\Marlune.log2"), name);
    EXPECT_NE(InstanceMutexName("d:\\Marlune.log"), name);
    EXPECT_NE(InstanceMutexName("C:\\Users\\a\\AppData\\Roaming\\Marlune\\Marlune.log"), name);
}

struct Paths {
    TempDir dir;
    std::string lock = dir / "Marlune.log.:1.lock";
    std::string socket = dir / "Marlune.log.:1.socket";
};

TEST(InstanceLockTest, TheFirstHoldsTheLockTheNextIsToldAndAsksUntilTheFirstEnds)
{
    Paths p;
    InstanceClaim first = InstanceClaim::Try(p.lock, p.socket);
    ASSERT_EQ(first.outcome, Outcome::First);
    ASSERT_GE(first.lock->ListenDescriptor(), 0);
    struct stat st{};
    ASSERT_EQ(::stat(p.socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // flock belongs to the open file, so a second open in this process is
    // held off exactly as another process would be.
    EXPECT_EQ(InstanceClaim::Try(p.lock, p.socket).outcome, Outcome::Running);
    EXPECT_EQ(first.lock->TakeRequests(), 0);
    EXPECT_TRUE(AskRunningCopyToShow(p.socket));
    EXPECT_TRUE(AskRunningCopyToShow(p.socket));
    EXPECT_EQ(first.lock->TakeRequests(), 2);
    EXPECT_EQ(first.lock->TakeRequests(), 0);

    const auto t0 = std::chrono::steady_clock::now();
    InstanceStart second = ClaimOrHandOver(p.lock, p.socket, 800ms);
    EXPECT_TRUE(second.handedOver);
    EXPECT_FALSE(second.lock);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms) << "a listening copy answers at once";
    EXPECT_EQ(first.lock->TakeRequests(), 1);

    first.lock.reset();
    EXPECT_FALSE(Exists(p.socket)) << "an orderly end takes its socket away";
    EXPECT_FALSE(AskRunningCopyToShow(p.socket));
    InstanceStart next = ClaimOrHandOver(p.lock, p.socket, 800ms);
    EXPECT_FALSE(next.handedOver);
    ASSERT_TRUE(next.lock);
}

TEST(InstanceLockTest, OtherSettingsOrDisplaysAreIndependent)
{
    TempDir dir;
    InstanceClaim a = InstanceClaim::Try(dir / "Marlune.log.:1.lock", dir / "Marlune.log.:1.socket");
    InstanceClaim b = InstanceClaim::Try(dir / "Marlune.log.:2.lock", dir / "Marlune.log.:2.socket");
    TempDir other;
    InstanceClaim c = InstanceClaim::Try(other / "Marlune.log.:1.lock", other / "Marlune.log.:1.socket");
    EXPECT_EQ(a.outcome, Outcome::First);
    EXPECT_EQ(b.outcome, Outcome::First);
    EXPECT_EQ(c.outcome, Outcome::First);
    ASSERT_TRUE(AskRunningCopyToShow(dir / "Marlune.log.:2.socket"));
    EXPECT_EQ(a.lock->TakeRequests(), 0);
    EXPECT_EQ(c.lock->TakeRequests(), 0);
    EXPECT_EQ(b.lock->TakeRequests(), 1);
}

TEST(InstanceLockTest, ACopyKilledOutrightLeavesNothingThatStopsTheNextStart)
{
    Paths p;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        InstanceClaim claim = InstanceClaim::Try(p.lock, p.socket);
        const char said = claim.outcome == Outcome::First ? 'y' : 'n';
        (void)!::write(ready[1], &said, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(said, 'y');
    EXPECT_EQ(InstanceClaim::Try(p.lock, p.socket).outcome, Outcome::Running);

    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(Exists(p.socket)) << "the killed copy had no chance to tidy up";
    EXPECT_FALSE(AskRunningCopyToShow(p.socket)) << "nobody listens on the dead copy's socket";

    const auto t0 = std::chrono::steady_clock::now();
    InstanceStart next = ClaimOrHandOver(p.lock, p.socket, 800ms);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 200ms);
    ASSERT_TRUE(next.lock);
    EXPECT_FALSE(next.handedOver);
    ASSERT_TRUE(AskRunningCopyToShow(p.socket)) << "the stale socket was replaced by a listening one";
    EXPECT_EQ(next.lock->TakeRequests(), 1);
}

TEST(InstanceLockTest, ASocketPathTooLongForTheAddressIsReachedThroughTheFolder)
{
    TempDir dir;
    std::string folder = dir.path();
    while (folder.size() < 150) {
        folder += "/a-rather-long-folder-name";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    }
    const std::string socket = folder + "/Marlune.log.:1.socket";
    InstanceClaim first = InstanceClaim::Try(folder + "/Marlune.log.:1.lock", socket);
    ASSERT_EQ(first.outcome, Outcome::First);
    ASSERT_GE(first.lock->ListenDescriptor(), 0);
    EXPECT_TRUE(Exists(socket));
    EXPECT_TRUE(AskRunningCopyToShow(socket));
    EXPECT_EQ(first.lock->TakeRequests(), 1);
}

TEST(InstanceLockTest, ALockThatCannotBeMadeLetsTheProgramRunUnguarded)
{
    TempDir dir;
    // The lock's place taken by a folder: no lock file can be opened.
    ASSERT_EQ(::mkdir((dir / "Marlune.log.:1.lock").c_str(), 0700), 0);
    InstanceStart start = ClaimOrHandOver(dir / "Marlune.log.:1.lock", dir / "Marlune.log.:1.socket", 800ms);
    EXPECT_FALSE(start.handedOver);
    EXPECT_FALSE(start.lock);
}

}  // namespace
}  // namespace marlune
