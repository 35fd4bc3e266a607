/*
 * Wraps POSIX IPv4 sockets so that callers get bounded waits and Windows Sockets error numbers. A
 * client checks and resolves its host, opens a socket, connects, then sends and receives on the
 * same descriptor. Connects and receives wait in poll together with an optional cancel descriptor,
 * while stream sends rely on the time-out set when the socket was opened. Most helpers leave their
 * failure in errno, which WsaError translates, so it has to be read before another system call
 * changes it.
 */
#include "servers/framework/net_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/win/sync.h"
#include "servers/common/app_utils.h"

namespace net {

LONG WsaError(int e) {
    switch (e) {
        case EPIPE:
        case ECONNABORTED:
            return kWsaEConnAborted;
        case ECONNRESET:
            return kWsaEConnReset;
        case ENOTCONN:
            return kWsaENotConn;
        // EAGAIN counts as a time-out because an expired SO_RCVTIMEO or SO_SNDTIMEO reports it,
        // and WaitReadable sets it when its span has passed.
        case EAGAIN:
        case ETIMEDOUT:
        case EINPROGRESS:
            return kWsaETimedOut;
        case ECONNREFUSED:
            return kWsaEConnRefused;
        case EFAULT:
            return kWsaEFault;
        case EBADF:
            return 10009;
        case EINVAL:
            return 10022;
        case EMFILE:
            return 10024;
        case EADDRINUSE:
            return 10048;
        case EADDRNOTAVAIL:
            return 10049;
        case ENETDOWN:
            return 10050;
        case ENETUNREACH:
            return 10051;
        case EHOSTUNREACH:
            return 10065;
        default:
            // A cancelled wait ends up here: ECANCELED is 125 on Linux, so it is reported as
            // 10125.
            return 10000 + e;
    }
}

std::string Trim(const std::string& s) {
    const char* blanks = " \t\r\n";
    const size_t b = s.find_first_not_of(blanks);
    // Text of blanks alone gives an empty string; without this exit the substr below would start
    // at npos and throw.
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

bool IsValidHost(const std::string& host) {
    if (host.empty() || host.size() > 255) return false;
    for (unsigned char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!ok) return false;
    }
    // The empty host was refused above, so front() has a character to look at.
    return host.front() != '-' && host.front() != '.';
}

bool IsValidPort(LONG port) {
    return port >= 1 && port <= 65535;
}

timeval ToTimeval(DWORD ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    // The remainder stays below one second, as a timeval requires: 2500 ms gives 2 s and 500000
    // µs.
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return tv;
}

bool ResolveIpv4(const std::string& host, in_addr* address, std::string* dotted) {
    in_addr found{};
    // Dotted text is converted without a resolver call; only other names go to getaddrinfo, which
    // may block for longer than any time-out given to this file's waits.
    if (::inet_pton(AF_INET, host.c_str(), &found) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* list = nullptr;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
        found = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr;
        ::freeaddrinfo(list);
    }
    if (address) *address = found;
    if (dotted) {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &found, text, sizeof text);
        *dotted = text;
    }
    return true;
}

sockaddr_in Ipv4Endpoint(const in_addr& address, LONG port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // The cast keeps the low 16 bits, so the port must have passed IsValidPort: 65537 would turn
    // into port 1.
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr = address;
    return to;
}

in_addr Ipv4FromBytes(const unsigned char* bytes) {
    in_addr address{};
    // The bytes are already in network order, so they are copied without swapping; memcpy also
    // puts no alignment demand on the source.
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

int OpenIpSocket(bool udp, DWORD timeoutMs, bool noDelay, int* error, const char** failure) {
    int e = 0;
    const char* f = nullptr;
    if (!error) error = &e;
    if (!failure) failure = &f;
    *error = 0;
    *failure = nullptr;
    const int s = ::socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    if (s < 0) {
        *error = errno;
        *failure = "Failed to create a socket. Socket Error: %d";
        return -1;
    }
    // errno is saved before close, which may overwrite it. Every failure after the socket exists
    // has to leave through here, or the descriptor leaks.
    auto fail = [&](const char* line) {
        *error = errno;
        *failure = line;
        ::close(s);
        return -1;
    };
    const int one = 1;
    if (!udp) {
        linger l{0, 0};
        if (::setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0)
            return fail("Failed setting socket don't linger option. Socket Error: %d");
    }
    if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        return fail("Failed setting socket reuse address option. Socket Error: %d");
    if (!udp && noDelay && ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
        return fail("Failed setting socket tcp nodelay option. Socket Error: %d");
    // A timeoutMs of 0 gives a zero timeval, which the socket options take as no time-out at all.
    const timeval tv = ToTimeval(timeoutMs);
    if (::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
        return fail("Failed setting socket send timeout option. Socket Error: %d");
    if (::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        return fail("Failed setting socket receive timeout option. Socket Error: %d");
    return s;
}

// Non-blocking, so that neither Set nor Clear can hang. If eventfd fails the descriptor is -1: Set
// then does nothing, IsSet answers false and waits run without cancel.
CancelSignal::CancelSignal() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CancelSignal::~CancelSignal() {
    if (m_fd >= 0) ::close(m_fd);
}

void CancelSignal::Set() {
    const uint64_t one = 1;
    if (m_fd >= 0) (void)!::write(m_fd, &one, sizeof one);
}

void CancelSignal::Clear() {
    // One read resets the whole counter, so a single Clear undoes any number of Set calls.
    uint64_t value = 0;
    if (m_fd >= 0) (void)!::read(m_fd, &value, sizeof value);
}

bool CancelSignal::IsSet() const {
    pollfd p{m_fd, POLLIN, 0};
    return m_fd >= 0 && ::poll(&p, 1, 0) > 0;
}

namespace {

// poll on the socket and, when given, the cancel descriptor; -2 when cancel is set.
int PollWithCancel(pollfd socket, DWORD ms, const CancelSignal* cancel, short* revents) {
    pollfd p[2] = {socket, {cancel ? cancel->Fd() : -1, POLLIN, 0}};
    // The cap keeps the value positive as an int; a negative time-out would make poll wait
    // forever.
    const int r = ::poll(p, cancel && cancel->Fd() >= 0 ? 2 : 1,
                         static_cast<int>(std::min<DWORD>(ms, 0x7FFFFFFF)));
    // Cancel wins even when the socket is ready too. The event is not read here, so it goes on
    // ending waits until Clear.
    if (r > 0 && (p[1].revents & POLLIN)) {
        errno = ECANCELED;
        return -2;
    }
    if (revents) *revents = p[0].revents;
    return r;
}

}  // namespace

// The socket is never closed here. After a time-out or cancel the attempt may still be under way
// on it, and closing it is up to the caller.
ConnectStep ConnectWithin(int socket, const sockaddr_in& to, DWORD timeoutMs, int* error,
                          const CancelSignal* cancel) {
    int e = 0;
    if (!error) error = &e;
    *error = 0;
    const int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) {
        *error = errno;
        return ConnectStep::kNonBlocking;
    }
    bool pending = false;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        // An interrupted connect goes on in the background, so EINTR is waited for like
        // EINPROGRESS; calling connect again would not restart it.
        if (errno != EINPROGRESS && errno != EINTR) {
            *error = errno;
            ::fcntl(socket, F_SETFL, flags);
            return ConnectStep::kConnect;
        }
        pending = true;
    }
    // Blocking mode comes back before the wait, since poll needs no non-blocking socket; the exits
    // below then have nothing to restore.
    if (::fcntl(socket, F_SETFL, flags) != 0) {
        *error = errno;
        return ConnectStep::kBlocking;
    }
    if (!pending) return ConnectStep::kConnected;
    // The deadline holds across interrupted waits.
    const DWORD start = GetTickCount();
    pollfd p{socket, POLLOUT | POLLIN, 0};
    int r;
    for (;;) {
        const DWORD elapsed = TickDiff(GetTickCount(), start);
        // With 3000 ms allowed and 1200 gone, 1800 are left. At 0 poll still looks once, so an
        // outcome already there is not missed.
        const DWORD left = elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
        r = PollWithCancel(p, left, cancel, &p.revents);
        if (r >= 0 || r == -2 || errno != EINTR) break;
    }
    if (r == -2) {
        *error = ECANCELED;
        return ConnectStep::kWait;
    }
    if (r < 0) {
        *error = errno;
        return ConnectStep::kWait;
    }
    if (r == 0) {
        *error = ETIMEDOUT;
        return ConnectStep::kWaitTimedOut;
    }
    int soError = 0;
    socklen_t soLength = sizeof soError;
    ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &soError, &soLength);
    // A failed connect also makes the socket writable, so readiness alone proves nothing; SO_ERROR
    // tells whether the connection stands.
    if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) || soError != 0 ||
        !(p.revents & (POLLOUT | POLLIN))) {
        *error = soError ? soError : ENOTCONN;
        return ConnectStep::kNotConnected;
    }
    return ConnectStep::kConnected;
}

// The caller passes the start tick, so several calls can share one deadline.
bool WaitReadable(int socket, DWORD start, DWORD span, const CancelSignal* cancel) {
    for (;;) {
        const DWORD elapsed = TickDiff(GetTickCount(), start);
        // Once the span has passed the answer is false even if data is waiting; a span of 0 never
        // looks at the socket.
        if (elapsed >= span) {
            errno = EAGAIN;
            return false;
        }
        const DWORD left = span - elapsed;
        const int r = PollWithCancel(pollfd{socket, POLLIN, 0}, left, cancel, nullptr);
        if (r == -2) return false;
        // An error or hang-up also counts as readable; the receive that follows reports it.
        if (r > 0) return true;
        if (r == 0) {
            errno = EAGAIN;
            return false;
        }
        if (errno != EINTR) return false;
    }
}

// A false answer may come after part of the bytes went out, so sending the whole message again
// could repeat its beginning. Each send has its own time-out; there is no deadline for the total.
bool SendAll(int socket, const BYTE* bytes, int length) {
    int done = 0;
    while (done < length) {
        const ssize_t n =
            ::send(socket, bytes + done, static_cast<size_t>(length - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ECONNABORTED;
            return false;
        }
        done += static_cast<int>(n);
    }
    return true;
}

bool SendDatagram(int socket, const sockaddr_in& to, const BYTE* bytes, int length) {
    ssize_t n;
    do {
        n = ::sendto(socket, bytes, static_cast<size_t>(length), MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } while (n < 0 && errno == EINTR);
    if (n >= 0 && n != length) errno = EMSGSIZE;
    return n == length;
}

bool ReceiveDatagramFrom(int socket, const in_addr& from, DWORD start, DWORD span, BYTE* buffer,
                         int capacity, int* length, LONG* port, LONG* error,
                         const CancelSignal* cancel, LONG onlyPort) {
    for (;;) {
        // Each turn measures from the same start, so a stream of datagrams from other senders
        // cannot stretch the deadline.
        if (!WaitReadable(socket, start, span, cancel)) {
            *error = WsaError(errno);
            return false;
        }
        sockaddr_in sender{};
        socklen_t senderLength = sizeof sender;
        // A datagram longer than capacity is cut and its rest is lost; length then equals
        // capacity.
        const ssize_t n = ::recvfrom(socket, buffer, static_cast<size_t>(capacity), 0,
                                     reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = WsaError(errno);
            return false;
        }
        if (senderLength < sizeof sender || sender.sin_addr.s_addr != from.s_addr) continue;
        if (onlyPort != 0 && ntohs(sender.sin_port) != onlyPort) continue;
        if (port) *port = ntohs(sender.sin_port);
        *length = static_cast<int>(n);
        return true;
    }
}

void Discard(int socket, int count, DWORD start, DWORD span, const CancelSignal* cancel) {
    while (count > 0 && WaitReadable(socket, start, span, cancel)) {
        BYTE sink[256];
        // Asking for no more than count leaves later bytes in the stream: 600 are read away as at
        // most 256, 256 and 88.
        const ssize_t n =
            ::recv(socket, sink, static_cast<size_t>(std::min<int>(count, sizeof sink)), 0);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
        if (n > 0) count -= static_cast<int>(n);
    }
}

}  // namespace net
