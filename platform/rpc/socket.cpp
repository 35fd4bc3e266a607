/*
 * Turns paths into Unix stream sockets, identifies the peer, and sends whole buffers. ListenUnix
 * and ConnectUnix both build their address with MakeAddress, so an unusable path fails before any
 * socket exists. Descriptors are held in UniqueFd, so an early return closes what was opened. Both
 * accepted and connecting sockets get the send bound before a caller sees them.
 */
#include "platform/rpc/socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hv::rpc {

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

namespace {

bool MakeAddress(const std::string& path, sockaddr_un* addr, socklen_t* len) {
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    // Linux gives sun_path 108 bytes, so 107 characters plus the terminator fit. An empty path is
    // refused too: a leading NUL byte would select the abstract namespace.
    if (path.empty() || path.size() >= sizeof(addr->sun_path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

}  // namespace

void SetSendTimeout(int fd) {
    timeval tv{};
    tv.tv_sec = kSendTimeoutMs / 1000;
    tv.tv_usec = (kSendTimeoutMs % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

UniqueFd ListenUnix(const std::string& path) {
    sockaddr_un addr;
    socklen_t len = 0;
    if (!MakeAddress(path, &addr, &len)) return {};
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return {};
    const auto bind = [&] { return ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), len); };
    if (bind() != 0) {
        // Whatever is there already: only a socket nobody answers on may be replaced.
        struct stat st {};
        if (errno != EADDRINUSE || ::lstat(path.c_str(), &st) != 0) return {};
        // lstat does not follow links, so a symbolic link here is refused with EEXIST, whatever it
        // points to.
        if (!S_ISSOCK(st.st_mode)) {
            errno = EEXIST;
            return {};
        }
        // A socket file outlives the process that bound it, so EADDRINUSE alone does not show that
        // a server is live; a successful connect does.
        UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (probe && ::connect(probe.get(), reinterpret_cast<sockaddr*>(&addr), len) == 0) {
            errno = EADDRINUSE;
            return {};
        }
        ::unlink(path.c_str());
        if (bind() != 0) return {};
    }
    if (::listen(fd.get(), 64) != 0) return {};
    return fd;
}

UniqueFd AcceptUnix(int listenFd) {
    for (;;) {
        const int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
            SetSendTimeout(c);
            return UniqueFd(c);
        }
        // ECONNABORTED concerns one client that left the queue, not the listening socket, so the
        // loop takes the next one.
        if (errno != EINTR && errno != ECONNABORTED) return {};
    }
}

UniqueFd ConnectUnix(const std::string& path) {
    sockaddr_un addr;
    socklen_t len = 0;
    if (!MakeAddress(path, &addr, &len)) return {};
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return {};
    // The send bound also bounds connect, which waits while a server's backlog is full.
    SetSendTimeout(fd.get());
    for (;;) {
        if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), len) == 0) break;
        if (errno != EINTR) return {};
    }
    return fd;
}

bool PeerCredentials(int fd, uid_t* uid, pid_t* pid) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    // The kernel recorded these credentials when the connection was set up, so the pid may belong
    // to a process that has ended since.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    if (uid) *uid = cred.uid;
    if (pid) *pid = cred.pid;
    return true;
}

bool PeerIsSameUser(int fd) {
    uid_t uid = 0;
    return PeerCredentials(fd, &uid, nullptr) && uid == ::geteuid();
}

std::string PeerSocketPath(int fd) {
    sockaddr_un addr{};
    socklen_t len = sizeof(addr);
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        len <= offsetof(sockaddr_un, sun_path) || addr.sun_path[0] == 0)
        return {};
    // The length is bounded by what the kernel returned, as a terminator is not guaranteed.
    return std::string(addr.sun_path,
                       ::strnlen(addr.sun_path, len - offsetof(sockaddr_un, sun_path)));
}

// The bound applies to each send, not to the whole buffer. After false, part of the data may
// already have gone out.
bool SendAll(int fd, const void* p, size_t n) {
    const auto* b = static_cast<const char*>(p);
    while (n > 0) {
        const ssize_t w = ::send(fd, b, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;  // EPIPE, ECONNRESET, EAGAIN after the send bound ...
        }
        b += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool SendAllGathered(int fd, iovec* iov, size_t n) {
    while (n > 0) {
        msghdr m{};
        m.msg_iov = iov;
        m.msg_iovlen = n;
        const ssize_t w = ::sendmsg(fd, &m, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        size_t left = size_t(w);
        // With pieces of 4 and 10 bytes and 6 sent, the first is skipped and the second resumes 2
        // bytes in with 8 left. Empty pieces are skipped even when left is 0.
        while (n > 0 && left >= iov->iov_len) {
            left -= iov->iov_len;
            ++iov;
            --n;
        }
        if (n > 0) {
            iov->iov_base = static_cast<char*>(iov->iov_base) + left;
            iov->iov_len -= left;
        }
    }
    return true;
}

}  // namespace hv::rpc
