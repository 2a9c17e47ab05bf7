#include "settings/FileSystem_posix.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/ConfigHome_posix.h"
#include "base/Exceptions.h"
#include "base/FileDescriptor_posix.h"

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

namespace {

[[noreturn]] void ThrowErrno() { throw InOutError(PosixErrorCode(errno)); }

class PosixFile final : public RawFile {
public:
    explicit PosixFile(int fd) : fd_(fd) {}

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

    void Write(const char* data, std::size_t size) override
    {
        while (size > 0) {
            const ssize_t n = ::write(fd_.get(), data, size);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                ThrowErrno();
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    void Flush() override
    {
        if (::fsync(fd_.get()) != 0 && errno != EINVAL)
            ThrowErrno();
    }

    void Close() override
    {
        if (!fd_.Close())
            ThrowErrno();
    }

private:
    FileDescriptor fd_;
};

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

}  // namespace

std::unique_ptr<RawFile> PosixFileSystem::OpenRead(const std::string& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        ThrowErrno();
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode))
        throw InOutError(5);
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0)
        ThrowErrno();
    return std::make_unique<PosixFile>(fd.release());
}

std::unique_ptr<RawFile> PosixFileSystem::OpenWrite(const std::string& path)
{
    // Lock before emptying, so a file someone else holds is left untouched.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (fd.get() < 0)
        ThrowErrno();
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        ThrowErrno();
    if (::ftruncate(fd.get(), 0) != 0)
        ThrowErrno();
    return std::make_unique<PosixFile>(fd.release());
}

void PosixFileSystem::CheckMayWrite(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return;  // nothing there, or nothing to see: opening it will tell
    if (S_ISDIR(st.st_mode) || !ModeLetsMeWrite(st))
        throw InOutError(5);
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return;
        ThrowErrno();
    }
    // As a writer would: refused while anyone else holds it.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        ThrowErrno();
}

bool PosixFileSystem::FileExists(const std::string& path) noexcept
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void PosixFileSystem::CreateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0755) == 0)
        return;
    struct stat st {};
    if (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return;
    ThrowErrno();
}

void PosixFileSystem::Replace(const std::string& source, const std::string& target)
{
    FileDescriptor held(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
    if (held.get() >= 0 && ::flock(held.get(), LOCK_EX | LOCK_NB) != 0)
        ThrowErrno();
    // The new file takes the old one's permissions, not the defaults it was
    // created with.
    struct stat st {};
    const bool old = held.get() >= 0 ? ::fstat(held.get(), &st) == 0 : ::stat(target.c_str(), &st) == 0;
    if (old && ::chmod(source.c_str(), st.st_mode & 07777) != 0)
        ThrowErrno();
    if (::rename(source.c_str(), target.c_str()) != 0)
        ThrowErrno();
    // Make the rename itself durable.
    const auto slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    FileDescriptor dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() >= 0)
        ::fsync(dirFd.get());
}

void PosixFileSystem::Remove(const std::string& path) noexcept { ::unlink(path.c_str()); }

std::unique_ptr<FileSystem> MakePlatformFileSystem() { return std::make_unique<PosixFileSystem>(); }

std::string PlatformSettingsPath()
{
    // No drive C: here: the settings live in the user's configuration folder.
    const std::string base = ConfigHome();
    ::mkdir((base + "/marlune").c_str(), 0755);
    return base + "/marlune/Marlune.log";
}

}  // namespace marlune
