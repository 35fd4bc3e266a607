// Item ids of the HART channel, the command each item is polled with, and the queues that
// fold items into queries.
#include "servers/loopgate/tests/sim_fixture.h"

using namespace lgtest;

class HartItemsTest : public ChannelTest {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        ch_ = MakeChannel(0, [](CHartChannel&) {});
    }
    HRESULT Decode(const std::string& id) {
        HRESULT hr = S_OK;
        Item(ch_, id, &hr);
        return hr;
    }
    CHartChannel* ch_ = nullptr;
};

TEST_F(HartItemsTest, ItemIdsAreCheckedPartByPart) {
    struct Case {
        const char* id;
        HRESULT expected;
    };
    const Case cases[] = {
        {"1.0.vrn.inp.1110", S_OK},
        {"LOOPGATE1.0.vrn.inp.1110", S_OK},
        {"1.0.vrn", KVR_E_UNKNOWN_ITEM},            // no register part
        {"33.0.vrn.inp.1110", KVR_E_UNKNOWN_ITEM},  // no such channel
        {"1.0.nosuchtype.inp.1110", KVR_E_UNKNOWN_DEVICE_TYPE},
        {"1.0.vrn.nosuchword.1", KVR_E_UNKNOWN_ITEM},  // the driver does not know it
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.id), c.expected) << c.id;
}

TEST_F(HartItemsTest, OnlyNamesOfTheDeviceTypeTableReachTheLoader) {
    const WORD before = LoopgateDeviceTypes().GetCount();
    for (const char* id : {"1.0.../bin/YSL.inp.1", "1.0./tmp/x.inp.1", "1.0.libhv_com.inp.1"})
        EXPECT_EQ(Decode(id), KVR_E_UNKNOWN_DEVICE_TYPE) << id;
    EXPECT_EQ(LoopgateDeviceTypes().GetCount(), before);
}

TEST_F(HartItemsTest, TheCommandFollowsTheKindTheDeviceTypeAndTheVersion) {
    struct Case {
        LONG kind, typeIndex, code;
        DWORD version;
        LONG command;
    };
    const Case cases[] = {
        {kHartKindHolding, 11, 239, 0x02410500, 133},  // 2.A5: no block reads yet
        {kHartKindHolding, 11, 239, 0x02420000, 201},  // 2.B0
        {kHartKindInput, 22, 81, 0, 200},              // always block reads
        {kHartKindInput, 20, 67, 0, 200},
        {kHartKindInput, 19, 237, 0, 134},  // version unknown
        {kHartKindCmd9, 22, 81, 0, 0},      // not polled
        {kHartKindCmd9, 11, 239, 0, 9},
        {kHartKindCmd3, 6203, 6204, 0, 3},  // the generic device
        {kHartKindCmd48, 22, 81, 0, 0},
        {kHartKindIds, 22, 81, 0, kHartIdsFunctionCode},
    };
    for (const Case& c : cases) {
        const BOOL block = CHartChannel::SupportsBlockRead(c.code, c.version, FALSE);
        EXPECT_EQ(CHartChannel::CommandForItem(c.kind, c.typeIndex, c.code, block), c.command)
            << c.kind << " " << c.code << " " << std::hex << c.version;
    }
    EXPECT_TRUE(CHartChannel::SupportsBlockRead(239, 0x02420100, TRUE));
    EXPECT_FALSE(CHartChannel::SupportsBlockRead(239, 0x02420300, TRUE));
    EXPECT_TRUE(CHartChannel::SupportsBlockRead(239, 0x02420300, FALSE));
}

TEST_F(HartItemsTest, NearbyRegistersShareAQueryAndTheLastRemovalDeletesIt) {
    CDevDef* a = Item(ch_, "1.0.vrn.inp.1110");
    CDevDef* b = Item(ch_, "1.0.vrn.inp.1112");
    ASSERT_TRUE(a && b);
    ch_->ProcessItemQueues(TRUE);
    ASSERT_EQ(ch_->GetQueryList().GetSize(), 1);
    auto* q = dynamic_cast<CHartQuery*>(ch_->GetQueryList().GetAt(0));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->GetFunctionCode(), 200);
    EXPECT_EQ(q->GetItemCount(), 2u);

    a->SetActive(FALSE);
    ch_->ProcessItemQueues(TRUE);
    EXPECT_EQ(q->GetItemCount(), 1u);
    b->SetActive(FALSE);
    ch_->ProcessItemQueues(TRUE);
    int left = 0;
    for (int i = 0; i < ch_->GetQueryList().GetSize(); ++i)
        left += ch_->GetQueryList().GetAt(i) != nullptr;
    EXPECT_EQ(left, 0);
}
