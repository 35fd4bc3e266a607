// busgate end to end: a fresh root, "busgate regserver", then this process as the OPC client of
// the real server process, against the simulated Modbus device over a pseudo-terminal.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/rpc/rpc.h"
#include "servers/busgate/tests/bg_device_db_template.h"
#include "servers/common/registry_helper.h"
#include "testing/e2e/e2e_support.h"
#include "testing/e2e/lg_client.h"
#include "testing/hartsim/sim_process.h"
#include "testing/root.h"

namespace {

using lgclient::ItemValue;

using e2etest::Good;
using e2etest::Number;

class Sim : public e2etest::SimProgram {
public:
    explicit Sim(std::vector<std::string> args) : SimProgram("mbsim", std::move(args)) {}
};

// The busgate processes started from this root.
std::vector<pid_t> BusgateProcesses() {
    return e2etest::ServerProcesses("busgate");
}

class BusgateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        ASSERT_EQ(hv::testing::RunProgram("busgate", {"regserver"}), 0);
        ASSERT_EQ(hv::testing::RegisterModule("devcatalog.so"), 0);
        bgtest::StageDeviceDbTemplate();
        hv::rpc::Install();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(BusgateEndToEnd, SerialChannelServesChangingRegistersUntilTheDeviceFallsSilent) {
    // The level (input register 0) ramps quickly; the tank height is holding register 8.
    Sim sim({"--device", "type=vrn,address=7,level-min=1,level-max=9,period=6", "--tcp", "-1",
             "--udp", "-1"});
    ASSERT_FALSE(sim.Pty().empty());
    lgclient::Client client;
    ASSERT_EQ(client.Connect(u"OrvikVessonic.busgate"), S_OK);
    LONG error = 0;
    ASSERT_EQ(client.SetUpChannel(1, sim.Pty(), "", 0, 0, &error, 19200), S_OK);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(client.AddGroup(100), S_OK);
    const std::vector<std::string> ids = {"1.7.vrn.inp.0", "busgate1.7.vrn.db.8"};
    std::vector<HRESULT> errors;
    EXPECT_EQ(client.AddItems(ids, &errors), S_OK);
    for (size_t i = 0; i < errors.size(); ++i) EXPECT_EQ(errors[i], S_OK) << ids[i];

    // The device database was opened through devcatalog before the server answered.
    EXPECT_TRUE(std::filesystem::exists(hv::testing::Root() / "bin" / "Data" / "Devicedb_bg.mdb"));

    ASSERT_TRUE(
        client.sink->WaitFor([](const auto& v) { return Good(v, 1) && Good(v, 2); }, 60000));
    const double first = Number(client.sink->Snapshot()[1]);
    EXPECT_TRUE(client.sink->WaitFor(
        [&](const auto& v) { return Good(v, 1) && Number(v.at(1)) != first; }, 60000));
    // The holding register is typed as the device's description types it (the tank height, a
    // float), though the channel had not identified the device when the item came.
    double height = 0;
    ASSERT_EQ(std::sscanf(sim.Command("value hreg Sip-TankHeight").c_str(), "ok %lf", &height), 1);
    EXPECT_EQ(Number(client.sink->Snapshot()[2]), height);

    // A silent device turns the items bad.
    sim.Command("fault silent");
    EXPECT_TRUE(client.sink->WaitFor(
        [](const auto& v) { return v.count(1) && v.at(1).quality != 192; }, 60000));

    // The last client lets go: the server ends.
    ASSERT_FALSE(BusgateProcesses().empty());
    client.Release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!BusgateProcesses().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(BusgateProcesses().empty());
}

// A client that comes while the server of the last one is ending gets a server that holds
// the line: its items are read and its first write reaches the device.
TEST_F(BusgateEndToEnd, AClientArrivingWhileTheServerEndsGetsOneWithTheLine) {
    Sim sim({"--device", "type=vrn,address=7", "--tcp", "-1", "--udp", "-1"});
    ASSERT_FALSE(sim.Pty().empty());
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"OrvikVessonic.busgate", &clsid), S_OK);
    const std::string link = hv::rpc::ClassSocketPath(clsid);
    auto visit = [&](lgclient::Client& client) {
        ASSERT_EQ(client.Connect(u"OrvikVessonic.busgate"), S_OK);
        LONG error = 0;
        ASSERT_EQ(client.SetUpChannel(1, sim.Pty(), "", 0, 0, &error, 19200), S_OK);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(client.AddGroup(100), S_OK);
        std::vector<HRESULT> errors;
        ASSERT_EQ(client.AddItems({"busgate1.7.vrn.db.8"}, &errors), S_OK);
    };
    lgclient::Client first;
    visit(first);
    ASSERT_TRUE(first.sink->WaitFor([](const auto& v) { return Good(v, 1); }, 60000));
    first.Release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::access(link.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(::access(link.c_str(), F_OK), 0);
    ASSERT_EQ(BusgateProcesses().size(), 1u) << "the first server ended before the second came";

    lgclient::Client second;
    visit(second);
    HRESULT itemError = E_FAIL;
    hv::Variant height{LONG(1234)};
    EXPECT_EQ(second.Write(0, *height.Get(), &itemError), S_OK);
    EXPECT_EQ(itemError, S_OK) << std::hex << itemError;
    EXPECT_TRUE(second.sink->WaitFor([](const auto& v) { return Good(v, 1); }, 60000));
    second.Release();
}

// The status keys an earlier run left go with the start of the channels now disabled; a key
// below the server's that names no channel stays.
TEST_F(BusgateEndToEnd, AStartRemovesTheStatusKeysOfItsDisabledChannels) {
    const std::string base = "Communication\\OrvikVessonic.busgate\\";
    auto present = [&](const char* name) {
        return CRegistryHelper::CheckKey(HKEY_CURRENT_USER, CSuiteSubkey((base + name).c_str()));
    };
    for (const char* name : {"3", "7", "32", "notes"})
        ASSERT_TRUE(CRegistryHelper::WriteDWORD(HKEY_CURRENT_USER,
                                                CSuiteSubkey((base + name).c_str()), "Status", 5));
    lgclient::Client client;
    ASSERT_EQ(client.Connect(u"OrvikVessonic.busgate"), S_OK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((present("3") || present("7") || present("32")) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(present("3"));
    EXPECT_FALSE(present("7"));
    EXPECT_FALSE(present("32"));
    EXPECT_TRUE(present("notes"));
    client.Release();
}

TEST_F(BusgateEndToEnd, AStartWithoutComEndsAndUnregisteringRemovesTheProgIds) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"OrvikVessonic.busgate.1", &clsid), S_OK);
    EXPECT_EQ(hv::testing::RunProgram("busgate", {}), 0);
    EXPECT_TRUE(BusgateProcesses().empty());
    EXPECT_EQ(hv::testing::RunProgram("busgate", {"UnRegServer"}), 0);
    EXPECT_TRUE(FAILED(CLSIDFromProgID(u"OrvikVessonic.busgate", &clsid)));
    EXPECT_TRUE(FAILED(CLSIDFromProgID(u"OrvikVessonic.busgate.1", &clsid)));
}

}  // namespace
