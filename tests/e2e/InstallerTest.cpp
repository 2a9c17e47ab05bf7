// The installer's stages, one test each, run by tests/e2e/install.sh between
// its steps (an install, an upgrade, a new session, an uninstall): disabled in
// the suite's own run, where nothing was installed.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "Fixture.h"

namespace e2e {
namespace {

// Both keys are read under HKEY_CURRENT_USER, so the stages must run as the user who ran the
// installer.
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Marlune";

// The shell allocates the path and the caller frees it even after a failure; CoTaskMemFree accepts
// null. A failed look-up gives an empty string.
std::wstring Known(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::wstring out = path ? path : L"";
  CoTaskMemFree(path);
  return out;
}
std::wstring Folder() { return Known(FOLDERID_LocalAppData) + L"\\Programs\\Marlune"; }
std::wstring Exe() { return Folder() + L"\\Marlune.exe"; }
std::wstring Shortcut() { return Known(FOLDERID_Programs) + L"\\Marlune.lnk"; }
std::string Env(const char* name) {
  char buf[256] = {};
  return GetEnvironmentVariableA(name, buf, sizeof buf) ? buf : "";
}

// Gives nullopt when the value is absent, is not a string or does not fit the buffer, so a missing
// entry stays distinct from an empty one.
std::optional<std::wstring> Text(const wchar_t* key, const wchar_t* name) {
  wchar_t value[2048] = {};
  // Counted in bytes, not characters: 2048 wide characters make 4096.
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(value);
}
// Settings of the user's own, which neither the upgrade nor the uninstall may touch.
Bytes Chosen() {
  // ShortcutStartsIt writes these bytes, and the upgrade and uninstall tests compare the whole
  // file with them, so all three must share this function. Index 5 is the interval in
  // milliseconds.
  std::vector<Bytes> lines = DefaultLines();
  lines[4] = "Red";
  lines[5] = "1000";
  return SettingsText(lines);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The window of a running Marlune.exe started from `exe`, if one runs.
HWND RunningFrom(const std::wstring& exe) {
  // Each search resumes after the previous window, so a copy started from another folder is passed
  // over instead of ending the search.
  for (HWND h = FindWindowW(kAppClass, nullptr); h; h = FindWindowExW(nullptr, h, kAppClass, nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    wchar_t image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    // A process that cannot be opened or queried counts as no match. The comparison ignores case,
    // as Windows paths do.
    const bool same = p && QueryFullProcessImageNameW(p, 0, image, &size) && lstrcmpiW(image, exe.c_str()) == 0;
    if (p) CloseHandle(p);
    if (same) return h;
  }
  return nullptr;
}

TEST(DISABLED_Installer, InstalledItsFilesShortcutEntryAndStartAtLogin) {
  for (const wchar_t* name : {L"Marlune.exe", L"README.txt", L"LICENSE.txt", L"Uninstall.exe"})
    EXPECT_TRUE(Exists(Folder() + L"\\" + name)) << Narrow(name);
  EXPECT_EQ(Text(kRunKey, L"Marlune"), L"\"" + Exe() + L"\"");
  EXPECT_EQ(Text(kUninstallKey, L"DisplayName"), L"Marlune");
  EXPECT_EQ(Narrow(Text(kUninstallKey, L"DisplayVersion").value_or(L"")), Env("E2E_EXPECT_VERSION"));
  EXPECT_EQ(Text(kUninstallKey, L"Publisher"), L"The Marlune developers");
  EXPECT_EQ(Text(kUninstallKey, L"DisplayIcon"), Exe() + L",0");
  EXPECT_EQ(Text(kUninstallKey, L"UninstallString"), L"\"" + Folder() + L"\\Uninstall.exe\"");
  // EstimatedSize is in kilobytes. A missing value leaves kb at 0, which fails the lower bound for
  // an exe of 1 KB or more; a size written in bytes, say 1000000, fails the upper one.
  DWORD kb = 0, size = sizeof kb;
  RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, L"EstimatedSize", RRF_RT_REG_DWORD, nullptr, &kb, &size);
  WIN32_FILE_ATTRIBUTE_DATA exe{};
  GetFileAttributesExW(Exe().c_str(), GetFileExInfoStandard, &exe);
  EXPECT_GE(kb, exe.nFileSizeLow / 1024) << "EstimatedSize";
  EXPECT_LT(kb, 4096u) << "EstimatedSize";

  // COM must be initialised on this thread before the shell link object can be created.
  CoInitialize(nullptr);
  IShellLinkW* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  IPersistFile* file = nullptr;
  link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  ASSERT_EQ(file->Load(Shortcut().c_str(), STGM_READ), S_OK) << Narrow(Shortcut());
  wchar_t target[MAX_PATH] = {}, icon[MAX_PATH] = {};
  // Starts at -1 so that the expected 0 can only come from the shortcut.
  int index = -1;
  link->GetPath(target, MAX_PATH, nullptr, 0);
  link->GetIconLocation(icon, MAX_PATH, &index);
  EXPECT_EQ(Narrow(target), Narrow(Exe()));
  EXPECT_EQ(Narrow(icon), Narrow(Exe()));
  EXPECT_EQ(index, 0);
  file->Release();
  link->Release();
}

// Left running for the upgrade, which must close it.
TEST(DISABLED_Installer, ShortcutStartsIt) {
  // A copy already running would satisfy the wait below without the shortcut having worked.
  ASSERT_EQ(RunningFrom(Exe()), nullptr);
  WriteBytes(kSettingsPath, Chosen());
  SHELLEXECUTEINFOW run{};
  run.cbSize = sizeof run;
  run.nShow = SW_SHOWNORMAL;
  // Kept in a variable because run.lpFile points into it until ShellExecuteExW returns.
  const std::wstring lnk = Shortcut();
  run.lpFile = lnk.c_str();
  ASSERT_TRUE(ShellExecuteExW(&run));
  EXPECT_TRUE(WaitUntil([] { return RunningFrom(Exe()) != nullptr; }, 10s)) << "no Marlune.exe from the shortcut";
}

TEST(DISABLED_Installer, UpgradeClosedTheRunningCopyAndKeptTheSettingsAndStartAtLogin) {
  // Means something only if ShortcutStartsIt ran before the upgrade and left its copy open.
  EXPECT_EQ(RunningFrom(Exe()), nullptr) << "the copy that ran before the upgrade still runs";
  EXPECT_EQ(Narrow(Text(kUninstallKey, L"DisplayVersion").value_or(L"")), Env("E2E_EXPECT_VERSION"));
  EXPECT_EQ(Text(kRunKey, L"Marlune"), L"\"" + Exe() + L"\"") << "the start at login is gone";
  EXPECT_EQ(ReadBytes(kSettingsPath).value_or("<none>"), Chosen());
}

// In a new session, with another program in front: as a login starts it.
TEST(DISABLED_Installer, LoginStartsItMinimizedWithoutTakingTheKeyboard) {
  ASSERT_EQ(RunningFrom(Exe()), nullptr);
  Notepad notepad;
  ASSERT_TRUE(notepad.HasKeyboard() || WaitUntil([&] { return notepad.HasKeyboard(); }, 5s));
  // What a session runs at its start: RunOnce, Run and the Startup folder.
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write to its command line, so it gets a modifiable string, not a literal.
  std::wstring cmd = L"C:\\windows\\system32\\wineboot.exe";
  ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  WaitForSingleObject(pi.hProcess, 30000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  HWND app = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (app = RunningFrom(Exe())) != nullptr; }, 10s)) << "login started no Marlune";
  // The checks that follow are of things that must not happen, so a late window or focus change
  // gets a second to show itself.
  Settle(1000);
  EXPECT_TRUE(IsIconic(app));
  DWORD pid = 0;
  GetWindowThreadProcessId(app, &pid);
  EXPECT_FALSE(IsWindowVisible(FindTopLevel(pid, kFormClass))) << "the settings window shows";
  EXPECT_TRUE(notepad.HasKeyboard()) << "the keyboard left the program in front";
  // Posted, not sent, so the test polls until the window is gone; no copy is then left for the
  // next stage.
  PostMessageW(app, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitUntil([] { return RunningFrom(Exe()) == nullptr; }, 5s));
}

TEST(DISABLED_Installer, UninstallLeftOnlyTheSettings) {
  EXPECT_FALSE(Exists(Folder())) << Narrow(Folder());
  EXPECT_FALSE(Exists(Shortcut()));
  EXPECT_FALSE(Text(kRunKey, L"Marlune").has_value());
  HKEY key = nullptr;
  // The key itself must be gone, not just its values.
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(ReadBytes(kSettingsPath).value_or("<none>"), Chosen());
}

}  // namespace
}  // namespace e2e
