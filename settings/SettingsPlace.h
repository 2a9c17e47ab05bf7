#pragma once
// Where one load or one save reads and writes the six lines. The fixed path
// stays the settings file wherever the system lets the program write it.
// Where the system refuses it (a standard user on a current Windows may not
// create files in the root of C:), the lines go to the user's own file, and
// from then on that file is the one in use.

#include <exception>
#include <optional>
#include <string>

#include "settings/FileSystem.h"
#include "settings/SettingsLines.h"
#include "settings/TextFile.h"

namespace marlune {

inline constexpr const char* kUserSettingsFolderName = "Marlune";
inline constexpr const char* kUserSettingsFileName = "Marlune.log";

// Decided afresh at the start of every load and every save; nothing of it is
// kept between them.
struct SettingsPlaces {
    std::string shared;                     // the fixed path
    std::optional<std::string> ownFolder;   // the user's own settings folder and file,
    std::optional<std::string> own;         // where the platform has one
    std::string inUse;                      // own when that file exists, else shared
};

SettingsPlaces FindSettingsPlaces(FileSystem& fs, const std::string& sharedPath);

struct WriteFailure {
    std::exception_ptr error;
    bool whileClosing = false;  // the lines were taken; putting them in place failed
};

// Writes the six lines to the file in use, whole and crash-safe. When that is
// the fixed path and the system refuses it with access denied (not the file's
// read-only attribute), writes them once more to the user's own file,
// creating its folder. Gives the first failure when no place took the lines.
std::optional<WriteFailure> WriteSettingsLines(TextFile& file, FileSystem& fs, const SettingsPlaces& places,
                                               const SettingsLines& lines);

}  // namespace marlune
