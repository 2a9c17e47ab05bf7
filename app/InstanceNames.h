#pragma once
// The names by which copies of the program started with the same settings
// file (and, on X, on the same display) find each other.

#include <string>
#include <string_view>

namespace marlune {

// What tells one display from another in $DISPLAY: the screen number is
// dropped (":1.0" and ":1" are one display), and any character that cannot
// stand in a file name is written as %XX. "none" when there is no display.
std::string DisplayKey(const char* display);

// Beside the settings file: its name, the display key, then ".lock" or ".socket".
std::string InstanceLockPath(const std::string& settingsPath, const std::string& displayKey);
std::string InstanceSocketPath(const std::string& settingsPath, const std::string& displayKey);

// The name of a mutex in the session's own namespace made from the settings
// file's path: the same for every spelling Windows takes as the same path
// (letter case, '/' for '\').
std::string InstanceMutexName(std::string_view settingsPath);

}  // namespace marlune
