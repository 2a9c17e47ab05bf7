#include <windows.h>
#include <aclapi.h>
#include <ntsecapi.h>
#include <objbase.h>
#include <shlobj.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/Cp1251.h"
#include "base/UniqueResource.h"
#include "base/Exceptions.h"
#include "settings/DeviceName.h"
#include "settings/FileOwnership_win.h"
#include "settings/FileSystem.h"

namespace marlune {
namespace {

using namespace winfile;

// FOLDERID_RoamingAppData, spelled out so that no import library is needed.
constexpr GUID kRoamingAppData = {0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};

using KnownFolderPath = HRESULT(WINAPI*)(REFGUID, DWORD, HANDLE, PWSTR*);

// The codes the messages and the core know; the rest as the system gives them.
int WindowsErrorCode(DWORD error) noexcept
{
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? kDiskFull : static_cast<int>(error);
}

[[noreturn]] void ThrowError(DWORD error) { throw InOutError(WindowsErrorCode(error)); }
[[noreturn]] void ThrowLastError() { ThrowError(::GetLastError()); }

// Closes the file and says whether that succeeded: what was written counts
// as written only then.
void CloseReporting(Handle& h)
{
    const HANDLE held = h.release();
    if (held != INVALID_HANDLE_VALUE && !::CloseHandle(held))
        ThrowLastError();
}

// Whether a file's owner makes it this user's: the user itself, or the owner
// the system gives what this user creates (on Windows the Administrators
// group for an elevated run).
bool IsMine(PSID owner)
{
    KernelHandle token;
    if (!owner || !::IsValidSid(owner) || !::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()))
        return false;
    const auto user = TokenPart(token.get(), TokenUser), made = TokenPart(token.get(), TokenOwner);
    return (!user.empty() && ::EqualSid(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid, owner)) ||
           (!made.empty() && ::EqualSid(reinterpret_cast<const TOKEN_OWNER*>(made.data())->Owner, owner));
}

// The file, opened with no write sharing (which a writer's handle refuses)
// and without following a reparse point, when it is this user's and no one
// has it open for writing; nothing otherwise. It may still be deleted while
// held. Its modification time in seconds since 1970.
Handle OpenLeftByMe(const std::wstring& path, std::int64_t& modified)
{
    Handle h(::CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h || ::GetFileType(h.get()) != FILE_TYPE_DISK)
        return {};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return {};
    PSID owner = nullptr;
    LocalMemory descriptor;
    if (::GetSecurityInfo(h.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          descriptor.put()) != ERROR_SUCCESS ||
        !IsMine(owner))
        return {};
    // 100 ns ticks since 1601 to seconds since 1970.
    const std::uint64_t ticks = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                info.ftLastWriteTime.dwLowDateTime;
    modified = static_cast<std::int64_t>(ticks / 10000000u) - 11644473600;
    return h;
}

// The old file's discretionary access list, for the new one to take.
// Unsupported where the volume keeps none (FAT): there is nothing to keep.
// Wine answers from the Unix mode and takes a new list back as a mode, which
// is what the file then keeps.
void CopyAccessList(const std::wstring& from, const std::wstring& to)
{
    const auto unsupported = [](DWORD error) {
        return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED;
    };
    DWORD size = 0;
    ::GetFileSecurityW(from.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    if (size == 0 && !unsupported(::GetLastError()))
        ThrowLastError();
    if (size == 0)
        return;
    std::vector<unsigned char> descriptor(size);
    if (!::GetFileSecurityW(from.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size))
        ThrowLastError();
    if (!::SetFileSecurityW(to.c_str(), DACL_SECURITY_INFORMATION, descriptor.data()) && !unsupported(::GetLastError()))
        ThrowLastError();
}

DWORD Attributes(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }

// A handle to a file on a disk, nothing else: a pipe, a console or another
// device in its place is code 5.
void RefuseAnythingButAFile(HANDLE h)
{
    if (::GetFileType(h) != FILE_TYPE_DISK)
        throw InOutError(5);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info))
        ThrowLastError();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        throw InOutError(5);
}

// A device's name is refused before the opening, which could already do
// something; what was opened is looked at once more, since a name can hide a
// device in ways no list of names knows.
Handle OpenFile(const std::string& path, DWORD access, DWORD creation)
{
    if (NamesAWindowsDevice(path))
        throw InOutError(5);
    Handle h(::CreateFileW(Cp1251ToWide(path).c_str(), access, FILE_SHARE_READ, nullptr, creation,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h)
        ThrowLastError();
    RefuseAnythingButAFile(h.get());
    return h;
}

class WindowsFile final : public RawFile {
public:
    explicit WindowsFile(Handle h) : h_(std::move(h)) {}

    std::size_t Read(char* buffer, std::size_t size) override
    {
        DWORD got = 0;
        if (!::ReadFile(h_.get(), buffer, static_cast<DWORD>(size), &got, nullptr))
            ThrowLastError();
        return got;
    }

    void Close() override { CloseReporting(h_); }

private:
    Handle h_;
};

// The bytes at the file's start, whatever the handle's position.
void WriteAll(HANDLE h, const std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(done);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(done) >> 32);
        DWORD put = 0;
        if (!::WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &put, &at))
            ThrowLastError();
        if (put == 0)
            throw InOutError(kDiskFull);
        done += put;
    }
}

class WindowsInPlaceFile final : public FileWrite {
public:
    explicit WindowsInPlaceFile(Handle h) : h_(std::move(h)) {}

    void Write(const std::string& bytes) override
    {
        Reserve(bytes.size());
        WriteAll(h_.get(), bytes);
        SetLength(bytes.size());
        if (!::FlushFileBuffers(h_.get()))
            ThrowLastError();
        CloseReporting(h_);
    }

private:
    // Room for size bytes, so that a full disk refuses before the first one
    // is written. NTFS reserves it without changing the file; where the
    // system cannot (Wine answers "not implemented"), a disk that allocates
    // on growing refuses when the file grows. (Wine grows a file as a sparse
    // one, so there only the write itself can tell.) A longer file is made
    // longer first either way: the zeros land after the old lines, which stay
    // whole, and a reader meanwhile never finds the new lines cut to the old
    // length.
    void Reserve(std::size_t size)
    {
        FILE_ALLOCATION_INFO room{};
        room.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
        if (!::SetFileInformationByHandle(h_.get(), FileAllocationInfo, &room, sizeof room) &&
            WindowsErrorCode(::GetLastError()) == kDiskFull)
            ThrowLastError();
        LARGE_INTEGER now{};
        if (!::GetFileSizeEx(h_.get(), &now))
            ThrowLastError();
        if (static_cast<std::uint64_t>(now.QuadPart) < size)
            SetLength(size);
    }

    void SetLength(std::size_t size)
    {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
        if (!::SetFileInformationByHandle(h_.get(), FileEndOfFileInfo, &end, sizeof end))
            ThrowLastError();
    }

    Handle h_;
};

// The refusals a save meets only while some other process has the old file
// open for a moment: Wine, like Windows for a handle without delete
// sharing, does not rename over an open file.
bool HeldForAMoment(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

// The marks a user sets that a new file of the settings takes over. The
// read-only one never gets this far: such a file is not replaced.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A new file beside target, open with no write sharing until it is in place:
// a start cleaning up beside it cannot open it as a dead save's. It shares
// deleting, so that its own rename can pass while it is held.
class WindowsReplacement final : public FileWrite {
public:
    WindowsReplacement(std::string path, std::string target, Handle h)
        : path_(Cp1251ToWide(path)), target_(Cp1251ToWide(target)), h_(std::move(h))
    {
    }
    ~WindowsReplacement() override
    {
        if (h_)
            ::DeleteFileW(path_.c_str());  // gone once the handle closes
    }

    // Not ReplaceFileW: Wine's renames the old file away, deletes it and only
    // then renames the new one, so a kill in between leaves no settings file.
    // A rename over the old file is one step on both.
    void Write(const std::string& bytes) override
    {
        WriteAll(h_.get(), bytes);
        if (!::FlushFileBuffers(h_.get()))
            ThrowLastError();
        const DWORD attributes = Attributes(target_);
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (attributes & FILE_ATTRIBUTE_DIRECTORY)
                throw InOutError(5);
            CopyAccessList(target_, path_);
            const DWORD kept = attributes & kKeptAttributes;
            if (!::SetFileAttributesW(path_.c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL))
                ThrowLastError();
        }
        for (int attempt = 0;; ++attempt) {
            if (::MoveFileExW(path_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                break;
            const DWORD error = ::GetLastError();
            // A reader (another instance at its start) holds the file for
            // well under a millisecond; a lasting refusal is reported.
            if (attempt >= 20 || !HeldForAMoment(error) || Attributes(target_) == INVALID_FILE_ATTRIBUTES)
                ThrowError(error);
            ::Sleep(10);
        }
        h_.reset();
    }

private:
    std::wstring path_, target_;
    Handle h_;
};

// Eight letters or digits no one can guess, for a name of our own.
std::string UniqueSuffix()
{
    std::array<unsigned char, 8> random{};
    if (!::RtlGenRandom(random.data(), static_cast<ULONG>(random.size())))
        ThrowLastError();
    return TemporarySuffix(random);
}

// Others may read the file while we hold it, never write it.
class WindowsFileSystem final : public FileSystem {
public:
    std::unique_ptr<RawFile> OpenRead(const std::string& path) override
    {
        return std::make_unique<WindowsFile>(OpenFile(path, GENERIC_READ, OPEN_EXISTING));
    }

    std::unique_ptr<FileWrite> OpenInPlace(const std::string& path) override
    {
        return std::make_unique<WindowsInPlaceFile>(OpenFile(path, GENERIC_WRITE, OPEN_EXISTING));
    }

    std::unique_ptr<FileWrite> CreateReplacement(const std::string& target) override
    {
        for (int attempt = 0;; ++attempt) {
            std::string path = TemporaryPrefixFor(target) + UniqueSuffix();
            Handle h(::CreateFileW(Cp1251ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (h)
                return std::make_unique<WindowsReplacement>(std::move(path), target, std::move(h));
            const DWORD error = ::GetLastError();
            if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 100)
                ThrowError(error);
        }
    }

    std::vector<LeftTemporary> LeftTemporaries(const std::string& prefix) override
    {
        std::vector<LeftTemporary> left;
        const std::wstring wide = Cp1251ToWide(prefix);
        const auto slash = wide.find_last_of(L"\\/:");
        const std::wstring folder = slash == std::wstring::npos ? std::wstring() : wide.substr(0, slash + 1);
        const std::wstring start = wide.substr(folder.size());
        WIN32_FIND_DATAW data{};
        const Search search(
            ::FindFirstFileExW((wide + L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
        if (!search)
            return left;
        do {
            // The pattern matches short names too; only the long one counts.
            const std::wstring name = data.cFileName;
            if (name.size() < start.size() ||
                ::CompareStringOrdinal(name.c_str(), static_cast<int>(start.size()), start.c_str(),
                                       static_cast<int>(start.size()), TRUE) != CSTR_EQUAL)
                continue;
            if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            std::int64_t modified = 0;
            if (Handle held = OpenLeftByMe(folder + name, modified))
                left.push_back({WideToCp1251(folder + name), modified, std::make_unique<WindowsFile>(std::move(held))});
        } while (::FindNextFileW(search.get(), &data));
        return left;
    }

    // Windows' links (junctions, symbolic links) are the administrator's
    // business; the settings file is written where its name says.
    std::string WriteTarget(const std::string& path) override { return path; }

    // Held open as it is: deleted once the handle closes.
    void Remove(const std::string& path) noexcept override { ::DeleteFileW(Cp1251ToWide(path).c_str()); }

    void CheckMayWrite(const std::string& path) override
    {
        if (NamesAWindowsDevice(path))
            throw InOutError(5);
        const std::wstring wide = Cp1251ToWide(path);
        const DWORD attributes = Attributes(wide);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return;  // nothing there, or nothing to see: opening it will tell
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            throw InOutError(5);
        // An administrator's open could pass over the attribute's meaning.
        if (attributes & FILE_ATTRIBUTE_READONLY)
            throw ReadOnlyFileError();
        const Handle h(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h) {
            if (::GetLastError() == ERROR_FILE_NOT_FOUND)
                return;
            ThrowLastError();
        }
        RefuseAnythingButAFile(h.get());
    }

    bool FileExists(const std::string& path) noexcept override
    {
        const DWORD attributes = Attributes(Cp1251ToWide(path));
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    std::optional<std::string> UserSettingsFolder() override
    {
        // Looked up by name: systems before the known folders have none, and
        // there the root of C: is writable anyway.
        const auto query = reinterpret_cast<KnownFolderPath>(
            reinterpret_cast<void*>(shell_ ? ::GetProcAddress(shell_.get(), "SHGetKnownFolderPath") : nullptr));
        if (!query)
            return std::nullopt;
        ShellString folder;
        if (FAILED(query(kRoamingAppData, 0, nullptr, folder.put())) || !folder.get() || !*folder.get())
            return std::nullopt;
        const std::wstring wide = folder.get();
        // The program's paths are Windows-1251; a folder whose name that
        // cannot spell is no place it could find again.
        std::string path = WideToCp1251(wide);
        if (Cp1251ToWide(path) != wide)
            return std::nullopt;
        return path;
    }

    void CreateFolder(const std::string& path) override
    {
        const std::wstring wide = Cp1251ToWide(path);
        const int error = ::SHCreateDirectoryExW(nullptr, wide.c_str(), nullptr);
        const DWORD attributes = Attributes(wide);
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            ThrowError(error != ERROR_SUCCESS ? static_cast<DWORD>(error) : ERROR_PATH_NOT_FOUND);
    }

    std::string ChildPath(const std::string& folder, const std::string& name) const override
    {
        if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
            return folder + name;
        return folder + "\\" + name;
    }

private:
    Library shell_{::LoadLibraryW(L"shell32.dll")};
};

}  // namespace

std::unique_ptr<FileSystem> MakePlatformFileSystem() { return std::make_unique<WindowsFileSystem>(); }

std::string PlatformSettingsPath() { return "c:\\Marlune.log"; }

}  // namespace marlune
