/*
 * Opens non-blocking descriptors for threads that wait in poll. Errors come back as text built
 * from errno, while SendAll reports only success or failure.
 */
#include "testing/simcore/fdio.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hv::simcore {

WakePipe::~WakePipe() {
    for (int fd : fds_)
        if (fd >= 0) ::close(fd);
}

bool WakePipe::Open(std::string* error) {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) == 0) return true;
    if (error) *error = std::string("pipe: ") + std::strerror(errno);
    return false;
}

void WakePipe::Wake() {
    // Until Open succeeds both ends are -1 and waking does nothing.
    if (fds_[1] < 0) return;
    // The value is irrelevant: an unread byte makes ReadFd readable. A write refused by a full
    // pipe loses nothing, as the reader already has bytes waiting.
    const char c = 0;
    (void)!::write(fds_[1], &c, 1);
}

int BindLoopback(int type, int port, int* boundPort, std::string* error) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 8) != 0)) {
        *error = "bind 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    // Asking the socket gives the real port even when 0 was requested.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *boundPort = ntohs(a.sin_port);
    return fd;
}

bool SendAll(int fd, const uint8_t* data, size_t len) {
    size_t done = 0;
    while (done < len) {
        const ssize_t n = ::send(fd, data + done, len - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        // EAGAIN and EINTR fall through to the poll. Its timeout starts anew at each wait, so a
        // slow peer that keeps taking bytes may exceed kSendTimeoutMs in total.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, kSendTimeoutMs) <= 0) return false;
    }
    return true;
}

}  // namespace hv::simcore
