#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/TickErrorGate.h"

namespace marlune::testing {
namespace {

void FailingTick() { throw std::runtime_error("Canvas does not allow drawing"); }

TEST(TickErrorGate, FailuresDuringAnOpenReportAreNotReportedAgain)
{
    TickErrorGate gate;
    std::vector<std::string> reports;
    int nestedTicks = 0;
    std::function<void(std::exception_ptr)> report = [&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            reports.emplace_back(ex.what());
        }
        // While the box is open its loop delivers more ticks, all failing.
        for (int i = 0; i < 5; ++i) {
            ++nestedTicks;
            gate.Run(FailingTick, report);
        }
    };

    gate.Run(FailingTick, report);
    EXPECT_EQ(reports, std::vector<std::string>{"Canvas does not allow drawing"});
    EXPECT_EQ(nestedTicks, 5);
    EXPECT_FALSE(gate.Reporting());

    // Once the box is closed, the next failing tick reports again.
    gate.Run(FailingTick, report);
    EXPECT_EQ(reports.size(), 2u);
}

TEST(TickErrorGate, GoodTicksRunAndReportNothing)
{
    TickErrorGate gate;
    int ticks = 0, reports = 0;
    for (int i = 0; i < 3; ++i)
        gate.Run([&] { ++ticks; }, [&](std::exception_ptr) { ++reports; });
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(reports, 0);
}

TEST(TickErrorGate, GoodTicksRunWhileAReportIsOpen)
{
    TickErrorGate gate;
    int goodTicks = 0;
    gate.Run(FailingTick, [&](std::exception_ptr) { gate.Run([&] { ++goodTicks; }, [](std::exception_ptr) {}); });
    EXPECT_EQ(goodTicks, 1);
}

TEST(TickErrorGate, AReportHandedOnStaysOpenUntilItIsDoneWith)
{
    // A tick on a thread of its own hands the error to the window's thread:
    // the report is open until that side lets it go, and only then.
    TickErrorGate gate;
    std::vector<TickErrorGate::Open> queued;
    int reports = 0;
    const TickErrorGate::HandOn handOn = [&](std::exception_ptr, TickErrorGate::Open open) {
        ++reports;
        queued.push_back(std::move(open));
    };
    gate.Run(FailingTick, handOn);
    gate.Run(FailingTick, handOn);
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(gate.Reporting());
    queued.clear();  // the box was closed
    gate.Fail(std::make_exception_ptr(std::runtime_error("late")), handOn);
    EXPECT_EQ(reports, 2);
}

TEST(TickErrorGate, AReportThatCouldNotBeShownSilencesNoLaterFailure)
{
    // The box itself fails, once shown at once and once handed on: both
    // times the next failing tick is reported again.
    TickErrorGate gate;
    int attempts = 0;
    EXPECT_THROW(gate.Run(FailingTick, TickErrorGate::Report([&](std::exception_ptr) {
                              ++attempts;
                              throw std::runtime_error("no box");
                          })),
                 std::runtime_error);
    EXPECT_FALSE(gate.Reporting());

    std::function<void()> onTheWindowsThread;
    gate.Run(FailingTick, TickErrorGate::HandOn([&](std::exception_ptr, TickErrorGate::Open open) {
                 onTheWindowsThread = [&attempts, open] {
                     ++attempts;
                     throw std::runtime_error("no box");
                 };
             }));
    EXPECT_TRUE(gate.Reporting());
    EXPECT_THROW(onTheWindowsThread(), std::runtime_error);
    onTheWindowsThread = nullptr;  // the queued call is done with, as it failed
    EXPECT_FALSE(gate.Reporting());
    gate.Run(FailingTick, TickErrorGate::Report([&](std::exception_ptr) { ++attempts; }));
    EXPECT_EQ(attempts, 3);
}

}  // namespace
}  // namespace marlune::testing
