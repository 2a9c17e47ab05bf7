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

}  // namespace marlune
