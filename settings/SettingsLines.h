#pragma once

#include <array>
#include <string>

namespace marlune {

// Line n of the settings file is slot n-1. Lines past the sixth are never read.
using SettingsLines = std::array<std::string, 6>;

}  // namespace marlune
