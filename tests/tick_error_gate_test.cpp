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

}  // namespace
}  // namespace marlune::testing
