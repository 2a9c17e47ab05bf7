/*
 * Fills a list from its table row and translates between a settings line and a list position,
 * through the palette for colour rows and by exact text match for the others.
 */
#include "settings/ListTable.h"

namespace marlune {

std::vector<std::string> Entries(const ListRow& row) { return {row.entries.begin(), row.entries.end()}; }

void SetUpList(ComboList& list, const ListRow& row)
{
    for (const char* entry : row.entries)
        list.Append(entry);
    list.SetEdit({row.initialText, 0, 0});
}

std::int32_t PositionOfLine(const ListRow& row, const ComboList& list, std::string_view line)
{
    if (row.holds == LineHolds::ColourWord)
        return PaletteIndex(line);
    // Searches the list's present items, not row.entries, so drives added later are found.
    for (std::int32_t i = 0; i < list.Count(); ++i)
        if (list.Item(i) == line)
            return i;
    return -1;
}

std::optional<std::string> LineText(const ListRow& row, const ComboList& list)
{
    if (row.holds == LineHolds::EntryText)
        return list.SelectedText();
    if (auto word = PaletteWord(list.ItemIndex()))
        return std::string(*word);
    return std::nullopt;
}

}  // namespace marlune
