#include "app/TickErrorGate.h"

namespace marlune {

void TickErrorGate::Run(const std::function<void()>& tick, const Report& report)
{
    Run(tick, HandOn([&report](std::exception_ptr error, Open) { report(std::move(error)); }));
}

void TickErrorGate::Run(const std::function<void()>& tick, const HandOn& report)
{
    try {
        tick();
    } catch (...) {
        Fail(std::current_exception(), report);
    }
}

void TickErrorGate::Fail(std::exception_ptr error, const HandOn& report)
{
    if (reporting_->exchange(true))
        return;
    // The flag outlives the gate in a report still on its way.
    Open open(nullptr, [flag = reporting_](void*) { flag->store(false); });
    report(std::move(error), std::move(open));
}

}  // namespace marlune
