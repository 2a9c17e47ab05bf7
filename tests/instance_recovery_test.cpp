// A running copy that cannot tidy up, stopped or killed outright, and
// whatever a start finds in the way at the lock's or the socket's place: none
// of it stops the next start, and nothing in the way is ever followed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "app/InstanceLock_posix.h"
#include "support/InstancePaths.h"
#include "support/TempDir.h"

namespace marlune {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Outcome = InstanceClaim::Outcome;
using Paths = testing::InstancePaths;
using testing::Exists;
using testing::Soon;
using testing::TempDir;

// A child process that takes the lock and the socket first, then stops
// itself (stop) or waits to be killed; -1 when it did not get them first.
pid_t ForkRunningCopy(const Paths& p, bool stop)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        InstanceClaim claim = InstanceClaim::Try(p.lock, p.socket);
        const char said = claim.outcome == Outcome::First ? 'y' : 'n';
        (void)!::write(ready[1], &said, 1);
        if (stop)
            ::raise(SIGSTOP);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char said = 0;
    const bool first = child > 0 && ::read(ready[0], &said, 1) == 1 && said == 'y';
    ::close(ready[0]);
    if (!first && child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return first ? child : -1;
}

TEST(InstanceLockTest, AStoppedCopyIsReportedWithItsPidEveryTimeNeverWaitedForLonger)
{
    Paths p;
    const pid_t child = ForkRunningCopy(p, true);
    ASSERT_GT(child, 0);
    // More than its queue holds: the later ones find the queue full.
    for (int start = 0; start < 12; ++start) {
        const auto t0 = Clock::now();
        InstanceStart s = ClaimOrHandOver(p.lock, p.socket, 200ms);
        const auto took = Clock::now() - t0;
        EXPECT_EQ(s.outcome, InstanceStart::Outcome::NoAnswer) << "start " << start;
        EXPECT_EQ(s.runningPid, child) << "start " << start;
        EXPECT_FALSE(s.lock);
        EXPECT_LT(took, 2s) << "start " << start << " waited";
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    InstanceStart after = ClaimOrHandOver(p.lock, p.socket, 200ms);
    EXPECT_EQ(after.outcome, InstanceStart::Outcome::Run);
    EXPECT_TRUE(after.lock) << "the killed copy's lock and full socket stopped the next start";
    ASSERT_EQ(AskRunningCopyToShow(p.socket, Clock::now()), AskOutcome::NoAnswer) << "a fresh, empty queue";
}

TEST(InstanceLockTest, ACopyKilledOutrightLeavesNothingThatStopsTheNextStart)
{
    Paths p;
    const pid_t child = ForkRunningCopy(p, false);
    ASSERT_GT(child, 0);
    EXPECT_EQ(InstanceClaim::Try(p.lock, p.socket).outcome, Outcome::Running);

    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(Exists(p.socket)) << "the killed copy had no chance to tidy up";
    EXPECT_EQ(AskRunningCopyToShow(p.socket, Soon()), AskOutcome::NoListener);

    const auto t0 = Clock::now();
    InstanceStart next = ClaimOrHandOver(p.lock, p.socket, 1000ms);
    EXPECT_LT(Clock::now() - t0, 200ms);
    ASSERT_TRUE(next.lock);
    EXPECT_EQ(next.outcome, InstanceStart::Outcome::Run);
    EXPECT_EQ(RunningCopyPid(p.lock), ::getpid());
    ASSERT_EQ(AskRunningCopyToShow(p.socket, Clock::now()), AskOutcome::NoAnswer)
        << "the stale socket was replaced by a listening one";
    EXPECT_EQ(next.lock->TakeRequests(), 0);
}

// What a start finds in the way at the lock's or the socket's place.
enum class InTheWay { Link, EmptyFolder, FullFolder, Fifo, File };

void Put(InTheWay what, const std::string& path, const std::string& target)
{
    switch (what) {
    case InTheWay::Link: ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0); break;
    case InTheWay::EmptyFolder: ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); break;
    case InTheWay::FullFolder:
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        testing::WriteBytes(path + "/inside", "x");
        break;
    case InTheWay::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    case InTheWay::File: testing::WriteBytes(path, "not a socket"); break;
    }
}

TEST(InstanceLockTest, WhateverStandsAtTheLocksOrSocketsPlaceIsClearedNeverFollowed)
{
    const InTheWay all[] = {InTheWay::Link, InTheWay::EmptyFolder, InTheWay::FullFolder, InTheWay::Fifo,
                            InTheWay::File};
    for (const bool atLock : {true, false}) {
        for (const InTheWay what : all) {
            if (atLock && what == InTheWay::File)
                continue;  // a regular file there is the lock file itself
            const std::string label = std::string(atLock ? "lock" : "socket") + " " + std::to_string(int(what));
            Paths p;
            TempDir elsewhere;
            const std::string target = elsewhere / "target";
            Put(what, atLock ? p.lock : p.socket, target);
            InstanceClaim first = InstanceClaim::Try(p.lock, p.socket);
            ASSERT_EQ(first.outcome, Outcome::First) << label;
            EXPECT_FALSE(Exists(target)) << label << ": followed the link";
            struct stat lock {
            }, socket{};
            ASSERT_EQ(::lstat(p.lock.c_str(), &lock), 0) << label;
            EXPECT_TRUE(S_ISREG(lock.st_mode)) << label;
            ASSERT_EQ(::lstat(p.socket.c_str(), &socket), 0) << label;
            EXPECT_TRUE(S_ISSOCK(socket.st_mode)) << label;
            EXPECT_EQ(InstanceClaim::Try(p.lock, p.socket).outcome, Outcome::Running) << label;
            EXPECT_EQ(AskRunningCopyToShow(p.socket, Clock::now()), AskOutcome::NoAnswer) << label;
        }
    }

    // A link to a listening socket is not asked: it could lead anywhere.
    Paths real;
    InstanceClaim running = InstanceClaim::Try(real.lock, real.socket);
    ASSERT_EQ(running.outcome, Outcome::First);
    Paths linked;
    ASSERT_EQ(::symlink(real.socket.c_str(), linked.socket.c_str()), 0);
    EXPECT_EQ(AskRunningCopyToShow(linked.socket, Clock::now()), AskOutcome::NoListener);
}
}  // namespace
}  // namespace marlune
