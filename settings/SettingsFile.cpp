#include "settings/SettingsFile.h"

#include <exception>

#include "overlay/Palette.h"
#include "settings/ParseInteger.h"
#include "settings/Recovery.h"

namespace marlune {
namespace {

void SelectIfEqual(ComboList& list, const std::string& line)
{
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        if (list.Item(i) == line) {
            list.SetItemIndex(i);
            return;
        }
    }
}

void SelectPaletteWord(ComboList& list, const std::string& line)
{
    const std::int32_t index = PaletteIndex(line);
    if (index >= 0)
        list.SetItemIndex(index);
}

// Lists the load could not set take the entry the default file names, so a
// first run's window, overlay and file agree.
void SelectDefaultsWhereEmpty(const SettingsTargets& t)
{
    struct Default {
        ComboList& list;
        const char* entry;
    };
    const Default defaults[] = {{t.drive, "C:"}, {t.unit, "Mb"}, {t.usedOrFree, kDefaultLines[2]},
                                {t.background, "BG"},  {t.textColour, "Lime"}, {t.interval, "500"}};
    for (const auto& d : defaults)
        if (d.list.ItemIndex() < 0)
            SelectIfEqual(d.list, d.entry);
}

}  // namespace

void ReadSettingsLines(TextFile& file, const std::string& path, SettingsLines& lines)
{
    file.Reset(path);
    for (auto& slot : lines) {
        if (file.Eof())
            return;
        slot = file.ReadLine();
    }
}

void WriteDefaultSettings(FileSystem& fs, const SettingsPlaces& places, Timer& timer)
{
    SettingsLines defaults;
    for (std::size_t i = 0; i < defaults.size(); ++i)
        defaults[i] = kDefaultLines[i];
    // The new file is only in place once closed; a file that cannot be
    // written must leave the timer as it was.
    if (auto failure = WriteSettingsLines(fs, places, defaults))
        std::rethrow_exception(failure->error);
    timer.SetInterval(kDefaultInterval);
}

void LoadSettings(const SettingsFile& settings, const SettingsTargets& targets)
{
    SettingsLines lines{};
    TextFile file(settings.fs);
    SettingsPlaces places = FindSettingsPlaces(settings.fs, settings.path);
    // A save killed before its rename left the last choice beside the file.
    if (places.own)
        RecoverSettingsFile(settings.fs, *places.own);
    RecoverSettingsFile(settings.fs, places.shared);
    places = FindSettingsPlaces(settings.fs, settings.path);
    bool restored = false;
    try {
        ReadSettingsLines(file, places.inUse, lines);
        SelectIfEqual(targets.drive, lines[0]);
        SelectIfEqual(targets.unit, lines[1]);
        SelectIfEqual(targets.usedOrFree, lines[2]);
        SelectPaletteWord(targets.background, lines[3]);
        SelectPaletteWord(targets.textColour, lines[4]);
        SelectIfEqual(targets.interval, lines[5]);
        targets.timer.SetInterval(static_cast<std::uint32_t>(ParseInteger(lines[5])));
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
    WriteDefaultSettings(settings.fs, places, targets.timer);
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
