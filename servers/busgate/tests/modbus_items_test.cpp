// Modbus items: item ids decoded with the real driver modules and register files, the add and
// remove lists taken into polled queries, and the one-time read against the simulated device.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "platform/win/codepage.h"
#include "platform/win/profile.h"
#include "servers/busgate/busgate_app.h"
#include "servers/busgate/tests/bg_channel_rig.h"
#include "servers/busgate/tests/modbus_fixtures.h"
#include "servers/common/app_utils.h"
#include "servers/framework/items.h"

namespace {

using modbus_test::Item;

// A channel whose device list is a map the test fills, and whose queries may use the fake
// driver record of the query fixtures.
class ItemsChannel : public CModbusChannel {
public:
    // Keys are matched exactly as written, for example "1.12.vrn": channel number, address and
    // type without any server prefix. A device missing from the map yields version 0 together with
    // E_FAIL. The out pointer is written in both cases, so it must not be null.
    HRESULT FindDeviceVersion(const CHLVString& deviceId, DWORD* version) override {
        auto it = versions.find(std::string(static_cast<const char*>(deviceId)));
        *version = it == versions.end() ? 0 : it->second;
        return it == versions.end() ? E_FAIL : S_OK;
    }
    // Takes over only the driver lookup; the rest of the channel's query environment stays as it
    // was. The lookup captures the FakeDriverEnv it came from, so that object must outlive every
    // use the channel makes of it.
    void UseDriverEnv(const CModbusQueryEnv& env) { m_queryEnv.driverOf = env.driverOf; }
    // The cast drops empty slots as well as queries of other kinds, because dynamic_cast of a null
    // pointer gives null. The pointers are borrowed, and a later ProcessItemLists may take their
    // queries away, so fetch them again after each pass.
    std::vector<CModbusQuery*> Queries() {
        std::vector<CModbusQuery*> out;
        for (int i = 0; i < GetQueryList().GetSize(); ++i)
            if (auto* q = dynamic_cast<CModbusQuery*>(GetQueryList().GetAt(i))) out.push_back(q);
        return out;
    }
    std::map<std::string, DWORD> versions;
};

class ModbusItems : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        app_ = std::make_unique<CBusgateApp>();
        channel_ = new ItemsChannel;
        // Slot 0 is the channel that item ids call 1: slots count from zero, the numbers in ids
        // from one.
        ASSERT_TRUE(app_->GetChannels().SetAt(0, channel_));
        channel_->InitChannel(0);
    }
    void TearDown() override { app_.reset(); }

    HRESULT Decode(const char* id, DataSourceDef* def, WORD* type = nullptr,
                   DWORD* address = nullptr, BOOL resolve = FALSE) {
        const std::u16string wide = hv::ToUtf16(id);
        WORD t = 0;
        DWORD a = 0;
        *def = DataSourceDef{};
        return channel_->DecodeItem(wide.c_str(), type ? type : &t, address ? address : &a, def,
                                    resolve);
    }

    std::unique_ptr<CBusgateApp> app_;
    ItemsChannel* channel_ = nullptr;  // the application's
};

TEST_F(ModbusItems, ItemIdsNameChannelDeviceAndTheWholeRegisterPart) {
    // Kind and number are compared just for rows that expect S_OK; in the failing rows they are
    // fillers.
    struct Case {
        const char* id;
        HRESULT hr;
        LONG kind;
        LONG number;
    };
    // "1.12.vrn.inp.6" splits into channel 1, address 12, type vrn and register part inp.6. An
    // unknown type has its own error code, while a bad channel, prefix or register part gives the
    // unknown-item code.
    const Case cases[] = {
        {"1.12.vrn.inp.6", S_OK, kSourceInp, 6},
        {"busgate1.12.vrn.inp.6", S_OK, kSourceInp, 6},
        {"BSGATE1.12.vrn.db.8", S_OK, kSourceDb, 8},
        // The register part is everything after the third dot.
        {"1.12.vrn.inp..6", S_OK, kSourceInp, 6},
        {"1.12.vrn.inp.6.1", KVR_E_UNKNOWN_ITEM, 0, 0},
        {"2.12.vrn.inp.6", KVR_E_UNKNOWN_ITEM, 0, 0},  // an empty slot
        {"33.12.vrn.inp.6", KVR_E_UNKNOWN_ITEM, 0, 0},
        {"loopgate1.12.vrn.inp.6", KVR_E_UNKNOWN_ITEM, 0, 0},
        {"1.12.nosuch.inp.6", KVR_E_UNKNOWN_DEVICE_TYPE, 0, 0},
        {"1.12./tmp/x.inp.6", KVR_E_UNKNOWN_DEVICE_TYPE, 0, 0},
        {"1.12.vrn", KVR_E_UNKNOWN_ITEM, 0, 0},
        {"1.12.vrn.", KVR_E_UNKNOWN_ITEM, 0, 0},
        {"1.12.vrn.xyz.1", KVR_E_UNKNOWN_ITEM, 0, 0},
    };
    for (const Case& c : cases) {
        DataSourceDef def{};
        WORD type = 99;
        DWORD address = 0;
        EXPECT_EQ(Decode(c.id, &def, &type, &address), c.hr) << c.id;
        if (c.hr != S_OK) continue;
        EXPECT_EQ(address, 12u) << c.id;
        EXPECT_EQ(def.kind, c.kind) << c.id;
        EXPECT_EQ(def.number, c.number) << c.id;
        // The decoded type is a position in the device-type table, so it is checked through the
        // name found there, whatever the table's order.
        EXPECT_EQ(BusgateDeviceTypes().GetAt(type)->m_strName.CompareNoCase("vrn"), 0) << c.id;
    }
    // The groups hand over whole ids and ask for them to be cut; uncut, an id names no channel.
    for (const char16_t* id : {u"1.12.vrn.inp.6", u"BUSGATE1.12.vrn.inp.6"}) {
        LONG index = -1;
        EXPECT_EQ(app_->GetChannelByName(id, &index, TRUE), channel_);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(app_->GetChannelByName(id, &index, FALSE), nullptr);
        // The successful lookup just before left 0 here, so -1 shows that a failed lookup resets
        // the index itself.
        EXPECT_EQ(index, -1);
    }
    LONG index = 0;
    EXPECT_EQ(app_->GetChannelByName(u"BUSGATE1", &index, FALSE), channel_);
    EXPECT_EQ(app_->GetChannelByName(u"BUSGATE33.12.vrn.inp.6", &index, TRUE), nullptr);
    EXPECT_EQ(index, -1);

    WORD type = 0;
    DWORD address = 0;
    EXPECT_EQ(channel_->DecodeItem(u"1.12.vrn.inp.6", &type, &address, nullptr, FALSE),
              E_INVALIDARG);
    EXPECT_EQ(channel_->DecodeItem(nullptr, &type, &address, nullptr, FALSE), E_INVALIDARG);
}

TEST_F(ModbusItems, ResolvedItemsTakeTheirTypeFromTheDevicesRegisterFile) {
    // A version whose file describes input 6 otherwise than the family does.
    const DWORD version = MakeVersion(3, 'B', 1);
    CHLVString file = MakeDevRegFilePath("vrn", version);
    {
        // The stream lives only in this block, so its destructor flushes and closes the file
        // before a resolving decode reads it.
        std::ofstream out(static_cast<const char*>(file));
        out << "[VERSION]\nfileversion=vrn3b1\n[IREG]\n"
               "IREG_Entry0=0,Test-Float,6,FLOAT,m,\nIREG_Entry1=0,Test-Lint,8,QBX2_LINT,mm,\n"
               "IReg_Num=2\n[HREG]\nHReg_Num=0\n";
    }
    // The id decoded below with the "busgate1." prefix must still arrive at this unprefixed key.
    channel_->versions["1.12.vrn"] = version;

    DataSourceDef family{}, fromFile{}, lint{}, unlisted{};
    // Decoded without resolving: although the device's version is already listed, the family's own
    // definition must come back, which is why its type is later expected to differ from the file's
    // FLOAT.
    ASSERT_EQ(Decode("1.12.vrn.inp.6", &family), S_OK);
    ASSERT_EQ(Decode("busgate1.12.vrn.inp.6", &fromFile, nullptr, nullptr, TRUE), S_OK);
    EXPECT_EQ(fromFile.vt, VT_R4);
    EXPECT_EQ(fromFile.wordSwap, 1);
    EXPECT_NE(family.vt, VT_R4);
    ASSERT_EQ(Decode("1.12.vrn.inp.8", &lint, nullptr, nullptr, TRUE), S_OK);
    EXPECT_EQ(lint.dataType, 12);
    EXPECT_EQ(lint.wordSwap, 0);

    // A device the list does not know still gets its definition, from the driver.
    ASSERT_EQ(Decode("1.13.vrn.inp.6", &unlisted, nullptr, nullptr, TRUE), S_OK);
    EXPECT_NE(unlisted.vt, VT_EMPTY);
    EXPECT_NE(unlisted.vt, VT_R4);

    // One the list keeps under another type name is known by the version it last reported.
    CHLVString known_file = app_->GetDeviceTypeIniPath();
    // With no path configured, the file is the default one in the data folder.
    if (known_file.IsEmpty()) {
        GetDataFolder(known_file, TRUE);
        known_file += kBusgateDeviceIni;
    }
    // The map still has no entry for address 13, so the lookup by list fails and this entry
    // supplies the version. It is the version of the file written above, hence input 6 becomes a
    // float again.
    ASSERT_TRUE(WritePrivateProfileStringA("KNOWN_DEVICES", "1.13.vrn", "3.B1", known_file));
    DataSourceDef known{};
    ASSERT_EQ(Decode("1.13.vrn.inp.6", &known, nullptr, nullptr, TRUE), S_OK);
    EXPECT_EQ(known.vt, VT_R4);
}

TEST_F(ModbusItems, InternalItemsCarryTheirCodeAndBelongToTheCaller) {
    CDevDef* item = nullptr;
    // The first argument is the zero-based slot, yet the id built from it starts with 1.
    ASSERT_EQ(channel_->CreateInternalItem(0, 4711, 12, "vrn", "inp.6", &item), S_OK);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(item->GetItemId())), "1.12.vrn.inp.6");
    EXPECT_EQ(item->GetHandle(), 4711u);
    EXPECT_EQ(item->GetDeviceAddress(), 12u);
    EXPECT_EQ(item->GetRegisterNumber(), 6);
    EXPECT_EQ(item->GetRefCount(), 1);
    // The single reference counted above is the test's own, so this gives up the last one.
    item->Release();

    EXPECT_EQ(channel_->CreateInternalItem(0, 1, 12, "nosuch", "inp.6", &item),
              KVR_E_UNKNOWN_DEVICE_TYPE);
    EXPECT_EQ(channel_->CreateInternalItem(5, 1, 12, "vrn", "inp.6", &item), KVR_E_UNKNOWN_ITEM);
    EXPECT_EQ(channel_->CreateInternalItem(0, 1, 12, "vrn", "inp.6", nullptr), E_INVALIDARG);
}

// The query fixtures' items (device 7, fake driver at type index 1), handed to the lists as
// the items' activation does.
class ItemLists : public ModbusItems {
protected:
    void SetUp() override {
        // The base set-up has to run first, since channel_ is null until then.
        ModbusItems::SetUp();
        channel_->UseDriverEnv(fake_.env);
    }
    // This merely queues the item. Queries change when ProcessItemLists runs, so a test must call
    // it before looking at them.
    void Activate(CDevDef* item) {
        item->SetActive(TRUE);
        channel_->AddItem(item);
    }
    void Deactivate(CDevDef* item) {
        item->SetActive(FALSE);
        channel_->RemoveItem(item);
    }
    // Constructing it resets the process-wide block limits for each test. It is destroyed after
    // TearDown has already released the application, so the channel's driver lookup does not
    // dangle.
    modbus_test::FakeDriverEnv fake_;
};

TEST_F(ItemLists, ActivatedItemsShareQueriesByFunctionAndLeaveThemWhenDeactivated) {
    Item in0 = modbus_test::Input(0), in1 = modbus_test::Input(1), in3 = modbus_test::Input(3);
    Item hold = modbus_test::Holding(1), bit = modbus_test::Discrete(1);
    for (CDevDef* item : {in0.p, in1.p, in3.p, hold.p, bit.p}) Activate(item);
    EXPECT_EQ(channel_->WaitingToAdd(), 5u);
    channel_->ProcessItemLists();
    EXPECT_EQ(channel_->WaitingToAdd(), 0u);

    // The map keeps one query per function code and would hide a second one; the count of three on
    // the full list rules that out.
    std::map<LONG, CModbusQuery*> byFunction;
    for (CModbusQuery* q : channel_->Queries()) byFunction[q->GetFunctionCode()] = q;
    ASSERT_EQ(channel_->Queries().size(), 3u);
    ASSERT_TRUE(byFunction.count(4) && byFunction.count(3) && byFunction.count(2));
    EXPECT_EQ(byFunction[4]->GetStartRegister(), 0);
    // Inputs 0, 1 and 3 share one block from 0 to 3: the unused register 2 is read along instead
    // of splitting the query.
    EXPECT_EQ(byFunction[4]->GetEndRegister(), 3);
    EXPECT_EQ(byFunction[2]->Items().size(), 1u);  // never with the registers
    EXPECT_EQ(in0->GetRefCount(), 2);              // the test's and the query's

    // The last item of a query takes it with it; the others stay.
    Deactivate(in0);
    Deactivate(bit);
    channel_->ProcessItemLists();
    EXPECT_EQ(channel_->WaitingToRemove(), 0u);
    // The map is rebuilt because the pass has removed the discrete query, and its old pointer must
    // not be followed.
    byFunction.clear();
    for (CModbusQuery* q : channel_->Queries()) byFunction[q->GetFunctionCode()] = q;
    EXPECT_EQ(byFunction.count(2), 0u);
    ASSERT_EQ(byFunction.count(4), 1u);
    // With input 0 gone the block shrinks from 0..3 to 1..3.
    EXPECT_EQ(byFunction[4]->GetStartRegister(), 1);
    EXPECT_EQ(in0->GetRefCount(), 1);
    EXPECT_EQ(bit->GetRefCount(), 1);

    for (CDevDef* item : {in1.p, in3.p, hold.p}) Deactivate(item);
    channel_->ProcessItemLists();
    EXPECT_TRUE(channel_->Queries().empty());
    EXPECT_EQ(in1->GetRefCount(), 1);
}

TEST_F(ItemLists, AnItemDeactivatedBeforeThePassIsNotPolled) {
    Item flicker = modbus_test::Input(5), back = modbus_test::Input(6);
    Activate(back);
    channel_->ProcessItemLists();
    ASSERT_EQ(channel_->Queries().size(), 1u);

    // Activated and deactivated within one pass; deactivated and activated again.
    Activate(flicker);
    Deactivate(flicker);
    Deactivate(back);
    Activate(back);
    channel_->ProcessItemLists();
    ASSERT_EQ(channel_->Queries().size(), 1u);
    const auto& held = channel_->Queries()[0]->Items();
    EXPECT_EQ(held.size(), 1u);
    EXPECT_EQ(held.begin()->second, back.p);
    EXPECT_EQ(flicker->GetRefCount(), 1);
    // One reference is the test's and one the query's: removing and adding again within a pass
    // neither loses nor doubles the query's reference.
    EXPECT_EQ(back->GetRefCount(), 2);
    Deactivate(back);
    channel_->ProcessItemLists();
    EXPECT_EQ(back->GetRefCount(), 1);
}

TEST_F(ItemLists, ABusyChannelLockPostponesTheListsToALaterPass) {
    Item item = modbus_test::Input(2);
    Activate(item);
    std::atomic<bool> held{false}, release{false};
    // The lock is held by a second thread so that the pass on the test's thread really meets a
    // lock owned by someone else. That thread also unlocks it.
    std::thread holder([&] {
        channel_->Lock();
        // Set only after Lock has returned, so the test can't start its pass before the lock is
        // taken.
        held = true;
        while (!release) Sleep(10);
        channel_->Unlock();
    });
    while (!held) Sleep(1);
    channel_->ProcessItemLists();  // gives up after its bounded wait
    // The item stays queued when the pass gives up, so the activation is delayed and not lost.
    EXPECT_EQ(channel_->WaitingToAdd(), 1u);
    EXPECT_TRUE(channel_->Queries().empty());
    release = true;
    // Joining ensures that Unlock has happened before the next pass tries the lock.
    holder.join();
    channel_->ProcessItemLists();
    EXPECT_EQ(channel_->WaitingToAdd(), 0u);
    EXPECT_EQ(channel_->Queries().size(), 1u);
    Deactivate(item);
    channel_->ProcessItemLists();
}

TEST(ModbusItemsRead, AOneTimeReadPollsTheItemsOnceAndKeepsNoQuery) {
    hv::testing::StageRoot();
    // The simulated device must sit at address 7, the default address of the fixture items.
    bgtest::Sim sim({"--type", "vrn", "--no-ini", "--address", "7", "--tcp", "-1", "--udp", "-1"});
    ASSERT_FALSE(sim.Pty().empty());
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // answer begins with "ok".
    ASSERT_EQ(sim.Command("set hreg 100 4660").rfind("ok", 0), 0u);
    HRESULT started = E_FAIL;
    auto ch = bgtest::SerialChannel(sim.Pty(), "", &started);
    ASSERT_EQ(started, S_OK);
    modbus_test::ItemSpec spec;
    spec.kind = kSourceDb;
    spec.number = 100;
    Item item = modbus_test::MakeItem(spec);
    std::vector<CDevDef*> items{item.p};
    EXPECT_EQ(ch->ReadDevice(items, 3), S_OK);
    LONG value = 0;
    EXPECT_TRUE(bgtest::GoodWord(item, &value));
    EXPECT_EQ(value, 4660);
    // Back to the test's reference alone: the read has let go of the item.
    EXPECT_EQ(item->GetRefCount(), 1);
    // Either an empty list or a cleared first slot counts as no query. The size is tested first,
    // so slot 0 of an empty list is never asked for.
    EXPECT_EQ(ch->GetQueryList().GetSize() == 0 || ch->GetQueryList().GetAt(0) == nullptr, true);
}

}  // namespace
