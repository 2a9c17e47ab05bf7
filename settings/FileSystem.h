#pragma once
// Byte-level file access from the platform. Every failure throws InOutError
// with the system's code.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// An existing file rewritten where it lies, for a folder that takes no new
// file. Held for writing from its opening until it is destroyed.
class InPlaceFile {
public:
    virtual ~InPlaceFile() = default;
    // Makes room for bytes first, so that a full disk refuses before anything
    // changed; then puts them at offset 0 in one write, cuts the file to
    // their length and makes it durable. Whatever moment the process dies,
    // the file starts with either its old or its new bytes.
    virtual void Overwrite(const std::string& bytes) = 0;
};

// A new file of our own, open for writing, that no one else holds.
struct TemporaryFile {
    std::string path;
    std::unique_ptr<RawFile> file;
};

// A temporary file that an earlier run left behind.
struct LeftTemporary {
    std::string path;
    std::int64_t modified = 0;  // seconds since the epoch
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // An existing regular file; others may go on reading it, but not
    // writing. Anything else there (a folder, a pipe, a device) is code 5.
    virtual std::unique_ptr<RawFile> OpenRead(const std::string& path) = 0;
    // An existing regular file, to be rewritten in place.
    virtual std::unique_ptr<InPlaceFile> OpenInPlace(const std::string& path) = 0;
    // A file named prefix followed by a suffix of its own, created
    // exclusively: a name someone else holds is passed over, never opened.
    // Code 5 or 101 when the folder takes no new file at all.
    virtual TemporaryFile CreateTemporary(const std::string& prefix) = 0;
    // The files whose path starts with prefix that are regular, belong to
    // this user and that no one is writing now.
    virtual std::vector<LeftTemporary> LeftTemporaries(const std::string& prefix) = 0;
    // The file that writing path changes: path itself, or where its chain of
    // symbolic links ends, whether that exists yet or not.
    virtual std::string WriteTarget(const std::string& path) = 0;
    // Puts source in place of target in one atomic rename: at every moment a
    // whole file has the target's name. What the old target had (its
    // attributes and security, its mode) the new one keeps.
    virtual void Replace(const std::string& source, const std::string& target) = 0;
    virtual void Remove(const std::string& path) noexcept = 0;

    // Whether this user may write the file at path, found without changing
    // it: opened for writing without emptying it, and its own marks read.
    // Nothing there yet is no refusal; opening it will tell. A refusal throws
    // InOutError: code 5 for anything but a regular file in its place or for
    // the file's access rights, also where the system would let an
    // administrator or root through, and ReadOnlyFileError for the read-only
    // attribute.
    virtual void CheckMayWrite(const std::string& path) = 0;

    // A file, not a folder, at path.
    virtual bool FileExists(const std::string& path) noexcept = 0;

    // The folder where this user's own settings belong (on Windows the
    // roaming application data), where the platform keeps one apart from the
    // fixed settings path; none elsewhere.
    virtual std::optional<std::string> UserSettingsFolder() = 0;
    // Creates the folder when it is missing; throws InOutError when it cannot.
    virtual void CreateFolder(const std::string& path) = 0;
    // name inside folder, with this platform's separator.
    virtual std::string ChildPath(const std::string& folder, const std::string& name) const = 0;
};

std::unique_ptr<FileSystem> MakePlatformFileSystem();

// Where the settings live on this platform.
std::string PlatformSettingsPath();

}  // namespace marlune
