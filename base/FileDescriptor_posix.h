#pragma once
// One open POSIX file descriptor, closed exactly once.

#include <unistd.h>

#include "base/UniqueResource.h"

namespace marlune {

namespace detail {
inline void CloseDescriptor(int fd) noexcept { ::close(fd); }
constexpr int NoDescriptor() noexcept { return -1; }
}  // namespace detail

using FileDescriptor = UniqueResource<int, &detail::CloseDescriptor, &detail::NoDescriptor>;

// Closes what fd holds and says whether the close succeeded: what was written
// through it counts as written only then. Nothing held is no failure.
inline bool CloseReporting(FileDescriptor& fd) noexcept
{
    const int held = fd.release();
    return held < 0 || ::close(held) == 0;
}

}  // namespace marlune
