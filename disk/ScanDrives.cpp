/*
 * Starts at table row 1, so row 0 is never appended, and a failed query, reading -1, drops the
 * drive.
 */
#include "disk/ScanDrives.h"

namespace marlune {

void ScanDrives(ComboList& disk, const SpaceQuery& query)
{
    for (std::size_t row = 1; row < DriveTable.size(); ++row) {
        const auto number = DriveTable[row].number;
        if (DriveSize(query, number) <= 0)
            continue;
        if (DriveFree(query, number) <= 0)
            continue;
        disk.Append(DriveTable[row].text);
    }
}

}  // namespace marlune
