/*
 * Converts between Windows-1251 bytes and Unicode, and folds case, all from one table of the upper
 * 128 bytes. Decoding indexes the table; encoding searches it backwards, from code point to
 * position. Lower-casing a Cyrillic letter uses both directions, and the prefix test builds on
 * that.
 */
#include "base/Cp1251.h"

#include <array>
#include <cstdint>

namespace marlune {
namespace {

// Code points of the bytes 0x80..0xFF. 0x98 is unassigned in the code page.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Text of any width, one code unit at a time.
template <typename Char>
std::string FromUnits(std::basic_string_view<Char> text)
{
    std::string out;
    out.reserve(text.size());
    for (const Char unit : text) {
        const auto code = static_cast<std::uint32_t>(unit);
        // The range test comes before the narrowing cast: 0x10041 would otherwise be cut to 0x0041
        // and come out as 'A'. Units are looked up singly, so a surrogate pair gives two '?'.
        out.push_back((code <= 0xFFFF ? Utf16CharToCp1251(static_cast<char16_t>(code)) : std::nullopt).value_or('?'));
    }
    return out;
}

}  // namespace

char LowerCp1251(char c) noexcept
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80)
        return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : c;
    // Every capital the code page has, it has the small letter of: U+0400 to
    // U+040F lie 0x50 before theirs, U+0410 to U+042F 0x20, and Ґ just before.
    const char16_t u = kHighHalf[byte - 0x80];
    // Byte 0xC0 is U+0410; adding 0x20 gives U+0430, which encodes back as 0xE0. Byte 0xA8 is
    // U+0401; adding 0x50 gives U+0451, byte 0xB8.
    const int offset = u >= 0x0400 && u <= 0x040F ? 0x50 : u >= 0x0410 && u <= 0x042F ? 0x20 : u == 0x0490 ? 1 : 0;
    return offset == 0 ? c : Utf16CharToCp1251(static_cast<char16_t>(u + offset)).value_or(c);
}

std::string LowerCp1251(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = LowerCp1251(c);
    return out;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) noexcept
{
    // Keeps text[i] in bounds below. An empty prefix matches any text.
    if (prefix.size() > text.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (LowerCp1251(text[i]) != LowerCp1251(prefix[i]))
            return false;
    return true;
}

std::u16string Cp1251ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        // The cast to unsigned char matters here: where char is signed, a high byte would be a
        // negative index.
        out.push_back(b < 0x80 ? static_cast<char16_t>(b) : kHighHalf[b - 0x80]);
    }
    return out;
}

std::optional<char> Utf16CharToCp1251(char16_t u) noexcept
{
    if (u < 0x80)
        return static_cast<char>(u);
    // Position 0x18 is the unassigned byte 0x98. It decodes to U+0098 but is skipped here, so that
    // character does not convert back.
    for (std::size_t i = 0; i < kHighHalf.size(); ++i)
        if (kHighHalf[i] == u && i != 0x18)
            return static_cast<char>(0x80 + i);
    return std::nullopt;
}

std::string Utf16ToCp1251(std::u16string_view text) { return FromUnits(text); }

std::wstring Cp1251ToWide(std::string_view text)
{
    const std::u16string wide = Cp1251ToUtf16(text);
    // Each table entry fits one 16-bit unit, so copying unit by unit suits any width of wchar_t.
    return std::wstring(wide.begin(), wide.end());
}

std::string WideToCp1251(std::wstring_view text) { return FromUnits(text); }

}  // namespace marlune
