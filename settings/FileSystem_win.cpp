#include <windows.h>

#include "base/Cp1251.h"
#include "base/Exceptions.h"
#include "settings/FileSystem.h"

namespace marlune {
namespace {

[[noreturn]] void ThrowLastError() { throw EInOutError(static_cast<int>(::GetLastError())); }

std::wstring WidePath(const std::string& path)
{
    const std::u16string wide = Cp1251ToUtf16(path);
    return std::wstring(wide.begin(), wide.end());
}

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
                throw EInOutError(kDiskFull);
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
        if (!::MoveFileExW(WidePath(source).c_str(), WidePath(target).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            ThrowLastError();
    }

    void Remove(const std::string& path) noexcept override { ::DeleteFileW(WidePath(path).c_str()); }
};

}  // namespace

std::unique_ptr<FileSystem> MakePlatformFileSystem() { return std::make_unique<WindowsFileSystem>(); }

std::string PlatformSettingsPath() { return "c:\\Marlune.log"; }

}  // namespace marlune
