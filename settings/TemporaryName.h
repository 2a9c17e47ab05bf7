#pragma once
// The names of the temporary files a save writes beside the settings file.

#include <array>
#include <string>

namespace marlune {

// The start of the name of every temporary file a write of target creates;
// the platform adds a suffix of its own.
inline std::string TemporaryPrefixFor(const std::string& target) { return target + ".new."; }

// The start of the names that earlier runs may have left beside target,
// the single fixed name older versions used included.
inline std::string LeftTemporaryPrefixFor(const std::string& target) { return target + ".new"; }

// The suffix of a temporary name: eight letters or digits from eight random
// bytes, so that no one can guess the name before it exists.
inline std::string TemporarySuffix(const std::array<unsigned char, 8>& random)
{
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix;
    for (const unsigned char byte : random)
        suffix.push_back(kChars[byte % (sizeof kChars - 1)]);
    return suffix;
}

}  // namespace marlune
