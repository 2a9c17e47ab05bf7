/*
 * Guards that run around the opening of a file and report a refusal by throwing InOutError.
 * OpenRegular checks the path, opens it and checks the descriptor again, while the two trust
 * guards turn any distrust found into the same error code. LockSoon and ModeLetsMeWrite answer
 * with a bool instead and leave the consequence to the caller.
 */
#include "settings/FileGuards_posix.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "base/Exceptions.h"
#include "base/FolderTrust_posix.h"
#include "settings/FileSystem_posix.h"

namespace marlune::posix_files {

// Reads errno, so it must be called straight after the failed call, before anything else can
// overwrite it.
void ThrowErrno() { throw InOutError(PosixErrorCode(errno)); }

namespace {

bool InMyGroups(gid_t gid)
{
    if (gid == ::getegid())
        return true;
    // The first call only asks for the count. The effective group is tested above because
    // getgroups need not list it.
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    const int got = ::getgroups(n, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Looked at before opening, since opening some devices already does
// something; and once more on what was opened, which may have been swapped.
void RefuseAnythingButARegularFile(const std::string& path)
{
    // A failing stat is let through: a missing file may be about to be created, and open reports
    // any other trouble itself.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw InOutError(5);
}

}  // namespace

bool ModeLetsMeWrite(const struct stat& st)
{
    // The first class that fits decides alone, as in the kernel: with mode 0060 the owner is
    // refused even when in the file's group.
    if (st.st_uid == ::geteuid())
        return (st.st_mode & S_IWUSR) != 0;
    if (InMyGroups(st.st_gid))
        return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

bool LockSoon(int fd, int operation)
{
    constexpr int kTries = 200;
    constexpr timespec kPause{0, 2'500'000};  // 200 x 2.5 ms: half a second at most
    for (int attempt = 0;; ++attempt) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return true;
        // Only a lock held elsewhere or an interrupting signal is worth another try. The last try
        // comes after 200 pauses.
        if ((errno != EWOULDBLOCK && errno != EINTR) || attempt == kTries)
            return false;
        ::nanosleep(&kPause, nullptr);
    }
}

FileDescriptor OpenRegular(const std::string& path, int flags, mode_t mode)
{
    RefuseAnythingButARegularFile(path);
    FileDescriptor fd(::open(path.c_str(), flags | kOpenFlags, mode));
    if (fd.get() < 0)
        ThrowErrno();
    // fstat asks about the opened file itself, which a later change of the path cannot alter.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        ThrowErrno();
    if (!S_ISREG(st.st_mode))
        throw InOutError(5);
    return fd;
}

void RefuseUntrustedFile(const std::string& path)
{
    if (!FileDistrust(path).empty())
        throw InOutError(5);
}

void RefuseUntrustedFolder(const std::string& folder)
{
    if (!FolderDistrust(folder).empty())
        throw InOutError(5);
}

}  // namespace marlune::posix_files
