// End to end by name against the real busgate process and the simulated Modbus device on a
// pseudo-terminal: the configured device loaded from its file, a group of registers with
// the device's changing level, and offline values kept in the configuration file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "linkhub/application.h"
#include "linkhub/cfg_file.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "linkhub/server_table.h"
#include "linkhub/tests/app_setup.h"
#include "linkhub/tests/late_bound_client.h"
#include "servers/kvrapi/interfaces.h"
#include "testing/hartsim/sim_process.h"
#include "testing/root.h"

#pragma GCC visibility push(hidden)

namespace {

namespace fs = std::filesystem;
using namespace hv::linkhub::testclient;

// Runs the real server against a simulated device in one long scenario, where each step relies on
// the state the one before left. The fixture stages the server files and writes the device's
// identity file; the test then starts the application on that folder and finds the device through
// its object model. Results come back two ways: directly from calls, and as events that callback
// objects raise for recording sinks, on which the test waits. The same group serves the online
// part and, after the disconnect, the offline part.
class BusgateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(lhtest::StageServerRoot("busgate"));
        cfg = hv::testing::Root() / "Config";
        fs::create_directories(cfg);
        // Type vrn and address 7 must agree with the simulator's arguments in the test, and the
        // device's ID, "7.vrn", is checked against them too.
        hv::linkhub::CCfgFile::Identity id{u"Modbus", u"7", u"Silo2", u"vrn", u"2A0", false, 7};
        ASSERT_EQ(hv::linkhub::CCfgFile::WriteIdentity((cfg / "Silo2.cfg").string(), id), S_OK);
    }
    void TearDown() override {
        // The member would otherwise release its COM object in the fixture's destructor, which
        // runs after CoUninitialize.
        app = nullptr;
        CoUninitialize();
    }

    fs::path cfg;
    ComPtr<IDispatch> app;
};

TEST_F(BusgateEndToEnd, ConfiguredDeviceReadsAndOfflineValuesByName) {
    // The level moves between its two bounds, which the wait for two different readings depends
    // on.
    SimProgram sim("mbsim",
                   {"--device", "type=vrn,address=7,unitid=7,level-min=1,level-max=9,period=6",
                    "--tcp", "-1", "--udp", "-1"});
    ASSERT_FALSE(sim.Pty().empty());

    ComPtr<IDispatch> device = lhtest::StartLateBound(cfg, hv::testing::BuildDir() / "shared",
                                                      "OrvikVessonic.busgate", "Modbus", &app);
    ASSERT_TRUE(device);
    EXPECT_EQ(Bstr(Get(device.Get(), "ID")->bstrVal).ToString(), "7.vrn");
    Call(device.Get(), "LoadIniFile");

    // The pseudo-terminal's path is known only once the simulator runs, so the channel gets it
    // here, before Connect.
    ConfigureChannel(u"Modbus", {{"CommDevice", Text(sim.Pty())},
                                 {"Baudrate", Variant(LONG(19200))},
                                 {"Enabled", Variant(true)}});

    // Online through busgate's presence check of the device.
    Call(device.Get(), "Connect");
    EXPECT_EQ(Get(device.Get(), "Online")->lVal, 1);
    // The 5 is the group's client handle, which comes back as the third argument of its data
    // change events.
    ComPtr<IDispatch> group =
        Object(Call(device.Get(), "AddGroup2",
                    {Text("Levels"), Variant(LONG(1)), Variant(LONG(100)), Variant(LONG(5)),
                     Variant(LONG(0)), Variant(0.0), Variant(LONG(0))}));
    ASSERT_TRUE(group);
    Call(group.Get(), "AddItem3", {Variant(LONG(0)), Text("Standard-Level"), Variant(LONG(1))});
    Call(group.Get(), "RegisterItems");

    // This object sits between the two sides: the group calls it through IDispatch, and it passes
    // each call on as an event to the sink advised on its connection point.
    ComPtr<IOPCCallBacks> opc;
    ASSERT_EQ(hv::linkhub::CreateOPCCallBacks(opc.Put()), S_OK);
    ComPtr<IConnectionPointContainer> cpc;
    ASSERT_EQ(opc->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid()), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(cpc->FindConnectionPoint(DIID__IOPCCallBacksEvents, point.Put()), S_OK);
    ComPtr<Events> changes = hv::com::MakeObject<Events>(DIID__IOPCCallBacksEvents);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(changes->Unknown(), &cookie), S_OK);
    ComPtr<IDispatch> opcDisp;
    opc->QueryInterface(IID_IDispatch, opcDisp.PutVoid());
    Call(group.Get(), "AdviseGroup", {Variant(opcDisp.Get())});
    std::vector<std::string> levels;
    EXPECT_TRUE(changes->WaitFor(DISPID_OPCCB_DATACHANGE, [&](const Events::Event& e) {
        // The size check comes first because the indexing below relies on six arguments.
        if (e.args.size() != 6 || e.args[2]->lVal != 5) return false;
        // SafeArrayGetElement copies one whole element, so the qualities must be four-byte
        // integers to fit a LONG. 192 is OPC's good quality.
        LONG k = 0, quality = 0;
        SafeArrayGetElement(e.args[5]->parray, &k, &quality);
        if (quality != 192) return false;
        const std::string v = Element(e.args[0], 0);
        // Only a change from the last kept value counts: readings 2, 2, 3 leave two entries and
        // end the wait, while a level that stands still never does.
        if (levels.empty() || levels.back() != v) levels.push_back(v);
        return levels.size() >= 2;
    }));
    Call(group.Get(), "UnAdviseGroup", {Variant(opcDisp.Get())});

    // A new bus address: the object takes it only when busgate reports the device took it.
    ComPtr<IKVRCallBacks> kvr;
    ASSERT_EQ(hv::linkhub::CreateKVRCallBacks(kvr.Put()), S_OK);
    ComPtr<IConnectionPointContainer> kvrPoints;
    ASSERT_EQ(kvr->QueryInterface(IID_IConnectionPointContainer, kvrPoints.PutVoid()), S_OK);
    ComPtr<IConnectionPoint> kvrPoint;
    ASSERT_EQ(kvrPoints->FindConnectionPoint(DIID__IKVRCallBacksEvents, kvrPoint.Put()), S_OK);
    ComPtr<Events> completions = hv::com::MakeObject<Events>(DIID__IKVRCallBacksEvents);
    DWORD kvrCookie = 0;
    ASSERT_EQ(kvrPoint->Advise(completions->Unknown(), &kvrCookie), S_OK);
    ComPtr<IDispatch> kvrDisp;
    kvr->QueryInterface(IID_IDispatch, kvrDisp.PutVoid());
    // A device program upload between a stop and a start of the device program.
    ComPtr<IDevice> dev;
    ASSERT_EQ(device->QueryInterface(IID_IDevice, dev.PutVoid()), S_OK);
    // Each line becomes one block and two characters make one byte: 480 + 480 + 200 characters are
    // 1160, hence the 3 blocks and 580 bytes expected below. The temporary stream closes at the
    // end of its statement, so the file is complete before the upload opens it.
    const fs::path cry = hv::testing::Root() / "Silo2.cry";
    std::ofstream(cry) << std::string(480, 'a') << "\r\n"
                       << std::string(480, 'B') << "\r\n"
                       << std::string(200, '1') << "\r\n";
    LONG stop = 0, upload = 0, start = 0, blocks = 0;
    // The call only starts the request; its outcome is the event's second argument. Waiting for it
    // keeps the upload from starting before the stop has completed.
    ASSERT_EQ(dev->StopDeviceProgram(kvr.Get(), 3, 2000, &stop), S_OK);
    EXPECT_TRUE(
        completions->WaitFor(DISPID_KVREV_STOPDEVICEPROGRAMEXECUTIONCOMPLETE,
                             [](const Events::Event& e) { return e.args.at(1)->lVal == 0; }));
    ASSERT_EQ(dev->StoreCryFile(kvr.Get(), Text(cry.string())->bstrVal, 3, 2000, &blocks, &upload),
              S_OK);
    EXPECT_EQ(blocks, 3);
    // Events for earlier blocks don't match; the simulator is asked for its totals after the one
    // that carries 3 with a zero result.
    EXPECT_TRUE(completions->WaitFor(
        DISPID_KVREV_WRITEDEVICEPROGRAMBLOCKCOMPLETE,
        [](const Events::Event& e) { return e.args.at(1)->lVal == 3 && e.args.at(2)->lVal == 0; }));
    EXPECT_NE(sim.Command("program").find("blocks 3 bytes 580"), std::string::npos)
        << sim.Command("program");
    ASSERT_EQ(dev->StartDeviceProgram(kvr.Get(), 3, 2000, &start), S_OK);
    EXPECT_TRUE(
        completions->WaitFor(DISPID_KVREV_STARTDEVICEPROGRAMEXECUTIONCOMPLETE,
                             [](const Events::Event& e) { return e.args.at(1)->lVal == 0; }));
    EXPECT_NE(sim.Command("program").find("running"), std::string::npos);
    // The connections are dropped only after the completion of each has been awaited.
    for (LONG c : {stop, upload, start}) EXPECT_EQ(dev->DropCallback(c), S_OK);
    completions->Clear();

    const LONG connection =
        Call(device.Get(), "ChangeDeviceAddress", {Variant(kvrDisp.Get()), Text("9")})->lVal;
    // The predicate takes whatever status arrives, so a refusal shows its code below instead of a
    // timeout; -1 remains if no event comes.
    LONG status = -1;
    EXPECT_TRUE(
        completions->WaitFor(DISPID_KVREV_CHANGEDEVICEADDRESSCOMPLETE, [&](const Events::Event& e) {
            status = e.args.at(1)->lVal;
            return true;
        }));
    // The device of the unit id took the address, and the object follows it.
    EXPECT_EQ(status, 0) << std::hex << status;
    EXPECT_EQ(Bstr(Get(device.Get(), "Address")->bstrVal).ToString(), "9");
    // rfind at position 0 tests for a prefix, and the trailing space keeps an address such as 90
    // from matching.
    EXPECT_EQ(sim.Command("status").rfind("ok address 9 ", 0), 0u) << sim.Command("status");
    Call(device.Get(), "DropCallback", {Variant(connection)});
    kvrPoint->Unadvise(kvrCookie);

    // Offline: the value goes to the configuration file and reads back from it.
    Call(device.Get(), "Disconnect");
    Put(device.Get(), "DevOnline", Variant(LONG(0)));
    // One value, for the group's one item.
    Call(group.Get(), "SaveToCfgFile", {Values({Variant(LONG(4321))})});
    Variant offline = Call(group.Get(), "SyncRead", {Variant(LONG(0))});
    EXPECT_EQ(Element(offline, 0), "4321");
    Call(device.Get(), "RemoveGroup", {Variant(group.Get())});
    point->Unadvise(cookie);
    Call(app.Get(), "Terminate");
}

}  // namespace

#pragma GCC visibility pop
