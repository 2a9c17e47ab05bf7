// The benchmark's same-windows yardstick: the full tick's calls
// (FullTickCalls.h), made from a timer of a window like the program's main
// window and delivered by a message loop like the program's. It owns the
// same windows as Marlune.exe: a sizeless taskbar window, shown minimized
// without activation, owning a hidden topmost main window with the described
// group boxes, labels, button and six drop-down lists; its loop hands each message
// to the dialog navigation of the main window first, as the program's does.
// What Marlune.exe costs beyond it is its own work, not the price of owning
// windows.
//
//   marlune_samewindows.exe <interval-ms> <seconds> <count-file>
//
// Runs for <seconds> (0: until ended), then writes its tick count to
// <count-file>.
#include <windows.h>

#include <cstdio>
#include <memory>

#include "FullTickCalls.h"
#include "TimerLoop.h"
#include "app/WindowDescription.h"

namespace {

constexpr UINT_PTR kTimerId = 1;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
std::unique_ptr<yardstick::FullTick> g_tick;

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER && wParam == kTimerId) {
    g_tick->Tick();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Register(HINSTANCE instance, const wchar_t* name, WNDPROC proc, HBRUSH background) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

HWND BuildMainWindow(HINSTANCE instance, HWND owner) {
  RECT outer{0, 0, marlune::kClientWidth, marlune::kClientHeight};
  AdjustWindowRectEx(&outer, kStyle, FALSE, WS_EX_TOPMOST);
  HWND main = CreateWindowExW(WS_EX_TOPMOST, L"SameWindowsForm", L"Marlune", kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              outer.right - outer.left, outer.bottom - outer.top, owner, nullptr, instance, nullptr);
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  int id = 101;
  for (const auto& c : marlune::kControls) {
    const wchar_t* cls = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE;
    int height = c.height;
    switch (c.kind) {
      case marlune::ControlKind::GroupBox:
        cls = L"BUTTON";
        style |= BS_GROUPBOX;
        break;
      case marlune::ControlKind::Label:
        style |= SS_LEFT | SS_NOPREFIX;
        break;
      case marlune::ControlKind::Button:
        cls = L"BUTTON";
        style |= WS_TABSTOP | BS_PUSHBUTTON;
        break;
      case marlune::ControlKind::List:
        cls = L"COMBOBOX";
        style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL;
        height *= 10;
        break;
    }
    wchar_t text[64] = {};
    MultiByteToWideChar(1251, 0, c.text, -1, text, 63);
    HWND control = CreateWindowExW(0, cls, text, style, c.left, c.top, c.width, height, main,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), instance, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  return main;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  const yardstick::LoopArgs args = yardstick::ReadLoopArgs();
  g_tick = std::make_unique<yardstick::FullTick>(false);

  Register(instance, L"SameWindowsApp", DefWindowProcW, nullptr);
  Register(instance, L"SameWindowsForm", MainProc, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  HWND app = CreateWindowExW(
      0, L"SameWindowsApp", L"Marlune", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MINIMIZE,
      GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr, instance, nullptr);
  ShowWindow(app, SW_SHOWMINNOACTIVE);
  HWND main = BuildMainWindow(instance, app);
  SetTimer(main, kTimerId, static_cast<UINT>(args.interval), nullptr);

  const DWORD start = GetTickCount();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(main, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (args.seconds > 0 && GetTickCount() - start >= static_cast<DWORD>(args.seconds) * 1000) break;
  }
  if (args.countFile) {
    if (FILE* f = std::fopen(args.countFile, "w")) {
      std::fprintf(f, "%lld %lu\n", g_tick->Ticks(), GetTickCount() - start);
      std::fclose(f);
    }
  }
  return 0;
}
