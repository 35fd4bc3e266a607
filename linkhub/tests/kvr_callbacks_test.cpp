// The device-operation sink: completions called by name as the servers call them, the events
// they raise, and identification answers that fill the device instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "linkhub/server_table.h"
#include "linkhub/tests/late_bound_client.h"
#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "testing/root.h"

#pragma GCC visibility push(hidden)

namespace {

using hv::Bstr;
using hv::ComPtr;
using hv::Variant;
using hv::linkhub::testclient::Events;

// Connects a fresh sink to a recording event client for each test, so what the servers report and
// what the sink passes on can be compared.
class Sink : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(hv::linkhub::CreateKVRCallBacks(sink.Put()), S_OK);
        ComPtr<IConnectionPointContainer> cpc;
        ASSERT_EQ(sink->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid()), S_OK);
        ASSERT_EQ(cpc->FindConnectionPoint(DIID__IKVRCallBacksEvents, point.Put()), S_OK);
        // Events answers QueryInterface for the IID given here, so it has to be the one the
        // connection point was looked up with.
        events = hv::com::MakeObject<Events>(DIID__IKVRCallBacksEvents);
        ASSERT_EQ(point->Advise(events->Unknown(), &cookie), S_OK);
    }
    void TearDown() override {
        point->Unadvise(cookie);
        // The server table is shared by the whole process and the identification test changes its
        // mode, so it is put back to 0 for the next test.
        hv::linkhub::ServerTable::Instance().callbackMode.store(0);
        CoUninitialize();
    }

    // The server's way: the method by name, arguments in parameter order.
    HRESULT CallByName(const char* name, std::vector<Variant> args) {
        // Going through IDispatch also tests the sink's name lookup and argument conversion, which
        // a direct call on the interface would skip.
        ComPtr<IDispatch> disp;
        EXPECT_EQ(sink->QueryInterface(IID_IDispatch, disp.PutVoid()), S_OK);
        return hv::com::CallMethod(disp.Get(), name, hv::com::AsVariants(args));
    }

    ComPtr<IKVRCallBacks> sink;
    ComPtr<IConnectionPoint> point;
    ComPtr<Events> events;
    DWORD cookie = 0;
};

// Type and text of a value.
std::string Shown(const Variant& v) {
    // The type number goes in front so that equal digits of different types do not match: a VT_I4
    // holding 4 reads "3:4". A value with no text form reads "?".
    Variant t;
    if (FAILED(VariantChangeType(t.Get(), v.Get(), 0, VT_BSTR))) return "?";
    return std::to_string(v->vt) + ":" + Bstr(t->bstrVal).ToString();
}

Variant Text(const char* s) {
    return Variant(std::string_view(s));
}

// Runs one table through both completion methods. The event depends on the command number, and a
// status other than 0 replaces the data by a default that also depends on the command.
TEST_F(Sink, CommandCompletionsRaiseTheEventOfTheirCommand) {
    struct Case {
        const char* method;
        LONG command;
        // Whether the method takes the data argument, which sits between the command and the
        // status.
        bool extended;
        LONG status;
        Variant data;
        DISPID event;               // 0: none
        std::vector<Variant> want;  // after the device id
    };
    std::vector<Case> cases;
    // Commands 21 and 18 have events of their own that carry just the status; command 10 goes to
    // the general event 0x3, which carries the command number too.
    cases.push_back({"OnSendDeviceCommandComplete", 21, false, 0, Variant(), 0x18, {Variant(0)}});
    cases.push_back({"OnSendDeviceCommandComplete", 18, false, 3, Variant(), 0x1a, {Variant(3)}});
    cases.push_back(
        {"OnSendDeviceCommandComplete", 10, false, 0, Variant(), 0x3, {Variant(10), Variant(0)}});
    cases.push_back({"OnSendDeviceCommandExtendedComplete",
                     17,
                     true,
                     0,
                     Variant(LONG(4)),
                     0x19,
                     {Variant(4), Variant(0)}});
    // With status 5 the data 4 is dropped and the event carries 0 in its place.
    cases.push_back({"OnSendDeviceCommandExtendedComplete",
                     17,
                     true,
                     5,
                     Variant(LONG(4)),
                     0x19,
                     {Variant(0), Variant(5)}});
    // Here the value that stands for failure is -1, not 0 as for command 17.
    cases.push_back({"OnSendDeviceCommandExtendedComplete",
                     19,
                     true,
                     7,
                     Variant(LONG(12)),
                     0x1b,
                     {Variant(-1), Variant(7)}});
    cases.push_back({"OnSendDeviceCommandExtendedComplete",
                     20,
                     true,
                     0,
                     Text("TANK1"),
                     0x17,
                     {Text("TANK1"), Variant(0)}});
    // A failed text command gives an empty text, so the type of the argument stays the same as on
    // success.
    cases.push_back({"OnSendDeviceCommandExtendedComplete",
                     20,
                     true,
                     2,
                     Text("TANK1"),
                     0x17,
                     {Text(""), Variant(2)}});
    cases.push_back({"OnSendDeviceCommandExtendedComplete",
                     22,
                     true,
                     0,
                     Variant(2.5),
                     0x1c,
                     {Variant(2.5), Variant(0)}});
    // The call itself still succeeds; there is just no event for this command.
    cases.push_back({"OnSendDeviceCommandExtendedComplete", 24, true, 0, Variant(), 0, {}});
    for (Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.command));
        // Without this, events of earlier rows would add to the count of exactly one below.
        events->Clear();
        std::vector<Variant> args{Text("0.ysl"), Variant(c.command)};
        if (c.extended) args.push_back(c.data);
        args.push_back(Variant(c.status));
        ASSERT_EQ(CallByName(c.method, std::move(args)), S_OK);
        if (!c.event) {
            EXPECT_TRUE(events->All().empty());
            continue;
        }
        ASSERT_EQ(events->All().size(), 1u);
        // All() returns a temporary vector, so the event is copied out rather than referred to.
        const Events::Event e = events->All()[0];
        EXPECT_EQ(e.id, c.event);
        // The extra one is the device id in front. A wrong count must stop the test here, before
        // the loop indexes the arguments.
        ASSERT_EQ(e.args.size(), c.want.size() + 1);
        EXPECT_EQ(Bstr(e.args[0]->bstrVal).ToString(), "0.ysl");
        for (size_t k = 0; k < c.want.size(); ++k)
            EXPECT_EQ(Shown(e.args[k + 1]), Shown(c.want[k])) << k;
    }
}

// The server's status and the sink's Status run opposite ways: 0 from the server becomes 1, and
// 0x20 becomes 0. Over becomes 1 in both cases, so a waiting caller is released on failure too.
TEST_F(Sink, PresenceCheckSetsStatusAndOver) {
    for (LONG status : {0L, 0x20L}) {
        sink->put_Over(0);
        // Starts at the success value, so the 0x20 pass shows that a failure really overwrites it.
        sink->put_Status(1);
        ASSERT_EQ(CallByName("OnIsDeviceConnectedComplete", {Text("3.ysl"), Variant(status)}),
                  S_OK);
        LONG over = 0, ok = -1;
        sink->get_Over(&over);
        sink->get_Status(&ok);
        EXPECT_EQ(over, 1);
        EXPECT_EQ(ok, status == 0 ? 1 : 0);
    }
    // One event for each pass, since the events are not cleared in between.
    ASSERT_EQ(events->All().size(), 2u);
    EXPECT_EQ(events->All()[1].id, DISPID_KVREV_ISDEVICECONNECTEDCOMPLETE);
}

// Sends the same answer in two callback modes. In one it is written to the device and raises no
// event, in the other it reaches the client as an event.
TEST_F(Sink, IdentificationFillsTheDeviceOnlyInServerManagerContext) {
    ComPtr<IDevice> device;
    ASSERT_EQ(hv::linkhub::CreateDevice(device.Put()), S_OK);
    ASSERT_EQ(sink->put_Device(device.Get()), S_OK);
    ASSERT_EQ(sink->put_Device(nullptr), S_OK);  // keeps the earlier device
    // Only the status varies. The 22 comes out as the type VRN, and 2, 65 and 1 as the version
    // 2A1, 65 being the character code of A.
    auto answer = [&](LONG status) {
        return CallByName("OnReportSlaveIDComplete",
                          {Text("0.vrn"), Variant(22), Variant(7), Variant(2), Variant(65),
                           Variant(1), Variant(0), Variant(status)});
    };

    hv::linkhub::ServerTable::Instance().callbackMode.store(CTX_ServerManager);
    ASSERT_EQ(answer(0), S_OK);
    Bstr type, version;
    device->get_Type(type.Put());
    device->get_Version(version.Put());
    EXPECT_EQ(type.ToString(), "VRN");
    EXPECT_EQ(version.ToString(), "2A1");
    LONG over = 0;
    sink->get_Over(&over);
    EXPECT_EQ(over, 1);
    EXPECT_TRUE(events->All().empty());

    // A failed identification ends the wait but leaves the identity as it was.
    device->put_Type(Bstr(std::string_view("KLT")).Get());
    // The type was just set to KLT, which this answer would turn into VRN if the failure status
    // were ignored.
    ASSERT_EQ(answer(0x83), S_OK);
    device->get_Type(type.Put());
    EXPECT_EQ(type.ToString(), "KLT");

    hv::linkhub::ServerTable::Instance().callbackMode.store(CTX_VisualInterface);
    ASSERT_EQ(answer(0), S_OK);
    // Nothing was cleared since the start, so a count of one also shows that the failed answer
    // before raised no event.
    ASSERT_EQ(events->All().size(), 1u);
    EXPECT_EQ(events->All()[0].id, DISPID_KVREV_REPORTSLAVEIDCOMPLETE);
    ASSERT_EQ(events->All()[0].args.size(), 8u);
    // The client receives the type as text, already translated from the number 22.
    EXPECT_EQ(Bstr(events->All()[0].args[1]->bstrVal).ToString(), "VRN");
}

TEST_F(Sink, ExtendedIdentificationLeavesOutTheSlaveTypes) {
    // Builds ten arguments: 1, then 100 to 107, then the status 0. The distinct numbers show which
    // one is missing from the event.
    std::vector<Variant> args{Variant(1)};
    for (int k = 0; k < 8; ++k) args.push_back(Variant(LONG(100 + k)));
    args.push_back(Variant(0));
    ASSERT_EQ(CallByName("OnReportSlaveIDExtendedComplete", args), S_OK);
    // Inserted before the last element, because the status has to stay at the end.
    args.insert(args.end() - 1, Variant(LONG(108)));  // the tags
    ASSERT_EQ(CallByName("OnReportSlaveIDWithTagComplete", args), S_OK);
    ASSERT_EQ(events->All().size(), 2u);
    EXPECT_EQ(events->All()[0].id, DISPID_KVREV_REPORTSLAVEIDEXTENDEDCOMPLETE);
    ASSERT_EQ(events->All()[0].args.size(), 9u);
    EXPECT_EQ(events->All()[0].args[1]->lVal, 100);
    EXPECT_EQ(events->All()[0].args[2]->lVal, 102);  // 101, the slave types, is left out
    EXPECT_EQ(events->All()[1].id, DISPID_KVREV_REPORTSLAVEIDWITHTAGCOMPLETE);
    ASSERT_EQ(events->All()[1].args.size(), 10u);
    // With 101 gone each later argument moves down by one, so 108 is at index 8 and the status at
    // 9.
    EXPECT_EQ(events->All()[1].args[8]->lVal, 108);
}

// These completions are called directly on the interface, and the arguments must still arrive in
// parameter order.
TEST_F(Sink, OwnOperationsRaiseProgressAndArraysByValue) {
    hv::SafeArray amplitudes(VT_R4, 3);
    ASSERT_EQ(sink->OnReadSpectraComplete(amplitudes.Get(), 0.5f, 1, 2, 3, 0.25f, 0, 1), S_OK);
    ASSERT_EQ(sink->OnBackupEvent(40), S_OK);
    ASSERT_EQ(events->All().size(), 2u);
    EXPECT_EQ(events->All()[0].id, DISPID_KVREV_READSPECTRUMCOMPLETE);
    // The exact type has no VT_BYREF, so the client gets an array rather than a pointer to the
    // caller's.
    EXPECT_EQ(events->All()[0].args[0]->vt, VT_ARRAY | VT_R4);
    EXPECT_EQ(events->All()[0].args[1]->fltVal, 0.5f);
    EXPECT_EQ(events->All()[1].id, DISPID_KVREV_BACKUPEVENT);
    EXPECT_EQ(events->All()[1].args[0]->lVal, 40);

    // Properties by name as well.
    ComPtr<IDispatch> disp;
    sink->QueryInterface(IID_IDispatch, disp.PutVoid());
    ASSERT_EQ(hv::com::PutProperty(disp.Get(), "CallBackAction", *Variant(LONG(3)).Get()), S_OK);
    Variant v;
    // Read back in lower case on purpose: member names are matched without regard to case.
    ASSERT_EQ(hv::com::GetProperty(disp.Get(), "callbackaction", v.Get()), S_OK);
    EXPECT_EQ(v->lVal, 3);
    EXPECT_EQ(hv::com::CallMethod(disp.Get(), "OnChangeDeviceAddressesComplete", {}),
              DISP_E_UNKNOWNNAME);
}

}  // namespace

#pragma GCC visibility pop
