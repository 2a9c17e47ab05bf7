// The shared table of typing cases (tests/support/TypingCases.h), here on the
// real Windows combo boxes of the running program: the start state is set
// through the controls' own messages, the keys go in as real input, and the
// choice is read back from the settings file.
#include <windows.h>

#include <string>

#include "Fixture.h"
#include "tests/support/TypingCases.h"

namespace e2e {
namespace {

using marlune::ListId;
using marlune::testing::kAsTheSettingsLeftIt;
using marlune::testing::kTypingCases;
using marlune::testing::TypingCase;

// None has no control and gives 0. Without a default branch the compiler can warn when a new list
// is not handled here.
int ControlOf(ListId list) {
  switch (list) {
    case ListId::Drive:
      return DriveList;
    case ListId::Unit:
      return UnitList;
    case ListId::UsedOrFree:
      return UsedOrFreeList;
    case ListId::Background:
      return BackgroundList;
    case ListId::TextColour:
      return TextColourList;
    case ListId::Interval:
      return IntervalList;
    case ListId::None:
      break;
  }
  return 0;
}

std::wstring From1251(const std::string& text) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  std::wstring wide(text.size(), L'\0');
  // Code page 1251 uses one byte per character, so a buffer as long as the text is enough. A
  // failed conversion gives an empty string.
  const int n = MultiByteToWideChar(1251, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                    static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return wide;
}

// "<BS>", "<DEL>", "<UP>", "<DOWN>" press those keys; every other byte is typed.
void Play(std::string keys) {
  static const struct {
    const char* token;
    WORD vk;
  } kKeys[] = {{"<BS>", VK_BACK}, {"<DEL>", VK_DELETE}, {"<UP>", VK_UP}, {"<DOWN>", VK_DOWN}};
  // Takes keys off the front until none are left. For "<BS>5" the first round presses Backspace
  // and removes four bytes, and the second types 5. A "<" that starts no known token is typed as
  // it is.
  while (!keys.empty()) {
    bool pressed = false;
    for (const auto& k : kKeys) {
      const std::string token = k.token;
      if (keys.compare(0, token.size(), token) == 0) {
        KeyTap(k.vk);
        keys.erase(0, token.size());
        pressed = true;
        break;
      }
    }
    if (!pressed) {
      TypeChar(From1251(keys.substr(0, 1)).front());
      keys.erase(0, 1);
    }
  }
}

class TypingTable : public E2E, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypingTable, EndsWithTheEditTheSelectionAndTheLastChoice) {
  const TypingCase& c = GetParam();
  WriteSettings(DefaultLines());
  // Sets the setup's write apart in time, so that a later one with equal bytes would still show.
  Sleep(1100);
  const Bytes before = Settings();
  const auto beforeTime = LastWriteTime(kSettingsPath);
  Marlune& m = Start();
  ASSERT_TRUE(m.RestoreFromTaskbar()) << "the main window did not show";
  HWND combo = m.control(ControlOf(c.list));
  HWND edit = EditOf(combo);
  ASSERT_TRUE(edit);
  FocusEdit(combo);
  // The order matters: selecting an entry replaces the edit's text, and setting the text resets
  // the highlight. So index, text and highlight are set one after the other.
  if (c.startIndex != kAsTheSettingsLeftIt) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(c.startIndex), 0);
  SetWindowTextW(edit, From1251(c.startText).c_str());
  // The table holds a start and a length, but the message wants both ends: start 1 and length 2
  // become 1 and 3.
  SendMessageW(edit, EM_SETSEL, c.selStart, c.selStart + c.selLength);
  Settle();

  Play(c.keys);

  // Real input reaches the program with a delay, so the first check waits for the keys to take
  // effect.
  EXPECT_TRUE(WaitUntil([&] { return CurSel(combo) == c.index; }, 2s)) << "CB_GETCURSEL gives " << CurSel(combo);
  EXPECT_EQ(Narrow(EditText(combo)), Narrow(From1251(c.text)));
  DWORD from = 0, to = 0;
  // The edit belongs to another process, but Windows carries the two numbers across for standard
  // messages like this one.
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, c.highlightStart);
  EXPECT_EQ(to - from, c.highlightLength);
  // A null saved means that the keys make no choice to keep. The pause gives an unwanted save time
  // to happen before bytes and time are compared.
  if (c.saved == nullptr) {
    Sleep(600);
    EXPECT_TRUE(Unchanged(before, beforeTime)) << "the file was written: " << Escaped(Settings());
  } else {
    // Only the line of the list under test may differ from the defaults.
    const Bytes expected = SettingsText(With(DefaultLines(), marlune::SettingsLineOf(c.list), c.saved));
    EXPECT_TRUE(WaitUntil([&] { return ReadBytes(kSettingsPath) == expected; }, 3s))
        << "expected " << Escaped(expected) << "\n     got " << Escaped(Settings());
  }
  EXPECT_FALSE(FindBox(m.pid()));
}

INSTANTIATE_TEST_SUITE_P(Cases, TypingTable, ::testing::ValuesIn(kTypingCases),
                         [](const ::testing::TestParamInfo<TypingCase>& info) {
                           return marlune::testing::TestNameOf(info.param);
                         });

}  // namespace
}  // namespace e2e
