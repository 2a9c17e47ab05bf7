#pragma once

#include <cstdint>
#include <string_view>

namespace marlune {

// Leading blanks, then an optional sign and decimal digits that fit 32 bits,
// or, without a sign, hexadecimal digits after "$", "x", "X", "0x" or "0X"
// (up to 32 bits, taken as signed). Anything else throws ConvertError
// "'<text>' is not a valid integer value".
std::int32_t ParseInteger(std::string_view text);

}  // namespace marlune
