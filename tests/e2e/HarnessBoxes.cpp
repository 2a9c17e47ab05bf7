// End-to-end harness, message boxes (declared in Harness.h): finding the program's boxes and reading them.
#include "Harness.h"

namespace e2e {

// ---- message boxes ---------------------------------------------------------

std::optional<Box> FindBox(DWORD pid) {
  for (HWND h : TopLevelWindows(pid, true)) {
    if (ClassOf(h) != L"#32770") continue;
    Box box;
    box.hwnd = h;
    box.caption = TextOf(h);
    for (HWND c : Children(h, nullptr)) {
      if (!IsWindowVisible(c)) continue;
      const std::wstring cls = ClassOf(c);
      const LONG style = GetWindowLongW(c, GWL_STYLE);
      if (cls == L"Button") {
        box.buttons.push_back(TextOf(c));
      } else if (cls == L"Static") {
        if ((style & SS_TYPEMASK) == SS_ICON) {
          // The box keeps its icon control even without an icon.
          box.hasIcon = SendMessageW(c, STM_GETICON, 0, 0) != 0;
          box.iconRect = WindowRect(c);
        } else if (!TextOf(c).empty()) {
          box.text += TextOf(c);
        }
      }
    }
    return box;
  }
  return std::nullopt;
}

std::optional<Box> WaitForBox(DWORD pid, std::chrono::milliseconds timeout) {
  std::optional<Box> box;
  // The box's children come a moment after the box itself.
  WaitUntil([&] { return (box = FindBox(pid)) && !box->buttons.empty(); }, timeout);
  return box && !box->buttons.empty() ? box : std::nullopt;
}

int RedIconPixels(const Box& box) {
  if (!box.hasIcon) return 0;
  const RECT& r = box.iconRect;
  HDC dc = GetDC(nullptr);
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      if (GetRValue(c) > 160 && GetGValue(c) < 90 && GetBValue(c) < 90) ++n;
    }
  ReleaseDC(nullptr, dc);
  return n;
}

}  // namespace e2e
