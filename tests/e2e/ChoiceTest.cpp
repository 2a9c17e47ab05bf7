// Choices made in the six lists with real mouse and keyboard input: each one
// rewrites exactly its own line of c:\Marlune.log and comes back at the next
// start; typing completes entries; keys that choose nothing save nothing.
#include "Fixture.h"

namespace e2e {
namespace {

// How a case makes its choice: a mouse click on an entry, keys sent to the closed list, or keys
// sent after the list was dropped down.
enum class Way { Click, Keys, KeysWithListOpen };

// One choice and its expected effects. The line counts from 1 in the settings file, text is what
// that line must hold afterwards, and index is the selection expected both right away and after a
// restart.
struct ChoiceCase {
  const char* name;
  int id;
  Way way;
  int entry;               // Click: the entry to click
  std::vector<WORD> keys;  // Keys: the keys to press
  int line;
  Bytes text;
  int index;
  // Background line the file starts with. A case that picks "background" must start from another
  // colour, or there would be no change to save.
  Bytes startLine4 = "background";
  COLORREF overlayBackground = CLR_INVALID;  // when set, the box must take it
  COLORREF overlayText = CLR_INVALID;        // when set, the glyphs must take it
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChoiceCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class Choice : public E2E, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(Choice, RewritesOnlyItsLineAndComesBackAtTheNextStart) {
  const ChoiceCase& c = GetParam();
  // Bit 0 of the mask is A:, so E: is bit 4.
  if (c.id == DriveList && !((GetLogicalDrives() >> ('E' - 'A')) & 1)) GTEST_SKIP() << "no drive E: in this prefix";
  const auto start = With(DefaultLines(), 4, c.startLine4);
  WriteSettings(start);
  {
    // The block confines m and combo to the first run; neither is to be used after Stop().
    Marlune& m = Start();
    ASSERT_TRUE(m.RestoreFromTaskbar()) << "the main window did not show";
    HWND combo = m.control(c.id);
    switch (c.way) {
      case Way::Click:
        ASSERT_TRUE(PickEntry(combo, m.pid(), c.entry)) << "no click picked entry " << c.entry;
        break;
      case Way::Keys:
        FocusEdit(combo);
        for (WORD k : c.keys) KeyTap(k);
        break;
      case Way::KeysWithListOpen:
        ASSERT_TRUE(DropDown(combo, m.pid())) << "the list did not open";
        for (WORD k : c.keys) KeyTap(k);
        break;
    }
    // The whole file is compared, built from the starting lines with one replaced, so a change to
    // any other line fails too.
    const Bytes expected = SettingsText(With(start, c.line, c.text));
    // The program saves in its own process at its own pace, hence the polling instead of a single
    // read.
    EXPECT_TRUE(WaitUntil([&] { return ReadBytes(kSettingsPath) == expected; }, 3s))
        << "expected " << Escaped(expected) << "\n     got " << Escaped(Settings());
    EXPECT_EQ(CurSel(combo), c.index);
    EXPECT_FALSE(FindBox(m.pid())) << "a box opened: " << Narrow(FindBox(m.pid())->text);
    // A case may name just one of the two colours; the other falls back to the default look, the
    // desktop colour behind bright green text. TextColourByTwoUpKeys, for example, waits for red
    // on the desktop colour.
    const COLORREF bg = c.overlayBackground == CLR_INVALID ? GetSysColor(COLOR_BACKGROUND) : c.overlayBackground;
    const COLORREF fg = c.overlayText == CLR_INVALID ? RGB(0, 255, 0) : c.overlayText;
    if (c.overlayBackground != CLR_INVALID || c.overlayText != CLR_INVALID) {
      EXPECT_TRUE(WaitForOverlay(bg, fg)) << "the next tick did not paint the choice: " << DescribeOverlay(fg);
    }
  }
  Stop();
  // Clears what the first run painted, so that colours found below can only come from the second
  // one.
  WipeOverlayArea();
  // The settings are not written again here: the second run reads what the first one saved.
  Marlune& again = Start();
  EXPECT_TRUE(WaitUntil([&] { return CurSel(again.control(c.id)) == c.index; }, 2s))
      << "after a restart CB_GETCURSEL gives " << CurSel(again.control(c.id));
  if (c.overlayBackground != CLR_INVALID || c.overlayText != CLR_INVALID) {
    const COLORREF bg = c.overlayBackground == CLR_INVALID ? GetSysColor(COLOR_BACKGROUND) : c.overlayBackground;
    const COLORREF fg = c.overlayText == CLR_INVALID ? RGB(0, 255, 0) : c.overlayText;
    EXPECT_TRUE(WaitForOverlay(bg, fg)) << "after a restart: " << DescribeOverlay(fg);
  }
}

// The key cases count steps from the starting entry. Eight Down keys from "Navy" at 8 reach
// "background" at 16, two Up keys from the default text colour at 15 reach "Red" at 13, and one
// Down key moves the interval from 2 to 3, "250". An open list shows eight rows, so entry 16 has
// to be scrolled into view before it can be clicked. The lambda puts the case names into the test
// names, where only letters, digits and underscores are allowed.
INSTANTIATE_TEST_SUITE_P(
    Lists, Choice,
    ::testing::Values(
        ChoiceCase{"DiskByClick", DriveList, Way::Click, 1, {}, 1, "E:", 1},
        ChoiceCase{"SizeByClick", UnitList, Way::Click, 0, {}, 2, "Gb", 0},
        ChoiceCase{"StyleByClick", UsedOrFreeList, Way::Click, 0, {}, 3, kUsed1251, 0},
        ChoiceCase{
            "BackgroundByClick", BackgroundList, Way::Click, 4, {}, 4, "Yellow", 4, "background", RGB(255, 255, 0)},
        ChoiceCase{"BackgroundBgByScrolledClick", BackgroundList, Way::Click, 16, {}, 4, "background", 16, "White"},
        ChoiceCase{"BackgroundBgByEightDownKeys",
                   BackgroundList,
                   Way::Keys,
                   0,
                   {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN},
                   4,
                   "background",
                   16,
                   "Navy"},
        ChoiceCase{"TextColourByTwoUpKeys",
                   TextColourList,
                   Way::Keys,
                   0,
                   {VK_UP, VK_UP},
                   5,
                   "Red",
                   13,
                   "background",
                   CLR_INVALID,
                   RGB(255, 0, 0)},
        ChoiceCase{"TimeByClick", IntervalList, Way::Click, 3, {}, 6, "250", 3},
        ChoiceCase{"TimeByDownKey", IntervalList, Way::Keys, 0, {VK_DOWN}, 6, "250", 3},
        ChoiceCase{
            "SizeByUpKeyInOpenListThenEnter", UnitList, Way::KeysWithListOpen, 0, {VK_UP, VK_RETURN}, 2, "Gb", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// One piece of typing and the state it must leave: index is the selection, -1 for none, and
// editText the whole text of the box, including any part that completion added.
struct TypingCase {
  const char* name;
  int id;
  bool highlightAll;  // otherwise the caret stands at the end, nothing highlighted
  std::wstring typed;
  int index;
  std::wstring editText;
  Bytes line6;  // empty: the file must stay untouched
  // Where line6 is placed in the expected file. The default is the line of IntervalList, and the
  // cases that save all keep it.
  int line = 6;
};

void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

class Typing : public E2E, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(Typing, CompletesEntriesAndSavesOnlyNewSelections) {
  const TypingCase& c = GetParam();
  WriteSettings(DefaultLines());
  // Puts more than a second between this write and any by the program, so a rewrite with identical
  // bytes still shows in the file time, even if that counts in whole seconds.
  Sleep(1100);
  const Bytes before = Settings();
  const auto beforeTime = LastWriteTime(kSettingsPath);
  Marlune& m = Start();
  ASSERT_TRUE(m.RestoreFromTaskbar()) << "the main window did not show";
  HWND combo = m.control(c.id);
  FocusEdit(combo);
  // End drops any highlight and puts the caret last. Shift+Home from there marks the whole text,
  // so the first typed character replaces it; without that, "x" lands behind "Mb" and gives "Mbx".
  KeyTap(VK_END);
  if (c.highlightAll) KeyChord(VK_SHIFT, VK_HOME);
  for (wchar_t ch : c.typed) TypeChar(ch);
  EXPECT_TRUE(WaitUntil([&] { return CurSel(combo) == c.index; }, 2s)) << "CB_GETCURSEL gives " << CurSel(combo);
  EXPECT_EQ(Narrow(EditText(combo)), Narrow(c.editText));
  if (c.line6.empty()) {
    // An absent write cannot be waited for, so a fixed pause gives a mistaken save time to happen.
    Sleep(600);
    EXPECT_TRUE(Unchanged(before, beforeTime)) << "the file was written: " << Escaped(Settings());
  } else {
    const Bytes expected = SettingsText(With(DefaultLines(), c.line, c.line6));
    EXPECT_TRUE(WaitUntil([&] { return ReadBytes(kSettingsPath) == expected; }, 3s))
        << "expected " << Escaped(expected) << "\n     got " << Escaped(Settings());
  }
  EXPECT_FALSE(FindBox(m.pid()));
}

// Completion takes the first entry that starts with the typed text, not an exact match further
// down: "100" stays on "1000" at 0 although "100" itself is entry 4. Case is ignored when matching
// but kept in the box, so "c" reads "c:"; drive C: was selected already, so nothing is saved. Text
// that matches no entry, or an emptied box, clears the selection to -1 and leaves the file alone.
INSTANTIATE_TEST_SUITE_P(
    Lists, Typing,
    ::testing::Values(TypingCase{"TwoInTimeSelects250", IntervalList, true, L"2", 3, L"250", "250"},
                      TypingCase{"SevenInTimeSelects750", IntervalList, true, L"7", 1, L"750", "750"},
                      TypingCase{"OneZeroZeroInTimeKeeps1000", IntervalList, true, L"100", 0, L"1000", "1000"},
                      TypingCase{"LetterNoEntryStartsWith", IntervalList, true, L"q", -1, L"q", ""},
                      TypingCase{"LetterBehindMb", UnitList, false, L"x", -1, L"Mbx", ""},
                      TypingCase{"LowerCaseCKeepsDriveC", DriveList, true, L"c", 0, L"c:", ""},
                      TypingCase{"BackspaceClearsTheSelection", IntervalList, true, L"\b", -1, L"", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// After "2" in IntervalList the completed rest of the entry stays highlighted, so
// that the next character replaces it.
TEST_F(E2E, TypeAheadHighlightsTheCompletedRest) {
  WriteSettings(DefaultLines());
  Marlune& m = Start();
  ASSERT_TRUE(m.RestoreFromTaskbar());
  HWND combo = m.control(IntervalList);
  FocusEdit(combo);
  KeyTap(VK_END);
  KeyChord(VK_SHIFT, VK_HOME);
  TypeChar(L'2');
  // The highlight is read only after the selection has changed, which shows that the typed
  // character was handled.
  ASSERT_TRUE(WaitUntil([&] { return CurSel(combo) == 3; }, 2s));
  DWORD from = 0, to = 0;
  // The pointers belong to this process, yet another process fills them: Windows marshals the
  // parameters of system messages such as this one.
  SendMessageW(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  // The box reads "250" with the caret side starting after the typed "2", so positions 1 to 3
  // cover the completed "50".
  EXPECT_EQ(from, 1u);
  EXPECT_EQ(to, 3u);
}

TEST_F(E2E, EnterAndEscapeCloseTheOpenListWithoutSaving) {
  WriteSettings(DefaultLines());
  Sleep(1100);
  const Bytes before = Settings();
  const auto beforeTime = LastWriteTime(kSettingsPath);
  Marlune& m = Start();
  ASSERT_TRUE(m.RestoreFromTaskbar());
  for (WORD key : {VK_ESCAPE, VK_RETURN}) {
    SCOPED_TRACE(key == VK_ESCAPE ? "Esc" : "Enter");
    HWND combo = m.control(UsedOrFreeList);
    ASSERT_TRUE(DropDown(combo, m.pid()));
    KeyTap(key);
    EXPECT_TRUE(WaitUntil([&] { return !IsDropped(combo); }, 2s));
    // Entry 1 is the default, and since neither key changes it, the second round starts from the
    // same state as the first.
    EXPECT_EQ(CurSel(combo), 1);
  }
  Sleep(500);
  EXPECT_TRUE(Unchanged(before, beforeTime)) << "the file was written: " << Escaped(Settings());
}

TEST_F(E2E, OpenListsShowAtMostEightRows) {
  WriteSettings(DefaultLines());
  Marlune& m = Start();
  ASSERT_TRUE(m.RestoreFromTaskbar());
  // The expected rows are the number of entries up to a limit of eight; the colour lists hold more
  // than that and scroll.
  const struct {
    int id;
    int rows;
  } lists[] = {{UnitList, 2}, {UsedOrFreeList, 2}, {IntervalList, 5}, {BackgroundList, 8}, {TextColourList, 8}};
  for (const auto& l : lists) {
    SCOPED_TRACE("control " + std::to_string(l.id));
    HWND combo = m.control(l.id);
    HWND list = DropDown(combo, m.pid());
    ASSERT_TRUE(list);
    Snapshot(("list-open-" + std::to_string(l.id)).c_str());
    RECT client{};
    GetClientRect(list, &client);
    const int itemHeight = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(itemHeight, 0);
    // A client area starts at 0, so bottom is its height, and the integer division drops a partly
    // visible row.
    EXPECT_EQ(client.bottom / itemHeight, l.rows) << "list " << client.bottom << " px high, rows " << itemHeight;
    // The list is closed before the next round opens another one.
    KeyTap(VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return !IsDropped(combo); }, 2s));
  }
}

TEST_F(E2E, TabMovesTheFocusInTabOrder) {
  WriteSettings(DefaultLines());
  Marlune& m = Start();
  ASSERT_TRUE(m.RestoreFromTaskbar());
  // Gives the id of the focused control, 0 for none. In these combo boxes the focus sits in the
  // inner edit field, so the parent's id is the one that counts.
  auto focused = [&]() -> int {
    HWND f = FocusOf(m.tid());
    if (!f) return 0;
    if (ClassOf(f) == L"Edit") f = GetParent(f);
    return GetDlgCtrlID(f);
  };
  // The first control in tab order takes the focus when the window first becomes active.
  EXPECT_TRUE(WaitUntil([&] { return focused() == DriveList; }, 2s)) << "focus on control " << focused();
  FocusEdit(m.control(DriveList));
  ASSERT_EQ(focused(), DriveList);
  std::vector<int> order;
  // There are seven stops, so the seventh Tab must lead back to DriveList, which shows that the
  // order closes into a ring.
  for (int i = 0; i < 7; ++i) {
    KeyTap(VK_TAB);
    order.push_back(focused());
  }
  EXPECT_EQ(order, (std::vector<int>{UnitList, UsedOrFreeList, BackgroundList, IntervalList, TextColourList,
                                     AboutButton, DriveList}));
}

// Windows names a list after the static text just before it, as screen
// readers hear it (Wine's oleacc names a list by its text instead, so the
// name itself is not read here): the labels "Фон" and "Цвет" for theirs, a
// hidden text saying what it sets for every other.
TEST_F(E2E, EveryListFollowsTheTextThatNamesIt) {
  Marlune& m = Start();
  const std::pair<int, std::wstring> names[] = {{DriveList, L"Drive"},
                                                {UnitList, L"Unit"},
                                                {UsedOrFreeList, L"Used or free"},
                                                {BackgroundList, L"\u0424\u043e\u043d"},
                                                {IntervalList, L"Refresh interval"},
                                                {TextColourList, L"\u0426\u0432\u0435\u0442"}};
  for (const auto& [id, name] : names) {
    // The previous sibling in z-order, which for child windows is also the order that Tab follows.
    HWND before = GetWindow(m.control(id), GW_HWNDPREV);
    wchar_t text[64] = {};
    GetWindowTextW(before, text, 64);
    EXPECT_EQ(ClassOf(before), L"Static") << "control " << id;
    EXPECT_EQ(std::wstring(text), name) << "control " << id;
  }
}

// Reached again with Tab or Shift+Tab, a list's text is highlighted, as on a
// first visit, so the letter typed through the X display picks an entry.
TEST_F(E2E, AListReachedAgainWithTabTakesTheFirstLetterTyped) {
  WriteSettings(DefaultLines());
  Marlune& m = Start();
  ASSERT_TRUE(m.RestoreFromTaskbar());
  FocusEdit(m.control(DriveList));
  // True when the focus is in the list's edit field and the highlight runs from the first
  // character to the last. An empty box has 0 for both ends and would pass as fully highlighted,
  // hence the check that to is above 0.
  auto highlighted = [&](int id) {
    HWND edit = EditOf(m.control(id));
    DWORD from = 0, to = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return FocusOf(m.tid()) == edit && from == 0 && to == EditText(m.control(id)).size() && to > 0;
  };
  // Goes from DriveList to UnitList, on to UsedOrFreeList and back, so UnitList is reached a
  // second time, now from behind.
  ASSERT_TRUE(XdoTool("key Tab Tab shift+Tab"));
  ASSERT_TRUE(WaitUntil([&] { return highlighted(UnitList); }, 2s)) << Narrow(EditText(m.control(UnitList)));
  ASSERT_TRUE(XType("g"));
  auto lines = With(DefaultLines(), 2, "Gb");
  EXPECT_TRUE(WaitUntil([&] { return ReadBytes(kSettingsPath) == SettingsText(lines); }, 3s)) << Escaped(Settings());
  // Once round the window, every control, back to it.
  ASSERT_TRUE(XdoTool("key Tab Tab Tab Tab Tab Tab Tab"));
  // Seven Tabs pass all seven stops, so the focus is on UnitList again with its text highlighted.
  ASSERT_TRUE(WaitUntil([&] { return highlighted(UnitList); }, 2s)) << Narrow(EditText(m.control(UnitList)));
  ASSERT_TRUE(XType("m"));
  // Builds on the lines already saved; with "Mb" restored the file equals the defaults again.
  lines = With(lines, 2, "Mb");
  EXPECT_TRUE(WaitUntil([&] { return ReadBytes(kSettingsPath) == SettingsText(lines); }, 3s)) << Escaped(Settings());
}

// From the very first start every list saves its choice at once: the lists
// hold the defaults, IntervalList included, so no choice waits for an interval.
TEST_F(E2E, FirstRunSavesEveryChoiceAtOnce) {
  // No settings are written beforehand, so the program has to create the file itself.
  Marlune& m = Start();
  const Bytes defaults = SettingsText(DefaultLines());
  // The defaults must be on disk before the first choice is made, or the later comparisons could
  // not tell a saved choice from the initial write.
  ASSERT_TRUE(WaitUntil([&] { return ReadBytes(kSettingsPath) == defaults; }, 5s)) << Escaped(Settings());
  ASSERT_TRUE(m.RestoreFromTaskbar());

  ASSERT_TRUE(PickEntry(m.control(UnitList), m.pid(), 0));
  auto lines = With(DefaultLines(), 2, "Gb");
  EXPECT_TRUE(WaitUntil([&] { return ReadBytes(kSettingsPath) == SettingsText(lines); }, 3s)) << Escaped(Settings());
  EXPECT_FALSE(FindBox(m.pid())) << "a first-run choice must not end in an error box";

  // Each expected text builds on the previous one, so a save that lost an earlier choice would
  // fail here.
  ASSERT_TRUE(PickEntry(m.control(UsedOrFreeList), m.pid(), 0));
  lines = With(lines, 3, kUsed1251);
  EXPECT_TRUE(WaitUntil([&] { return ReadBytes(kSettingsPath) == SettingsText(lines); }, 3s)) << Escaped(Settings());

  ASSERT_TRUE(PickEntry(m.control(BackgroundList), m.pid(), 4));
  lines = With(lines, 4, "Yellow");
  EXPECT_TRUE(WaitUntil([&] { return ReadBytes(kSettingsPath) == SettingsText(lines); }, 3s)) << Escaped(Settings());
  EXPECT_FALSE(FindBox(m.pid()));
}

}  // namespace
}  // namespace e2e
