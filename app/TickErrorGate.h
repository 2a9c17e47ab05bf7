#pragma once
// Ticks keep coming while an error box is open (its own message loop delivers
// them, or the tick runs on a thread of its own), so at short intervals a
// failing tick would stack boxes without end. The gate lets one report be
// open at a time; once it is closed, the next failure is reported again. The
// one gate of every front end and thread that ticks.

#include <atomic>
#include <memory>

namespace marlune {

class TickErrorGate {
public:
    // A report is open for as long as its Open lives: a box shown at once
    // lets it go when it returns, one handed to another thread when it is
    // closed, dropped or could not be shown; no failure silences later ones.
    using Open = std::shared_ptr<void>;

    // An Open for a new report, or none while one is open. Any thread.
    Open Enter()
    {
        if (reporting_->exchange(true))
            return nullptr;
        // The flag outlives the gate in a report still on its way.
        return Open(reporting_.get(), [flag = reporting_](void*) { flag->store(false); });
    }

private:
    std::shared_ptr<std::atomic<bool>> reporting_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace marlune
