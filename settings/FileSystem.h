#pragma once
// Byte-level file access from the platform. Every failure throws InOutError
// with the system's code.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/Exceptions.h"

namespace marlune {

// The file carries the read-only attribute: the user's way of saying "keep
// these settings". Access denied like any refusal, but never a reason to
// write the settings somewhere else.
class ReadOnlyFileError final : public InOutError {
public:
    ReadOnlyFileError() : InOutError(5) {}
};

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
    // Puts source in place of target in one step. What the old target had
    // (its attributes and security, its mode) the new one keeps.
    virtual void Replace(const std::string& source, const std::string& target) = 0;
    virtual void Remove(const std::string& path) noexcept = 0;

    // The rest have defaults that keep a file system knowing none of it
    // working as before: no check beyond its own opening, no user's folder.

    // Whether this user may write the file at path, found without changing
    // it: opened for writing without emptying it, and its own marks read.
    // Nothing there yet is no refusal; opening it will tell. A refusal throws
    // InOutError: code 5 for a folder in its place or for the file's access
    // rights, also where the system would let an administrator or root
    // through, and ReadOnlyFileError for the read-only attribute.
    virtual void CheckMayWrite(const std::string&) {}

    // A file, not a folder, at path.
    virtual bool FileExists(const std::string&) noexcept { return false; }

    // The folder where this user's own settings belong (on Windows the
    // roaming application data), where the platform keeps one apart from the
    // fixed settings path; none elsewhere.
    virtual std::optional<std::string> UserSettingsFolder() { return std::nullopt; }
    // Creates the folder when it is missing; throws InOutError when it cannot.
    virtual void CreateFolder(const std::string&) {}
    // name inside folder, with this platform's separator.
    virtual std::string ChildPath(const std::string& folder, const std::string& name) const
    {
        return folder + "/" + name;
    }
};

std::unique_ptr<FileSystem> MakePlatformFileSystem();

// Where the settings live on this platform.
std::string PlatformSettingsPath();

}  // namespace marlune
