#include "app/TickErrorGate.h"

namespace marlune {

void TickErrorGate::Run(const std::function<void()>& tick, const std::function<void(std::exception_ptr)>& report)
{
    std::exception_ptr error;
    try {
        tick();
    } catch (...) {
        error = std::current_exception();
    }
    if (!error || reporting_)
        return;
    reporting_ = true;
    try {
        report(error);
    } catch (...) {
        reporting_ = false;
        throw;
    }
    reporting_ = false;
}

}  // namespace marlune
