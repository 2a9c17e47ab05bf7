/*
 * Builds the timer before the window, because the window's settings targets refer to *timer_; even
 * a failed start must therefore leave a Timer object behind.
 */
#include "app/WindowCore.h"

#include "app/WindowDescription.h"

namespace marlune {

WindowCore::WindowCore(const FrontEndPieces& pieces, PlatformServices services)
    : showError_(pieces.showError), services_(std::move(services))
{
    try {
        timer_ = std::make_unique<Timer>(pieces.timerDevice, kDescriptionInterval);
    } catch (...) {
        showError_(std::current_exception());
        // Interval 0 makes Ticking() return false.
        timer_ = std::make_unique<Timer>(pieces.timerDevice, 0);
    }
    window_ = std::make_unique<MainWindow>(
        SettingsTargets{pieces.lists, *timer_},
        WindowServices{*services_.drives, *services_.files, pieces.messages, services_.settingsPath});
}

}  // namespace marlune
