// End-to-end harness, the host (declared in Harness.h): xdotool on the X
// display that Wine draws on, and another program that holds the keyboard.
#include "Harness.h"

#include <atomic>
#include <cstdio>

namespace e2e {

// ---- the host's input tool ---------------------------------------------------

namespace {
// The Unix path of a file in the prefix, through Wine's own export.
std::string UnixPath(const std::wstring& path) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  const auto convert = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return {};
  char* unix = convert(path.c_str());
  if (!unix) return {};
  std::string out = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  return out;
}
}  // namespace

bool XdoTool(const std::string& args) {
  static std::atomic<int> calls{0};
  wchar_t status[MAX_PATH];
  swprintf(status, MAX_PATH, L"C:\\e2e\\xdotool-%lu-%d.status", GetCurrentProcessId(), ++calls);
  DeleteFileW(status);
  const std::string unixStatus = UnixPath(status);
  if (unixStatus.empty()) {
    std::fprintf(stderr, "xdotool: no Unix path for %ls\n", status);
    return false;
  }
  // Wine starts a Unix program from its path but gives no exit status of it:
  // the shell leaves the status in a file, which also says it has ended.
  std::string cmd = "/bin/sh -c \"xdotool " + args + "; echo $? >'" + unixStatus + "'\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "xdotool: cannot start /bin/sh: error %lu\n", GetLastError());
    return false;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::optional<Bytes> got;
  WaitUntil([&] { return (got = ReadBytes(status)) && !got->empty() && got->back() == '\n'; },
            std::chrono::seconds(10));
  DeleteFileW(status);
  if (!got || got->empty()) {
    std::fprintf(stderr, "xdotool %s did not end\n", args.c_str());
    return false;
  }
  if (*got != "0\n") std::fprintf(stderr, "xdotool %s ended with %s", args.c_str(), got->c_str());
  return *got == "0\n";
}

bool XType(const std::string& text) {
  const bool ok = XdoTool("type --delay 40 '" + text + "'");
  Settle();
  return ok;
}

int XdoToolUntil(const std::string& args, const std::function<bool()>& arrived) {
  // Wine moves the X display's input focus a moment after the foreground:
  // keys sent in between are lost, so a key that did not arrive goes again.
  for (int attempt = 1; attempt <= 4; ++attempt) {
    if (!XdoTool(args)) return 0;
    if (WaitUntil(arrived, std::chrono::milliseconds(700))) {
      if (attempt > 1) std::printf("  xdotool %s arrived at attempt %d\n", args.c_str(), attempt);
      return attempt;
    }
  }
  return 0;
}

// ---- another program -------------------------------------------------------------

Notepad::Notepad(WORD showWindow) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = showWindow;
  std::wstring cmd = L"notepad.exe";
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "cannot start notepad: error %lu\n", GetLastError());
    return;
  }
  process_.reset(pi.hProcess);
  CloseHandle(pi.hThread);
  WaitUntil(
      [&] {
        window_ = FindTopLevel(pi.dwProcessId, L"Notepad", true);
        edit_ = window_ ? FindChild(window_, L"Edit") : nullptr;
        return edit_ != nullptr;
      },
      std::chrono::seconds(10));
  thread_ = window_ ? GetWindowThreadProcessId(window_, nullptr) : 0;
}

Notepad::~Notepad() {
  if (!process_) return;
  TerminateProcess(process_.get(), 0);
  WaitForSingleObject(process_.get(), 5000);
}

std::wstring Notepad::Text() const { return edit_ ? TextOf(edit_) : std::wstring(); }

bool Notepad::HasKeyboard() const { return edit_ && GetForegroundWindow() == window_ && FocusOf(thread_) == edit_; }

bool Notepad::TakesTyping() {
  if (!WaitUntil([&] { return HasKeyboard(); }, std::chrono::seconds(5))) return false;
  const bool took = XdoToolUntil("type '.'", [&] { return Text().find(L'.') != std::wstring::npos; }) > 0;
  SendMessageW(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  return took;
}

}  // namespace e2e
