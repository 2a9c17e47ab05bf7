// The tick on its own thread, with the system's real clock: when it ticks,
// what it reads, how it stops, and how its errors come back.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/TickThread.h"
#include "base/TickClock.h"

using namespace marlune;
using namespace std::chrono_literals;

namespace {

// What the ticks saw, for the test's thread to wait on.
class Seen {
public:
    // Entry i of inputs_, threads_ and times_ describes the same tick, because all three are
    // filled under one lock. Any further per-tick record belongs inside the same lock.
    void Tick(const TickInputs& inputs)
    {
        const std::lock_guard lock(mutex_);
        inputs_.push_back(inputs);
        threads_.push_back(std::this_thread::get_id());
        times_.push_back(std::chrono::steady_clock::now());
        changed_.notify_all();
    }
    void Report()
    {
        const std::lock_guard lock(mutex_);
        ++reports_;
        changed_.notify_all();
    }
    // Waits (at most long enough for any machine) until the condition holds.
    template <typename Condition>
    bool WaitFor(Condition condition)
    {
        std::unique_lock lock(mutex_);
        // The condition runs with mutex_ already held, so it must read the public fields directly:
        // calling Ticks() or Reports() from it would lock the same non-recursive mutex again. The
        // result is false if the condition still fails after 20 s.
        return changed_.wait_for(lock, 20s, [&] { return condition(*this); });
    }
    std::size_t Ticks()
    {
        const std::lock_guard lock(mutex_);
        return inputs_.size();
    }
    int Reports()
    {
        const std::lock_guard lock(mutex_);
        return reports_;
    }

    // These fields are public for WaitFor's conditions, which hold the lock, and for checks made
    // after TickThread::Stop, when no tick can write them any more. Elsewhere use the locking
    // getters.
    std::vector<TickInputs> inputs_;
    std::vector<std::thread::id> threads_;
    std::vector<std::chrono::steady_clock::time_point> times_;
    int reports_ = 0;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

// Only the disk and the fon value vary; the rest is fixed, so Inputs("D:", 4) is {"D:", 0, 1, 4,
// 3}.
TickInputs Inputs(const char* disk, std::int32_t fon) { return {disk, 0, 1, fon, 3}; }

}  // namespace

TEST(TickThreadTest, FirstTickComesOneIntervalAfterTheRestartAndReadsWhatWasPublished)
{
    auto clock = MakePlatformTickClock();
    Seen seen;
    // The ticker is declared last and so destroyed first, while the clock and the recorder its
    // callbacks refer to still exist.
    TickThread ticker(
        *clock, [&](const TickInputs& in) { seen.Tick(in); },
        [&](std::exception_ptr, TickErrorGate::Open) { seen.Report(); });
    ticker.Publish(Inputs("D:", 4));
    // Taken before Restart, so the measured span covers the whole interval; taken afterwards, it
    // could come out shorter than 30 ms for a correct tick.
    const auto restarted = std::chrono::steady_clock::now();
    ticker.Restart(30);
    ASSERT_TRUE(seen.WaitFor([](Seen& s) { return s.inputs_.size() >= 2; }));
    ticker.Stop();
    EXPECT_GE(seen.times_[0] - restarted, 30ms);
    EXPECT_EQ(seen.inputs_[0], Inputs("D:", 4));
    EXPECT_NE(seen.threads_[0], std::this_thread::get_id());
    // Compared only after Stop, since a tick landing between the two reads would make the counts
    // differ.
    EXPECT_EQ(ticker.Ticks(), static_cast<int>(seen.Ticks()));
}

TEST(TickThreadTest, NothingTicksBeforeTheFirstRestart)
{
    auto clock = MakePlatformTickClock();
    Seen seen;
    TickThread ticker(
        *clock, [&](const TickInputs& in) { seen.Tick(in); },
        [&](std::exception_ptr, TickErrorGate::Open) { seen.Report(); });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(seen.Ticks(), 0u);
}

TEST(TickThreadTest, EveryTickReadsTheLatestPublishedInputs)
{
    auto clock = MakePlatformTickClock();
    Seen seen;
    TickThread ticker(
        *clock, [&](const TickInputs& in) { seen.Tick(in); },
        [&](std::exception_ptr, TickErrorGate::Open) { seen.Report(); });
    // Published before the restart so that even the first tick carries "C:"; the loop at the end
    // accepts nothing but the two published sets.
    ticker.Publish(Inputs("C:", 0));
    ticker.Restart(2);
    ASSERT_TRUE(seen.WaitFor([](Seen& s) { return !s.inputs_.empty(); }));
    ticker.Publish(Inputs("E:", 16));
    // Ticks that still carry "C:" may come first, so this waits for the newest entry to change.
    // The wait above has made sure that back() has an entry to return.
    ASSERT_TRUE(seen.WaitFor([](Seen& s) { return s.inputs_.back() == Inputs("E:", 16); }));
    ticker.Stop();
    // Never a mixture of the two.
    for (const auto& in : seen.inputs_)
        EXPECT_TRUE(in == Inputs("C:", 0) || in == Inputs("E:", 16));
}

TEST(TickThreadTest, IntervalZeroAndStopEndTheTicks)
{
    auto clock = MakePlatformTickClock();
    Seen seen;
    TickThread ticker(
        *clock, [&](const TickInputs& in) { seen.Tick(in); },
        [&](std::exception_ptr, TickErrorGate::Open) { seen.Report(); });
    ticker.Restart(2);
    ASSERT_TRUE(seen.WaitFor([](Seen& s) { return s.inputs_.size() >= 3; }));
    // Interval 0 ends the ticks but not the ticker: the Restart(2) further down sets it going
    // again.
    ticker.Restart(0);
    std::this_thread::sleep_for(50ms);  // a tick under way at the restart ends meanwhile
    const std::size_t stopped = seen.Ticks();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(seen.Ticks(), stopped);

    ticker.Restart(2);
    ASSERT_TRUE(seen.WaitFor([&](Seen& s) { return s.inputs_.size() > stopped; }));
    ticker.Stop();
    const std::size_t ended = seen.Ticks();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(seen.Ticks(), ended);  // Stop returns once no tick runs any more
}

TEST(TickThreadTest, FailingTicksAreReportedOneAtATimeAndTickingGoesOn)
{
    auto clock = MakePlatformTickClock();
    Seen seen;
    std::exception_ptr first;
    std::mutex heldMutex;
    // Holding this keeps the report open. It and first are shared between the error callback and
    // the test's thread, hence heldMutex.
    TickErrorGate::Open held;
    TickThread ticker(
        *clock,
        [&](const TickInputs& in) {
            seen.Tick(in);
            throw std::runtime_error("I/O error 21");
        },
        [&](std::exception_ptr error, TickErrorGate::Open open) {
            const std::lock_guard lock(heldMutex);
            if (!first)
                first = error;
            // Moved out of the parameter, which would otherwise be destroyed with the call and so
            // end the report before the test has seen later failures held back.
            held = std::move(open);
            seen.Report();
        });
    ticker.Restart(2);
    // The report stays open: later failures are not reported on top of it.
    ASSERT_TRUE(seen.WaitFor([](Seen& s) { return s.inputs_.size() >= 5; }));
    EXPECT_EQ(seen.Reports(), 1);
    {
        // The block ends before the next wait because the callback takes heldMutex before it calls
        // Report: still holding it there would block the second report until the wait timed out.
        const std::lock_guard lock(heldMutex);
        held.reset();  // the box is closed
    }
    // Equality is enough, as the second report stores its own Open in held and so keeps a third
    // from coming.
    ASSERT_TRUE(seen.WaitFor([](Seen& s) { return s.reports_ == 2; }));
    ticker.Stop();
    ASSERT_TRUE(first);
    try {
        std::rethrow_exception(first);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "I/O error 21");
    }
}

TEST(TickClockTest, InterruptWakesTheWaitWithoutATick)
{
    auto clock = MakePlatformTickClock();
    clock->Arm(60000);
    std::thread waker([&] {
        // The pause makes it likely that Wait has already begun, but the result does not depend on
        // it, since an early interrupt is kept too.
        std::this_thread::sleep_for(20ms);
        clock->Interrupt();
    });
    EXPECT_FALSE(clock->Wait());
    waker.join();
    // An interrupt before the wait is not lost either.
    clock->Interrupt();
    EXPECT_FALSE(clock->Wait());
    clock->Arm(1);
    EXPECT_TRUE(clock->Wait());
}

TEST(TickClockTest, ARestartForgetsAPeriodThatPassedBeforeIt)
{
    auto clock = MakePlatformTickClock();
    clock->Arm(1);
    std::this_thread::sleep_for(30ms);  // periods pass with nobody waiting
    // If a period from Arm(1) survived this call, the Wait below would return true at once. With
    // the new long period only the interrupt after 50 ms can end it, which gives false.
    clock->Arm(60000);
    std::thread waker([&] {
        std::this_thread::sleep_for(50ms);
        clock->Interrupt();
    });
    EXPECT_FALSE(clock->Wait());  // no tick left over from the old count
    waker.join();
}
