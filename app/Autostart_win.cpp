#include <windows.h>

#include <algorithm>

#include "app/AutostartCommand.h"
#include "base/SystemText_win.h"

namespace marlune {
namespace {

// What the shell runs at the user's login: no right beyond the user's own.
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Where Task Manager's Startup tab marks a value the user switched off (an odd
// first byte), which stays off whatever the Run value says.
constexpr wchar_t kApprovedKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr wchar_t kName[] = L"Marlune";

CommandOutcome Failure(const char* what, LONG error)
{
    return {1,
            {},
            std::string("marlune: cannot ") + what +
                " the value Marlune under HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run: " +
                ErrorText(error) + "\n"};
}

}  // namespace

CommandOutcome RunAutostartCommand(AutostartRequest request)
{
    if (request == AutostartRequest::Query) {
        // Whatever the value holds, another copy of Marlune.exe too, the shell starts Marlune.
        const LONG e = ::RegGetValueW(HKEY_CURRENT_USER, kRunKey, kName,
                                      RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, nullptr, nullptr);
        if (e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND)
            return Failure("read", e);
        BYTE approved[64] = {};
        DWORD size = sizeof approved;
        const bool on = e == ERROR_SUCCESS && (::RegGetValueW(HKEY_CURRENT_USER, kApprovedKey, kName, RRF_RT_REG_BINARY,
                                                              nullptr, approved, &size) != ERROR_SUCCESS ||
                                               (approved[0] & 1) == 0);
        return {0, on ? "on\n" : "off\n", {}, on};
    }
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kApprovedKey, kName);
    if (request == AutostartRequest::Off) {
        const LONG e = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kName);
        if (e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND)
            return Failure("remove", e);
        return {0, "Marlune no longer starts at login\n", {}, false};
    }
    const std::wstring path = ProgramFilePath();
    // The shell expands %NAME% in the value at login, which no quoting escapes.
    if (path.empty() || path.find(L'"') != std::wstring::npos || std::count(path.begin(), path.end(), L'%') > 1)
        return {1,
                {},
                "marlune: cannot start at login from " + WideToUtf8(path) +
                    ": Windows would read the text between its two % signs as a variable; move Marlune.exe "
                    "to a folder whose name has at most one %\n"};
    const std::wstring value = L"\"" + path + L"\"";
    const LONG e = ::RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kName, REG_SZ, value.c_str(),
                                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    if (e != ERROR_SUCCESS)
        return Failure("write", e);
    return {0, "Marlune starts at login from now on: " + WideToUtf8(value) + "\n", {}, true};
}

}  // namespace marlune
