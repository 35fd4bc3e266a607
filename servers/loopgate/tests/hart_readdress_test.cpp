// A transmitter whose polling address another master (a hand-held, another tool) changed
// behind the channel's back.
#include "servers/loopgate/tests/sim_fixture.h"

using namespace lgtest;

namespace {

std::shared_ptr<CTransaction> AddressChange(LONG from, LONG to) {
    auto t = std::make_shared<CTransaction>();
    t->m_nContext = CTX_ChangeDeviceAddress;
    t->m_nAddress = from;
    t->m_nNewAddress = to;
    t->m_strTypeName = "ysl";
    t->m_nDeviceType = 11;
    return t;
}

class ReaddressTest : public ChannelTest {};

// Items at an address where nobody answered are read once the device turns up there, long
// before their next regular poll (the device's register items are polled every two minutes).
TEST_F(ReaddressTest, ItemsWaitingAtAnEmptyAddressAreReadOnceTheDeviceMovesThere) {
    struct Case {
        LONG known;  // where the channel last found the device
        LONG moved;  // where the other master put it
    } cases[] = {{5, 0}, {0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.known << " to " << c.moved);
        Sim sim({"--type", "ysl", "--ini", SharedFile("bsk2A0.ini"), "--no-hartip"});
        ASSERT_TRUE(sim.Ready());
        CHartChannel* ch = SerialChannel(sim.Pty());
        ASSERT_TRUE(WaitUntil([&] { return ch->KnownDevices().IsValid(0); }));
        if (c.known != 0) {
            auto move = AddressChange(0, c.known);
            ASSERT_EQ(ch->StartDeviceOperation(move), 0);
            ASSERT_EQ(WaitForSingleObject(move->GetDoneEvent(), 60000), WAIT_OBJECT_0);
            ASSERT_EQ(move->m_nStatus, 0);
        }
        CDevDef* there = Item(ch, "1." + std::to_string(c.known) + ".ysl.db.5");
        ASSERT_TRUE(WaitUntil([&] { return GoodValue(there); }));
        CDevDef* waiting = Item(ch, "1." + std::to_string(c.moved) + ".ysl.db.6");
        ASSERT_TRUE(WaitUntil([&] { return waiting->GetQuality() == OPC_QUALITY_OUT_OF_SERVICE; }));

        ASSERT_EQ(sim.Command("set hreg 6 4321"), "ok\n");
        ASSERT_EQ(sim.Command("address " + std::to_string(c.moved)), "ok\n");
        double value = 0;
        EXPECT_TRUE(WaitUntil([&] { return GoodValue(waiting, &value); }))
            << waiting->GetQuality() << "\n"
            << sim.Command("history 20");
        EXPECT_EQ(value, 4321);
        EXPECT_TRUE(ch->KnownDevices().IsValid(DWORD(c.moved)));
        Shutdown();
        Start();
    }
}

}  // namespace
