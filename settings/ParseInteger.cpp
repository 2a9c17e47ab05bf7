/*
 * Turns text into a 32-bit integer by stripping blanks and one sign or prefix, reading the digits
 * into 64 unsigned bits, then checking the range before the sign goes on.
 */
#include "settings/ParseInteger.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "base/Exceptions.h"

namespace marlune {

std::int32_t ParseInteger(std::string_view text)
{
    // For blanks alone the search gives npos, where substr would throw out_of_range; capped at the
    // size, it leaves nothing and ends in ConvertError.
    std::string_view rest = text.substr(std::min(text.find_first_not_of(' '), text.size()));
    int base = 10;
    bool negative = false;
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        base = 16;
        rest.remove_prefix(2);
    } else if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) {
        base = 16;
        rest.remove_prefix(1);
    } else if (rest.starts_with('+') || rest.starts_with('-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    // Digits alone: from_chars takes no sign into an unsigned value, nor a
    // prefix of its own.
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value, base);
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : negative ? 2147483648ull : 2147483647ull;
    // The digits must reach the end of the text, so "12 " fails on its trailing blank.
    if (error != std::errc() || end != rest.data() + rest.size() || value > limit)
        throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
    // The bit pattern is kept, so "$FFFFFFFF" gives -1.
    if (base == 16)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value));
}

}  // namespace marlune
