// The answers over Modbus TCP, on TCP and UDP: the MBAP header echoed, unit routing, the
// faults that only the header can show, broken headers and the password block.
#include "testing/mbsim/tests/fixture.h"

using namespace mbsim_test;
using hv::mbsim::DeviceConfig;

namespace {

class MbsimNet : public ::testing::TestWithParam<bool> {
protected:
    void Start(std::vector<DeviceConfig> devs) {
        sim = StartSim(std::move(devs), false, true);
        ASSERT_TRUE(sim);
        net = std::make_unique<Net>(GetParam() ? sim->UdpPort() : sim->TcpPort(), GetParam());
    }
    static Bytes Frame(uint16_t tid, const Bytes& body) {
        return Cat({uint8_t(tid >> 8), uint8_t(tid), 0, 0, 0, uint8_t(body.size())}, body);
    }
    std::unique_ptr<hv::mbsim::Simulator> sim;
    std::unique_ptr<Net> net;
};

}  // namespace

TEST_P(MbsimNet, HeaderIsEchoedAndUnitsAreRouted) {
    DeviceConfig a = Device("vrn", 1);
    a.unitId = 0x00010002;
    Start({a, Device("bsk", 2)});
    EXPECT_EQ(net->Ask(0x1234, {1, 3, 0, 1, 0, 1}), Frame(0x1234, {1, 3, 2, 0, 246}));
    EXPECT_EQ(net->Ask(9999, {2, 3, 0, 1, 0, 1}), Frame(9999, {2, 3, 2, 0, 1}));
    // Unit 255 reaches the first device and is echoed.
    EXPECT_EQ(net->Ask(0, {255, 17}), Frame(0, {255, 17, 10, 22, 1, 2, 2, 'A', 0, 0, 2, 0, 1}));
    // No device at unit 9: gateway path unavailable.
    EXPECT_EQ(net->Ask(5, {9, 4, 0, 0, 0, 1}), Frame(5, {9, 0x84, 10}));
    // A PDU shorter than its function needs.
    EXPECT_EQ(net->Ask(6, {1, 6, 0, 30}), Frame(6, {1, 0x86, 3}));
    // Unit 0 is a broadcast: done, not answered.
    net->Send(7, {0, 6, 0, 30, 0, 9});
    EXPECT_TRUE(net->Receive(400).empty());
    EXPECT_EQ(sim->Control("dev 1 get hreg 30"), "ok 9\n");
    EXPECT_NE(sim->Control("history 1").find(GetParam() ? "udp " : "tcp "), std::string::npos);
}

TEST_P(MbsimNet, StaleTransactionIdComesFirstAndCutAnswersClaimTheFullLength) {
    Start({Device("vrn", 1)});
    sim->Control("fault wrongtid count 1");
    net->Send(40, {1, 3, 0, 1, 0, 1});
    EXPECT_EQ(net->Receive(), Frame(41, {1, 3, 2, 0, 246}));
    EXPECT_EQ(net->Receive(), Frame(40, {1, 3, 2, 0, 246}));

    sim->Control("fault cut count 1");
    net->Send(41, {1, 3, 0, 1, 0, 1});
    const Bytes cut = net->Receive(400);
    ASSERT_GE(cut.size(), 6u);
    EXPECT_EQ(cut[5], 5);  // the header claims five bytes
    EXPECT_LT(cut.size(), 11u);
}

TEST_P(MbsimNet, PasswordBlockOpensTheDeviceWhenRequired) {
    Start({Device("quarne", 3)});
    sim->Control("password require");
    EXPECT_EQ(net->Ask(1, {3, 3, 0, 1, 0, 1}), Frame(1, {3, 0x83, 1}));
    const DeviceConfig cfg = Device("quarne", 3);
    const uint32_t version = uint32_t(cfg.programVersion) * 256 + cfg.programFunction;
    // Challenge, answer and the count scaled, then two words of 0.
    auto block = [&](uint32_t challenge, uint32_t answer, uint32_t count) {
        Bytes b = {255, 16, 0x10, 0x00, 0, 8, 16};
        for (uint32_t v : {challenge, answer, count * hv::mbsim::kPasswordCountScale, 0u})
            b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        return b;
    };
    const uint32_t base = 0x1234ABCD;
    // A block anyone could write is refused, and the device stays closed.
    EXPECT_EQ(net->Ask(2, block(base, 42, 0)), Frame(2, {255, 0x90, 1}));
    EXPECT_EQ(net->Ask(3, {3, 3, 0, 1, 0, 1}), Frame(3, {3, 0x83, 1}));
    // The right answer opens it: the first challenge of the connection is its base.
    const uint32_t first = hv::mbsim::PasswordAnswer(base, base, 0, cfg.unitId, version);
    EXPECT_EQ(net->Ask(4, block(base, first, 0)), Frame(4, {255, 16, 0x10, 0x00, 0, 8}));
    EXPECT_EQ(net->Ask(5, {3, 3, 0, 1, 0, 1}), Frame(5, {3, 3, 2, 0, 0}));
    // The next block counts on; one that repeats the old count is refused.
    const uint32_t next = 0x55AA55AA;
    EXPECT_EQ(
        net->Ask(6, block(next, hv::mbsim::PasswordAnswer(next, base, 0, cfg.unitId, version), 0)),
        Frame(6, {255, 0x90, 1}));
    EXPECT_EQ(
        net->Ask(7, block(next, hv::mbsim::PasswordAnswer(next, base, 1, cfg.unitId, version), 1)),
        Frame(7, {255, 16, 0x10, 0x00, 0, 8}));
    EXPECT_NE(sim->Control("status").find("passwords 2 refused 2"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Transport, MbsimNet, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Udp" : "Tcp"; });

TEST(MbsimTcp, BrokenHeaderClosesTheConnectionOnly) {
    auto sim = StartSim({Device("vrn", 1)}, false, true);
    ASSERT_TRUE(sim);
    {
        Net bad(sim->TcpPort(), false);
        bad.SendRaw({0, 1, 0, 7, 0, 6, 1, 3, 0, 1, 0, 1});  // protocol 7
        EXPECT_TRUE(ReadSome(bad.Fd(), 1, 5000).empty());   // closed, nothing answered
    }
    Net good(sim->TcpPort(), false);
    EXPECT_EQ(good.Ask(2, {1, 3, 0, 1, 0, 1}).size(), 11u);
    // A request split over two sends is put together.
    good.SendRaw({0, 3, 0, 0, 0, 6, 1});
    good.SendRaw({3, 0, 1, 0, 1});
    EXPECT_EQ(good.Receive().size(), 11u);
}
