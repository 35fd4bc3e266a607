// End to end by name, as a script client binds linkhub: the real loopgate process with the
// simulated HART transmitter on a pseudo-terminal, the configured device loaded from its
// file, connected, a group of registers by tag with its data changes, a write that reaches
// the transmitter, and offline values kept in the configuration file across a restart of
// the client.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "linkhub/application.h"
#include "linkhub/cfg_file.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "linkhub/server_table.h"
#include "linkhub/tests/app_setup.h"
#include "linkhub/tests/late_bound_client.h"
#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/win/codepage.h"
#include "servers/kvrapi/interfaces.h"
#include "testing/hartsim/sim_process.h"
#include "testing/root.h"
#include "testing/wait.h"

#pragma GCC visibility push(hidden)

namespace {

namespace fs = std::filesystem;
using hv::Bstr;
using hv::ComPtr;
using hv::Variant;
using namespace hv::linkhub::testclient;

// The loopgate processes of this root's program folder.
std::vector<pid_t> LoopgateProcesses() {
    // The second test uses this list twice: to find the one process it kills, and to wait until
    // that process is gone.
    return lhtest::RootServerProcesses("loopgate");
}

// SetUp writes one device's identity file, so Start has a single device to load. Each test starts
// its own simulator and keeps its device and group pointers as locals, so they are released when
// the test body ends, before TearDown shuts COM down.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(lhtest::StageServerRoot("loopgate"));
        cfg = hv::testing::Root() / "Config";
        // The shipped descriptions, as the staged root holds them.
        ini = hv::testing::Root() / "shared";
        // Makes Config and Plant in one go, so the folder for Tank1.cfg exists before the identity
        // is written into it.
        fs::create_directories(cfg / "Plant");
        // A missing description fails here, at its cause, and not later as a failed LoadIniFile.
        ASSERT_TRUE(fs::exists(ini / "ysl2A0.ini"));
        // The fourth and fifth texts together match the description's file name, ysl and 2A0 for
        // ysl2A0.ini. The second and fourth come back in the device's ID, 0.ysl.
        hv::linkhub::CCfgFile::Identity id{u"HART", u"0", u"Tank1", u"ysl", u"2A0", false, 0};
        ASSERT_EQ(hv::linkhub::CCfgFile::WriteIdentity((cfg / "Plant" / "Tank1.cfg").string(), id),
                  S_OK);
    }
    void TearDown() override {
        // The application goes before CoUninitialize. As a member it would otherwise be released
        // by the fixture's destructor, after COM is shut down.
        app = nullptr;
        CoUninitialize();
    }

    // A new Application, started and with the configured devices loaded; its first device.
    ComPtr<IDispatch> Start() {
        // The application comes back through the fixture's app and the device as the result, so a
        // second call within a test stands for a client that has started again.
        ComPtr<IDispatch> device =
            lhtest::StartLateBound(cfg, ini, "OrvikVessonic.loopgate", "HART", &app);
        // app is checked first, so a failed start does not go on to read DeviceCount from null. A
        // function that returns a value cannot use ASSERT, so the tests assert on the returned
        // device themselves.
        EXPECT_TRUE(app && Get(app.Get(), "DeviceCount")->lVal == 1);
        EXPECT_TRUE(device);
        return device;
    }

    // Connects a recording sink to one of the source's event interfaces. The same iid picks the
    // connection point and is given to the sink. The cookie is not kept, so no test can unadvise
    // this connection by itself.
    static ComPtr<Events> Advise(IUnknown* source, IID iid) {
        ComPtr<IConnectionPointContainer> cpc;
        EXPECT_EQ(source->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid()), S_OK);
        ComPtr<IConnectionPoint> point;
        EXPECT_EQ(cpc->FindConnectionPoint(iid, point.Put()), S_OK);
        ComPtr<Events> events = hv::com::MakeObject<Events>(iid);
        DWORD cookie = 0;
        EXPECT_EQ(point->Advise(events->Unknown(), &cookie), S_OK);
        return events;
    }

    fs::path cfg, ini;
    ComPtr<IDispatch> app;
};

TEST_F(EndToEnd, ConfiguredDeviceOnlineAndOfflineByName) {
    // The simulator reads the same description that the client loads later, so both sides mean the
    // same register by a tag.
    SimProgram sim("hartsim",
                   {"--device", "type=ysl,ini=" + (ini / "ysl2A0.ini").string(), "--no-hartip"});
    ASSERT_FALSE(sim.Pty().empty());
    // Register 5 is Gauge-Damping, as the item ID 1.0.ysl.DB.5 further down shows.
    sim.Command("set hreg 5 42");

    ComPtr<IDispatch> device = Start();
    ASSERT_TRUE(device);
    // The pseudo-terminal's name is known only once the simulator runs, so the channel is pointed
    // at it here, ahead of the calls that need the transmitter.
    PointHartChannelAt(sim.Pty());
    EXPECT_EQ(Bstr(Get(device.Get(), "ID")->bstrVal).ToString(), "0.ysl");
    Call(device.Get(), "LoadIniFile");

    // The presence check by name, with the sink's event.
    ComPtr<IKVRCallBacks> kvr;
    ASSERT_EQ(hv::linkhub::CreateKVRCallBacks(kvr.Put()), S_OK);
    // The event sink is connected before IsConnected is called, so the completion event cannot
    // come before there is a listener.
    ComPtr<Events> kvrEvents = Advise(kvr.Get(), DIID__IKVRCallBacksEvents);
    ComPtr<IDispatch> kvrDisp;
    kvr->QueryInterface(IID_IDispatch, kvrDisp.PutVoid());
    Put(kvrDisp.Get(), "Over", Variant(LONG(0)));
    LONG transaction = 0;
    Variant byRef;
    // A by-reference argument, as a script passes a variable to be filled. The variant holds only
    // the address of transaction, so that local has to outlive the call.
    byRef->vt = VT_BYREF | VT_I4;
    byRef->plVal = &transaction;
    Variant sinkArg;
    sinkArg->vt = VT_DISPATCH;
    sinkArg->pdispVal = kvrDisp.Get();
    // The variant releases its dispatch pointer when it is cleared, and a plain assignment adds no
    // reference. Without this AddRef the sink would be released once too often.
    kvrDisp->AddRef();
    Call(device.Get(), "IsConnected", {sinkArg, byRef});
    // Drops the address once the call is over. The variant did not own what it pointed to, so
    // nothing needs freeing.
    byRef->vt = VT_EMPTY;
    // The argument count is checked before the second argument is indexed. A value of 0 there goes
    // with the sink's Status of 1 below.
    EXPECT_TRUE(kvrEvents->WaitFor(DISPID_KVREV_ISDEVICECONNECTEDCOMPLETE, [](const auto& e) {
        return e.args.size() == 2 && e.args[1]->lVal == 0;
    }));
    EXPECT_EQ(Get(kvrDisp.Get(), "Status")->lVal, 1);

    Call(device.Get(), "Connect");
    EXPECT_EQ(Get(device.Get(), "Online")->lVal, 1);
    ComPtr<IDispatch> group =
        Object(Call(device.Get(), "AddGroup2",
                    {Text("Page1"), Variant(LONG(1)), Variant(LONG(100)), Variant(LONG(7)),
                     Variant(LONG(0)), Variant(0.1), Variant(LONG(0))}));
    ASSERT_TRUE(group);
    // The order of adding counts: GetItemByIndex numbers from 1, so index 1 is Gauge-Damping, and
    // the value arrays for writing and reading follow the same order.
    Call(group.Get(), "AddItem3", {Variant(LONG(1)), Text("Gauge-Damping"), Variant(LONG(1))});
    Call(group.Get(), "AddItem3", {Variant(LONG(1)), Text("Modbus-Parity"), Variant(LONG(2))});
    Call(group.Get(), "RegisterItems");
    ComPtr<IDispatch> item = Object(Call(group.Get(), "GetItemByIndex", {Variant(LONG(1))}));
    ASSERT_TRUE(item);
    EXPECT_EQ(Bstr(Get(item.Get(), "ID")->bstrVal).ToString(), "1.0.ysl.DB.5");
    EXPECT_EQ(Get(item.Get(), "Registered")->lVal, 1);

    // Data changes with the transmitter's changing level.
    sim.Command("ramp 1 9 4");
    ComPtr<IDispatch> live =
        Object(Call(device.Get(), "AddGroup2",
                    {Text("Live"), Variant(LONG(1)), Variant(LONG(100)), Variant(LONG(9)),
                     Variant(LONG(0)), Variant(0.0), Variant(LONG(0))}));
    ASSERT_TRUE(live);
    Call(live.Get(), "AddItem3", {Variant(LONG(0)), Text("Gauge-Level16"), Variant(LONG(3))});
    Call(live.Get(), "RegisterItems");
    ComPtr<IOPCCallBacks> opc;
    ASSERT_EQ(hv::linkhub::CreateOPCCallBacks(opc.Put()), S_OK);
    ComPtr<IDispatch> opcDisp;
    opc->QueryInterface(IID_IDispatch, opcDisp.PutVoid());
    EXPECT_EQ(Get(opcDisp.Get(), "CallBackAction")->lVal, 0);
    // The listener is in place before AdviseGroup starts the data changes, so the first one is not
    // missed.
    ComPtr<Events> changes = Advise(opc.Get(), DIID__IOPCCallBacksEvents);
    Variant opcArg;
    opcArg->vt = VT_DISPATCH;
    opcArg->pdispVal = opcDisp.Get();
    opcDisp->AddRef();
    Call(live.Get(), "AdviseGroup", {opcArg});
    std::vector<std::string> levels;
    // Only events with the number 9, given to AddGroup2 for this group, count. A value is kept
    // when it differs from the one kept before it, so levels 3, 3, 4, 5 become 3, 4, 5 and end the
    // wait. A level that stands still cannot pass.
    EXPECT_TRUE(changes->WaitFor(DISPID_OPCCB_DATACHANGE, [&](const Events::Event& e) {
        if (e.args.size() != 6 || e.args[2]->lVal != 9) return false;
        const std::string v = Element(e.args[0], 0);
        if (levels.empty() || levels.back() != v) levels.push_back(v);
        return levels.size() >= 3;
    }));
    // The callbacks are ended before the group is removed, so no data change is due for a group
    // that is gone.
    Call(live.Get(), "UnAdviseGroup", {opcArg});
    Call(device.Get(), "RemoveGroup", {Variant(live.Get())});

    // A write reaches the transmitter.
    Variant errors =
        Call(group.Get(), "SyncWrite", {Values({Variant(LONG(77)), Variant(LONG(1))}), Variant()});
    // The simulator is asked directly, so a value held only by the client or the server could not
    // pass. 77 was the first value and so went to the first item, register 5.
    EXPECT_NE(sim.Command("get hreg 5").find("77"), std::string::npos);

    // Offline: values go to the configuration file and read back from it, also after the
    // client has started again.
    Call(device.Get(), "Disconnect");
    EXPECT_EQ(Get(device.Get(), "Online")->lVal, 0);
    // 120 and 2 differ from the 77 and 1 just written to the transmitter, so reading 120 back
    // shows that the value came from the file.
    Call(group.Get(), "SaveToCfgFile", {Values({Variant(LONG(120)), Variant(LONG(2))})});
    Variant offline = Call(group.Get(), "SyncRead", {Variant(LONG(0))});
    // The array type is asserted before Element indexes into the variant.
    ASSERT_EQ(offline->vt, VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(Element(offline, 0), "120");

    // The first client's objects are let go before Start replaces the application, so none of them
    // is carried into the second client.
    group = nullptr;
    item = nullptr;
    device = nullptr;
    device = Start();
    ASSERT_TRUE(device);
    // The path shows that the new client found the file in the Plant folder below Config.
    EXPECT_EQ(Bstr(Get(device.Get(), "CfgFilePath")->bstrVal).ToString(),
              (cfg / "Plant" / "Tank1.cfg").string());
    Call(device.Get(), "LoadIniFile");
    group = Object(Call(device.Get(), "AddGroup2",
                        {Text("Again"), Variant(LONG(1)), Variant(LONG(100)), Variant(LONG(8)),
                         Variant(LONG(0)), Variant(0.1), Variant(LONG(0))}));
    ASSERT_TRUE(group);
    // There is no Connect and no RegisterItems in this second run, so the values read next can
    // come only from what the first run saved. The group's new name and number show that they are
    // not tied to the old group.
    Call(group.Get(), "AddItem2", {Variant(LONG(1)), Text("Gauge-Damping"), Variant(LONG(1))});
    Call(group.Get(), "AddItem2", {Variant(LONG(1)), Text("Modbus-Parity"), Variant(LONG(2))});
    offline = Call(group.Get(), "SyncRead", {Variant(LONG(0))});
    EXPECT_EQ(Element(offline, 0), "120");
    EXPECT_EQ(Element(offline, 1), "2");

    // The device list by name too.
    ComPtr<IDeviceCollection> list;
    ASSERT_EQ(hv::linkhub::CreateDeviceCollection(list.Put()), S_OK);
    ComPtr<IDispatch> listDisp;
    list->QueryInterface(IID_IDispatch, listDisp.PutVoid());
    Variant deviceArg;
    deviceArg->vt = VT_DISPATCH;
    deviceArg->pdispVal = device.Get();
    // Again a reference for the variant to release, as with the sinks above.
    device->AddRef();
    Call(listDisp.Get(), "Add", {deviceArg});
    EXPECT_EQ(Get(listDisp.Get(), "Count")->lVal, 1);
    // Ends the application while app is still held. TearDown only drops the pointer.
    Call(app.Get(), "Terminate");
}

// A device read straight after the items were registered, before their first poll, gives
// the device's values: it waits for them instead of failing.
TEST_F(EndToEnd, ADeviceReadRightAfterRegisteringGivesTheDevicesValues) {
    SimProgram sim("hartsim",
                   {"--device", "type=ysl,ini=" + (ini / "ysl2A0.ini").string(), "--no-hartip"});
    ASSERT_FALSE(sim.Pty().empty());
    sim.Command("set hreg 5 42");
    ComPtr<IDispatch> device = Start();
    ASSERT_TRUE(device);
    PointHartChannelAt(sim.Pty());
    Call(device.Get(), "LoadIniFile");
    // Connect finds the transmitter once the channel's scan has seen it.
    ASSERT_TRUE(hv::testing::WaitUntil([&] {
        Variant none;
        return hv::com::InvokeByName(device.Get(), "Connect", DISPATCH_METHOD, {}, none.Get(),
                                     nullptr) == S_OK;
    }));
    ASSERT_EQ(Get(device.Get(), "Online")->lVal, 1);
    ComPtr<IDispatch> group =
        Object(Call(device.Get(), "AddGroup2",
                    {Text("Page1"), Variant(LONG(1)), Variant(LONG(100)), Variant(LONG(7)),
                     Variant(LONG(0)), Variant(0.1), Variant(LONG(0))}));
    ASSERT_TRUE(group);
    Call(group.Get(), "AddItem3", {Variant(LONG(1)), Text("Gauge-Damping"), Variant(LONG(1))});
    Call(group.Get(), "RegisterItems");
    Variant values;
    EXCEPINFO info{};
    // The argument 1 asks for the device's values. The offline reads in the first test pass 0.
    std::vector<Variant> fromDevice{Variant(LONG(1))};
    const HRESULT hr = hv::com::InvokeByName(group.Get(), "SyncRead", DISPATCH_METHOD,
                                             hv::com::AsVariants(fromDevice), values.Get(), &info);
    // The code is copied out before ClearExcepInfo releases what the structure holds, so that a
    // failed read can still be reported with it.
    const HRESULT scode = info.scode;
    hv::com::ClearExcepInfo(&info);
    ASSERT_EQ(hr, S_OK) << std::hex << scode;
    EXPECT_EQ(Element(values, 0), "42");

    // The server dies during a read from the silent device: the read says that the server is
    // gone, not that the device did not answer; the next, not that a group is missing.
    sim.Command("clearhistory");
    sim.Command("fault silent");
    // The read blocks, so it runs on its own thread, which has to initialise COM for itself. It
    // borrows group and fromDevice by reference, and the future is declared after both, so they
    // outlive the thread.
    auto during = std::async(std::launch::async, [&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        Variant read;
        EXCEPINFO failed{};
        hv::com::InvokeByName(group.Get(), "SyncRead", DISPATCH_METHOD,
                              hv::com::AsVariants(fromDevice), read.Get(), &failed);
        const HRESULT code = failed.scode;
        hv::com::ClearExcepInfo(&failed);
        CoUninitialize();
        return code;
    });
    // Requests that go unanswered: the server waits for the device.
    ASSERT_TRUE(hv::testing::WaitUntil(
        [&] { return sim.Command("history").find(" -\n") != std::string::npos; }));
    const std::vector<pid_t> servers = LoopgateProcesses();
    // With exactly one server running, the process killed is surely the one that the read is
    // waiting on.
    ASSERT_EQ(servers.size(), 1u);
    ASSERT_EQ(::kill(servers[0], SIGKILL), 0);
    ASSERT_EQ(during.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const HRESULT mid = during.get();
    // Either code tells of a lost server. Any other result, such as a timeout of the device, fails
    // the test.
    EXPECT_TRUE(mid == RPC_S_SERVER_UNAVAILABLE || mid == RPC_E_DISCONNECTED) << std::hex << mid;
    // kill returns before the process has ended. Waiting for the empty list makes sure that the
    // next read meets a server that is gone and not one still dying.
    ASSERT_TRUE(hv::testing::WaitUntil([&] { return LoopgateProcesses().empty(); }));
    Variant after;
    EXCEPINFO lost{};
    hv::com::InvokeByName(group.Get(), "SyncRead", DISPATCH_METHOD, hv::com::AsVariants(fromDevice),
                          after.Get(), &lost);
    // This read starts after the server's death, unlike the one above, and has to give the same
    // kind of answer.
    const HRESULT gone = lost.scode;
    hv::com::ClearExcepInfo(&lost);
    EXPECT_TRUE(gone == RPC_S_SERVER_UNAVAILABLE || gone == RPC_E_DISCONNECTED) << std::hex << gone;
    Call(app.Get(), "Terminate");
}

}  // namespace

#pragma GCC visibility pop
