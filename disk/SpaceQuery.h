#pragma once
// The platform's free-space query for one drive number.

#include <memory>
#include <string>

#include "disk/DriveTable.h"

namespace marlune {

struct SpaceFigures {
    SpaceValue freeToCaller = -1;
    SpaceValue total = -1;
};

class SpaceQuery {
public:
    virtual ~SpaceQuery() = default;
    // A fresh system query every time; both figures -1 when it fails.
    virtual SpaceFigures Query(DriveNumberT drive) const = 0;
    // Where a drive's figures come from, for the user to read: the mount
    // point a letter stands for where the system has no letters, empty where
    // the letter says it all.
    virtual std::string Place(DriveNumberT drive) const = 0;
};

// The platform's own query (Windows: the drive roots; elsewhere: a mapping
// of the letters to mount points).
std::unique_ptr<SpaceQuery> MakePlatformSpaceQuery();

SpaceValue DriveSize(const SpaceQuery& query, DriveNumberT drive);
SpaceValue DriveFree(const SpaceQuery& query, DriveNumberT drive);

}  // namespace marlune
