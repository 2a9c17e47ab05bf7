/*
 * Carries out file reads and writes on an owned descriptor and reports failures through
 * ThrowErrno. PosixFile works at the descriptor's own position, so its calls follow one another
 * through the file. PosixInPlaceFile does everything in one call: reserve, write from offset zero,
 * cut to length, sync, close.
 */
#include "settings/PosixFiles_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "base/Exceptions.h"
#include "settings/FileGuards_posix.h"

namespace marlune::posix_files {

std::size_t PosixFile::Read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd_.get(), buffer, size);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            ThrowErrno();
    }
}

void PosixFile::Write(const char* data, std::size_t size)
{
    // write may take only part of the data; the loop sends the rest.
    while (size > 0) {
        const ssize_t n = ::write(fd_.get(), data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno();
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void PosixFile::Flush()
{
    if (::fsync(fd_.get()) != 0 && errno != EINVAL)
        ThrowErrno();
}

void PosixFile::Close()
{
    if (!CloseReporting(fd_))
        ThrowErrno();
}

void PosixInPlaceFile::Overwrite(const std::string& bytes)
{
    const off_t size = static_cast<off_t>(bytes.size());
    // Room first: on a full disk a longer file must not stop halfway.
    // A file system that cannot reserve space says so, and then the
    // write itself is the only test.
    if (size > 0 && ::fallocate(fd_.get(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 && (errno == ENOSPC || errno == EDQUOT))
        ThrowErrno();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno();
        }
        // Without this a write that takes nothing would loop forever.
        if (n == 0)
            throw InOutError(kDiskFull);
        done += static_cast<std::size_t>(n);
    }
    // Cut only after the new bytes are in: 40 bytes over an old 60 leave 20 stale ones until here.
    if (::ftruncate(fd_.get(), size) != 0)
        ThrowErrno();
    if (::fsync(fd_.get()) != 0 && errno != EINVAL)
        ThrowErrno();
    if (!CloseReporting(fd_))
        ThrowErrno();
}

}  // namespace marlune::posix_files
