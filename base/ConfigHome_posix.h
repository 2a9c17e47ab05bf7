#pragma once

#include <string>

namespace marlune {

// The user's configuration folder, as the XDG base directory rules say:
// $XDG_CONFIG_HOME when it is an absolute path, else .config in the home
// folder ($HOME when absolute, else the password entry's). Empty when this
// user has no home folder at all.
std::string ConfigHome();

}  // namespace marlune
