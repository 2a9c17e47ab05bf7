// End-to-end harness, the program (declared in Harness.h): one run of Marlune.exe from its own copy.
#include "Harness.h"

#include <atomic>
#include <cstdio>

namespace e2e {

// ---- the program -----------------------------------------------------------

std::wstring ProgramPath() {
  wchar_t buf[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"MARLUNE_EXE", buf, MAX_PATH) > 0) return buf;
  return L"C:\\e2e\\Marlune.exe";
}

// When the copy or the start fails, the constructor prints the error and leaves process_ empty, so
// running() and WaitForExit() give false and Kill() has nothing to do.
Marlune::Marlune(const LaunchOptions& options) {
  static std::atomic<int> runs{0};
  wchar_t dir[MAX_PATH];
  // CreateDirectoryW makes one level at a time, so the parents come first; a directory that is
  // already there just makes the call fail, which does no harm.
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
  // Without STARTF_USESHOWWINDOW the program ignores wShowWindow, so SW_SHOWDEFAULT starts it with
  // no show state given.
  if (options.showWindow != SW_SHOWDEFAULT) {
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = options.showWindow;
  }
  // The quotes keep a path with spaces together as one argument, and CreateProcessW may write into
  // its command line, hence a string of its own.
  std::wstring cmd = L"\"" + exe + L"\"";
  const wchar_t* cwd = options.workDir.empty() ? dir : options.workDir.c_str();
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd, &si, &pi)) {
    std::fprintf(stderr, "cannot start %ls: error %lu\n", exe.c_str(), GetLastError());
    return;
  }
  process_.reset(pi.hProcess);
  thread_.reset(pi.hThread);
  pid_ = pi.dwProcessId;
  tid_ = pi.dwThreadId;
}

Marlune::~Marlune() { Kill(); }

// A timeout of 0 only asks: WAIT_TIMEOUT means the process has not ended yet.
bool Marlune::running() const { return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

bool Marlune::WaitForExit(std::chrono::milliseconds timeout) const {
  return process_ && WaitForSingleObject(process_.get(), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

bool Marlune::WaitForWindows(std::chrono::milliseconds timeout) {
  if (!started()) return false;
  // Each poll looks both windows up afresh, and the form counts only once its AboutButton exists.
  // After a timeout app_ and form_ hold what the last poll found, perhaps null.
  return WaitUntil(
      [&] {
        app_ = FindTopLevel(pid(), kAppClass);
        form_ = FindTopLevel(pid(), kFormClass);
        return app_ && form_ && GetDlgItem(form_, AboutButton);
      },
      timeout);
}

bool Marlune::WaitForFormVisible(std::chrono::milliseconds timeout) {
  // A minimized window still counts as visible to Windows, so IsIconic has to be asked too. form_
  // comes from WaitForWindows, which must run first.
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
  // The form is visible by now; a foreground that did not come within the 2 s does not change the
  // result.
  return true;
}

void Marlune::Kill() {
  if (!process_) return;
  // TerminateProcess returns before the process is gone, so the wait below needs the handle still
  // open; only then are the handles let go. A second call finds process_ empty and returns.
  if (running()) TerminateProcess(process_.get(), 99);
  WaitForSingleObject(process_.get(), 5000);
  process_.reset();
  thread_.reset();
  pid_ = tid_ = 0;
}

}  // namespace e2e
