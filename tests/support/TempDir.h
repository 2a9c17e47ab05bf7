#pragma once
// A fresh directory per test under the system's temporary folder, removed with
// everything in it afterwards, and the small file helpers the tests share.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/UniqueResource.h"

namespace marlune::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Names in the directory, sorted, without "." and "..".
    std::vector<std::string> Entries() const;

private:
    std::string path_;
};

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
bool Exists(const std::string& path);
bool IsDirectory(const std::string& path);

// Sets the file's modification time to a fixed moment long past, so a later
// look can tell whether anything wrote to it.
void AgeFile(const std::string& path);
std::int64_t ModifiedSeconds(const std::string& path);
// The permission bits (setuid, setgid and sticky too), or ~0u, which no file
// has, when the path does not stat.
unsigned ModeOf(const std::string& path);

// Another program holding the file open with a lock of its own (flock), as
// Windows' sharing modes are kept on this platform.
class ForeignLock {
public:
    ForeignLock(const std::string& path, bool exclusive);

private:
    static void Close(int fd) noexcept;
    static constexpr int NoDescriptor() noexcept { return -1; }
    UniqueResource<int, &ForeignLock::Close, &ForeignLock::NoDescriptor> fd_;
};

// Whether someone else could take the file for writing right now.
bool CanLockExclusively(const std::string& path);

// The six lines joined with CR LF after each.
std::string SixLines(const std::vector<std::string>& lines);

}  // namespace marlune::testing
