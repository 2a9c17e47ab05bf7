#pragma once
// The environment the Linux program sets for itself before Qt starts.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace marlune {

// Variables the program sets before the window system starts, given how the
// environment reads now (nullptr: unset). On a Wayland session the overlay
// needs X11 (through XWayland) unless the user picked a platform; and the
// window scales itself by the screen's dpi, so the toolkit's own scaling stays
// off unless the user asked for it.
using EnvironmentReader = std::function<const char*(const char*)>;
std::vector<std::pair<std::string, std::string>> StartEnvironment(const EnvironmentReader& getenv);

}  // namespace marlune
