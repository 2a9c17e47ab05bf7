#pragma once
// The names by which copies of the program started with the same settings
// file (and, on X, on the same display) find each other.

#include <string>
#include <string_view>

namespace marlune {

// One X server however $DISPLAY spells it, so that it names one lock.
// Reached through the local socket (no host, "unix", "unix/..."), the form
// is ":N"; reached over TCP on this machine (localhost, 127.0.0.1, ::1, or
// this machine's own name), "localhost:N"; any other host keeps its name, in
// lower case. N is the display number as a number (":00" is ":0"); the
// screen is left out. "none" when there is no display.
//
// localhost stays apart from ":N" on purpose: servers of today seldom listen
// on TCP, so "localhost:N" is mostly a display forwarded by ssh, whose
// number may well be that of a local server as well. Taking the two as one
// would hand a start on the forwarded display over to a window on another
// screen; taking them apart costs at most a second reading on one screen.
std::string CanonicalDisplay(const char* display, std::string_view hostName);

// text with every character that cannot stand in a file name written as %XX.
std::string FileNamePart(std::string_view text);

// The running copy's lock file and socket in the runtime folder, named from
// the real path of the settings file and the canonical display.
struct InstancePaths {
    std::string lock;
    std::string socket;
};
InstancePaths RuntimeInstancePaths(const std::string& runtimeFolder, std::string_view realSettingsPath,
                                   const std::string& canonicalDisplay);

// Where earlier versions put them: beside the settings file, after the
// display as $DISPLAY spelled it (screen dropped, escaped).
InstancePaths LegacyInstancePaths(const std::string& settingsPath, const char* display);

// The name of a mutex in the session's own namespace made from the user's
// identity (a SID in text) and the settings file's path: the same for every
// spelling Windows takes as the same path (letter case, '/' for '\'), another
// one for another user.
std::string InstanceMutexName(std::string_view user, std::string_view settingsPath);

}  // namespace marlune
