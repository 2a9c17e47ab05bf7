#include "app/InstanceLock_posix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace marlune {
namespace {

// The folder of a path too long for sun_path, opened to be reached through
// /proc/self/fd, whose name stays short; -1 for a path that fits.
int FolderIfLong(const std::string& path)
{
    if (path.size() < sizeof(sockaddr_un{}.sun_path))
        return -1;
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

class SocketAddress {
public:
    explicit SocketAddress(const std::string& path) : folder_(FolderIfLong(path))
    {
        address_.sun_family = AF_UNIX;
        std::string reach = path;
        if (folder_.get() >= 0) {
            const auto slash = path.find_last_of('/');
            reach = "/proc/self/fd/" + std::to_string(folder_.get()) + "/" +
                    (slash == std::string::npos ? path : path.substr(slash + 1));
        }
        valid_ = reach.size() < sizeof address_.sun_path;
        if (valid_)
            std::memcpy(address_.sun_path, reach.c_str(), reach.size() + 1);
    }
    bool valid() const noexcept { return valid_; }
    const sockaddr* get() const noexcept { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t size() const noexcept { return sizeof address_; }

private:
    FileDescriptor folder_;
    sockaddr_un address_{};
    bool valid_ = false;
};

// The listening socket's descriptor, or -1.
int Listen(const std::string& socketPath)
{
    const SocketAddress address(socketPath);
    if (!address.valid())
        return -1;
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return -1;
    // Left by a copy that crashed: nobody listens there, since the lock is ours.
    ::unlink(socketPath.c_str());
    if (::bind(fd.get(), address.get(), address.size()) != 0 || ::listen(fd.get(), 8) != 0)
        return -1;
    // Only this user may ask.
    ::chmod(socketPath.c_str(), 0600);
    return fd.release();
}

}  // namespace

InstanceLock::InstanceLock(int lock, int listener, std::string socketPath) noexcept
    : lock_(lock), listener_(listener), socketPath_(std::move(socketPath))
{
}

InstanceLock::~InstanceLock()
{
    // The socket goes while the lock still keeps the next copy from making its own.
    if (listener_.get() >= 0) {
        listener_.Close();
        ::unlink(socketPath_.c_str());
    }
}

int InstanceLock::TakeRequests() noexcept
{
    int taken = 0;
    if (listener_.get() < 0)
        return taken;
    for (;;) {
        const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return taken;
        }
        ::close(fd);
        ++taken;
    }
}

InstanceClaim InstanceClaim::Try(const std::string& lockPath, const std::string& socketPath)
{
    FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0)
        return {Outcome::Unguarded, nullptr};
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        return {errno == EWOULDBLOCK ? Outcome::Running : Outcome::Unguarded, nullptr};
    }
    const int listener = Listen(socketPath);
    return {Outcome::First, std::unique_ptr<InstanceLock>(new InstanceLock(lock.release(), listener, socketPath))};
}

bool AskRunningCopyToShow(const std::string& socketPath)
{
    const SocketAddress address(socketPath);
    if (!address.valid())
        return false;
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return false;
    while (::connect(fd.get(), address.get(), address.size()) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

InstanceStart ClaimOrHandOver(const std::string& lockPath, const std::string& socketPath,
                              std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        InstanceClaim claim = InstanceClaim::Try(lockPath, socketPath);
        if (claim.outcome != InstanceClaim::Outcome::Running)
            return {std::move(claim.lock), false};
        if (AskRunningCopyToShow(socketPath) || std::chrono::steady_clock::now() >= deadline)
            return {nullptr, true};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace marlune
