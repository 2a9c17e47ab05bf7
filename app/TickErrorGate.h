#pragma once
// Ticks keep coming while an error box is open (its own message loop delivers
// them, or the tick runs on a thread of its own), so at short intervals a
// failing tick would stack boxes without end. The gate lets one report be
// open at a time; once it is closed, the next failure is reported again. The
// one gate of every front end and thread that ticks.
//
// A report is open for as long as its Open lives: a report shown at once
// lets it go when it returns; one handed to another thread takes it along
// and lets it go when the box is closed, or when the hand-off is dropped,
// or when showing the box failed, so that no failure silences later ones.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

namespace marlune {

class TickErrorGate {
public:
    using Open = std::shared_ptr<void>;
    using Report = std::function<void(std::exception_ptr)>;
    using HandOn = std::function<void(std::exception_ptr, Open)>;

    // Runs the tick; its failure is reported unless a report is open. What
    // the report throws leaves Run, and the report is closed.
    void Run(const std::function<void()>& tick, const Report& report);
    void Run(const std::function<void()>& tick, const HandOn& report);
    // A failure of the tick's work, reported as the tick's own would be. Any thread.
    void Fail(std::exception_ptr error, const HandOn& report);

    bool Reporting() const noexcept { return reporting_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> reporting_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace marlune
