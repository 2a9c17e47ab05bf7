// End-to-end harness, windows (declared in Harness.h): finding the program's windows and reading their state.
#include "Harness.h"

namespace e2e {

// ---- windows -------------------------------------------------------------

std::wstring ClassOf(HWND h) {
  wchar_t buf[256] = {};
  GetClassNameW(h, buf, 256);
  return buf;
}

std::wstring TextOf(HWND h) {
  const int n = static_cast<int>(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0));
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  SendMessageW(h, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data()));
  s.resize(wcslen(s.c_str()));
  return s;
}

RECT WindowRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

bool IsTopmost(HWND h) { return (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

std::vector<HWND> TopLevelWindows(DWORD pid, bool visibleOnly) {
  struct Ctx {
    DWORD pid;
    bool visibleOnly;
    std::vector<HWND> found;
  } ctx{pid, visibleOnly, {}};
  EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        auto* c = reinterpret_cast<Ctx*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(h, &owner);
        if (owner == c->pid && (!c->visibleOnly || IsWindowVisible(h))) c->found.push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&ctx));
  return ctx.found;
}

HWND FindTopLevel(DWORD pid, const wchar_t* cls, bool visibleOnly) {
  for (HWND h : TopLevelWindows(pid, visibleOnly))
    if (ClassOf(h) == cls) return h;
  return nullptr;
}

std::vector<HWND> Children(HWND parent, const wchar_t* cls) {
  struct Ctx {
    const wchar_t* cls;
    std::vector<HWND> found;
  } ctx{cls, {}};
  EnumChildWindows(
      parent,
      [](HWND h, LPARAM p) -> BOOL {
        auto* c = reinterpret_cast<Ctx*>(p);
        if (!c->cls || ClassOf(h) == c->cls) c->found.push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&ctx));
  return ctx.found;
}

HWND FindChild(HWND parent, const wchar_t* cls, int id) {
  for (HWND h : Children(parent, cls))
    if (id == -1 || GetDlgCtrlID(h) == id) return h;
  return nullptr;
}

HWND TaskbarButtonFor(HWND owner) {
  HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
  if (!tray) return nullptr;
  // Wine's taskbar lays its buttons out again only when a top-level window
  // comes or goes, not when one is shown; a window that exists for a moment
  // brings it up to date with the windows as they are now.
  HWND nudge = CreateWindowExW(WS_EX_TOOLWINDOW, L"Static", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                               nullptr);
  DestroyWindow(nudge);
  Sleep(50);
  // The taskbar keys each button by the window it stands for.
  const auto key = static_cast<UINT>(reinterpret_cast<UINT_PTR>(owner));
  for (HWND b : Children(tray, L"Button"))
    if (static_cast<UINT>(GetWindowLongPtrW(b, GWLP_ID)) == key && IsWindowVisible(b)) return b;
  return nullptr;
}

HWND FocusOf(DWORD threadId) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(threadId, &info)) return nullptr;
  return info.hwndFocus;
}

bool IsAbove(HWND upper, HWND lower) {
  for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (h == upper) return true;
    if (h == lower) return false;
  }
  return false;
}

HWND TopLevelAtCentreOf(HWND h) {
  const HWND at = WindowFromPoint(Centre(WindowRect(h)));
  return at ? GetAncestor(at, GA_ROOT) : nullptr;
}

}  // namespace e2e
