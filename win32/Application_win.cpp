#include "win32/Application_win.h"

#include "app/AppRules.h"
#include "app/WindowDescription.h"
#include "base/Cp1251.h"
#include "base/SystemText_win.h"
#include "base/UniqueResource.h"
#include "win32/Resources_win.h"

namespace marlune::win {

namespace {
constexpr const wchar_t* kClassName = kApplicationClassName;
constexpr UINT kActivateMain = WM_APP + 1;

std::wstring ModuleTitle() { return Cp1251ToWide(ApplicationTitle(WideToCp1251(ProgramFilePath()))); }

// The show command's counterpart that leaves the activation where it is.
int WithoutActivation(int showCommand)
{
    switch (showCommand) {
    case SW_SHOWNORMAL: return SW_SHOWNOACTIVATE;
    case SW_SHOW: return SW_SHOWNA;
    default: return showCommand;  // maximizing activates whatever is asked
    }
}

// Its place in the stacking order, nothing else.
void Place(HWND window, HWND where)
{
    ::SetWindowPos(window, where, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

}  // namespace

Application::Application(HINSTANCE instance) : instance_(instance), title_(ModuleTitle()) {}

Application::~Application()
{
    if (hwnd_)
        ::DestroyWindow(hwnd_);
}

void Application::Create()
{
    RegisterWindowClass(instance_, kClassName, kProgramIcon, nullptr);

    // No size: only the taskbar entry ever shows of this window. It shows,
    // minimized, before the main window is made, so that a shell watching for
    // new windows sees a taskbar entry at once; born visible it would be shown
    // with activation and take the keyboard from the program in front.
    const int x = ::GetSystemMetrics(SM_CXSCREEN) / 2;
    const int y = ::GetSystemMetrics(SM_CYSCREEN) / 2;
    ::CreateWindowExW(0, kClassName, title_.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MINIMIZE,
                      x, y, 0, 0, nullptr, nullptr, instance_, this);
    if (hwnd_)
        ::ShowWindow(hwnd_, SW_SHOWMINNOACTIVE);
}

int Application::Run(int showCommand)
{
    // The taskbar entry shows, minimized, since Create; a restore asked for
    // while a box of the start was open stays done.
    if (showCommand == SW_SHOWMAXIMIZED) {
        ShowMain(SW_SHOWMAXIMIZED);
        ::ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    }

    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (main_ && ::IsDialogMessageW(main_, &msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

void Application::ShowMain(int showCommand)
{
    if (!main_)
        return;
    if (!mainPlaced_) {
        RECT r{};
        ::GetWindowRect(main_, &r);
        const auto place = CentredPlace(::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN),
                                        r.right - r.left, r.bottom - r.top);
        ::SetWindowPos(main_, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        mainPlaced_ = true;
    }
    // With a box open the main window waits behind it: it comes up without
    // the activation, and the box, which alone takes input, in front of it.
    ::ShowWindow(main_, OpenBox() ? WithoutActivation(showCommand) : showCommand);
    ActivateFront();
}

HWND Application::OpenBox() const
{
    struct Search {
        HWND except[2];
        HWND found;
    } search{{hwnd_, main_}, nullptr};
    // The boxes are modal to the whole thread: while one is open every other
    // window of ours is disabled, so the one that takes input is the box.
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND h, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            if (h == s->except[0] || h == s->except[1] || !::IsWindowVisible(h) || !::IsWindowEnabled(h))
                return TRUE;
            s->found = h;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return modalDepth_ > 0 ? search.found : nullptr;
}

void Application::ActivateFront()
{
    if (HWND box = OpenBox()) {
        if (main_ && ::IsWindowVisible(main_))
            Place(main_, HWND_TOP);
        Place(box, HWND_TOP);
        ::SetForegroundWindow(box);
    } else if (main_ && ::IsWindowVisible(main_) && ::IsWindowEnabled(main_)) {
        ::SetForegroundWindow(main_);
    }
}

void Application::Minimize()
{
    if (!::IsIconic(hwnd_))
        ::ShowWindow(hwnd_, SW_MINIMIZE);
}

void Application::BringToFront()
{
    if (::IsIconic(hwnd_))
        ::ShowWindow(hwnd_, SW_RESTORE);  // its WM_SIZE shows the main window
    else if (main_)
        ShowMain(::IsZoomed(main_) ? SW_SHOW : SW_SHOWNORMAL);
}

void Application::Modal(const std::wstring& text, UINT flags)
{
    {
        // While a box of ours is open the main window steps down from
        // always-on-top so the box shows above it; the outermost box puts it back.
        if (modalDepth_++ == 0 && main_) {
            // Some window managers keep an owned window above its owner's
            // place, which can pin it in the topmost band; the owner (our
            // sizeless taskbar window) steps to the bottom first.
            if (HWND owner = ::GetWindow(main_, GW_OWNER))
                Place(owner, HWND_BOTTOM);
            Place(main_, HWND_NOTOPMOST);
        }
        const ScopeExit resume([this] {
            if (--modalDepth_ == 0 && main_ && ::IsWindow(main_))
                Place(main_, HWND_TOPMOST);
        });
        // Owned by no window and modal to all of ours: centred on the screen.
        ::MessageBoxW(nullptr, text.c_str(), title_.c_str(), flags | MB_TASKMODAL | MB_SETFOREGROUND);
    }
    // The box went away in front, closed by a key or a click, while it kept
    // every other window of ours disabled: the system handed the activation
    // to another program's window. It comes back to the window beneath.
    ActivateFront();
}

void Application::ShowMessage(const std::string& text) { Modal(Cp1251ToWide(text), MB_OK); }

void Application::ShowException(std::exception_ptr error)
{
    Modal(Cp1251ToWide(ErrorBoxText(ExceptionText(error))), MB_OK | MB_ICONERROR);
}

LRESULT Application::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SIZE:
        // The taskbar may restore or minimize us by any route; follow the state.
        if (wParam == SIZE_MINIMIZED) {
            if (main_)
                ::ShowWindow(main_, SW_HIDE);
        } else if (wParam == SIZE_RESTORED && main_ && !::IsWindowVisible(main_)) {
            ShowMain(::IsZoomed(main_) ? SW_SHOW : SW_SHOWNORMAL);
        }
        return 0;
    case WM_ACTIVATE:
        // Also when activated while still minimized: a restore may follow at
        // once, and by the time this arrives the window is shown.
        if (LOWORD(wParam) != WA_INACTIVE)
            ::PostMessageW(hwnd_, kActivateMain, 0, 0);
        return 0;
    case kActivateMain:
        // Only if the activation still rests on this sizeless window: by the
        // time this arrives the user may already be working in the main one.
        if (::GetActiveWindow() == hwnd_ && !::IsIconic(hwnd_))
            ActivateFront();
        return 0;
    case kShowRequest: BringToFront(); return 0;
    case WM_SYSCOMMAND:
        // A restore from the taskbar also while a box keeps this window
        // disabled (the system would ignore it then): the box comes up in
        // front of the main window instead of staying out of sight.
        if ((wParam & 0xFFF0) == SC_RESTORE) {
            BringToFront();
            return 0;
        }
        return ::DefWindowProcW(hwnd_, msg, wParam, lParam);
    case WM_GETMINMAXINFO: reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {0, 0}; return 0;
    case WM_CLOSE:
        if (main_)
            ::PostMessageW(main_, WM_CLOSE, 0, 0);
        return 0;
    default: return ::DefWindowProcW(hwnd_, msg, wParam, lParam);
    }
}

}  // namespace marlune::win
