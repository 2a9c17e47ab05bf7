/*
 * Each call runs a whole fresh query and keeps one of its two figures.
 */
#include "disk/SpaceQuery.h"

namespace marlune {

SpaceValue DriveSize(const SpaceQuery& query, DriveNumberT drive) { return query.Query(drive).total; }
SpaceValue DriveFree(const SpaceQuery& query, DriveNumberT drive) { return query.Query(drive).freeToCaller; }

}  // namespace marlune
