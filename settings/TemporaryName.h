#pragma once
// The names of the temporary files a save writes beside the settings file.

#include <string>

namespace marlune {

// The start of the name of every temporary file a write of target creates;
// the platform adds a suffix of its own.
inline std::string TemporaryPrefixFor(const std::string& target) { return target + ".new."; }

// The start of the names that earlier runs may have left beside target,
// the single fixed name older versions used included.
inline std::string LeftTemporaryPrefixFor(const std::string& target) { return target + ".new"; }

}  // namespace marlune
