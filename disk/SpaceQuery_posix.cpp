#include "disk/SpaceQuery_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "disk/DriveMapFile.h"

namespace marlune {
namespace {

bool SameFile(const struct statx& a, const struct statx& b)
{
    return a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor && a.stx_ino == b.stx_ino;
}

}  // namespace

bool DiffersFromParent(const char* path)
{
    struct stat self {
    }, parent{};
    if (::stat(path, &self) != 0 || ::stat((std::string(path) + "/..").c_str(), &parent) != 0)
        return false;
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

bool IsMountPoint(const char* path)
{
    // One statx per query: the kernel marks the root of every mount, and
    // AT_STATX_DONT_SYNC keeps a network mount from a round trip for it.
    struct statx sx {};
    if (::statx(AT_FDCWD, path, AT_STATX_DONT_SYNC, STATX_INO, &sx) != 0)
        return (errno == ENOSYS || errno == EPERM) && DiffersFromParent(path);
    if ((sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0)
        return DiffersFromParent(path);
    if ((sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
        return true;
    // Inside a chroot "/" may be a plain folder; it still is C:.
    struct statx root {};
    return ::statx(AT_FDCWD, "/", AT_STATX_DONT_SYNC, STATX_INO, &root) == 0 && SameFile(sx, root);
}

StatvfsSpaceQuery::StatvfsSpaceQuery(Mounts mounts) : mounts_(std::move(mounts)) {}

std::string StatvfsSpaceQuery::Place(DriveNumberT drive) const
{
    return drive >= 3 && drive <= 9 ? mounts_[drive - 3] : std::string();
}

SpaceFigures StatvfsSpaceQuery::Query(DriveNumberT drive) const
{
    const char* path = drive == 0 ? "." : drive >= 3 && drive <= 9 ? mounts_[drive - 3].c_str() : "";
    if (*path == '\0' || (drive != 0 && !IsMountPoint(path)))
        return {};

    struct statvfs st {};
    if (::statvfs(path, &st) != 0)
        return {};
    // Used as df and the file managers count it, without the blocks kept for
    // root; the total is what used and free add up to, as under quotas.
    const auto frag = static_cast<SpaceValue>(st.f_frsize);
    const SpaceValue free = static_cast<SpaceValue>(st.f_bavail) * frag;
    return {free, static_cast<SpaceValue>(st.f_blocks - st.f_bfree) * frag + free};
}

std::unique_ptr<SpaceQuery> MakePlatformSpaceQuery()
{
    return std::make_unique<StatvfsSpaceQuery>(LoadOrCreateDriveMap());
}

}  // namespace marlune
