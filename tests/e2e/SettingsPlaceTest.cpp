// Where the settings live when the root of C: refuses them, as a standard
// user meets it on a current Windows: a folder named Marlune.log in C:\ makes
// every write there fail with access denied, like the root's own rights. The
// choices then live in %APPDATA%\Marlune\Marlune.log, which wins from then
// on. A file carrying the read-only attribute is kept as it is.
#include "Fixture.h"

namespace e2e {
namespace {

// An absent path gives INVALID_FILE_ATTRIBUTES, which has all bits set. The directory bit alone
// would then make a missing path count as a folder, so the first test has to stay.
bool IsFolder(const std::wstring& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// Two missing times do not count as equal. A file that has vanished therefore fails the check and
// does not pass as untouched.
bool SameTime(const std::optional<FILETIME>& a, const std::optional<FILETIME>& b) {
  return a && b && CompareFileTime(&*a, &*b) == 0;
}

class SettingsPlace : public E2E {
 protected:
  static Bytes Own() { return ReadBytes(UserSettingsPath()).value_or("<no file>"); }
  static void WriteOwn(const std::vector<Bytes>& lines) {
    // The result is ignored because the folder may already be there. Only the last folder of the
    // path is made, so its parent must exist.
    CreateDirectoryW(UserSettingsFolder().c_str(), nullptr);
    WriteBytes(UserSettingsPath(), SettingsText(lines));
  }
  static bool WaitForOwn(const std::vector<Bytes>& lines) {
    // A missing file reads as an empty optional, which equals no text, so the wait goes on until
    // the file exists and holds exactly these lines.
    return WaitUntil([&] { return ReadBytes(UserSettingsPath()) == SettingsText(lines); }, 5s);
  }
  static void ExpectNoTemporaries() {
    EXPECT_TRUE(Temporaries(kSettingsPath).empty()) << "a temporary was left in C:\\";
    EXPECT_TRUE(Temporaries(UserSettingsPath()).empty()) << "a temporary was left in the user's folder";
  }
};

TEST_F(SettingsPlace, RefusedRootSendsTheFirstStartTheSavesAndTheRestartToTheUsersOwnFile) {
  ASSERT_TRUE(CreateDirectoryW(kSettingsPath, nullptr));
  // Without this check a folder left by an earlier run could hide that the program has to make it
  // itself.
  ASSERT_FALSE(IsFolder(UserSettingsFolder())) << "the user's folder is there before the first start";
  {
    Marlune& m = Start();
    ASSERT_TRUE(WaitForOwn(DefaultLines())) << "the user's file holds " << Escaped(Own());
    // The same 41 bytes that a first start writes when the root accepts them.
    EXPECT_EQ(Own().size(), 41u);
    // A box can come up late, so its absence means something only after a pause.
    Settle(500);
    EXPECT_FALSE(FindBox(m.pid())) << "the redirected first start showed a box";
    EXPECT_TRUE(IsFolder(kSettingsPath));
    ExpectNoTemporaries();

    ASSERT_TRUE(m.RestoreFromTaskbar());
    ASSERT_TRUE(PickEntry(m.control(UnitList), m.pid(), 0));  // Gb
    EXPECT_TRUE(WaitForOwn(With(DefaultLines(), 2, "Gb"))) << Escaped(Own());
    ASSERT_TRUE(PickEntry(m.control(IntervalList), m.pid(), 1));  // 750
    // The second save must still carry Gb, which shows that each save builds on the one before.
    EXPECT_TRUE(WaitForOwn(With(With(DefaultLines(), 2, "Gb"), 6, "750"))) << Escaped(Own());
    EXPECT_FALSE(FindBox(m.pid())) << "a save to the user's file showed a box";
    EXPECT_TRUE(IsFolder(kSettingsPath));
    ExpectNoTemporaries();
  }
  Stop();

  // Taken after Stop, so that whatever the first copy wrote is in and only the restart can make a
  // difference.
  const Bytes saved = Own();
  const auto savedAt = LastWriteTime(UserSettingsPath());
  Marlune& next = Start();
  // The defaults would give 1 and 2. Seeing 0 and 1 shows that both values came from the user's
  // file.
  EXPECT_TRUE(
      WaitUntil([&] { return CurSel(next.control(UnitList)) == 0 && CurSel(next.control(IntervalList)) == 1; }, 5s))
      << "the next start shows UnitList " << CurSel(next.control(UnitList)) << ", IntervalList "
      << CurSel(next.control(IntervalList));
  Settle(500);
  EXPECT_FALSE(FindBox(next.pid()));
  EXPECT_EQ(Own(), saved);
  EXPECT_TRUE(SameTime(LastWriteTime(UserSettingsPath()), savedAt)) << "the restart wrote the user's file";
}

TEST_F(SettingsPlace, UsersOwnFileWinsAndTheRootFileIsLeftUntouched) {
  // The two files differ in different lines: the root's gives UnitList 0 and IntervalList 2, the
  // user's gives 1 and 1. Neither the root's file nor a mix of both can pass the check below.
  const auto rootLines = With(DefaultLines(), 2, "Gb");
  const auto ownLines = With(DefaultLines(), 6, "750");
  WriteSettings(rootLines);
  WriteOwn(ownLines);
  const auto rootAt = LastWriteTime(kSettingsPath);
  Marlune& m = Start();
  EXPECT_TRUE(WaitUntil([&] { return CurSel(m.control(IntervalList)) == 1 && CurSel(m.control(UnitList)) == 1; }, 5s))
      << "IntervalList " << CurSel(m.control(IntervalList)) << ", UnitList " << CurSel(m.control(UnitList))
      << ": the start did not read the user's file";
  ASSERT_TRUE(m.RestoreFromTaskbar());
  ASSERT_TRUE(PickEntry(m.control(BackgroundList), m.pid(), 4));  // Yellow
  // The save starts from the user's lines, so 750 stays and the root's Gb must not creep in.
  EXPECT_TRUE(WaitForOwn(With(ownLines, 4, "Yellow"))) << Escaped(Own());
  EXPECT_FALSE(FindBox(m.pid()));
  EXPECT_EQ(Settings(), SettingsText(rootLines));
  EXPECT_TRUE(SameTime(LastWriteTime(kSettingsPath), rootAt)) << "the root's file was written";
  ExpectNoTemporaries();
}

TEST_F(SettingsPlace, ReadOnlyFileSurvivesASaveByteForByteWithTheSavesMessage) {
  const Bytes kept = SettingsText(With(DefaultLines(), 6, "250"));
  WriteBytes(kSettingsPath, kept);
  // Set after the write, because a read-only file would refuse the test's own bytes too.
  ASSERT_TRUE(SetFileAttributesW(kSettingsPath, FILE_ATTRIBUTE_READONLY));
  const auto keptAt = LastWriteTime(kSettingsPath);
  Marlune& m = Start();
  ASSERT_TRUE(m.RestoreFromTaskbar());
  // 250 is the fourth interval, index 3, while the default 500 has index 2. The wait thus shows
  // that the file was read and not replaced by defaults.
  ASSERT_TRUE(WaitUntil([&] { return CurSel(m.control(IntervalList)) == 3; }, 3s)) << "the read-only file was not read";
  ASSERT_TRUE(PickEntry(m.control(UnitList), m.pid(), 0));
  auto box = WaitForBox(m.pid(), 3s);
  ASSERT_TRUE(box) << "no message for the refused save";
  EXPECT_EQ(box->text,
            L"\x041D\x0435\x043C\x043E\x0433\x0443 \x0441\x043E\x0445\x0440\x0430\x043D\x0438\x0442\x044C "
            L"\x0438\x0437\x043C\x0435\x043D\x0435\x043D\x0438\x044F!")
      << Narrow(box->text);
  EXPECT_FALSE(box->hasIcon);
  // Enter presses the box's default button.
  KeyTap(VK_RETURN);
  EXPECT_TRUE(WaitUntil([&] { return !FindBox(m.pid()); }, 3s));
  EXPECT_EQ(CurSel(m.control(UnitList)), 0) << "the choice itself should stay";
  EXPECT_EQ(Settings(), kept);
  const DWORD attrs = GetFileAttributesW(kSettingsPath);
  EXPECT_TRUE(attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY)) << "the read-only mark is gone";
  EXPECT_TRUE(SameTime(LastWriteTime(kSettingsPath), keptAt)) << "the read-only file was written";
  // A read-only file is refused with a message, unlike a refused root, which moves the settings to
  // the user's folder.
  EXPECT_FALSE(IsFolder(UserSettingsFolder())) << "the read-only file sent the save to the user's folder";
  ExpectNoTemporaries();
}

}  // namespace
}  // namespace e2e
