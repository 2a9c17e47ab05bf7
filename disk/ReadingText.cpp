#include "disk/ReadingText.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

namespace marlune {
namespace {

constexpr std::int64_t kMegabyte = 1048576;
constexpr double kGigabyte = 1073741824.0;

}  // namespace

std::string FormatMegabytes(std::int64_t bytes)
{
    // Floor division by 2^20 with the remainder kept, so the halfway case is exact.
    std::int64_t quotient = bytes >> 20;
    const std::int64_t remainder = bytes & (kMegabyte - 1);
    constexpr std::int64_t half = kMegabyte / 2;
    if (remainder > half || (remainder == half && (quotient & 1) != 0))
        ++quotient;
    return std::to_string(quotient);  // digits alone, whatever the locale
}

std::string FormatGigabytes(std::int64_t bytes, std::string_view decimalSeparator)
{
    const double g = static_cast<double>(bytes) / kGigabyte;
    if (g == 0.0)
        return "0";

    // 15 significant digits, rounded to nearest: d.dddddddddddddde±x.
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, g, std::chars_format::scientific, 14);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

    const std::string sign = sci.starts_with('-') ? "-" : "";
    sci.remove_prefix(sign.size());
    const auto ePos = sci.find('e');
    std::string digits(sci.substr(0, ePos));
    digits.erase(1, 1);  // the point
    const int exponent = std::atoi(std::string(sci.substr(ePos + 1)).c_str());
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    // Always positional, small magnitudes included: "0,0" reads better than a
    // mantissa whose exponent the cut would throw away.
    std::string whole = "0", fraction;
    if (exponent >= 0) {
        const auto intDigits = static_cast<std::size_t>(exponent) + 1;
        digits.resize(std::max(digits.size(), intDigits), '0');
        whole = digits.substr(0, intDigits);
        fraction = digits.substr(intDigits);
    } else {
        fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }

    // A failed query's -1 byte (or any loss too small to show a digit) reads
    // 0, as it does in megabytes, never as a "-0,0" no drive can hold.
    if (exponent < -1 && !sign.empty())
        return "0";
    if (fraction.empty())
        return sign + whole;
    // Cut after the first digit behind the separator, whatever the separator is.
    return sign + whole + std::string(decimalSeparator) + fraction.front();
}

std::string BuildReadingText(std::string_view driveText, std::int32_t styleIndex, std::int32_t sizeIndex,
                             const SpaceQuery& query, const RegionalSettings& regional)
{
    const DriveNumberT drive = DriveNumber(driveText);
    const SpaceValue free = DriveFree(query, drive);
    // Wrapping arithmetic: a failed query may meet any figure.
    const std::int64_t quantity = styleIndex == 0
                                      ? static_cast<std::int64_t>(static_cast<std::uint64_t>(DriveSize(query, drive)) -
                                                                  static_cast<std::uint64_t>(free))
                                      : free;
    return std::string(driveText) + (styleIndex == 0 ? ". " : "` ") +
           (sizeIndex == 0 ? FormatGigabytes(quantity, regional.DecimalSeparator()) + " gb"
                           : FormatMegabytes(quantity) + " mb");
}

std::string ReadingInWords(std::string_view reading)
{
    // The drive's text holds neither marker, and every reading ends in its unit.
    const std::size_t marker = reading.find_first_of(".`");
    if (marker == std::string_view::npos || reading.size() < marker + 6)
        return std::string(reading);
    const std::string_view number = reading.substr(marker + 2, reading.size() - marker - 5);
    const std::size_t point = std::min(number.find_first_not_of("-0123456789"), number.size());
    std::string words(number.substr(0, point));
    for (std::size_t at = words.size(); at > (number.starts_with('-') ? 4u : 3u); at -= 3)
        words.insert(at - 3, 1, ',');
    if (point < number.size())
        words.append(1, '.').append(1, number.back());
    std::string said = marker == 0 ? "the current folder's drive" : "drive ";
    said.append(reading.substr(0, marker)).append(", ").append(words);
    return said.append(reading.ends_with(" gb") ? " gigabytes " : " megabytes ")
        .append(reading[marker] == '.' ? "used" : "free");
}

}  // namespace marlune
