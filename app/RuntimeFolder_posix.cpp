#include "app/RuntimeFolder_posix.h"

#include <sys/stat.h>

#include "base/FolderTrust_posix.h"
#include "base/OwnFolder_posix.h"

namespace marlune {
namespace {

// Why $XDG_RUNTIME_DIR cannot hold our folder, or nothing when it can.
std::optional<std::string> SessionFolderProblem(const char* xdgRuntimeDir, uid_t uid)
{
    if (xdgRuntimeDir == nullptr || *xdgRuntimeDir == '\0')
        return std::string("XDG_RUNTIME_DIR is not set");
    const std::string dir = xdgRuntimeDir;
    if (dir.front() != '/')
        return "XDG_RUNTIME_DIR (" + dir + ") is not an absolute path";
    struct stat place {};
    // The session's folder may be reached through a link (a distribution's
    // /run set-up); the folder itself must still be ours alone.
    if (::stat(dir.c_str(), &place) != 0)
        return "XDG_RUNTIME_DIR (" + dir + ") is not there";
    if (const FolderTrust trust = JudgeOwnFolder(place, uid); trust != FolderTrust::Own)
        return "XDG_RUNTIME_DIR (" + dir + ") " + FolderTrustText(trust);
    const std::string ours = dir + "/marlune";
    if (const FolderTrust trust = MakeOwnFolder(ours, uid); trust != FolderTrust::Own)
        return ours + " " + FolderTrustText(trust);
    // Our own folder is not enough when someone else could replace a folder
    // on the way to it: the same rule as for the settings folder.
    if (const std::string why = FolderDistrust(ours); !why.empty())
        return ours + ": " + why;
    return std::nullopt;
}

}  // namespace

RuntimeFolder FindRuntimeFolder(const char* xdgRuntimeDir, uid_t uid, const std::string& tmp)
{
    const auto problem = SessionFolderProblem(xdgRuntimeDir, uid);
    if (!problem)
        return {std::string(xdgRuntimeDir) + "/marlune", {}};
    const std::string fallback = tmp + "/marlune-" + std::to_string(uid);
    if (const FolderTrust trust = MakeOwnFolder(fallback, uid); trust != FolderTrust::Own)
        return {std::nullopt, "marlune: " + *problem + ", and " + fallback + " " + FolderTrustText(trust) +
                                  ": a second copy is not kept out"};
    if (const std::string why = FolderDistrust(fallback); !why.empty())
        return {std::nullopt,
                "marlune: " + *problem + ", and " + fallback + ": " + why + ": a second copy is not kept out"};
    return {fallback, "marlune: " + *problem + ": the lock and socket are in " + fallback};
}

}  // namespace marlune
