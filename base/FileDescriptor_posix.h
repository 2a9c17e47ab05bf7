#pragma once
// One open POSIX file descriptor, closed exactly once.

#include <unistd.h>

namespace marlune {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    ~FileDescriptor() { Close(); }

    int get() const noexcept { return fd_; }
    // Hands the descriptor over; nothing is closed here any more.
    int release() noexcept
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Whether the close succeeded; what is still held counts as written only then.
    bool Close() noexcept
    {
        const int fd = release();
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

}  // namespace marlune
