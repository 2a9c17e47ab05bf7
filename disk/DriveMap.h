#pragma once
// Linux has no drive letters: a small text file maps C: to I: onto mount
// points, one "D: /home" a line. These are its rules, without any I/O.

#include <array>
#include <string>
#include <string_view>

namespace marlune {

using DriveMounts = std::array<std::string, 7>;  // C: .. I:, empty = not mapped

// Reads the file's text. Tolerant of hand edits: blank lines, "#" comments,
// CR LF, lower-case letters and blanks around the parts are accepted; a line
// naming no letter C: to I:, or no absolute path, is ignored; of two lines
// for the same letter the first counts. Never throws.
DriveMounts ParseDriveMap(std::string_view text);

// The file's text: a comment saying how to edit it, then one line per mapped
// letter in letter order, each ended by LF.
std::string FormatDriveMap(const DriveMounts& mounts);

// The mapping written at first start, from the text of /proc/self/mountinfo:
// C: is "/", then D: onwards take, in mount order, up to six other visible
// filesystems on a real block device, one per device. Pseudo filesystems,
// further mounts of a device already taken (bind mounts, btrfs subvolumes),
// the root's device, and squashfs or loop images are left out.
DriveMounts DefaultDriveMap(std::string_view mountinfo);

// What `marlune --drives` prints: every letter with its mount point, or
// "(not mapped)".
std::string FormatDriveListing(const DriveMounts& mounts);

}  // namespace marlune
