#pragma once
// The typing rules of the lists as one table of cases, run against every
// implementation of a list: the in-memory list (tests/type_ahead_test.cpp),
// the Linux window's real combo boxes (tests/qt/keys_test.cpp) and the
// Windows ones under Wine (tests/e2e/TypingTableTest.cpp). Texts are
// Windows-1251; in `keys`, "<BS>", "<DEL>", "<UP>" and "<DOWN>" press those
// keys and every other byte is typed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/ListTable.h"

namespace marlune::testing {

inline constexpr std::int32_t kAsTheSettingsLeftIt = -2;  // the default file's choice

struct TypingCase {
    const char* name;
    ListId list;
    std::int32_t startIndex;  // kAsTheSettingsLeftIt, -1 or a position
    const char* startText;
    std::size_t selStart, selLength;
    const char* keys;
    std::int32_t index;  // afterwards
    const char* text;
    std::size_t highlightStart, highlightLength;
    const char* saved;  // what the list's line holds after the last choice; nullptr: no choice
};

// clang-format off
inline constexpr std::array<TypingCase, 24> kTypingCases = {{
    {"typing completes to the first entry", ListId::Interval, kAsTheSettingsLeftIt, "500", 0, 3, "1", 0, "1000", 1, 3, "1000"},
    {"typing on within the same entry saves nothing", ListId::Interval, 0, "1000", 0, 4, "100", 0, "1000", 3, 1, nullptr},
    {"typing the selected entry's first character saves nothing", ListId::Interval, 0, "1000", 0, 4, "1", 0, "1000", 1, 3, nullptr},
    {"completion without a selection chooses", ListId::Interval, -1, "500", 0, 3, "2", 3, "250", 1, 2, "250"},
    {"nothing highlighted: the whole text is the search, wherever the caret", ListId::Interval, -1, "10", 0, 0, "0", 0, "1000", 3, 1, "1000"},
    {"case follows the typing, the entry stays", ListId::Drive, kAsTheSettingsLeftIt, "C:", 0, 2, "c", 0, "c:", 1, 1, nullptr},
    {"no entry fits: typed as is, nothing selected", ListId::Unit, kAsTheSettingsLeftIt, "Mb", 2, 0, "x", -1, "Mbx", 3, 0, nullptr},
    {"no fit replaces the highlight", ListId::Background, 0, "White", 0, 5, "q", -1, "q", 1, 0, nullptr},
    {"completion moves on as the text grows", ListId::Background, kAsTheSettingsLeftIt, "BG", 0, 2, "gra", 11, "gray", 3, 1, "Gray"},
    {"the first entry in list order wins", ListId::Background, -1, "", 0, 0, "bg", 16, "bg", 2, 0, "background"},
    {"Cyrillic completes case-insensitively", ListId::UsedOrFree, kAsTheSettingsLeftIt, kFreeWord, 0, 8, "\xE7", 0, "\xE7\xE0\xED\xFF\xF2\xEE", 1, 5, kUsedWord},
    {"Cyrillic lower case completes to the entry", ListId::UsedOrFree, -1, kFreeWord, 0, 8, "\xF1", 1, "\xF1\xE2\xEE\xE1\xEE\xE4\xED\xEE", 1, 7, kFreeWord},
    {"Cyrillic capital on the selected entry saves nothing", ListId::UsedOrFree, kAsTheSettingsLeftIt, kFreeWord, 0, 8, "\xD1", 1, kFreeWord, 1, 7, nullptr},
    {"Cyrillic typed on keeps the typed case", ListId::UsedOrFree, kAsTheSettingsLeftIt, kFreeWord, 0, 8, "\xE7\xC0", 0, "\xE7\xC0\xED\xFF\xF2\xEE", 2, 4, kUsedWord},
    {"Backspace removes the highlight, nothing selected", ListId::UsedOrFree, kAsTheSettingsLeftIt, kFreeWord, 0, 8, "<BS>", -1, "", 0, 0, nullptr},
    {"Backspace before the caret", ListId::Unit, kAsTheSettingsLeftIt, "Mb", 1, 0, "<BS>", -1, "b", 0, 0, nullptr},
    {"Backspace at the start still clears the selection", ListId::Unit, kAsTheSettingsLeftIt, "Mb", 0, 0, "<BS>", -1, "Mb", 0, 0, nullptr},
    {"Backspace in an empty field changes nothing", ListId::Drive, kAsTheSettingsLeftIt, "", 0, 0, "<BS>", 0, "", 0, 0, nullptr},
    {"Delete after the caret", ListId::Unit, kAsTheSettingsLeftIt, "Mb", 0, 0, "<DEL>", -1, "b", 0, 0, nullptr},
    {"Delete mirrors Backspace: nothing selected afterwards", ListId::Interval, 1, "750", 0, 0, "<DEL>", -1, "50", 0, 0, nullptr},
    {"arrow down chooses the next entry", ListId::Interval, kAsTheSettingsLeftIt, "500", 0, 0, "<DOWN>", 3, "250", 0, 3, "250"},
    {"arrow at the end does nothing", ListId::Interval, 4, "100", 0, 0, "<DOWN>", 4, "100", 0, 0, nullptr},
    {"arrow from no selection picks the first", ListId::Unit, -1, "Mb", 0, 0, "<UP>", 0, "Gb", 0, 2, "Gb"},
    {"typing after Backspace completes again", ListId::Drive, kAsTheSettingsLeftIt, "C:", 0, 2, "<BS>c", 0, "c:", 1, 1, "C:"},
}};
// clang-format on

// A case's name as a test name: its letters and digits.
inline std::string TestNameOf(const TypingCase& c)
{
    std::string name;
    for (const char* p = c.name; *p; ++p)
        if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9'))
            name += *p;
    return name;
}

}  // namespace marlune::testing
