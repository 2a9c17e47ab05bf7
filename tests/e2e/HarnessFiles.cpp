// End-to-end harness, files (declared in Harness.h): the settings file, the user's own settings file and file bytes.
#include "Harness.h"

#include <objbase.h>
#include <shlobj.h>

#include <cstdio>

namespace e2e {

// ---- files -------------------------------------------------------------

std::optional<Bytes> ReadBytes(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::nullopt;
  Bytes out;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  CloseHandle(f);
  return out;
}

void WriteBytes(const std::wstring& path, const Bytes& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot write %ls: error %lu\n", path.c_str(), GetLastError());
    return;
  }
  DWORD put = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(f);
}

namespace {
// A settings place as a test may have left it: a file, read-only or not, or a
// folder of that name that refuses the program's writes.
void RemovePlace(const std::wstring& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return;
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
    RemoveDirectoryW(path.c_str());
  } else {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  }
}
}  // namespace

std::vector<std::wstring> NamesStartingWith(const std::wstring& prefix) {
  std::vector<std::wstring> names;
  const auto slash = prefix.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"" : prefix.substr(0, slash + 1);
  const std::wstring start = prefix.substr(folder.size());
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW((prefix + L"*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L".." && name.size() >= start.size() &&
        CompareStringOrdinal(name.c_str(), static_cast<int>(start.size()), start.c_str(),
                             static_cast<int>(start.size()), TRUE) == CSTR_EQUAL)
      names.push_back(folder + name);
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return names;
}

std::wstring TemporaryPrefix(const std::wstring& path) { return path + L".new"; }
std::vector<std::wstring> Temporaries(const std::wstring& path) { return NamesStartingWith(TemporaryPrefix(path)); }

namespace {
void RemoveTemporaries(const std::wstring& path) {
  for (const std::wstring& left : Temporaries(path)) {
    // A folder a test put there may hold a file to keep it from going.
    for (const std::wstring& inner : NamesStartingWith(left + L"\\")) RemovePlace(inner);
    RemovePlace(left);
  }
}
}  // namespace

void RemoveSettings() {
  // Both places: a file the user's own place still held would win at the next start.
  RemoveUserSettings();
  RemovePlace(kSettingsPath);
  RemoveTemporaries(kSettingsPath);
}

std::optional<FILETIME> LastWriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return data.ftLastWriteTime;
}

std::string Escaped(const Bytes& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c < 32 || c > 126) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else
      out += static_cast<char>(c);
  }
  return out + "\"";
}

// ---- the user's own settings file ----------------------------------------------

std::wstring UserSettingsFolder() {
  // FOLDERID_RoamingAppData, as the program asks for it.
  static const GUID roaming = {0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(roaming, 0, nullptr, &path)) && path) folder = path;
  CoTaskMemFree(path);
  return folder + L"\\Marlune";
}

std::wstring UserSettingsPath() { return UserSettingsFolder() + L"\\Marlune.log"; }

void RemoveUserSettings() {
  const std::wstring file = UserSettingsPath();
  RemovePlace(file);
  RemoveTemporaries(file);
  RemoveDirectoryW(UserSettingsFolder().c_str());
}

}  // namespace e2e
