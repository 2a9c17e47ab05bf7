#include "base/TickClock.h"

#include <sys/timerfd.h>

#include <atomic>
#include <cerrno>

#include "base/Exceptions.h"
#include "base/FileDescriptor_posix.h"

namespace marlune {

namespace {

// One timerfd: the wait is a single blocking read, and the kernel keeps the
// period exact whatever the tick costs. An interrupt makes the timer expire
// at once and says so in a flag, so no second descriptor is polled.
class TimerFdClock final : public TickClock {
public:
    TimerFdClock() : timer_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC))
    {
        if (timer_.get() < 0)
            throw OutOfResources(kNotEnoughTimers);
    }

    void Arm(std::uint32_t intervalMs) override
    {
        const timespec period{static_cast<time_t>(intervalMs / 1000), static_cast<long>(intervalMs % 1000) * 1000000L};
        if (!Set({period, period}))
            throw OutOfResources(kNotEnoughTimers);
    }

    bool Wait() override
    {
        for (;;) {
            std::uint64_t count = 0;
            const ssize_t n = ::read(timer_.get(), &count, sizeof count);
            if (interrupted_.exchange(false))
                return false;
            if (n == static_cast<ssize_t>(sizeof count) && count > 0)
                return true;
            if (n < 0 && errno != EINTR)
                return false;
        }
    }

    void Interrupt() noexcept override
    {
        interrupted_.store(true);
        // The earliest expiry there is; the next Arm counts afresh.
        Set({{0, 0}, {0, 1}});
    }

private:
    bool Set(const itimerspec& when) noexcept { return ::timerfd_settime(timer_.get(), 0, &when, nullptr) == 0; }

    FileDescriptor timer_;
    std::atomic<bool> interrupted_{false};
};

}  // namespace

std::unique_ptr<TickClock> MakePlatformTickClock() { return std::make_unique<TimerFdClock>(); }

}  // namespace marlune
