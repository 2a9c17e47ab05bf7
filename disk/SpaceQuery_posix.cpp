#include "disk/SpaceQuery_posix.h"

#include <sys/statvfs.h>

namespace marlune {

StatvfsSpaceQuery::StatvfsSpaceQuery(Mounts mounts) : mounts_(std::move(mounts)) {}

SpaceFigures StatvfsSpaceQuery::Query(DriveNumberT drive) const
{
    const char* path = nullptr;
    if (drive == 0)
        path = ".";
    else if (drive >= 3 && drive <= 9 && !mounts_[drive - 3].empty())
        path = mounts_[drive - 3].c_str();
    if (path == nullptr)
        return {};

    struct statvfs st {};
    if (::statvfs(path, &st) != 0)
        return {};
    return {static_cast<SpaceValue>(st.f_bavail) * static_cast<SpaceValue>(st.f_frsize),
            static_cast<SpaceValue>(st.f_blocks) * static_cast<SpaceValue>(st.f_frsize)};
}

std::unique_ptr<SpaceQuery> MakePlatformSpaceQuery()
{
    return std::make_unique<StatvfsSpaceQuery>(StatvfsSpaceQuery::Mounts{"/", "", "", "", "", "", ""});
}

}  // namespace marlune
