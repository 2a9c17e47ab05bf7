#include "settings/SettingsFile.h"

#include <exception>

#include "settings/ParseInteger.h"
#include "settings/Recovery.h"

namespace marlune {
namespace {

void Select(const SettingsTargets& t, ListId id, std::string_view line)
{
    ComboList& list = t.List(id);
    const std::int32_t position = PositionOfLine(Row(id), list, line);
    if (position >= 0)
        list.SetItemIndex(position);
}

// Opens the file for reading and fills the slots; the file is left open.
void ReadSettingsLines(TextFile& file, const std::string& path, SettingsLines& lines)
{
    file.Reset(path);
    for (auto& slot : lines) {
        if (file.Eof())
            return;
        slot = file.ReadLine();
    }
}

std::uint32_t IntervalOf(const SettingsLines& lines)
{
    return static_cast<std::uint32_t>(ParseInteger(lines[SettingsLineOf(ListId::Interval) - 1]));
}

// Lists the load could not set take the entry the default file names, so a
// first run's window, overlay and file agree.
void SelectDefaultsWhereEmpty(const SettingsTargets& t)
{
    for (const ListRow& row : kListTable)
        if (t.List(row.id).ItemIndex() < 0)
            Select(t, row.id, row.defaultLine);
}

}  // namespace

SettingsLines DefaultLines()
{
    SettingsLines lines;
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i] = kListTable[i].defaultLine;
    return lines;
}

void LoadSettings(const SettingsFile& settings, const SettingsTargets& targets)
{
    SettingsLines lines{};
    TextFile file(settings.fs);
    SettingsPlaces places = FindSettingsPlaces(settings.fs, settings.path);
    // A save killed before its rename left the last choice beside the file.
    // Only a file put back at the user's own place changes which file is in use.
    if (places.own && RecoverSettingsFile(settings.fs, *places.own))
        places = FindSettingsPlaces(settings.fs, settings.path);
    RecoverSettingsFile(settings.fs, places.shared);
    bool restored = false;
    try {
        ReadSettingsLines(file, places.inUse, lines);
        for (const ListRow& row : kListTable)
            Select(targets, row.id, lines[static_cast<std::size_t>(SettingsLineOf(row.id) - 1)]);
        targets.timer.SetInterval(IntervalOf(lines));
        restored = true;
    } catch (...) {
        // Whatever went wrong, the answer is the default file.
    }
    if (restored) {
        file.Close();
        return;
    }
    // Our own read must not keep the replace out.
    file.Discard();
    const SettingsLines defaults = DefaultLines();
    // The new file is only in place once closed; a file that cannot be
    // written must leave the timer as it was.
    if (auto failure = WriteSettingsLines(settings.fs, places, defaults))
        std::rethrow_exception(failure->error);
    targets.timer.SetInterval(IntervalOf(defaults));
    SelectDefaultsWhereEmpty(targets);
}

void SaveSettingsLine(const SettingsFile& settings, int line, const std::optional<std::string>& newText,
                      MessageDialog& messages)
{
    SettingsLines lines{};
    TextFile file(settings.fs);
    const SettingsPlaces places = FindSettingsPlaces(settings.fs, settings.path);
    try {
        ReadSettingsLines(file, places.inUse, lines);
        file.Close();
        if (newText && line >= 1 && line <= static_cast<int>(lines.size()))
            lines[static_cast<std::size_t>(line - 1)] = *newText;
    } catch (...) {
        // Let go of the file before the box: no one should be locked out
        // while the user reads the message.
        file.Discard();
        messages.ShowMessage(kSaveFailedMessage);
        return;
    }
    // A failed write has already let go of everything, and nothing
    // half-written has landed.
    if (auto failure = WriteSettingsLines(settings.fs, places, lines)) {
        if (failure->whileClosing)
            std::rethrow_exception(failure->error);
        messages.ShowMessage(kSaveFailedMessage);
    }
}

}  // namespace marlune
