// One running copy per settings file: a second start restores the running
// copy's window in front and ends with 0, writing nothing; a copy killed
// outright never keeps the next one from starting.
#include "Fixture.h"

#include <sddl.h>
#include "app/InstanceNames.h"

namespace e2e {
namespace {

// The SID of the account this suite (and the program it starts) runs as.
std::string ThisUsersSid() {
  // Gives an empty string when any step fails, so callers have to check for that before they build
  // a name from it.
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  // This call has no buffer and is meant to fail: it only puts the needed number of bytes into
  // size. If size stays 0, the second call is skipped.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  std::string text;
  LPSTR sid = nullptr;
  // The SID lies inside info, so that buffer must live until the conversion is done.
  if (size && GetTokenInformation(token, TokenUser, info.data(), size, &size) &&
      ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid, &sid)) {
    text = sid;
    // The conversion allocates the string, and LocalFree is its matching release. The text has to
    // be copied out first.
    LocalFree(sid);
  }
  CloseHandle(token);
  return text;
}

// Opens the mutex and never creates it, since creating would make the answer true by itself. The
// handle is closed at once, because an open one would keep the mutex alive after its owner has
// ended.
bool MutexExists(const std::string& name) {
  HANDLE h = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
  if (h) CloseHandle(h);
  return h != nullptr;
}

// Cuts each character down to one byte, which keeps the text only for characters below 128.
std::string Ascii(const std::wstring& wide) { return std::string(wide.begin(), wide.end()); }

// False as well when either time is missing, so an unreadable file never counts as unwritten.
bool SameTime(const std::optional<FILETIME>& a, const std::optional<FILETIME>& b) {
  return a && b && CompareFileTime(&*a, &*b) == 0;
}

TEST_F(E2E, SecondStartRestoresTheRunningCopyInFrontAndEndsWithZero) {
  Marlune& m = Start();
  const Bytes defaults = SettingsText(DefaultLines());
  // The first start's own write has to be over before a choice is made, or the two saves could not
  // be told apart.
  ASSERT_TRUE(WaitUntil([&] { return ReadBytes(kSettingsPath) == defaults; }, 5s)) << Escaped(Settings());
  ASSERT_TRUE(m.RestoreFromTaskbar());
  // Moves the file away from the defaults, so a second start that wrote defaults would change the
  // bytes too.
  ASSERT_TRUE(PickEntry(m.control(UsedOrFreeList), m.pid(), 0));
  auto lines = With(DefaultLines(), 3, kUsed1251);
  ASSERT_TRUE(WaitUntil([&] { return ReadBytes(kSettingsPath) == SettingsText(lines); }, 3s)) << Escaped(Settings());
  SendMessageW(m.form(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  // Minimizing hides the main window and leaves the application window as an icon. This is the
  // state the second start must undo.
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(m.form()) && IsIconic(m.app()); }, 3s));
  const auto written = LastWriteTime(kSettingsPath);
  Sleep(1100);  // so that any rewrite would show in the file's time

  const Ending second = StartAgain();
  std::printf("  the second start ended with %lu after %llu ms\n", second.code, second.ms);
  EXPECT_TRUE(second.ended) << "the second start did not end";
  EXPECT_EQ(second.code, 0u);
  EXPECT_LT(second.ms, 1000u) << "the second start took that long to end";
  EXPECT_FALSE(second.madeWindows) << "the second start made windows of its own";
  // The window may appear shortly after the second process has ended, hence the wait.
  EXPECT_TRUE(m.WaitForFormVisible(3s)) << "the running copy's window was not shown";
  EXPECT_FALSE(IsIconic(m.app()));
  EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == m.form(); }, 3s))
      << "the running copy's window is not in front";
  EXPECT_TRUE(IsTopmost(m.form()));
  EXPECT_EQ(Settings(), SettingsText(lines));
  EXPECT_TRUE(SameTime(LastWriteTime(kSettingsPath), written)) << "the second start wrote the settings file";
  EXPECT_TRUE(m.running());

  // The running copy still saves; a start beside its shown window ends too.
  ASSERT_TRUE(PickEntry(m.control(BackgroundList), m.pid(), 4));
  // Built on the earlier lines, so the comparison asks for both choices, the one from before the
  // second start and this one.
  lines = With(lines, 4, "Yellow");
  EXPECT_TRUE(WaitUntil([&] { return ReadBytes(kSettingsPath) == SettingsText(lines); }, 3s)) << Escaped(Settings());
  const Ending third = StartAgain();
  EXPECT_TRUE(third.ended && third.code == 0) << "a start beside the shown window ended with " << third.code;
  EXPECT_TRUE(IsWindowVisible(m.form()) && !IsIconic(m.app()));
  EXPECT_EQ(Settings(), SettingsText(lines)) << "a choice was lost";
}

TEST_F(E2E, TheRunningCopyOwnsTheMutexOfItsUserAndSettingsAndNoOtherUsers) {
  Marlune& m = Start();
  // The mutex is looked up just once below, without waiting, so the main window must exist first.
  ASSERT_TRUE(m.form());
  const std::string sid = ThisUsersSid();
  ASSERT_FALSE(sid.empty());
  const std::string own = Ascii(UserSettingsPath());
  // The name is built with the program's own function. The two negative checks change one input
  // each, first the SID and then the path, to show that both go into the name.
  const std::string name = marlune::InstanceMutexName(sid, own);
  std::printf("  %s owns %s (%s)\n", sid.c_str(), name.c_str(), own.c_str());
  EXPECT_TRUE(MutexExists(name)) << "the running copy holds no mutex of this user's settings";
  EXPECT_FALSE(MutexExists(marlune::InstanceMutexName(sid + "0", own))) << "another user's name is taken";
  EXPECT_FALSE(MutexExists(marlune::InstanceMutexName(sid, Ascii(kSettingsPath))))
      << "the name comes from the fixed path, not the user's own settings file";
  const Ending second = StartAgain();
  EXPECT_TRUE(second.ended && second.code == 0) << "the second start ended with " << second.code;
  EXPECT_TRUE(m.WaitForFormVisible(3s)) << "the running copy's window was not shown";
  // Windows closes the handles of a killed process, and a named mutex goes with its last handle.
  m.Kill();
  EXPECT_TRUE(WaitUntil([&] { return !MutexExists(name); }, 3s)) << "the mutex outlived the copy";
}

TEST_F(E2E, ACopyKilledOutrightNeverBlocksTheNextStart) {
  Marlune& first = Start();
  // The settings file is the sign that the first copy got through its start before it is killed.
  ASSERT_TRUE(WaitUntil([] { return ReadBytes(kSettingsPath).has_value(); }, 5s));
  first.Kill();
  Marlune& next = Start();
  ASSERT_TRUE(next.form());
  // A copy that took itself for the second one would end by itself, and this gives it the time to
  // do so.
  Sleep(500);
  EXPECT_TRUE(next.running()) << "the start after a killed copy ended";
  // And the new copy is the one a later start finds.
  const Ending later = StartAgain();
  EXPECT_TRUE(later.ended && later.code == 0);
  EXPECT_TRUE(next.WaitForFormVisible(3s)) << "the new copy's window was not shown";
}

}  // namespace
}  // namespace e2e
