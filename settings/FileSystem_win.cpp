#include <windows.h>
#include <objbase.h>

#include "base/Cp1251.h"
#include "base/Exceptions.h"
#include "settings/FileSystem.h"

namespace marlune {
namespace {

[[noreturn]] void ThrowLastError() { throw InOutError(static_cast<int>(::GetLastError())); }

std::wstring WidePath(const std::string& path)
{
    const std::u16string wide = Cp1251ToUtf16(path);
    return std::wstring(wide.begin(), wide.end());
}

// FOLDERID_RoamingAppData, spelled out so that no import library is needed.
constexpr GUID kRoamingAppData = {0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};

// A string the shell allocated, given back with CoTaskMemFree.
class ShellString {
public:
    ShellString() = default;
    ShellString(const ShellString&) = delete;
    ShellString& operator=(const ShellString&) = delete;
    ~ShellString() { ::CoTaskMemFree(text_); }
    PWSTR* out() noexcept { return &text_; }
    PCWSTR get() const noexcept { return text_; }

private:
    PWSTR text_ = nullptr;
};

// A loaded module, freed with FreeLibrary.
class Library {
public:
    explicit Library(const wchar_t* name) noexcept : module_(::LoadLibraryW(name)) {}
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library()
    {
        if (module_)
            ::FreeLibrary(module_);
    }
    FARPROC Find(const char* name) const noexcept { return module_ ? ::GetProcAddress(module_, name) : nullptr; }

private:
    HMODULE module_;
};

using KnownFolderPath = HRESULT(WINAPI*)(REFGUID, DWORD, HANDLE, PWSTR*);

DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(WidePath(path).c_str()); }

// One file handle, closed exactly once.
class Handle {
public:
    explicit Handle(HANDLE h) noexcept : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    HANDLE get() const noexcept { return h_; }
    HANDLE release() noexcept { HANDLE h = h_; h_ = INVALID_HANDLE_VALUE; return h; }
    void reset() noexcept { if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_); h_ = INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

class WindowsFile final : public RawFile {
public:
    explicit WindowsFile(HANDLE h) : h_(h) {}

    std::size_t Read(char* buffer, std::size_t size) override
    {
        DWORD got = 0;
        if (!::ReadFile(h_.get(), buffer, static_cast<DWORD>(size), &got, nullptr))
            ThrowLastError();
        return got;
    }

    void Write(const char* data, std::size_t size) override
    {
        while (size > 0) {
            DWORD put = 0;
            if (!::WriteFile(h_.get(), data, static_cast<DWORD>(size), &put, nullptr))
                ThrowLastError();
            if (put == 0)
                throw InOutError(kDiskFull);
            data += put;
            size -= put;
        }
    }

    void Flush() override
    {
        if (!::FlushFileBuffers(h_.get()))
            ThrowLastError();
    }

    void Close() override
    {
        HANDLE h = h_.release();
        if (h != INVALID_HANDLE_VALUE && !::CloseHandle(h))
            ThrowLastError();
    }

private:
    Handle h_;
};

// Others may read the file while we hold it, never write it.
class WindowsFileSystem final : public FileSystem {
public:
    std::unique_ptr<RawFile> OpenRead(const std::string& path) override
    {
        HANDLE h = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            ThrowLastError();
        return std::make_unique<WindowsFile>(h);
    }

    std::unique_ptr<RawFile> OpenWrite(const std::string& path) override
    {
        HANDLE h = ::CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            ThrowLastError();
        return std::make_unique<WindowsFile>(h);
    }

    void Replace(const std::string& source, const std::string& target) override
    {
        const std::wstring from = WidePath(source), to = WidePath(target);
        // ReplaceFileW keeps the old file's attributes and security; it needs
        // an old file, and a first write has none.
        if (::GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES) {
            if (::ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
                return;
            if (::GetLastError() != ERROR_FILE_NOT_FOUND)
                ThrowLastError();
        }
        if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            ThrowLastError();
    }

    void Remove(const std::string& path) noexcept override { ::DeleteFileW(WidePath(path).c_str()); }

    void CheckMayWrite(const std::string& path) override
    {
        const DWORD attributes = Attributes(path);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return;  // nothing there, or nothing to see: opening it will tell
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            throw InOutError(5);
        // An administrator's open could pass over the attribute's meaning.
        if (attributes & FILE_ATTRIBUTE_READONLY)
            throw ReadOnlyFileError();
        const Handle h(::CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (h.get() == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_NOT_FOUND)
                return;
            ThrowLastError();
        }
    }

    bool FileExists(const std::string& path) noexcept override
    {
        const DWORD attributes = Attributes(path);
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    std::optional<std::string> UserSettingsFolder() override
    {
        // Looked up by name: systems before the known folders have none, and
        // there the root of C: is writable anyway.
        const auto query = reinterpret_cast<KnownFolderPath>(
            reinterpret_cast<void*>(shell_.Find("SHGetKnownFolderPath")));
        if (!query)
            return std::nullopt;
        ShellString folder;
        if (FAILED(query(kRoamingAppData, 0, nullptr, folder.out())) || !folder.get() || !*folder.get())
            return std::nullopt;
        const std::u16string wide(folder.get(), folder.get() + ::lstrlenW(folder.get()));
        // The program's paths are Windows-1251; a folder whose name that
        // cannot spell is no place it could find again.
        std::string path = Utf16ToCp1251(wide);
        if (Cp1251ToUtf16(path) != wide)
            return std::nullopt;
        return path;
    }

    void CreateFolder(const std::string& path) override
    {
        const std::wstring wide = WidePath(path);
        if (::CreateDirectoryW(wide.c_str(), nullptr))
            return;
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS) {
            const DWORD attributes = ::GetFileAttributesW(wide.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                return;
        }
        throw InOutError(static_cast<int>(error));
    }

    std::string ChildPath(const std::string& folder, const std::string& name) const override
    {
        if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
            return folder + name;
        return folder + "\\" + name;
    }

private:
    Library shell_{L"shell32.dll"};
};

}  // namespace

std::unique_ptr<FileSystem> MakePlatformFileSystem() { return std::make_unique<WindowsFileSystem>(); }

std::string PlatformSettingsPath() { return "c:\\Marlune.log"; }

}  // namespace marlune
