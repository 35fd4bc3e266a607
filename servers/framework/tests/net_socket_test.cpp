// The shared socket helpers on real loopback sockets.
#include "servers/framework/net_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/win/sync.h"

namespace {

// A descriptor closed with the test.
struct Fd {
    // A value of -1 means that nothing is held; the destructor closes any descriptor from 0 up.
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    // A copy would close the same number twice, and by then the number could belong to another
    // descriptor.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    operator int() const { return fd; }
};

in_addr Loopback(const char* dotted = "127.0.0.1") {
    in_addr a{};
    ::inet_pton(AF_INET, dotted, &a);
    return a;
}

// Binds to port 0, so the system picks a free port and tests cannot collide; PortOf finds out
// which one it was. The caller owns the descriptor that comes back.
int Bound(int type, const char* host = "127.0.0.1") {
    const int s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const sockaddr_in a = net::Ipv4Endpoint(Loopback(host), 0);
    EXPECT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0) << host;
    return s;
}

LONG PortOf(int s) {
    sockaddr_in a{};
    socklen_t l = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
    return ntohs(a.sin_port);
}

void SendTo(int from, int to, const std::vector<BYTE>& bytes) {
    const sockaddr_in a = net::Ipv4Endpoint(Loopback(), PortOf(to));
    ASSERT_EQ(::sendto(from, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&a),
                       sizeof a),
              static_cast<ssize_t>(bytes.size()));
}

TEST(NetSocketText, ErrorsTrimmingAndSettingChecks) {
    // Several errors share one code: EPIPE and ECONNABORTED give 10053, and EAGAIN, ETIMEDOUT and
    // EINPROGRESS all count as a time-out, 10060. An error without an entry, such as ENOENT,
    // becomes 10000 plus its own number.
    const std::pair<int, LONG> errors[] = {
        {EPIPE, 10053},        {ECONNABORTED, 10053},   {ECONNRESET, 10054},  {ENOTCONN, 10057},
        {EAGAIN, 10060},       {ETIMEDOUT, 10060},      {EINPROGRESS, 10060}, {ECONNREFUSED, 10061},
        {EFAULT, 10014},       {EBADF, 10009},          {EINVAL, 10022},      {EMFILE, 10024},
        {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},  {ENETDOWN, 10050},    {ENETUNREACH, 10051},
        {EHOSTUNREACH, 10065}, {ENOENT, 10000 + ENOENT}};
    for (const auto& [e, wsa] : errors) EXPECT_EQ(net::WsaError(e), wsa) << e;

    EXPECT_EQ(net::Trim(" \t host\r\n"), "host");
    // Only the ends are trimmed; a blank inside stays.
    EXPECT_EQ(net::Trim("a b"), "a b");
    EXPECT_EQ(net::Trim(" \r\n\t"), "");

    // A name may not start with a dash or a dot, may not carry a port, a blank or a control
    // character, and may have 255 characters but not 256.
    const std::pair<std::string, bool> hosts[] = {{"127.0.0.1", true},
                                                  {"gw-1.plant_a", true},
                                                  {"", false},
                                                  {"-gw", false},
                                                  {".gw", false},
                                                  {"my gw", false},
                                                  {"gw\x01", false},
                                                  {"gw:502", false},
                                                  {std::string(255, 'a'), true},
                                                  {std::string(256, 'a'), false}};
    for (const auto& [host, ok] : hosts) EXPECT_EQ(net::IsValidHost(host), ok) << host;
    for (LONG port : {1, 502, 65535}) EXPECT_TRUE(net::IsValidPort(port)) << port;
    for (LONG port : {0, -1, 65536}) EXPECT_FALSE(net::IsValidPort(port)) << port;

    // 2750 ms split into 2 whole seconds and 750 ms, which is 750000 microseconds.
    const timeval tv = net::ToTimeval(2750);
    EXPECT_EQ(tv.tv_sec, 2);
    EXPECT_EQ(tv.tv_usec, 750000);
}

TEST(NetSocketResolve, DottedNamesAndFailures) {
    in_addr a{};
    std::string dotted;
    ASSERT_TRUE(net::ResolveIpv4("127.0.0.2", &a, &dotted));
    EXPECT_EQ(dotted, "127.0.0.2");
    EXPECT_EQ(a.s_addr, Loopback("127.0.0.2").s_addr);
    ASSERT_TRUE(net::ResolveIpv4("localhost", &a, &dotted));
    EXPECT_EQ(dotted, "127.0.0.1");

    // Names under .invalid are reserved and never resolve. A failed lookup must leave the caller's
    // text as it was.
    dotted = "kept";
    EXPECT_FALSE(net::ResolveIpv4("no-such-gateway.invalid", &a, &dotted));
    EXPECT_EQ(dotted, "kept");
}

TEST(NetSocketOpen, SetsTheOptionsOfTheTransport) {
    // Both outputs start with values that a successful call has to replace, so 0 and null
    // afterwards show that it wrote them.
    int error = -1;
    const char* failure = "x";
    Fd tcp(net::OpenIpSocket(false, 1500, true, &error, &failure));
    ASSERT_GE(tcp, 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(failure, nullptr);
    int type = 0, noDelay = 0;
    timeval tv{};
    // Starts switched on, so the 0 read back must come from the socket.
    linger l{1, 1};
    socklen_t n = sizeof type;
    ::getsockopt(tcp, SOL_SOCKET, SO_TYPE, &type, &n);
    EXPECT_EQ(type, SOCK_STREAM);
    n = sizeof noDelay;
    ::getsockopt(tcp, IPPROTO_TCP, TCP_NODELAY, &noDelay, &n);
    EXPECT_NE(noDelay, 0);
    n = sizeof l;
    ::getsockopt(tcp, SOL_SOCKET, SO_LINGER, &l, &n);
    EXPECT_EQ(l.l_onoff, 0);
    for (int option : {SO_SNDTIMEO, SO_RCVTIMEO}) {
        n = sizeof tv;
        ::getsockopt(tcp, SOL_SOCKET, option, &tv, &n);
        EXPECT_EQ(tv.tv_sec * 1000 + tv.tv_usec / 1000, 1500) << option;
    }

    // Null is accepted for both outputs. With the third argument false, TCP_NODELAY stays off.
    Fd plain(net::OpenIpSocket(false, 1500, false, nullptr, nullptr));
    n = sizeof noDelay;
    ::getsockopt(plain, IPPROTO_TCP, TCP_NODELAY, &noDelay, &n);
    EXPECT_EQ(noDelay, 0);

    // The no-delay flag is set here too, and must not stop a datagram socket from being opened.
    Fd udp(net::OpenIpSocket(true, 1500, true, nullptr, nullptr));
    n = sizeof type;
    ::getsockopt(udp, SOL_SOCKET, SO_TYPE, &type, &n);
    EXPECT_EQ(type, SOCK_DGRAM);
}

TEST(NetSocketConnect, ConnectsAndLeavesTheSocketBlocking) {
    Fd listener(Bound(SOCK_STREAM));
    ASSERT_EQ(::listen(listener, 4), 0);
    Fd s(net::OpenIpSocket(false, 5000, true, nullptr, nullptr));
    int error = -1;
    // The system finishes the handshake for a listening socket by itself, so the connect can
    // succeed before accept is called further down on the same thread.
    EXPECT_EQ(net::ConnectWithin(s, net::Ipv4Endpoint(Loopback(), PortOf(listener)), 30000, &error),
              net::ConnectStep::kConnected);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(::fcntl(s, F_GETFL, 0) & O_NONBLOCK, 0);
    const BYTE hello[] = {1, 2, 3};
    EXPECT_TRUE(net::SendAll(s, hello, sizeof hello));
    Fd peer(::accept(listener, nullptr, nullptr));
    BYTE got[3] = {};
    // MSG_WAITALL waits for all three bytes even if they come in pieces.
    EXPECT_EQ(::recv(peer, got, sizeof got, MSG_WAITALL), 3);
    EXPECT_EQ(got[2], 3);
}

TEST(NetSocketConnect, RefusedAndUnansweredConnects) {
    LONG closedPort = 0;
    {
        // The port is bound only to learn a free number; the block closes it again, so nobody
        // listens there when the connect is tried.
        Fd gone(Bound(SOCK_STREAM));
        closedPort = PortOf(gone);
    }
    Fd s(net::OpenIpSocket(false, 5000, false, nullptr, nullptr));
    int error = 0;
    const net::ConnectStep step =
        net::ConnectWithin(s, net::Ipv4Endpoint(Loopback(), closedPort), 30000, &error);
    // A refusal can show up in the connect call itself or only after the wait, so either step will
    // do; the error is the same.
    EXPECT_TRUE(step == net::ConnectStep::kConnect || step == net::ConnectStep::kNotConnected);
    EXPECT_EQ(error, ECONNREFUSED);
    EXPECT_EQ(net::WsaError(error), net::kWsaEConnRefused);

    // A listener whose accept queue is full drops further handshakes, so the connect stays
    // pending until the time-out.
    Fd listener(Bound(SOCK_STREAM));
    ASSERT_EQ(::listen(listener, 0), 0);
    const sockaddr_in to = net::Ipv4Endpoint(Loopback(), PortOf(listener));
    std::vector<int> fillers;
    net::ConnectStep last = net::ConnectStep::kConnected;
    // How many connects the system lets in with a backlog of 0 is its own affair, so up to eight
    // are tried until one fails. The earlier ones stay open, because closing them could make room
    // in the queue, and the 300 ms limit keeps the failing one short.
    for (int i = 0; i < 8 && last == net::ConnectStep::kConnected; ++i) {
        fillers.push_back(net::OpenIpSocket(false, 5000, false, nullptr, nullptr));
        last = net::ConnectWithin(fillers.back(), to, 300, &error);
    }
    EXPECT_EQ(last, net::ConnectStep::kWaitTimedOut);
    EXPECT_EQ(error, ETIMEDOUT);
    for (int f : fillers) ::close(f);
}

TEST(NetSocketReceive, WaitsWithinTheDeadline) {
    Fd a(Bound(SOCK_DGRAM)), b(Bound(SOCK_DGRAM));
    // Cleared first, so that EAGAIN is known to come from the wait that ran out.
    errno = 0;
    EXPECT_FALSE(net::WaitReadable(a, GetTickCount(), 50));
    EXPECT_EQ(errno, EAGAIN);
    SendTo(b, a, {7});
    // Waiting does not read the datagram, so it is still pending in the last check, where the 50
    // ms began 100 ms ago and are over.
    EXPECT_TRUE(net::WaitReadable(a, GetTickCount(), 30000));
    // A deadline that has passed does not wait, whatever is pending.
    EXPECT_FALSE(net::WaitReadable(a, GetTickCount() - 100, 50));
}

TEST(NetSocketReceive, DatagramsOnlyFromThePeerHostOnAnyPort) {
    Fd client(Bound(SOCK_DGRAM));
    Fd stranger(Bound(SOCK_DGRAM, "127.0.0.2"));
    Fd peer(Bound(SOCK_DGRAM));
    // The stranger sends first, so the receive has to drop its datagram and go on waiting for the
    // peer's.
    SendTo(stranger, client, {0xEE});
    SendTo(peer, client, {0x01, 0x02, 0x03});

    // One byte shorter than the peer's datagram of three.
    BYTE buffer[2] = {};
    int length = 0;
    LONG port = 0, error = 0;
    ASSERT_TRUE(net::ReceiveDatagramFrom(client, Loopback(), GetTickCount(), 30000, buffer,
                                         sizeof buffer, &length, &port, &error));
    // Cut to the buffer, never past it.
    EXPECT_EQ(length, 2);
    EXPECT_EQ(buffer[0], 0x01);
    EXPECT_EQ(port, PortOf(peer));

    // Reset so that the 0 below shows a timed-out receive leaves the port alone.
    port = 0;
    EXPECT_FALSE(net::ReceiveDatagramFrom(client, Loopback(), GetTickCount(), 50, buffer,
                                          sizeof buffer, &length, &port, &error));
    EXPECT_EQ(error, net::kWsaETimedOut);
    EXPECT_EQ(port, 0);

    // Sending goes to the endpoint given.
    EXPECT_TRUE(net::SendDatagram(client, net::Ipv4Endpoint(Loopback(), PortOf(peer)), buffer, 2));
    EXPECT_TRUE(net::WaitReadable(peer, GetTickCount(), 30000));
}

TEST(NetSocketReceive, DiscardSkipsTheTailOfAFrame) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    Fd reader(pair[0]), writer(pair[1]);
    // The 0x55 marks the first byte after the tail: a discard that stops short would leave 0xAA to
    // be read instead.
    std::vector<BYTE> stream(600, 0xAA);
    stream.push_back(0x55);
    ASSERT_TRUE(net::SendAll(writer, stream.data(), static_cast<int>(stream.size())));
    net::Discard(reader, 600, GetTickCount(), 30000);
    BYTE next = 0;
    EXPECT_EQ(::recv(reader, &next, 1, 0), 1);
    EXPECT_EQ(next, 0x55);

    // A stream that ends early stops the discard.
    const BYTE few[] = {1, 2};
    ASSERT_TRUE(net::SendAll(writer, few, sizeof few));
    ::shutdown(writer, SHUT_WR);
    // Only 2 of the 1000 bytes come before the end of the stream. The receive after it returns 0,
    // which means end of stream; MSG_DONTWAIT would give -1 if the stream were merely idle.
    net::Discard(reader, 1000, GetTickCount(), 30000);
    EXPECT_EQ(::recv(reader, &next, 1, MSG_DONTWAIT), 0);
}

}  // namespace
