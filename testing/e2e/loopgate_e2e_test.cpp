// loopgate end to end: a fresh root, "loopgate regserver", then this process as the OPC
// client of the real server process, against the simulated transmitter over a
// pseudo-terminal and over HART-IP.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "platform/rpc/rpc.h"
#include "platform/win/sync.h"
#include "testing/e2e/e2e_support.h"
#include "testing/e2e/lg_client.h"
#include "testing/hartsim/sim_process.h"
#include "testing/root.h"

namespace {

using lgclient::ItemValue;

using e2etest::Good;
using e2etest::Number;

// The client's first item has a good value, bounded.
bool FirstItemGood(lgclient::Client& client) {
    return client.sink->WaitFor([](const auto& v) { return Good(v, 1); }, 60000);
}

class Sim : public e2etest::SimProgram {
public:
    explicit Sim(std::vector<std::string> args) : SimProgram("hartsim", std::move(args)) {}
};

// The loopgate processes started from this root.
std::vector<pid_t> LoopgateProcesses() {
    return e2etest::ServerProcesses("loopgate");
}

class LoopgateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        ASSERT_EQ(hv::testing::RunProgram("loopgate", {"regserver"}), 0);
        hv::rpc::Install();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }
    void TearDown() override { CoUninitialize(); }

    // Items of commands 3, 9 and 48 and a holding register of the device at address 0.
    const std::vector<std::string> kItems = {"1.0.ysl.cmd3.1.2", "1.0.ysl.cmd9.0.2",
                                             "1.0.ysl.cmd48.0.0", "1.0.ysl.db.5"};
};

TEST_F(LoopgateEndToEnd, SerialChannelServesValuesWritesOperationsAndBurstMode) {
    // Bursts come often enough for the short listening of a channel that has listened once.
    Sim sim({"--device",
             "type=ysl,revision=7,burst-ms=150,ini=" +
                 (hv::testing::BuildDir() / "shared" / "bsk2A0.ini").string(),
             "--no-hartip"});
    ASSERT_FALSE(sim.Pty().empty());
    lgclient::Client client;
    ASSERT_EQ(client.Connect(), S_OK);
    LONG error = 0;
    ASSERT_EQ(client.SetUpChannel(1, sim.Pty(), "", 0, 7, &error), S_OK);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(client.AddGroup(100), S_OK);
    std::vector<HRESULT> errors;
    EXPECT_EQ(client.AddItems(kItems, &errors), S_OK);
    for (size_t i = 0; i < errors.size(); ++i) EXPECT_EQ(errors[i], S_OK) << kItems[i];

    // Good values for every item, and a level that changes.
    ASSERT_TRUE(client.sink->WaitFor(
        [](const auto& v) { return Good(v, 1) && Good(v, 2) && Good(v, 3) && Good(v, 4); }, 60000));
    const double first = Number(client.sink->Snapshot()[1]);
    EXPECT_TRUE(client.sink->WaitFor(
        [&](const auto& v) { return Good(v, 1) && Number(v.at(1)) != first; }, 60000));

    // A write reaches the device's register image.
    HRESULT itemError = E_FAIL;
    hv::Variant damping{LONG(77)};
    EXPECT_EQ(client.Write(3, *damping.Get(), &itemError), S_OK);
    EXPECT_EQ(itemError, S_OK);
    EXPECT_NE(sim.Command("get hreg 5").find("77"), std::string::npos);

    // Identification through a completion sink called by its method name.
    auto completions = hv::com::MakeObject<lgclient::CompletionSink>();
    LONG connection = 0, transaction = 0;
    for (LONG context : {106L, 113L}) {
        ASSERT_EQ(client.asyncIO->AddCallback(context, completions.Get(), &connection, &error),
                  S_OK);
        EXPECT_EQ(error, 0);
    }
    hv::Bstr device{std::string_view("0.ysl")};
    ASSERT_EQ(client.asyncIO->ReportSlaveID(device.Get(), &transaction, &error), S_OK);
    EXPECT_EQ(error, 0);
    lgclient::CompletionSink::Call call;
    ASSERT_TRUE(completions->WaitFor("OnReportSlaveIDComplete", &call, 60000));
    bool unitIdSeen = false;
    for (auto& arg : call.args) {
        hv::Variant n;
        if (SUCCEEDED(VariantChangeType(n.Get(), arg.Get(), 0, VT_I4)) && n->lVal == 0x0A1B2C)
            unitIdSeen = true;
    }
    EXPECT_TRUE(unitIdSeen);

    // Burst mode on, found by listening, and off again.
    hv::Variant on{LONG(1)}, off{LONG(0)};
    ASSERT_EQ(
        client.asyncIO->SendProtocolCommand(device.Get(), 10, *on.Get(), &transaction, &error),
        S_OK);
    ASSERT_TRUE(completions->WaitFor("OnSendDeviceCommandComplete", &call, 60000));
    EXPECT_NE(sim.Command("status").find("burst on"), std::string::npos);
    LONG enabled = 0, code = 0, mfr = 0, unit = 0;
    BSTR burstDevice = nullptr;
    ASSERT_EQ(client.syncIO2->SearchBurstModeDevice2(&enabled, &burstDevice, &code, &mfr, &unit),
              S_OK);
    SysFreeString(burstDevice);
    EXPECT_EQ(enabled, 1);
    ASSERT_EQ(
        client.asyncIO->SendProtocolCommand(device.Get(), 10, *off.Get(), &transaction, &error),
        S_OK);
    ASSERT_TRUE(completions->WaitFor("OnSendDeviceCommandComplete", &call, 60000));
    EXPECT_EQ(sim.Command("status").find("burst on"), std::string::npos);

    // A silent device turns the items bad.
    sim.Command("fault silent");
    EXPECT_TRUE(client.sink->WaitFor(
        [](const auto& v) { return v.count(1) && v.at(1).quality != 192; }, 60000));

    // The last client lets go: the server ends.
    ASSERT_FALSE(LoopgateProcesses().empty());
    client.Release();
    completions = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!LoopgateProcesses().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(LoopgateProcesses().empty());
}

// A client that comes while the server of the last one is ending (its link is gone, it has
// not closed its line yet) gets a server that holds the line: its first write reaches the
// device.
TEST_F(LoopgateEndToEnd, AClientArrivingWhileTheServerEndsGetsOneWithTheLine) {
    Sim sim({"--type", "ysl", "--revision", "7", "--ini",
             (hv::testing::BuildDir() / "shared" / "bsk2A0.ini").string(), "--no-hartip"});
    ASSERT_FALSE(sim.Pty().empty());
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"OrvikVessonic.loopgate", &clsid), S_OK);
    const std::string link = hv::rpc::ClassSocketPath(clsid);
    auto visit = [&](lgclient::Client& client) {
        ASSERT_EQ(client.Connect(), S_OK);
        LONG error = 0;
        ASSERT_EQ(client.SetUpChannel(1, sim.Pty(), "", 0, 7, &error), S_OK);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(client.AddGroup(100), S_OK);
        std::vector<HRESULT> errors;
        ASSERT_EQ(client.AddItems({"1.0.ysl.db.5"}, &errors), S_OK);
    };
    lgclient::Client first;
    visit(first);
    ASSERT_TRUE(FirstItemGood(first));
    first.Release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::access(link.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(::access(link.c_str(), F_OK), 0);
    ASSERT_EQ(LoopgateProcesses().size(), 1u) << "the first server ended before the second came";

    lgclient::Client second;
    visit(second);
    HRESULT itemError = E_FAIL;
    hv::Variant damping{LONG(55)};
    EXPECT_EQ(second.Write(0, *damping.Get(), &itemError), S_OK);
    EXPECT_EQ(itemError, S_OK) << std::hex << itemError;
    EXPECT_NE(sim.Command("get hreg 5").find("55"), std::string::npos);
    EXPECT_TRUE(FirstItemGood(second));
    second.Release();
}

// Two clients write one register at once: the second write waits for the first and then
// goes, as busgate's do; each client's answer is true and the device holds one of the values.
TEST_F(LoopgateEndToEnd, TwoClientsWritingOneRegisterAreBothServed) {
    Sim sim({"--type", "ysl", "--revision", "7", "--ini",
             (hv::testing::BuildDir() / "shared" / "bsk2A0.ini").string(), "--no-hartip"});
    ASSERT_FALSE(sim.Pty().empty());
    lgclient::Client a, b;
    for (lgclient::Client* c : {&a, &b}) {
        ASSERT_EQ(c->Connect(), S_OK);
        LONG error = 0;
        ASSERT_EQ(c->SetUpChannel(1, sim.Pty(), "", 0, 7, &error), S_OK);
        ASSERT_EQ(c->AddGroup(100), S_OK);
        std::vector<HRESULT> errors;
        ASSERT_EQ(c->AddItems({"1.0.ysl.db.5"}, &errors), S_OK);
        ASSERT_TRUE(FirstItemGood(*c));
    }
    auto write = [](lgclient::Client* c, LONG value) {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        HRESULT itemError = E_FAIL;
        hv::Variant v{value};
        const HRESULT hr = c->Write(0, *v.Get(), &itemError);
        CoUninitialize();
        return hr == S_OK ? itemError : hr;
    };
    auto first = std::async(std::launch::async, write, &a, LONG(41));
    auto second = std::async(std::launch::async, write, &b, LONG(42));
    EXPECT_EQ(first.get(), S_OK);
    EXPECT_EQ(second.get(), S_OK);
    const std::string held = sim.Command("get hreg 5");
    EXPECT_TRUE(held.find("41") != std::string::npos || held.find("42") != std::string::npos)
        << held;
    a.Release();
    b.Release();
}

TEST_F(LoopgateEndToEnd, HartIpChannelServesValuesAndReportsALostGateway) {
    auto sim = std::make_unique<Sim>(std::vector<std::string>{
        "--type", "ysl", "--revision", "7", "--ini",
        (hv::testing::BuildDir() / "shared" / "bsk2A0.ini").string(), "--no-pty"});
    ASSERT_GT(sim->TcpPort(), 0);
    lgclient::Client client;
    ASSERT_EQ(client.Connect(), S_OK);
    LONG error = 0;
    ASSERT_EQ(client.SetUpChannel(1, "", "127.0.0.1", sim->TcpPort(), 7, &error), S_OK);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(client.AddGroup(100), S_OK);
    std::vector<HRESULT> errors;
    ASSERT_EQ(client.AddItems(kItems, &errors), S_OK);
    ASSERT_TRUE(client.sink->WaitFor(
        [](const auto& v) { return Good(v, 1) && Good(v, 2) && Good(v, 3) && Good(v, 4); }, 60000));
    LONG status = -1;
    ASSERT_EQ(client.channel->GetChannelStatus(&status), S_OK);
    EXPECT_EQ(status, 0);

    // The gateway goes away: the channel status says so.
    sim.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        client.channel->GetChannelStatus(&status);
        if (status != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_NE(status, 0);
    client.Release();
}

}  // namespace
