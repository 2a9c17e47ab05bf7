#pragma once
// What every drive mapping must satisfy, however it was made: the checks the
// drives-file and mount-table fuzz targets share. Written from the file's
// rules (a line is "L: path", blanks around the path are trimmed, CR and LF
// end a line), not from the parser's code, so that the two can disagree.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "disk/DriveMap.h"

namespace marlune::fuzzing {

[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
}

inline void Check(bool ok, const char* what)
{
    if (!ok)
        Fail(what);
}

// A path one line of the drives file can carry and give back unchanged:
// absolute, no line end or NUL inside, no blank at its end for the trim to take.
inline bool LineCanHold(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    for (char c : path)
        if (c == '\n' || c == '\r' || c == '\0')
            return false;
    const char last = path.back();
    return last != ' ' && last != '\t';
}

// Seven lines, "C: " to "I: " in order, each the letter's path or
// "(not mapped)", and no line break anywhere else.
inline void CheckListing(const DriveMounts& mounts)
{
    const std::string listing = FormatDriveListing(mounts);
    std::size_t at = 0;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const std::size_t end = listing.find('\n', at);
        Check(end != std::string::npos, "listing: a letter's line is missing");
        const std::string line = listing.substr(at, end - at);
        const std::string head = std::string(1, static_cast<char>('C' + i)) + ": ";
        Check(line.rfind(head, 0) == 0, "listing: a line does not start with its letter");
        Check(line.substr(head.size()) == (mounts[i].empty() ? "(not mapped)" : mounts[i]),
              "listing: a line does not show the letter's path");
        at = end + 1;
    }
    Check(at == listing.size(), "listing: text after the last letter");
}

// Written to the drives file and read back, a mapping of paths a line can
// hold comes back as it was; and the text written is the same the second time.
inline void CheckReadsBack(const DriveMounts& mounts)
{
    const std::string text = FormatDriveMap(mounts);
    const DriveMounts back = ParseDriveMap(text);
    Check(back == mounts, "the drives file written reads back as another mapping");
    Check(FormatDriveMap(back) == text, "the drives file is written differently the second time");
}

}  // namespace marlune::fuzzing
