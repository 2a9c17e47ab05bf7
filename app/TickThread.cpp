/*
 * Runs the ticks on a dedicated thread: when the clock's wait succeeds, Run copies the last
 * published inputs and passes them to the tick through the error gate. Publish and Run share the
 * inputs under the mutex, while Restart and Stop act on the clock.
 */
#include "app/TickThread.h"

namespace marlune {

// thread_ is declared last, so Run starts with the other members already built.
TickThread::TickThread(TickClock& clock, Tick tick, Report report)
    : clock_(clock), tick_(std::move(tick)), report_(std::move(report)), thread_([this] { Run(); })
{
}

TickThread::~TickThread() { Stop(); }

void TickThread::Publish(TickInputs inputs)
{
    const std::lock_guard lock(mutex_);
    inputs_ = std::move(inputs);
}

void TickThread::Restart(std::uint32_t intervalMs) { clock_.Arm(intervalMs); }

void TickThread::Stop() noexcept
{
    // Set before the interrupt, so that the woken loop sees it.
    stopping_.store(true);
    clock_.Interrupt();
    if (thread_.joinable())
        thread_.join();
}

void TickThread::Run()
{
    TickInputs inputs;
    while (!stopping_.load()) {
        if (!clock_.Wait())
            continue;  // woken: Stop, checked above
        {
            // Copied, so that Publish never has to wait for a running tick.
            const std::lock_guard lock(mutex_);
            inputs = inputs_;
        }
        ticks_.fetch_add(1);
        try {
            errors_.Run([this, &inputs] { tick_(inputs); },
                        TickErrorGate::HandOn([this](std::exception_ptr error, TickErrorGate::Open open) {
                            if (!stopping_.load())
                                report_(std::move(error), std::move(open));
                        }));
        } catch (...) {
            // A report that could not be handed on is closed; the next failure tries again.
        }
    }
}

}  // namespace marlune
