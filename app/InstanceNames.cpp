/*
 * Turns a settings path, a display and a user's identity into names that come out equal for
 * separately started copies, so that they meet at one lock, socket or mutex. CanonicalDisplay
 * reduces a display to one spelling, which RuntimeInstancePaths escapes and joins to a hash of the
 * path; InstanceMutexName hashes user and path together. LegacyInstancePaths uses neither
 * canonical form nor hash. A change to the hash, the escaping or the canonical form gives new
 * names, and copies built before and after it no longer find each other.
 */
#include "app/InstanceNames.h"

#include <array>
#include <cstdint>

namespace marlune {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool AllDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// 64-bit FNV-1a, 16 lower-case hex digits: short, of fixed length, and made
// only of characters every namespace and file system takes.
class Fnv1a {
public:
    // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed, which
    // would flip the upper bits and make the hash depend on the platform.
    void Add(char c) { hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 1099511628211ull; }
    void Add(std::string_view s)
    {
        for (const char c : s)
            Add(c);
    }
    std::string Hex() const
    {
        std::string out;
        // Sixteen steps, from the top four bits down to shift 0, so leading zeros stay and the
        // length never varies.
        for (int shift = 60; shift >= 0; shift -= 4)
            out += Lower(kHex[(hash_ >> shift) & 15]);
        return out;
    }

private:
    std::uint64_t hash_ = 14695981039346656037ull;
};

// The display before its screen: ":1.2" is ":1".
std::string_view WithoutScreen(std::string_view name)
{
    const auto colon = name.rfind(':');
    if (colon != std::string_view::npos)
        if (const auto dot = name.find('.', colon); dot != std::string_view::npos)
            return name.substr(0, dot);
    return name;
}

}  // namespace

std::string CanonicalDisplay(const char* display, std::string_view hostName)
{
    if (display == nullptr || *display == '\0')
        return "none";
    std::string_view name = WithoutScreen(display);
    const auto colon = name.rfind(':');
    if (colon == std::string_view::npos)
        return std::string(name);  // no display number: nothing to read, kept as written
    std::string_view host = name.substr(0, colon);
    std::string_view number = name.substr(colon + 1);

    // "unix/host:N" goes through the local socket; "tcp/", "inet/", "inet6/" over TCP.
    bool tcp = false;
    bool local = false;
    // A found slash means host is not empty, so front() may be read. A host that starts with a
    // slash, or has an unknown protocol before it, is kept whole.
    if (const auto slash = host.find('/'); slash != std::string_view::npos && host.front() != '/') {
        const std::string_view protocol = host.substr(0, slash);
        if (SameText(protocol, "unix")) {
            local = true;
        } else if (SameText(protocol, "tcp") || SameText(protocol, "inet") || SameText(protocol, "inet6")) {
            tcp = true;
            host = host.substr(slash + 1);
        }
    }
    static constexpr std::array<std::string_view, 4> kLoopback = {"localhost", "127.0.0.1", "::1", "[::1]"};
    bool loopback = (tcp && host.empty()) || (!hostName.empty() && SameText(host, hostName));
    for (const auto spelling : kLoopback)
        loopback = loopback || SameText(host, spelling);

    std::string canonical;
    // Tested before loopback, so "unix/localhost:3" gives ":3", while "tcp/:3" goes on to
    // "localhost:3".
    if (local || (!tcp && (host.empty() || SameText(host, "unix"))))
        canonical = "";
    else if (loopback)
        canonical = "localhost";
    else
        for (const char c : host)
            canonical += Lower(c);
    canonical += ':';
    // Worked on as text, so no length of number can overflow: "007" gives "7" and "00" gives "0".
    // Anything but digits, or nothing at all, is kept as written.
    if (AllDigits(number)) {
        const auto first = number.find_first_not_of('0');
        canonical += first == std::string_view::npos ? std::string_view("0") : number.substr(first);
    } else {
        canonical += number;
    }
    return canonical;
}

std::string FileNamePart(std::string_view text)
{
    std::string part;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // '%' is not among the plain characters and becomes %25, so two different texts never give
        // the same part.
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ':' ||
                           u == '.' || u == '-' || u == '_';
        if (plain) {
            part += c;
        } else {
            part += '%';
            part += kHex[u >> 4];
            part += kHex[u & 15];
        }
    }
    return part;
}

InstancePaths RuntimeInstancePaths(const std::string& runtimeFolder, std::string_view realSettingsPath,
                                   const std::string& canonicalDisplay)
{
    // A hash rather than the path itself: any path fits in a socket address.
    Fnv1a hash;
    hash.Add(realSettingsPath);
    const std::string stem = runtimeFolder + "/settings-" + hash.Hex() + "-display" + FileNamePart(canonicalDisplay);
    return {stem + ".lock", stem + ".socket"};
}

InstancePaths LegacyInstancePaths(const std::string& settingsPath, const char* display)
{
    // CanonicalDisplay would turn ":00" into ":0" here and miss the files of a copy started with
    // ":00".
    const std::string key = display == nullptr || *display == '\0' ? std::string("none")
                                                                   : FileNamePart(WithoutScreen(display));
    const std::string stem = settingsPath + "." + key;
    return {stem + ".lock", stem + ".socket"};
}

std::string InstanceMutexName(std::string_view user, std::string_view settingsPath)
{
    Fnv1a hash;
    hash.Add(user);
    hash.Add('\n');  // no SID holds one, so no user and path run into each other
    for (char c : settingsPath)
        hash.Add(c == '/' ? '\\' : Lower(c));
    // No backslash after the namespace's: it would name a folder.
    return "Local\\Marlune-" + hash.Hex();
}

}  // namespace marlune
