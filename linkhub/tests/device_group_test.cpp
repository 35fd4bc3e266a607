// The device model: Device, Group, Item and OPCCallBacks, first on their own, then end to end
// against the real loopgate process and the simulated transmitter on a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "linkhub/application.h"
#include "linkhub/ini_reader.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "linkhub/server_table.h"
#include "linkhub/tests/app_setup.h"
#include "platform/com/comptr.h"
#include "platform/com/object.h"
#include "platform/opcda/opcda.h"
#include "platform/win/codepage.h"
#include "servers/kvrapi/interfaces.h"
#include "servers/kvrapi/port_reason.h"
#include "testing/hartsim/sim_process.h"
#include "testing/root.h"
#include "testing/wait.h"

#pragma GCC visibility push(hidden)

namespace {

using hv::Bstr;
using hv::ComPtr;
using hv::linkhub::ServerTable;

// Null text takes the default Bstr, because a string_view built from a null pointer is undefined
// behaviour.
Bstr B(const char* text) {
    return text ? Bstr(std::string_view(text)) : Bstr();
}

// Takes the getter as a member pointer, so one helper serves the string properties of IDevice. The
// status goes to hr when the caller passes one; without it a failing getter shows up merely as
// unexpected text.
std::string Text(IDevice* d, HRESULT (IDevice::*get)(BSTR*), HRESULT* hr = nullptr) {
    Bstr b;
    const HRESULT r = (d->*get)(b.Put());
    if (hr) *hr = r;
    return b.ToString();
}

// A null argument skips its put altogether, so the property keeps the state of a fresh device,
// which is not the same as putting null. The checks are EXPECT because ASSERT macros return
// without a value and cannot be used in a function that returns one.
ComPtr<IDevice> NewDevice(const char* protocol, const char* address, const char* type,
                          LONG unitId = 0) {
    ComPtr<IDevice> d;
    EXPECT_EQ(hv::linkhub::CreateDevice(d.Put()), S_OK);
    if (protocol) {
        EXPECT_EQ(d->put_Protocol(B(protocol).Get()), S_OK);
    }
    if (address) {
        EXPECT_EQ(d->put_Address(B(address).Get()), S_OK);
    }
    if (type) {
        EXPECT_EQ(d->put_Type(B(type).Get()), S_OK);
    }
    d->put_UnitID(unitId);
    return d;
}

// A client of _IOPCCallBacksEvents: records every event with its arguments in parameter
// order.
using EventSink = hv::linkhub::testclient::Events;

using hv::linkhub::testclient::LongAt;

// Counts the first dimension from its inclusive bounds: 0 and 1 give 2. The starting values 0 and
// -1 make the result 0 if neither bound can be read, the same answer as for a null array.
LONG ArraySize(SAFEARRAY* a) {
    LONG lo = 0, hi = -1;
    if (!a) return 0;
    SafeArrayGetLBound(a, 1, &lo);
    SafeArrayGetUBound(a, 1, &hi);
    return hi - lo + 1;
}

// ---- the objects on their own ----

class DeviceModel : public ::testing::Test {
protected:
    // Prepares what the derived texts are built from: the slot named HART, its channel text and
    // the loaded device description. The ASSERTs stop here because later checks would otherwise
    // fail for reasons unrelated to the device model.
    void SetUp() override {
        hv::testing::StageRoot();
        ASSERT_EQ(hv::testing::RegisterModule("profilestore.so"), 0);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        // A server slot without a process: enough for channel texts and item ids.
        ServerTable::Instance().SetName(0, u"HART");
        // This text is the leading "1" of the item ids expected below, such as 1.0.ysl.DB.5, and
        // is also what get_Channel returns for a HART device.
        ServerTable::Instance().SetChannelText(0, u"1");
        ServerTable::Instance().SetCount(1);
        // The description turns tags into register numbers when item ids are built; Gauge-Damping,
        // for example, becomes register 5.
        ASSERT_EQ(hv::linkhub::LoadedDeviceDescription().Load(
                      (hv::testing::BuildDir() / "shared" / "bsk2A0.ini").string()),
                  S_OK);
    }
    // The server table and the description are shared by the whole process, so they are emptied to
    // keep one test's state out of the next. COM is closed last, while nothing from the table is
    // still to be given up.
    void TearDown() override {
        ServerTable::Instance().Clear();
        hv::linkhub::LoadedDeviceDescription().Release();
        CoUninitialize();
    }
};

TEST_F(DeviceModel, ClassesAreRegisteredUnderTheirProgIds) {
    ASSERT_EQ(hv::testing::RegisterModule("linkhub.so"), 0);
    // Pairs each program id with the interface its object must offer. Names with and without the
    // version suffix are separate registry entries, so a class listed in both forms is checked
    // through both.
    const std::pair<const char16_t*, REFIID> classes[] = {
        {u"linkhub.Device", IID_IDevice},
        {u"linkhub.Device.1", IID_IDevice},
        {u"linkhub.Group", IID_IGroup},
        {u"linkhub.KVRCallBacks", IID_IKVRCallBacks},
        {u"linkhub.KVRCallBacks.1", IID_IKVRCallBacks},
        {u"linkhub.DeviceCollection", IID_IDeviceCollection},
        {u"linkhub.GroupCollection", IID_IGroupCollection},
        {u"linkhub.ItemCollection.1", IID_IItemCollection},
        {u"linkhub.Group.1", IID_IGroup},
        {u"linkhub.Item", IID_IItem},
        {u"linkhub.Item.1", IID_IItem},
        {u"linkhub.OPCCallBacks", IID_IOPCCallBacks},
        {u"linkhub.OPCCallBacks.1", IID_IOPCCallBacks},
    };
    for (const auto& [progId, iid] : classes) {
        // An id that does not resolve ends the test, since clsid would hold nothing to create
        // from. A failed creation below is only recorded, so the remaining classes are still
        // tried.
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << hv::FromUtf16(progId);
        ComPtr<IUnknown> obj;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, obj.PutVoid()), S_OK)
            << hv::FromUtf16(progId);
    }
}

TEST_F(DeviceModel, DeviceIdentityAndDerivedTexts) {
    ComPtr<IDevice> d = NewDevice(nullptr, nullptr, nullptr);
    LONG v = -1;
    // A fresh device reports "-1" as its address and is offline. Type and id have no text yet, and
    // their getters answer with E_SM_OUT_OF_MEMORY rather than with S_OK and an empty string, so
    // callers must look at the status.
    EXPECT_EQ(Text(d.Get(), &IDevice::get_Address), "-1");
    EXPECT_EQ(d->get_Online(&v), S_OK);
    EXPECT_EQ(v, 0);
    HRESULT hr = S_OK;
    Text(d.Get(), &IDevice::get_Type, &hr);
    EXPECT_EQ(hr, E_SM_OUT_OF_MEMORY);
    Text(d.Get(), &IDevice::get_ID, &hr);
    EXPECT_EQ(hr, E_SM_OUT_OF_MEMORY);

    // The id is normally address.type, so HART at 12 gives 12.VRN. For the exact protocol FF with
    // a nonzero unit id, a low address gives way to the negated unit: unit 5 at 12 gives -5.VRN.
    // At 300 the address is kept, while 247x and abc are handled like a low address. Unit 0 or
    // lower-case ff also keeps the address.
    struct Case {
        const char* protocol;
        LONG unitId;
        const char* address;
        const char* id;
    } cases[] = {
        {"FF", 5, "12", "-5.VRN"},   {"FF", 5, "300", "300.VRN"}, {"FF", 0, "12", "12.VRN"},
        {"ff", 5, "12", "12.VRN"},   {"FF", 5, "247x", "-5.VRN"}, {"FF", 5, "abc", "-5.VRN"},
        {"HART", 5, "12", "12.VRN"},
    };
    for (const Case& c : cases) {
        ComPtr<IDevice> dev = NewDevice(c.protocol, c.address, "VRN", c.unitId);
        EXPECT_EQ(Text(dev.Get(), &IDevice::get_ID), c.id) << c.protocol << " " << c.address;
    }

    // Null puts: the address stays, the protocol clears, the tag empties with a failure.
    ComPtr<IDevice> t = NewDevice("HART", "12", "VRN");
    EXPECT_EQ(t->put_Address(nullptr), S_OK);
    EXPECT_EQ(Text(t.Get(), &IDevice::get_Address), "12");
    // Putting an id succeeds but changes nothing: the getter still derives 12.VRN from address and
    // type.
    EXPECT_EQ(t->put_ID(B("99.XYZ").Get()), S_OK);
    EXPECT_EQ(Text(t.Get(), &IDevice::get_ID), "12.VRN");
    // The ini name is type, version and extension joined: VRN and 2A0 give VRN2A0.ini. The
    // configuration name further down comes from the tag in the same way.
    EXPECT_EQ(t->put_Version(B("2A0").Get()), S_OK);
    EXPECT_EQ(Text(t.Get(), &IDevice::get_IniFilename), "VRN2A0.ini");
    EXPECT_EQ(t->put_Tag(B("Tank1").Get()), S_OK);
    EXPECT_EQ(Text(t.Get(), &IDevice::get_ConfigFileName), "Tank1.cfg");
    EXPECT_EQ(Text(t.Get(), &IDevice::get_Channel), "1");
    EXPECT_EQ(t->put_Tag(nullptr), E_SM_OUT_OF_MEMORY);
    Text(t.Get(), &IDevice::get_Tag, &hr);
    EXPECT_EQ(hr, E_SM_OUT_OF_MEMORY);
    EXPECT_EQ(t->put_Protocol(nullptr), S_OK);
    Text(t.Get(), &IDevice::get_Protocol, &hr);
    EXPECT_EQ(hr, E_SM_OUT_OF_MEMORY);
    // The channel text is found by matching the protocol with a server name, and the match is
    // case-sensitive: HART finds the slot set up above, hart finds none and yields no text.
    ComPtr<IDevice> other = NewDevice("hart", "12", "VRN");
    Text(other.Get(), &IDevice::get_Channel, &hr);
    EXPECT_EQ(hr, E_SM_OUT_OF_MEMORY);
}

// Exercises a device that is never put online, so groups and items live in the objects alone and
// calls that need a server must answer with their own offline codes.
TEST_F(DeviceModel, OfflineGroupsAreKeptLookedUpAndRemoved) {
    ComPtr<IDevice> d = NewDevice("HART", "0", "ysl");
    ComPtr<IGroup> a, b, none;
    // The third argument comes back as the update rate. The fourth is the client handle, which
    // data changes of the group carry once it is subscribed.
    ASSERT_EQ(d->AddGroup2(B("Page").Get(), 1, 500, 7, 0, 0.1f, 0, a.Put()), S_OK);
    ASSERT_EQ(d->AddGroup2(B("Other").Get(), 1, 500, 8, 0, 0.1f, 0, b.Put()), S_OK);
    // A group needs a name: the failure comes back and no group is kept.
    EXPECT_EQ(d->AddGroup2(nullptr, 1, 500, 9, 0, 0.1f, 0, none.Put()), E_SM_OUT_OF_MEMORY);
    EXPECT_EQ(none.Get(), nullptr);
    LONG n = 0, v = 0;
    EXPECT_EQ(d->get_GroupCount(&n), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(a->get_UpdateRate(&v), S_OK);
    EXPECT_EQ(v, 500);
    // With two groups, index 3 still returns S_OK and leaves the pointer null, so a caller must
    // test the pointer and not the status. Items behave differently: GetItemByIndex past the end
    // returns E_FAIL.
    EXPECT_EQ(d->GetGroupByIndex(3, none.Put()), S_OK);
    EXPECT_EQ(none.Get(), nullptr);
    ComPtr<IGroup> zeroth;
    // Group indexes start at 1, and 0 is accepted as another way to reach the first one. The item
    // lookup below follows the same rule.
    EXPECT_EQ(d->GetGroupByIndex(0, zeroth.Put()), S_OK);
    EXPECT_EQ(zeroth.Get(), a.Get());
    ComPtr<IGroup> found;
    EXPECT_EQ(d->GetGroupByName(B("Other").Get(), found.Put()), S_OK);
    EXPECT_EQ(found.Get(), b.Get());
    // Group names are compared with regard to case, unlike item tags.
    EXPECT_EQ(d->GetGroupByName(B("other").Get(), found.Put()), E_SM_GROUP_NOT_FOUND);
    // Disconnecting a device that never connected is not an error.
    EXPECT_EQ(d->Disconnect(), S_OK);

    // Offline: registration waits, advising is refused, values cannot be read asynchronously.
    EXPECT_EQ(a->Register(), S_OK);
    EXPECT_EQ(a->AddItem2(1, B("Gauge-Damping").Get(), 1), S_OK);
    EXPECT_EQ(a->RegisterItems(), S_OK);
    ComPtr<IOPCCallBacks> sink;
    ASSERT_EQ(hv::linkhub::CreateOPCCallBacks(sink.Put()), S_OK);
    ComPtr<IItem> item, first;
    EXPECT_EQ(a->GetItemByIndex(0, first.Put()), S_OK);
    EXPECT_EQ(a->GetItemByIndex(1, item.Put()), S_OK);
    EXPECT_EQ(item.Get(), first.Get());
    EXPECT_EQ(a->GetItemByIndex(2, item.Put()), E_FAIL);
    EXPECT_EQ(a->AdviseGroup(sink.Get()), E_SM_OFFLINE_REFRESH_NOT_SUPPORTED);
    EXPECT_EQ(a->UnAdviseGroup(sink.Get()), E_SM_OFFLINE_UNADVISE_NOT_SUPPORTED);
    LONG cancel = 0;
    EXPECT_EQ(a->AsyncRead(sink.Get(), 1, &cancel), E_SM_OFFLINE_ASYNC_READ_NOT_SUPPORTED);
    EXPECT_EQ(a->Refresh(1, sink.Get(), 1, &cancel), E_SM_OFFLINE_REFRESH_NOT_SUPPORTED);

    // The test still holds a reference, so the group object outlives its removal. What must change
    // is its state: the items are gone and the owner is null, so a client that kept the pointer
    // finds a detached group.
    EXPECT_EQ(d->RemoveGroup(a.Get()), S_OK);
    EXPECT_EQ(d->get_GroupCount(&n), S_OK);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(a->get_ItemCount(&n), S_OK);
    EXPECT_EQ(n, 0);
    ComPtr<IDevice> owner;
    EXPECT_EQ(a->get_Device(owner.Put()), S_OK);
    EXPECT_EQ(owner.Get(), nullptr);
}

TEST_F(DeviceModel, ItemIdsFromTagsAndAddresses) {
    // An id reads channel.address.type.area.register. The row with address 3, holding 1 and
    // register 65000 gives 1.3.ysl.DB.65000; with holding 0 the area is INP instead of DB. Tag
    // rows take the register from the loaded description, without regard to letter case. The row
    // with holding 7 shows that any nonzero value means a holding register.
    struct Case {
        const char* protocol;
        LONG unitId;
        const char* address;
        LONG holding;
        const char* tag;      // by tag when set
        const char* regAddr;  // else by address
        HRESULT hr;
        const char* id;
    } cases[] = {
        {"HART", 0, "0", 1, "Gauge-Damping", nullptr, S_OK, "1.0.ysl.DB.5"},
        {"HART", 0, "0", 1, "gauge-damping", nullptr, S_OK, "1.0.ysl.DB.5"},
        {"HART", 0, "0", 0, "Gauge-Aux0", nullptr, S_OK, "1.0.ysl.INP.6"},
        {"HART", 0, "0", 7, "Modbus-Parity", nullptr, S_OK, "1.0.ysl.DB.3"},
        {"HART", 0, "0", 0, nullptr, "77", S_OK, "1.0.ysl.INP.77"},
        {"HART", 0, "3", 1, nullptr, "65000", S_OK, "1.3.ysl.DB.65000"},
        // The holding register is not among the input registers.
        {"HART", 0, "0", 0, "Gauge-Damping", nullptr, E_SM_IDENTIFIER_NOT_FOUND, nullptr},
        {"HART", 0, "0", 1, "No-Such-Tag", nullptr, E_SM_IDENTIFIER_NOT_FOUND, nullptr},
        // No server for the protocol: no channel text, so no id.
        {"hart", 0, "0", 1, nullptr, "5", E_SM_OUT_OF_MEMORY, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag ? c.tag : c.regAddr) + " " + c.protocol);
        ComPtr<IDevice> d = NewDevice(c.protocol, c.address, "ysl", c.unitId);
        ComPtr<IGroup> g;
        ASSERT_EQ(d->AddGroup2(B("Ids").Get(), 1, 100, 1, 0, 0, 0, g.Put()), S_OK);
        // Adding does not check the tag or the protocol: the rows expected to fail are also added
        // with S_OK, and the error appears when the id is asked for below.
        if (c.tag)
            ASSERT_EQ(g->AddItem3(c.holding, B(c.tag).Get(), 4), S_OK);
        else
            ASSERT_EQ(g->AddItemByAddress(c.holding, B(c.regAddr).Get(), 4), S_OK);
        ComPtr<IItem> item;
        ASSERT_EQ(g->GetItemByIndex(1, item.Put()), S_OK);
        Bstr id;
        // The id getter must match the way the item was added: get_ID looks the tag up in the
        // description, getIDByAddress uses the register number as given.
        const HRESULT hr = c.tag ? item->get_ID(id.Put()) : item->getIDByAddress(id.Put());
        EXPECT_EQ(hr, c.hr);
        if (c.id) {
            EXPECT_EQ(id.ToString(), c.id);
        }
        // The type is normalised, so an item added with holding 7 reports 1.
        LONG kind = -1;
        item->get_Type(&kind);
        EXPECT_EQ(kind, c.holding ? 1 : 0);
    }

    // Tags are found again without regard to letter case.
    ComPtr<IDevice> d = NewDevice("HART", "0", "ysl");
    ComPtr<IGroup> g;
    ASSERT_EQ(d->AddGroup2(B("Tags").Get(), 1, 100, 1, 0, 0, 0, g.Put()), S_OK);
    ASSERT_EQ(g->AddItem3(1, B("Gauge-Damping").Get(), 1), S_OK);
    EXPECT_EQ(g->RemoveItemByTag(B("NOPE").Get()), E_SM_NO_ITEM_FOUND);
    EXPECT_EQ(g->RemoveItemByTag(B("GAUGE-DAMPING").Get()), S_OK);
    LONG n = -1;
    g->get_ItemCount(&n);
    EXPECT_EQ(n, 0);
}

// Action 1 makes the sink hold the data for a client that polls Over and fetches the arrays; 0 and
// 2 raise the event at once and hold nothing. Each action gets a new sink, so no state carries
// over.
TEST_F(DeviceModel, CallbackSinkKeepsOrRaisesADataChange) {
    for (LONG action : {0L, 1L, 2L}) {
        SCOPED_TRACE(action);
        ComPtr<IOPCCallBacks> sink;
        ASSERT_EQ(hv::linkhub::CreateOPCCallBacks(sink.Put()), S_OK);
        sink->put_CallBackAction(action);
        ComPtr<IConnectionPointContainer> cpc;
        ASSERT_EQ(sink->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid()), S_OK);
        ComPtr<IConnectionPoint> point;
        ASSERT_EQ(cpc->FindConnectionPoint(DIID__IOPCCallBacksEvents, point.Put()), S_OK);
        ComPtr<EventSink> events = hv::com::MakeObject<EventSink>(DIID__IOPCCallBacksEvents);
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(events->Unknown(), &cookie), S_OK);

        // The test plays the server's part by calling the data callback directly, so no server
        // process or group is involved.
        ComPtr<IOPCDataCallback> data;
        ASSERT_EQ(sink->QueryInterface(IID_IOPCDataCallback, data.PutVoid()), S_OK);
        // The handles run downwards and the two values and qualities differ, so an array delivered
        // in the wrong order is noticed.
        OPCHANDLE handles[2] = {12, 11};
        VARIANT values[2];
        values[0].vt = VT_I4;
        values[0].lVal = 120;
        values[1].vt = VT_I4;
        values[1].lVal = 110;
        WORD qualities[2] = {192, 24};
        // The first two arguments are the transaction and the group's client handle; they come
        // back as 5 and 3 in the event. Timestamps and item errors are passed as null, which the
        // sink has to accept.
        ASSERT_EQ(
            data->OnDataChange(5, 3, S_OK, S_OK, 2, handles, values, qualities, nullptr, nullptr),
            S_OK);
        LONG over = -1;
        sink->get_Over(&over);
        // The getters receive pointers to arrays that already have two elements of the matching
        // type, one for each item of the change above.
        hv::SafeArray v(VT_VARIANT, 2), h(VT_I4, 2), q(VT_I4, 2);
        SAFEARRAY* pv = v.Get();
        SAFEARRAY* ph = h.Get();
        SAFEARRAY* pq = q.Get();
        if (action == 1) {
            EXPECT_EQ(over, 1);
            EXPECT_EQ(events->Count(DISPID_OPCCB_DATACHANGE), 0u);
            ASSERT_EQ(sink->get_ItemValues(&pv), S_OK);
            ASSERT_EQ(sink->get_ItemIndexes(&ph), S_OK);
            ASSERT_EQ(sink->get_Qualities(&pq), S_OK);
            EXPECT_EQ(LongAt(pv, 0), 120);
            EXPECT_EQ(LongAt(ph, 1), 11);
            EXPECT_EQ(LongAt(pq, 1), 24);
            // Read once: the second read has nothing to give.
            EXPECT_TRUE(FAILED(sink->get_ItemValues(&pv)));
        } else {
            EXPECT_EQ(over, 0);
            EventSink::Event e;
            // The predicate accepts any event of this kind, since a single data change was sent
            // and the arguments themselves are checked afterwards.
            ASSERT_TRUE(events->Take(
                DISPID_OPCCB_DATACHANGE, [](const EventSink::Event&) { return true; }, &e));
            ASSERT_EQ(e.args.size(), 6u);  // values, transaction, group, count, handles, qualities
            EXPECT_EQ(e.args[0]->vt, VT_ARRAY | VT_VARIANT);
            EXPECT_EQ(LongAt(e.args[0]->parray, 1), 110);
            EXPECT_EQ(e.args[1]->lVal, 5);
            EXPECT_EQ(e.args[2]->lVal, 3);
            EXPECT_EQ(e.args[3]->lVal, 2);
            EXPECT_EQ(e.args[4]->vt, VT_ARRAY | VT_I4);
            EXPECT_EQ(LongAt(e.args[4]->parray, 0), 12);
            EXPECT_EQ(LongAt(e.args[5]->parray, 1), 24);
            // Raising the event leaves nothing stored, so fetching the values must fail here even
            // without an earlier read.
            EXPECT_TRUE(FAILED(sink->get_ItemValues(&pv)));
        }
        point->Unadvise(cookie);
    }
}

// ---- end to end ----

class Sim : public hv::hartsim::SimProcess {
public:
    explicit Sim(std::vector<std::string> args)
        : SimProcess((hv::testing::BuildDir() / "bin" / "hartsim").string(), std::move(args)) {}
};

// Runs the same device model against a loopgate server started through the application object.
// Tests that poll a device must start a simulator and call PointChannelAt first.
class DeviceModelWithLoopgate : public DeviceModel {
protected:
    // Replaces the base set-up instead of extending it: the HART slot has to belong to a real
    // server here, not to the entry without a process. ASSERT_NO_FATAL_FAILURE is needed because a
    // failed ASSERT inside a helper leaves only that helper.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(lhtest::StageServerRoot("loopgate"));
        ASSERT_EQ(hv::linkhub::LoadedDeviceDescription().Load(
                      (hv::testing::BuildDir() / "shared" / "bsk2A0.ini").string()),
                  S_OK);
        ASSERT_EQ(lhtest::NewApplicationWithServer(u"OrvikVessonic.loopgate", u"HART", u"1", &app),
                  S_OK);
    }
    // Runs even when set-up stopped early, hence the test of app. The application is terminated
    // and released before the base class closes COM, because interface pointers must not outlive
    // it.
    void TearDown() override {
        if (app) app->Terminate();
        app = nullptr;
        DeviceModel::TearDown();
    }

    // Channel 1 polls the simulator's pseudo-terminal.
    void PointChannelAt(const std::string& pty) {
        // Starts at -1 so that a result that was never written cannot pass for success.
        LONG applied = -1;
        ASSERT_NO_FATAL_FAILURE(hv::linkhub::testclient::PointHartChannelAt(pty, &applied));
        EXPECT_EQ(applied, 0);
    }

    // Builds a chain of two subscriptions: the group calls the sink, and the sink raises events to
    // the recorder. The recorder is attached first, so the first data change after AdviseGroup is
    // not lost. The sink's action keeps its initial value, under which events are raised. The
    // caller must keep the returned sink to use it in later calls.
    static ComPtr<IOPCCallBacks> AdvisedEvents(IGroup* g, ComPtr<EventSink>* events) {
        ComPtr<IOPCCallBacks> sink;
        EXPECT_EQ(hv::linkhub::CreateOPCCallBacks(sink.Put()), S_OK);
        ComPtr<IConnectionPointContainer> cpc;
        sink->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid());
        ComPtr<IConnectionPoint> point;
        cpc->FindConnectionPoint(DIID__IOPCCallBacksEvents, point.Put());
        *events = hv::com::MakeObject<EventSink>(DIID__IOPCCallBacksEvents);
        DWORD cookie = 0;
        EXPECT_EQ(point->Advise((*events)->Unknown(), &cookie), S_OK);
        EXPECT_EQ(g->AdviseGroup(sink.Get()), S_OK);
        return sink;
    }

    ComPtr<IApplication> app;
};

// Every quality of a data change good, and the value of client handle h equal to want.
auto GoodWith(LONG h, LONG want) {
    return [=](const EventSink::Event& e) {
        if (e.args.size() != 6) return false;
        bool seen = false;
        for (LONG k = 0; k < ArraySize(e.args[4]->parray); ++k) {
            // One item of other quality rejects the whole change, so a change sent before every
            // item has been read well is passed over and the wait goes on.
            if (LongAt(e.args[5]->parray, k) != 192) return false;
            if (LongAt(e.args[4]->parray, k) == h) seen = LongAt(e.args[0]->parray, k) == want;
        }
        return seen;
    };
}

TEST_F(DeviceModelWithLoopgate, GroupReadsWritesAndEventsReachTheDevice) {
    Sim sim({"--device",
             "type=ysl,ini=" + (hv::testing::BuildDir() / "shared" / "bsk2A0.ini").string(),
             "--no-hartip"});
    ASSERT_FALSE(sim.Pty().empty());
    // The registers are set before the channel is pointed at the simulator, so the first poll
    // already sees 42 in register 5 and 1 in register 3.
    sim.Command("set hreg 5 42");
    sim.Command("set hreg 3 1");
    PointChannelAt(sim.Pty());

    ComPtr<IDevice> d = NewDevice("HART", "0", "ysl");
    // Marks the device online without the presence check that Connect makes. From here on
    // AddGroup2 also adds the group at the server.
    ASSERT_EQ(d->put_DevOnline(1), S_OK);
    ComPtr<IGroup> g;
    ASSERT_EQ(d->AddGroup2(B("Page1").Get(), 1, 100, 7, 0, 0.1f, 0, g.Put()), S_OK);
    // Client handles in reverse of the item order, so values must be placed by handle.
    ASSERT_EQ(g->AddItemByAddress(1, B("3").Get(), 2), S_OK);
    ASSERT_EQ(g->AddItem3(1, B("Gauge-Damping").Get(), 1), S_OK);
    // By address, the tagged item has no register number: the server refuses it alone, and
    // the call says so although the first item went in.
    ASSERT_EQ(g->RegisterItemsByAddress(), E_SM_SERVER_ADD_ITEM_FAILED);
    ComPtr<IItem> first, second;
    g->GetItemByIndex(1, first.Put());
    g->GetItemByIndex(2, second.Put());
    LONG registered = -1;
    // A partly failed registration is not rolled back: the first item stays registered.
    // RegisterItems then completes the second one by its tag and accepts that the first is already
    // in.
    first->get_Registered(&registered);
    EXPECT_EQ(registered, 1);
    second->get_Registered(&registered);
    EXPECT_EQ(registered, 0);
    ASSERT_EQ(g->RegisterItems(), S_OK);
    second->get_Registered(&registered);
    EXPECT_EQ(registered, 1);

    ComPtr<EventSink> events;
    ComPtr<IOPCCallBacks> sink = AdvisedEvents(g.Get(), &events);
    EventSink::Event e;
    // Handle 1 belongs to the second item, Gauge-Damping in register 5, so 42 must arrive under
    // that handle whatever its place in the arrays.
    ASSERT_TRUE(events->Take(DISPID_OPCCB_DATACHANGE, GoodWith(1, 42), &e));
    EXPECT_EQ(e.args[2]->lVal, 7);  // the group's client handle

    // Synchronous reads: from the device and from the cache, in item order.
    for (LONG source : {1L, 0L}) {
        hv::SafeArray values;
        ASSERT_EQ(g->SyncRead(source, values.Put()), S_OK);
        ASSERT_EQ(ArraySize(values.Get()), 2);
        EXPECT_EQ(LongAt(values.Get(), 0), 1);
        EXPECT_EQ(LongAt(values.Get(), 1), 42);
    }

    // A write reaches the simulator and reads back.
    hv::SafeArray writes(VT_VARIANT, 2);
    // Writes go by item position, not by client handle: element 0 is register 3 and gets 2,
    // element 1 is register 5 and gets 77.
    LONG k0 = 0, k1 = 1;
    hv::Variant damping{LONG(77)}, parity{LONG(2)};
    SafeArrayPutElement(writes.Get(), &k0, parity.Get());
    SafeArrayPutElement(writes.Get(), &k1, damping.Get());
    // The variant only borrows the array, which writes still owns; clearing the variant would free
    // the array a second time.
    VARIANT arg;
    arg.vt = VT_ARRAY | VT_VARIANT;
    arg.parray = writes.Get();
    hv::SafeArray errors;
    ASSERT_EQ(g->SyncWrite(arg, errors.Put()), S_OK);
    ASSERT_EQ(ArraySize(errors.Get()), 2);
    EXPECT_EQ(LongAt(errors.Get(), 0), 0);
    // Asks the simulator itself, so a value that had merely reached the server's cache would not
    // satisfy this check.
    EXPECT_NE(sim.Command("get hreg 5").find("77"), std::string::npos);
    {
        hv::SafeArray values;
        ASSERT_EQ(g->SyncRead(1, values.Put()), S_OK);
        EXPECT_EQ(LongAt(values.Get(), 0), 2);
        EXPECT_EQ(LongAt(values.Get(), 1), 77);
    }
    // A short value array is refused before anything is written.
    hv::SafeArray shortOne(VT_VARIANT, 1);
    arg.parray = shortOne.Get();
    EXPECT_EQ(g->SyncWrite(arg, errors.Put()), E_INVALIDARG);

    // Asynchronous read and write, and a refresh, complete through the sink.
    LONG cancel = -1;
    // The transaction number 31 ties the completion to this call. The predicate searches for it,
    // so events from other calls or from the subscription are not mistaken for the answer.
    ASSERT_EQ(g->AsyncRead(sink.Get(), 31, &cancel), S_OK);
    ASSERT_TRUE(events->Take(
        DISPID_OPCCB_READCOMPLETE,
        [](const EventSink::Event& ev) { return ev.args[1]->lVal == 31; }, &e));
    ASSERT_EQ(e.args[0]->vt, VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(LongAt(e.args[0]->parray, 1), 77);
    hv::Variant async{LONG(88)};
    // Replaces element 1 alone; element 0 still holds 2 from the earlier write, so register 3 is
    // written with the value it already has.
    SafeArrayPutElement(writes.Get(), &k1, async.Get());
    arg.parray = writes.Get();
    ASSERT_EQ(g->AsyncWrite(sink.Get(), 32, arg, &cancel), S_OK);
    ASSERT_TRUE(events->Take(
        DISPID_OPCCB_WRITECOMPLETE,
        [](const EventSink::Event& ev) { return ev.args[0]->lVal == 32; }, &e));
    EXPECT_NE(sim.Command("get hreg 5").find("88"), std::string::npos);
    // A refresh answers with an ordinary data change. The transaction 33 is what tells it from the
    // changes the subscription sends by itself.
    ASSERT_EQ(g->Refresh(0, sink.Get(), 33, &cancel), S_OK);
    ASSERT_TRUE(events->Take(
        DISPID_OPCCB_DATACHANGE, [](const EventSink::Event& ev) { return ev.args[1]->lVal == 33; },
        &e));

    INT enabled = 0;
    EXPECT_EQ(g->GetCallbackStatus(&enabled), S_OK);
    EXPECT_NE(enabled, 0);
    Bstr text;
    EXPECT_EQ(g->GetErrorString(LONG(0xC004208F), text.Put()), S_OK);
    EXPECT_NE(text.Get(), nullptr);
    EXPECT_EQ(g->UnAdviseGroup(sink.Get()), S_OK);

    // A second group of the same name at the same server is refused, and not kept.
    ComPtr<IGroup> twin;
    EXPECT_EQ(d->AddGroup2(B("Page1").Get(), 1, 100, 8, 0, 0.1f, 0, twin.Put()),
              E_SM_SERVER_ADD_GROUP_FAILED);
    EXPECT_EQ(twin.Get(), nullptr);
    LONG n = 0;
    d->get_GroupCount(&n);
    EXPECT_EQ(n, 1);

    // ReadValues: a temporary subscription that leaves the group off the server; a second
    // one adds the group with its items again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        hv::SafeArray values;
        ASSERT_EQ(g->ReadValues(values.Put()), S_OK);
        ASSERT_EQ(ArraySize(values.Get()), 2);
        // The server's first change of a new group may come from its cache of the device.
        if (round == 0) {
            EXPECT_EQ(LongAt(values.Get(), 0), 2);
            EXPECT_EQ(LongAt(values.Get(), 1), 88);
        }
        // SetCallBack serves as a probe: its code shows that the group is off the server after
        // each round, although the device still keeps it with its items.
        EXPECT_EQ(g->SetCallBack(1), E_SM_SERVER_GROUP_NOT_FOUND);
    }

    // A silent device: the reads end with bad values (bounded, however the quality reads).
    ASSERT_EQ(g->Register(), S_OK);
    EXPECT_EQ(g->SetCallBack(1), S_OK);
    sim.Command("fault silent");
    HRESULT silent = S_OK;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // S_OK means the cache still gives usable values, so the loop pauses and reads again. It ends
    // at E_SM_BAD_VALUES or at the deadline, and the check after it tells the two apart.
    while (silent != E_SM_BAD_VALUES && std::chrono::steady_clock::now() < deadline) {
        hv::SafeArray values;
        silent = g->SyncRead(0, values.Put());
        if (silent == S_OK) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(silent, E_SM_BAD_VALUES);

    // Removing the group takes it off the server and out of the device.
    ASSERT_EQ(d->RemoveGroup(g.Get()), S_OK);
    d->get_GroupCount(&n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(g->SetCallBack(1), E_SM_INVALID_PROTOCOL);  // detached: no device, no server
    // Looks at the server directly, so the removal is not judged by the group object's own
    // account.
    ComPtr<IUnknown> server = ServerTable::Instance().LookupServer(u"HART");
    ComPtr<IOPCServer> opc;
    ASSERT_EQ(server->QueryInterface(IID_IOPCServer, opc.PutVoid()), S_OK);
    ComPtr<IUnknown> gone;
    EXPECT_TRUE(FAILED(opc->GetGroupByName(u"Page1", IID_IOPCItemMgt, gone.Put())));
}

TEST_F(DeviceModelWithLoopgate, ConnectChecksPresenceAndIdentificationFillsTheDevice) {
    Sim sim({"--device",
             "type=ysl,ini=" + (hv::testing::BuildDir() / "shared" / "bsk2A0.ini").string(),
             "--no-hartip"});
    ASSERT_FALSE(sim.Pty().empty());
    PointChannelAt(sim.Pty());

    ComPtr<IDevice> d = NewDevice("HART", "0", "ysl");
    ComPtr<IGroup> g;
    // The device is still offline, so this group exists in the object alone until Connect carries
    // it to the server.
    ASSERT_EQ(d->AddGroup2(B("Offline").Get(), 1, 100, 7, 0, 0.1f, 0, g.Put()), S_OK);
    ASSERT_EQ(g->AddItem3(1, B("Gauge-Damping").Get(), 1), S_OK);
    ASSERT_EQ(d->Connect(), S_OK);
    LONG online = 0;
    d->get_Online(&online);
    EXPECT_EQ(online, 1);
    // The group added offline is at the server now.
    ComPtr<IOPCServer> opc;
    ASSERT_EQ(ServerTable::Instance().LookupServer(u"HART")->QueryInterface(IID_IOPCServer,
                                                                            opc.PutVoid()),
              S_OK);
    ComPtr<IUnknown> serverGroup;
    EXPECT_EQ(opc->GetGroupByName(u"Offline", IID_IOPCItemMgt, serverGroup.Put()), S_OK);

    // The identification writes the device's own type and version into the object.
    ASSERT_EQ(d->put_Type(B("xxx").Get()), S_OK);
    ASSERT_EQ(d->SetIniFileName(), S_OK);
    Bstr name;
    ASSERT_EQ(d->get_IniFilename(name.Put()), S_OK);
    EXPECT_NE(name.ToString(), "xxx.ini");
    EXPECT_EQ(name.ToString().substr(name.ToString().size() - 4), ".ini");

    // A device that does not answer: Connect says so and the device stays offline.
    ASSERT_EQ(d->Disconnect(), S_OK);
    // Nothing answers at address 9 on this line, so both the presence check and the identification
    // request must fail, each with its own code.
    ComPtr<IDevice> absent = NewDevice("HART", "9", "ysl");
    EXPECT_EQ(absent->Connect(), E_SM_DEVICE_NOT_CONNECTED);
    absent->get_Online(&online);
    EXPECT_EQ(online, 0);
    EXPECT_EQ(absent->SetIniFileName(), E_SM_REPORT_SLAVE_ID_FAILED);
    // No server carries this name, so Connect fails on the protocol, a different cause from a
    // device that stays silent.
    ComPtr<IDevice> unserved = NewDevice("Modbus", "0", "ysl");
    EXPECT_EQ(unserved->Connect(), E_SM_INVALID_PROTOCOL);
}

// A line another process holds, as a serial program does: Connect names that cause (the
// server's reason, not a silent device), and connects once the line is let go. A port that
// has gone is named as missing.
TEST_F(DeviceModelWithLoopgate, ConnectOnALineTheServerCannotOpenNamesTheCause) {
    Sim sim({"--device",
             "type=ysl,ini=" + (hv::testing::BuildDir() / "shared" / "bsk2A0.ini").string(),
             "--no-hartip"});
    ASSERT_FALSE(sim.Pty().empty());
    // The child reports on ready whether it got the lock, and waits on release until the parent
    // lets it go. Close-on-exec keeps the pipe ends out of programs started later; a stray copy of
    // the release write end would keep the child waiting.
    int ready[2], release[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
    const std::string pty = sim.Pty();
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    // The child is a copy of a process with several threads, where another thread may have held a
    // lock at the fork. It therefore makes plain system calls only and leaves through _exit, which
    // skips the exit handlers and buffers inherited from the test.
    if (holder == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        const int fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY);
        // The non-blocking lock answers at once, so a line that is already taken is reported as n
        // instead of hanging the test. The lock lasts as long as the child keeps the descriptor
        // open.
        const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        char c;
        (void)!::read(release[0], &c, 1);  // until the test closes its end
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char held = 0;
    // Waits for the child's report before the channel is pointed at the line; otherwise the server
    // could open it first. If the child dies early, the read returns 0 and the test stops here.
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(held, 'y');

    PointChannelAt(pty);
    ComPtr<IDevice> d = NewDevice("HART", "0", "ysl");
    EXPECT_EQ(d->Connect(), kvr::kPortHeld);
    // Starts at 1 so that the 0 below must have been written by the getter.
    LONG online = 1;
    d->get_Online(&online);
    EXPECT_EQ(online, 0);

    ::close(release[1]);
    // Once the child has been reaped its descriptor is closed and the lock is gone, so the retries
    // below cannot meet the old holder.
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    // The channel tries the line again after its reopen pause.
    HRESULT hr = E_FAIL;
    EXPECT_TRUE(hv::testing::WaitUntil([&] { return (hr = d->Connect()) == S_OK; }, 90000)) << hr;
    ASSERT_EQ(d->Disconnect(), S_OK);

    // The line's terminal goes away, as an adapter that is pulled out: once the channel has
    // tried it again, the port is named as missing.
    auto pulled = std::make_unique<Sim>(std::vector<std::string>{
        "--device", "type=ysl,ini=" + (hv::testing::BuildDir() / "shared" / "bsk2A0.ini").string(),
        "--no-hartip"});
    ASSERT_FALSE(pulled->Pty().empty());
    PointChannelAt(pulled->Pty());
    // Connects once while the terminal exists, so the later failure comes from its loss and not
    // from a port that never worked.
    EXPECT_TRUE(hv::testing::WaitUntil([&] { return (hr = d->Connect()) == S_OK; }, 60000)) << hr;
    ASSERT_EQ(d->Disconnect(), S_OK);
    pulled.reset();
    EXPECT_TRUE(
        hv::testing::WaitUntil([&] { return (hr = d->Connect()) == kvr::kPortMissing; }, 90000))
        << hr;
}

TEST_F(DeviceModelWithLoopgate, UnknownProtocolAndAReadThatNeverCompletes) {
    ComPtr<IDevice> wrong = NewDevice("hart", "0", "ysl");
    // Being online is what makes the wrong protocol matter at this point: the same lower-case name
    // is accepted by AddGroup2 while a device is offline, since no server is looked up then.
    ASSERT_EQ(wrong->put_DevOnline(1), S_OK);
    ComPtr<IGroup> g;
    EXPECT_EQ(wrong->AddGroup2(B("Lost").Get(), 1, 100, 1, 0, 0, 0, g.Put()),
              E_SM_INVALID_PROTOCOL);
    EXPECT_EQ(g.Get(), nullptr);

    // Offline, no data change ever comes: the wait gives up after its polls.
    ComPtr<IDevice> d = NewDevice("HART", "0", "ysl");
    ASSERT_EQ(d->AddGroup2(B("Never").Get(), 1, 100, 1, 0, 0, 0, g.Put()), S_OK);
    ASSERT_EQ(g->AddItem3(1, B("Gauge-Damping").Get(), 1), S_OK);
    hv::SafeArray values;
    EXPECT_EQ(g->ReadValues(values.Put()), E_SM_SERVER_ASYNCREAD_FAILED);
    // A failed ReadValues must leave the output empty, so a caller cannot take stale contents for
    // values.
    EXPECT_FALSE(values);
}

}  // namespace
