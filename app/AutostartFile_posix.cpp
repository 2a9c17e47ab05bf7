/*
 * Answers or changes the start at login through the desktop entry's file. The one-argument call
 * fills in the user's configuration folder and the running program's path, and the other does the
 * work, so it can be pointed at any folder. A query just reads; the two changes first ask whether
 * the folder may be used. Outcomes, file errors included, come back as an exit code with text for
 * the caller to print.
 */
#include "app/AutostartFile_posix.h"

#include <cerrno>
#include <limits.h>
#include <unistd.h>

#include <optional>
#include <string_view>

#include "app/Autostart.h"
#include "base/ConfigHome_posix.h"
#include "base/FolderTrust_posix.h"
#include "settings/FileSystem_posix.h"

namespace marlune {
namespace {

CommandOutcome Failure(const std::string& what, const std::string& path, const PosixFileError& error)
{
    return {1, {}, "marlune: cannot " + what + " " + path + ": " + error.Reason() + "\n"};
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

bool EntryIsOn(PosixFileSystem& fs, const std::string& path)
{
    // A read that fails with InOutError, as for an entry that is not there, counts as off, so a
    // query has no error outcome of its own.
    try {
        // An entry is a few lines; what lies past this is no entry of ours.
        return AutostartEntryEnabled(ReadSmallFile(*fs.OpenRead(path), 64u << 10));
    } catch (const InOutError&) {
        return false;
    }
}

}  // namespace

CommandOutcome RunAutostartCommand(AutostartRequest request, const std::string& configHome, const std::string& program)
{
    PosixFileSystem fs;
    const std::string path = AutostartEntryPath(configHome);
    switch (request) {
    case AutostartRequest::Query: {
        const bool on = EntryIsOn(fs, path);
        // The exit code is 0 for off too; a caller in the program reads the flag instead of the
        // text.
        return {0, on ? "on\n" : "off\n", {}, on};
    }
    case AutostartRequest::Off:
        if (const auto refused = Distrusted(FolderOf(path)))
            return *refused;
        if (::unlink(path.c_str()) == 0)
            return {0, "marlune no longer starts at login: removed " + path + "\n", {}};
        // No entry is already the state asked for, so ENOENT falls through to a success with its
        // own message.
        if (errno != ENOENT)
            return Failure("remove", path, PosixFileError(errno));
        return {0, "marlune does not start at login: there is no " + path + "\n", {}};
    case AutostartRequest::On: {
        // Built before anything on the disk changes: a path that cannot be used leaves no new
        // folder behind.
        const auto text = AutostartEntryText(program);
        if (!text)
            return {1, {}, "marlune: the program's path cannot stand in an autostart entry\n"};
        try {
            fs.CreateFolder(FolderOf(path));
        } catch (const PosixFileError& e) {
            return Failure("create the folder", FolderOf(path), e);
        }
        // Checked after the folder is made, so there is one to judge, and before the write, so a
        // refusal leaves the entry as it was.
        if (const auto refused = Distrusted(FolderOf(path)))
            return *refused;
        try {
            WriteWholeFile(fs, path, *text);
        } catch (const PosixFileError& e) {
            return Failure("write", path, e);
        }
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
    // The length is tested first, since after a failed call the buffer holds nothing to look at.
    if (n <= 0 || buffer[0] != '/')
        return "marlune";
    // readlink writes no terminating zero, so the length has to come from its result.
    std::string path(buffer, static_cast<std::size_t>(n));
    // Replaced by an upgrade while running: the new file has the old name.
    constexpr std::string_view kGone = " (deleted)";
    // "/usr/bin/marlune (deleted)" has 26 characters and is cut by 10 to "/usr/bin/marlune".
    if (path.size() > kGone.size() && path.ends_with(kGone))
        path.resize(path.size() - kGone.size());
    return path;
}

}  // namespace marlune
