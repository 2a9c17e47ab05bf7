// End-to-end harness, screen (declared in Harness.h): pixels, the overlay's reference painting and screenshots.
#include "Harness.h"

#include <algorithm>
#include <cstdio>

namespace e2e {

// ---- screen --------------------------------------------------------------

COLORREF Pixel(int x, int y) {
  HDC dc = GetDC(nullptr);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(nullptr, dc);
  return c;
}

int ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }
// The left edge of a reading up to 87 pixels wide, 937 on a screen 1024 wide; ReadingX goes
// further left for a longer one.
int OverlayX() { return ScreenWidth() - 87; }

// Text painted straight onto the screen belongs to no window, so nothing removes it by itself. A
// topmost window that covers the corner and goes away again makes whatever lies below repaint
// there.
void WipeOverlayArea() {
  const int w = ScreenWidth();
  // Tall enough for the expected reading painted under the overlay too.
  // Wide and tall enough for the longest reading at 192 dpi, too.
  HWND cover = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"Static", L"",
                               WS_POPUP | WS_VISIBLE, w - 400, 0, 400, 160, nullptr, nullptr, nullptr, nullptr);
  // Paints the cover at once, without waiting for a message loop, so that it really is drawn
  // before it is destroyed.
  UpdateWindow(cover);
  DestroyWindow(cover);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  const COLORREF desktop = GetSysColor(COLOR_BACKGROUND);
  // The repainting is done by other processes, so it takes a moment; after 2 s the caller goes on
  // whatever the pixel shows.
  WaitUntil([&] { return Pixel(OverlayX(), kOverlayY) == desktop; }, std::chrono::seconds(2));
}

// The right and bottom edges are excluded: x0 = 10 and x1 = 13 cover three columns. They are cut
// to the screen, while x0 and y0 are taken as given.
int CountPixels(COLORREF c, int x0, int y0, int x1, int y1) {
  x1 = std::min(x1, ScreenWidth());
  y1 = std::min(y1, ScreenHeight());
  HDC dc = GetDC(nullptr);
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (GetPixel(dc, x, y) == c) ++n;
  ReleaseDC(nullptr, dc);
  return n;
}

std::string ColourName(COLORREF c) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "RGB(%d,%d,%d)", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

OverlayFont::OverlayFont() {
  HDC dc = GetDC(nullptr);
  LOGFONTA lf{};
  // Ten points in pixels of the screen's resolution: 13 at 96 dpi, 27 at 192 dpi. The negative
  // sign asks for that character height rather than the cell height, which is read back below.
  lf.lfHeight = -MulDiv(10, GetDeviceCaps(dc, LOGPIXELSY), 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpyA(lf.lfFaceName, "Arial Black");
  font.reset(CreateFontIndirectA(&lf));
  // GetTextMetricsA measures the font selected into the DC. The old one goes back before the DC is
  // released, since a font must not be deleted while selected.
  HGDIOBJ old = SelectObject(dc, font.get());
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  cellHeight = tm.tmHeight;
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}

// The 12 pixels beyond one cell height keep the reference from overlapping the reading above it.
int ReferenceY() { return kOverlayY + OverlayFont().cellHeight + 12; }

int TextExtent(const std::string& text) {
  OverlayFont of;
  HDC screen = GetDC(nullptr);
  HGDIOBJ oldFont = SelectObject(screen, of.font.get());
  SIZE ext{};
  GetTextExtentPoint32A(screen, text.c_str(), static_cast<int>(text.size()), &ext);
  SelectObject(screen, oldFont);
  ReleaseDC(nullptr, screen);
  return ext.cx;
}

// Right-aligned, with at least 87 pixels: a text 60 wide starts 87 from the right edge, one 120
// wide starts 120 from it.
int ReadingX(const std::string& text) { return ScreenWidth() - std::max(87, TextExtent(text)); }

void PaintReading(const std::string& text, COLORREF textColour, COLORREF background, int x, int y) {
  OverlayFont of;
  HDC screen = GetDC(nullptr);
  HGDIOBJ oldFont = SelectObject(screen, of.font.get());
  SetTextColor(screen, textColour);
  SetBkColor(screen, background);
  // OPAQUE fills each character cell with the background colour, so the result does not depend on
  // what was on the screen before.
  SetBkMode(screen, OPAQUE);
  ExtTextOutA(screen, x, y, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
  SelectObject(screen, oldFont);
  ReleaseDC(nullptr, screen);
}

// The sign of the height sets the row order: negative puts the top row first, as Grab needs,
// positive the bottom row first, as Snapshot needs. The zeroed biCompression means plain BI_RGB.
BITMAPINFO DibHeader(int width, int height, WORD bitsPerPixel) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = bitsPerPixel;
  return bi;
}

namespace {
// The screen's pixels in [x, x + w) × [y, y + h), row by row, in one copy.
std::vector<DWORD> Grab(HDC screen, int x, int y, int w, int h) {
  std::vector<DWORD> out;
  // An empty area gives an empty vector, for which the callers' loops count no differences.
  if (w <= 0 || h <= 0) return out;
  BITMAPINFO bi = DibHeader(w, -h, 32);
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, x, y, SRCCOPY);
  // GDI may batch its drawing; the flush makes sure the copy has landed before the bits are read
  // directly.
  GdiFlush();
  const DWORD* p = static_cast<const DWORD*>(bits);
  out.reserve(static_cast<size_t>(w) * h);
  // The top byte of a 32-bit pixel carries no colour, so it is masked off lest it count as a
  // difference. The values are 0xRRGGBB, not in COLORREF's order.
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) out.push_back(p[i] & 0xFFFFFF);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  return out;
}
}  // namespace

int OverlayMismatch(const std::string& text, COLORREF textColour, COLORREF background) {
  return MismatchAt(ReadingX(text), kOverlayY, text, textColour, background);
}

int MismatchAt(int x0, int y0, const std::string& text, COLORREF textColour, COLORREF background) {
  // A reading that would run past the right edge is compared only as far as the screen goes.
  const int width = std::min<int>(TextExtent(text), ScreenWidth() - x0);
  const int height = OverlayFont().cellHeight;
  HDC screen = GetDC(nullptr);
  // The expected reading goes onto the screen the way the program paints its
  // own, just below it: the same text path gives the same smoothing, so the
  // two agree pixel for pixel whatever face stands in.
  PaintReading(text, textColour, background, x0, ReferenceY());
  // Both copies are taken after the reference is painted and have the same size, so index i is the
  // same place in each.
  const std::vector<DWORD> shown = Grab(screen, x0, y0, width, height);
  const std::vector<DWORD> expected = Grab(screen, x0, ReferenceY(), width, height);
  ReleaseDC(nullptr, screen);
  int differing = 0;
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i] != expected[i]) ++differing;
  return differing;
}

// Paints nothing itself: it compares the overlay's row with whatever already stands at
// ReferenceY(), so a reference must have been painted there, by PaintReading or MismatchAt, and
// not wiped since.
int MismatchWithReference(int x, int width) {
  const int height = OverlayFont().cellHeight;
  HDC screen = GetDC(nullptr);
  const std::vector<DWORD> shown = Grab(screen, x, kOverlayY, width, height);
  const std::vector<DWORD> expected = Grab(screen, x, ReferenceY(), width, height);
  ReleaseDC(nullptr, screen);
  int differing = 0;
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i] != expected[i]) ++differing;
  return differing;
}

// With no buffer the call gives the size the value needs, its terminator included, and 0 when the
// variable is not set.
bool ShotsWanted() { return GetEnvironmentVariableA("E2E_SHOTS", nullptr, 0) > 0; }

std::string DescribeWindows() {
  std::string out;
  // Goes from the top of the Z order down, so the lines show which window covers which.
  for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (!IsWindowVisible(h)) continue;
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    const RECT r = WindowRect(h);
    char line[200];
    std::snprintf(line, sizeof line, "  %-20ls pid %-5lu (%ld, %ld)-(%ld, %ld)%s\n", ClassOf(h).c_str(), pid, r.left,
                  r.top, r.right, r.bottom, IsIconic(h) ? " minimized" : "");
    out += line;
  }
  return out;
}

void Snapshot(const char* name) {
  char dir[MAX_PATH] = {};
  if (GetEnvironmentVariableA("E2E_SHOTS", dir, MAX_PATH) == 0) return;
  const int w = ScreenWidth(), h = ScreenHeight();
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  // 24 bits with the bottom row first is how a BMP file stores its picture, so the bits go out
  // unchanged.
  BITMAPINFO bi = DibHeader(w, h, 24);
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
  GdiFlush();
  // DIB rows are padded to a multiple of four bytes: 1366 pixels take 4098 bytes and a stride of
  // 4100.
  const DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u;
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  // A 24-bit picture has no colour table, so the pixels follow the two headers directly, at 14 +
  // 40 = 54 bytes.
  fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
  fh.bfSize = fh.bfOffBits + stride * static_cast<DWORD>(h);
  Bytes out(reinterpret_cast<const char*>(&fh), sizeof fh);
  out.append(reinterpret_cast<const char*>(&bi.bmiHeader), sizeof bi.bmiHeader);
  out.append(static_cast<const char*>(bits), stride * static_cast<size_t>(h));
  const std::string path = std::string(dir) + "\\" + name + ".bmp";
  std::wstring wide(path.begin(), path.end());
  WriteBytes(wide, out);
  // The bits belong to the bitmap and go with it, so the file is written before this clean-up.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
}

}  // namespace e2e
