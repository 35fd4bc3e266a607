// The Modbus TCP client on real loopback sockets: a scripted responder of our own for the
// faults, and libmodbus as an independent peer.
#include "servers/busgate/modbus_tcp.h"

#include <arpa/inet.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/sync.h"
#include "servers/busgate/modbus_query.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes WithCrc(Bytes b) {
    const WORD crc = CModbusQuery::ModbusCrc16(b.data(), static_cast<int>(b.size()));
    b.push_back(static_cast<BYTE>(crc & 0xFF));
    b.push_back(static_cast<BYTE>(crc >> 8));
    return b;
}

bool CrcOk(const BYTE* b, DWORD n) {
    if (n < 2) return false;
    const WORD crc = CModbusQuery::ModbusCrc16(b, static_cast<int>(n - 2));
    return b[n - 2] == (crc & 0xFF) && b[n - 1] == (crc >> 8);
}

WORD Word(const Bytes& b, size_t i) {
    return static_cast<WORD>((b[i] << 8) | b[i + 1]);
}
DWORD Long(const Bytes& b, size_t i) {
    return (DWORD(Word(b, i)) << 16) | Word(b, i + 2);
}

int Bind(int type, uint32_t host = INADDR_LOOPBACK, int port = 0) {
    int s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(host);
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return s;
}
int PortOf(int s) {
    sockaddr_in a{};
    socklen_t l = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
    return ntohs(a.sin_port);
}
// A port on which nothing listens.
int ClosedPort() {
    const int s = Bind(SOCK_STREAM);
    const int port = PortOf(s);
    ::close(s);
    return port;
}

// A Modbus TCP device or gateway on its own thread. It answers reads with register n holding
// n, the gateway state register with State(), report slave id with the identity, and writes
// with their echo; the mode makes it misbehave.
class Responder {
public:
    enum Mode { kNormal, kSilent, kCloseOnRequest, kStaleFirst, kCutFrame };

    // On 127.0.0.1 and a free port, or on another loopback host and a given port.
    explicit Responder(bool udp = false, uint32_t host = INADDR_LOOPBACK, int port = 0)
        : m_udp(udp) {
        m_listen = Bind(udp ? SOCK_DGRAM : SOCK_STREAM, host, port);
        if (udp)
            m_alternate = Bind(SOCK_DGRAM);
        else
            ::listen(m_listen, 8);
        m_thread = std::thread([this] { Run(); });
    }
    ~Responder() {
        m_stop = true;
        m_thread.join();
        if (m_conn >= 0) ::close(m_conn);
        ::close(m_listen);
        if (m_alternate >= 0) ::close(m_alternate);
    }

    int Port() const { return PortOf(m_listen); }
    int AlternatePort() const { return PortOf(m_alternate); }
    int Connections() const { return m_connections; }
    std::atomic<int> mode{kNormal};
    std::atomic<int> closeCount{1};  // requests kCloseOnRequest closes on, then normal
    std::atomic<WORD> state{0};
    std::atomic<bool> replyFromAlternate{false};
    std::atomic<bool> refusePassword{false};
    std::atomic<BYTE> slaveType{22}, version{3}, function{'A'};
    std::atomic<DWORD> unitId{0x12345678};

    // The unit id and PDU of every request so far.
    std::vector<Bytes> Requests() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_requests;
    }
    std::vector<Bytes> RequestsOf(BYTE fc) {
        std::vector<Bytes> out;
        for (auto& r : Requests())
            if (r.size() > 1 && r[1] == fc) out.push_back(r);
        return out;
    }
    void ClearRequests() {
        std::lock_guard<std::mutex> g(m_lock);
        m_requests.clear();
    }

private:
    static Bytes Mbap(WORD tid, const Bytes& pdu) {
        Bytes f = {BYTE(tid >> 8), BYTE(tid), 0, 0, BYTE(pdu.size() >> 8), BYTE(pdu.size())};
        f.insert(f.end(), pdu.begin(), pdu.end());
        return f;
    }

    Bytes Answer(const Bytes& req) {
        const BYTE unit = req[0], fc = req[1];
        if ((fc == 3 || fc == 4) && req.size() >= 6) {
            const WORD start = Word(req, 2), count = Word(req, 4);
            Bytes pdu = {unit, fc, BYTE(2 * count)};
            for (WORD i = 0; i < count; ++i) {
                const WORD v =
                    (fc == 4 && start == 30038 && i == 0) ? state.load() : WORD(start + i);
                pdu.push_back(BYTE(v >> 8));
                pdu.push_back(BYTE(v));
            }
            return pdu;
        }
        if (fc == 17) {
            const DWORD u = unitId;
            return {unit,         17,       10, slaveType,    0,       1,
                    version,      function, 0,  BYTE(u >> 8), BYTE(u), BYTE(u >> 24),
                    BYTE(u >> 16)};
        }
        if (fc == 16 && req.size() >= 6) {
            if (refusePassword) return {unit, 0x90, 2};
            return {unit, 16, req[2], req[3], req[4], req[5]};
        }
        if (fc == 8) return req;
        return {unit, BYTE(fc | 0x80), 1};
    }

    // The frames that go back for one request; empty for none.
    Bytes Reply(WORD tid, const Bytes& req) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_requests.push_back(req);
        }
        if (req[0] == 0) return {};  // broadcast
        switch (mode.load()) {
            case kSilent:
                return {};
            case kStaleFirst: {
                Bytes both = Mbap(WORD(tid - 1), Answer(req));
                const Bytes right = Mbap(tid, Answer(req));
                both.insert(both.end(), right.begin(), right.end());
                return both;
            }
            case kCutFrame: {
                Bytes f = Mbap(tid, Answer(req));
                f[5] = 40;  // claims more than comes
                f.resize(kMbapHeaderSize + 5);
                return f;
            }
            default:
                return Mbap(tid, Answer(req));
        }
    }

    void Run() {
        while (!m_stop) {
            if (m_udp)
                RunUdp();
            else
                RunTcp();
        }
    }

    void RunUdp() {
        pollfd p[2] = {{m_listen, POLLIN, 0}, {m_alternate, POLLIN, 0}};
        if (::poll(p, 2, 50) <= 0) return;
        for (auto& q : p) {
            if (!(q.revents & POLLIN)) continue;
            BYTE b[600];
            sockaddr_in from{};
            socklen_t l = sizeof from;
            const ssize_t n =
                ::recvfrom(q.fd, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &l);
            if (n < 8) continue;
            const Bytes reply = Reply(WORD((b[0] << 8) | b[1]), Bytes(b + 6, b + n));
            if (reply.empty()) continue;
            ::sendto(replyFromAlternate ? m_alternate : q.fd, reply.data(), reply.size(), 0,
                     reinterpret_cast<sockaddr*>(&from), l);
        }
    }

    void RunTcp() {
        pollfd p[2] = {{m_listen, POLLIN, 0}, {m_conn, POLLIN, 0}};
        if (::poll(p, m_conn >= 0 ? 2 : 1, 50) <= 0) return;
        // What the old connection still holds is read before a new one replaces it.
        const bool data = m_conn >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR));
        if (!data) {
            if (!(p[0].revents & POLLIN)) return;
            const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                if (m_conn >= 0) ::close(m_conn);
                m_conn = c;
                ++m_connections;
            }
            return;
        }
        BYTE h[6];
        if (!ReadFull(h, 6)) return Drop();
        const int n = (h[4] << 8) | h[5];
        Bytes req(static_cast<size_t>(n));
        if (n < 2 || !ReadFull(req.data(), n)) return Drop();
        if (mode == kCloseOnRequest && closeCount > 0) {
            --closeCount;
            std::lock_guard<std::mutex> g(m_lock);
            m_requests.push_back(req);
            return Drop();
        }
        const Bytes reply = Reply(WORD((h[0] << 8) | h[1]), req);
        if (!reply.empty()) ::send(m_conn, reply.data(), reply.size(), MSG_NOSIGNAL);
    }

    bool ReadFull(BYTE* b, int n) {
        int have = 0;
        while (have < n) {
            pollfd p{m_conn, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return false;
            const ssize_t r = ::recv(m_conn, b + have, size_t(n - have), 0);
            if (r <= 0) return false;
            have += int(r);
        }
        return true;
    }
    void Drop() {
        ::close(m_conn);
        m_conn = -1;
    }

    bool m_udp;
    int m_listen = -1, m_alternate = -1, m_conn = -1;
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<Bytes> m_requests;
    std::thread m_thread;
};

// One exchange's outcome.
struct Exchange {
    int result = -1;
    Bytes reply;
    DWORD sent = 0, read = 0;
    LONG comm = -1, transport = -1;
    BOOL repeat = TRUE;
};

template <class Client>
Exchange Send(Client& c, const Bytes& rtu, DWORD expected) {
    Exchange e;
    BYTE reply[kModbusTcpReplyCapacity] = {};
    DWORD a = 0, s = 0, r = 0;
    e.result = c.SendModbusRequest(rtu.data(), DWORD(rtu.size()), &e.sent, reply, expected, &e.read,
                                   &a, &s, &r, &e.comm, &e.transport, &e.repeat, nullptr);
    e.reply.assign(reply, reply + e.read);
    return e;
}

// Read of count holding registers from start at address 1.
Bytes ReadHolding(WORD start, WORD count, BYTE unit = 1) {
    return WithCrc({unit, 3, BYTE(start >> 8), BYTE(start), BYTE(count >> 8), BYTE(count)});
}

// Short pauses keep the reconnect paths quick; the waits themselves are not under test.
void Quick(CModbusTCPPortClient& c) {
    c.SetReconnectPauses(0, 0);
    c.SetReconnectWait(0);
}

// ---- connect ----

TEST(ModbusTcpConnect, RefusesBadAddressOrPortWithoutASocket) {
    struct Case {
        const char* host;
        LONG port;
    };
    const Case cases[] = {{"", 502},         {"   ", 502},         {"127.0.0.1", 0},
                          {"127.0.0.1", -1}, {"127.0.0.1", 65536}, {"my host", 502},
                          {"ho\x01st", 502}, {"-x", 502}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.host + "' " + std::to_string(c.port));
        CModbusTCPPortClient client;
        LONG error = 0;
        EXPECT_FALSE(client.Connect(c.host, c.port, kModbusTcp, 1000, &error));
        EXPECT_EQ(error, kModbusWsaEFault);
        EXPECT_FALSE(client.IsSocketOpen());
        EXPECT_NE(client.GetLastErrorText().find("Invalid argument"), std::string::npos);
    }
}

TEST(ModbusTcpConnect, TrimsTheAddressAndReportsARefusedPort) {
    Responder device;
    CModbusTCPPortClient client;
    LONG error = -5;
    ASSERT_TRUE(client.Connect("  127.0.0.1\t", device.Port(), kModbusTcp, 2000, &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(client.GetPeerAddress(), "127.0.0.1");
    EXPECT_TRUE(client.IsNewConnection());

    CModbusTCPPortClient refused;
    EXPECT_FALSE(refused.Connect("127.0.0.1", ClosedPort(), kModbusTcp, 2000, &error));
    EXPECT_NE(error, 0);
    EXPECT_FALSE(refused.IsConnected());
    EXPECT_FALSE(refused.IsSocketOpen());
}

// ---- exchanges ----

TEST(ModbusTcpExchange, ReadsHoldingRegistersFromLibmodbus) {
    modbus_t* server = modbus_new_tcp("127.0.0.1", 0);
    ASSERT_NE(server, nullptr);
    modbus_mapping_t* map = modbus_mapping_new(0, 0, 16, 0);
    for (int i = 0; i < 16; ++i) map->tab_registers[i] = static_cast<uint16_t>(0x1100 + i);
    const int listen = modbus_tcp_listen(server, 1);
    ASSERT_GE(listen, 0);
    const int port = PortOf(listen);
    std::thread peer([&] {
        int s = listen;
        if (modbus_tcp_accept(server, &s) < 0) return;
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        for (;;) {
            const int n = modbus_receive(server, query);
            if (n < 0) break;
            if (n > 0) modbus_reply(server, query, n, map);
        }
    });

    {
        CModbusTCPPortClient client;
        LONG error = 0;
        ASSERT_TRUE(client.Connect("127.0.0.1", port, kModbusTcp, 5000, &error)) << error;
        const Exchange e = Send(client, ReadHolding(2, 3), 11);
        EXPECT_EQ(e.result, 0);
        EXPECT_EQ(e.comm, 0);
        EXPECT_EQ(e.transport, 0);
        EXPECT_EQ(e.sent, 8u);
        ASSERT_EQ(e.read, 11u);
        EXPECT_TRUE(CrcOk(e.reply.data(), e.read));
        EXPECT_EQ(e.reply, WithCrc({1, 3, 6, 0x11, 0x02, 0x11, 0x03, 0x11, 0x04}));
        EXPECT_EQ(client.GetTransactionCounter(), 1);
        // A second exchange on the same connection.
        EXPECT_EQ(Send(client, ReadHolding(0, 1), 7).reply, WithCrc({1, 3, 2, 0x11, 0x00}));
        EXPECT_EQ(client.GetTransactionCounter(), 2);
    }  // the close ends the peer's receive loop
    peer.join();
    modbus_mapping_free(map);
    modbus_close(server);
    modbus_free(server);
    ::close(listen);
}

TEST(ModbusTcpExchange, MisbehavingPeers) {
    struct Case {
        const char* name;
        int mode;
        int result;
        LONG transport;
        Bytes reply;
    };
    const Case cases[] = {
        // The stale frame and the right one come in one segment: only the right one counts.
        {"stale id first", Responder::kStaleFirst, 0, 0, WithCrc({1, 3, 2, 0, 7})},
        {"silent", Responder::kSilent, 1, 133, {}},
        // The length claims 40 bytes, 5 came: the 5 and their CRC, nothing beyond.
        {"cut frame", Responder::kCutFrame, 0, 0, WithCrc({1, 3, 2, 0, 7})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Responder device;
        device.mode = c.mode;
        CModbusTCPPortClient client;
        LONG error = 0;
        ASSERT_TRUE(client.Connect("127.0.0.1", device.Port(), kModbusTcp, 500, &error));
        const Exchange e = Send(client, ReadHolding(7, 1), 7);
        EXPECT_EQ(e.result, c.result);
        EXPECT_EQ(e.comm, 0);  // sent in every case
        EXPECT_EQ(e.transport, c.transport);
        EXPECT_EQ(e.reply, c.reply);
        EXPECT_TRUE(client.IsConnected());
    }
}

TEST(ModbusTcpExchange, RefusesARequestThatFitsNoFrame) {
    Responder device;
    CModbusTCPPortClient client;
    LONG error = 0;
    ASSERT_TRUE(client.Connect("127.0.0.1", device.Port(), kModbusTcp, 500, &error));
    for (size_t n : {size_t(3), size_t(509)}) {
        const Bytes rtu(n, 1);
        const Exchange e = Send(client, rtu, 8);
        EXPECT_EQ(e.result, 1);
        EXPECT_EQ(e.comm, kModbusTcpNotSent);
        EXPECT_EQ(e.sent, 0u);
    }
    // The largest frame still goes out whole.
    Bytes big = {1, 16, 0, 0, 0, 250, 250};
    big.resize(506, 0x5A);
    EXPECT_EQ(Send(client, WithCrc(big), 8).result, 0);
    ASSERT_FALSE(device.RequestsOf(16).empty());
    EXPECT_EQ(device.RequestsOf(16)[0], big);
}

TEST(ModbusTcpExchange, TransactionIdWrapsFrom9999ToZero) {
    Responder device;
    CModbusTCPPortClient client;
    LONG error = 0;
    ASSERT_TRUE(client.Connect("127.0.0.1", device.Port(), kModbusTcp, 2000, &error));
    for (int i = 1; i <= 9998; ++i) client.NextTransactionId();
    EXPECT_EQ(client.NextTransactionId(), 9999);
    // Id 0 is a transaction like any other.
    const Exchange e = Send(client, ReadHolding(1, 1), 7);
    EXPECT_EQ(client.GetTransactionCounter(), 0);
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(Send(client, ReadHolding(1, 1), 7).result, 0);
    EXPECT_EQ(client.GetTransactionCounter(), 1);
}

TEST(ModbusTcpExchange, UdpTakesRepliesOnlyFromTheDevicesOwnPort) {
    Responder device(true);
    CModbusTCPPortClient client;
    LONG error = 0;
    ASSERT_TRUE(client.Connect("127.0.0.1", device.Port(), kModbusUdp, 500, &error));
    EXPECT_EQ(Send(client, ReadHolding(4, 1), 7).reply, WithCrc({1, 3, 2, 0, 4}));
    // Another port of the same host answers: that is no reply of the device.
    device.replyFromAlternate = true;
    const Exchange foreign = Send(client, ReadHolding(5, 1), 7);
    EXPECT_NE(foreign.result, 0);
    EXPECT_TRUE(foreign.reply.empty());
    EXPECT_EQ(client.GetPeerPort(), device.Port());
    // Requests still go to the device's port, and its replies are taken.
    device.replyFromAlternate = false;
    device.ClearRequests();
    EXPECT_EQ(Send(client, ReadHolding(6, 1), 7).reply, WithCrc({1, 3, 2, 0, 6}));
    EXPECT_EQ(device.Requests().size(), 1u);
}

// ---- reconnects ----

TEST(ModbusTcpReconnect, AfterTheGatewayClosedTheConnection) {
    Responder device;
    device.mode = Responder::kCloseOnRequest;
    CModbusTCPPortClient client;
    Quick(client);
    LONG error = 0;
    ASSERT_TRUE(client.Connect("127.0.0.1", device.Port(), kModbusTcp, 2000, &error));
    const Exchange first = Send(client, ReadHolding(1, 1), 7);
    EXPECT_EQ(first.result, 1);
    EXPECT_EQ(first.transport, 133);
    EXPECT_TRUE(client.IsGatewayClosed());
    // The following requests reconnect, whichever way the dead socket shows itself first.
    Exchange e;
    for (int i = 0; i < 5 && e.result != 0; ++i) e = Send(client, ReadHolding(2, 1), 7);
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.reply, WithCrc({1, 3, 2, 0, 2}));
    EXPECT_EQ(device.Connections(), 2);
    EXPECT_FALSE(client.IsGatewayClosed());
}

TEST(ModbusTcpReconnect, FirstClosureOnlyMarksTheTime) {
    Responder device;
    device.mode = Responder::kCloseOnRequest;
    CModbusTCPPortClient client;
    client.SetReconnectPauses(0, 0);
    client.SetReconnectWait(3600000);  // never within the test
    LONG error = 0;
    ASSERT_TRUE(client.Connect("127.0.0.1", device.Port(), kModbusTcp, 2000, &error));
    BYTE frame[kModbusTcpBufferSize];
    int n = 0;
    const Exchange first = Send(client, ReadHolding(1, 1), 7);
    EXPECT_EQ(first.transport, 133);
    EXPECT_TRUE(client.IsGatewayClosed());
    EXPECT_EQ(client.GetReceiveErrorCount(), 1u);
    // More closed receives count up; the 51st reconnects and clears the count.
    for (int i = 2; i <= 50; ++i) EXPECT_FALSE(client.GetModbusResponse(frame, &n));
    EXPECT_EQ(client.GetReceiveErrorCount(), 50u);
    EXPECT_EQ(device.Connections(), 1);
    EXPECT_FALSE(client.GetModbusResponse(frame, &n));
    EXPECT_EQ(client.GetReceiveErrorCount(), 0u);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(Send(client, ReadHolding(3, 1), 7).result, 0);
    EXPECT_EQ(device.Connections(), 2);
}

TEST(ModbusTcpReconnect, BroadcastIsSentThenTheConnectionIsRenewed) {
    Responder device;
    CModbusTCPPortClient client;
    Quick(client);
    LONG error = 0;
    ASSERT_TRUE(client.Connect("127.0.0.1", device.Port(), kModbusTcp, 2000, &error));
    const Bytes broadcast = WithCrc({0, 6, 0, 10, 0, 3});
    const Exchange e = Send(client, broadcast, 0);
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.comm, 0);
    EXPECT_EQ(e.transport, 0);
    EXPECT_EQ(e.sent, 8u);
    EXPECT_EQ(e.read, 0u);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_TRUE(client.IsNewConnection());
    for (int i = 0; i < 600 && (device.Connections() < 2 || device.Requests().empty()); ++i)
        Sleep(50);
    EXPECT_EQ(device.Connections(), 2);
    ASSERT_EQ(device.Requests().size(), 1u);
    EXPECT_EQ(device.Requests()[0], Bytes(broadcast.begin(), broadcast.end() - 2));
}

TEST(ModbusTcpReconnect, ElevenFailedSendsInARowReconnect) {
    Responder device;
    CModbusTCPPortClient client;
    Quick(client);
    client.SetReconnectWait(3600000);
    LONG error = 0;
    ASSERT_TRUE(client.Connect("127.0.0.1", device.Port(), kModbusTcp, 2000, &error));
    client.Close();
    for (DWORD i = 1; i <= 10; ++i) {
        const Exchange e = Send(client, ReadHolding(1, 1), 7);
        EXPECT_EQ(e.result, 1);
        EXPECT_EQ(e.comm, kModbusTcpNotSent);
        EXPECT_EQ(client.GetSendErrorCount(), i);
        EXPECT_FALSE(client.IsConnected());
    }
    const Exchange eleventh = Send(client, ReadHolding(1, 1), 7);
    EXPECT_EQ(eleventh.comm, 0);  // counted as sent once the reconnect worked
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(Send(client, ReadHolding(1, 1), 7).result, 0);
    EXPECT_EQ(client.GetSendErrorCount(), 0u);
}

TEST(ModbusTcpReconnect, RefusedWithoutAddressOrWhileOpen) {
    CModbusTCPPortClient fresh;
    LONG error = 0;
    EXPECT_FALSE(fresh.Reconnect(&error));
    EXPECT_EQ(fresh.GetLastErrorText(), "Reconnect Error: Host IP is emtpy.");

    Responder device;
    CModbusTCPPortClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", device.Port(), kModbusTcp, 2000, &error));
    EXPECT_FALSE(client.Reconnect(&error));
    EXPECT_EQ(client.GetLastErrorText(), "Reconnect Error: Connection is opened.");
    EXPECT_TRUE(client.IsConnected());
    client.Close();
    EXPECT_TRUE(client.Reconnect(&error));
    EXPECT_EQ(Send(client, ReadHolding(1, 1), 7).result, 0);
}

// ---- redundant pair ----

class RedundantPair : public ::testing::Test {
protected:
    void SetUp() override {
        primary = std::make_unique<Responder>();
        secondary = std::make_unique<Responder>(false, 0x7F000002, primary->Port());
        primary->state = 0x1C00 | 0x0003;  // other bits do not matter
        secondary->state = 0x1400;
    }
    // The gateways of a pair serve the same port on two hosts of the loopback net.
    bool ConnectPair() {
        LONG e1 = 0, e2 = 0;
        return pair.Connect("127.0.0.1", "127.0.0.2", primary->Port(), kModbusTcp, 1000, &e1, &e2);
    }
    size_t Reads(Responder& r) { return r.RequestsOf(3).size(); }

    std::unique_ptr<Responder> primary, secondary;
    CModbusRedundantTCPPortClient pair;
};

TEST_F(RedundantPair, SendsOverTheActiveSideAndMovesWhenItChanges) {
    pair.SetSideCheckInterval(3600000);
    ASSERT_TRUE(ConnectPair());
    EXPECT_TRUE(pair.IsRedundant());
    EXPECT_FALSE(pair.IsConnected());  // no side known yet
    EXPECT_EQ(Send(pair, ReadHolding(1, 1), 7).result, 0);
    EXPECT_EQ(pair.GetActiveSide(), 1);
    EXPECT_EQ(Reads(*primary), 1u);
    EXPECT_EQ(Reads(*secondary), 0u);
    EXPECT_TRUE(pair.IsConnected());

    // Within the check interval the side is not asked again.
    primary->state = 0;
    EXPECT_EQ(Send(pair, ReadHolding(1, 1), 7).result, 0);
    EXPECT_EQ(Reads(*primary), 2u);

    pair.SetSideCheckInterval(0);
    EXPECT_EQ(Send(pair, ReadHolding(2, 1), 7).reply, WithCrc({1, 3, 2, 0, 2}));
    EXPECT_EQ(pair.GetActiveSide(), 2);
    EXPECT_EQ(Reads(*secondary), 1u);
    // The side active last is asked first from now on.
    primary->ClearRequests();
    EXPECT_EQ(Send(pair, ReadHolding(2, 1), 7).result, 0);
    EXPECT_TRUE(primary->Requests().empty());
}

TEST_F(RedundantPair, FailsOverWhenThePrimaryGoes) {
    ASSERT_TRUE(ConnectPair());
    pair.SetSideCheckInterval(0);
    ASSERT_EQ(Send(pair, ReadHolding(1, 1), 7).result, 0);
    ASSERT_EQ(pair.GetActiveSide(), 1);
    primary.reset();
    Exchange e;
    for (int i = 0; i < 3 && e.result != 0; ++i) e = Send(pair, ReadHolding(5, 1), 7);
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.reply, WithCrc({1, 3, 2, 0, 5}));
    EXPECT_EQ(pair.GetActiveSide(), 2);
}

TEST_F(RedundantPair, NoActiveGatewayFailsAtOnce) {
    ASSERT_TRUE(ConnectPair());
    primary->state = 0x1400;    // the primary claiming the secondary's state is no active primary
    secondary->state = 0x1C00;  // nor is a secondary claiming the primary's
    const Exchange e = Send(pair, ReadHolding(1, 1), 7);
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.comm, kModbusTcpNotSent);
    EXPECT_EQ(e.read, 0u);
    EXPECT_EQ(pair.GetActiveSide(), 0);
    EXPECT_FALSE(pair.IsConnected());
    EXPECT_EQ(Reads(*primary) + Reads(*secondary), 0u);
    EXPECT_EQ(primary->RequestsOf(4).size(), 1u);
    EXPECT_EQ(secondary->RequestsOf(4).size(), 1u);
}

TEST_F(RedundantPair, ConnectFailsWhenEitherSideFails) {
    LONG e1 = -5, e2 = -5;
    EXPECT_FALSE(pair.Connect("127.0.0.1", "127.0.0.2", ClosedPort(), kModbusTcp, 1000, &e1, &e2));
    EXPECT_NE(e1, 0);
    EXPECT_NE(e2, 0);
    // Without a secondary only the primary counts, and it is the one used.
    EXPECT_TRUE(pair.Connect("127.0.0.1", "  ", primary->Port(), kModbusTcp, 1000, &e1, &e2));
    EXPECT_EQ(e2, 0);
    EXPECT_FALSE(pair.IsRedundant());
    EXPECT_TRUE(pair.IsConnected());
    EXPECT_EQ(Send(pair, ReadHolding(1, 1), 7).result, 0);
    EXPECT_TRUE(primary->RequestsOf(4).empty());
}

// ---- password block ----

class PasswordBlock : public ::testing::Test {
protected:
    void ConnectTo(Responder& r) {
        LONG e1 = 0, e2 = 0;
        ASSERT_TRUE(pair.Connect("127.0.0.1", "", r.Port(), kModbusTcp, 1000, &e1, &e2));
    }
    // The block's registers: challenge, answer, scaled count, two zero registers.
    static void ExpectBlock(const Bytes& w, DWORD base, DWORD count, DWORD unit, DWORD version) {
        ASSERT_EQ(w.size(), 23u);
        EXPECT_EQ(w[0], 255);
        EXPECT_EQ(Word(w, 2), kPasswordRegister);
        EXPECT_EQ(Word(w, 4), 8);
        EXPECT_EQ(w[6], 16);
        const DWORD challenge = Long(w, 7);
        if (count == 0) {
            EXPECT_EQ(challenge, base);
        }
        EXPECT_EQ(Long(w, 11), ModbusTcpPasswordAnswer(challenge, base, count, unit, version));
        EXPECT_EQ(Long(w, 15), count * kPasswordCountScale);
        EXPECT_EQ(Long(w, 19), 0u);
    }

    Responder device;
    CModbusRedundantTCPPortClient pair;
};

TEST_F(PasswordBlock, WrittenOnANewConnectionAndAfterTheInterval) {
    device.slaveType = 27;
    device.version = 3;
    device.function = 'A';
    device.unitId = 0x12345678;
    ConnectTo(device);
    ASSERT_EQ(Send(pair, ReadHolding(1, 1), 7).result, 0);
    CModbusTCPPortClient& c = pair.Primary();
    const DWORD version = 3 * 256 + 'A';
    EXPECT_EQ(c.GetUnitId(), 0x12345678u);
    EXPECT_EQ(c.GetVersionWord(), LONG(version));
    EXPECT_FALSE(c.IsNewConnection());
    // Identity, block, then the request itself.
    auto all = device.Requests();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], (Bytes{255, 17}));
    EXPECT_EQ(all[2][1], 3);
    const DWORD base = c.GetPasswordBase();
    ExpectBlock(all[1], base, 0, 0x12345678, version);
    EXPECT_EQ(c.GetPasswordCount(), 1u);

    // Within the interval nothing more is written.
    device.ClearRequests();
    ASSERT_EQ(Send(pair, ReadHolding(1, 1), 7).result, 0);
    EXPECT_EQ(device.Requests().size(), 1u);

    // Past it, a new challenge against the same base and the next count.
    c.SetPasswordInterval(0);
    device.ClearRequests();
    ASSERT_EQ(Send(pair, ReadHolding(1, 1), 7).result, 0);
    ASSERT_EQ(device.RequestsOf(16).size(), 1u);
    ExpectBlock(device.RequestsOf(16)[0], base, 1, 0x12345678, version);
    EXPECT_EQ(c.GetPasswordBase(), base);
    EXPECT_EQ(c.GetPasswordCount(), 2u);

    // A new connection draws a new base and restarts the count.
    c.SetPasswordInterval(CModbusTCPPortClient::kDefaultPasswordInterval);
    ConnectTo(device);
    device.ClearRequests();
    ASSERT_EQ(Send(pair, ReadHolding(1, 1), 7).result, 0);
    ASSERT_EQ(device.RequestsOf(16).size(), 1u);
    EXPECT_EQ(c.GetPasswordCount(), 1u);
    ExpectBlock(device.RequestsOf(16)[0], c.GetPasswordBase(), 0, 0x12345678, version);
}

TEST_F(PasswordBlock, OnlyForTheDeviceKindAndVersionThatNeedIt) {
    struct Case {
        const char* name;
        BYTE slaveType, version;
        bool refuse;
        size_t identities, blocks;
    };
    const Case cases[] = {
        {"other kind", 22, 3, false, 1, 0},
        {"earlier version", 27, 1, false, 1, 0},
        // A refused block is tried once more; the request goes out all the same.
        {"refused", 27, 3, true, 2, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        device.slaveType = k.slaveType;
        device.version = k.version;
        device.refusePassword = k.refuse;
        device.ClearRequests();
        ConnectTo(device);
        EXPECT_EQ(Send(pair, ReadHolding(1, 1), 7).result, 0);
        EXPECT_EQ(device.RequestsOf(17).size(), k.identities);
        EXPECT_EQ(device.RequestsOf(16).size(), k.blocks);
        EXPECT_EQ(device.RequestsOf(3).size(), 1u);
        EXPECT_EQ(pair.Primary().GetPasswordCount(), 0u);
    }
}

}  // namespace
