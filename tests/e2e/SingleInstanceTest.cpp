// One running copy per settings file: a second start restores the running
// copy's window in front and ends with 0, writing nothing; a copy killed
// outright never keeps the next one from starting.
#include "Fixture.h"

namespace e2e {
namespace {

bool SameTime(const std::optional<FILETIME>& a, const std::optional<FILETIME>& b) {
  return a && b && CompareFileTime(&*a, &*b) == 0;
}

TEST_F(E2E, SecondStartRestoresTheRunningCopyInFrontAndEndsWithZero) {
  Marlune& m = Start();
  const Bytes defaults = SettingsText(DefaultLines());
  ASSERT_TRUE(WaitUntil([&] { return ReadBytes(kSettingsPath) == defaults; }, 5s)) << Escaped(Settings());
  ASSERT_TRUE(m.RestoreFromTaskbar());
  ASSERT_TRUE(PickEntry(m.control(UsedOrFreeList), m.pid(), 0));
  auto lines = With(DefaultLines(), 3, kUsed1251);
  ASSERT_TRUE(WaitUntil([&] { return ReadBytes(kSettingsPath) == SettingsText(lines); }, 3s)) << Escaped(Settings());
  SendMessageW(m.form(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(m.form()) && IsIconic(m.app()); }, 3s));
  const auto written = LastWriteTime(kSettingsPath);
  Sleep(1100);  // so that any rewrite would show in the file's time

  const Ending second = StartAgain();
  std::printf("  the second start ended with %lu after %llu ms\n", second.code, second.ms);
  EXPECT_TRUE(second.ended) << "the second start did not end";
  EXPECT_EQ(second.code, 0u);
  EXPECT_LT(second.ms, 1000u) << "the second start took that long to end";
  EXPECT_FALSE(second.madeWindows) << "the second start made windows of its own";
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
  lines = With(lines, 4, "Yellow");
  EXPECT_TRUE(WaitUntil([&] { return ReadBytes(kSettingsPath) == SettingsText(lines); }, 3s)) << Escaped(Settings());
  const Ending third = StartAgain();
  EXPECT_TRUE(third.ended && third.code == 0) << "a start beside the shown window ended with " << third.code;
  EXPECT_TRUE(IsWindowVisible(m.form()) && !IsIconic(m.app()));
  EXPECT_EQ(Settings(), SettingsText(lines)) << "a choice was lost";
}

TEST_F(E2E, ACopyKilledOutrightNeverBlocksTheNextStart) {
  Marlune& first = Start();
  ASSERT_TRUE(WaitUntil([] { return ReadBytes(kSettingsPath).has_value(); }, 5s));
  first.Kill();
  Marlune& next = Start();
  ASSERT_TRUE(next.form());
  Sleep(500);
  EXPECT_TRUE(next.running()) << "the start after a killed copy ended";
  // And the new copy is the one a later start finds.
  const Ending later = StartAgain();
  EXPECT_TRUE(later.ended && later.code == 0);
  EXPECT_TRUE(next.WaitForFormVisible(3s)) << "the new copy's window was not shown";
}

}  // namespace
}  // namespace e2e
