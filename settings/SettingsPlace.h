#pragma once
// Where one load or one save reads and writes the six lines. The fixed path
// stays the settings file wherever the system lets the program write it.
// Where the system refuses it (a standard user on a current Windows may not
// create files in the root of C:), the lines go to the user's own file, and
// from then on that file is the one in use.

#include <optional>
#include <string>

#include "settings/FileSystem.h"
#include "settings/SettingsLines.h"
#include "settings/SettingsWriter.h"

namespace marlune {

inline constexpr const char* kUserSettingsFolderName = "Marlune";
inline constexpr const char* kUserSettingsFileName = "Marlune.log";

// Decided afresh at the start of every load and every save; nothing of it is
// kept between them.
struct SettingsPlaces {
    std::string shared;                    // the fixed path
    std::optional<std::string> ownFolder;  // the user's own settings folder and file,
    std::optional<std::string> own;        // where the platform has one
    std::string inUse;                     // own when that file exists, else shared
};

// What the system shows of the two places.
struct PlaceFacts {
    std::string shared;
    std::optional<std::string> ownFolder;  // with the user's own file in it
    std::optional<std::string> own;
    bool ownFileExists = false;
};

// The places, from what exists.
SettingsPlaces ChooseSettingsPlaces(const PlaceFacts& facts);

// Where the lines go after a failed write to places.inUse: the user's own
// file, when it was the fixed path that the system refused by its rights.
std::optional<std::string> PlaceAfterRefusal(const SettingsPlaces& places, const WriteFailure& failure);

// Asks the file system for the facts and chooses.
SettingsPlaces FindSettingsPlaces(FileSystem& fs, const std::string& sharedPath);

// Writes the six lines to the file in use, or after a refusal to the user's
// own file, creating its folder. Gives the first failure when no place took
// the lines.
std::optional<WriteFailure> WriteSettingsLines(FileSystem& fs, const SettingsPlaces& places,
                                               const SettingsLines& lines);

}  // namespace marlune
