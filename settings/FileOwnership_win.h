#pragma once
// What the Windows file system's pieces share: the error codes they throw,
// the owners of the handles they hold, and who a left file belongs to.

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "base/UniqueResource.h"

namespace marlune::winfile {

// The codes the messages and the core know; the rest as the system gives them.
inline int WindowsErrorCode(DWORD error) noexcept
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return kDiskFull;
    default: return static_cast<int>(error);
    }
}

[[noreturn]] inline void ThrowError(DWORD error) { throw InOutError(WindowsErrorCode(error)); }
[[noreturn]] inline void ThrowLastError() { ThrowError(::GetLastError()); }

// The owners of what the system hands out, each closed exactly once.
inline void FreeTaskMemory(PWSTR text) noexcept { ::CoTaskMemFree(text); }
inline void UnloadModule(HMODULE module) noexcept { ::FreeLibrary(module); }
inline void CloseKernelHandle(HANDLE h) noexcept { ::CloseHandle(h); }
inline void EndSearch(HANDLE h) noexcept { ::FindClose(h); }
inline void FreeLocal(PSECURITY_DESCRIPTOR p) noexcept { ::LocalFree(p); }
inline HANDLE NoFileHandle() noexcept { return INVALID_HANDLE_VALUE; }

// A string the shell allocated.
using ShellString = UniqueResource<PWSTR, &FreeTaskMemory>;
// A loaded module.
using Library = UniqueResource<HMODULE, &UnloadModule>;
// A file: a failed opening is INVALID_HANDLE_VALUE.
using Handle = UniqueResource<HANDLE, &CloseKernelHandle, &NoFileHandle>;
// A process, its token or a mutex: a failed opening is null.
using KernelHandle = UniqueResource<HANDLE, &CloseKernelHandle>;
// A directory search.
using Search = UniqueResource<HANDLE, &EndSearch, &NoFileHandle>;
// Memory the security functions allocated.
using LocalMemory = UniqueResource<PSECURITY_DESCRIPTOR, &FreeLocal>;

// Closes the file and says whether that succeeded: what was written counts
// as written only then.
void CloseReporting(Handle& h);

// The names whose owner makes a file this user's: the user itself and the
// owner the system gives what this user creates (on Windows the
// Administrators group for an elevated run).
class MySids {
public:
    MySids();
    bool Own(PSID sid) const;

private:
    std::vector<unsigned char> user_;
    std::vector<unsigned char> owner_;
};

// The file, opened with no write sharing (which a writer's handle refuses)
// and without following a reparse point, when it is this user's and no one
// has it open for writing; nothing otherwise. It may still be deleted while
// held. Its modification time in seconds since 1970.
Handle OpenLeftByMe(const std::wstring& path, const MySids& me, std::int64_t& modified);

// The old file's discretionary access list, for the new one to take.
// Unsupported where the volume keeps none (FAT): there is nothing to keep.
// Wine answers from the Unix mode and takes a new list back as a mode, which
// is what the file then keeps.
void CopyAccessList(const std::wstring& from, const std::wstring& to);

}  // namespace marlune::winfile
