// Descriptor plumbing of the simulators' transport threads: the pipe that wakes a thread to
// stop, bounded writes, and loopback sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hv::simcore {

// Bound of the wait for a peer or the line to take an answer; one that reads nothing loses it.
inline constexpr int kSendTimeoutMs = 1000;

class WakePipe {
public:
    WakePipe() = default;
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    bool Open(std::string* error);  // *error: "pipe: <reason>"
    int ReadFd() const { return fds_[0]; }
    void Wake();

private:
    int fds_[2] = {-1, -1};
};

// Socket of `type` (SOCK_STREAM listening, or SOCK_DGRAM) bound to 127.0.0.1:port, non-blocking
// and close-on-exec; port 0 takes a free one, *boundPort tells which. -1 with *error.
int BindLoopback(int type, int port, int* boundPort, std::string* error);

// All of a small answer to a socket (no SIGPIPE); false when the peer is gone or takes
// nothing for kSendTimeoutMs.
bool SendAll(int fd, const uint8_t* data, size_t len);

}  // namespace hv::simcore
