#include "base/FolderTrust_posix.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <sys/stat.h>
#include <unistd.h>

namespace marlune {

std::string JudgeFolder(const FolderFacts& folder, uid_t me, bool inUse)
{
    if (!S_ISDIR(folder.mode))
        return "it is not a folder";
    if (folder.owner != me && folder.owner != 0)
        return "it belongs to another account";
    // Sticky: others may add entries of their own, but not touch mine. That
    // is enough on the way, never for the folder the files go in.
    if (!inUse && (folder.mode & S_ISVTX) != 0)
        return "";
    if ((folder.mode & S_IWOTH) != 0)
        return "it is writable by others";
    if ((folder.mode & S_IWGRP) != 0)
        return "it is writable by its group";
    return "";
}

namespace {

// As many links as the system itself follows.
constexpr int kMaxLinks = 40;

void PushParts(std::deque<std::string>& parts, const std::string& path)
{
    std::deque<std::string> front;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start)
            front.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    parts.insert(parts.begin(), front.begin(), front.end());
}

std::string ReadLink(const std::string& path)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    return n > 0 && static_cast<std::size_t>(n) < sizeof buffer ? std::string(buffer, static_cast<std::size_t>(n))
                                                                : std::string();
}

std::string Absolute(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? JoinPath(buffer, path) : "/" + path;
}

std::string Named(const std::string& failed, const std::string& asked, const std::string& why)
{
    // "it is ..." when the folder asked about is the one that failed.
    return failed == asked ? why : failed + why.substr(2);
}

}  // namespace

std::string FolderDistrust(const std::string& folder)
{
    const std::string asked = Absolute(folder);
    const uid_t me = ::geteuid();
    std::deque<std::string> parts;
    PushParts(parts, asked);
    std::string current = "/";
    int links = 0;
    struct stat st {};
    if (::stat("/", &st) == 0) {
        if (const std::string why = JudgeFolder({st.st_uid, st.st_mode}, me, parts.empty()); !why.empty())
            return Named("/", asked, why);
    }
    while (!parts.empty()) {
        const std::string name = parts.front();
        parts.pop_front();
        if (name == ".")
            continue;
        if (name == "..") {
            // current holds no link any more, so its parent is the real one.
            current = FolderOf(current);
            continue;
        }
        const std::string next = JoinPath(current, name);
        if (::lstat(next.c_str(), &st) != 0)
            return "";  // missing, or not to be looked into: using it fails anyway
        if (S_ISLNK(st.st_mode)) {
            // The link lies in current, which passed: only I or root made it.
            const std::string target = ReadLink(next);
            if (target.empty() || ++links > kMaxLinks)
                return "";
            if (target.front() == '/')
                current.assign(1, '/');  // not = "/": gcc 12 at -O3 warns of an overlap that cannot happen
            PushParts(parts, target);
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            return "";  // no folder at all: using it as one fails anyway
        if (const std::string why = JudgeFolder({st.st_uid, st.st_mode}, me, parts.empty()); !why.empty())
            return Named(next, asked, why);
        current = next;
    }
    return "";
}

std::string FileDistrust(const std::string& path, std::string* end)
{
    std::string file = Absolute(path);
    for (int links = 0; links <= kMaxLinks; ++links) {
        const std::string folder = FolderOf(file);
        if (const std::string why = FolderDistrust(folder); !why.empty())
            return folder + ": " + why;
        struct stat st {};
        const std::string target = ::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? ReadLink(file)
                                                                                          : std::string();
        if (target.empty()) {
            if (end)
                *end = file;
            return "";
        }
        file = target.front() == '/' ? target : JoinPath(folder, target);
    }
    if (end)
        end->clear();  // a loop: the system refuses it when the file is opened
    return "";
}

}  // namespace marlune
