#pragma once
// What both front ends build under their main window: the platform's drive
// queries, files and regional settings, the refresh timer and the window's
// behaviour over them, made in the one order that works, and the guard every
// event runs under. A front end supplies only its own pieces: the lists, the
// message box, the timer device, where errors are shown, and the platform's
// services. The tick is the front end's own (who paints, on which thread,
// and how its errors reach the box differ), over the drives and regional
// settings kept here.

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "app/MainWindow.h"
#include "disk/RegionalSettings.h"

namespace marlune {

struct PlatformServices {
    std::unique_ptr<SpaceQuery> drives;
    std::unique_ptr<FileSystem> files;
    std::unique_ptr<RegionalSettings> regional;
    std::string settingsPath;
};

struct FrontEndPieces {
    PerList<ComboList*> lists;
    MessageDialog& messages;
    TimerDevice& timerDevice;
    std::function<void(std::exception_ptr)> showError;  // the error box
};

class WindowCore {
public:
    // Starts the timer at the description's interval; a system with no timer
    // to give shows the error and leaves the timer stopped.
    WindowCore(const FrontEndPieces& pieces, PlatformServices services);
    WindowCore(const WindowCore&) = delete;
    WindowCore& operator=(const WindowCore&) = delete;

    MainWindow& Window() noexcept { return *window_; }
    // Whether the timer runs: a stopped one paints nothing, not even at start.
    bool Ticking() const noexcept { return timer_->Interval() != 0; }
    const SpaceQuery& Drives() const noexcept { return *services_.drives; }
    const RegionalSettings& Regional() const noexcept { return *services_.regional; }

    // Runs an event's handler; what it throws shows in the error box and the
    // program goes on.
    template <typename Handler>
    void Guarded(Handler handler)
    {
        try {
            handler();
        } catch (...) {
            showError_(std::current_exception());
        }
    }

private:
    std::function<void(std::exception_ptr)> showError_;
    PlatformServices services_;
    std::unique_ptr<Timer> timer_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace marlune
