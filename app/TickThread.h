#pragma once
// The tick on a thread of its own, so that a tick costs a wake-up and its
// own work rather than a pass through the window's event loop. The window's
// thread publishes a copy of what the tick reads whenever it changes; the
// tick never reads the controls. The clock counts from the last restart, so
// the first tick comes one interval after the window set it, and a new
// interval is a restart. An error that escapes a tick is handed to the
// report through the tick error gate, one at a time: until the report lets
// its Open go, later failures are not reported again, as with a box that is
// already open. After Stop no tick runs and none is reported.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "app/TickErrorGate.h"
#include "app/TickRules.h"
#include "base/TickClock.h"

namespace marlune {

class TickThread {
public:
    // Both run on the tick thread; tick may throw, report must not.
    using Tick = std::function<void(const TickInputs&)>;
    using Report = TickErrorGate::HandOn;

    // Starts the thread; nothing ticks until the first Restart.
    TickThread(TickClock& clock, Tick tick, Report report);
    ~TickThread();
    TickThread(const TickThread&) = delete;
    TickThread& operator=(const TickThread&) = delete;

    void Publish(TickInputs inputs);
    // Counts anew with this interval from now; 0 stops the ticks.
    void Restart(std::uint32_t intervalMs);
    // Ends the thread; returns once no tick runs any more.
    void Stop() noexcept;

    int Ticks() const noexcept { return ticks_.load(); }

private:
    void Run();

    TickClock& clock_;
    Tick tick_;
    Report report_;
    std::mutex mutex_;
    TickInputs inputs_;  // guarded by mutex_
    std::atomic<bool> stopping_{false};
    TickErrorGate errors_;  // on the tick thread
    std::atomic<int> ticks_{0};
    std::thread thread_;
};

}  // namespace marlune
