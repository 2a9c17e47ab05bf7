// End-to-end harness, input (declared in Harness.h): real mouse and keyboard input through SendInput.
#include "Harness.h"

#include <cstdlib>

namespace e2e {

// ---- input ---------------------------------------------------------------

namespace {
void SendMouse(DWORD flags, int wheel = 0) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  in.mi.mouseData = static_cast<DWORD>(wheel);
  SendInput(1, &in, sizeof in);
}
// Moves the pointer as a mouse would, so that the window under it sees the
// move (a list tracking the pointer highlights the entry under it).
void MoveMouse(int x, int y) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = static_cast<LONG>((x * 65535LL + GetSystemMetrics(SM_CXSCREEN) / 2) / (GetSystemMetrics(SM_CXSCREEN) - 1));
  in.mi.dy = static_cast<LONG>((y * 65535LL + GetSystemMetrics(SM_CYSCREEN) / 2) / (GetSystemMetrics(SM_CYSCREEN) - 1));
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &in, sizeof in);
  SetCursorPos(x, y);  // exact, whatever the scaling above rounded to
}
void SendKey(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  if (vk == VK_END || vk == VK_HOME || vk == VK_UP || vk == VK_DOWN || vk == VK_LEFT || vk == VK_RIGHT ||
      vk == VK_DELETE)
    in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  SendInput(1, &in, sizeof in);
}
}  // namespace

void Settle(DWORD ms) { Sleep(ms); }

namespace {
POINT g_lastClick{-1000, -1000};
DWORD g_lastClickTime = 0;
}  // namespace

void MouseWheel(int delta) { SendMouse(MOUSEEVENTF_WHEEL, delta); }

void MouseClick(int x, int y) {
  // A second click on the same spot within the double-click time would be a
  // double click, which buttons such as the taskbar's do not take as a click.
  const DWORD since = GetTickCount() - g_lastClickTime;
  if (std::abs(x - g_lastClick.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
      std::abs(y - g_lastClick.y) <= GetSystemMetrics(SM_CYDOUBLECLK) && since <= GetDoubleClickTime())
    Sleep(GetDoubleClickTime() - since + 50);
  MoveMouse(x, y);
  Sleep(80);
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  Sleep(30);
  SendMouse(MOUSEEVENTF_LEFTUP);
  g_lastClick = {x, y};
  g_lastClickTime = GetTickCount();
  Settle();
}

void MouseDoubleClick(int x, int y) {
  SetCursorPos(x, y);
  Sleep(30);
  for (int i = 0; i < 2; ++i) {
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
  }
  Settle();
}

void KeyTap(WORD vk) {
  SendKey(vk, false);
  SendKey(vk, true);
  Settle();
}

void KeyChord(WORD modifier, WORD vk) {
  SendKey(modifier, false);
  SendKey(vk, false);
  SendKey(vk, true);
  SendKey(modifier, true);
  Settle();
}

void TypeUnicode(wchar_t c) {
  INPUT in[2]{};
  for (INPUT& i : in) {
    i.type = INPUT_KEYBOARD;
    i.ki.wScan = c;
    i.ki.dwFlags = KEYEVENTF_UNICODE;
  }
  in[1].ki.dwFlags |= KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof in[0]);
  Settle();
}

void TypeChar(wchar_t c) {
  const SHORT scan = VkKeyScanW(c);
  if (scan == -1) {  // not on the keyboard's layout: as an input method would send it
    TypeUnicode(c);
    return;
  }
  const WORD vk = LOBYTE(scan);
  const bool shift = HIBYTE(scan) & 1;
  if (shift) SendKey(VK_SHIFT, false);
  SendKey(vk, false);
  SendKey(vk, true);
  if (shift) SendKey(VK_SHIFT, true);
  Settle();
}

void ClickOn(HWND control) {
  const POINT p = Centre(WindowRect(control));
  WaitUntil([&] { return WindowFromPoint(p) == control; }, std::chrono::seconds(2));
  MouseClick(p.x, p.y);
}

}  // namespace e2e
