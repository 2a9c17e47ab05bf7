/*
 * Searches the drive rows in order; lower-case "c:" matches none, giving 0.
 */
#include "disk/DriveTable.h"

namespace marlune {

DriveNumberT DriveNumber(std::string_view text) noexcept
{
    for (const auto& row : DriveTable)
        if (text == row.text)
            return row.number;
    return 0;
}

}  // namespace marlune
