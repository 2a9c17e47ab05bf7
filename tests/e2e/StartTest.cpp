// Start, showing and end of Marlune.exe: the settings file of a first start,
// the two top-level windows, the taskbar restore, the maximized start and
// closing without writing.
#include "Fixture.h"

namespace e2e {
namespace {

// Two missing times do not count as equal: a file whose time could not be had on either side fails
// the check instead of passing as unchanged.
bool SameTime(const std::optional<FILETIME>& a, const std::optional<FILETIME>& b) {
  return a && b && CompareFileTime(&*a, &*b) == 0;
}

TEST_F(E2E, FirstStartWritesTheFortyOneDefaultBytes) {
  Marlune& m = Start();
  // The sum behind 41: 8 bytes for the first two lines with their line ends, 8 for the word in
  // code page 1251 (one byte a letter), and 25 for the rest, 2 + 10 + 2 + 4 + 2 + 3 + 2.
  const Bytes expected = Bytes("C:\r\nMb\r\n") + kFree1251 + "\r\nbackground\r\nLime\r\n500\r\n";
  ASSERT_EQ(expected.size(), 41u);
  // The whole content is compared at each look, so a file that is absent or only half written just
  // means another look, until the 5 seconds run out.
  EXPECT_TRUE(WaitUntil([&] { return ReadBytes(kSettingsPath) == expected; }, 5s))
      << "c:\\Marlune.log holds " << Escaped(Settings());
  EXPECT_TRUE(m.running());
}

// The lists follow the default file from the first start on, so the window,
// the overlay and the file agree.
TEST_F(E2E, FirstStartSelectsTheDefaultEntries) {
  Marlune& m = Start();
  // Waiting for the file first keeps a slow start out of the 2 seconds each list gets below.
  ASSERT_TRUE(WaitUntil([] { return ReadBytes(kSettingsPath).has_value(); }, 5s));
  // The indices count from 0 in the order ListsHoldTheirEntries checks: 500 follows 1000 and 750,
  // so it is 2; Lime and BG close the seventeen colours as 15 and 16. The file's word "background"
  // shows in the list as BG.
  const struct {
    int id;
    int index;
    const wchar_t* text;
  } lists[] = {{DriveList, 0, L"C:"},       {UnitList, 1, L"Mb"},          {UsedOrFreeList, 1, kFreeW},
               {BackgroundList, 16, L"BG"}, {TextColourList, 15, L"Lime"}, {IntervalList, 2, L"500"}};
  for (const auto& l : lists) {
    SCOPED_TRACE("control " + std::to_string(l.id));
    EXPECT_TRUE(WaitUntil([&] { return CurSel(m.control(l.id)) == l.index; }, 2s))
        << "CB_GETCURSEL gives " << CurSel(m.control(l.id));
    // The edit field of a drop-down combo box can hold text that differs from the selected entry,
    // so the index alone does not prove what the user sees.
    EXPECT_EQ(Narrow(EditText(m.control(l.id))), Narrow(l.text));
  }
  EXPECT_TRUE(WaitForOverlay(GetSysColor(COLOR_BACKGROUND), RGB(0, 255, 0)));
}

TEST_F(E2E, DefaultFileAtTheNextStartSelectsItsEntriesAndIsNotWritten) {
  WriteSettings(DefaultLines());
  const auto before = LastWriteTime(kSettingsPath);
  Sleep(1100);  // so that any rewrite would show in the file's time
  Marlune& m = Start();
  const struct {
    int id;
    int index;
  } expected[] = {{DriveList, 0},       {UnitList, 1},        {UsedOrFreeList, 1},
                  {BackgroundList, 16}, {TextColourList, 15}, {IntervalList, 2}};
  for (const auto& e : expected) {
    SCOPED_TRACE("control " + std::to_string(e.id));
    EXPECT_TRUE(WaitUntil([&] { return CurSel(m.control(e.id)) == e.index; }, 2s))
        << "CB_GETCURSEL gives " << CurSel(m.control(e.id));
  }
  // A painted reading shows that the program has got as far as its first tick; only then does an
  // untouched file say anything about the start.
  EXPECT_TRUE(WaitForOverlay(GetSysColor(COLOR_BACKGROUND), RGB(0, 255, 0)));
  EXPECT_EQ(Settings(), SettingsText(DefaultLines()));
  EXPECT_TRUE(SameTime(LastWriteTime(kSettingsPath), before));
}

// At 1000 ms a first tick that waited for the interval would show a second
// after the start at the earliest. A start slowed down by a busy machine goes
// again, and says so.
TEST_F(E2E, TheFirstReadingShowsAtOnceNotAnIntervalAfterTheStart) {
  WriteSettings(With(With(DefaultLines(), 4, "Navy"), 6, "1000"));
  ULONGLONG ms = 0;
  // The first attempt under a second ends the loop, and ms keeps the last figure, so the test
  // fails only when all three attempts were slow.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    if (attempt > 1) {
      std::printf("[  RETRY   ] the first reading showed %llu ms after the start; attempt %d\n", ms, attempt);
      // A reading stays on the screen after its program has ended. Without the wipe the next
      // attempt would find the old navy box at once and measure nothing.
      Stop();
      WipeOverlayArea();
    }
    ASSERT_NE(Pixel(OverlayX(), kOverlayY), RGB(0, 0, 128)) << "the overlay position is not clean";
    // Taken before the object is made, so that launching the process counts towards the time as
    // well.
    const ULONGLONG t0 = GetTickCount64();
    running_ = std::make_unique<Marlune>();
    ASSERT_TRUE(running_->started());
    // The reading's box is painted whole in one call.
    WaitUntil([] { return Pixel(OverlayX(), kOverlayY) == RGB(0, 0, 128); }, 5s);
    // The result of the wait is not looked at: a box that never came leaves about 5000 here, which
    // fails the limit just as a late one does.
    ms = GetTickCount64() - t0;
    if (ms < 1000) break;
  }
  EXPECT_LT(ms, 1000u) << "at an interval of 1000 ms";
}

TEST_F(E2E, StartsAsMinimizedTaskbarEntryWithHiddenTopmostWindow) {
  Marlune& m = Start();
  ASSERT_TRUE(m.form());
  EXPECT_EQ(Narrow(TextOf(m.app())), "Marlune");
  EXPECT_EQ(Narrow(TextOf(m.form())), Narrow(kFormCaption));
  EXPECT_TRUE(IsIconic(m.app()));
  EXPECT_FALSE(IsWindowVisible(m.form()));
  EXPECT_TRUE(IsTopmost(m.form()));
  RECT client{};
  GetClientRect(m.form(), &client);
  // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
  EXPECT_EQ(client.right, 210);
  EXPECT_EQ(client.bottom, 126);
  EXPECT_TRUE(WaitUntil([&] { return TaskbarButtonFor(m.app()) != nullptr; }, 3s))
      << "no taskbar button for the application window";
  // Asked only after the application's button has turned up, so that a taskbar slow to fill does
  // not pass for a missing button.
  EXPECT_EQ(TaskbarButtonFor(m.form()), nullptr) << "the main window has a taskbar button of its own";
  // Only the application and the main window: no stray visible window.
  for (HWND h : TopLevelWindows(m.pid(), true)) {
    EXPECT_TRUE(h == m.app() || h == m.form()) << "visible window of class " << Narrow(ClassOf(h));
  }
}

TEST_F(E2E, ListsHoldTheirEntries) {
  Marlune& m = Start();
  // DriveList: C: and then every drive from D: to I: that has free space.
  std::vector<std::wstring> drives = {L"C:"};
  for (wchar_t d = L'D'; d <= L'I'; ++d) {
    const std::wstring root = std::wstring(1, d) + L":\\";
    ULARGE_INTEGER avail{}, total{};
    // Bit 0 stands for A:, so D: is bit 3. The free space is asked only of letters that exist, and
    // a drive with nothing available to this user is left out.
    if ((GetLogicalDrives() >> (d - L'A')) & 1)
      if (GetDiskFreeSpaceExW(root.c_str(), &avail, &total, nullptr) && avail.QuadPart > 0)
        drives.push_back(std::wstring(1, d) + L":");
  }
  const std::vector<std::wstring> colours = {L"White", L"Black",  L"Fuchsia", L"Maroon", L"Yellow", L"Purple",
                                             L"Green", L"Silver", L"Navy",    L"Aqua",   L"Olive",  L"Gray",
                                             L"Teal",  L"Red",    L"Blue",    L"Lime",   L"BG"};
  const struct {
    int id;
    std::vector<std::wstring> entries;
  } lists[] = {
      {DriveList, drives},       {UnitList, {L"Gb", L"Mb"}}, {UsedOrFreeList, {kUsedW, kFreeW}},
      {BackgroundList, colours}, {TextColourList, colours},  {IntervalList, {L"1000", L"750", L"500", L"250", L"100"}}};
  for (const auto& l : lists) {
    SCOPED_TRACE("control " + std::to_string(l.id));
    HWND combo = m.control(l.id);
    ASSERT_TRUE(combo);
    EXPECT_EQ(ClassOf(combo), L"ComboBox");
    // The low two bits hold the kind of combo box as a number, not as flags: drop-down is 2 and
    // drop-down list is 3, so testing for bit 2 alone would take both.
    EXPECT_EQ(GetWindowLongW(combo, GWL_STYLE) & 3, CBS_DROPDOWN);
    // Compared as whole vectors, so a wrong order, an extra entry or a missing one fails too;
    // narrow strings keep the failure message readable.
    std::vector<std::string> got, want;
    for (const auto& s : Items(combo)) got.push_back(Narrow(s));
    for (const auto& s : l.entries) want.push_back(Narrow(s));
    EXPECT_EQ(got, want);
  }
  HWND button = m.control(AboutButton);
  ASSERT_TRUE(button);
  EXPECT_EQ(Narrow(TextOf(button)), "aboout...");  // spelled so on purpose
}

// The title comes from the executable's own name: up to its first full
// stop, the first character kept, the rest in lower case.
class TitleTest : public E2E, public ::testing::WithParamInterface<std::pair<const wchar_t*, const char*>> {};

TEST_P(TitleTest, ComesFromTheExecutableName) {
  LaunchOptions options;
  options.exeName = GetParam().first;
  WriteSettings(DefaultLines());
  Marlune& m = Start(options);
  ASSERT_TRUE(m.app());
  EXPECT_EQ(Narrow(TextOf(m.app())), GetParam().second);
  ASSERT_TRUE(m.RestoreFromTaskbar());
  ClickOn(m.control(AboutButton));
  // The box is reached by a real click, which needs the window restored first. Its caption must be
  // the same title the application window carries.
  auto box = WaitForBox(m.pid(), 3s);
  ASSERT_TRUE(box);
  EXPECT_EQ(Narrow(box->caption), GetParam().second);
}

// One case for each part of the rule: TOOL.EXE has its tail lowered, meter.old.exe is cut at the
// first full stop and not the last, and mARLUNE.exe shows that a small first letter is not raised.
// The titles also serve as test names, so they must differ and hold no punctuation.
INSTANTIATE_TEST_SUITE_P(Names, TitleTest,
                         ::testing::Values(std::make_pair(L"TOOL.EXE", "Tool"),
                                           std::make_pair(L"meter.old.exe", "meter"),
                                           std::make_pair(L"mARLUNE.exe", "marlune")),
                         [](const auto& info) { return std::string(info.param.second); });

enum class RestoreBy { TaskbarClick, SysCommand };

// GoogleTest finds this by the argument's namespace, so it has to stay in the same one as the
// enum.
void PrintTo(RestoreBy way, std::ostream* os) {
  *os << (way == RestoreBy::TaskbarClick ? "TaskbarClick" : "SysCommand");
}

class RestoreTest : public E2E, public ::testing::WithParamInterface<RestoreBy> {};

TEST_P(RestoreTest, FirstShowingIsCentredAndLaterOnesKeepThePlace) {
  Marlune& m = Start();
  ASSERT_TRUE(m.form());
  if (GetParam() == RestoreBy::TaskbarClick) {
    ASSERT_TRUE(m.RestoreFromTaskbar()) << "a click on the taskbar button did not show the main window";
  } else {
    SendMessageW(m.app(), WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(m.WaitForFormVisible());
  }
  if (GetParam() == RestoreBy::TaskbarClick) Snapshot("window-restored");
  const RECT r = WindowRect(m.form());
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Whole-number halves: on a screen 800 wide, a window 217 wide must start at 291, not 291.5.
  EXPECT_EQ(r.left, (ScreenWidth() - w) / 2);
  EXPECT_EQ(r.top, (ScreenHeight() - h) / 2);
  EXPECT_TRUE(IsTopmost(m.form()));
  EXPECT_FALSE(IsZoomed(m.form()));

  // Put it elsewhere, minimize, restore: it comes back where it was put.
  SetWindowPos(m.form(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Sent to the main window, while the check that follows looks at both: the main window must hide
  // and the application window become minimized.
  SendMessageW(m.form(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  // The whole program goes back to its taskbar entry.
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(m.form()) && IsIconic(m.app()); }, 3s))
      << "after minimizing: main window visible " << IsWindowVisible(m.form()) << ", application minimized "
      << IsIconic(m.app());
  if (GetParam() == RestoreBy::TaskbarClick)
    ASSERT_TRUE(m.RestoreFromTaskbar());
  else {
    SendMessageW(m.app(), WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(m.WaitForFormVisible());
  }
  const RECT again = WindowRect(m.form());
  // Centring at every showing would move the window away from 40, 30, so these two lines tell a
  // kept place from a fresh one.
  EXPECT_EQ(again.left, 40);
  EXPECT_EQ(again.top, 30);
  EXPECT_TRUE(IsTopmost(m.form()));
}

INSTANTIATE_TEST_SUITE_P(Ways, RestoreTest, ::testing::Values(RestoreBy::TaskbarClick, RestoreBy::SysCommand),
                         [](const auto& info) {
                           return info.param == RestoreBy::TaskbarClick ? "TaskbarClick" : "SysCommand";
                         });

TEST_F(E2E, MaximizedLaunchShowsTheWindowAtOnce) {
  LaunchOptions options;
  options.showWindow = SW_SHOWMAXIMIZED;
  Marlune& m = Start(options);
  ASSERT_TRUE(m.form());
  EXPECT_TRUE(m.WaitForFormVisible(5s)) << "the main window did not show without a restore";
  EXPECT_TRUE(IsZoomed(m.form()));
  EXPECT_TRUE(IsTopmost(m.form()));
}

enum class CloseBy { MessageWhileHidden, CloseButton, AltF4 };

void PrintTo(CloseBy way, std::ostream* os) { *os << static_cast<int>(way); }

class CloseTest : public E2E, public ::testing::WithParamInterface<CloseBy> {};

// Closing ends the process at once, saves nothing and leaves the last reading.
TEST_P(CloseTest, EndsTheProcessWritingNothing) {
  // Navy sets the reading's box apart from the default, which is painted in the desktop's own
  // colour.
  const auto lines = With(DefaultLines(), 4, "Navy");
  WriteSettings(lines);
  // A rewrite with the same bytes would get past the comparison of contents; only the file's time
  // gives it away, and the pause makes sure that time would differ.
  Sleep(1100);
  const auto before = LastWriteTime(kSettingsPath);
  Marlune& m = Start();
  ASSERT_TRUE(m.form());
  // There must be a reading on the screen before the close, or the last check would have nothing
  // to find.
  ASSERT_TRUE(WaitForOverlay(RGB(0, 0, 128), RGB(0, 255, 0)));
  switch (GetParam()) {
    case CloseBy::MessageWhileHidden:
      // Posted rather than sent, so the test does not wait inside a window procedure of a process
      // that is ending.
      PostMessageW(m.form(), WM_CLOSE, 0, 0);
      break;
    case CloseBy::CloseButton: {
      ASSERT_TRUE(m.RestoreFromTaskbar());
      const RECT r = WindowRect(m.form());
      RECT client{};
      GetClientRect(m.form(), &client);
      POINT origin{0, 0};
      ClientToScreen(m.form(), &origin);
      // The close button is the rightmost one of the title bar.
      const int titleMid = (r.top + origin.y) / 2;
      const int frame = origin.x - r.left;
      // With a window from x 100 to 316, its client area starting at 103 and buttons 18 wide, the
      // click lands at 316 - 3 - 9 - 1 = 303. The right frame is taken to be as wide as the left
      // one.
      MouseClick(r.right - frame - GetSystemMetrics(SM_CXSIZE) / 2 - 1, titleMid);
      break;
    }
    case CloseBy::AltF4:
      ASSERT_TRUE(m.RestoreFromTaskbar());
      // The keys go to whatever has the focus, so the window must be showing and hold it before
      // Alt+F4 is pressed.
      FocusEdit(m.control(DriveList));
      KeyChord(VK_MENU, VK_F4);
      break;
  }
  // The file and the screen are judged after the process has gone, when it can no longer write or
  // paint.
  EXPECT_TRUE(m.WaitForExit(5s)) << "Marlune.exe is still running";
  EXPECT_EQ(Settings(), SettingsText(lines));
  EXPECT_TRUE(SameTime(LastWriteTime(kSettingsPath), before)) << "the settings file was written on the way out";
  EXPECT_TRUE(OverlayShows(RGB(0, 0, 128), RGB(0, 255, 0)))
      << "the last reading was erased: " << DescribeOverlay(RGB(0, 255, 0));
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseTest,
                         ::testing::Values(CloseBy::MessageWhileHidden, CloseBy::CloseButton, CloseBy::AltF4),
                         [](const auto& info) {
                           switch (info.param) {
                             case CloseBy::MessageWhileHidden:
                               return "MessageWhileHidden";
                             case CloseBy::CloseButton:
                               return "CloseButton";
                             // The default branch stands for AltF4, so a new way of closing needs
                             // a case of its own here, or two tests would share one name.
                             default:
                               return "AltF4";
                           }
                         });

}  // namespace
}  // namespace e2e
