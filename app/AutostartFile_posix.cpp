#include "app/AutostartFile_posix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string_view>

#include "app/Autostart.h"
#include "base/ConfigHome_posix.h"
#include "base/FileDescriptor_posix.h"
#include "base/FolderTrust_posix.h"

namespace marlune {
namespace {

std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

// Each missing folder of the path, private as the base directory rules ask.
int MakeEntryFolders(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        if (const int e = MakeEntryFolders(path.substr(0, slash)); e != 0)
            return e;
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

CommandOutcome Failure(const std::string& what, const std::string& path, int error)
{
    return {1, {}, "marlune: cannot " + what + " " + path + ": " + std::strerror(error) + "\n"};
}

// The desktop runs whatever lies in the folder at login: an entry is written
// or removed only where no other account could swap it.
std::optional<CommandOutcome> Distrusted(const std::string& folder)
{
    const std::string why = FolderDistrust(folder);
    if (why.empty())
        return std::nullopt;
    return CommandOutcome{1, {}, "marlune: not using " + folder + ": " + why + "\n"};
}

// The whole entry or none: written beside its place, then renamed over it.
int WriteEntry(const std::string& path, const std::string& text)
{
    std::string temporary = path + ".XXXXXX";
    FileDescriptor fd(::mkstemp(temporary.data()));
    if (fd.get() < 0)
        return errno;
    int error = 0;
    for (std::size_t done = 0; error == 0 && done < text.size();) {
        const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            done += static_cast<std::size_t>(n);
    }
    if (error == 0 && (::fchmod(fd.get(), 0644) != 0 || ::fsync(fd.get()) != 0))
        error = errno;
    if (!CloseReporting(fd) && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temporary.c_str());
    return error;
}

bool EntryIsOn(const std::string& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    std::string text;
    char buffer[4096];
    // An entry is a few lines; what lies past this is no entry of ours.
    while (text.size() < (64u << 10)) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return AutostartEntryEnabled(text);
}

}  // namespace

CommandOutcome RunAutostartCommand(AutostartRequest request, const std::string& configHome, const std::string& program)
{
    const std::string path = AutostartEntryPath(configHome);
    switch (request) {
    case AutostartRequest::Query: {
        const bool on = EntryIsOn(path);
        return {0, on ? "on\n" : "off\n", {}, on};
    }
    case AutostartRequest::Off:
        if (const auto refused = Distrusted(Folder(path)))
            return *refused;
        if (::unlink(path.c_str()) == 0)
            return {0, "marlune no longer starts at login: removed " + path + "\n", {}};
        if (errno != ENOENT)
            return Failure("remove", path, errno);
        return {0, "marlune does not start at login: there is no " + path + "\n", {}};
    case AutostartRequest::On: {
        const auto text = AutostartEntryText(program);
        if (!text)
            return {1, {}, "marlune: the program's path cannot stand in an autostart entry\n"};
        if (const int e = MakeEntryFolders(Folder(path)); e != 0)
            return Failure("create the folder", Folder(path), e);
        if (const auto refused = Distrusted(Folder(path)))
            return *refused;
        if (const int e = WriteEntry(path, *text); e != 0)
            return Failure("write", path, e);
        return {0, "marlune starts at login from now on: wrote " + path + "\n", {}};
    }
    }
    return {};
}

CommandOutcome RunAutostartCommand(AutostartRequest request)
{
    return RunAutostartCommand(request, ConfigHome(), RunningProgramPath());
}

std::string RunningProgramPath()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0 || buffer[0] != '/')
        return "marlune";
    std::string path(buffer, static_cast<std::size_t>(n));
    // Replaced by an upgrade while running: the new file has the old name.
    constexpr std::string_view kGone = " (deleted)";
    if (path.size() > kGone.size() && path.compare(path.size() - kGone.size(), kGone.size(), kGone) == 0)
        path.resize(path.size() - kGone.size());
    return path;
}

}  // namespace marlune
