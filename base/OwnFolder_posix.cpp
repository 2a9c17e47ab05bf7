#include "base/OwnFolder_posix.h"

#include <cerrno>
#include <fcntl.h>

#include "base/FileDescriptor_posix.h"
#include "base/FolderTrust_posix.h"

namespace marlune {

FolderTrust JudgeOwnFolder(const struct stat& place, uid_t uid) noexcept
{
    if (S_ISLNK(place.st_mode))
        return FolderTrust::Link;
    if (!S_ISDIR(place.st_mode))
        return FolderTrust::NotAFolder;
    // Stricter than the settings folders' rule, which root's folders pass:
    // this one must be this user's own.
    if (place.st_uid != uid)
        return FolderTrust::OtherOwner;
    // Past those, all that rule can still refuse of a folder in use is a
    // folder that its group or others may write, sticky or not.
    return FolderFault({place.st_uid, place.st_mode}, uid, true) ? FolderTrust::OpenToOthers : FolderTrust::Own;
}

FolderTrust MakeOwnFolder(const std::string& path, uid_t uid)
{
    const bool made = ::mkdir(path.c_str(), 0700) == 0;
    if (!made && errno != EEXIST)
        return FolderTrust::Missing;
    // The creation mask may have taken bits from the folder just made: it is
    // 0700, neither less (it could not be used) nor more. Nobody else can
    // have put anything at its name since: the folders it is made in are a
    // sticky /tmp or this user's own.
    if (made)
        ::chmod(path.c_str(), 0700);
    // Judged through the opened folder, so that what was judged is what was
    // opened; O_NOFOLLOW refuses a link in its place.
    FileDescriptor folder(::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        struct stat place {};
        if (::lstat(path.c_str(), &place) != 0)
            return FolderTrust::Missing;
        const FolderTrust trust = JudgeOwnFolder(place, uid);
        return trust == FolderTrust::Own ? FolderTrust::Missing : trust;
    }
    struct stat place {};
    if (::fstat(folder.get(), &place) != 0)
        return FolderTrust::Missing;
    return JudgeOwnFolder(place, uid);
}

const char* FolderTrustText(FolderTrust trust) noexcept
{
    switch (trust) {
    case FolderTrust::Own: return "is this user's own";
    case FolderTrust::Missing: return "cannot be made";
    case FolderTrust::Link: return "is a symbolic link";
    case FolderTrust::NotAFolder: return "is not a folder";
    case FolderTrust::OtherOwner: return "belongs to another account";
    case FolderTrust::OpenToOthers: return "may be written by other accounts";
    }
    return "cannot be used";
}

}  // namespace marlune
