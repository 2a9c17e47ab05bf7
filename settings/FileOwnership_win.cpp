/*
 * Tells whether a file belongs to this process's user and carries access lists from one file to
 * another. MySids reads the token once, and OpenLeftByMe compares an opened file's owner with it,
 * handing back the still open handle. A file that fails those checks gives an empty handle, while
 * a failed close or copy throws.
 */
#include "settings/FileOwnership_win.h"

#include <aclapi.h>

namespace marlune::winfile {
namespace {

std::vector<unsigned char> TokenPart(HANDLE token, TOKEN_INFORMATION_CLASS what)
{
    // The first call has no buffer and is expected to fail; it only reports the size needed.
    DWORD size = 0;
    ::GetTokenInformation(token, what, nullptr, 0, &size);
    std::vector<unsigned char> data(size);
    if (size == 0 || !::GetTokenInformation(token, what, data.data(), size, &size))
        data.clear();
    return data;
}

}  // namespace

void CloseReporting(Handle& h)
{
    // Released first, so that the owner cannot close the handle a second time when this throws.
    const HANDLE held = h.release();
    if (held != INVALID_HANDLE_VALUE && !::CloseHandle(held))
        ThrowLastError();
}

MySids::MySids()
{
    KernelHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()))
        return;
    user_ = TokenPart(token.get(), TokenUser);
    owner_ = TokenPart(token.get(), TokenOwner);
}

bool MySids::Own(PSID sid) const
{
    if (!sid || !::IsValidSid(sid))
        return false;
    // Either SID counts: an elevated administrator's new files may belong to the Administrators
    // group instead of the user.
    const auto* user = reinterpret_cast<const TOKEN_USER*>(user_.data());
    const auto* owner = reinterpret_cast<const TOKEN_OWNER*>(owner_.data());
    return (!user_.empty() && ::EqualSid(user->User.Sid, sid)) || (!owner_.empty() && ::EqualSid(owner->Owner, sid));
}

Handle OpenLeftByMe(const std::wstring& path, const MySids& me, std::int64_t& modified)
{
    // Without FILE_SHARE_WRITE this fails while a writer has the file open, and keeps writers out
    // afterwards. A link is opened itself, not followed, so the attribute check below can turn it
    // away.
    Handle h(::CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h || ::GetFileType(h.get()) != FILE_TYPE_DISK)
        return {};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return {};
    PSID owner = nullptr;
    // Owns the memory that owner points into, so it must outlive the comparison.
    LocalMemory descriptor;
    if (::GetSecurityInfo(h.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          descriptor.put()) != ERROR_SUCCESS ||
        !me.Own(owner))
        return {};
    // For example, 116444736000000000 ticks are 11644473600 seconds, which gives 0.
    ULARGE_INTEGER ticks{};
    ticks.LowPart = info.ftLastWriteTime.dwLowDateTime;
    ticks.HighPart = info.ftLastWriteTime.dwHighDateTime;
    // 100 ns ticks since 1601 to seconds since 1970.
    modified = static_cast<std::int64_t>(ticks.QuadPart / 10000000u) - 11644473600;
    return h;
}

void CopyAccessList(const std::wstring& from, const std::wstring& to)
{
    DWORD size = 0;
    ::GetFileSecurityW(from.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    if (size == 0) {
        const DWORD error = ::GetLastError();
        // A file system without access lists has nothing to copy, which is no failure.
        if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED)
            return;
        ThrowError(error);
    }
    std::vector<unsigned char> descriptor(size);
    if (!::GetFileSecurityW(from.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size))
        ThrowLastError();
    if (!::SetFileSecurityW(to.c_str(), DACL_SECURITY_INFORMATION, descriptor.data())) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION && error != ERROR_CALL_NOT_IMPLEMENTED)
            ThrowError(error);
    }
}

}  // namespace marlune::winfile
