#pragma once
// The main window: the controls built from the window description, the
// timer, and the wiring of every event to its handler, each guarded so an
// error shows in the error box and the program goes on.
//
// What happens at a tick is Tick: once right after the creation handler, for
// the first reading, then at each WM_TIMER on the window's thread (also while
// a box runs its own loop). It runs the core's tick rules (app/TickRules:
// erase, then reading) over the lists with the painter here, which remembers
// the last reading's length and width, against the screen here. An error
// passes the one tick error gate (app/TickErrorGate): one box at a time.

#include <windows.h>

#include <array>
#include <memory>

#include "win32/Application_win.h"
#include "win32/BaseWindow_win.h"
#include "win32/ComboBox_win.h"
#include "app/TickErrorGate.h"
#include "app/WindowCore.h"
#include "win32/GdiGuards_win.h"
#include "base/MessageDialog.h"
#include "base/Timer.h"
#include "overlay/Painter.h"
#include "win32/Screen_win.h"

namespace marlune::win {

class MainForm final : public BaseWindow<MainForm>, private TimerDevice, private marlune::MessageDialog {
public:
    MainForm(Application& app, HINSTANCE instance);
    ~MainForm();

    // Builds the window and its controls, starts the timer, then runs the
    // creation handler. Nothing is shown.
    void Create();

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnUncaught(std::exception_ptr error) { app_.ShowException(error); }

private:
    // TimerDevice
    void Start(std::uint32_t intervalMs) override;
    void Stop() noexcept override;
    // MessageDialog
    void ShowMessage(const std::string& text) override { app_.ShowMessage(text); }

    void Tick();
    void BuildControls(int dpi);
    ComboBox* ListOf(HWND control);
    LRESULT ControlColour(UINT msg, HDC dc, HWND control);

    Application& app_;
    HINSTANCE instance_;

    PerList<ComboBox> lists_;
    HWND button_ = nullptr;
    std::array<HWND, 2> labels_{};
    Font windowFont_, listFont_, colourListFont_, labelFont_;

    WindowsScreen screen_;
    ReadingPainter painter_{screen_};
    TickErrorGate tickErrors_;
    std::unique_ptr<WindowCore> core_;

    HWND lastFocus_ = nullptr;
};

}  // namespace marlune::win
