#pragma once

#include "base/ComboList.h"
#include "disk/SpaceQuery.h"

namespace marlune {

// Appends D: to I:, in table order, for each drive whose size and then free
// space are both above zero. The free space is not asked of a drive without size.
void ScanDrives(ComboList& disk, const SpaceQuery& query);

}  // namespace marlune
