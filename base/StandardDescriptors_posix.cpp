#include "base/StandardDescriptors_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace marlune {

void OpenMissingStandardDescriptors() noexcept
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is fd itself, since those below it are open.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd)
            ::close(opened);
    }
}

int SpareDescriptors() noexcept
{
    // Taken and given back: the limit alone does not say how many are in use.
    int taken[kDescriptorsToStart];
    int count = 0;
    while (count < kDescriptorsToStart && (taken[count] = ::fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0)
        ++count;
    for (int i = 0; i < count; ++i)
        ::close(taken[i]);
    return count;
}

}  // namespace marlune
