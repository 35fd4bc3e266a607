// The simulator as a HART-IP device on loopback TCP and UDP: sessions, sequence numbers,
// keep-alives, PDUs, inactivity, bursts published to sessions, and the HART-IP faults.
#include <chrono>
#include <thread>

#include "testing/hartsim/tests/fixture.h"

using namespace hartsim_test;
using hv::hartsim::DeviceConfig;
using hv::hartsim::Fault;

namespace {

// Runs each TEST_P below once over TCP and once over UDP, with a new simulator and client each
// time. The client is declared after the simulator, so it is destroyed first.
class HartIp : public ::testing::TestWithParam<bool> {  // true: UDP
protected:
    // Opens the client but no session, so a test that wants its PDUs answered has to call Initiate
    // itself. A failed assertion here keeps the test body from running.
    void SetUp() override {
        cfg = Device();
        cfg.burstIntervalMs = 100;
        sim = StartSim({cfg}, false, true);
        client = std::make_unique<HipClient>(Port(), GetParam());
        ASSERT_TRUE(client->IsOpen());
    }
    int Port() const { return GetParam() ? sim->UdpPort() : sim->TcpPort(); }
    // A PDU carries the frame from delimiter to check byte, without preambles.
    Bytes Frame(uint8_t cmd, const Bytes& data = {}) {
        return LongRequest(cfg.manufacturerId, cfg.deviceTypeCode, cfg.deviceId, cmd, data, 0);
    }
    DeviceConfig cfg;
    std::unique_ptr<hv::hartsim::Simulator> sim;
    std::unique_ptr<HipClient> client;
};

}  // namespace

TEST_P(HartIp, SessionInitiateEchoesItsBody) {
    // Message id 0 asks for a session, here with sequence number 1. The last four body bytes are
    // the inactivity time, high byte first: 0x0000EA60 = 60000 ms.
    ASSERT_TRUE(client->Send(0, 1, {1, 0, 0, 0xEA, 0x60}));
    const auto m = client->Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->version, 1);
    EXPECT_EQ(m->type, 1);
    EXPECT_EQ(m->id, 0);
    EXPECT_EQ(m->status, 0);
    EXPECT_EQ(m->sequence, 1);
    // The count covers the 8-byte header as well: 8 + 5 body bytes = 13.
    EXPECT_EQ(m->byteCount, 13);
    EXPECT_EQ(m->body, (Bytes{1, 0, 0, 0xEA, 0x60}));
    EXPECT_EQ(sim->HartIpStats().sessionsOpened, 1u);
}

TEST_P(HartIp, BadSessionInitiatesAreRefused) {
    struct Case {
        Bytes body;
        uint8_t status;
    };
    // The first body is too short, 3 bytes instead of 5; the second has the full length but starts
    // with 7. One client sends both, so a refusal must leave it usable.
    for (const auto& k : {Case{{1, 0, 0}, 5}, Case{{7, 0, 0, 0, 1}, 2}}) {
        ASSERT_TRUE(client->Send(0, 4, k.body));
        const auto m = client->Receive();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->status, k.status);
    }
    EXPECT_EQ(sim->HartIpStats().sessionsOpened, 0u);
}

TEST_P(HartIp, PduAnswersWithTheRequestSequenceNumber) {
    // Without a session a PDU is refused.
    ASSERT_TRUE(client->Send(3, 9, Frame(0)));
    auto m = client->Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->status, 16);
    EXPECT_TRUE(m->body.empty());

    ASSERT_TRUE(client->Initiate(9999));
    // The first value is 0, the number that follows 9999 when the count wraps. The jump from 2 to
    // 9999 shows that the answer repeats whatever number came in.
    for (uint16_t seq : {10000 % 10000, 1, 2, 9999}) {
        m = client->Pdu(seq, Frame(3));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->sequence, seq);
        EXPECT_EQ(m->id, 3);
        EXPECT_EQ(m->byteCount, 8 + m->body.size());
        const Rx r = ParseRx(m->body);
        EXPECT_EQ(r.preambles, 0u) << "no preambles inside a PDU";
        EXPECT_EQ(r.delimiter, 0x86);
        EXPECT_TRUE(r.checkOk);
        // Command 3 returns 2 status bytes, 4 for the current and four variables of 5 bytes (unit
        // and float): 2 + 4 + 20 = 26.
        EXPECT_EQ(r.byteCount, 26);
    }
    // The keep-alive command 0 of a master goes to polling address 0 in a short frame.
    m = client->Pdu(5, ShortRequest(0, 0, {}, 0));
    ASSERT_TRUE(m);
    EXPECT_EQ(ParseRx(m->body).delimiter, 0x06);
}

TEST_P(HartIp, KeepAliveAndClose) {
    ASSERT_TRUE(client->Send(2, 1, {}));
    auto m = client->Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->status, 16) << "no session yet";
    ASSERT_TRUE(client->Initiate(2));
    ASSERT_TRUE(client->Send(2, 3, {}));
    m = client->Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, 2);
    EXPECT_EQ(m->status, 0);
    EXPECT_EQ(m->sequence, 3);

    ASSERT_TRUE(client->Send(1, 4, {}));
    m = client->Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, 1);
    EXPECT_EQ(m->status, 0);
    // Read without a wait after the answer, so the device has to count the close before it
    // replies.
    EXPECT_EQ(sim->HartIpStats().sessionsClosed, 1u);
    // Over TCP the connection ends with the session. UDP has no connection to end, so there the
    // proof is that the next PDU is refused.
    if (!GetParam()) {
        EXPECT_TRUE(client->ClosedByPeer(3000));
    } else {
        client->Send(3, 5, Frame(0));
        m = client->Receive();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->status, 16) << "the session is gone";
    }
}

TEST_P(HartIp, IdleSessionIsClosedAfterItsInactivityTime) {
    ASSERT_TRUE(client->Initiate(1, 1000));
    // Traffic keeps it open.
    for (int i = 0; i < 5; ++i) {
        // Five pauses of 250 ms add up to 1250 ms, more than the 1000 ms inactivity time. A timer
        // that ignored traffic would end the session before the last request.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        ASSERT_TRUE(client->Pdu(uint16_t(2 + i), Frame(0)));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sim->HartIpStats().sessionsTimedOut == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sim->HartIpStats().sessionsTimedOut, 1u);
    if (!GetParam()) {
        EXPECT_TRUE(client->ClosedByPeer(3000));
    }
}

TEST_P(HartIp, BurstFramesArePublishedToSessionsWhenAsked) {
    ASSERT_TRUE(client->Initiate(1));
    sim->Device().SetBurst(true);
    // 500 ms spans about five burst intervals of 100 ms, so silence here is not a matter of
    // timing.
    EXPECT_FALSE(client->Receive(500)) << "publishing is off by default";
    sim->SetPublish(true);
    for (int i = 0; i < 2; ++i) {
        const auto m = client->Receive();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->type, 2);  // publish
        EXPECT_EQ(m->id, 3);
        const Rx r = ParseRx(m->body);
        EXPECT_EQ(r.delimiter, 0x81);
        EXPECT_TRUE(r.checkOk);
    }
    // Requests are still answered, by sequence number among the published frames.
    const auto m = client->Pdu(77, Frame(0));
    ASSERT_TRUE(m);
    EXPECT_EQ(ParseRx(m->body).command, 0);
}

TEST_P(HartIp, FaultsOnHartIp) {
    ASSERT_TRUE(client->Initiate(1));
    auto& dev = sim->Device();

    // The fields are mode, response code and count. With a count of 1 the fault is used up by one
    // request, and the next step starts without it.
    dev.SetFault({Fault::WrongSequence, 0, 1});
    ASSERT_TRUE(client->Send(3, 20, Frame(0)));
    // Receive is called twice by hand to see both messages in order; Pdu looks for the answer with
    // its own sequence number.
    auto m = client->Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->sequence, 19) << "a stale answer first";
    m = client->Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->sequence, 20);

    dev.SetFault({Fault::BadVersion, 0, 1});
    m = client->Pdu(21, Frame(0));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->version, 2);

    dev.SetFault({Fault::Cut, 0, 1});
    m = client->Pdu(22, Frame(3));
    ASSERT_TRUE(m);
    EXPECT_FALSE(ParseRx(m->body).complete);
    EXPECT_EQ(m->byteCount, 8 + m->body.size()) << "the HART-IP message itself is whole";

    dev.SetFault({Fault::Noise, 0, 1});
    m = client->Pdu(23, Frame(0));
    ASSERT_TRUE(m);
    EXPECT_NE(m->body.at(0), 0x86);

    dev.SetFault({Fault::Code, 32, 1});
    m = client->Pdu(24, Frame(0));
    ASSERT_TRUE(m);
    EXPECT_EQ(ParseRx(m->body).rc, 32);

    dev.SetFault({Fault::Silent, 0, 1});
    EXPECT_FALSE(client->Pdu(25, Frame(0), 500));
    EXPECT_TRUE(client->Pdu(26, Frame(0)));
}

INSTANTIATE_TEST_SUITE_P(Transport, HartIp, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Udp" : "Tcp"; });

TEST(HartIpTcp, MessageSplitAcrossWritesAndMalformedHeader) {
    auto sim = StartSim({Device()}, false, true);
    HipClient client(sim->TcpPort(), false);
    // The message is 8 + 5 = 13 bytes long. Cut after 3, it breaks inside the header, before the
    // byte count has arrived, so the device must keep the first piece.
    const Bytes init = HipEncode(0, 0, 1, {1, 0, 0, 0xEA, 0x60});
    // Header and body arrive in pieces.
    ASSERT_TRUE(client.SendRaw(Bytes(init.begin(), init.begin() + 3)));
    // Without the pause TCP could deliver both pieces in one read, and the split would not be
    // exercised.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(client.SendRaw(Bytes(init.begin() + 3, init.end())));
    const auto m = client.Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->status, 0);
    // A byte count below the header's size leaves no framing: the device drops the link.
    ASSERT_TRUE(client.SendRaw({1, 0, 3, 0, 0, 2, 0, 4}));
    EXPECT_TRUE(client.ClosedByPeer(3000));
    // The device still takes new connections.
    HipClient again(sim->TcpPort(), false);
    EXPECT_TRUE(again.Initiate(1));
}

TEST(HartIpTcp, SessionsAreLimited) {
    hv::hartsim::SimOptions o;
    o.devices = {Device()};
    o.pty = false;
    o.hip.maxSessions = 1;
    std::string error;
    auto sim = hv::hartsim::Simulator::Start(o, &error);
    ASSERT_TRUE(sim) << error;
    HipClient a(sim->TcpPort(), false), b(sim->TcpPort(), false);
    ASSERT_TRUE(a.Initiate(1));
    // The limit counts sessions, not connections: b can connect, and its request gets status 15
    // instead of a dropped link. Client a must go first to take the only place.
    ASSERT_TRUE(b.Send(0, 1, {1, 0, 0, 0xEA, 0x60}));
    const auto m = b.Receive();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->status, 15);
}
