#include "win32/SingleInstance_win.h"

#include <sddl.h>

#include <memory>
#include <vector>

#include "app/InstanceNames.h"
#include "base/Cp1251.h"
#include "settings/FileOwnership_win.h"
#include "settings/FileSystem.h"
#include "settings/SettingsPlace.h"
#include "win32/Application_win.h"

namespace marlune::win {
namespace {

using winfile::KernelHandle;

// The token's user, as the bytes of its SID; empty when it cannot be read.
std::vector<BYTE> UserOf(HANDLE process)
{
    KernelHandle token;
    if (!::OpenProcessToken(process, TOKEN_QUERY, token.put()))
        return {};
    const auto info = winfile::TokenPart(token.get(), TokenUser);
    const PSID sid = info.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(info.data())->User.Sid;
    if (!sid || !::IsValidSid(sid))
        return {};
    const auto* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + ::GetLengthSid(sid));
}

std::string SidText(std::vector<BYTE> sid)
{
    if (sid.empty())
        return {};
    LPSTR text = nullptr;
    if (!::ConvertSidToStringSidA(sid.data(), &text))
        return {};
    std::string out = text;
    ::LocalFree(text);
    return out;
}

bool SameUserAsThisProcess(DWORD pid)
{
    const KernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.get())
        return false;
    const std::vector<BYTE> theirs = UserOf(process.get());
    return !theirs.empty() && theirs == UserOf(::GetCurrentProcess());
}

// The taskbar window of a running copy of this user's, or null.
HWND RunningCopysWindow()
{
    HWND found = nullptr;
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            wchar_t name[64] = {};
            if (::GetClassNameW(window, name, 64) == 0 || ::lstrcmpW(name, kApplicationClassName) != 0)
                return TRUE;
            DWORD pid = 0;
            ::GetWindowThreadProcessId(window, &pid);
            if (pid == ::GetCurrentProcessId() || !SameUserAsThisProcess(pid))
                return TRUE;
            *reinterpret_cast<HWND*>(param) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace

std::string InstanceMutexNameForThisUser()
{
    // The user's own settings file where the platform has one: the file in
    // use may move there at the first refused save, and a copy started
    // before that and one started after must still meet.
    const auto fs = MakePlatformFileSystem();
    const SettingsPlaces places = FindSettingsPlaces(*fs, PlatformSettingsPath());
    return InstanceMutexName(SidText(UserOf(::GetCurrentProcess())), places.own.value_or(places.inUse));
}

InstanceMutex::InstanceMutex(const std::string& name)
    : handle_(::CreateMutexW(nullptr, FALSE, Cp1251ToWide(name).c_str()))
{
    TakeOver(0);
}

InstanceMutex::~InstanceMutex()
{
    if (owned_)
        ::ReleaseMutex(handle_.get());
}

bool InstanceMutex::TakeOver(DWORD waitMs) noexcept
{
    if (!handle_ || owned_)
        return owned_;
    // Abandoned: its owner was killed; the mutex is ours all the same.
    const DWORD got = ::WaitForSingleObject(handle_.get(), waitMs);
    owned_ = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
    return owned_;
}

bool HandOverToRunningCopy(InstanceMutex& mutex)
{
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (HWND running = RunningCopysWindow()) {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(running, &pid);
            // A start by the user may hand the foreground on; the running
            // copy could not take it by itself.
            ::AllowSetForegroundWindow(pid);
            if (::PostMessageW(running, kShowRequest, 0, 0))
                return true;
        }
        if (mutex.TakeOver(20))
            return false;
    }
    return true;
}

}  // namespace marlune::win
