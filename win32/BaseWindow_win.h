/*
 * Ties a window handle to a C++ object and sends the window's messages to it. The creator
 * registers a class with RegisterWindowClass and passes the object as the last CreateWindowExW
 * argument; the thunk stores it in the window and calls its HandleMessage from then on. Derived
 * supplies HandleMessage and OnUncaught.
 */
#pragma once
// A window whose procedure is a member function: the static thunk keeps
// `this` from WM_NCCREATE on, and no C++ exception ever leaves it.

#include <windows.h>

#include <exception>

namespace marlune::win {

template <typename Derived>
class BaseWindow {
public:
    BaseWindow() = default;
    BaseWindow(const BaseWindow&) = delete;
    BaseWindow& operator=(const BaseWindow&) = delete;

    HWND Handle() const noexcept { return hwnd_; }

protected:
    ~BaseWindow() = default;

    // The window class whose procedure is this type's thunk.
    static void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, int iconId, HBRUSH background)
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &BaseWindow::Thunk;
        wc.hInstance = instance;
        wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(iconId));
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = background;
        wc.lpszClassName = name;
        ::RegisterClassExW(&wc);
    }

    static LRESULT CALLBACK Thunk(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
    {
        Derived* self = nullptr;
        if (msg == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            // The creator must pass a Derived pointer, since the cast from void* cannot check it.
            self = static_cast<Derived*>(create->lpCreateParams);
            self->hwnd_ = hwnd;
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        } else {
            self = reinterpret_cast<Derived*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        }
        // Some messages, such as WM_GETMINMAXINFO, arrive before WM_NCCREATE, when no object is
        // known yet.
        if (self == nullptr)
            return ::DefWindowProcW(hwnd, msg, wParam, lParam);
        try {
            LRESULT result = self->HandleMessage(msg, wParam, lParam);
            // This is a window's last message, so the link is cut only after the handler has used
            // it.
            if (msg == WM_NCDESTROY) {
                ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
                self->hwnd_ = nullptr;
            }
            return result;
        } catch (...) {
            self->OnUncaught(std::current_exception());
            return 0;
        }
    }

    HWND hwnd_ = nullptr;
};

}  // namespace marlune::win
