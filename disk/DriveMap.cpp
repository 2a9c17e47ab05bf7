#include "disk/DriveMap.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "disk/DriveTable.h"

namespace marlune {
namespace {

constexpr char kFirstLetter = 'C';
constexpr char kLastLetter = 'I';
constexpr std::size_t kLetters = DriveTable.size();

constexpr std::string_view kBlanks = " \t\r";

std::string_view Trim(std::string_view s)
{
    s.remove_prefix(std::min(s.find_first_not_of(kBlanks), s.size()));
    return s.substr(0, s.find_last_not_of(kBlanks) + 1);
}

// Only paths that read back unchanged from a line of the file: absolute, no
// line break or NUL inside, nothing that trimming would take off the end.
bool FitsOneLine(std::string_view path)
{
    return path.starts_with('/') && kBlanks.find(path.back()) == std::string_view::npos &&
           path.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The parts between any of the separators, empty ones left out.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> out;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t stop = std::min(text.find_first_of(separators, start), text.size());
        if (stop > start)
            out.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return out;
}

// mountinfo writes space, tab, line feed and backslash as \ooo.
std::string UnescapeOctal(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            const char a = s[i + 1], b = s[i + 2], c = s[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

struct MountEntry {
    std::string device;  // "major:minor" of the filesystem
    std::string root;    // the directory of the filesystem shown at the mount point
    std::string mountPoint;
    std::string type;
    std::string source;
};

std::vector<MountEntry> ParseMountInfo(std::string_view text)
{
    std::vector<MountEntry> entries;
    for (const std::string_view line : Split(text, "\n")) {
        // Single spaces apart, as the kernel writes them.
        const std::vector<std::string_view> f = Split(line, " ");
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::size_t dash = 6;
        while (dash < f.size() && f[dash] != "-")
            ++dash;
        if (dash + 2 >= f.size())
            continue;
        entries.push_back({std::string(f[2]), UnescapeOctal(f[3]), UnescapeOctal(f[4]), std::string(f[dash + 1]),
                           UnescapeOctal(f[dash + 2])});
    }
    return entries;
}

// A filesystem on a disk or partition the user would call a drive: not a
// pseudo filesystem (their sources are names such as "tmpfs" or "proc"), not
// a disk image mounted through a loop device, not a read-only package image.
bool OnRealDevice(const MountEntry& e)
{
    // Containers bind single files of the host's disk into /etc; nothing in
    // the system's own folders is a drive.
    for (const std::string_view dir : {"/etc", "/proc", "/sys", "/dev"})
        if (e.mountPoint.starts_with(dir) && (e.mountPoint.size() == dir.size() || e.mountPoint[dir.size()] == '/'))
            return false;
    return e.source.starts_with("/dev/") && !e.source.starts_with("/dev/loop") && e.type != "squashfs" &&
           e.type != "erofs";
}

}  // namespace

DriveMounts ParseDriveMap(std::string_view text)
{
    DriveMounts mounts;
    // LF, CR LF and CR alone all end a line: editors write all three.
    for (std::string_view line : Split(text, "\r\n")) {
        line = Trim(line);
        if (line.size() < 2 || line.front() == '#' || line[1] != ':')
            continue;
        const char letter = UpperAscii(line[0]);
        if (letter < kFirstLetter || letter > kLastLetter)
            continue;
        const std::string_view path = Trim(line.substr(2));
        std::string& slot = mounts[static_cast<std::size_t>(letter - kFirstLetter)];
        if (slot.empty() && FitsOneLine(path))
            slot.assign(path);
    }
    return mounts;
}

std::string FormatDriveMap(const DriveMounts& mounts)
{
    std::string text =
        "# Marlune drives: one letter C: to I: a line, then the mount point it shows.\n"
        "# Edit freely; a letter whose path is not mounted reads -1.\n";
    for (std::size_t i = 0; i < kLetters; ++i)
        if (FitsOneLine(mounts[i]))
            text += std::string(DriveTable[i].text) + " " + mounts[i] + "\n";
    return text;
}

DriveMounts DefaultDriveMap(std::string_view mountinfo)
{
    const std::vector<MountEntry> entries = ParseMountInfo(mountinfo);

    // A later mount on the same point hides the earlier one.
    auto visible = [&](std::size_t i) {
        for (std::size_t j = i + 1; j < entries.size(); ++j)
            if (entries[j].mountPoint == entries[i].mountPoint)
                return false;
        return true;
    };

    std::string rootDevice;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].mountPoint == "/" && visible(i))
            rootDevice = entries[i].device;

    struct Pick {
        std::string device;
        std::size_t index;  // into entries
    };
    std::vector<Pick> picks;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MountEntry& e = entries[i];
        if (e.mountPoint == "/" || !visible(i) || !OnRealDevice(e) || !FitsOneLine(e.mountPoint))
            continue;
        if (e.device == rootDevice)
            continue;  // the same volume as C:
        const auto same = std::find_if(picks.begin(), picks.end(), [&](const Pick& p) { return p.device == e.device; });
        if (same == picks.end()) {
            if (picks.size() < kLetters - 1)
                picks.push_back({e.device, i});
        } else if (entries[same->index].root != "/" && e.root == "/") {
            // The device keeps its place; the mount of the whole filesystem
            // shows it better than a bind mount of one of its folders or files.
            same->index = i;
        }
    }

    DriveMounts mounts;
    mounts[0].push_back('/');  // C: is always the root
    for (std::size_t k = 0; k < picks.size(); ++k)
        mounts[k + 1] = entries[picks[k].index].mountPoint;
    return mounts;
}

std::string FormatDriveListing(const DriveMounts& mounts)
{
    std::string text;
    for (std::size_t i = 0; i < kLetters; ++i)
        text += std::string(DriveTable[i].text) + " " + (mounts[i].empty() ? "(not mapped)" : mounts[i]) + "\n";
    return text;
}

}  // namespace marlune
