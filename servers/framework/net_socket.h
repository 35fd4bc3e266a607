// The POSIX socket helpers that the servers' TCP/UDP clients share in place of Windows Sockets:
// socket errors in their Windows Sockets numbers, the checks on a host and port from the
// channel settings, IPv4 resolution, socket set-up, a connect bounded in time, and sends and
// receives bounded by a deadline. Every helper works on the caller's descriptor only and keeps
// no state, so a client may call them from whichever thread owns its socket.
#pragma once

#include <netinet/in.h>
#include <sys/time.h>

#include <string>

#include "platform/win/types.h"

namespace net {

// The Windows Sockets numbers the channels and their logs report.
enum : LONG {
    kWsaEFault = 10014,
    kWsaEConnAborted = 10053,
    kWsaEConnReset = 10054,
    kWsaENotConn = 10057,
    kWsaETimedOut = 10060,
    kWsaEConnRefused = 10061,
};

// The Windows Sockets number for an errno; 10000 + errno for one without its own.
LONG WsaError(int error);

// The text without blanks, tabs and line ends on either side.
std::string Trim(const std::string& text);

// A host as the channel settings give it: letters, digits, '.', '-' and '_', at most 255
// characters, not starting with '-' or '.'; a port of 1 to 65535.
bool IsValidHost(const std::string& host);
bool IsValidPort(LONG port);

timeval ToTimeval(DWORD ms);

// A dotted IPv4 address as it stands, else the first IPv4 address of a host name. dotted (may
// be null) receives the address in dotted form. False when the host does not resolve.
bool ResolveIpv4(const std::string& host, in_addr* address, std::string* dotted);

sockaddr_in Ipv4Endpoint(const in_addr& address, LONG port);
// The address from its four bytes in network order.
in_addr Ipv4FromBytes(const unsigned char* bytes);

// A TCP (don't linger) or UDP socket, reusing its address, with send and receive time-outs of
// timeoutMs and, for TCP when noDelay is set, no Nagle delay. -1 on failure, with the errno in
// error and in failure the log line of the step that failed (a format with one %d for the
// socket error); the descriptor is closed then.
int OpenIpSocket(bool udp, DWORD timeoutMs, bool noDelay, int* error, const char** failure);

// Where a bounded connect stopped.
enum class ConnectStep {
    kConnected,
    kNonBlocking,   // switching to non-blocking failed
    kConnect,       // connect refused at once
    kBlocking,      // switching back to blocking failed
    kWait,          // the wait for the pending connect failed
    kWaitTimedOut,  // no outcome within the time-out
    kNotConnected,  // the pending connect ended without a connection
};

// A descriptor that ends the waits of the helpers below at once while it is set, so that a
// thread stopping a channel need not wait out a connect or a receive of its socket.
class CancelSignal {
public:
    CancelSignal();
    ~CancelSignal();
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;
    void Set();
    void Clear();
    bool IsSet() const;
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// Connects a blocking TCP socket within timeoutMs and leaves it blocking. error receives the
// errno of the failure (ETIMEDOUT for the time-out, ECANCELED when cancel was set, the socket's
// own error when the pending connect failed).
ConnectStep ConnectWithin(int socket, const sockaddr_in& to, DWORD timeoutMs, int* error,
                          const CancelSignal* cancel = nullptr);

// Waits until the socket is readable or span ms after the tick start. False on time-out (errno
// EAGAIN), when cancel is set (ECANCELED) or on error (its errno).
bool WaitReadable(int socket, DWORD start, DWORD span, const CancelSignal* cancel = nullptr);

// All length bytes on a stream socket; false with errno set otherwise (ECONNABORTED when the
// peer took nothing).
bool SendAll(int socket, const BYTE* bytes, int length);
// One datagram to the endpoint; false with errno set unless all of it went.
bool SendDatagram(int socket, const sockaddr_in& to, const BYTE* bytes, int length);

// The next datagram from the host from within the deadline; datagrams of other hosts (and,
// with onlyPort set, of its other ports) are dropped. port receives the sender's port. False
// with the Windows Sockets error.
bool ReceiveDatagramFrom(int socket, const in_addr& from, DWORD start, DWORD span, BYTE* buffer,
                         int capacity, int* length, LONG* port, LONG* error,
                         const CancelSignal* cancel = nullptr, LONG onlyPort = 0);

// Reads away up to count bytes of a stream before the deadline, so that the next read starts
// behind them; stops early at an error, a closed stream or cancel.
void Discard(int socket, int count, DWORD start, DWORD span, const CancelSignal* cancel = nullptr);

}  // namespace net
