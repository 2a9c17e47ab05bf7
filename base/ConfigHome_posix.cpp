#include "base/ConfigHome_posix.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace marlune {
namespace {

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string PasswordHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // ERANGE means the entry did not fit. The buffer doubles, from 16384 when the system names no
    // size, and the last try is the first at 1 MiB or more.
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return found && IsAbsolute(found->pw_dir) ? found->pw_dir : "";
}

}  // namespace

std::string ConfigHome()
{
    // A relative value would make the files depend on the folder the
    // program happens to start in; the rules say to ignore it.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); IsAbsolute(xdg))
        return xdg;
    if (const char* home = std::getenv("HOME"); IsAbsolute(home))
        return std::string(home) + "/.config";
    const std::string home = PasswordHome();
    return home.empty() ? "" : home + "/.config";
}

}  // namespace marlune
