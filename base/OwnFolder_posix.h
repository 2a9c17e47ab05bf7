#pragma once
// A folder that only this user controls, for files that another account must
// neither read, replace nor plant: made mode 0700 when missing, and refused
// when it is a link, not a folder, someone else's or open to others' writes.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace marlune {

enum class FolderTrust {
    Own,      // a folder of this user's that no one else may write
    Missing,  // nothing there, and it could not be made
    Link,     // a symbolic link in its place
    NotAFolder,
    OtherOwner,
    OpenToOthers,  // group or others may write it
};

// What lstat says of the place, for the user uid.
FolderTrust JudgeOwnFolder(const struct stat& place, uid_t uid) noexcept;

// Makes the folder (not the ones above it) when missing and judges it.
FolderTrust MakeOwnFolder(const std::string& path, uid_t uid);

// Why a folder was refused, as the end of a sentence: "belongs to another account".
const char* FolderTrustText(FolderTrust trust) noexcept;

}  // namespace marlune
