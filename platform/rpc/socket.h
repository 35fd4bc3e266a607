// Unix domain stream sockets for calls between processes of one user.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <string>
#include <utility>

#include "platform/rpc/export.h"
#include "platform/win/types.h"

namespace hv::rpc {

class HV_RPC_EXPORT UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) Reset(std::exchange(o.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int Release() { return std::exchange(fd_, -1); }
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

// How long one send may block on a peer that does not read, before the connection is given
// up (SO_SNDTIMEO). The peer's reader never waits for anything else, so only a stuck or
// hostile peer reaches it.
inline constexpr int kSendTimeoutMs = 30000;

// Listens at path (replacing a stale socket file there). Returns an invalid fd and sets errno
// on failure.
HV_RPC_EXPORT UniqueFd ListenUnix(const std::string& path);
// Accepts one connection (blocking). Invalid fd on failure.
HV_RPC_EXPORT UniqueFd AcceptUnix(int listenFd);
// Connects to path. Invalid fd and errno on failure.
HV_RPC_EXPORT UniqueFd ConnectUnix(const std::string& path);
// Bounds a connected socket's sends by kSendTimeoutMs, as AcceptUnix and ConnectUnix do.
HV_RPC_EXPORT void SetSendTimeout(int fd);

// The uid and pid of the process at the other end (SO_PEERCRED).
HV_RPC_EXPORT bool PeerCredentials(int fd, uid_t* uid, pid_t* pid);
// True when the peer runs as this process's effective user.
HV_RPC_EXPORT bool PeerIsSameUser(int fd);
// The path the peer's listening socket was bound to, as it bound it; empty when it has none.
HV_RPC_EXPORT std::string PeerSocketPath(int fd);

// Sends all n bytes (MSG_NOSIGNAL, bounded by kSendTimeoutMs). False when the connection is
// gone or the bound was reached.
HV_RPC_EXPORT bool SendAll(int fd, const void* p, size_t n);
// The same for the n pieces of iov, in one gathered send where the socket takes them (iov is
// used up).
HV_RPC_EXPORT bool SendAllGathered(int fd, iovec* iov, size_t n);

}  // namespace hv::rpc
