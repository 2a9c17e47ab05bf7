#pragma once
// The six-line settings file: its load at start and the rewrite of one line
// after each choice.

#include <array>
#include <optional>
#include <string>

#include "base/ComboList.h"
#include "base/MessageDialog.h"
#include "base/Timer.h"
#include "settings/FileSystem.h"
#include "settings/ListTable.h"
#include "settings/SettingsLines.h"
#include "settings/SettingsPlace.h"
#include "settings/TextFile.h"

namespace marlune {

// The file system and the fixed settings path. Each load and save finds the
// file it uses from them (settings/SettingsPlace.h).
struct SettingsFile {
    FileSystem& fs;
    std::string path;
};

// The program's whole settings state, as the main window holds it: the six
// lists and the timer. The load sets it; the main window reads it on every tick.
struct SettingsTargets {
    PerList<ComboList*> lists;
    Timer& timer;

    ComboList& List(ListId id) const { return *lists[id]; }
};

// "Немогу", run together, is the message as users know it: deliberate.
inline constexpr const char* kSaveFailedMessage =
    "\xCD\xE5\xEC\xEE\xE3\xF3 \xF1\xEE\xF5\xF0\xE0\xED\xE8\xF2\xFC \xE8\xE7\xEC\xE5\xED\xE5\xED\xE8\xFF!";  // "Немогу сохранить изменения!"

// The six lines a first start writes, one per list.
SettingsLines DefaultLines();

// Restores the saved choices from the file in use; on any failure to read or
// restore them writes the defaults instead (crash-safe), silently, then sets
// the interval to the default line's. Errors of that write (the timer then
// stays as it was), or of the final close, reach the caller.
void LoadSettings(const SettingsFile& settings, const SettingsTargets& targets);

// Rewrites one line (1..6) of the file in use. Without a new text the line
// is written back as read. A failure to read or to start the write is
// reported in the message box; only a failure of the final write-out is
// thrown.
void SaveSettingsLine(const SettingsFile& settings, int line, const std::optional<std::string>& newText,
                      MessageDialog& messages);

}  // namespace marlune
