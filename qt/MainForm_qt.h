#pragma once
// The main window: the controls built from the window description, the
// timer, and the wiring of every event to its handler, each guarded so an
// error shows in the error box and the program goes on.

#include <QPushButton>
#include <QBasicTimer>
#include <QWidget>

#include <array>
#include <memory>

#include "app/MainWindow.h"
#include "app/WindowDescription.h"
#include "app/TickErrorGate.h"
#include "base/Timer.h"
#include "disk/DriveMap.h"
#include "qt/Boxes_qt.h"
#include "qt/ComboBox_qt.h"
#include "qt/Screen_qt.h"

namespace marlune::qt {

class MainForm final : public QWidget, private TimerDevice {
public:
    // Builds the window and its controls, starts the timer, then runs the
    // creation handler. Nothing is shown.
    explicit MainForm(Boxes& boxes);
    ~MainForm() override;

    // Minimized, with a taskbar entry and no visible window.
    void ShowAtStart();

    ComboBox& List(ListId id) { return *lists_[static_cast<std::size_t>(id)]; }
    QPushButton& AboutButton() { return *button_; }
    OverlayScreen& Overlay() { return screen_; }
    // The running timer's interval in milliseconds; -1 while it is stopped.
    int TickInterval() const { return timer_.isActive() ? interval_ : -1; }
    int Ticks() const noexcept { return ticks_; }

protected:
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // TimerDevice
    void Start(std::uint32_t intervalMs) override;
    void Stop() noexcept override;

    template <typename Handler>
    void Guarded(Handler handler);
    void Tick();
    void BuildControls(double dpi);
    void ShowDriveMounts(const DriveMounts& mounts);
    void Centre();

    Boxes& boxes_;
    std::array<ComboBox*, 6> lists_{};  // drive, unit, used or free, background, text colour, interval
    QPushButton* button_ = nullptr;
    // The tick comes straight from the event loop, without a signal between.
    QBasicTimer timer_;
    int interval_ = 0;

    OverlayScreen screen_;
    std::unique_ptr<SpaceQuery> drives_;
    std::unique_ptr<FileSystem> files_;
    std::unique_ptr<RegionalSettings> regional_;
    std::unique_ptr<Timer> tickTimer_;
    std::unique_ptr<MainWindow> form_;

    TickErrorGate tickErrors_;
    bool placed_ = false;
    int ticks_ = 0;
};

}  // namespace marlune::qt
