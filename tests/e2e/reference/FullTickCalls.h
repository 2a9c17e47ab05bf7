#pragma once
// Every system call a tick of the program cannot do without, in the
// program's order and with its arguments, and nothing else. With the
// benchmark's settings (drive C:, free space, megabytes, the desktop colour
// behind Lime text) a tick is:
//
//   erase: one paint step of the previous reading's length in zeros, desktop
//          colour on desktop colour;
//   query: one GetDiskFreeSpaceExA of C:\ (two for the used-space style);
//   draw:  one paint step of the reading, Lime on the desktop colour.
//
// A paint step: GetDC(0), CreateFontIndirectA of the overlay font,
// SelectObject, GetSystemMetrics(SM_CXSCREEN), then, unless the text is
// empty, GetSysColor once for the desktop colour (it is looked up when
// painting, and one look-up serves both uses in the erase), SetTextColor,
// SetBkColor, SetBkMode(OPAQUE), ExtTextOutA at (width - 87, y) without
// options; then the old font selected back, DeleteObject, ReleaseDC.
//
// The yardsticks paint 30 pixels below the program's own reading, so that
// they can run beside it.
#include <windows.h>

#include <cmath>
#include <cstring>
#include <string>

namespace yardstick {

class FullTick {
 public:
  explicit FullTick(bool used) : used_(used) {
    // The program declares itself DPI-aware in its manifest; the system's
    // answers then take the same path.
    SetProcessDPIAware();
    // Read once at start, as the program does.
    HDC dc = GetDC(nullptr);
    fontHeight_ = static_cast<int>(std::lround(10 * GetDeviceCaps(dc, LOGPIXELSY) / 72.0));
    ReleaseDC(nullptr, dc);
  }

  void Tick() {
    PaintStep(std::string(static_cast<std::size_t>(lastLength_), '0'), true);

    ULARGE_INTEGER freeToCaller{}, total{};
    long long quantity = -1;
    if (GetDiskFreeSpaceExA("C:\\", &freeToCaller, &total, nullptr))
      quantity = static_cast<long long>(freeToCaller.QuadPart);
    if (used_) {
      ULARGE_INTEGER freeAgain{}, size{};
      const long long totalBytes = GetDiskFreeSpaceExA("C:\\", &freeAgain, &size, nullptr)
                                       ? static_cast<long long>(size.QuadPart)
                                       : -1;
      quantity = totalBytes - quantity;
    }
    const std::string reading = Reading(quantity);
    lastLength_ = static_cast<int>(reading.size());
    PaintStep(reading, false);
    ++ticks_;
  }

  const long long& Ticks() const { return ticks_; }

 private:
  static constexpr int kY = 37;

  // The text colour is Lime, or the desktop colour like the background.
  void PaintStep(const std::string& text, bool textIsDesktop) {
    HDC dc = GetDC(nullptr);
    if (!dc) return;
    LOGFONTA lf{};
    lf.lfHeight = -fontHeight_;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH;
    std::strcpy(lf.lfFaceName, "Arial Black");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    const int width = GetSystemMetrics(SM_CXSCREEN);
    if (!text.empty()) {
      const COLORREF background = GetSysColor(COLOR_BACKGROUND);
      SetTextColor(dc, textIsDesktop ? background : RGB(0, 255, 0));
      SetBkColor(dc, background);
      SetBkMode(dc, OPAQUE);
      ExtTextOutA(dc, width - 87, kY, 0, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
    }
    if (oldFont) SelectObject(dc, oldFont);
    if (font) DeleteObject(font);
    ReleaseDC(nullptr, dc);
  }

  // The reading of the benchmark's settings, rounded to whole megabytes as the
  // program rounds (half-way to even).
  std::string Reading(long long quantity) const {
    long long mb = quantity >> 20;
    const long long rest = quantity & ((1LL << 20) - 1);
    if (rest > (1LL << 19) || (rest == (1LL << 19) && (mb & 1))) ++mb;
    return std::string(used_ ? "C:. " : "C:` ") + std::to_string(mb) + " mb";
  }

  bool used_;
  int fontHeight_ = 13;
  int lastLength_ = 0;
  long long ticks_ = 0;
};

}  // namespace yardstick
