#pragma once
// The drives file on disk: where it lives, its load, and its first writing.

#include <string>

#include "disk/DriveMap.h"

namespace marlune {

// $XDG_CONFIG_HOME/marlune/drives, ~/.config/marlune/drives when unset.
std::string DriveMapPath();

// The mapping the file holds. When there is no file yet, the default mapping
// of the mounted filesystems is written (to a temporary file first, renamed
// into place) and given. A file that cannot be read, a folder that cannot be
// written or an unreadable mount table never raise an error: the mapping
// then comes from what could be read, C: on "/" at the least.
DriveMounts LoadOrCreateDriveMap();

}  // namespace marlune
