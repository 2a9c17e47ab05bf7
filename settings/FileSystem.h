#pragma once
// Byte-level file access from the platform. Every failure throws EInOutError
// with the system's code.

#include <cstddef>
#include <memory>
#include <string>

namespace marlune {

class RawFile {
public:
    virtual ~RawFile() = default;  // closes without reporting
    // Up to size bytes; 0 at the end of the file.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
    virtual void Write(const char* data, std::size_t size) = 0;
    // Makes what was written durable before a replace relies on it.
    virtual void Flush() = 0;
    virtual void Close() = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // An existing file; others may go on reading it, but not writing.
    virtual std::unique_ptr<RawFile> OpenRead(const std::string& path) = 0;
    // Creates the file or empties it; no one else may write it meanwhile.
    virtual std::unique_ptr<RawFile> OpenWrite(const std::string& path) = 0;
    // Puts source in place of target in one step.
    virtual void Replace(const std::string& source, const std::string& target) = 0;
    virtual void Remove(const std::string& path) noexcept = 0;
};

std::unique_ptr<FileSystem> MakePlatformFileSystem();

// Where the settings live on this platform.
std::string PlatformSettingsPath();

}  // namespace marlune
