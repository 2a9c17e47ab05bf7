/*
 * Gives a test a directory of its own on the real disk, with helpers that write, read, age, lock
 * and inspect files. The constructor creates the directory and the destructor removes it with
 * everything inside. Helpers that prepare a test throw when they fail, while the queries on a
 * single path answer with false, -1 or an impossible mode.
 */
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marlune::testing {
namespace {

// Children go first, because rmdir removes only empty directories. lstat keeps a symbolic link
// from being followed: the link is unlinked and its target stays.
void RemoveTree(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), 0700);  // a test may have made it read-only
        // With an error code, a directory that cannot be listed yields an empty loop instead of an
        // exception, which matters as this runs from a destructor.
        std::error_code unlisted;
        for (const auto& entry : std::filesystem::directory_iterator(path, unlisted))
            RemoveTree(entry.path().string());
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

}  // namespace

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/marlune-test-XXXXXX";
    // mkdtemp overwrites the six X in place, so it needs a writable buffer ending in a null byte.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    path_ = buf.data();
}

TempDir::~TempDir() { RemoveTree(path_); }

std::vector<std::string> TempDir::Entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    // The stream closes on return, so the next step of a test finds the bytes in the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    struct stat st {};
    // lstat looks at the link itself, so a dangling symbolic link counts as existing. IsDirectory
    // uses stat and follows links.
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void AgeFile(const std::string& path)
{
    const struct timespec times[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("cannot age " + path);
}

std::int64_t ModifiedSeconds(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    // The mask below leaves at most 12 bits, so all ones can't be mistaken for a real mode.
    if (::stat(path.c_str(), &st) != 0)
        return ~0u;
    return st.st_mode & 07777;
}

// flock locks belong to the open file description, so this separate open conflicts with the code
// under test even within one process. Without LOCK_NB the constructor waits for a lock that is
// already held.
ForeignLock::ForeignLock(const std::string& path, bool exclusive)
    : fd_(::open(path.c_str(), exclusive ? O_RDWR : O_RDONLY))
{
    if (!fd_ || ::flock(fd_.get(), exclusive ? LOCK_EX : LOCK_SH) != 0)
        throw std::runtime_error("cannot lock " + path);
}

void ForeignLock::Close(int fd) noexcept { ::close(fd); }

bool CanLockExclusively(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    // LOCK_NB makes a held lock fail at once instead of blocking the test. Closing the descriptor
    // afterwards gives up a lock that was obtained.
    const bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return ok;
}

// The number of lines is not checked, and the last one gets its line end too: {"C:", "Mb"} gives
// "C:\r\nMb\r\n".
std::string SixLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& line : lines)
        out += line + "\r\n";
    return out;
}

}  // namespace marlune::testing
