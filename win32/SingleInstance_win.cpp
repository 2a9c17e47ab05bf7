#include "win32/SingleInstance_win.h"

#include "win32/Application_win.h"
#include "base/Cp1251.h"

namespace marlune::win {

InstanceMutex::InstanceMutex(const std::string& name)
    : handle_(::CreateMutexW(nullptr, FALSE, Cp1251ToWide(name).c_str()))
{
    TakeOver(0);
}

InstanceMutex::~InstanceMutex()
{
    if (handle_ == nullptr)
        return;
    if (owned_)
        ::ReleaseMutex(handle_);
    ::CloseHandle(handle_);
}

bool InstanceMutex::TakeOver(DWORD waitMs) noexcept
{
    if (handle_ == nullptr || owned_)
        return owned_;
    // Abandoned: its owner was killed; the mutex is ours all the same.
    const DWORD got = ::WaitForSingleObject(handle_, waitMs);
    owned_ = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
    return owned_;
}

bool HandOverToRunningCopy(InstanceMutex& mutex)
{
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (HWND running = ::FindWindowW(kApplicationClassName, nullptr)) {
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
