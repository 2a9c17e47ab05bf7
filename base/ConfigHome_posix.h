#pragma once

#include <string>

namespace marlune {

// The user's configuration folder: $XDG_CONFIG_HOME, ~/.config when unset,
// the current folder when there is no home either.
std::string ConfigHome();

}  // namespace marlune
