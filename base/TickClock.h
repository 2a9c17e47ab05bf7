#pragma once
// The wake-up of a thread that does nothing but tick: a period that can be
// restarted from any thread, and a way to wake the waiting thread at once.

#include <cstdint>
#include <memory>

namespace marlune {

class TickClock {
public:
    virtual ~TickClock() = default;
    // Counts the period anew from now; 0 stops it. Any thread.
    virtual void Arm(std::uint32_t intervalMs) = 0;
    // Blocks until a period has passed (true) or Interrupt was called (false).
    // Periods that passed while nobody waited make one tick, not several.
    virtual bool Wait() = 0;
    // Any thread: the current or next Wait returns false.
    virtual void Interrupt() noexcept = 0;
};

// Throws OutOfResources when the system has no timer to give.
std::unique_ptr<TickClock> MakePlatformTickClock();

}  // namespace marlune
