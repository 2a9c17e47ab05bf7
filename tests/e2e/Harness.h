// Tools for driving the real Marlune.exe from another Windows process under
// Wine: launching it in a clean folder, finding its windows, sending real
// mouse and keyboard input, and reading back screen pixels and file bytes.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/UniqueResource.h"

namespace e2e {

using Bytes = std::string;  // raw file content, Windows-1251 where it is text

// The settings file that every start reads and every choice rewrites.
inline const wchar_t kSettingsPath[] = L"C:\\Marlune.log";

// Window classes and control IDs of the program.
inline const wchar_t kAppClass[] = L"MarluneApp";
inline const wchar_t kFormClass[] = L"MarluneForm";
// The build's version, as the program under test was built with it.
#define E2E_WIDEN_(text) L##text
#define E2E_WIDEN(text) E2E_WIDEN_(text)
inline const wchar_t kFormCaption[] = L"Marlune   (v" E2E_WIDEN(MARLUNE_VERSION) L")";
inline const wchar_t kTitle[] = L"Marlune";
enum ControlId : int {
  DriveList = 101,
  UnitList = 102,
  UsedOrFreeList = 103,
  BackgroundList = 104,
  IntervalList = 105,
  TextColourList = 106,
  AboutButton = 107
};

// The two Cyrillic style entries, as the file holds them and as the lists show them.
inline const Bytes kUsed1251 = "\xC7\xE0\xED\xFF\xF2\xEE";          // Занято
inline const Bytes kFree1251 = "\xD1\xE2\xEE\xE1\xEE\xE4\xED\xEE";  // Свободно
inline const wchar_t kUsedW[] = L"\x0417\x0430\x043D\x044F\x0442\x043E";
inline const wchar_t kFreeW[] = L"\x0421\x0432\x043E\x0431\x043E\x0434\x043D\x043E";

// Six lines joined with CR LF after each, as the program writes them.
Bytes SettingsText(const std::vector<Bytes>& lines);
// The file a first start writes: C:, Mb, Свободно, background, Lime, 500.
std::vector<Bytes> DefaultLines();

// Polls `done` every 20 ms until it holds or `timeout` passes.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// ---- files -------------------------------------------------------------
std::optional<Bytes> ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const Bytes& bytes);
// Removes the settings file, or the folder standing in its place, and the
// temporary files and folders of its saves beside it.
void RemoveSettings();
// The names in the folder of `prefix` that start with its last part: files
// and folders alike, "." and ".." aside.
std::vector<std::wstring> NamesStartingWith(const std::wstring& prefix);
// Where the saves of `path` write their temporary files first: the prefix of
// their names, and the fixed name older versions used.
std::wstring TemporaryPrefix(const std::wstring& path);
std::vector<std::wstring> Temporaries(const std::wstring& path);
std::optional<FILETIME> LastWriteTime(const std::wstring& path);
// Printable form of file bytes for failure messages.
std::string Escaped(const Bytes& bytes);

// ---- screen --------------------------------------------------------------
COLORREF Pixel(int x, int y);
int ScreenWidth();
// The header of a device-independent bitmap; a negative height puts the top row first.
BITMAPINFO DibHeader(int width, int height, WORD bitsPerPixel);
int ScreenHeight();
// Repaints the top right corner of the desktop so that a reading painted by an
// earlier run is gone: a short-lived window over it makes the desktop redraw.
void WipeOverlayArea();
// Number of pixels of colour `c` in [x0,x1) × [y0,y1), clipped to the screen.
int CountPixels(COLORREF c, int x0, int y0, int x1, int y1);
std::string ColourName(COLORREF c);

// The overlay's place and the cell height of its font, as this process gets
// the font from the same request the program makes.
inline void DeleteFont(HFONT font) noexcept { DeleteObject(font); }
struct OverlayFont {
  marlune::UniqueResource<HFONT, &DeleteFont> font;
  int cellHeight = 0;
  OverlayFont();
};
// Where a reading that fits starts: screen width - 87.
int OverlayX();
constexpr int kOverlayY = 7;
// How wide `text` paints in the overlay font.
int TextExtent(const std::string& text);
// Where the reading `text` must start: at OverlayX() when it fits before the
// screen's right edge, else so far left that it ends at the edge.
int ReadingX(const std::string& text);
// Where the expected reading is painted for a comparison: under the overlay,
// at the same X, so that the screen's right edge cuts both alike.
int ReferenceY();
// Paints `text` onto the screen at (x, y) as the program paints its reading:
// the screen's device context, the overlay font, opaque.
void PaintReading(const std::string& text, COLORREF textColour, COLORREF background, int x, int y);
// Paints `text` as the overlay would at ReferenceY() and compares it with the
// screen at ReadingX(text), column by column up to the screen's right edge.
// Gives the number of differing pixels (0 = identical).
int OverlayMismatch(const std::string& text, COLORREF textColour, COLORREF background);
// The same for a reading at (x, y), with the expected one at (x, ReferenceY()).
int MismatchAt(int x, int y, const std::string& text, COLORREF textColour, COLORREF background);
// Compares what the screen shows from (x, kOverlayY), `width` wide and one
// overlay cell high, with what lies at (x, ReferenceY()): the number of
// differing pixels.
int MismatchWithReference(int x, int width);

// Saves the whole screen as <name>.bmp in the folder %E2E_SHOTS% names, when
// it names one; run.sh turns them into PNGs for a person to look at.
void Snapshot(const char* name);
bool ShotsWanted();
// Every visible top-level window, top first: class, process, rectangle.
std::string DescribeWindows();

// ---- input ---------------------------------------------------------------
void MouseClick(int x, int y);
// Clicks the middle of a control once it is the window under that point.
void ClickOn(HWND control);
void MouseDoubleClick(int x, int y);
// Turns the wheel under the pointer (WHEEL_DELTA a notch, up when positive).
void MouseWheel(int delta);
void KeyTap(WORD vk);
void KeyChord(WORD modifier, WORD vk);
// Types a character with its key on the keyboard's layout; one the layout
// lacks (Cyrillic on an English keyboard) goes in as Unicode input, as an
// input method sends it.
void TypeChar(wchar_t c);
// Lets the target process handle what was sent.
void Settle(DWORD ms = 150);

// ---- the host's input tool ---------------------------------------------------
// Runs the host's xdotool with `args` (shell words) on the X display Wine
// draws on, as a person's keyboard and mouse would reach it; waits for it to
// end and gives whether it ended with 0.
bool XdoTool(const std::string& args);
// Types `text` (no single quotes) into whatever window has the keyboard.
bool XType(const std::string& text);
// Runs xdotool with `args` until `arrived` holds, at most 4 times (the suite
// prints a second or later attempt); gives the attempt, 0 when none did.
int XdoToolUntil(const std::string& args, const std::function<bool()>& arrived);

// ---- another program -------------------------------------------------------------
// Wine's notepad, started with this show request: a window of another program
// that has the keyboard until something takes it. Ended with the object.
class Notepad {
 public:
  explicit Notepad(WORD showWindow = SW_SHOWNORMAL);
  ~Notepad();
  Notepad(const Notepad&) = delete;
  Notepad& operator=(const Notepad&) = delete;

  HWND window() const { return window_; }
  std::wstring Text() const;
  // In front, with the keyboard in its text.
  bool HasKeyboard() const;
  // Waits until it has the keyboard and keys typed through the X display
  // reach its text, which is then empty again.
  bool TakesTyping();

 private:
  static void CloseProcessHandle(HANDLE h) noexcept { CloseHandle(h); }
  marlune::UniqueResource<HANDLE, &Notepad::CloseProcessHandle> process_;
  HWND window_ = nullptr, edit_ = nullptr;
  DWORD thread_ = 0;
};

// ---- windows -------------------------------------------------------------
std::wstring ClassOf(HWND h);
std::wstring TextOf(HWND h);
RECT WindowRect(HWND h);
POINT Centre(const RECT& r);
bool IsTopmost(HWND h);
std::vector<HWND> TopLevelWindows(DWORD pid, bool visibleOnly);
HWND FindTopLevel(DWORD pid, const wchar_t* cls, bool visibleOnly = false);
HWND FindChild(HWND parent, const wchar_t* cls, int id = -1);
std::vector<HWND> Children(HWND parent, const wchar_t* cls);
// The taskbar button that stands for `owner`, if the taskbar shows one.
HWND TaskbarButtonFor(HWND owner);
HWND FocusOf(DWORD threadId);
// `upper` lies above `lower` in the stacking order of the top-level windows.
bool IsAbove(HWND upper, HWND lower);
// The top-level window that shows at the middle of `h`.
HWND TopLevelAtCentreOf(HWND h);

// ---- combo boxes -----------------------------------------------------------
int CurSel(HWND combo);
int ItemCount(HWND combo);
std::wstring ItemText(HWND combo, int index);
std::vector<std::wstring> Items(HWND combo);
std::wstring EditText(HWND combo);
HWND EditOf(HWND combo);
bool IsDropped(HWND combo);
// The drop-down list window that an open combo shows.
HWND OpenList(DWORD pid);

// ---- message boxes ---------------------------------------------------------
struct Box {
  HWND hwnd = nullptr;
  std::wstring caption;
  std::wstring text;
  std::vector<std::wstring> buttons;
  bool hasIcon = false;
  RECT iconRect{};
};
std::optional<Box> FindBox(DWORD pid);
std::optional<Box> WaitForBox(DWORD pid, std::chrono::milliseconds timeout);
// Red pixels inside the box's icon: the error icon is the red one.
int RedIconPixels(const Box& box);

// ---- the program -----------------------------------------------------------
struct LaunchOptions {
  WORD showWindow = SW_SHOWDEFAULT;  // STARTUPINFO request; SW_SHOWDEFAULT = none
  std::wstring exeName = L"Marlune.exe";
  std::wstring workDir;  // the current folder; empty: the program's own folder
};

// One run of Marlune.exe from its own copy in a fresh folder. The destructor
// ends it, so that no test leaves a process or a box behind.
class Marlune {
 public:
  explicit Marlune(const LaunchOptions& options = {});
  ~Marlune();
  Marlune(const Marlune&) = delete;
  Marlune& operator=(const Marlune&) = delete;

  DWORD pid() const { return pid_; }
  const std::wstring& exePath() const { return exe_; }
  DWORD tid() const { return tid_; }
  HANDLE process() const { return process_.get(); }
  bool started() const { return static_cast<bool>(process_); }
  bool running() const;
  bool WaitForExit(std::chrono::milliseconds timeout) const;

  // Both top-level windows exist (the form may still be hidden).
  bool WaitForWindows(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  HWND app() const { return app_; }
  HWND form() const { return form_; }
  HWND control(int id) const { return GetDlgItem(form_, id); }

  // Restores the program with a real click on its taskbar button and waits
  // for the main window to show.
  bool RestoreFromTaskbar();
  bool WaitForFormVisible(std::chrono::milliseconds timeout = std::chrono::seconds(5));

  void Kill();

 private:
  static void CloseProcessHandle(HANDLE h) noexcept { CloseHandle(h); }
  using ProcessHandle = marlune::UniqueResource<HANDLE, &Marlune::CloseProcessHandle>;
  ProcessHandle process_, thread_;
  DWORD pid_ = 0, tid_ = 0;
  std::wstring exe_;
  HWND app_ = nullptr;
  HWND form_ = nullptr;
};

// Where the suite finds the program: %MARLUNE_EXE%, else C:\e2e\Marlune.exe.
std::wstring ProgramPath();

// ---- list handling with real input -------------------------------------------
// Opens `combo`'s list with a click on its arrow; gives the list window.
HWND DropDown(HWND combo, DWORD pid);
// Clicks entry `index` of the open list, scrolling it with the wheel first
// when the entry is out of view.
bool ClickEntry(HWND list, int index);
// Opens the list and clicks the entry, again if the click only closed the list.
bool PickEntry(HWND combo, DWORD pid, int index);
// Puts the keyboard focus into the combo's edit field with a click.
void FocusEdit(HWND combo);

// ---- the user's own settings file ----------------------------------------------
// Where the program keeps the settings when the root of C: refuses them:
// %APPDATA%\Marlune\Marlune.log, in the roaming application data of the
// prefix's user (C:\users\<user>\AppData\Roaming), and its folder.
std::wstring UserSettingsFolder();
std::wstring UserSettingsPath();
// Removes the file (or a folder in its place) and its folder, read-only or not.
void RemoveUserSettings();

}  // namespace e2e
