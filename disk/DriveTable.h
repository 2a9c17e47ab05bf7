#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace marlune {

using DriveNumberT = std::uint8_t;  // 0: drive of the current directory; 3..9: C: to I:
using SpaceValue = std::int64_t;    // bytes; -1 for a failed query

struct DriveRow {
    const char* text;
    DriveNumberT number;
};

inline constexpr std::array<DriveRow, 7> DriveTable = {{
    {"C:", 3},
    {"D:", 4},
    {"E:", 5},
    {"F:", 6},
    {"G:", 7},
    {"H:", 8},
    {"I:", 9},
}};

// The row whose text equals the given one byte for byte; 0 for anything else.
DriveNumberT DriveNumber(std::string_view text) noexcept;

}  // namespace marlune
