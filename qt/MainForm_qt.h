#pragma once
// The main window: the controls built from the window description, the
// timer, and the wiring of every event to its handler, each guarded so an
// error shows in the error box and the program goes on.

#include <QPushButton>
#include <QWidget>

#include <array>
#include <memory>

#include "app/WindowCore.h"
#include "app/WindowDescription.h"
#include "base/Timer.h"
#include "qt/Boxes_qt.h"
#include "qt/ComboBox_qt.h"
#include "qt/Screen_qt.h"
#include "qt/ThreadedTick_qt.h"

namespace marlune::qt {

class MainForm final : public QWidget {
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
    int TickInterval() const { return tick_->Interval(); }
    int Ticks() const noexcept { return tick_->Ticks(); }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls(double dpi);
    void ShowDrivePlaces();
    void Centre();

    Boxes& boxes_;
    std::array<ComboBox*, 6> lists_{};  // drive, unit, used or free, background, text colour, interval
    QPushButton* button_ = nullptr;
    OverlayScreen screen_;
    std::unique_ptr<WindowCore> core_;
    // The timer and the tick, on a thread of their own; made before the core,
    // whose timer they are, and gone before it, whose services they use.
    std::unique_ptr<ThreadedTick> tick_;

    bool placed_ = false;
};

}  // namespace marlune::qt
