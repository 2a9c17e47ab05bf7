#pragma once

#include <array>
#include <string>

#include "disk/SpaceQuery.h"

namespace marlune {

// Without drive letters, each of C: to I: names a mount point (empty: no such
// drive); drive 0 is the volume of the current directory.
class StatvfsSpaceQuery final : public SpaceQuery {
public:
    using Mounts = std::array<std::string, 7>;  // C: .. I:
    explicit StatvfsSpaceQuery(Mounts mounts);
    SpaceFigures Query(DriveNumberT drive) const override;

private:
    Mounts mounts_;
};

}  // namespace marlune
