/*
 * Drives a real run of the program from outside and reads back what it leaves behind, through its
 * settings files, screen pixels, synthetic mouse and keyboard input and window messages. A Marlune
 * object copies the program into a fresh folder, starts it and ends it on destruction;
 * WaitForWindows must succeed before calls that use its window handles. Input goes to whatever has
 * the pointer or the keyboard, so helpers poll with WaitUntil for the effect and some click again.
 * The overlay is checked by painting the expected reading below it and comparing the two areas.
 * The last click's place and time are shared state that spaces out later clicks.
 */
#include "Harness.h"

#include <psapi.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cstdio>
#include <thread>

namespace e2e {

// The last line ends in CR LF too, so {"C:", "Mb"} becomes the 8 bytes C : CR LF M b CR LF, and an
// empty list an empty file.
Bytes SettingsText(const std::vector<Bytes>& lines) {
  Bytes out;
  for (const Bytes& line : lines) out += line + "\r\n";
  return out;
}

// The order matters: tests replace a line by its 1-based number through With, so a line inserted
// here shifts the numbers of those after it.
std::vector<Bytes> DefaultLines() { return {"C:", "Mb", kFree1251, "background", "Lime", "500"}; }

// The condition is tried before the clock is looked at, so it runs at least once even with a zero
// timeout. The deadline is not checked while done() runs, so a slow condition can overrun it.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    Sleep(20);
  }
}

// ---- files -------------------------------------------------------------

std::optional<Bytes> ReadBytes(const std::wstring& path) {
  // Sharing read, write and delete lets this open succeed while the program holds the file, and
  // keeps it from blocking a replacement or removal meanwhile.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A file that cannot be opened gives nullopt, while an empty one gives empty Bytes; tests can
  // tell the two apart.
  if (f == INVALID_HANDLE_VALUE) return std::nullopt;
  Bytes out;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  CloseHandle(f);
  return out;
}

void WriteBytes(const std::wstring& path, const Bytes& bytes) {
  // CREATE_ALWAYS cuts an existing file to nothing first, and share mode 0 makes the open fail
  // while another handle with access to the data is open.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    // The caller gets no result; a failed open shows in the error output and then in the test's
    // own expectations.
    std::fprintf(stderr, "cannot write %ls: error %lu\n", path.c_str(), GetLastError());
    return;
  }
  DWORD put = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(f);
}

namespace {
// A settings place as a test may have left it: a file, read-only or not, or a
// folder of that name that refuses the program's writes.
void RemovePlace(const std::wstring& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return;
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
    // This succeeds on an empty folder alone, which is why RemoveTemporaries clears the contents
    // before the folder itself.
    RemoveDirectoryW(path.c_str());
  } else {
    // DeleteFileW refuses a read-only file, so the attribute has to go first.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  }
}
}  // namespace

std::vector<std::wstring> NamesStartingWith(const std::wstring& prefix) {
  std::vector<std::wstring> names;
  // The prefix is split after its last slash because the search returns bare names: "C:\a\b.new"
  // gives the folder "C:\a\" and the start "b.new". Without a slash the folder stays empty and the
  // whole prefix is the start.
  const auto slash = prefix.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"" : prefix.substr(0, slash + 1);
  const std::wstring start = prefix.substr(folder.size());
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW((prefix + L"*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    // The pattern can also match a file's short 8.3 name, so the long name is compared again,
    // ignoring case. The dot entries turn up when the prefix ends in a backslash, as it does for a
    // folder's contents.
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L".." && name.size() >= start.size() &&
        CompareStringOrdinal(name.c_str(), static_cast<int>(start.size()), start.c_str(),
                             static_cast<int>(start.size()), TRUE) == CSTR_EQUAL)
      names.push_back(folder + name);
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return names;
}

// Whatever follows ".new" is left open, so Temporaries also finds names with a further suffix.
std::wstring TemporaryPrefix(const std::wstring& path) { return path + L".new"; }
std::vector<std::wstring> Temporaries(const std::wstring& path) { return NamesStartingWith(TemporaryPrefix(path)); }

namespace {
void RemoveTemporaries(const std::wstring& path) {
  // The list is complete and its search closed before the first removal, so the folder is not
  // changed under a running search.
  for (const std::wstring& left : Temporaries(path)) {
    // A folder a test put there may hold a file to keep it from going.
    for (const std::wstring& inner : NamesStartingWith(left + L"\\")) RemovePlace(inner);
    RemovePlace(left);
  }
}
}  // namespace

// Places that do not exist are passed over, so this can run before and after a test whatever the
// test left.
void RemoveSettings() {
  // Both places: a file the user's own place still held would win at the next start.
  RemoveUserSettings();
  RemovePlace(kSettingsPath);
  RemoveTemporaries(kSettingsPath);
}

// Nullopt stands for a path whose attributes cannot be read; Fixture's Unchanged then reports
// false rather than comparing times.
std::optional<FILETIME> LastWriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return data.ftLastWriteTime;
}

std::string Escaped(const Bytes& bytes) {
  std::string out = "\"";
  // The byte must be unsigned: a signed 0xCC would be widened to a negative int and print as
  // FFFFFFCC instead of \xCC. Backslashes and quotes stay as they are, so the result is for
  // reading, not for parsing back.
  for (unsigned char c : bytes) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c < 32 || c > 126) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else out += static_cast<char>(c);
  }
  return out + "\"";
}

// ---- screen --------------------------------------------------------------

COLORREF Pixel(int x, int y) {
  HDC dc = GetDC(nullptr);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(nullptr, dc);
  return c;
}

int ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }
// The same 87 pixels are the box width in Fixture's overlay checks; on a screen 1024 wide the
// overlay starts at x = 937.
int OverlayX() { return ScreenWidth() - 87; }

void WipeOverlayArea() {
  const int w = ScreenWidth();
  // Tall enough for the expected reading painted under the overlay too.
  HWND cover = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"Static", L"",
                               WS_POPUP | WS_VISIBLE, w - 200, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  // Showing and destroying a topmost window over the corner makes what lies beneath repaint
  // itself, which removes text drawn straight onto the screen.
  UpdateWindow(cover);
  DestroyWindow(cover);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  const COLORREF desktop = GetSysColor(COLOR_BACKGROUND);
  // The repaint happens in another process, so it is waited for; if the desktop colour does not
  // come back within two seconds the test goes on regardless.
  WaitUntil([&] { return Pixel(OverlayX(), kOverlayY) == desktop; }, std::chrono::seconds(2));
}

int CountPixels(COLORREF c, int x0, int y0, int x1, int y1) {
  // The right and bottom edges are exclusive and are cut to the screen, so pixels beyond it are
  // not read. The left and top are taken as given.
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
  // Ten points in pixels: at 96 dpi 10 * 96 / 72 rounds to 13, at 120 dpi to 17. The minus sign
  // asks for that character height instead of the cell height.
  lf.lfHeight = -MulDiv(10, GetDeviceCaps(dc, LOGPIXELSY), 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpyA(lf.lfFaceName, "Arial Black");
  font = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  // The cell height includes the space above the letters, so it is the height of the box that
  // opaque text fills.
  cellHeight = tm.tmHeight;
  // The font must be out of the device context before the destructor deletes it, since a selected
  // GDI object cannot be deleted properly.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}

OverlayFont::~OverlayFont() { DeleteObject(font); }

// One cell height plus a gap of 12 pixels keeps the reference clear of the overlay: with a cell of
// 18 it starts 30 below kOverlayY. It has to stay within the 100 pixels that WipeOverlayArea
// clears.
int ReferenceY() { return kOverlayY + OverlayFont().cellHeight + 12; }

void PaintReading(const std::string& text, COLORREF textColour, COLORREF background, int x, int y) {
  OverlayFont of;
  HDC screen = GetDC(nullptr);
  HGDIOBJ oldFont = SelectObject(screen, of.font);
  SetTextColor(screen, textColour);
  SetBkColor(screen, background);
  // Opaque mode fills the cells behind the glyphs with the background colour, so old pixels there
  // cannot show through and spoil a comparison.
  SetBkMode(screen, OPAQUE);
  ExtTextOutA(screen, x, y, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
  SelectObject(screen, oldFont);
  ReleaseDC(nullptr, screen);
}

namespace {
// The screen's pixels in [x, x + w) × [y, y + h), row by row, in one copy.
std::vector<DWORD> Grab(HDC screen, int x, int y, int w, int h) {
  std::vector<DWORD> out;
  // A clipped-away area gives an empty result, and no bitmap of zero or negative size is asked
  // for.
  if (w <= 0 || h <= 0) return out;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, x, y, SRCCOPY);
  // GDI may hold drawing calls back in a batch; they must be finished before the bitmap's memory
  // is read directly.
  GdiFlush();
  const DWORD* p = static_cast<const DWORD*>(bits);
  out.reserve(static_cast<size_t>(w) * h);
  // The top byte of a 32-bit pixel carries no colour and may differ between copies, so it is
  // masked off. Rows of 32-bit pixels have no padding, which lets one index run through the whole
  // area.
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) out.push_back(p[i] & 0xFFFFFF);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  return out;
}
}  // namespace

int OverlayMismatch(const std::string& text, COLORREF textColour, COLORREF background) {
  return MismatchAt(OverlayX(), kOverlayY, text, textColour, background);
}

// Returns the count of differing pixels, so 0 means an exact match. x0 must lie left of the
// screen's right edge: an empty area has nothing to differ and also yields 0.
int MismatchAt(int x0, int y0, const std::string& text, COLORREF textColour, COLORREF background) {
  OverlayFont of;
  HDC screen = GetDC(nullptr);
  HGDIOBJ oldFont = SelectObject(screen, of.font);
  SIZE ext{};
  GetTextExtentPoint32A(screen, text.c_str(), static_cast<int>(text.size()), &ext);
  SelectObject(screen, oldFont);
  // A reading that runs past the right edge is compared as far as it is visible.
  const int width = std::min<int>(ext.cx, ScreenWidth() - x0);
  const int height = of.cellHeight;
  // The expected reading goes onto the screen the way the program paints its
  // own, just below it: the same text path gives the same smoothing, so the
  // two agree pixel for pixel whatever face stands in.
  PaintReading(text, textColour, background, x0, ReferenceY());
  // Both areas are copied before any comparing, which keeps the time short in which a new tick
  // could repaint the overlay between them.
  const std::vector<DWORD> shown = Grab(screen, x0, y0, width, height);
  const std::vector<DWORD> expected = Grab(screen, x0, ReferenceY(), width, height);
  ReleaseDC(nullptr, screen);
  int differing = 0;
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i] != expected[i]) ++differing;
  return differing;
}

// Without a buffer the call returns the size needed, which is 0 when the variable is not set.
bool ShotsWanted() { return GetEnvironmentVariableA("E2E_SHOTS", nullptr, 0) > 0; }

std::string DescribeWindows() {
  std::string out;
  // This walk follows the Z order from the top down, so the printed order also tells which window
  // covers which.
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
  // Without E2E_SHOTS this does nothing, so tests can call it freely.
  if (GetEnvironmentVariableA("E2E_SHOTS", dir, MAX_PATH) == 0) return;
  const int w = ScreenWidth(), h = ScreenHeight();
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // A positive height makes the bitmap bottom-up, the row order usual in BMP files, so its memory
  // can be written out as it is.
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
  GdiFlush();
  // BMP rows are padded to a multiple of 4 bytes: 1366 pixels take 4098 bytes and so a stride of
  // 4100.
  const DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u;
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
  fh.bfSize = fh.bfOffBits + stride * static_cast<DWORD>(h);
  Bytes out(reinterpret_cast<const char*>(&fh), sizeof fh);
  out.append(reinterpret_cast<const char*>(&bi.bmiHeader), sizeof bi.bmiHeader);
  out.append(static_cast<const char*>(bits), stride * static_cast<size_t>(h));
  const std::string path = std::string(dir) + "\\" + name + ".bmp";
  // Each byte becomes one wide character, which suits a plain ASCII folder and name.
  std::wstring wide(path.begin(), path.end());
  WriteBytes(wide, out);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
}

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
  // Absolute moves use a scale from 0 to 65535 across the screen. With a width of 1024, x = 1023
  // gives 65535 and x = 512 gives 32800; half the width is added for rounding, and the LL keeps
  // the product from overflowing.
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
  // These keys share their scan codes with the numeric keypad; the extended flag marks them as the
  // separate keys.
  if (vk == VK_END || vk == VK_HOME || vk == VK_UP || vk == VK_DOWN || vk == VK_LEFT || vk == VK_RIGHT ||
      vk == VK_DELETE)
    in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  SendInput(1, &in, sizeof in);
}
}  // namespace

void Settle(DWORD ms) { Sleep(ms); }

namespace {
// The start value lies far off the screen, so the first click does not wait.
POINT g_lastClick{-1000, -1000};
DWORD g_lastClickTime = 0;
}  // namespace

void MouseClick(int x, int y) {
  // A second click on the same spot within the double-click time would be a
  // double click, which buttons such as the taskbar's do not take as a click.
  const DWORD since = GetTickCount() - g_lastClickTime;
  // The unsigned difference stays right when the tick count wraps, and the last test keeps the
  // subtraction below from going negative. With a double-click time of 500 ms and 200 ms gone, the
  // wait is 350 ms.
  if (std::abs(x - g_lastClick.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
      std::abs(y - g_lastClick.y) <= GetSystemMetrics(SM_CYDOUBLECLK) && since <= GetDoubleClickTime())
    Sleep(GetDoubleClickTime() - since + 50);
  MoveMouse(x, y);
  // The window under the pointer gets time to handle the move before the button goes down.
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
  // The two clicks follow each other without a pause, so they fall within the double-click time
  // that MouseClick waits out.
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
  // The modifier goes down first and up last, so the key is pressed and released while it is held.
  SendKey(modifier, false);
  SendKey(vk, false);
  SendKey(vk, true);
  SendKey(modifier, true);
  Settle();
}

void TypeChar(wchar_t c) {
  const SHORT scan = VkKeyScanW(c);
  const WORD vk = LOBYTE(scan);
  // The high byte holds the modifiers the current layout needs, bit 0 being Shift: on a US layout
  // "E" is the E key with Shift. Characters that need Ctrl or Alt are not catered for.
  const bool shift = HIBYTE(scan) & 1;
  if (shift) SendKey(VK_SHIFT, false);
  SendKey(vk, false);
  SendKey(vk, true);
  if (shift) SendKey(VK_SHIFT, true);
  Settle();
}

// ---- windows -------------------------------------------------------------

std::wstring ClassOf(HWND h) {
  wchar_t buf[256] = {};
  GetClassNameW(h, buf, 256);
  return buf;
}

std::wstring TextOf(HWND h) {
  // The messages are sent directly because GetWindowTextW does not fetch the text of a control in
  // another process.
  const int n = static_cast<int>(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0));
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  SendMessageW(h, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data()));
  // The reported length may be larger than the text, so the string is cut at the first null
  // character.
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
  // The callback captures nothing, as the API takes a plain function pointer; its state travels
  // through the LPARAM. EnumWindows returns after the last callback, so the context can live on
  // the stack.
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
  // The enumeration goes down through all levels, not just direct children, and a null class name
  // accepts every window.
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

// An id of -1 matches any control, so the first one of the class is returned.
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
  // Window handles have 32 significant bits, so both sides are cut to that size before comparing.
  // A hidden button counts as no button.
  for (HWND b : Children(tray, L"Button"))
    if (static_cast<UINT>(GetWindowLongPtrW(b, GWLP_ID)) == key && IsWindowVisible(b)) return b;
  return nullptr;
}

HWND FocusOf(DWORD threadId) {
  GUITHREADINFO info{};
  // The call fails unless the size is set. It is used in place of GetFocus because that one knows
  // the calling thread's focus alone.
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(threadId, &info)) return nullptr;
  return info.hwndFocus;
}

// ---- combo boxes -----------------------------------------------------------

int CurSel(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }
int ItemCount(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)); }

std::wstring ItemText(HWND combo, int index) {
  const LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
  // An index outside the list gives an empty string rather than a buffer sized from the error
  // value.
  if (n == CB_ERR) return {};
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(s.data()));
  s.resize(wcslen(s.c_str()));
  return s;
}

std::vector<std::wstring> Items(HWND combo) {
  std::vector<std::wstring> out;
  for (int i = 0, n = ItemCount(combo); i < n; ++i) out.push_back(ItemText(combo, i));
  return out;
}

std::wstring EditText(HWND combo) { return TextOf(combo); }
// Null for a combo box without an edit field, a case FocusEdit allows for.
HWND EditOf(HWND combo) { return FindWindowExW(combo, nullptr, L"Edit", nullptr); }
bool IsDropped(HWND combo) { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }

HWND OpenList(DWORD pid) {
  for (HWND h : TopLevelWindows(pid, true))
    if (ClassOf(h) == L"ComboLBox") return h;
  return nullptr;
}

HWND DropDown(HWND combo, DWORD pid) {
  const RECT r = WindowRect(combo);
  // Aims at the middle of the arrow: with a right edge at 200 and a scroll bar width of 16 the
  // click lands at x = 190.
  const int arrowX = r.right - GetSystemMetrics(SM_CXVSCROLL) / 2 - 2;
  HWND list = nullptr;
  // Right after another list closed, Wine can take the first click for the
  // end of that list's mouse capture; a user would simply click again.
  for (int attempt = 0; attempt < 3 && !list; ++attempt) {
    if (attempt > 0) Sleep(300);
    MouseClick(arrowX, (r.top + r.bottom) / 2);
    // OpenList finds any open list of the process, so the combo box itself must also say that it
    // is dropped.
    WaitUntil([&] { return (list = OpenList(pid)) != nullptr && IsDropped(combo); }, std::chrono::seconds(1));
    // A list belonging to another combo box is forgotten here, so the loop tries again and the
    // caller does not get the wrong one.
    if (!IsDropped(combo)) list = nullptr;
  }
  return list;
}

bool ClickEntry(HWND list, int index) {
  const int itemHeight = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  RECT client{};
  GetClientRect(list, &client);
  // Whole rows count, a cut-off one at the bottom does not: 100 pixels at 16 per row give 6.
  const int rows = itemHeight > 0 ? client.bottom / itemHeight : 0;
  if (rows <= 0) return false;
  for (int tries = 0; tries < 20; ++tries) {
    const int top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    if (index >= top && index < top + rows) {
      // The middle of the row: with entry 3 on top, entry 5 at 16 pixels per row is clicked at y =
      // 2 * 16 + 8 = 40.
      POINT p{client.right / 2, (index - top) * itemHeight + itemHeight / 2};
      ClientToScreen(list, &p);
      MouseClick(p.x, p.y);
      return true;
    }
    // Scroll the list with the wheel over it, as a user would.
    POINT c{client.right / 2, client.bottom / 2};
    ClientToScreen(list, &c);
    SetCursorPos(c.x, c.y);
    // A positive wheel turn scrolls towards the start of the list. The top index is asked for
    // again on the next round, so the size of a scroll step need not be known.
    SendMouse(MOUSEEVENTF_WHEEL, index < top ? WHEEL_DELTA : -WHEEL_DELTA);
    Settle(100);
  }
  return false;
}

bool PickEntry(HWND combo, DWORD pid, int index) {
  // Wine now and then takes a click that follows the opening closely for the
  // end of the opening's mouse capture and just closes the list; a user would
  // open it and click again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    HWND list = DropDown(combo, pid);
    if (!list) continue;
    // An entry that could not be brought into view ends the attempts, as opening the list again
    // would not help.
    if (!ClickEntry(list, index)) return false;
    // A closed list alone proves nothing, since a lost click closes it too; the selection must be
    // the wanted entry as well.
    if (WaitUntil([&] { return !IsDropped(combo) && SendMessageW(combo, CB_GETCURSEL, 0, 0) == index; },
                  std::chrono::seconds(1)))
      return true;
    Sleep(300);
  }
  return false;
}

void FocusEdit(HWND combo) {
  HWND edit = EditOf(combo);
  const RECT r = WindowRect(edit ? edit : combo);
  const DWORD thread = GetWindowThreadProcessId(combo, nullptr);
  // Like a list's entries, a click into the field can be taken for the end of
  // another list's mouse capture; click again until the field has the focus.
  for (int attempt = 0; attempt < 3; ++attempt) {
    MouseClick(r.left + 4, (r.top + r.bottom) / 2);
    // Without an edit field there is no focus to wait for, so one click is enough.
    if (!edit || WaitUntil([&] { return FocusOf(thread) == edit; }, std::chrono::seconds(1))) return;
    Sleep(300);
  }
}

// ---- message boxes ---------------------------------------------------------

std::optional<Box> FindBox(DWORD pid) {
  for (HWND h : TopLevelWindows(pid, true)) {
    // #32770 is the window class of standard dialogs, message boxes included; the first visible
    // one of the process is taken.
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
        // The type bits are masked out first because a static control's style holds other flags
        // beside them.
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
  // A box still without buttons at the timeout counts as none, so callers do not get a half-built
  // one.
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
      // Strong red with little green and blue counts: (200, 40, 40) does, white and yellow fail on
      // green.
      if (GetRValue(c) > 160 && GetGValue(c) < 90 && GetBValue(c) < 90) ++n;
    }
  ReleaseDC(nullptr, dc);
  return n;
}

// ---- the program -----------------------------------------------------------

std::wstring ProgramPath() {
  wchar_t buf[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"MARLUNE_EXE", buf, MAX_PATH) > 0) return buf;
  return L"C:\\e2e\\Marlune.exe";
}

Marlune::Marlune(const LaunchOptions& options) {
  // The counter tells apart the runs of one test process, whose process ID is the same in each
  // folder name.
  static std::atomic<int> runs{0};
  wchar_t dir[MAX_PATH];
  CreateDirectoryW(L"C:\\e2e", nullptr);
  CreateDirectoryW(L"C:\\e2e\\runs", nullptr);
  // Unique across prefixes too (process IDs repeat from one fresh prefix to
  // the next), so that the host's process list can tell the runs apart.
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  swprintf(dir, MAX_PATH, L"C:\\e2e\\runs\\%lu-%d-%llx", GetCurrentProcessId(), ++runs,
           static_cast<unsigned long long>(now.QuadPart));
  CreateDirectoryW(dir, nullptr);
  const std::wstring exe = std::wstring(dir) + L"\\" + options.exeName;
  exe_ = exe;
  if (!CopyFileW(ProgramPath().c_str(), exe.c_str(), FALSE)) {
    std::fprintf(stderr, "cannot copy %ls: error %lu\n", ProgramPath().c_str(), GetLastError());
    return;
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // SW_SHOWDEFAULT stands for a start without a request: the flag stays off, and the program is
  // told nothing about how to show itself.
  if (options.showWindow != SW_SHOWDEFAULT) {
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = options.showWindow;
  }
  // CreateProcessW may write into the command line, so it needs a buffer of its own; the quotes
  // keep a path with spaces in one piece.
  std::wstring cmd = L"\"" + exe + L"\"";
  const wchar_t* cwd = options.workDir.empty() ? dir : options.workDir.c_str();
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd, &si, &pi_)) {
    std::fprintf(stderr, "cannot start %ls: error %lu\n", exe.c_str(), GetLastError());
    // With the handles zeroed, running, WaitForExit and Kill treat a failed start as no process.
    pi_ = {};
  }
}

Marlune::~Marlune() { Kill(); }

bool Marlune::running() const {
  return pi_.hProcess && WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT;
}

bool Marlune::WaitForExit(std::chrono::milliseconds timeout) const {
  return pi_.hProcess && WaitForSingleObject(pi_.hProcess, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

bool Marlune::WaitForWindows(std::chrono::milliseconds timeout) {
  if (!started()) return false;
  return WaitUntil(
      [&] {
        app_ = FindTopLevel(pid(), kAppClass);
        form_ = FindTopLevel(pid(), kFormClass);
        // A window can be found before its controls exist, so the wait also asks for one of the
        // form's children.
        return app_ && form_ && GetDlgItem(form_, Button1);
      },
      timeout);
}

bool Marlune::WaitForFormVisible(std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return IsWindowVisible(form_) && !IsIconic(form_); }, timeout);
}

bool Marlune::RestoreFromTaskbar() {
  HWND button = nullptr;
  WaitUntil([&] { return (button = TaskbarButtonFor(app_)) != nullptr; }, std::chrono::seconds(3));
  if (!button) return false;
  const POINT p = Centre(WindowRect(button));
  MouseClick(p.x, p.y);
  if (!WaitForFormVisible()) return false;
  // A click sent while the window is still taking the foreground can be lost.
  WaitUntil([&] { return GetForegroundWindow() == form_; }, std::chrono::seconds(2));
  return true;
}

void ClickOn(HWND control) {
  const POINT p = Centre(WindowRect(control));
  // Another window may still cover the control for a moment. If it stays covered, the click is
  // sent all the same after two seconds.
  WaitUntil([&] { return WindowFromPoint(p) == control; }, std::chrono::seconds(2));
  MouseClick(p.x, p.y);
}

void Marlune::Kill() {
  if (!pi_.hProcess) return;
  if (running()) TerminateProcess(pi_.hProcess, 99);
  // TerminateProcess returns before the process is gone; waiting lets its windows and open files
  // go before the next test starts.
  WaitForSingleObject(pi_.hProcess, 5000);
  CloseHandle(pi_.hProcess);
  CloseHandle(pi_.hThread);
  // Clearing the handles makes a second call, such as the destructor's after an explicit Kill,
  // return at once.
  pi_ = {};
}

// ---- the user's own settings file ----------------------------------------------

std::wstring UserSettingsFolder() {
  // FOLDERID_RoamingAppData, as the program asks for it.
  static const GUID roaming = {0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(roaming, 0, nullptr, &path)) && path) folder = path;
  // The buffer has to be freed whether or not the call succeeded; a null pointer is accepted.
  CoTaskMemFree(path);
  return folder + L"\\Marlune";
}

std::wstring UserSettingsPath() { return UserSettingsFolder() + L"\\Marlune.log"; }

void RemoveUserSettings() {
  const std::wstring file = UserSettingsPath();
  RemovePlace(file);
  RemoveTemporaries(file);
  // The folder comes last because it must be empty to go; if it holds other files it stays.
  RemoveDirectoryW(UserSettingsFolder().c_str());
}

}  // namespace e2e
