// The harness's the program: one run of Marlune.exe from its own copy (Harness.h).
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

Marlune::Marlune(const LaunchOptions& options) {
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
  if (options.showWindow != SW_SHOWDEFAULT) {
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = options.showWindow;
  }
  std::wstring cmd = L"\"" + exe + L"\"";
  const wchar_t* cwd = options.workDir.empty() ? dir : options.workDir.c_str();
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd, &si, &pi_)) {
    std::fprintf(stderr, "cannot start %ls: error %lu\n", exe.c_str(), GetLastError());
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
        return app_ && form_ && GetDlgItem(form_, AboutButton);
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

void Marlune::Kill() {
  if (!pi_.hProcess) return;
  if (running()) TerminateProcess(pi_.hProcess, 99);
  WaitForSingleObject(pi_.hProcess, 5000);
  CloseHandle(pi_.hProcess);
  CloseHandle(pi_.hThread);
  pi_ = {};
}

}  // namespace e2e
