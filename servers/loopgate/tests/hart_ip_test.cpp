// The HART-IP client against a scripted gateway on real loopback sockets.
#include "servers/loopgate/hart_ip.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

Bytes Message(BYTE type, BYTE id, BYTE status, WORD sequence, const Bytes& body,
              int byteCount = -1) {
    Bytes m = {1, type, id, status, static_cast<BYTE>(sequence >> 8), static_cast<BYTE>(sequence)};
    const int n = byteCount >= 0 ? byteCount : 8 + static_cast<int>(body.size());
    m.push_back(static_cast<BYTE>(n >> 8));
    m.push_back(static_cast<BYTE>(n));
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

WORD SequenceOf(const Bytes& m) {
    return m.size() >= 6 ? static_cast<WORD>((m[4] << 8) | m[5]) : 0xFFFF;
}

Bytes BodyOf(const Bytes& m) {
    return m.size() > 8 ? Bytes(m.begin() + 8, m.end()) : Bytes{};
}

// A gateway that the test scripts step by step on its own thread.
class FakeGateway {
public:
    explicit FakeGateway(bool udp) : m_udp(udp) {
        m_listen = Bind(udp ? SOCK_DGRAM : SOCK_STREAM);
        if (!udp) ::listen(m_listen, 4);
    }
    ~FakeGateway() {
        CloseConnection();
        ::close(m_listen);
    }

    int Port() const { return PortOf(m_listen); }
    int Connections() const { return m_connections; }

    // One message from the client; empty after the bound or when the peer closed.
    Bytes Receive(int timeoutMs = 10000) {
        if (m_udp) {
            if (!Readable(m_listen, timeoutMs)) return {};
            BYTE buffer[2048];
            socklen_t length = sizeof m_peer;
            const ssize_t n = ::recvfrom(m_listen, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&m_peer), &length);
            return n > 0 ? Bytes(buffer, buffer + n) : Bytes{};
        }
        if (m_conn < 0) {
            if (!Readable(m_listen, timeoutMs)) return {};
            m_conn = ::accept(m_listen, nullptr, nullptr);
            ++m_connections;
        }
        Bytes m(8);
        if (!ReadFull(m.data(), 8, timeoutMs)) return {};
        const int n = (m[6] << 8) | m[7];
        if (n > 8) {
            m.resize(static_cast<size_t>(n));
            if (!ReadFull(m.data() + 8, n - 8, timeoutMs)) return {};
        }
        return m;
    }

    // Sends to the client, from another local port when from is given.
    void Send(const Bytes& m, int from = -1) {
        if (m_udp) {
            ::sendto(from >= 0 ? from : m_listen, m.data(), m.size(), 0,
                     reinterpret_cast<sockaddr*>(&m_peer), sizeof m_peer);
        } else {
            ::send(m_conn, m.data(), m.size(), MSG_NOSIGNAL);
        }
    }

    // Receives a session initiate and confirms it with the given status byte.
    Bytes AnswerInitiate(BYTE status = 0) {
        Bytes m = Receive();
        if (!m.empty()) Send(Message(1, 0, status, SequenceOf(m), BodyOf(m)));
        return m;
    }

    // A datagram to the client from another host of the loopback net.
    void SendFromOtherHost(const Bytes& m) {
        int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000002);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::sendto(s, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&m_peer), sizeof m_peer);
        ::close(s);
    }

    void CloseConnection() {
        if (m_conn >= 0) ::close(m_conn);
        m_conn = -1;
    }

    static int Bind(int type) {
        int s = ::socket(AF_INET, type, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        return s;
    }
    static int PortOf(int s) {
        sockaddr_in a{};
        socklen_t l = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
        return ntohs(a.sin_port);
    }

private:
    static bool Readable(int s, int timeoutMs) {
        pollfd p{s, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0;
    }
    bool ReadFull(BYTE* at, int count, int timeoutMs) {
        int have = 0;
        while (have < count) {
            if (!Readable(m_conn, timeoutMs)) return false;
            const ssize_t n = ::recv(m_conn, at + have, static_cast<size_t>(count - have), 0);
            if (n <= 0) return false;
            have += static_cast<int>(n);
        }
        return true;
    }

    bool m_udp;
    int m_listen = -1;
    int m_conn = -1;
    int m_connections = 0;
    sockaddr_in m_peer{};
};

const Bytes kFrame = {0x82, 0x80 | 0x11, 0x22, 0x01, 0x02, 0x03, 0x03, 0x00, 0x33};

struct PassResult {
    int rc;
    LONG transport, status;
    Bytes body;
};

PassResult Pass(CHartWiGPortClient& client, const Bytes& frame = kFrame) {
    PassResult r{};
    BYTE response[512] = {};
    int length = 0;
    DWORD sent = 0, received = 0;
    r.rc = client.PassThrough(frame.data(), static_cast<int>(frame.size()), response, &length,
                              &sent, &received, &r.transport, &r.status);
    r.body.assign(response, response + length);
    return r;
}

}  // namespace

TEST(HartIpMessages, SequenceNumbersRunFromOneToNineThousandNineHundredNinetyNineThenZero) {
    CHartWiGPortClient client;
    EXPECT_EQ(client.NextSequenceNumber(), 1);
    for (int i = 2; i <= 9999; ++i) client.NextSequenceNumber();
    EXPECT_EQ(client.NextSequenceNumber(), 0);
    EXPECT_EQ(client.NextSequenceNumber(), 1);
}

TEST(HartIpMessages, ResponsesParseOrAreRefused) {
    Bytes body(600, 0xAB);
    // The body is bounded by the byte count, by what arrived and by 512.
    struct Case {
        Bytes bytes;
        int bodyLength;  // -1: refused
    } cases[] = {
        {Message(1, 3, 0, 7, {1, 2, 3}), 3},
        {Message(1, 3, 0, 7, {1, 2, 3}, 8 + 10), 3},
        {Message(1, 3, 0, 7, {1, 2, 3, 4, 5}, 8 + 2), 2},
        {Message(1, 3, 0, 7, body, 8 + 600), 512},
        {Message(1, 4, 0, 7, {}), -1},
        {Message(1, 3, 0, 7, {}, 7), -1},
        {Bytes{1, 1, 0, 0, 0, 1, 0}, -1},
    };
    for (const Case& c : cases) {
        if (c.bodyLength < 0) {
            EXPECT_THROW(CHartResponse(c.bytes.data(), static_cast<int>(c.bytes.size())),
                         CHartIpException);
            continue;
        }
        CHartResponse r(c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(r.m_wBodyLength, c.bodyLength);
        EXPECT_EQ(r.m_wSequenceNumber, 7);
        EXPECT_TRUE(r.IsResponse());
    }
    Bytes v2 = Message(1, 3, 0, 7, {});
    v2[0] = 2;
    try {
        CHartResponse r(v2.data(), static_cast<int>(v2.size()));
        FAIL();
    } catch (const CHartIpException& e) {
        EXPECT_STREQ(e.what(), "Unsupported Response Message Version: 2.");
    }
}

TEST(HartIpClient, ConnectRefusesInvalidGatewayAddresses) {
    CHartWiGPortClient client;
    LONG error = 0;
    const std::pair<const char*, LONG> bad[] = {
        {"", 5094},           {"   ", 5094},        {"127.0.0.1", 0},  {"127.0.0.1", -1},
        {"127.0.0.1", 65536}, {"127.0.0 .1", 5094}, {"host;rm", 5094}, {"-x", 5094},
    };
    for (const auto& [host, port] : bad) {
        EXPECT_THROW(client.Connect(host, port, kHartIpTcp, 1000, &error), CHartIpException)
            << host << ":" << port;
    }
    EXPECT_FALSE(client.IsConnected());
    EXPECT_THROW(client.Reconnect(&error), CHartIpException);
}

TEST(HartIpClient, TcpSessionAndPassThrough) {
    FakeGateway gw(false);
    CHartWiGPortClient client;
    auto script = std::async(std::launch::async, [&] {
        Bytes init = gw.AnswerInitiate();
        Bytes pdu = gw.Receive();
        // Another answer first: dropped by its sequence number.
        gw.Send(Message(1, 3, 0, static_cast<WORD>(SequenceOf(pdu) + 5), {9, 9}));
        gw.Send(Message(1, 3, 0, SequenceOf(pdu), {0x86, 0x91, 0x22, 1, 2, 3, 3, 2, 0, 0}));
        Bytes close = gw.Receive();
        gw.Send(Message(1, 1, 0, SequenceOf(close), {}));
        return std::vector<Bytes>{init, pdu, close};
    });
    LONG error = -5;
    ASSERT_TRUE(client.Connect(" 127.0.0.1 ", gw.Port(), kHartIpTcp, 60000, &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(client.GetHost(), "127.0.0.1");

    PassResult r = Pass(client);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.transport, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.body, (Bytes{0x86, 0x91, 0x22, 1, 2, 3, 3, 2, 0, 0}));
    EXPECT_EQ(client.CloseSession(), 0);
    EXPECT_FALSE(client.IsSocketOpen());

    std::vector<Bytes> seen = script.get();
    // Session initiate: primary master and the inactivity time, sequence 1.
    EXPECT_EQ(seen[0], Message(0, 0, 0, 1, {1, 0x00, 0x00, 0xEA, 0x60}));
    // The frame travels unchanged as a HART PDU.
    EXPECT_EQ(seen[1], Message(0, 3, 0, 2, kFrame));
    EXPECT_EQ(seen[2], Message(0, 1, 0, 3, {}));
}

TEST(HartIpClient, InitiateWithNonZeroStatusStillConnectsAndBadAnswersFail) {
    FakeGateway gw(true);
    CHartWiGPortClient client;
    client.SetSocketTimeout(2000);
    auto script = std::async(std::launch::async, [&] {
        gw.AnswerInitiate(0x0E);
        Bytes pdu = gw.Receive();
        Bytes v2 = Message(1, 3, 0, SequenceOf(pdu), {});
        v2[0] = 2;
        gw.Send(v2);
        pdu = gw.Receive();  // left unanswered
    });
    LONG error = 0;
    ASSERT_TRUE(client.Connect("127.0.0.1", gw.Port(), kHartIpUdp, 1000, &error));
    PassResult r = Pass(client);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.transport, 0);
    EXPECT_EQ(r.status, kHartStatusUnrecognised);
    r = Pass(client);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.transport, 0);
    EXPECT_EQ(r.status, kHartStatusNoResponse);
    EXPECT_EQ(client.GetReceiveErrorCount(), 1u);
    script.get();
}

// Within a session only the gateway's address and port answer: a datagram of another host
// or of another port of the gateway's host is dropped and does not move the session.
TEST(HartIpClient, UdpTakesAnswersOnlyFromTheGatewaysAddressAndPort) {
    FakeGateway gw(true);
    const int other = FakeGateway::Bind(SOCK_DGRAM);
    CHartWiGPortClient client;
    auto script = std::async(std::launch::async, [&] {
        gw.AnswerInitiate();
        Bytes pdu = gw.Receive();
        gw.SendFromOtherHost(Message(1, 3, 0, SequenceOf(pdu), {0x66}));
        gw.Send(Message(1, 3, 0, SequenceOf(pdu), {0x77}), other);
        // A byte count beyond the datagram gives only what came.
        gw.Send(Message(1, 3, 0, SequenceOf(pdu), {0xAA, 0xBB}, 8 + 40));
        // The next request still goes to the gateway's port.
        pdu = gw.Receive();
        if (pdu.empty()) return false;
        gw.Send(Message(1, 3, 0, SequenceOf(pdu), {0xCC}));
        return true;
    });
    LONG error = 0;
    ASSERT_TRUE(client.Connect("localhost", gw.Port(), kHartIpUdp, 1000, &error));
    PassResult r = Pass(client);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.body, (Bytes{0xAA, 0xBB}));
    EXPECT_EQ(client.GetRemotePort(), gw.Port());
    r = Pass(client);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.body, (Bytes{0xCC}));
    EXPECT_TRUE(script.get());
    ::close(other);
}

// A gateway that answers the session initiate from another of its ports serves the session
// there.
TEST(HartIpClient, UdpSessionGoesOnAtThePortThatAnsweredTheInitiate) {
    FakeGateway gw(true);
    const int other = FakeGateway::Bind(SOCK_DGRAM);
    const int otherPort = FakeGateway::PortOf(other);
    CHartWiGPortClient client;
    auto script = std::async(std::launch::async, [&] {
        Bytes initiate = gw.Receive();
        gw.Send(Message(1, 0, 0, SequenceOf(initiate), BodyOf(initiate)), other);
        pollfd p{other, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return false;
        BYTE buffer[600];
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const ssize_t n = ::recvfrom(other, buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr*>(&peer), &length);
        Bytes answer = Message(1, 3, 0, SequenceOf(Bytes(buffer, buffer + n)), {0xCC});
        ::sendto(other, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&peer),
                 sizeof peer);
        return true;
    });
    LONG error = 0;
    ASSERT_TRUE(client.Connect("localhost", gw.Port(), kHartIpUdp, 1000, &error));
    EXPECT_EQ(client.GetRemotePort(), otherPort);
    PassResult r = Pass(client);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.body, (Bytes{0xCC}));
    EXPECT_TRUE(script.get());
    ::close(other);
}

// A gateway that lost the session answers "no session": the client initiates a new one and
// the request goes again.
TEST(HartIpClient, UdpInitiatesANewSessionWhenTheGatewayLostIt) {
    FakeGateway gw(true);
    CHartWiGPortClient client;
    auto script = std::async(std::launch::async, [&] {
        gw.AnswerInitiate();
        Bytes pdu = gw.Receive();
        gw.Send(Message(1, 3, BYTE(kHartIpStatusNoSession), SequenceOf(pdu), {}));
        Bytes initiate = gw.Receive();
        if (initiate.size() < 8 || initiate[2] != kHartIpIdSessionInitiate) return false;
        gw.Send(Message(1, 0, 0, SequenceOf(initiate), BodyOf(initiate)));
        pdu = gw.Receive();
        if (pdu.size() < 8 || pdu[2] != kHartIpIdPdu) return false;
        gw.Send(Message(1, 3, 0, SequenceOf(pdu), {0xDD}));
        return true;
    });
    LONG error = 0;
    ASSERT_TRUE(client.Connect("localhost", gw.Port(), kHartIpUdp, 1000, &error));
    PassResult r = Pass(client);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.body, (Bytes{0xDD}));
    EXPECT_TRUE(script.get());
}

// A gateway that restarted knows the session no more and answers nothing on it: after the
// unanswered requests the client initiates a session again (over TCP on a new connection)
// and the request goes on it. While the gateway is away nothing goes out on the old session.
class SilentGateway : public ::testing::TestWithParam<bool> {};

TEST_P(SilentGateway, IsAskedForANewSessionAndServesItsRequests) {
    const bool udp = GetParam();
    FakeGateway gw(udp);
    CHartWiGPortClient client;
    client.SetSocketTimeout(200);
    client.SetReconnectPause(0);
    auto script = std::async(std::launch::async, [&] {
        gw.AnswerInitiate();
        for (DWORD i = 0; i < CHartWiGPortClient::kUnansweredBeforeSilent; ++i)
            if (gw.Receive().empty()) return std::string("no request");
        // Over TCP each initiate comes on a new connection, once the client closed the one
        // before.
        auto next = [&] {
            if (udp) return;
            gw.Receive();
            gw.CloseConnection();
        };
        // Still away: the initiate goes unanswered.
        next();
        const Bytes unanswered = gw.Receive();
        if (unanswered.size() < 8 || unanswered[2] != kHartIpIdSessionInitiate)
            return std::string("no initiate while away");
        // Back: the next initiate is answered, then the request.
        next();
        const Bytes initiate = gw.AnswerInitiate();
        if (initiate.size() < 8 || initiate[2] != kHartIpIdSessionInitiate)
            return std::string("no initiate");
        const Bytes pdu = gw.Receive();
        if (pdu.size() < 8 || pdu[2] != kHartIpIdPdu) return std::string("no request after it");
        gw.Send(Message(1, 3, 0, SequenceOf(pdu), {0x01}));
        return std::string();
    });
    LONG error = 0;
    ASSERT_TRUE(
        client.Connect("127.0.0.1", gw.Port(), udp ? kHartIpUdp : kHartIpTcp, 1000, &error));
    for (DWORD i = 0; i < CHartWiGPortClient::kUnansweredBeforeSilent; ++i) {
        EXPECT_FALSE(client.IsGatewaySilent());
        EXPECT_EQ(Pass(client).rc, 1);
    }
    EXPECT_TRUE(client.IsGatewaySilent());
    const PassResult away = Pass(client);
    EXPECT_EQ(away.rc, 1);
    EXPECT_EQ(away.transport, kHartStatusNoAnswer);  // not sent
    EXPECT_TRUE(client.IsGatewaySilent());
    const PassResult back = Pass(client);
    EXPECT_EQ(back.rc, 0);
    EXPECT_EQ(back.body, (Bytes{0x01}));
    EXPECT_FALSE(client.IsGatewaySilent());
    EXPECT_EQ(script.get(), "");
    EXPECT_EQ(gw.Connections(), udp ? 0 : 3);
}

INSTANTIATE_TEST_SUITE_P(HartIpClient, SilentGateway, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Udp" : "Tcp"; });

// Over UDP a request whose answer was lost is given up after the answer wait, not the
// socket's time-out, so that the channel's next try goes out soon.
TEST(HartIpClient, UdpGivesALostAnswerUpAfterTheAnswerWait) {
    FakeGateway gw(true);
    CHartWiGPortClient client;
    client.SetAnswerWait(300);
    auto script = std::async(std::launch::async, [&] {
        gw.AnswerInitiate();
        gw.Receive();  // its answer is lost
        const Bytes again = gw.Receive();
        gw.Send(Message(1, 3, 0, SequenceOf(again), {0x02}));
    });
    LONG error = 0;
    ASSERT_TRUE(client.Connect("127.0.0.1", gw.Port(), kHartIpUdp, 1000, &error));
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(Pass(client).rc, 1);
    // Far below the socket's 30 s.
    EXPECT_LT(std::chrono::steady_clock::now() - begun,
              std::chrono::milliseconds(CHartWiGPortClient::kDefaultSocketTimeoutMs / 2));
    const PassResult r = Pass(client);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.body, (Bytes{0x02}));
    script.get();
}

TEST(HartIpClient, FailedConnectsLeaveTheClientClosed) {
    // Nobody listens.
    const int s = FakeGateway::Bind(SOCK_STREAM);
    const int port = FakeGateway::PortOf(s);
    ::close(s);
    CHartWiGPortClient client;
    LONG error = 0;
    EXPECT_FALSE(client.Connect("127.0.0.1", port, kHartIpTcp, 1000, &error));
    EXPECT_EQ(error, kWsaEConnRefused);
    EXPECT_FALSE(client.IsSocketOpen());

    // A gateway that never answers the session initiate.
    FakeGateway silent(true);
    client.SetSocketTimeout(300);
    EXPECT_FALSE(client.Connect("127.0.0.1", silent.Port(), kHartIpUdp, 1000, &error));
    EXPECT_FALSE(client.IsSocketOpen());
    EXPECT_FALSE(silent.Receive(1000).empty());

    // Nothing goes out on a closed client.
    PassResult r = Pass(client);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.transport, kHartStatusNoAnswer);
    EXPECT_EQ(client.GetSendErrorCount(), 1u);
}

TEST(HartIpClient, ReconnectsAfterTheGatewayClosedTheConnection) {
    FakeGateway gw(false);
    CHartWiGPortClient client;
    client.SetReconnectPause(10);
    client.SetSocketTimeout(5000);
    auto script = std::async(std::launch::async, [&] {
        gw.AnswerInitiate();
        gw.CloseConnection();
        // The client comes back with a new session.
        return gw.AnswerInitiate();
    });
    LONG error = 0;
    ASSERT_TRUE(client.Connect("127.0.0.1", gw.Port(), kHartIpTcp, 1000, &error));
    // Whether a pass reports the close or the client reconnects within that same pass depends
    // on when the close arrives; either way the gateway must see a second connection that
    // opens a new session.
    bool reconnected = false;
    for (int i = 0; i < 10 && !reconnected; ++i) {
        Pass(client);
        reconnected = gw.Connections() == 2 && client.IsConnected();
    }
    Bytes init = script.get();
    EXPECT_EQ(gw.Connections(), 2);
    ASSERT_FALSE(init.empty());
    EXPECT_EQ(init[2], kHartIpIdSessionInitiate);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_FALSE(client.IsGatewayClosed());
}

TEST(HartIpClient, TcpKeepsMessageBoundariesPastAnOverlongAnswer) {
    FakeGateway gw(false);
    CHartWiGPortClient client;
    auto script = std::async(std::launch::async, [&] {
        gw.AnswerInitiate();
        Bytes pdu = gw.Receive();
        gw.Send(Message(1, 3, 0, SequenceOf(pdu), Bytes(600, 0x5A)));
        pdu = gw.Receive();
        gw.Send(Message(1, 3, 0, SequenceOf(pdu), {1, 2, 3}));
    });
    LONG error = 0;
    ASSERT_TRUE(client.Connect("127.0.0.1", gw.Port(), kHartIpTcp, 1000, &error));
    PassResult r = Pass(client);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.body.size(), 512u);
    r = Pass(client);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.body, (Bytes{1, 2, 3}));
    script.get();
}

TEST(HartIpClient, OnlyAResponseOfTheRequestsIdAnswersIt) {
    // A publish message and a keep-alive reply with the waiting request's sequence number
    // come before its answer: both are dropped.
    for (LONG transport : {kHartIpTcp, kHartIpUdp}) {
        SCOPED_TRACE(transport);
        FakeGateway gw(transport == kHartIpUdp);
        CHartWiGPortClient client;
        client.SetSocketTimeout(5000);
        auto script = std::async(std::launch::async, [&] {
            gw.AnswerInitiate();
            const Bytes pdu = gw.Receive();
            const WORD seq = SequenceOf(pdu);
            gw.Send(Message(2, kHartIpIdPdu, 0, seq, {0xEE}));
            gw.Send(Message(1, kHartIpIdKeepAlive, 0, seq, {}));
            gw.Send(Message(1, kHartIpIdPdu, 0, seq, {7, 8, 9}));
        });
        LONG error = 0;
        ASSERT_TRUE(client.Connect("127.0.0.1", gw.Port(), transport, 1000, &error));
        const PassResult r = Pass(client);
        script.get();
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.body, (Bytes{7, 8, 9}));
    }
}
