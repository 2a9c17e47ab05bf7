#include "disk/DriveMapFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/ConfigHome_posix.h"
#include "base/FileDescriptor_posix.h"
#include "base/FolderTrust_posix.h"

namespace marlune {
namespace {

// Far above any hand-written mapping or mount table; a runaway file is read
// only this far.
constexpr std::size_t kMaxBytes = 4u << 20;

// Opened without waiting, whatever is in the file's place.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Not errno's: the drives file is there but is no regular file.
constexpr int kNotARegularFile = -1;

// 0 and the text, or the errno of the failure. Only a regular file is read:
// a pipe with no writer or a device would hold the start or fill the memory.
int ReadWhole(const std::string& path, std::string& text)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return kNotARegularFile;
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | kOpenFlags));
    if (fd.get() < 0)
        return errno;
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return kNotARegularFile;
    char buffer[8192];
    while (text.size() < kMaxBytes) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return 0;
}

bool WriteAll(int fd, const std::string& text)
{
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Whole or not at all: a crash while writing leaves no half file behind
// that the next start would take for the user's own.
void WriteAtomically(const std::string& dir, const std::string& path, const std::string& text)
{
    const std::string temp = path + ".tmp." + std::to_string(::getpid());
    ::unlink(temp.c_str());  // an earlier run's of the same number, long dead
    {
        FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, 0644));
        if (fd.get() < 0)
            return;
        const bool written = WriteAll(fd.get(), text) && ::fsync(fd.get()) == 0;
        if (!CloseReporting(fd) || !written) {
            ::unlink(temp.c_str());
            return;
        }
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return;
    }
    FileDescriptor dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() >= 0)
        ::fsync(dirFd.get());
}

}  // namespace

std::string DriveMapPath()
{
    const std::string home = ConfigHome();
    return home.empty() ? std::string() : home + "/marlune/drives";
}

namespace {
// One line, so that a user who wonders where D: went finds out why.
void SayUnreadable(const std::string& path, int err)
{
    const char* why = err == kNotARegularFile ? "not a regular file" : std::strerror(err);
    std::fprintf(stderr, "marlune: cannot read the drives file %s (%s); the drives come from the mount table\n",
                 path.c_str(), why);
}
}  // namespace

DriveMounts LoadOrCreateDriveMap()
{
    try {
        const std::string path = DriveMapPath();
        // A drives file that another account could have put or changed is
        // neither read nor written; the start says which folder and why.
        const bool trusted = !path.empty() && FileDistrust(path).empty();
        std::string text;
        const int err = trusted ? ReadWhole(path, text) : ENOENT;
        if (err == 0)
            return ParseDriveMap(text);
        if (err != ENOENT && !path.empty())
            SayUnreadable(path, err);

        std::string mountinfo;
        if (ReadWhole("/proc/self/mountinfo", mountinfo) != 0)
            mountinfo.clear();
        const DriveMounts mounts = DefaultDriveMap(mountinfo);
        // Only a missing file is written: one that is there but unreadable
        // stays as the user left it.
        if (err == ENOENT && trusted) {
            const std::string folder = path.substr(0, path.find_last_of('/'));
            if (MakeFolders(folder) && FolderDistrust(folder).empty())
                WriteAtomically(folder, path, FormatDriveMap(mounts));
        }
        return mounts;
    } catch (...) {
        // Out of memory while building strings: C: on the root still works
        // (a one-character string needs no allocation).
        DriveMounts mounts;
        mounts[0].push_back('/');
        return mounts;
    }
}

}  // namespace marlune
