#pragma once
// The names by which copies of the program started by one user with one
// settings file find each other.

#include <string>
#include <string_view>

namespace marlune {

// The X selection the running copy owns on its display, from the user (id
// and host) and the settings file's real path: "_MARLUNE_" and 16 hex digits.
std::string InstanceSelectionName(std::string_view user, std::string_view realSettingsPath);

// The name of a mutex in the session's own namespace made from the user's
// identity (a SID in text) and the settings file's path: the same for every
// spelling Windows takes as the same path (letter case, '/' for '\'), another
// one for another user.
std::string InstanceMutexName(std::string_view user, std::string_view settingsPath);

}  // namespace marlune
