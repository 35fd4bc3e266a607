// busgate's OPC group on test channels: its update rates, its writes to items whose earlier
// write is still pending, and the fault guard of its item calls.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "servers/busgate/bg_opc_group.h"
#include "servers/busgate/bg_server.h"
#include "servers/framework/channel.h"
#include "servers/framework/items.h"
#include "servers/framework/tests/channel_rig_support.h"
#include "servers/framework/tests/opc_fixtures.h"

namespace {

using hv::ComPtr;
using opctest::AddResult;
using opctest::ItemDefs;

// Register 66 fails while its id is decoded, register 67 when it is first activated.
class FaultyChannel : public opctest::OpcTestChannel {
public:
    HRESULT DecodeItem(const WCHAR* itemId, WORD* deviceType, DWORD* address, DataSourceDef* def,
                       BOOL cut) override {
        const HRESULT hr = OpcTestChannel::DecodeItem(itemId, deviceType, address, def, cut);
        if (SUCCEEDED(hr) && def->number == 66) throw std::runtime_error("decode");
        return hr;
    }
    void AddItem(CDevDef* item) override {
        if (item->GetRegisterNumber() == 67) throw std::runtime_error("activate");
        OpcTestChannel::AddItem(item);
    }
};

// Channel 1 (slot 0) a plain test channel, channel 2 (slot 1) the faulty one.
class BgApp : public opctest::OpcTestApp {
public:
    BgApp() : OpcTestApp(nullptr, 1) {
        faulty_ = new FaultyChannel;
        GetChannels().SetAt(1, faulty_);
        faulty_->InitChannel(1);
        faulty_->StartChannel();
    }
    void SetMaxBusyTries(LONG n) { m_nMaxTimeForBusyItem = n; }
    FaultyChannel* faulty_;
};

// Whether another thread can take the channel's lock (bounded, generous).
bool LockFreeElsewhere(CChannel* channel) {
    bool got = false;
    std::thread([&] {
        got = channel->Lock(30000);
        if (got) channel->Unlock();
    }).join();
    return got;
}

class BgGroup : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = CBusgateServerObject::Create();
        ASSERT_TRUE(server_);
        DWORD revised = 0;
        ASSERT_EQ(server_->AddGroup(u"G", TRUE, 100, 7, nullptr, nullptr, 1033, &hGroup_, &revised,
                                    IID_IOPCItemMgt, reinterpret_cast<LPUNKNOWN*>(items_.Put())),
                  OPC_S_UNSUPPORTEDRATE);
        EXPECT_EQ(revised, 500u);
    }
    // Adds ids and returns their server handles (0 for a refused one).
    std::vector<OPCHANDLE> Add(std::initializer_list<const char*> ids) {
        ItemDefs defs;
        OPCHANDLE h = 1;
        for (const char* id : ids) defs.Add(id, h++);
        AddResult r;
        opctest::Add(items_.Get(), defs, r);
        std::vector<OPCHANDLE> out;
        for (DWORD i = 0; i < defs.Count(); ++i)
            out.push_back(r.errors && SUCCEEDED(r.errors[i]) ? r.results[i].hServer : 0);
        return out;
    }
    // A synchronous write of values; the per-item errors into *errors.
    HRESULT Write(std::vector<OPCHANDLE> handles, std::vector<LONG> values,
                  std::vector<HRESULT>* errors) {
        ComPtr<IOPCSyncIO> io;
        items_->QueryInterface(IID_IOPCSyncIO, io.PutVoid());
        std::vector<hv::Variant> v;
        for (LONG x : values) v.emplace_back(x);
        HRESULT* e = nullptr;
        const HRESULT hr = io->Write(static_cast<DWORD>(handles.size()), handles.data(),
                                     reinterpret_cast<VARIANT*>(v.data()), &e);
        errors->assign(e, e + (e ? handles.size() : 0));
        CoTaskMemFree(e);
        return hr;
    }
    CDevDef* Item(const char* id) { return opctest::ChannelItem(app_.Channel(0), id); }
    static LONG ValueOf(CDevDef* dev) {
        CItemState s;
        dev->GetState(s);
        return s.vValue.lVal;
    }

    BgApp app_;
    ComPtr<CBusgateServerObject> server_;
    ComPtr<IOPCItemMgt> items_;
    OPCHANDLE hGroup_ = 0;
};

TEST_F(BgGroup, UpdateRatesGoDownTo500) {
    ComPtr<IOPCGroupStateMgt> state;
    ASSERT_EQ(items_->QueryInterface(IID_IOPCGroupStateMgt, state.PutVoid()), S_OK);
    struct Case {
        DWORD requested, revised;
        HRESULT hr;
    };
    const Case cases[] = {{100, 500, OPC_S_UNSUPPORTEDRATE},
                          {499, 500, OPC_S_UNSUPPORTEDRATE},
                          {500, 500, S_OK},
                          {700, 700, S_OK}};
    for (const Case& c : cases) {
        DWORD requested = c.requested, revised = 0;
        EXPECT_EQ(
            state->SetState(&requested, &revised, nullptr, nullptr, nullptr, nullptr, nullptr),
            c.hr);
        EXPECT_EQ(revised, c.revised) << c.requested;
    }
    // The framework's own groups keep their minimum.
    opctest::ServerAndGroup plain;
    DWORD requested = 700, revised = 0;
    ComPtr<IOPCGroupStateMgt> plainState = plain.As<IOPCGroupStateMgt>();
    plainState->SetState(&requested, &revised, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(revised, 1000u);
}

TEST_F(BgGroup, AnItemNamedTwiceIsWrittenOnceWithTheLaterValue) {
    const auto h = Add({"1.1.5", "1.1.6"});
    ASSERT_NE(h[0], 0u);
    std::vector<HRESULT> errors;
    EXPECT_EQ(Write({h[0], h[1], h[0]}, {10, 11, 20}, &errors), S_OK);
    EXPECT_EQ(errors, (std::vector<HRESULT>{S_OK, S_OK, S_OK}));
    EXPECT_EQ(app_.Channel(0)->WriteJobs(), 1);
    EXPECT_EQ(ValueOf(Item("1.1.5")), 20);
    EXPECT_EQ(ValueOf(Item("1.1.6")), 11);
    // Nothing is left pending: the item takes the next write.
    EXPECT_FALSE(Item("1.1.5")->GetWriteToken());
    EXPECT_EQ(Write({h[0]}, {30}, &errors), S_OK);
    EXPECT_EQ(ValueOf(Item("1.1.5")), 30);
}

// A write still on its way, as the channel's write thread holds it.
constexpr DWORD kForeignToken = 0xFFFFFFF7u;
void HoldPendingWrite(CDevDef* dev) {
    hv::Variant v(LONG(99));
    ASSERT_EQ(dev->SetWriteRequest(kForeignToken, *v.Get()), S_OK);
}
void EndPendingWrite(CDevDef* dev) {
    dev->ClearWriteToken(kForeignToken);
    dev->Release();
}

TEST_F(BgGroup, ABusyItemIsWrittenOnceItsEarlierWriteEnds) {
    const auto h = Add({"1.1.5"});
    CDevDef* dev = Item("1.1.5");
    HoldPendingWrite(dev);
    // The write thread ends the earlier write while the group waits; meanwhile the channel is
    // not held by the waiting write.
    std::atomic<bool> channelFree{false};
    std::thread writer([&] {
        channelFree = LockFreeElsewhere(app_.Channel(0));
        EndPendingWrite(dev);
    });
    std::vector<HRESULT> errors;
    EXPECT_EQ(Write({h[0]}, {42}, &errors), S_OK);
    writer.join();
    EXPECT_TRUE(channelFree);
    EXPECT_EQ(errors[0], S_OK);
    EXPECT_EQ(ValueOf(dev), 42);
    EXPECT_EQ(app_.Channel(0)->WriteJobs(), 1);
}

TEST_F(BgGroup, AWriteWaitingForItsDeviceLeavesTheChannelFree) {
    const auto h = Add({"1.1.5"});
    CDevDef* dev = Item("1.1.5");
    app_.Channel(0)->CloseWriteGate();  // the device takes its time
    std::vector<HRESULT> errors;
    std::thread writer([&] { Write({h[0]}, {42}, &errors); });
    ASSERT_TRUE(fwrig::WaitUntil([&] { return dev->GetWriteToken() != 0; }));
    // The poll thread's values need the channel lock while the write waits.
    EXPECT_TRUE(LockFreeElsewhere(app_.Channel(0)));
    app_.Channel(0)->OpenWriteGate();
    writer.join();
    EXPECT_EQ(errors, (std::vector<HRESULT>{S_OK}));
    EXPECT_EQ(ValueOf(dev), 42);
}

// A new group on registers whose channel items another group made and the poll has not read
// yet (a backup right after the one before it): its first report waits for their values, or it
// would go out at once without them, and the values would then wait for the update rate.
TEST_F(BgGroup, FirstReportWaitsForChannelItemsOfAnotherGroupNotReadYet) {
    ComPtr<IOPCItemMgt> other, fresh;
    OPCHANDLE h = 0;
    DWORD revised = 0;
    ASSERT_EQ(server_->AddGroup(u"O", FALSE, 10000, 8, nullptr, nullptr, 1033, &h, &revised,
                                IID_IOPCItemMgt, reinterpret_cast<LPUNKNOWN*>(other.Put())),
              S_OK);
    ASSERT_EQ(server_->AddGroup(u"N", FALSE, 10000, 9, nullptr, nullptr, 1033, &h, &revised,
                                IID_IOPCItemMgt, reinterpret_cast<LPUNKNOWN*>(fresh.Put())),
              S_OK);
    OPCGroupBase* group = server_->FindGroupByName(u"N").Get();
    ASSERT_NE(group, nullptr);
    ItemDefs defs;
    defs.Add("1.1.1", 1);
    defs.Add("1.1.2", 2);
    AddResult first, r;
    opctest::Add(other.Get(), defs, first);
    ASSERT_EQ(first.hr, S_OK);
    auto sink = hv::com::MakeObject<opctest::DataSink>();
    ASSERT_NE(opctest::Advise(fresh.Get(), IID_IOPCDataCallback, sink->Unknown()), 0u);
    opctest::Add(fresh.Get(), defs, r);
    ASSERT_EQ(r.hr, S_OK);

    EXPECT_FALSE(group->UpdatePass());
    opctest::SetValue(Item("1.1.1"), 10);
    EXPECT_FALSE(group->UpdatePass());
    EXPECT_EQ(sink->ChangeCount(), 0u);
    opctest::SetValue(Item("1.1.2"), 20);
    ASSERT_TRUE(group->UpdatePass());
    const opctest::DataCall c = sink->LastChange();
    EXPECT_EQ(c.masterQuality, S_OK);
    EXPECT_EQ(c.qualities, (std::vector<WORD>{OPC_QUALITY_GOOD, OPC_QUALITY_GOOD}));
    EXPECT_EQ(c.ValueOf(1), 10);
    EXPECT_EQ(c.ValueOf(2), 20);
}

TEST(BgGroupIds, EverySpellingOfARegisterSharesOneId) {
    struct Case {
        const char* id;
        LONG index;
        DWORD address;
        const char* shared;
    };
    const Case cases[] = {
        {"1.7.vrn.db.30", 0, 7, "1.7.vrn.db.30"},
        {"busgate1.7.vrn.db.30", 0, 7, "1.7.vrn.db.30"},
        {"bsgate1.07.vrn.db.30", 0, 7, "1.7.vrn.db.30"},
        {"12.200.bsk.inp.3.x", 11, 200, "12.200.bsk.inp.3.x"},  // the register part whole
        {"1.1.5", 0, 1, "1.1.5"},                               // not a Modbus id
    };
    for (const Case& c : cases)
        EXPECT_EQ(CBusgateGroup::SharedItemId(c.id, c.index, c.address), c.shared) << c.id;
}

TEST_F(BgGroup, AnItemThatStaysBusyFailsAfterItsTries) {
    app_.SetMaxBusyTries(2);
    const auto h = Add({"1.1.5", "1.1.6"});
    CDevDef* dev = Item("1.1.5");
    HoldPendingWrite(dev);
    std::vector<HRESULT> errors;
    EXPECT_EQ(Write({h[0], h[1]}, {42, 43}, &errors), S_FALSE);
    EXPECT_EQ(errors, (std::vector<HRESULT>{KVR_E_WRITE_PENDING, S_OK}));
    EXPECT_EQ(ValueOf(Item("1.1.6")), 43);
    EXPECT_EQ(dev->GetWriteToken(), kForeignToken);  // the earlier write is not disturbed
    EndPendingWrite(dev);
}

TEST_F(BgGroup, AChannelInWatchdogStateStopsTheTriesAndFailsItsWrites) {
    app_.SetMaxBusyTries(100000);  // would wait for more than a day
    const auto h = Add({"1.1.5", "1.1.6"});
    CDevDef* dev = Item("1.1.5");
    HoldPendingWrite(dev);
    app_.Channel(0)->SetChannelStatus(KVR_E_WATCHDOG_TIMEOUT);
    std::vector<HRESULT> errors;
    EXPECT_EQ(Write({h[0], h[1]}, {42, 43}, &errors), S_FALSE);
    // The item that was not busy is not reported written: the channel ended its write.
    EXPECT_EQ(errors, (std::vector<HRESULT>{KVR_E_WRITE_PENDING, HRESULT(COMM_ERROR_FATAL)}));
    EXPECT_EQ(app_.Channel(0)->WriteJobs(), 0);
    EXPECT_FALSE(Item("1.1.6")->GetWriteToken());  // free for the next write
    EndPendingWrite(dev);
    app_.Channel(0)->SetChannelStatus(0);
    EXPECT_EQ(Write({h[0], h[1]}, {44, 45}, &errors), S_OK);
}

TEST_F(BgGroup, AFaultInAddingOrActivatingEndsTheCallAndFreesEveryLock) {
    {
        ItemDefs defs;
        defs.Add("1.1.5", 1);
        defs.Add("2.1.66", 2);
        defs.Add("2.1.8", 3);
        AddResult r;
        opctest::Add(items_.Get(), defs, r);
        EXPECT_EQ(r.hr, BG_E_SERVERFAULT);
    }
    EXPECT_TRUE(LockFreeElsewhere(app_.Channel(0)));
    EXPECT_TRUE(LockFreeElsewhere(app_.faulty_));
    // The item before the fault stays, the one after was not reached; the group lock is free.
    EXPECT_NE(Item("1.1.5"), nullptr);
    EXPECT_EQ(opctest::ChannelItem(app_.faulty_, "2.1.8"), nullptr);
    {
        ItemDefs defs;
        defs.Add("2.1.67", 1);  // active: activated while it is added
        AddResult r;
        opctest::Add(items_.Get(), defs, r);
        EXPECT_EQ(r.hr, BG_E_SERVERFAULT);
    }
    EXPECT_TRUE(LockFreeElsewhere(app_.faulty_));

    ItemDefs defs;
    defs.Add("2.2.67", 9, VT_EMPTY, FALSE);
    AddResult r;
    opctest::Add(items_.Get(), defs, r);
    ASSERT_EQ(r.hr, S_OK);
    OPCHANDLE inactive = r.results[0].hServer;
    HRESULT* errors = nullptr;
    EXPECT_EQ(items_->SetActiveState(1, &inactive, TRUE, &errors), BG_E_SERVERFAULT);
    CoTaskMemFree(errors);
    EXPECT_TRUE(LockFreeElsewhere(app_.Channel(0)));
    EXPECT_TRUE(LockFreeElsewhere(app_.faulty_));
    EXPECT_NE(Add({"1.1.7"})[0], 0u);
}

}  // namespace
