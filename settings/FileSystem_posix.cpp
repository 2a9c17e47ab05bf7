#include "settings/FileSystem_posix.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/ConfigHome_posix.h"
#include "base/FileDescriptor_posix.h"
#include "base/FolderTrust_posix.h"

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

const char* PosixFileError::Reason() const noexcept { return err_ != 0 ? std::strerror(err_) : "not a regular file"; }

namespace {

[[noreturn]] void ThrowErrno() { throw PosixFileError(errno); }

// Opened without waiting: a pipe with no writer, a terminal or a device in
// the file's place must not hold the program.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

bool InMyGroups(gid_t gid)
{
    if (gid == ::getegid())
        return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    const int got = ::getgroups(n, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// The write permission the file's mode gives this user: the owner's, the
// group's or everyone else's, whichever class the user falls in. Root passes
// every permission check, so this is the only way to see that the file says no.
bool ModeLetsMeWrite(const struct stat& st)
{
    if (st.st_uid == ::geteuid())
        return (st.st_mode & S_IWUSR) != 0;
    if (InMyGroups(st.st_gid))
        return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

// Another instance holds the file for one save, a few milliseconds: that is
// waited out, so that a start does not take the overlap for a refusal and
// answer it with the defaults, and a save is not refused for it. A file held
// for longer is still refused.
bool LockSoon(int fd, int operation)
{
    constexpr int kTries = 200;
    constexpr timespec kPause{0, 2'500'000};  // 200 x 2.5 ms: half a second at most
    for (int attempt = 0;; ++attempt) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return true;
        if ((errno != EWOULDBLOCK && errno != EINTR) || attempt == kTries)
            return false;
        ::nanosleep(&kPause, nullptr);
    }
}

// Only a regular file is opened: looked at before opening, since opening some
// devices already does something, and once more on what was opened, which may
// have been swapped. Nothing where another account could have put it or could
// change it is opened at all. Then it is held as the lock says: shared for
// a reader, exclusive for a writer.
FileDescriptor OpenRegular(const std::string& path, int flags, int lock)
{
    if (!FileDistrust(path).empty())
        throw PosixFileError(EACCES);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw PosixFileError(0);
    FileDescriptor fd(::open(path.c_str(), flags | kOpenFlags));
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        ThrowErrno();
    if (!S_ISREG(st.st_mode))
        throw PosixFileError(0);
    if (!LockSoon(fd.get(), lock))
        ThrowErrno();
    return fd;
}

// The bytes from the file's start on, the file cut to their length and made
// durable.
void WriteAll(int fd, const std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno != EINTR)
            ThrowErrno();
        if (n == 0)
            throw PosixFileError(ENOSPC);
        done += static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    }
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || (::fsync(fd) != 0 && errno != EINVAL))
        ThrowErrno();
}

// A file read from start to end, retrying what a signal broke off.
class PosixFile final : public RawFile {
public:
    explicit PosixFile(FileDescriptor fd) : fd_(std::move(fd)) {}

    std::size_t Read(char* buffer, std::size_t size) override
    {
        for (;;) {
            const ssize_t n = ::read(fd_.get(), buffer, size);
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR)
                ThrowErrno();
        }
    }

    void Close() override
    {
        if (!CloseReporting(fd_))
            ThrowErrno();
    }

private:
    FileDescriptor fd_;
};

class PosixInPlaceFile final : public FileWrite {
public:
    explicit PosixInPlaceFile(FileDescriptor fd) : fd_(std::move(fd)) {}

    void Write(const std::string& bytes) override
    {
        const off_t size = static_cast<off_t>(bytes.size());
        // Room first: on a full disk a longer file must not stop halfway. A
        // file system that cannot reserve space says so, and then the write
        // itself is the only test.
        if (size > 0 && ::fallocate(fd_.get(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
            (errno == ENOSPC || errno == EDQUOT))
            ThrowErrno();
        // A longer file is made longer before the write: a reader meanwhile
        // finds the old lines with zeros after them, never the new lines cut
        // to the old length.
        struct stat st {};
        if (::fstat(fd_.get(), &st) != 0 || (st.st_size < size && ::ftruncate(fd_.get(), size) != 0))
            ThrowErrno();
        WriteAll(fd_.get(), bytes);
        if (!CloseReporting(fd_))
            ThrowErrno();
    }

private:
    FileDescriptor fd_;
};

// A new file beside target, held (an exclusive lock) until it is in place.
class PosixReplacement final : public FileWrite {
public:
    PosixReplacement(std::string path, std::string target, FileDescriptor fd)
        : path_(std::move(path)), target_(std::move(target)), fd_(std::move(fd))
    {
    }
    ~PosixReplacement() override
    {
        if (fd_)
            ::unlink(path_.c_str());  // still held: no start takes it meanwhile
    }

    void Write(const std::string& bytes) override
    {
        WriteAll(fd_.get(), bytes);
        FileDescriptor held(::open(target_.c_str(), O_RDONLY | kOpenFlags));
        struct stat st {};
        const bool old = held.get() >= 0 && ::fstat(held.get(), &st) == 0;
        if (old && !S_ISREG(st.st_mode))
            throw PosixFileError(0);
        if (old && !LockSoon(held.get(), LOCK_EX))
            ThrowErrno();
        // The new file takes the old one's permissions.
        if ((old && ::fchmod(fd_.get(), st.st_mode & 07777) != 0) || ::rename(path_.c_str(), target_.c_str()) != 0)
            ThrowErrno();
        fd_.reset();
        // Makes the rename itself durable.
        if (const FileDescriptor folder(::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder)
            ::fsync(folder.get());
    }

private:
    std::string path_, target_;
    FileDescriptor fd_;
};

// Eight letters or digits no one can guess, for a name of our own.
std::string UniqueSuffix()
{
    std::array<unsigned char, 8> random{};
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size()))
        ThrowErrno();
    return TemporarySuffix(random);
}

}  // namespace

std::unique_ptr<RawFile> PosixFileSystem::OpenRead(const std::string& path)
{
    return std::make_unique<PosixFile>(OpenRegular(path, O_RDONLY, LOCK_SH));
}

std::unique_ptr<FileWrite> PosixFileSystem::OpenInPlace(const std::string& path)
{
    return std::make_unique<PosixInPlaceFile>(OpenRegular(path, O_WRONLY, LOCK_EX));
}

std::unique_ptr<FileWrite> PosixFileSystem::CreateReplacement(const std::string& target)
{
    if (!FolderDistrust(FolderOf(target)).empty())
        throw PosixFileError(EACCES);
    // Only this user may read it until it takes the old file's mode; a first
    // file gets the mode that any new file of this process gets.
    const mode_t mode = FileExists(target) ? 0600 : 0644;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = TemporaryPrefixFor(target) + UniqueSuffix();
        FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, mode));
        if (fd.get() < 0 && errno != EEXIST)
            ThrowErrno();
        // A start cleaning up beside it may have found it before it was
        // held, taken it for a dead save's and removed it: then it is no
        // file any more, and another name is taken.
        struct stat st {};
        if (fd.get() >= 0 && LockSoon(fd.get(), LOCK_EX) && ::fstat(fd.get(), &st) == 0 && st.st_nlink > 0)
            return std::make_unique<PosixReplacement>(std::move(path), target, std::move(fd));
    }
    throw PosixFileError(EEXIST);
}

std::vector<LeftTemporary> PosixFileSystem::LeftTemporaries(const std::string& prefix)
{
    std::vector<LeftTemporary> left;
    const std::string folder = FolderOf(prefix), start = NameOf(prefix);
    // What lies in a folder of another account's is none of ours to put back.
    if (!FolderDistrust(folder).empty())
        return left;
    std::error_code unlisted;
    for (const auto& entry : std::filesystem::directory_iterator(folder, unlisted)) {
        std::string path = entry.path().string();
        struct stat st {};
        if (entry.path().filename().string().rfind(start, 0) != 0 || ::lstat(path.c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // Held while it is put back or removed: a save still writing it holds it.
        FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | kOpenFlags));
        if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            left.push_back(
                {std::move(path), static_cast<std::int64_t>(st.st_mtime), std::make_unique<PosixFile>(std::move(fd))});
    }
    return left;
}

std::string PosixFileSystem::WriteTarget(const std::string& path)
{
    std::string end;
    if (!FileDistrust(path, &end).empty())
        throw PosixFileError(EACCES);
    if (end.empty())
        throw PosixFileError(ELOOP);
    return end;
}

void PosixFileSystem::Remove(const std::string& path) noexcept { ::unlink(path.c_str()); }

void PosixFileSystem::CheckMayWrite(const std::string& path)
{
    if (!FileDistrust(path).empty())
        throw PosixFileError(EACCES);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return;  // nothing there, or nothing to see: opening it will tell
    if (!S_ISREG(st.st_mode) || !ModeLetsMeWrite(st))
        throw PosixFileError(EACCES);
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | kOpenFlags));
    if (fd.get() < 0 && errno == ENOENT)
        return;
    // As a writer would: refused while anyone else holds it.
    if (fd.get() < 0 || !LockSoon(fd.get(), LOCK_EX))
        ThrowErrno();
}

bool PosixFileSystem::FileExists(const std::string& path) noexcept
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void PosixFileSystem::CreateFolder(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            throw PosixFileError(ENOTDIR);
        return;
    }
    if (const std::string parent = FolderOf(path); parent != ".")
        CreateFolder(parent);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        ThrowErrno();
}

std::string PosixFileSystem::ChildPath(const std::string& folder, const std::string& name) const
{
    return JoinPath(folder, name);
}

std::unique_ptr<FileSystem> MakePlatformFileSystem() { return std::make_unique<PosixFileSystem>(); }

std::string PlatformSettingsPath()
{
    // No drive C: here: the settings live in the user's configuration folder.
    const std::string home = ConfigHome();
    if (home.empty())
        return {};  // no home at all: nothing can be kept, and the start says so
    const std::string folder = home + "/marlune";
    try {
        PosixFileSystem().CreateFolder(folder);
    } catch (const InOutError&) {
        // Using it will tell.
    }
    return folder + "/Marlune.log";
}

}  // namespace marlune
