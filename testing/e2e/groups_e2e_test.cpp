// OPC groups of the real loopgate process against the simulated transmitter, as a client
// sees them: what arrives through the group's data callback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rpc/rpc.h"
#include "testing/e2e/e2e_support.h"
#include "testing/e2e/lg_client.h"
#include "testing/hartsim/sim_process.h"
#include "testing/root.h"

namespace {

class GroupsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        ASSERT_EQ(hv::testing::RunProgram("loopgate", {"regserver"}), 0);
        hv::rpc::Install();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }
    void TearDown() override { CoUninitialize(); }

    // A YSL transmitter on the simulated line, with the BSK description's registers.
    static std::vector<std::string> TransmitterArgs() {
        return {"--device",
                "type=ysl,ini=" + (hv::testing::BuildDir() / "shared" / "bsk2A0.ini").string(),
                "--no-hartip"};
    }

    // The client connected and loopgate's channel 1 polling addresses 0 to 7 on the line.
    static void ConnectToLine(lgclient::Client& client, const e2etest::SimProgram& sim) {
        ASSERT_FALSE(sim.Pty().empty());
        ASSERT_EQ(client.Connect(), S_OK);
        LONG error = 0;
        ASSERT_EQ(client.SetUpChannel(1, sim.Pty(), "", 0, 7, &error, hv::hartsim::kTestLineBaud),
                  S_OK);
        ASSERT_EQ(error, 0);
    }
};

// A command-9 item of a device type whose commands the channel does not send is never polled:
// the group reports all the same, that item with a bad quality.
TEST_F(GroupsEndToEnd, AnItemTheChannelNeverPollsDoesNotKeepTheGroupSilent) {
    e2etest::SimProgram sim("hartsim", TransmitterArgs());
    lgclient::Client client;
    ASSERT_NO_FATAL_FAILURE(ConnectToLine(client, sim));
    ASSERT_EQ(client.AddGroup(100), S_OK);
    std::vector<HRESULT> errors;
    ASSERT_EQ(client.AddItems({"1.0.ysl.cmd3.1.2", "1.0.bsk.cmd9.0.2"}, &errors), S_OK);
    EXPECT_TRUE(client.sink->WaitFor(
        [](const auto& v) {
            // Bad, whichever way: "waiting for initial data", or "comm failure" when a
            // loaded machine let the first exchange with the device time out.
            return e2etest::Good(v, 1) && v.count(2) &&
                   (v.at(2).quality & OPC_QUALITY_MASK) == OPC_QUALITY_BAD;
        },
        60000))
        << [&] {
               std::string seen;
               for (const auto& [h, v] : client.sink->Snapshot())
                   seen += " item " + std::to_string(h) + ": quality " + std::to_string(v.quality) +
                           ", " + std::to_string(v.updates) + " updates;";
               return seen.empty() ? std::string(" no data change") : seen;
           }();
    client.Release();
}

// Another master (a hand-held) moves the transmitter to an address where the client's item
// found nobody: the item gets the device's value within seconds, not at its next regular poll
// two minutes later.
TEST_F(GroupsEndToEnd, AnItemAtAnAddressATransmitterWasMovedToGetsItsValueSoon) {
    e2etest::SimProgram sim("hartsim", TransmitterArgs());
    lgclient::Client client;
    ASSERT_NO_FATAL_FAILURE(ConnectToLine(client, sim));
    ASSERT_EQ(sim.Command("set hreg 6 4321"), "ok\n");
    ASSERT_EQ(client.AddGroup(100), S_OK);
    std::vector<HRESULT> errors;
    ASSERT_EQ(client.AddItems({"1.0.ysl.DB.5", "1.7.ysl.DB.6"}, &errors), S_OK);
    const auto seen = [&] {
        std::string text;
        for (const auto& [h, v] : client.sink->Snapshot())
            text += " item " + std::to_string(h) + ": quality " + std::to_string(v.quality) + ";";
        return text;
    };
    ASSERT_TRUE(client.sink->WaitFor(
        [](const auto& v) {
            return e2etest::Good(v, 1) && v.count(2) &&
                   (v.at(2).quality & OPC_QUALITY_MASK) == OPC_QUALITY_BAD;
        },
        60000))
        << seen();
    ASSERT_EQ(sim.Command("address 7"), "ok\n");
    EXPECT_TRUE(client.sink->WaitFor(
        [](const auto& v) { return e2etest::Good(v, 2) && e2etest::Number(v.at(2)) == 4321; },
        30000))
        << seen();
    client.Release();
}

}  // namespace
