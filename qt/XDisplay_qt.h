#pragma once
// Whether the X display the program would use answers, asked before the
// toolkit's own platform code, which aborts the process when it does not.

#include <optional>
#include <string>

namespace marlune::qt {

// What to tell the user when the display cannot be opened, given the
// platform the toolkit will pick (QT_QPA_PLATFORM, nullptr when unset) and
// DISPLAY; none when it opens, or when another platform than X11 was chosen.
std::optional<std::string> XDisplayProblem(const char* platform, const char* display);

}  // namespace marlune::qt
