#pragma once
// The reading the overlay shows, such as "C:` 12345 mb": the drive's text, the
// used-or-free marker, the amount in whole megabytes or in gigabytes with the
// regional decimal separator, and the unit. Pure functions of the choices and
// of what the space query answers.

#include <cstdint>
#include <string>
#include <string_view>

#include "disk/RegionalSettings.h"
#include "disk/SpaceQuery.h"

namespace marlune {

// Whole megabytes, the quotient rounded to nearest with ties to even.
std::string FormatMegabytes(std::int64_t bytes);

// Gigabytes to 15 significant digits, positional, then cut after the first
// digit behind the decimal separator.
std::string FormatGigabytes(std::int64_t bytes, std::string_view decimalSeparator);

// drive text + marker + number + unit, e.g. "C:` 12345 mb". Queries the free
// space, then (used style only) the size.
std::string BuildReadingText(std::string_view driveText, std::int32_t styleIndex, std::int32_t sizeIndex,
                             const SpaceQuery& query, const RegionalSettings& regional);

// A reading said in words for assistive tools, in English as the window's
// names are: "C:` 76944 mb" is "drive C:, 76,944 megabytes free".
std::string ReadingInWords(std::string_view reading);

}  // namespace marlune
