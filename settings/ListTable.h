#pragma once
// The six lists of the main window, one row each: what a list offers, what it
// shows before any choice, what its line of the settings file holds and what
// a first start writes there, and the name the window designer gave it. The
// window description, both front ends' lists, the in-memory lists and the
// settings file all read them from here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ColourNames.h"
#include "base/ComboList.h"

namespace marlune {

// In window order, which is also the order of the settings file's lines.
enum class ListId { Drive, Unit, UsedOrFree, Background, TextColour, Interval, None };

inline constexpr const char* kUsedWord = "\xC7\xE0\xED\xFF\xF2\xEE";          // "Занято"
inline constexpr const char* kFreeWord = "\xD1\xE2\xEE\xE1\xEE\xE4\xED\xEE";  // "Свободно"

// What a list's line of the settings file holds for the chosen entry.
enum class LineHolds {
    EntryText,   // the entry's own text
    ColourWord,  // the colour's settings word (base/ColourNames.h), by position
};

struct ListRow {
    ListId id;
    const char* controlName;               // the designer's name, as the window description knows it
    std::span<const char* const> entries;  // Windows-1251; the drive list gains the present drives later
    const char* initialText;               // shown while nothing is chosen
    LineHolds holds;
    const char* defaultLine;  // what a first start writes on its line
    // What a screen reader says the list is and sets, in English like the
    // window's other texts; "Фон" and "Цвет" still label their lists.
    const char* accessibleName;
    const char* accessibleDescription;
};

namespace list_entries {
inline constexpr std::array<const char*, 1> kDrive = {"C:"};
inline constexpr std::array<const char*, 2> kUnit = {"Gb", "Mb"};
inline constexpr std::array<const char*, 2> kUsedOrFree = {kUsedWord, kFreeWord};
inline constexpr std::array<const char*, 5> kInterval = {"1000", "750", "500", "250", "100"};
}  // namespace list_entries

inline constexpr std::array<ListRow, 6> kListTable = {{
    {ListId::Drive, "Disk1", list_entries::kDrive, "C:", LineHolds::EntryText, "C:", "Drive",
     "The drive whose space the reading shows"},
    {ListId::Unit, "Size1", list_entries::kUnit, "Mb", LineHolds::EntryText, "Mb", "Unit", "Gigabytes or megabytes"},
    {ListId::UsedOrFree, "Style1", list_entries::kUsedOrFree, kFreeWord, LineHolds::EntryText, kFreeWord,
     "Used or free", "Whether the reading shows the drive's used or its free space"},
    {ListId::Background, "Fon1", kColourLabels, "BG", LineHolds::ColourWord, "background", "Background colour",
     "The colour of the reading's box; BG is the desktop's colour"},
    {ListId::TextColour, "Color1", kColourLabels, "Lime", LineHolds::ColourWord, "Lime", "Text colour",
     "The colour of the reading's text"},
    {ListId::Interval, "Time1", list_entries::kInterval, "500", LineHolds::EntryText, "500", "Refresh interval",
     "How often the reading is refreshed, in milliseconds"},
}};

constexpr const ListRow& Row(ListId id) { return kListTable[static_cast<std::size_t>(id)]; }

// One T for each of the six lists, reached by the list's id and kept in
// ListId order: the models, their controls, their handlers.
template <typename T>
struct PerList {
    std::array<T, 6> items;

    constexpr T& operator[](ListId id) { return items[static_cast<std::size_t>(id)]; }
    constexpr const T& operator[](ListId id) const { return items[static_cast<std::size_t>(id)]; }
    constexpr auto begin() { return items.begin(); }
    constexpr auto end() { return items.end(); }
    constexpr auto begin() const { return items.begin(); }
    constexpr auto end() const { return items.end(); }
};

// The address of each list, as the interface they share.
template <typename To, typename T>
PerList<To*> AddressesOf(PerList<T>& lists)
{
    PerList<To*> out{};
    for (std::size_t i = 0; i < out.items.size(); ++i)
        out.items[i] = &lists.items[i];
    return out;
}

// The list's line of the settings file, 1 to 6.
constexpr int SettingsLineOf(ListId id) { return static_cast<int>(id) + 1; }

std::vector<std::string> Entries(const ListRow& row);

// Gives a freshly made list its entries and its initial text.
void SetUpList(ComboList& list, const ListRow& row);

// The position a line of the file stands for in this list; -1 when none.
std::int32_t PositionOfLine(const ListRow& row, const ComboList& list, std::string_view line);

// What a choice writes on the list's line. A colour list without a choice has
// no word and leaves the line as read; any other list writes its chosen
// entry's text, empty when there is none.
std::optional<std::string> LineText(const ListRow& row, const ComboList& list);

}  // namespace marlune
