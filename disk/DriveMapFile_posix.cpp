#include "disk/DriveMapFile.h"

#include <cstdio>

#include "base/ConfigHome_posix.h"
#include "base/FolderTrust_posix.h"
#include "settings/FileSystem_posix.h"

namespace marlune {
namespace {

// Far above any hand-written mapping or mount table; a runaway file is read
// only this far.
constexpr std::size_t kMaxBytes = 4u << 20;

DriveMounts MountedDefaults(PosixFileSystem& fs)
{
    std::string mountinfo;
    try {
        mountinfo = ReadSmallFile(*fs.OpenRead("/proc/self/mountinfo"), kMaxBytes);
    } catch (const InOutError&) {
    }
    return DefaultDriveMap(mountinfo);
}

}  // namespace

std::string DriveMapPath()
{
    const std::string home = ConfigHome();
    return home.empty() ? std::string() : home + "/marlune/drives";
}

DriveMounts LoadOrCreateDriveMap()
{
    try {
        PosixFileSystem fs;
        const std::string path = DriveMapPath();
        // A drives file that another account could have put or changed is
        // neither read nor written; the start says which folder and why.
        if (path.empty() || !FileDistrust(path).empty())
            return MountedDefaults(fs);
        try {
            return ParseDriveMap(ReadSmallFile(*fs.OpenRead(path), kMaxBytes));
        } catch (const PosixFileError& e) {
            // Only a missing file is written: one that is there but cannot be
            // read stays as the user left it, and one line says why, so that
            // a user who wonders where D: went finds out.
            if (e.ErrorCode() != 2) {
                std::fprintf(stderr,
                             "marlune: cannot read the drives file %s (%s); the drives come from the mount table\n",
                             path.c_str(), e.Reason());
                return MountedDefaults(fs);
            }
        }
        const DriveMounts mounts = MountedDefaults(fs);
        try {
            fs.CreateFolder(FolderOf(path));
            WriteWholeFile(fs, path, FormatDriveMap(mounts));
        } catch (const InOutError&) {
            // Not kept: the next start writes it.
        }
        return mounts;
    } catch (...) {
        // Out of memory while building strings: C: on the root still works
        // (a one-character string needs no allocation).
        DriveMounts mounts;
        mounts[0].push_back('/');
        return mounts;
    }
}

}  // namespace marlune
