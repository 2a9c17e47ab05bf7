#pragma once
// The owners of the handles the Windows pieces hold, each a UniqueResource,
// and what an access token says of its process.

#include <windows.h>
#include <objbase.h>

#include <vector>

#include "base/UniqueResource.h"

namespace marlune::winfile {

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

// One part of what the token holds (its user, the owner it gives new
// objects, ...); empty when it cannot be read.
inline std::vector<unsigned char> TokenPart(HANDLE token, TOKEN_INFORMATION_CLASS what)
{
    DWORD size = 0;
    ::GetTokenInformation(token, what, nullptr, 0, &size);
    std::vector<unsigned char> data(size);
    if (size == 0 || !::GetTokenInformation(token, what, data.data(), size, &size))
        data.clear();
    return data;
}

}  // namespace marlune::winfile
