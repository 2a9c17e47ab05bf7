// The benchmark's yardstick: a window-less timer loop that makes, per tick,
// exactly the device-context, font and text calls of the overlay's two paint
// steps (the erase run of zeros and the reading) and nothing else.
//
//   marlune_reference.exe <interval-ms> <seconds> <count-file>
//
// Runs for <seconds> (0: until ended), then writes its tick count to
// <count-file> so that the caller knows how many ticks the system gave.
#include <windows.h>

#include "TimerLoop.h"

namespace {

int g_fontHeight = 13;
long long g_ticks = 0;

void PaintStep(const char* text, int length, COLORREF textColour, COLORREF background) {
  HDC dc = GetDC(nullptr);
  if (!dc) return;
  LOGFONTA lf{};
  lf.lfHeight = -g_fontHeight;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpyA(lf.lfFaceName, "Arial Black");
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetTextColor(dc, textColour);
  SetBkColor(dc, background);
  SetBkMode(dc, OPAQUE);
  // Below the program's own reading, so that both can run side by side.
  ExtTextOutA(dc, GetSystemMetrics(SM_CXSCREEN) - 87, 37, 0, nullptr, text, static_cast<UINT>(length), nullptr);
  SelectObject(dc, oldFont);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  static const char zeros[] = "000000000000";
  static const char reading[] = "C:` 123456 mb";
  const COLORREF background = GetSysColor(COLOR_BACKGROUND);
  PaintStep(zeros, 12, background, background);
  PaintStep(reading, 13, RGB(0, 255, 0), background);
  ++g_ticks;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const yardstick::LoopArgs args = yardstick::ReadLoopArgs();

  HDC dc = GetDC(nullptr);
  g_fontHeight = MulDiv(10, GetDeviceCaps(dc, LOGPIXELSY), 72);
  ReleaseDC(nullptr, dc);

  yardstick::RunTimerLoop(args, Tick, g_ticks);
  return 0;
}
