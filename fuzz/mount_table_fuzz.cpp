// Arbitrary bytes as /proc/self/mountinfo, for the mapping written at first
// start. It never throws; C: is "/"; D: onwards are filled without a gap,
// each with a path a line of the drives file can hold (the mapping is written
// there and must read back), each the visible mount of a filesystem on a
// real device other than the root's, no device twice; a device with a whole
// mount is shown through it rather than through a bind mount of a folder;
// with fewer than six letters taken, no such device was passed over. The
// `--drives` listing is well formed.
//
// The table is read here a second, plainer way (lines, fields at single
// spaces, the part after the "-" field, \ooo escapes), which is enough to
// look every mapped path up.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disk/DriveMap.h"
#include "fuzz/DriveChecks.h"

namespace {

using namespace marlune;
using namespace marlune::fuzzing;

struct Mount {
    std::string device, root, point, type, source;
};

std::string Unescaped(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool octal = s[i] == '\\' && s.size() - i >= 4 && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
                           s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7';
        if (!octal) {
            out += s[i];
            continue;
        }
        out += static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0'));
        i += 3;
    }
    return out;
}

std::vector<Mount> ReadTable(std::string_view text)
{
    std::vector<Mount> table;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        std::vector<std::string_view> fields;
        std::size_t wordStart = lineStart;
        for (std::size_t i = lineStart; i <= lineEnd; ++i) {
            if (i < lineEnd && text[i] != ' ')
                continue;
            if (i > wordStart)
                fields.push_back(text.substr(wordStart, i - wordStart));
            wordStart = i + 1;
        }
        lineStart = lineEnd + 1;
        // Six fixed fields, then optional ones up to "-", then type and source.
        for (std::size_t dash = 6; dash + 2 < fields.size(); ++dash) {
            if (fields[dash] == "-") {
                table.push_back({std::string(fields[2]), Unescaped(fields[3]), Unescaped(fields[4]),
                                 std::string(fields[dash + 1]), Unescaped(fields[dash + 2])});
                break;
            }
        }
    }
    return table;
}

bool Visible(const std::vector<Mount>& table, std::size_t i)
{
    for (std::size_t j = i + 1; j < table.size(); ++j)
        if (table[j].point == table[i].point)
            return false;
    return true;
}

bool StartsWith(const std::string& s, std::string_view head) { return s.compare(0, head.size(), head) == 0; }

bool InSystemFolder(const std::string& point)
{
    for (std::string_view dir : {"/etc", "/proc", "/sys", "/dev"})
        if (StartsWith(point, dir) && (point.size() == dir.size() || point[dir.size()] == '/'))
            return true;
    return false;
}

// A visible mount that may stand for a drive, whatever letter it got.
bool Eligible(const std::vector<Mount>& table, std::size_t i, const std::string& rootDevice)
{
    const Mount& m = table[i];
    return Visible(table, i) && m.point != "/" && LineCanHold(m.point) && !InSystemFolder(m.point) &&
           StartsWith(m.source, "/dev/") && !StartsWith(m.source, "/dev/loop") && m.type != "squashfs" &&
           m.type != "erofs" && m.device != rootDevice;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const DriveMounts mounts = DefaultDriveMap(text);
    const std::vector<Mount> table = ReadTable(text);

    Check(mounts[0] == "/", "C: is not the root");
    std::string rootDevice;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].point == "/" && Visible(table, i))
            rootDevice = table[i].device;

    // Letter by letter: the entry its path stands for, the visible one.
    std::vector<std::size_t> shown;
    std::size_t letters = 1;
    while (letters < mounts.size() && !mounts[letters].empty())
        ++letters;
    for (std::size_t k = letters; k < mounts.size(); ++k)
        Check(mounts[k].empty(), "a gap between mapped letters");
    for (std::size_t k = 1; k < letters; ++k) {
        std::size_t found = table.size();
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table[i].point == mounts[k])
                found = i;
        Check(found < table.size(), "a letter's path is no mount point of the table");
        Check(Eligible(table, found, rootDevice), "a letter stands for a mount that is no drive");
        for (std::size_t earlier : shown)
            Check(table[earlier].device != table[found].device, "two letters for one device");
        shown.push_back(found);
    }

    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!Eligible(table, i, rootDevice))
            continue;
        const std::size_t* letter = nullptr;
        for (const std::size_t& s : shown)
            if (table[s].device == table[i].device)
                letter = &s;
        Check(letter != nullptr || letters == mounts.size(), "a drive was passed over with letters to spare");
        if (letter != nullptr && table[i].root == "/")
            Check(table[*letter].root == "/", "a device is shown by a bind mount beside its whole mount");
    }

    CheckReadsBack(mounts);
    CheckListing(mounts);
    return 0;
}
