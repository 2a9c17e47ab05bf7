#include "settings/FileSystem_posix.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/ConfigHome_posix.h"
#include "base/Exceptions.h"
#include "base/FileDescriptor_posix.h"
#include "base/FolderEntries_posix.h"
#include "base/FolderTrust_posix.h"
#include "settings/FileGuards_posix.h"
#include "settings/PosixFiles_posix.h"
#include "settings/TemporaryName.h"

namespace marlune {

int PosixErrorCode(int err) noexcept
{
    switch (err) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return 5;
    case EWOULDBLOCK: return 32;
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    default: return err;
    }
}

using namespace posix_files;

namespace {

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string NameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A suffix no one can guess, for a name of our own.
std::string UniqueSuffix()
{
    std::array<unsigned char, 8> random{};
    if (::getrandom(random.data(), random.size(), GRND_NONBLOCK) != static_cast<ssize_t>(random.size())) {
        // Early in boot the pool may not be ready.
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        random = SpreadSeed(static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32));
    }
    return TemporarySuffix(random);
}

void SyncFolder(const std::string& folder)
{
    FileDescriptor dirFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() >= 0)
        ::fsync(dirFd.get());
}

// The mask that new files of this process get, read without changing it:
// umask() can only be asked by setting it, and every thread making a file
// meanwhile would get the stand-in. Unknown, it is taken as the strictest.
mode_t CreationMask()
{
    FileDescriptor fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    std::string status;
    char buffer[4096];
    for (ssize_t n = 0; fd.get() >= 0 && (n = ::read(fd.get(), buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0)
            status.append(buffer, static_cast<std::size_t>(n));
    }
    const auto at = status.find("\nUmask:");
    if (at == std::string::npos)
        return 077;
    mode_t mask = 0;
    std::size_t i = status.find_first_not_of(" \t", at + 7);
    for (; i < status.size() && status[i] >= '0' && status[i] <= '7'; ++i)
        mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(status[i] - '0'));
    return mask & 0777;
}

}  // namespace

std::unique_ptr<RawFile> PosixFileSystem::OpenRead(const std::string& path)
{
    RefuseUntrustedFile(path);
    FileDescriptor fd = OpenRegular(path, O_RDONLY);
    if (!LockSoon(fd.get(), LOCK_SH))
        ThrowErrno();
    return std::make_unique<PosixFile>(std::move(fd));
}

std::unique_ptr<InPlaceFile> PosixFileSystem::OpenInPlace(const std::string& path)
{
    RefuseUntrustedFile(path);
    FileDescriptor fd = OpenRegular(path, O_WRONLY);
    if (!LockSoon(fd.get(), LOCK_EX))
        ThrowErrno();
    return std::make_unique<PosixInPlaceFile>(std::move(fd));
}

TemporaryFile PosixFileSystem::CreateTemporary(const std::string& prefix)
{
    RefuseUntrustedFolder(FolderOf(prefix));
    // Only this user may read it until it takes the old file's mode.
    for (int attempt = 0;; ++attempt) {
        std::string path = prefix + UniqueSuffix();
        FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, 0600));
        if (fd.get() < 0) {
            if (errno == EEXIST && attempt < 100)
                continue;
            ThrowErrno();
        }
        // Held while it is written, so that a start cleaning up after a
        // kill can tell a live write from a dead one.
        ::flock(fd.get(), LOCK_EX | LOCK_NB);
        return {std::move(path), std::make_unique<PosixFile>(std::move(fd))};
    }
}

std::vector<LeftTemporary> PosixFileSystem::LeftTemporaries(const std::string& prefix)
{
    std::vector<LeftTemporary> left;
    const std::string folder = FolderOf(prefix);
    const std::string start = NameOf(prefix);
    // What lies in a folder of another account's is none of ours to put back.
    if (!FolderDistrust(folder).empty())
        return left;
    ForEachEntry(folder, [&](const std::string& name) {
        if (name.compare(0, start.size(), start) != 0)
            return;
        const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            return;
        FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | kOpenFlags));
        if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            return;
        left.push_back({path, static_cast<std::int64_t>(st.st_mtime)});
    });
    return left;
}

std::string PosixFileSystem::WriteTarget(const std::string& path)
{
    std::string current = path;
    // As many links as the system itself follows.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size())
            return current;  // changed under us: opening will tell
        link.resize(static_cast<std::size_t>(n));
        current = link.front() == '/' ? link : FolderOf(current) + "/" + link;
    }
    throw InOutError(PosixErrorCode(ELOOP));
}

void PosixFileSystem::CheckMayWrite(const std::string& path)
{
    RefuseUntrustedFile(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return;  // nothing there, or nothing to see: opening it will tell
    if (!S_ISREG(st.st_mode) || !ModeLetsMeWrite(st))
        throw InOutError(5);
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | kOpenFlags));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return;
        ThrowErrno();
    }
    // As a writer would: refused while anyone else holds it.
    if (!LockSoon(fd.get(), LOCK_EX))
        ThrowErrno();
}

bool PosixFileSystem::FileExists(const std::string& path) noexcept
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void PosixFileSystem::CreateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0)
        return;
    struct stat st {};
    if (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return;
    ThrowErrno();
}

void PosixFileSystem::Replace(const std::string& source, const std::string& target)
{
    RefuseUntrustedFolder(FolderOf(source));
    RefuseUntrustedFile(target);
    FileDescriptor held(::open(target.c_str(), O_RDONLY | kOpenFlags));
    struct stat st {};
    const bool old = held.get() >= 0 && ::fstat(held.get(), &st) == 0;
    if (old && !S_ISREG(st.st_mode))
        throw InOutError(5);
    if (old && !LockSoon(held.get(), LOCK_EX))
        ThrowErrno();
    // The new file takes the old one's permissions; a first file the ones
    // any new file of this user gets.
    const mode_t mode = old ? (st.st_mode & 07777) : (0644 & ~CreationMask());
    {
        // The temporary file is our own, made where no one else may write.
        FileDescriptor made(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | kOpenFlags));
        if (made.get() < 0 || ::fchmod(made.get(), mode) != 0)
            ThrowErrno();
    }
    if (::rename(source.c_str(), target.c_str()) != 0)
        ThrowErrno();
    // Make the rename itself durable.
    SyncFolder(FolderOf(target));
}

void PosixFileSystem::Remove(const std::string& path) noexcept
{
    // Only our own temporary files are removed, and only where they were made.
    try {
        if (FolderDistrust(FolderOf(path)).empty())
            ::unlink(path.c_str());
    } catch (...) {
        // Out of memory: the file stays, and the next start cleans up.
    }
}

std::unique_ptr<FileSystem> MakePlatformFileSystem() { return std::make_unique<PosixFileSystem>(); }

std::string PlatformSettingsPath()
{
    // No drive C: here: the settings live in the user's configuration folder.
    const std::string home = ConfigHome();
    if (home.empty())
        return {};  // no home at all: nothing can be kept, and the start says so
    const std::string folder = home + "/marlune";
    MakeFolders(folder);
    return folder + "/Marlune.log";
}

}  // namespace marlune
