// The keyboard and the front of the screen at start and at a restore: a
// minimized start leaves the keyboard with the program in front; a restore
// puts it in the settings window's drive list; a second start or a taskbar
// click brings the window up, with its open box in front of it. Keys are typed through the X
// display with xdotool, as a person's keyboard reaches Wine's desktop.
#include "Fixture.h"

namespace e2e {
namespace {

// The shown settings window is in front with the keyboard in `control`.
void ExpectKeyboardIn(Marlune& m, HWND control) {
  EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == m.form(); }, 3s))
      << "the settings window is not in front; visible windows:\n"
      << DescribeWindows();
  const HWND want = ClassOf(control) == L"ComboBox" ? EditOf(control) : control;
  EXPECT_TRUE(WaitUntil([&] { return FocusOf(m.tid()) == want; }, 3s))
      << "the keyboard is in a window of class " << Narrow(ClassOf(FocusOf(m.tid())));
}

// The same in the drive list, and a key typed on the X display shows there
// (every run has an E: drive, see wine-env.sh).
void ExpectKeyboardInDriveList(Marlune& m, const Notepad& other) {
  const HWND drive = m.control(DriveList);
  ExpectKeyboardIn(m, drive);
  const std::wstring before = other.Text();
  // Completed to E: when the text was highlighted, else put in as typed.
  EXPECT_GT(XdoToolUntil("type e", [&] { return EditText(drive).find_first_of(L"eE") != std::wstring::npos; }), 0)
      << "a typed e did not reach the drive list, which shows " << Narrow(EditText(drive));
  EXPECT_EQ(Narrow(other.Text()), Narrow(before)) << "the typed e went to the other program";
}

class MinimizedStartTest : public E2E, public ::testing::WithParamInterface<std::pair<WORD, const char*>> {};

TEST_P(MinimizedStartTest, LeavesTheKeyboardWithTheProgramInFront) {
  WriteSettings(DefaultLines());
  Notepad other;
  ASSERT_TRUE(other.TakesTyping()) << "keys from xdotool do not reach notepad";
  ASSERT_TRUE(XType("ab"));
  ASSERT_TRUE(WaitUntil([&] { return other.Text() == L"ab"; }, 2s))
      << "keys from xdotool do not reach notepad: " << Narrow(other.Text());

  LaunchOptions options;
  options.showWindow = GetParam().first;
  Marlune& m = Start(options);
  ASSERT_TRUE(WaitUntil([&] { return TaskbarButtonFor(m.app()) != nullptr; }, 3s)) << "no taskbar entry";
  EXPECT_TRUE(WaitForOverlay(GetSysColor(COLOR_BACKGROUND), RGB(0, 255, 0))) << "no first reading";
  EXPECT_TRUE(IsIconic(m.app()));
  EXPECT_FALSE(IsWindowVisible(m.form()));
  EXPECT_TRUE(other.HasKeyboard()) << "the start took the keyboard: the foreground is a window of class "
                                   << Narrow(ClassOf(GetForegroundWindow()));
  ASSERT_TRUE(XType("cd"));
  EXPECT_TRUE(WaitUntil([&] { return other.Text() == L"abcd"; }, 2s))
      << "keys typed after the start were lost: notepad holds " << Narrow(other.Text());

  ASSERT_TRUE(m.RestoreFromTaskbar());
  ExpectKeyboardInDriveList(m, other);
}

INSTANTIATE_TEST_SUITE_P(Requests, MinimizedStartTest,
                         ::testing::Values(std::make_pair(WORD{SW_SHOWDEFAULT}, "None"),
                                           std::make_pair(WORD{SW_SHOWMINNOACTIVE}, "MinimizedWithoutActivation"),
                                           std::make_pair(WORD{SW_SHOWNORMAL}, "Normal")),
                         [](const auto& info) { return std::string(info.param.second); });

TEST_F(E2E, SecondStartPutsTheKeyboardInTheDriveList) {
  WriteSettings(DefaultLines());
  Notepad other;
  ASSERT_TRUE(other.TakesTyping()) << "keys from xdotool do not reach notepad";
  Marlune& m = Start();
  ASSERT_TRUE(WaitUntil([&] { return TaskbarButtonFor(m.app()) != nullptr; }, 3s)) << "no taskbar entry";
  const Ending second = StartAgain();
  EXPECT_TRUE(second.ended && second.code == 0) << "the second start ended with " << second.code;
  ASSERT_TRUE(m.WaitForFormVisible(3s)) << "the second start did not show the window";
  ExpectKeyboardInDriveList(m, other);
}

// A box of the program is open, hidden behind another program's window that
// covers the screen, when the program is started again or its taskbar entry
// clicked.
enum class OpenBox { About, StartError };
enum class BringUp { SecondStart, TaskbarClick };

struct BoxCase {
  OpenBox box;
  BringUp way;
  const char* name;
};

class BoxInFrontTest : public E2E, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxInFrontTest, BringsTheBoxUpInFrontOfTheWindow) {
  const BoxCase& param = GetParam();
  std::unique_ptr<Notepad> cover;
  Marlune* running = nullptr;
  if (param.box == OpenBox::About) {
    WriteSettings(DefaultLines());
    running = &Start();
    ASSERT_TRUE(running->RestoreFromTaskbar());
    // A click right after the restore is now and then lost under Wine (the
    // suite's own boxes test shows it too): a second one, printed.
    for (int attempt = 1; attempt <= 2 && !FindBox(running->pid()); ++attempt) {
      if (attempt > 1) std::printf("  the first click on the About button opened nothing: click %d\n", attempt);
      ClickOn(running->control(AboutButton));
      WaitForBox(running->pid(), 2s);
    }
  } else {
    // A folder in the file's place at both settings places: the start shows
    // its error box while the window is still hidden.
    ASSERT_TRUE(CreateDirectoryW(kSettingsPath, nullptr));
    ASSERT_TRUE(CreateDirectoryW(UserSettingsFolder().c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(UserSettingsPath().c_str(), nullptr));
    running = &Start();
  }
  Marlune& m = *running;
  auto box = WaitForBox(m.pid(), 5s);
  ASSERT_TRUE(box) << "no box opened";
  cover = std::make_unique<Notepad>(SW_SHOWMAXIMIZED);
  ASSERT_TRUE(WaitUntil([&] { return cover->HasKeyboard() && TopLevelAtCentreOf(box->hwnd) == cover->window(); }, 5s))
      << "notepad does not cover the box; visible windows:\n"
      << DescribeWindows();
  Settle(500);  // notepad's own maximizing is over

  if (param.way == BringUp::SecondStart) {
    const Ending second = StartAgain();
    EXPECT_TRUE(second.ended && second.code == 0) << "the second start ended with " << second.code;
  } else {
    ASSERT_TRUE(m.RestoreFromTaskbar()) << "the taskbar click did not show the window";
  }
  ASSERT_TRUE(m.WaitForFormVisible(3s)) << "the window was not shown";
  EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == box->hwnd && IsChild(box->hwnd, FocusOf(m.tid())); }, 3s))
      << "the box is not the foreground window with the keyboard (in a window of class "
      << Narrow(ClassOf(FocusOf(m.tid()))) << "); visible windows:\n"
      << DescribeWindows();
  // Box over window over the other program, and the box is what shows at its place.
  EXPECT_TRUE(WaitUntil(
      [&] {
        return IsWindowVisible(box->hwnd) && IsAbove(box->hwnd, m.form()) && IsAbove(m.form(), cover->window()) &&
               TopLevelAtCentreOf(box->hwnd) == box->hwnd;
      },
      2s))
      << "not the box over the settings window over notepad (box still a window " << IsWindow(box->hwnd) << ", visible "
      << IsWindowVisible(box->hwnd) << "); visible windows, top first:\n"
      << DescribeWindows();
  Snapshot((std::string("box-in-front-") + param.name).c_str());

  // The box has the keyboard: Enter closes it, and the window is ours again.
  EXPECT_GT(XdoToolUntil("key Return", [&] { return !IsWindow(box->hwnd); }), 0) << "Enter did not reach the box";
  EXPECT_TRUE(WaitUntil([&] { return IsTopmost(m.form()); }, 2s)) << "the window did not get its place on top back";
  // Where it was before the box: on the button that opened it, or, at a
  // start, on the first control.
  ExpectKeyboardIn(m, m.control(param.box == OpenBox::About ? AboutButton : DriveList));
}

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Boxes, BoxInFrontTest,
                         ::testing::Values(BoxCase{OpenBox::About, BringUp::SecondStart, "AboutSecondStart"},
                                           BoxCase{OpenBox::StartError, BringUp::SecondStart, "StartErrorSecondStart"},
                                           BoxCase{OpenBox::About, BringUp::TaskbarClick, "AboutTaskbarClick"},
                                           BoxCase{OpenBox::StartError, BringUp::TaskbarClick,
                                                   "StartErrorTaskbarClick"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
