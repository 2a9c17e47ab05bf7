#pragma once
// Ticks keep coming while an error box is open (its own message loop delivers
// them), so at short intervals a failing tick would stack boxes without end.
// The gate lets one report be open at a time; once it is closed, the next
// failure is reported again.

#include <exception>
#include <functional>

namespace marlune {

class TickErrorGate {
public:
    void Run(const std::function<void()>& tick, const std::function<void(std::exception_ptr)>& report);
    bool Reporting() const noexcept { return reporting_; }

private:
    bool reporting_ = false;
};

}  // namespace marlune
