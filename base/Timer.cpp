/*
 * Passes interval changes on to the device, with 0 meaning stopped.
 */
#include "base/Timer.h"

namespace marlune {

Timer::Timer(TimerDevice& device, std::uint32_t intervalMs) : device_(device), interval_(intervalMs)
{
    if (interval_ != 0)
        device_.Start(interval_);
}

void Timer::SetInterval(std::uint32_t intervalMs)
{
    if (intervalMs == interval_)
        return;
    if (intervalMs == 0) {
        device_.Stop();
    } else {
        device_.Start(intervalMs);
    }
    // Set last: if Start throws, the old interval stays.
    interval_ = intervalMs;
}

}  // namespace marlune
