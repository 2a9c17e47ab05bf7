#pragma once
// Whether this account may keep its files in a folder: nobody but this
// account and root can have put anything there, or change anything there or
// on the way to it. The same demand ssh makes of ~/.ssh. With it, the parts
// of a path that every walk along one takes.

#include <string>
#include <sys/types.h>

namespace marlune {

// The folder path lies in: "." for a bare name, "/" for a name in the root.
inline std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// The last part of path.
inline std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// name inside folder.
inline std::string JoinPath(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// What one folder on the way shows: its owner and its st_mode.
struct FolderFacts {
    uid_t owner = 0;
    mode_t mode = 0;
};

// The rule for one folder, for the account `me`: "" when it passes, else why
// not ("it belongs to another account", "it is writable by others", ...).
// Every folder must belong to me or to root and be writable by neither its
// group nor others. A folder above the one in use (`inUse` false) may also be
// a shared folder with the sticky bit that root or I own, as /tmp is: there
// nobody may rename or remove an entry of mine. The folder in use itself may
// not: anyone could put a file or a link of theirs into it.
std::string JudgeFolder(const FolderFacts& folder, uid_t me, bool inUse);

// The rule on the real folder at path and on every folder from / down to it,
// for this process's account. A symbolic link on the way is followed, and
// the folder holding it is judged like the rest. "" when the folder may be
// used (a part that does not exist yet, or is no folder, is no objection:
// using it fails anyway), else the reason, naming the folder that failed when
// it is not this one: "it is writable by others", "/srv is writable by its
// group".
std::string FolderDistrust(const std::string& folder);

// The same for a file: the folder it lies in, and when it is a symbolic link,
// the folder of every link on its chain. "" when the file may be used, else
// the folder and the reason, to follow "not using ":
// "/shared/cfg/marlune: it is writable by others". end, when given, receives
// where the chain of links ends (the file itself when it is no link), or ""
// when the chain runs round in a loop.
std::string FileDistrust(const std::string& path, std::string* end = nullptr);

}  // namespace marlune
