#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "app/TickErrorGate.h"

namespace marlune::testing {
namespace {

TEST(TickErrorGate, FailuresWhileAReportIsOpenAreNotReportedAgain)
{
    // While the box is open its loop delivers more ticks, all failing: none
    // gets a box of its own. Once it is closed, the next failure does.
    TickErrorGate gate;
    int reports = 0, nested = 0;
    const std::function<void()> failingTick = [&] {
        if (const TickErrorGate::Open open = gate.Enter()) {
            ++reports;
            for (; nested < 5; ++nested)
                failingTick();
        }
    };
    failingTick();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(nested, 5);
    failingTick();
    EXPECT_EQ(reports, 2);
}

TEST(TickErrorGate, AReportHandedOnStaysOpenUntilItIsDoneWith)
{
    // A tick on a thread of its own hands the error to the window's thread:
    // the report is open until that side lets it go, and only then.
    TickErrorGate gate;
    std::vector<TickErrorGate::Open> queued;
    queued.push_back(gate.Enter());
    ASSERT_TRUE(queued.back());
    EXPECT_FALSE(gate.Enter());
    queued.clear();  // the box was closed
    EXPECT_TRUE(gate.Enter());
}

TEST(TickErrorGate, AReportThatCouldNotBeShownSilencesNoLaterFailure)
{
    // The box itself fails, once shown at once and once in a queued call
    // that is done with: both times the next failure is reported again.
    TickErrorGate gate;
    EXPECT_THROW(
        {
            const TickErrorGate::Open open = gate.Enter();
            throw std::runtime_error("no box");
        },
        std::runtime_error);
    std::function<void()> onTheWindowsThread = [open = gate.Enter()] { throw std::runtime_error("no box"); };
    EXPECT_FALSE(gate.Enter());
    EXPECT_THROW(onTheWindowsThread(), std::runtime_error);
    onTheWindowsThread = nullptr;  // the queued call is done with, as it failed
    EXPECT_TRUE(gate.Enter());
}

}  // namespace
}  // namespace marlune::testing
