#pragma once
// The one way the six lines reach the disk: whole, or not at all, whatever
// moment the process dies.

#include <exception>
#include <optional>
#include <string>

#include "settings/FileSystem.h"
#include "settings/SettingsLines.h"

namespace marlune {

struct WriteFailure {
    std::exception_ptr error;
    bool whileClosing = false;     // the lines were taken; putting them in place failed
    bool refusedByRights = false;  // access denied by the folder or the file's rights
};

// The six lines, each ended by CR LF.
std::string SettingsText(const SettingsLines& lines);

// Writes the lines to path: into a temporary file of our own beside it (or
// beside the end of its symbolic links) that is flushed and then renamed over
// the old one; where the folder takes no new file, over the old lines in one
// write. A file this user may not write is refused before anything changes.
// Leaves no temporary file behind, whatever fails.
std::optional<WriteFailure> WriteSettingsFile(FileSystem& fs, const std::string& path, const SettingsLines& lines);

}  // namespace marlune
