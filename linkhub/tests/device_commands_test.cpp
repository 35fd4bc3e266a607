// Direct register access and the device commands, against the real loopgate process and the
// simulated transmitter on a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "linkhub/application.h"
#include "linkhub/device_ops.h"
#include "linkhub/ini_reader.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "linkhub/server_table.h"
#include "linkhub/tests/app_setup.h"
#include "linkhub/tests/late_bound_client.h"
#include "linkhub/tests/loopgate_rig.h"
#include "platform/com/comptr.h"
#include "platform/com/object.h"
#include "platform/opcda/opcda.h"
#include "platform/rpc/rpc.h"
#include "servers/common/program_file.h"
#include "servers/kvrapi/interfaces.h"
#include "testing/hartsim/sim_process.h"
#include "testing/root.h"

#pragma GCC visibility push(hidden)

namespace {

using hv::Bstr;
using hv::ComPtr;
using hv::linkhub::ServerTable;

Bstr B(const char* text) {
    return Bstr(std::string_view(text));
}

std::string Address(IDevice* d) {
    Bstr b;
    d->get_Address(b.Put());
    return b.ToString();
}

using hv::linkhub::testclient::LongAt;

using Completions = hv::linkhub::testclient::Events;

// The first event of that id, taken out together with everything that came before it.
bool Next(Completions* events, DISPID id, Completions::Event* out) {
    const bool got = events->WaitFor(id, [&](const Completions::Event& e) {
        *out = e;
        return true;
    });
    events->Clear();
    return got;
}

ComPtr<IKVRCallBacks> ListenedSink(ComPtr<Completions>* events) {
    ComPtr<IKVRCallBacks> sink;
    EXPECT_EQ(hv::linkhub::CreateKVRCallBacks(sink.Put()), S_OK);
    ComPtr<IConnectionPointContainer> cpc;
    sink->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid());
    ComPtr<IConnectionPoint> point;
    cpc->FindConnectionPoint(DIID__IKVRCallBacksEvents, point.Put());
    *events = hv::com::MakeObject<Completions>(DIID__IKVRCallBacksEvents);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise((*events)->Unknown(), &cookie), S_OK);
    return sink;
}

TEST(DeviceProgramFile, BlocksByTheBlockRule) {
    auto hex = [](size_t bytes, char fill = 'a') { return std::string(2 * bytes, fill); };
    struct Case {
        const char* what;
        std::string text;
        std::vector<size_t> lengths;
    } cases[] = {
        {"one block a line", hex(240) + "\r\n" + hex(240) + "\n" + hex(100), {240, 240, 100}},
        {"blanks early in a block are skipped", "0A 0b\n" + hex(240) + "\n", {242}},
        {"a block never exceeds its maximum", hex(600), {252, 252, 96}},
        {"odd digits and other characters", "1x2g34", {1}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<uint8_t>> blocks;
        ASSERT_TRUE(hv::SplitProgramBlocks(c.text, &blocks));
        std::vector<size_t> lengths;
        for (const auto& b : blocks) lengths.push_back(b.size());
        EXPECT_EQ(lengths, c.lengths);
    }
    std::vector<std::vector<uint8_t>> blocks;
    ASSERT_TRUE(hv::SplitProgramBlocks("0A 0b\n" + hex(240, 'F'), &blocks));
    EXPECT_EQ(blocks[0][0], 0x0a);
    EXPECT_EQ(blocks[0][1], 0x0b);
    EXPECT_EQ(blocks[0][2], 0xff);
    // More blocks than a device program can have: refused, not cut.
    std::string many;
    for (int k = 0; k < 2001; ++k) many += "01\n";
    std::string lines;
    for (int k = 0; k < 2001; ++k) lines += hex(233) + "\n";
    EXPECT_TRUE(hv::SplitProgramBlocks(many, &blocks));
    EXPECT_FALSE(hv::SplitProgramBlocks(lines, &blocks));
}

class DeviceCommands : public lhtest::LoopgateRig {
protected:
    static void SetUpTestSuite() { ShareWorld("ysl", "bsk2A0.ini"); }
    static void TearDownTestSuite() { EndSharedWorld(); }
    DeviceCommands() : LoopgateRig("ysl", "bsk2A0.ini") {}
};

TEST_F(DeviceCommands, RegistersAddedReadAndWrittenByHandle) {
    sim_.Command("set hreg 5 42");
    sim_.Command("set hreg 3 1");
    ComPtr<IDevice> d = NewDevice("HART", "0");
    ASSERT_EQ(d->put_DevOnline(1), S_OK);
    ComPtr<IGroup> g;
    ASSERT_EQ(d->AddGroup2(B("Direct").Get(), 1, 100, 7, 0, 0, 0, g.Put()), S_OK);

    ComPtr<IGroup> other;
    ASSERT_EQ(d->AddGroup2(B("Other").Get(), 1, 100, 9, 0, 0, 0, other.Put()), S_OK);
    auto add = [&](std::vector<std::pair<LONG, const char*>> items, hv::SafeArray* handles,
                   const char* group = "Direct") {
        hv::SafeArray clients(VT_I4, ULONG(items.size())), ids(VT_BSTR, ULONG(items.size()));
        for (LONG k = 0; k < LONG(items.size()); ++k) {
            clients.PutAt({k}, items[size_t(k)].first);
            ids.PutAt({k}, B(items[size_t(k)].second).Get());
        }
        SAFEARRAY* c = clients.Get();
        SAFEARRAY* i = ids.Get();
        return d->AddItemsToServer(LONG(items.size()), B(group).Get(), &c, &i, handles->Put());
    };
    hv::SafeArray server;
    ASSERT_EQ(add({{5, "1.0.ysl.DB.5"}, {3, "1.0.ysl.DB.3"}}, &server), S_OK);
    // A refused item is reported whichever position it has; the others' handles come back.
    hv::SafeArray partly;
    EXPECT_EQ(add({{8, "1.0.ysl.DB.4"}, {9, "1.0.ysl.NOPE.1"}}, &partly, "Other"),
              E_SM_SERVER_ADD_ITEM_FAILED);
    EXPECT_NE(LongAt(partly.Get(), 0), 0);
    hv::SafeArray none;
    {
        hv::SafeArray clients(VT_I4, 1), ids(VT_BSTR, 1);
        SAFEARRAY* c = clients.Get();
        SAFEARRAY* i = ids.Get();
        EXPECT_EQ(d->AddItemsToServer(2, B("Direct").Get(), &c, &i, none.Put()), E_INVALIDARG);
        EXPECT_EQ(d->AddItemsToServer(1, B("Nowhere").Get(), &c, &i, none.Put()),
                  E_SM_SERVER_GROUP_NOT_FOUND);
    }

    // Values come in the order of the handles asked for, not of the data change.
    ULONG wanted[] = {3, 5};
    hv::SafeArray values;
    ASSERT_EQ(d->ReadRegisters(2, wanted, B("Direct").Get(), values.Put()), S_OK);
    EXPECT_EQ(LongAt(values.Get(), 0), 1);
    EXPECT_EQ(LongAt(values.Get(), 1), 42);
    // Unchanged values: the second read gets them again rather than waiting for a change.
    ASSERT_EQ(d->ReadRegisters(2, wanted, B("Direct").Get(), values.Put()), S_OK);
    EXPECT_EQ(LongAt(values.Get(), 1), 42);
    EXPECT_EQ(d->ReadRegisters(1, wanted, B("Absent").Get(), values.Put()), E_SM_GROUP_NOT_FOUND);

    // A write that answers S_OK is in the simulator's registers.
    ULONG handles[] = {ULONG(LongAt(server.Get(), 0)), ULONG(LongAt(server.Get(), 1))};
    hv::SafeArray writes(VT_VARIANT, 2);
    writes.PutAt({0}, hv::Variant(LONG(77)).Get());
    writes.PutAt({1}, hv::Variant(LONG(2)).Get());
    VARIANT arg;
    arg.vt = VT_ARRAY | VT_VARIANT;
    arg.parray = writes.Get();
    hv::SafeArray errors;
    ASSERT_EQ(d->WriteToDevice(2, handles, B("Direct").Get(), arg, errors.Put()), S_OK);
    EXPECT_NE(sim_.Command("get hreg 5").find("77"), std::string::npos);
    EXPECT_NE(sim_.Command("get hreg 3").find("2"), std::string::npos);
    // One unknown handle: the write as a whole fails, with the code of each item.
    ULONG bad[] = {handles[0], 0xdead};
    EXPECT_EQ(d->WriteToDevice(2, bad, B("Direct").Get(), arg, errors.Put()),
              E_SM_SERVER_SYNCWRITE_FAILED);
    ASSERT_TRUE(errors);
    EXPECT_EQ(LongAt(errors.Get(), 0), 0);
    EXPECT_NE(LongAt(errors.Get(), 1), 0);
    EXPECT_EQ(d->WriteToDevice(3, handles, B("Direct").Get(), arg, errors.Put()), E_INVALIDARG);
    EXPECT_EQ(d->WriteToDevice(2, handles, B("Nowhere").Get(), arg, errors.Put()),
              E_SM_SERVER_GROUP_NOT_FOUND);

    // The lock state through the caller's advised sink.
    sim_.Command("set hreg 4 1");
    ComPtr<IGroup> lockGroup;
    ASSERT_EQ(d->AddGroup2(B("Lock").Get(), 1, 100, 8, 0, 0, 0, lockGroup.Put()), S_OK);
    ASSERT_EQ(lockGroup->AddItemByAddress(1, B("4").Get(), 11), S_OK);
    ASSERT_EQ(lockGroup->RegisterItems(), S_OK);
    ComPtr<IOPCCallBacks> lockSink;
    ASSERT_EQ(hv::linkhub::CreateOPCCallBacks(lockSink.Put()), S_OK);
    ASSERT_EQ(lockGroup->AdviseGroup(lockSink.Get()), S_OK);
    ULONG lockHandle[] = {11};
    LONG lock = -1;
    ASSERT_EQ(d->CheckLockRegister(1, lockHandle, lockSink.Get(), &lock, values.Put()), S_OK);
    EXPECT_EQ(lock, 1);
    EXPECT_EQ(d->CheckLockRegister(1, lockHandle, nullptr, &lock, values.Put()),
              E_SM_SINK_OBJECT_FAILED);

    // Off the server, still in the device.
    ASSERT_EQ(d->RemoveGroupFromServer(g.Get()), S_OK);
    LONG n = 0;
    d->get_GroupCount(&n);
    EXPECT_EQ(n, 3);
    ComPtr<IOPCServer> opc;
    ASSERT_EQ(ServerTable::Instance().LookupServer(u"HART")->QueryInterface(IID_IOPCServer,
                                                                            opc.PutVoid()),
              S_OK);
    ComPtr<IUnknown> gone;
    EXPECT_TRUE(FAILED(opc->GetGroupByName(u"Direct", IID_IOPCItemMgt, gone.Put())));
}

TEST_F(DeviceCommands, AddressChangesOnlyWhenTheDeviceTookIt) {
    ComPtr<Completions> events;
    ComPtr<IKVRCallBacks> sink = ListenedSink(&events);
    Completions::Event e;

    // Nobody at address 9: the change is refused and the device keeps its address.
    ComPtr<IDevice> absent = NewDevice("HART", "9");
    LONG connection = 0;
    ASSERT_EQ(absent->ChangeDeviceAddress(sink.Get(), B("7").Get(), &connection), S_OK);
    ASSERT_TRUE(Next(events.Get(), DISPID_KVREV_CHANGEDEVICEADDRESSCOMPLETE, &e));
    EXPECT_NE(e.args.at(1)->lVal, 0);
    EXPECT_EQ(Address(absent.Get()), "9");
    EXPECT_EQ(absent->DropCallback(connection), S_OK);

    ComPtr<IDevice> d = NewDevice("HART", "0");
    ASSERT_EQ(d->ChangeDeviceAddress(sink.Get(), B("5").Get(), &connection), S_OK);
    ASSERT_TRUE(Next(events.Get(), DISPID_KVREV_CHANGEDEVICEADDRESSCOMPLETE, &e));
    EXPECT_EQ(e.args.at(1)->lVal, 0);
    EXPECT_EQ(Address(d.Get()), "5");
    EXPECT_NE(sim_.Command("status").find("address 5"), std::string::npos)
        << sim_.Command("status");
    EXPECT_EQ(d->DropCallback(connection), S_OK);

    // And back, through loopgate as well: the suite's other tests find the device at 0.
    ASSERT_EQ(d->ChangeDeviceAddress(sink.Get(), B("0").Get(), &connection), S_OK);
    ASSERT_TRUE(Next(events.Get(), DISPID_KVREV_CHANGEDEVICEADDRESSCOMPLETE, &e));
    EXPECT_EQ(e.args.at(1)->lVal, 0);
    EXPECT_EQ(Address(d.Get()), "0");
    EXPECT_EQ(d->DropCallback(connection), S_OK);
}

TEST_F(DeviceCommands, CommandsRefusedBeforeTheyReachAServer) {
    ComPtr<Completions> events;
    ComPtr<IKVRCallBacks> sink = ListenedSink(&events);
    ComPtr<IDevice> d = NewDevice("HART", "0");
    ComPtr<IDevice> unserved = NewDevice("FF", "3");
    LONG t = 0;
    struct Case {
        const char* what;
        std::function<HRESULT(IDevice*, IUnknown*)> call;
    };
    const Case cases[] = {
        {"GetDeviceTag", [&](IDevice* x, IUnknown* s) { return x->GetDeviceTag(s, &t); }},
        {"SetDeviceTag",
         [&](IDevice* x, IUnknown* s) { return x->SetDeviceTag(s, B("T1").Get(), &t); }},
        {"GetBlockMode",
         [&](IDevice* x, IUnknown* s) { return x->GetBlockMode(s, B("AI").Get(), &t); }},
        {"SetBlockMode",
         [&](IDevice* x, IUnknown* s) { return x->SetBlockMode(s, B("AI").Get(), 8, &t); }},
        {"ChangeDeviceAddressFF",
         [&](IDevice* x, IUnknown* s) { return x->ChangeDeviceAddressFF(s, 4, &t); }},
        {"ReadParameter",
         [&](IDevice* x, IUnknown* s) { return x->ReadParameter(s, B("PV").Get(), &t); }},
        {"ChangeDeviceAddress",
         [&](IDevice* x, IUnknown* s) { return x->ChangeDeviceAddress(s, B("4").Get(), &t); }},
        {"StopDeviceProgram",
         [&](IDevice* x, IUnknown* s) { return x->StopDeviceProgram(s, 3, 1000, &t); }},
        {"StartDeviceProgram",
         [&](IDevice* x, IUnknown* s) { return x->StartDeviceProgram(s, 3, 1000, &t); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(d.Get(), nullptr), E_SM_SINK_OBJECT_FAILED);
        EXPECT_EQ(c.call(unserved.Get(), sink.Get()), E_SM_INVALID_PROTOCOL);
    }
    // A protocol mode change goes to the server "Modbus" and so does the next drop, of
    // whichever device; the drop after it goes to the device's own server again.
    ComPtr<IDevice> absent = NewDevice("HART", "9");
    LONG registered = 0;
    ASSERT_EQ(absent->ChangeDeviceAddress(sink.Get(), B("7").Get(), &registered), S_OK);
    Completions::Event e;
    ASSERT_TRUE(Next(events.Get(), DISPID_KVREV_CHANGEDEVICEADDRESSCOMPLETE, &e));
    LONG connection = 0;
    EXPECT_EQ(d->ChangeProtocolMode(sink.Get(), B("0.ysl").Get(), 4, 19200, &connection),
              E_SM_INVALID_PROTOCOL);
    EXPECT_EQ(d->ChangeProtocolMode(nullptr, B("0.ysl").Get(), 4, 19200, &connection),
              E_SM_SINK_OBJECT_FAILED);
    EXPECT_EQ(unserved->DropCallback(registered), E_SM_INVALID_PROTOCOL);  // at "Modbus"
    EXPECT_EQ(d->DropCallback(registered), S_OK);                          // at "HART"
    EXPECT_EQ(d->DropCallback(registered), E_SM_DROP_CALLBACK_FAILED);     // gone already

    EXPECT_EQ(d->ChangeDeviceProperties(B("12").Get(), B("Modbus").Get()), S_OK);
    EXPECT_EQ(Address(d.Get()), "12");
}

TEST_F(DeviceCommands, TheApplicationFindsADeviceAndSendsItCommands) {
    ComPtr<Completions> events;
    ComPtr<IKVRCallBacks> sink = ListenedSink(&events);
    Completions::Event e;

    // By address: the identification comes to the client, not into a device.
    LONG connection = 0;
    ASSERT_EQ(app_->GetDeviceUnitIDAndType(sink.Get(), B("HART").Get(), B("0").Get(), &connection),
              S_OK);
    EXPECT_EQ(ServerTable::Instance().callbackMode.load(), CTX_VisualInterface);
    ASSERT_TRUE(Next(events.Get(), DISPID_KVREV_REPORTSLAVEIDCOMPLETE, &e));
    ASSERT_GE(e.args.size(), 2u);
    EXPECT_EQ(e.args.back()->lVal, 0);
    EXPECT_EQ(app_->DropCallback(B("HART").Get(), connection), S_OK);
    // Nobody at address 3: the identification ends with a failure status.
    ASSERT_EQ(
        app_->GetDeviceUnitIDAndType2(sink.Get(), B("HART").Get(), B("3.ysl").Get(), &connection),
        S_OK);
    ASSERT_TRUE(Next(events.Get(), DISPID_KVREV_REPORTSLAVEIDCOMPLETE, &e));
    EXPECT_NE(e.args.back()->lVal, 0);
    EXPECT_EQ(app_->DropCallback(B("HART").Get(), connection), S_OK);

    // A refused request leaves its sink registered until the caller drops it.
    EXPECT_EQ(
        app_->GetDeviceUnitIDAndType2(sink.Get(), B("HART").Get(), B("no id").Get(), &connection),
        E_SM_REPORT_SLAVE_ID_FAILED);
    EXPECT_EQ(app_->DropCallback(B("HART").Get(), connection), S_OK);
    EXPECT_EQ(app_->DropCallback(B("HART").Get(), connection), E_SM_DROP_CALLBACK_FAILED);

    // A message written to the device completes through the sink.
    ASSERT_EQ(app_->WriteMessage(sink.Get(), B("TANK 4").Get(), B("0.ysl").Get(), &connection),
              S_OK);
    ASSERT_TRUE(Next(events.Get(), DISPID_KVREV_SENDDEVICECOMMANDCOMPLETE, &e));
    EXPECT_EQ(e.args.at(1)->lVal, 25);
    EXPECT_EQ(app_->DropCallback(B("HART").Get(), connection), S_OK);

    // Refused before the server: no sink, no server of that name.
    EXPECT_EQ(app_->SetBurstMode(nullptr, 1, B("0.ysl").Get(), &connection),
              E_SM_SINK_OBJECT_FAILED);
    EXPECT_EQ(app_->GetDeviceUnitIDAndTypeByTag(sink.Get(), B("hart").Get(), B("0.ysl").Get(),
                                                B("T").Get(), &connection),
              E_SM_INVALID_PROTOCOL);
    EXPECT_EQ(
        app_->ChangeDeviceAddressFF(sink.Get(), B("FF").Get(), B("0.ysl").Get(), 4, &connection),
        E_SM_INVALID_PROTOCOL);
    EXPECT_EQ(app_->GetDeviceUnitIDAndTypeWithTag(nullptr, B("HART").Get(), B("0.ysl").Get(),
                                                  &connection),
              E_SM_SINK_OBJECT_FAILED);

    // No device sends in burst mode on the line.
    LONG burst = -1, hartId = 0, maker = 0, unit = 0;
    Bstr id;
    ASSERT_EQ(app_->SearchBurstModeDevice2(&burst, id.Put(), &hartId, &maker, &unit), S_OK);
    EXPECT_EQ(burst, 0);
}

TEST_F(DeviceCommands, CommandRegistersAddressRegisterAndProgramUpload) {
    ComPtr<IDevice> d = NewDevice("HART", "0");
    ASSERT_EQ(d->put_DevOnline(1), S_OK);
    // A float first argument reaches the device as its bit pattern.
    hv::SafeArray command(VT_VARIANT, 3);
    command.PutAt({0}, hv::Variant(LONG(7)).Get());
    VARIANT one;
    one.vt = VT_R4;
    one.fltVal = 1.0f;
    command.PutAt({1}, &one);
    command.PutAt({2}, hv::Variant(LONG(3)).Get());
    VARIANT arg;
    arg.vt = VT_ARRAY | VT_VARIANT;
    arg.parray = command.Get();
    EXPECT_EQ(d->SendDeviceCommand(arg), S_OK);
    EXPECT_EQ(sim_.Command("get hreg 65000"), "ok 7\n");
    EXPECT_EQ(sim_.Command("get hreg 65004"), "ok 3\n");
    EXPECT_EQ(LongAt(command.Get(), 1), 1065353216);
    LONG groups = -1;
    d->get_GroupCount(&groups);
    EXPECT_EQ(groups, 0);
    hv::SafeArray shortCommand(VT_VARIANT, 2);
    arg.parray = shortCommand.Get();
    EXPECT_EQ(d->SendDeviceCommand(arg), E_INVALIDARG);

    // The new address is written to register 2 and taken by the object once written.
    EXPECT_EQ(d->SetDeviceAddress(B("HART").Get(), 0, B("5").Get()), S_OK);
    EXPECT_EQ(Address(d.Get()), "5");
    EXPECT_EQ(sim_.Command("get hreg 2"), "ok 5\n");
    d->get_GroupCount(&groups);
    EXPECT_EQ(groups, 0);
    ComPtr<IDevice> absent = NewDevice("HART", "9");
    ASSERT_EQ(absent->put_DevOnline(1), S_OK);
    EXPECT_NE(absent->SetDeviceAddress(B("HART").Get(), 0, B("6").Get()), S_OK);
    EXPECT_EQ(Address(absent.Get()), "9");
    EXPECT_EQ(absent->SetDeviceAddress(B("Modbus").Get(), 0, B("6").Get()), E_SM_INVALID_PROTOCOL);

    ComPtr<Completions> events;
    ComPtr<IKVRCallBacks> sink = ListenedSink(&events);
    LONG blocks = -1, connection = 0;
    EXPECT_EQ(
        d->StoreCryFile(sink.Get(), B("/nonexistent/x.cry").Get(), 3, 1000, &blocks, &connection),
        E_SM_INVALID_HANDLE);
    EXPECT_EQ(blocks, -1);
    EXPECT_EQ(
        d->StoreCryFile(nullptr, B("/nonexistent/x.cry").Get(), 3, 1000, &blocks, &connection),
        E_SM_SINK_OBJECT_FAILED);
}

TEST_F(DeviceCommands, ChannelPropertiesAndTheCommunicationLog) {
    hv::Variant names;
    ASSERT_EQ(app_->GetChannelProperties(B("HART").Get(), names.Put()), S_OK);
    ASSERT_EQ(names->vt & VT_ARRAY, VT_ARRAY);
    bool hasBaudrate = false;
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(names->parray, 1, &lo);
    SafeArrayGetUBound(names->parray, 1, &hi);
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(names->parray, &vt);
    for (LONG k = lo; k <= hi; ++k) {
        hv::Variant v;
        if (vt == VT_BSTR) {
            v->vt = VT_BSTR;
            SafeArrayGetElement(names->parray, &k, &v->bstrVal);
        } else {
            SafeArrayGetElement(names->parray, &k, v.Put());
        }
        hasBaudrate |= v->vt == VT_BSTR && Bstr(v->bstrVal).ToString() == "Baudrate";
    }
    EXPECT_TRUE(hasBaudrate);

    hv::Variant value;
    ASSERT_EQ(app_->GetChannelProperty(B("HART").Get(), B("Baudrate").Get(), value.Put()), S_OK);
    EXPECT_EQ(value.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(value->lVal, hv::hartsim::kTestLineBaud);
    hv::Variant untouched{LONG(5)};
    EXPECT_EQ(app_->GetChannelProperty(B("hart").Get(), B("Baudrate").Get(), untouched.Put()),
              E_SM_INVALID_PROTOCOL);

    // A property the channel does not have: the channel's own error, and the lock released,
    // so that the next change goes through.
    const HRESULT unknown = app_->SetChannelProperty(B("HART").Get(), B("NoSuchThing").Get(),
                                                     *hv::Variant(LONG(1)).Get());
    EXPECT_EQ(unsigned(unknown) & 0xFFFF0000u, 0xC0040000u) << std::hex << unknown;
    ASSERT_EQ(app_->SetChannelProperty(B("HART").Get(), B("Baudrate").Get(),
                                       *hv::Variant(LONG(2400)).Get()),
              S_OK);
    ASSERT_EQ(app_->GetChannelProperty(B("HART").Get(), B("Baudrate").Get(), value.Put()), S_OK);
    EXPECT_EQ(value.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(value->lVal, 2400);
    ASSERT_EQ(app_->SetChannelProperty(B("HART").Get(), B("Baudrate").Get(),
                                       *hv::Variant(LONG(hv::hartsim::kTestLineBaud)).Get()),
              S_OK);

    // The log: started to a sink, its events arrive while the line is busy, then stopped.
    ComPtr<Completions> events;
    ComPtr<IKVRCallBacks> sink = ListenedSink(&events);
    EXPECT_EQ(app_->LogCommunication(nullptr, B("HART").Get(), 1), E_SM_INTERNAL_ERROR);
    ASSERT_EQ(app_->LogCommunication(sink.Get(), B("HART").Get(), 1), S_OK);
    LONG connection = 0;
    ASSERT_EQ(app_->get_ConnectionNumber(&connection), S_OK);
    EXPECT_NE(connection, 0);
    LONG identify = 0;
    ASSERT_EQ(app_->GetDeviceUnitIDAndType(sink.Get(), B("HART").Get(), B("0").Get(), &identify),
              S_OK);
    Completions::Event e;
    EXPECT_TRUE(Next(events.Get(), DISPID_KVREV_COMMEVENT, &e));
    EXPECT_EQ(app_->DropCallback(B("HART").Get(), identify), S_OK);
    EXPECT_EQ(app_->LogCommunication(sink.Get(), B("HART").Get(), 0), S_OK);
    EXPECT_EQ(app_->LogCommunication(sink.Get(), B("hart").Get(), 0), E_SM_INVALID_PROTOCOL);
}

}  // namespace
