#include "app/InstanceNames.h"

#include <cstdint>

namespace marlune {

std::string DisplayKey(const char* display)
{
    if (display == nullptr || *display == '\0')
        return "none";
    std::string_view name(display);
    const auto colon = name.rfind(':');
    if (colon != std::string_view::npos)
        if (const auto dot = name.find('.', colon); dot != std::string_view::npos)
            name = name.substr(0, dot);
    std::string key;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ':' ||
                           u == '.' || u == '-' || u == '_';
        if (plain) {
            key += c;
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            key += '%';
            key += kHex[u >> 4];
            key += kHex[u & 15];
        }
    }
    return key;
}

std::string InstanceLockPath(const std::string& settingsPath, const std::string& displayKey)
{
    return settingsPath + "." + displayKey + ".lock";
}

std::string InstanceSocketPath(const std::string& settingsPath, const std::string& displayKey)
{
    return settingsPath + "." + displayKey + ".socket";
}

std::string InstanceMutexName(std::string_view settingsPath)
{
    // 64-bit FNV-1a over the folded path: short, fixed length, no backslash
    // (which the namespace would take as a separator).
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : settingsPath) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '/')
            c = '\\';
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = "Local\\Marlune-";
    for (int shift = 60; shift >= 0; shift -= 4)
        name += kHex[(hash >> shift) & 15];
    return name;
}

}  // namespace marlune
