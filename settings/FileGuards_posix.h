#pragma once

#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include "base/FileDescriptor_posix.h"

// What the POSIX file system checks before it touches a file: what lies
// there, who could have put it there, and who holds it. Internal to
// settings/FileSystem_posix.cpp and the open files it hands out.
namespace marlune::posix_files {

[[noreturn]] void ThrowErrno();

// Opened without waiting: a pipe with no writer, a terminal or a device in
// the file's place must not hold the program.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The write permission the file's mode gives this user: the owner's, the
// group's or everyone else's, whichever class the user falls in. Root passes
// every permission check, so this is the only way to see that the file says no.
bool ModeLetsMeWrite(const struct stat& st);

// Another instance holds the file for one save, a few milliseconds: that is
// waited out, so that a start does not take the overlap for a refusal and
// answer it with the defaults, and a save is not refused for it. A file held
// for longer is still refused.
bool LockSoon(int fd, int operation);

// Only a regular file is opened, looked at before and after.
FileDescriptor OpenRegular(const std::string& path, int flags, mode_t mode = 0);

// Nothing is read, made or replaced where another account could have put it
// or could change it: that folder is refused like a file without access.
void RefuseUntrustedFile(const std::string& path);
void RefuseUntrustedFolder(const std::string& folder);

}  // namespace marlune::posix_files
