#pragma once
// The program as a whole on the desktop: its title, its taskbar entry (a
// hidden window of its own, so the entry can bear the title while the main
// window has its caption), the message loop and the two modal boxes.

#include <windows.h>

#include <exception>
#include <string>

#include "win32/BaseWindow_win.h"

namespace marlune::win {

// The class of the taskbar window, by which a later start finds this copy.
inline constexpr wchar_t kApplicationClassName[] = L"MarluneApp";
// Posted to that window by a later start: restore the program, main window in front.
inline constexpr UINT kShowRequest = WM_APP + 2;

class Application final : public BaseWindow<Application> {
public:
    explicit Application(HINSTANCE instance);
    ~Application();

    void Create();
    void SetMainWindow(HWND main) noexcept { main_ = main; }

    // Applies the launcher's show request, then runs until the main window closes.
    int Run(int showCommand);

    void Minimize();
    // Restored from the taskbar, or the shown main window brought to the front.
    void BringToFront();

    // The simple message box (text in Windows-1251) and the error box.
    void ShowMessage(const std::string& text);
    void ShowException(std::exception_ptr error);
    void ShowError(const std::wstring& text) { Modal(text, MB_OK | MB_ICONERROR); }

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnUncaught(std::exception_ptr error) { ShowException(error); }

private:
    void ShowMain(int showCommand);
    // The box of ours that is open, if one is: it alone takes input then.
    HWND OpenBox() const;
    // Brings the window of ours that takes input to the front with the
    // keyboard: the open box (with the shown main window just behind it),
    // else the shown main window.
    void ActivateFront();
    void Modal(const std::wstring& text, UINT flags);

    HINSTANCE instance_;
    std::wstring title_;
    HWND main_ = nullptr;
    bool mainPlaced_ = false;
    int modalDepth_ = 0;
};

}  // namespace marlune::win
