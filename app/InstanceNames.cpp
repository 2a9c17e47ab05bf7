#include "app/InstanceNames.h"

#include <cstdint>

namespace marlune {
namespace {

// 64-bit FNV-1a of the user, a line break (no user name holds one, so no
// user and path run into each other) and the path, as 16 lower-case hex
// digits: short, of fixed length, and made only of characters every
// namespace takes.
std::string UserAndPathHash(std::string_view user, std::string_view path)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : std::string(user) + '\n' + std::string(path))
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    std::string hex;
    for (int shift = 60; shift >= 0; shift -= 4)
        hex += "0123456789abcdef"[(hash >> shift) & 15];
    return hex;
}

}  // namespace

std::string InstanceSelectionName(std::string_view user, std::string_view realSettingsPath)
{
    return "_MARLUNE_" + UserAndPathHash(user, realSettingsPath);
}

std::string InstanceMutexName(std::string_view user, std::string_view settingsPath)
{
    std::string folded;
    for (const char c : settingsPath)
        folded += c == '/' ? '\\' : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    // No backslash after the namespace's: it would name a folder.
    return "Local\\Marlune-" + UserAndPathHash(user, folded);
}

}  // namespace marlune
