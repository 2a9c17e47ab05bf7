// A save writes a new file of its own beside c:\Marlune.log and renames it
// into place: whatever else lies there under a temporary-looking name (a
// folder, a file someone holds) does not stop it, the new file keeps the old
// one's marks and access list, and a file a killed save never renamed comes
// back at the next start instead of the defaults.
#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <thread>

#include "Fixture.h"
#include "settings/Recovery.h"
#include "settings/SettingsWriter.h"

namespace e2e {
namespace {

const std::wstring kOldTemporary = std::wstring(kSettingsPath) + L".new";

bool IsFolder(const std::wstring& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// The temporary files of our own pattern beside the settings file, the
// stale name a case put there aside.
std::vector<std::wstring> OwnTemporaries() {
  std::vector<std::wstring> own;
  for (const std::wstring& name : Temporaries(kSettingsPath))
    if (name != kOldTemporary) own.push_back(name);
  return own;
}

std::string Names(const std::vector<std::wstring>& names) {
  std::string out;
  for (const std::wstring& n : names) out += (out.empty() ? "" : ", ") + Narrow(n);
  return out.empty() ? "none" : out;
}

// The file's discretionary access list as text.
std::string AccessList(const std::wstring& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &sd) != ERROR_SUCCESS)
    return "<unreadable>";
  LPWSTR text = nullptr;
  std::string out = "<unconvertible>";
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                           nullptr))
    out = Narrow(text);
  LocalFree(text);
  LocalFree(sd);
  return out;
}

bool SetAccessList(const std::wstring& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) return false;
  const bool ok = SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, sd) != FALSE;
  LocalFree(sd);
  return ok;
}

// Which file the name stands for: a file renamed into place is another one,
// a file written where it lies the same.
std::optional<unsigned long long> FileId(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = GetFileInformationByHandle(f, &info);
  CloseHandle(f);
  if (!ok) return std::nullopt;
  return (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

void SetAge(const std::wstring& path, int secondsAgo) {
  HANDLE f = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t{};
  t.LowPart = now.dwLowDateTime;
  t.HighPart = now.dwHighDateTime;
  t.QuadPart -= static_cast<unsigned long long>(secondsAgo) * 10000000ull;
  FILETIME then{t.LowPart, t.HighPart};
  SetFileTime(f, nullptr, nullptr, &then);
  CloseHandle(f);
}

class SafeSave : public E2E {
 protected:
  // One choice from the restored window: UnitList to Gb, as a user makes it,
  // saved into a new file renamed into place: a C:\ that takes new files
  // never has the lines written over the old ones.
  void SaveOneChoice(Marlune& m) {
    const auto before = FileId(kSettingsPath);
    ASSERT_TRUE(before) << "no settings file to replace";
    ASSERT_TRUE(m.RestoreFromTaskbar());
    ASSERT_TRUE(PickEntry(m.control(UnitList), m.pid(), 0));
    EXPECT_TRUE(WaitUntil([&] { return Settings() == SettingsText(With(DefaultLines(), 2, "Gb")); }, 5s))
        << "c:\\Marlune.log holds " << Escaped(Settings());
    Settle(300);
    EXPECT_FALSE(FindBox(m.pid())) << "the save showed a box";
    EXPECT_FALSE(IsFolder(UserSettingsFolder())) << "the save went to the user's folder";
    EXPECT_TRUE(OwnTemporaries().empty()) << "left beside the file: " << Names(OwnTemporaries());
    EXPECT_NE(FileId(kSettingsPath), before) << "the save wrote over the old file where it lies";
  }
};

// A name older versions wrote their one temporary file under, left by
// someone else in a shape no save can remove or overwrite.
TEST_F(SafeSave, StaleTemporaryFolderDoesNotStopASave) {
  ASSERT_TRUE(CreateDirectoryW(kOldTemporary.c_str(), nullptr));
  WriteBytes(kOldTemporary + L"\\keep", "x");
  WriteSettings(DefaultLines());
  SaveOneChoice(Start());
  EXPECT_TRUE(IsFolder(kOldTemporary)) << "the folder was taken away";
}

TEST_F(SafeSave, StaleTemporaryFileThatCannotBeRemovedDoesNotStopASave) {
  const Bytes stale = "not a save of ours";
  WriteBytes(kOldTemporary, stale);
  ASSERT_TRUE(SetFileAttributesW(kOldTemporary.c_str(), FILE_ATTRIBUTE_READONLY));
  // Held open as another program would hold it: no one may delete or write it.
  HANDLE held = CreateFileW(kOldTemporary.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  WriteSettings(DefaultLines());
  SaveOneChoice(Start());
  CloseHandle(held);
  EXPECT_EQ(ReadBytes(kOldTemporary).value_or("<gone>"), stale);
}

// What a save killed between writing its file and renaming it leaves: the
// next start takes the newest whole one back, and clears the rest away.
TEST_F(SafeSave, MissingFileComesBackFromTheNewestWholeTemporary) {
  const auto older = With(DefaultLines(), 6, "250");
  const auto newest = With(With(DefaultLines(), 2, "Gb"), 6, "750");
  const std::wstring prefix = TemporaryPrefix(kSettingsPath);
  WriteBytes(prefix + L".Older123", SettingsText(older));
  SetAge(prefix + L".Older123", 60);
  WriteBytes(prefix + L".Torn4567", SettingsText(newest).substr(0, 30));  // cut short mid-write, the newest
  WriteBytes(prefix + L".Newer890", SettingsText(newest));
  SetAge(prefix + L".Newer890", 30);
  Marlune& m = Start();
  EXPECT_TRUE(WaitUntil([&] { return CurSel(m.control(UnitList)) == 0 && CurSel(m.control(IntervalList)) == 1; }, 5s))
      << "the start shows UnitList " << CurSel(m.control(UnitList)) << ", IntervalList "
      << CurSel(m.control(IntervalList));
  EXPECT_EQ(Settings(), SettingsText(newest));
  EXPECT_TRUE(Temporaries(kSettingsPath).empty()) << "left beside the file: " << Names(Temporaries(kSettingsPath));
  Settle(300);
  EXPECT_FALSE(FindBox(m.pid()));
}

TEST_F(SafeSave, TornTemporaryIsNoSettingsFile) {
  const std::wstring torn = TemporaryPrefix(kSettingsPath) + L".Torn4567";
  WriteBytes(torn, SettingsText(With(DefaultLines(), 2, "Gb")).substr(0, 30));
  Marlune& m = Start();
  EXPECT_TRUE(WaitUntil([&] { return Settings() == SettingsText(DefaultLines()); }, 5s))
      << "c:\\Marlune.log holds " << Escaped(Settings());
  EXPECT_EQ(CurSel(m.control(UnitList)), 1) << "the torn file's Gb was taken";
  EXPECT_TRUE(Temporaries(kSettingsPath).empty()) << "left beside the file: " << Names(Temporaries(kSettingsPath));
}

// The hidden mark, the archive mark and an access list that lets everyone
// change the file (under Wine: a file of mode 0666) stay with the settings.
TEST_F(SafeSave, SaveKeepsTheOldFilesMarksAndAccessList) {
  WriteSettings(DefaultLines());
  ASSERT_TRUE(SetAccessList(kSettingsPath, L"D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1301ff;;;WD)"));
  ASSERT_TRUE(SetFileAttributesW(kSettingsPath, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  const DWORD before = GetFileAttributesW(kSettingsPath);
  ASSERT_TRUE(before & FILE_ATTRIBUTE_HIDDEN) << "this file system keeps no hidden mark";
  const std::string access = AccessList(kSettingsPath);
  SaveOneChoice(Start());
  const DWORD after = GetFileAttributesW(kSettingsPath);
  EXPECT_TRUE(after != INVALID_FILE_ATTRIBUTES && (after & FILE_ATTRIBUTE_HIDDEN)) << std::hex << after;
  EXPECT_TRUE(after != INVALID_FILE_ATTRIBUTES && (after & FILE_ATTRIBUTE_ARCHIVE)) << std::hex << after;
  EXPECT_EQ(AccessList(kSettingsPath), access);
  // A file made now has another list, so the one kept is the old file's.
  const std::wstring fresh = L"C:\\e2e\\fresh.txt";
  WriteBytes(fresh, "x");
  EXPECT_NE(AccessList(fresh), access) << "this test cannot tell a kept list from a new one";
  DeleteFileW(fresh.c_str());
}

// Two copies may share one settings file: one saves while the other's start
// clears away what dead saves left beside it. Every save lands. The program's
// own writer and clean-up, on two threads, on Wine's file system.
TEST_F(SafeSave, StartCleaningUpBesideAnotherCopysSavesLosesNoSave) {
  const std::string path = marlune::PlatformSettingsPath();
  WriteSettings(DefaultLines());
  std::atomic<bool> saving{true};
  std::atomic<int> cleanUps{0};
  std::thread start([&] {
    const auto fs = marlune::MakePlatformFileSystem();
    for (; saving; ++cleanUps) marlune::RecoverSettingsFile(*fs, path);
  });
  const auto fs = marlune::MakePlatformFileSystem();
  constexpr int kSaves = 200;
  int lost = 0;
  std::vector<Bytes> lines = DefaultLines();
  for (int i = 1; i <= kSaves; ++i) {
    lines[5] = std::to_string(i);
    marlune::SettingsLines six;
    std::copy(lines.begin(), lines.end(), six.begin());
    lost += marlune::WriteSettingsFile(*fs, path, six) ? 1 : 0;
  }
  saving = false;
  start.join();
  EXPECT_EQ(lost, 0) << "of " << kSaves << " saves, beside " << cleanUps << " clean-ups";
  EXPECT_GT(cleanUps, kSaves / 4) << "the clean-ups did not run beside the saves";
  EXPECT_EQ(Settings(), SettingsText(lines));
  EXPECT_TRUE(Temporaries(kSettingsPath).empty()) << "left beside the file: " << Names(Temporaries(kSettingsPath));
}

}  // namespace
}  // namespace e2e
