#include <windows.h>

#include <algorithm>

#include "app/AutostartCommand.h"
#include "base/SystemText_win.h"

namespace marlune {
namespace {

// What the shell runs at the user's login; no right beyond the user's own.
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Where Task Manager's Startup tab marks a Run value the user switched off.
constexpr wchar_t kApprovedKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr wchar_t kValueName[] = L"Marlune";
constexpr char kValuePlace[] =
    "the value Marlune under HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

CommandOutcome Failure(const char* what, LONG error)
{
    return {1, {}, std::string("marlune: cannot ") + what + " " + kValuePlace + ": " + ErrorText(error) + "\n"};
}

// Whatever the value holds, another copy of Marlune.exe included: the
// shell starts Marlune at login, unless Task Manager switched it off (an odd
// first byte there).
CommandOutcome Query()
{
    LONG e = ::RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValueName, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                            nullptr, nullptr, nullptr);
    if (e == ERROR_FILE_NOT_FOUND)
        return {0, "off\n", {}, false};
    if (e != ERROR_SUCCESS)
        return Failure("read", e);
    BYTE approved[64] = {};
    DWORD size = sizeof approved;
    e = ::RegGetValueW(HKEY_CURRENT_USER, kApprovedKey, kValueName, RRF_RT_REG_BINARY, nullptr, approved, &size);
    const bool on = e != ERROR_SUCCESS || size == 0 || (approved[0] & 1) == 0;
    return {0, on ? "on\n" : "off\n", {}, on};
}

CommandOutcome On()
{
    const std::wstring path = ProgramFilePath();
    // The value is one quoted path; the shell expands %NAME% in it at login,
    // which no quoting escapes.
    if (path.empty() || path.find(L'"') != std::wstring::npos || std::count(path.begin(), path.end(), L'%') > 1)
        return {1,
                {},
                "marlune: cannot start at login from " + WideToUtf8(path) +
                    ": Windows would read the text between its two % signs as a variable; move Marlune.exe "
                    "to a folder whose name has at most one %\n"};
    const std::wstring value = L"\"" + path + L"\"";
    const LONG e = ::RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName, REG_SZ, value.c_str(),
                                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    if (e != ERROR_SUCCESS)
        return Failure("write", e);
    // Switched off in Task Manager, it would stay off whatever the Run value says.
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kApprovedKey, kValueName);
    return {0, "Marlune starts at login from now on: " + WideToUtf8(value) + "\n", {}, true};
}

CommandOutcome Off()
{
    const LONG e = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName);
    if (e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND)
        return Failure("remove", e);
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kApprovedKey, kValueName);
    return {0, "Marlune no longer starts at login\n", {}, false};
}

}  // namespace

CommandOutcome RunAutostartCommand(AutostartRequest request)
{
    switch (request) {
    case AutostartRequest::Query: return Query();
    case AutostartRequest::On: return On();
    case AutostartRequest::Off: return Off();
    }
    return {};
}

}  // namespace marlune
