#pragma once
// Byte-level file access from the platform. Every failure throws InOutError
// with the system's code.

#include <algorithm>
#include <array>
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

// The start of the name of every temporary file a write of target creates;
// the platform adds a suffix of its own.
inline std::string TemporaryPrefixFor(const std::string& target) { return target + ".new."; }

// The start of the names that earlier runs may have left beside target,
// the single fixed name older versions used included.
inline std::string LeftTemporaryPrefixFor(const std::string& target) { return target + ".new"; }

// The suffix of a temporary name: eight letters or digits from eight random
// bytes, so that no one can guess the name before it exists.
inline std::string TemporarySuffix(const std::array<unsigned char, 8>& random)
{
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix;
    for (const unsigned char byte : random)
        suffix.push_back(kChars[byte % (sizeof kChars - 1)]);
    return suffix;
}

// A file open for reading.
class RawFile {
public:
    virtual ~RawFile() = default;  // closes without reporting
    // Up to size bytes; 0 at the end of the file.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
    virtual void Close() = 0;
};

// A file about to be written whole: whatever moment the process dies, the
// file has either all of its old bytes or all of the new ones.
class FileWrite {
public:
    virtual ~FileWrite() = default;  // gives up: nothing changed, nothing of it stays behind
    virtual void Write(const std::string& bytes) = 0;
};

// A temporary file that an earlier run left behind, held until it is dropped
// so that no save can take it meanwhile.
struct LeftTemporary {
    std::string path;
    std::int64_t modified = 0;  // seconds since the epoch
    std::unique_ptr<RawFile> file;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // An existing regular file; others may go on reading it, but not
    // writing. Anything else there (a folder, a pipe, a device) is code 5.
    virtual std::unique_ptr<RawFile> OpenRead(const std::string& path) = 0;
    // An existing regular file rewritten where it lies, for a folder that
    // takes no new file: room is made first, so that a full disk refuses
    // before anything changed; then the bytes go to its start in one write,
    // the file is cut to their length and made durable. It starts with
    // either its old or its new bytes at every moment.
    virtual std::unique_ptr<FileWrite> OpenInPlace(const std::string& path) = 0;
    // A new file of our own beside target (TemporaryPrefixFor(target) and a
    // suffix no one can guess, created exclusively), held from its creation
    // until it is in place, so that a start cleaning up beside it never takes
    // it for a dead save's. Its write makes the bytes durable and renames it
    // over target in one step, while still held; what the old target had
    // (its mode, its attributes and access list) the new one keeps. Code 5
    // or 101 when the folder takes no new file at all.
    virtual std::unique_ptr<FileWrite> CreateReplacement(const std::string& target) = 0;
    // The files whose path starts with prefix that are regular, belong to
    // this user and that no one is writing now.
    virtual std::vector<LeftTemporary> LeftTemporaries(const std::string& prefix) = 0;
    // The file that writing path changes: path itself, or where its chain of
    // symbolic links ends, whether that exists yet or not.
    virtual std::string WriteTarget(const std::string& path) = 0;
    // Removes one of LeftTemporaries' files.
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
    // Creates the folder, and every missing one above it, when it is missing
    // (on POSIX for this user alone: mode 0700); throws when it cannot.
    virtual void CreateFolder(const std::string& path) = 0;
    // name inside folder, with this platform's separator.
    virtual std::string ChildPath(const std::string& folder, const std::string& name) const = 0;
};

// The one way a whole file is written: bytes into a new file beside path (or
// beside the end of its links), renamed over it.
inline void WriteWholeFile(FileSystem& fs, const std::string& path, const std::string& bytes)
{
    fs.CreateReplacement(fs.WriteTarget(path))->Write(bytes);
}

// The one way a small file is read: everything up to limit bytes, and no
// further, so that a runaway file cannot fill the memory.
inline std::string ReadSmallFile(RawFile& file, std::size_t limit)
{
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < limit) {
        const std::size_t n = file.Read(buffer, std::min(sizeof buffer, limit - bytes.size()));
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

std::unique_ptr<FileSystem> MakePlatformFileSystem();

// Where the settings live on this platform.
std::string PlatformSettingsPath();

}  // namespace marlune
