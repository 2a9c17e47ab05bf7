// Start at login: --autostart on|off and the window menu's "Start at login"
// write and remove the user's Run value, quoted so that the shell starts this
// very copy from any folder; the menu reads the value afresh at every opening.
#include "Fixture.h"

namespace e2e {
namespace {

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::optional<std::wstring> RunValue() {
  wchar_t value[4096] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, L"Marlune", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(value);
}
void SetRunValue(const std::wstring& v) {
  RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Marlune", REG_SZ, v.c_str(), DWORD((v.size() + 1) * sizeof(wchar_t)));
}
void RemoveRunValue() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Marlune"); }

// A folder of any length, made step by step past MAX_PATH.
void MakeFolders(const std::wstring& path) {
  for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
    CreateDirectoryW((L"\\\\?\\" + path.substr(0, at)).c_str(), nullptr);
  CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr);
}

struct Answer {
  DWORD code = 999;
  std::string out, err;
};

std::string Drain(HANDLE pipe) {
  std::string text;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
  return text;
}

// Runs `exe` with `args` as a shell would, its output and errors in pipes.
Answer Ask(const std::wstring& exe, const std::wstring& args) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  CreatePipe(&outRead, &outWrite, &inherit, 1 << 16);
  CreatePipe(&errRead, &errWrite, &inherit, 1 << 16);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = outWrite;
  si.hStdError = errWrite;
  std::wstring cmd = L"\"" + exe + L"\" " + args;
  PROCESS_INFORMATION pi{};
  Answer a;
  const BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (started) {
    // One that answers nothing and runs on (an older Marlune.exe) still ends the test.
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 999);
    WaitForSingleObject(pi.hProcess, 5000);
    a.out = Drain(outRead);
    a.err = Drain(errRead);
    GetExitCodeProcess(pi.hProcess, &a.code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  return a;
}

std::string Utf8(const std::wstring& w) {
  std::string s(size_t(WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr)), 0);
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), s.data(), int(s.size()), nullptr, nullptr);
  return s;
}

// The program the value starts, as the shell starts it at login (variables
// expanded, then the command line parsed); empty when nothing starts.
std::wstring ProgramStartedBy(const std::wstring& value) {
  wchar_t expanded[4096] = {};
  ExpandEnvironmentStringsW(value.c_str(), expanded, 4096);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, expanded, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return L"";
  wchar_t image[4096] = {};
  DWORD size = 4096;
  QueryFullProcessImageNameW(pi.hProcess, 0, image, &size);
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return image;
}

class Autostart : public E2E {
 protected:
  void SetUp() override {
    E2E::SetUp();
    RemoveRunValue();
  }
  void TearDown() override {
    RemoveRunValue();
    E2E::TearDown();
  }
};

TEST_F(Autostart, OnWritesThisCopysQuotedPathFromOddFoldersAndOffRemovesIt) {
  // As long as a program's path may be for the system to start it.
  std::wstring deep = L"C:\\odd\\deep";
  while (deep.size() < MAX_PATH - 30) deep += L"\\a folder";
  deep.resize(MAX_PATH - 1 - wcslen(L"\\Marlune.exe"), L'x');
  const std::wstring folders[] = {
      L"C:\\Program Files\\Marlune",
      L"C:\\odd\\Tom & Jerry",
      L"C:\\odd\\100% sure",
      L"C:\\odd\\\x041F\x0440\x043E\x0433\x0440\x0430\x043C\x043C\x044B",  // Программы
      L"C:\\odd\\\x65E5\x672C\x8A9E \x00E9t\x00E9",                        // 日本語 été
      L"C:\\odd\\it's (x86)",
      L"C:\\odd\\semi;colon,comma=equals",
      L"C:\\odd\\^caret !bang",
      L"C:\\odd\\two  spaces. and dots..x",
      deep,
  };
  for (const std::wstring& folder : folders) {
    SCOPED_TRACE(Narrow(folder));
    MakeFolders(folder);
    const std::wstring exe = folder + L"\\Marlune.exe";
    ASSERT_TRUE(CopyFileW(ProgramPath().c_str(), (L"\\\\?\\" + exe).c_str(), FALSE));
    EXPECT_EQ(Ask(exe, L"--autostart").out, "off\n");
    const Answer on = Ask(exe, L"--autostart on");
    EXPECT_EQ(on.code, 0u) << on.err;
    EXPECT_EQ(on.out, "Marlune starts at login from now on: \"" + Utf8(exe) + "\"\n");
    EXPECT_EQ(RunValue(), L"\"" + exe + L"\"");
    EXPECT_EQ(Ask(exe, L"--autostart").out, "on\n");
    EXPECT_EQ(Narrow(ProgramStartedBy(RunValue().value_or(L""))), Narrow(exe)) << "the value starts another program";
    const Answer off = Ask(exe, L"--autostart off");
    EXPECT_EQ(off.code, 0u) << off.err;
    EXPECT_EQ(off.out, "Marlune no longer starts at login\n");
    EXPECT_FALSE(RunValue().has_value());
    EXPECT_EQ(Ask(exe, L"--autostart").out, "off\n");
  }
}

// The shell would expand %APPDATA% in the value at login and start nothing.
TEST_F(Autostart, RefusesAPathThatLoginWouldReadOtherwise) {
  const std::wstring exe = L"C:\\odd\\%APPDATA%\\Marlune.exe";
  MakeFolders(L"C:\\odd\\%APPDATA%");
  ASSERT_TRUE(CopyFileW(ProgramPath().c_str(), exe.c_str(), FALSE));
  const Answer on = Ask(exe, L"--autostart on");
  EXPECT_EQ(on.code, 1u);
  EXPECT_EQ(on.out, "");
  EXPECT_NE(on.err.find("marlune: cannot start at login from C:\\odd\\%APPDATA%\\Marlune.exe: "), std::string::npos)
      << on.err;
  EXPECT_FALSE(RunValue().has_value());
}

TEST_F(Autostart, HelpAndVersionGoToTheStandardOutput) {
  const Answer help = Ask(ProgramPath(), L"--help");
  EXPECT_EQ(help.code, 0u);
  EXPECT_EQ(help.out.rfind("Usage: Marlune.exe [--help | --version]\n", 0), 0u) << help.out;
  const Answer version = Ask(ProgramPath(), L"--version");
  EXPECT_EQ(version.out, "Marlune " MARLUNE_VERSION "\n");
  const Answer wrong = Ask(ProgramPath(), L"--autostart maybe");
  EXPECT_EQ(wrong.code, 2u);
  EXPECT_EQ(wrong.err, "marlune: --autostart takes 'on' or 'off', got 'maybe'\nTry 'Marlune.exe --help'.\n");
}

// Started with no handle and no console (a shortcut's arguments), the
// answer shows in a box instead of going nowhere.
TEST_F(Autostart, WithoutOutputTheAnswerShowsInABox) {
  std::wstring cmd = L"\"" + ProgramPath() + L"\" --version";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(
      CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi));
  const auto box = WaitForBox(pi.dwProcessId, 5s);
  ASSERT_TRUE(box.has_value()) << "no box";
  EXPECT_EQ(Narrow(box->text), "Marlune " MARLUNE_VERSION "\n");
  PostMessageW(box->hwnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 5000), WAIT_OBJECT_0);
  TerminateProcess(pi.hProcess, 0);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}

// Check-mark pixels in the left margin of the window menu's last item.
int CheckMarkPixels(HWND menu) {
  const RECT r = WindowRect(menu);
  const int item = GetSystemMetrics(SM_CYMENUSIZE) + 2;
  const int x = r.left + 3;
  return CountPixels(GetSysColor(COLOR_MENUTEXT), x, r.bottom - item - 2, x + GetSystemMetrics(SM_CXMENUCHECK),
                     r.bottom - 2);
}

TEST_F(Autostart, WindowMenuItemShowsTheValueAsItIsAndTurnsItOnAndOff) {
  Marlune& m = Start();
  ASSERT_TRUE(m.RestoreFromTaskbar());
  auto openMenu = [&]() -> HWND {
    FocusEdit(m.control(DriveList));
    KeyChord(VK_MENU, VK_SPACE);
    HWND menu = nullptr;
    WaitUntil([&] { return (menu = FindTopLevel(m.pid(), L"#32768", true)) != nullptr; }, 3s);
    Settle(300);
    return menu;
  };
  auto closeMenu = [&] {
    KeyTap(VK_ESCAPE);
    WaitUntil([&] { return FindTopLevel(m.pid(), L"#32768", true) == nullptr; }, 2s);
  };

  HWND menu = openMenu();
  ASSERT_TRUE(menu) << "Alt+Space opened no window menu";
  EXPECT_EQ(CheckMarkPixels(menu), 0) << "a check mark with no Run value";
  closeMenu();
  // Set while the program runs, by another copy elsewhere: on, as the menu shows it.
  SetRunValue(L"\"C:\\Elsewhere\\Marlune.exe\"");
  ASSERT_TRUE(menu = openMenu());
  EXPECT_GT(CheckMarkPixels(menu), 3) << "no check mark for a Run value of another copy";
  KeyTap('L');  // the item's mnemonic: off
  EXPECT_TRUE(WaitUntil([] { return !RunValue().has_value(); }, 3s)) << "the value is still there";
  ASSERT_TRUE(menu = openMenu());
  EXPECT_EQ(CheckMarkPixels(menu), 0) << "a check mark after it was turned off";
  KeyTap('L');  // on, for this copy
  EXPECT_TRUE(WaitUntil([] { return RunValue().has_value(); }, 3s));
  EXPECT_EQ(RunValue().value_or(L""), L"\"" + m.exePath() + L"\"");
  ASSERT_TRUE(menu = openMenu());
  EXPECT_GT(CheckMarkPixels(menu), 3);
  closeMenu();
}

}  // namespace
}  // namespace e2e
