#include "app/InstanceLock_posix.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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

// Takes away what stands at path without following it. A folder that is not
// empty cannot be removed in one step, so it is moved aside under a name of
// this process's own.
void ClearPlace(const std::string& path)
{
    struct stat place {};
    if (::lstat(path.c_str(), &place) != 0)
        return;
    if (!S_ISDIR(place.st_mode)) {
        ::unlink(path.c_str());
    } else if (::rmdir(path.c_str()) != 0) {
        ::rename(path.c_str(), (path + ".in-the-way." + std::to_string(::getpid())).c_str());
    }
}

// Whether the open file fd is still the one at path: a copy that ended may
// have removed it, and another start made a new one there.
bool StillAt(int fd, const std::string& path)
{
    struct stat held {};
    struct stat place {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &place) == 0 && held.st_dev == place.st_dev &&
           held.st_ino == place.st_ino;
}

// The listening socket's descriptor, or -1.
int Listen(const std::string& socketPath)
{
    const SocketAddress address(socketPath);
    if (!address.valid())
        return -1;
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return -1;
    // Left by a copy that crashed, or put there by mistake: nobody listens
    // there, since the lock is ours.
    ClearPlace(socketPath);
    if (::bind(fd.get(), address.get(), address.size()) != 0 || ::listen(fd.get(), 8) != 0)
        return -1;
    // Only this user may ask.
    ::chmod(socketPath.c_str(), 0600);
    return fd.release();
}

// Tells a later start who holds the lock, for its message when this copy is stuck.
void WritePid(int fd)
{
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, text.data(), text.size(), 0);
}

}  // namespace

InstanceLock::InstanceLock(int lock, int listener, std::string lockPath, std::string socketPath) noexcept
    : lock_(lock), listener_(listener), lockPath_(std::move(lockPath)), socketPath_(std::move(socketPath))
{
}

InstanceLock::~InstanceLock()
{
    // Both go while the lock still keeps the next copy from making its own; a
    // start that opened the lock file before it went sees that it is no
    // longer the one in place and opens the new one.
    if (listener_.get() >= 0) {
        listener_.reset();
        ::unlink(socketPath_.c_str());
    }
    if (StillAt(lock_.get(), lockPath_))
        ::unlink(lockPath_.c_str());
}

int InstanceLock::TakeRequests() noexcept
{
    int taken = 0;
    if (listener_.get() < 0)
        return taken;
    for (;;) {
        FileDescriptor fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (fd.get() < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return taken;
        }
        // An asker that gave up meanwhile is gone: its request is not shown.
        static constexpr char kAnswer = 'y';
        if (::send(fd.get(), &kAnswer, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
            ++taken;
    }
}

InstanceClaim InstanceClaim::Try(const std::string& lockPath, const std::string& socketPath)
{
    // Each round clears one thing in the way or loses one race with a copy
    // that ended; a few are plenty.
    for (int round = 0; round < 4; ++round) {
        FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
        if (lock.get() < 0) {
            const int error = errno;
            struct stat place {};
            if (::lstat(lockPath.c_str(), &place) != 0)
                return {Outcome::Unguarded, nullptr};
            // A lock file in place now: another start cleared the way first.
            if (S_ISREG(place.st_mode)) {
                if (error == ELOOP || error == EISDIR || error == ENXIO)
                    continue;
                return {Outcome::Unguarded, nullptr};
            }
            ClearPlace(lockPath);
            continue;
        }
        struct stat held {};
        if (::fstat(lock.get(), &held) != 0 || !S_ISREG(held.st_mode)) {
            ClearPlace(lockPath);  // a FIFO, opened without waiting
            continue;
        }
        int locked;
        while ((locked = ::flock(lock.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked != 0)
            return {errno == EWOULDBLOCK ? Outcome::Running : Outcome::Unguarded, nullptr};
        if (!StillAt(lock.get(), lockPath))
            continue;
        WritePid(lock.get());
        const int listener = Listen(socketPath);
        return {Outcome::First,
                std::unique_ptr<InstanceLock>(new InstanceLock(lock.release(), listener, lockPath, socketPath))};
    }
    return {Outcome::Unguarded, nullptr};
}

AskOutcome AskRunningCopyToShow(const std::string& socketPath, std::chrono::steady_clock::time_point deadline)
{
    // connect() would follow a link: only a socket of this user's is asked.
    struct stat place {};
    if (::lstat(socketPath.c_str(), &place) != 0 || !S_ISSOCK(place.st_mode) || place.st_uid != ::geteuid())
        return AskOutcome::NoListener;
    const SocketAddress address(socketPath);
    if (!address.valid())
        return AskOutcome::NoListener;
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return AskOutcome::NoListener;
    while (::connect(fd.get(), address.get(), address.size()) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EISCONN)  // by the call that was interrupted
            break;
        // A full queue: a copy that takes no requests at the moment.
        if (errno == EAGAIN || errno == EINPROGRESS)
            return AskOutcome::NoAnswer;
        return AskOutcome::NoListener;
    }
    using std::chrono::milliseconds;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return AskOutcome::NoAnswer;
        pollfd wait{fd.get(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()) + 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return AskOutcome::NoAnswer;
        char answer = 0;
        const ssize_t got = ::recv(fd.get(), &answer, 1, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return got == 1 ? AskOutcome::Answered : AskOutcome::NoAnswer;
    }
}

pid_t RunningCopyPid(const std::string& lockPath)
{
    FileDescriptor fd(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    char text[24] = {};
    if (fd.get() < 0 || ::read(fd.get(), text, sizeof text - 1) <= 0)
        return 0;
    long pid = 0;
    for (const char* p = text; *p >= '0' && *p <= '9' && pid < 1'000'000'000; ++p)
        pid = pid * 10 + (*p - '0');
    return static_cast<pid_t>(pid);
}

InstanceStart ClaimOrHandOver(const std::string& lockPath, const std::string& socketPath,
                              std::chrono::milliseconds patience)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + patience;
    for (;;) {
        InstanceClaim claim = InstanceClaim::Try(lockPath, socketPath);
        if (claim.outcome != InstanceClaim::Outcome::Running)
            return {InstanceStart::Outcome::Run, std::move(claim.lock), 0};
        if (AskRunningCopyToShow(socketPath, deadline) == AskOutcome::Answered)
            return {InstanceStart::Outcome::HandedOver, nullptr, 0};
        const auto now = Clock::now();
        if (now >= deadline)
            return {InstanceStart::Outcome::NoAnswer, nullptr, RunningCopyPid(lockPath)};
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(20), deadline - now));
    }
}

void RemoveLegacyInstanceFiles(const std::string& lockPath, const std::string& socketPath, uid_t uid)
{
    FileDescriptor lock(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (lock.get() >= 0) {
        struct stat held {};
        if (::fstat(lock.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != uid)
            return;
        // Held: a copy of that version runs and still uses both.
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
            return;
        if (StillAt(lock.get(), lockPath))
            ::unlink(lockPath.c_str());
    } else if (errno != ENOENT) {
        return;  // something else in its place: not ours to judge
    }
    struct stat place {};
    if (::lstat(socketPath.c_str(), &place) == 0 && S_ISSOCK(place.st_mode) && place.st_uid == uid)
        ::unlink(socketPath.c_str());
}

}  // namespace marlune
