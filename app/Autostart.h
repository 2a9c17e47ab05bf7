#pragma once
// The start at login on a desktop that follows the XDG autostart rules: one
// desktop entry in the user's autostart folder. Only the texts here; the
// file itself is written by the platform's side.

#include <optional>
#include <string>
#include <string_view>

namespace marlune {

// Where the entry lives under the user's configuration folder.
std::string AutostartEntryPath(const std::string& configHome);

// The entry that starts `program` (an absolute path) at login; none when the
// path cannot stand in a desktop entry (a control character in it).
std::optional<std::string> AutostartEntryText(std::string_view program);

// The path as one argument of a desktop entry's Exec key: quoted when it
// holds a character the rules reserve, with the escapes they require.
std::string DesktopExecArgument(std::string_view argument);

// Whether an entry's text asks for the start: the rules treat Hidden=true
// as a deleted entry, and GNOME reads X-GNOME-Autostart-enabled=false as off.
bool AutostartEntryEnabled(std::string_view text);

}  // namespace marlune
