// The program's boxes: the About message, the error box of a start that
// cannot write its settings file, and the message of a failed save.
#include "Fixture.h"

namespace e2e {
namespace {

TEST_F(E2E, AboutShowsTheVersionAboveTheWindowAndGivesTheTopBack) {
  WriteSettings(DefaultLines());
  Marlune& m = Start();
  ASSERT_TRUE(m.RestoreFromTaskbar());
  ASSERT_TRUE(IsTopmost(m.form()));
  ClickOn(m.control(AboutButton));
  auto box = WaitForBox(m.pid(), 3s);
  ASSERT_TRUE(box) << "no box after a click on aboout...";
  Snapshot("about-box");
  EXPECT_EQ(Narrow(box->caption), "Marlune");
  const std::string about = std::string("Marlune  v") + MARLUNE_VERSION + "  ";
  EXPECT_EQ(Narrow(box->text.substr(0, about.size())), about) << "text: " << Narrow(box->text);
  EXPECT_EQ(box->buttons, std::vector<std::wstring>{L"OK"});
  EXPECT_FALSE(box->hasIcon);
  EXPECT_FALSE(IsTopmost(m.form())) << "the main window stays on top of its own box";
  // Ticks go on while the box is open.
  WipeOverlayArea();
  EXPECT_TRUE(WaitForOverlay(GetSysColor(COLOR_BACKGROUND), RGB(0, 255, 0)))
      << "no tick painted while the box was open";
  KeyTap(VK_RETURN);
  EXPECT_TRUE(WaitUntil([&] { return !FindBox(m.pid()); }, 3s)) << "Enter did not close the box";
  EXPECT_TRUE(WaitUntil([&] { return IsTopmost(m.form()); }, 2s))
      << "the main window did not get its place on top back";
  EXPECT_TRUE(m.running());
}

// A folder in the file's place, at the root and at the user's own place,
// makes the defaults unwritable.
TEST_F(E2E, UnwritableSettingsFileShowsFileAccessDeniedAndRunsOn) {
  ASSERT_TRUE(CreateDirectoryW(kSettingsPath, nullptr));
  ASSERT_TRUE(CreateDirectoryW(UserSettingsFolder().c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(UserSettingsPath().c_str(), nullptr));
  Marlune& m = Start();
  auto box = WaitForBox(m.pid(), 5s);
  ASSERT_TRUE(box) << "no error box";
  Snapshot("error-box");
  EXPECT_EQ(Narrow(box->caption), "Marlune");
  EXPECT_EQ(Narrow(box->text), "File access denied.");
  EXPECT_EQ(box->buttons, std::vector<std::wstring>{L"OK"});
  EXPECT_GT(RedIconPixels(*box), 20) << "the box shows no error icon";
  const HWND ok = FindChild(box->hwnd, L"Button");
  ASSERT_TRUE(ok);
  const POINT p = Centre(WindowRect(ok));
  MouseClick(p.x, p.y);
  EXPECT_TRUE(WaitUntil([&] { return !FindBox(m.pid()); }, 3s));
  EXPECT_TRUE(m.running());
  EXPECT_TRUE(m.form() && IsWindow(m.form()));
  // The first reading once the box is closed. The load never set an
  // interval, so the timer keeps the 10 s of the window's description: once
  // that reading is wiped, none for a while, then one.
  EXPECT_TRUE(WaitForOverlay(RGB(255, 255, 255), GetSysColor(COLOR_WINDOWTEXT), 3s)) << "no first reading";
  WipeOverlayArea();
  Sleep(2000);
  EXPECT_FALSE(OverlayShows(RGB(255, 255, 255), GetSysColor(COLOR_WINDOWTEXT))) << "painted again before 10 s";
  EXPECT_TRUE(WaitForOverlay(RGB(255, 255, 255), GetSysColor(COLOR_WINDOWTEXT), 15s)) << "never painted again";
  EXPECT_FALSE(FindBox(m.pid()));
}

TEST_F(E2E, FailedSaveIsReportedAndDoesNotRecreateTheFile) {
  WriteSettings(DefaultLines());
  Marlune& m = Start();
  ASSERT_TRUE(m.RestoreFromTaskbar());
  ASSERT_TRUE(WaitUntil([&] { return CurSel(m.control(IntervalList)) == 2; }, 2s));
  ASSERT_TRUE(DeleteFileW(kSettingsPath));
  ASSERT_TRUE(PickEntry(m.control(IntervalList), m.pid(), 4))
      << "the click did not pick 100; CB_GETCURSEL gives " << CurSel(m.control(IntervalList));
  auto box = WaitForBox(m.pid(), 3s);
  ASSERT_TRUE(box) << "no message for a failed save";
  Snapshot("save-failed-box");
  EXPECT_EQ(Narrow(box->caption), "Marlune");
  EXPECT_EQ(box->text,
            L"\x041D\x0435\x043C\x043E\x0433\x0443 \x0441\x043E\x0445\x0440\x0430\x043D\x0438\x0442\x044C "
            L"\x0438\x0437\x043C\x0435\x043D\x0435\x043D\x0438\x044F!")
      << Narrow(box->text);
  EXPECT_FALSE(box->hasIcon);
  EXPECT_FALSE(IsTopmost(m.form()));
  KeyTap(VK_RETURN);
  EXPECT_TRUE(WaitUntil([&] { return !FindBox(m.pid()); }, 3s));
  EXPECT_EQ(CurSel(m.control(IntervalList)), 4) << "the choice itself should stay";
  Sleep(500);
  EXPECT_FALSE(ReadBytes(kSettingsPath).has_value()) << "the save created the file again";
  EXPECT_TRUE(WaitUntil([&] { return IsTopmost(m.form()); }, 2s));
}

}  // namespace
}  // namespace e2e
