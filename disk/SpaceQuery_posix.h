#pragma once

#include <array>
#include <string>

#include "disk/DriveMap.h"
#include "disk/SpaceQuery.h"

namespace marlune {

// Without drive letters, each of C: to I: names a mount point (empty: no such
// drive); drive 0 is the volume of the current directory. A letter whose path
// is not a mount point at the moment of the query fails like a missing drive,
// so an unplugged disk reads -1 instead of the figures of the folder beneath.
class StatvfsSpaceQuery final : public SpaceQuery {
public:
    using Mounts = DriveMounts;
    explicit StatvfsSpaceQuery(Mounts mounts);
    SpaceFigures Query(DriveNumberT drive) const override;
    std::string Place(DriveNumberT drive) const override;

private:
    Mounts mounts_;
};

// Whether the path is where a filesystem is mounted: the root of a mount
// (bind mounts of a device already mounted elsewhere included), or the
// process's own root directory.
bool IsMountPoint(const char* path);

// What stands in where the kernel cannot tell a mount's root (before Linux
// 5.8, or statx refused by a sandbox): a path on another device than its
// parent, or the root itself. A bind mount within one device goes unseen.
bool DiffersFromParent(const char* path);

}  // namespace marlune
