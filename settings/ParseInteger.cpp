/*
 * Converts text in one pass: blanks go first, then a prefix picks the hexadecimal or the decimal
 * branch. Both branches gather digits in 64 bits and check the range before narrowing. Every
 * rejection quotes the text as given, blanks included.
 */
#include "settings/ParseInteger.h"

#include <string>

#include "base/Exceptions.h"

namespace marlune {
namespace {

[[noreturn]] void NotAnInteger(std::string_view text)
{
    throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::int32_t ParseInteger(std::string_view text)
{
    std::string_view rest = text;
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);

    std::size_t hexPrefix = 0;
    if (!rest.empty() && (rest.front() == '$' || rest.front() == 'x' || rest.front() == 'X'))
        hexPrefix = 1;
    else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        hexPrefix = 2;

    // The sign is read only on the decimal branch, so "-$10" throws at the "$".
    if (hexPrefix != 0) {
        rest.remove_prefix(hexPrefix);
        if (rest.empty())
            NotAnInteger(text);
        std::uint64_t value = 0;
        for (char c : rest) {
            const int d = HexDigit(c);
            if (d < 0)
                NotAnInteger(text);
            value = value * 16 + static_cast<unsigned>(d);
            // Checked after each digit, so value stays below 2^36 however long the text is.
            if (value > 0xFFFFFFFFull)
                NotAnInteger(text);
        }
        // "$FFFFFFFF" becomes -1.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }

    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty())
        NotAnInteger(text);
    std::int64_t value = 0;
    // The negative side reaches one further: "-2147483648" passes, "2147483648" throws at its last
    // digit.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    for (char c : rest) {
        if (c < '0' || c > '9')
            NotAnInteger(text);
        value = value * 10 + (c - '0');
        if (value > limit)
            NotAnInteger(text);
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace marlune
