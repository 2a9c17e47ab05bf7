#pragma once
// The refresh timer. Its interval rule lives here; the platform only starts
// and stops a real timer.

#include <cstdint>

namespace marlune {

class TimerDevice {
public:
    virtual ~TimerDevice() = default;
    // (Re)starts counting from now with this period; throws OutOfResources
    // when the system has no timer to give.
    virtual void Start(std::uint32_t intervalMs) = 0;
    virtual void Stop() noexcept = 0;
};

class Timer {
public:
    // Starts counting at once with the given interval (0: not running).
    Timer(TimerDevice& device, std::uint32_t intervalMs);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    std::uint32_t Interval() const noexcept { return interval_; }
    // The same value changes nothing; another restarts the count; 0 stops.
    void SetInterval(std::uint32_t intervalMs);

private:
    TimerDevice& device_;
    std::uint32_t interval_;
};

}  // namespace marlune
