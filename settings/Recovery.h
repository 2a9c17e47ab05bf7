#pragma once
// What a save that was killed halfway leaves behind, found and dealt with
// before a load: the settings file is always renamed into place whole, so a
// missing file beside a whole temporary one means a rename that never ran.

#include <string>
#include <string_view>

#include "settings/FileSystem.h"

namespace marlune {

// Six lines, each ended by CR LF, as a save writes them: a write cut short
// anywhere lacks the last line end.
bool IsWholeSettingsText(std::string_view bytes);

// When the settings file at path (or where its link points) is missing, puts
// back the lines of the newest whole temporary file of ours beside it; then
// removes every temporary file earlier runs left there. Best effort: never
// throws.
// Whether a file was put back.
bool RecoverSettingsFile(FileSystem& fs, const std::string& path);

}  // namespace marlune
