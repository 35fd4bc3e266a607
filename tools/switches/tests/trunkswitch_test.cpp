// trunkswitch's frames, and its switch against the simulated Modbus transmitter on a
// pseudo-terminal that talks sensor bus until it is switched.
#include <gtest/gtest.h>

#include "platform/serial/tests/pty.h"
#include "testing/mbsim/frame.h"
#include "testing/mbsim/simulator.h"
#include "testing/wait.h"
#include "tools/switches/tests/transmitters.h"
#include "tools/switches/tests/view.h"
#include "tools/switches/trunkswitch/trunk_switch.h"

namespace {

using switches_test::RecordingView;
using trunkswitch::TrunkSwitch;

// The simulator's own reading of the telegram (not ours) must see the mode.
TEST(TrunkswitchFrames, SwitchFrameCarriesTheMode) {
    for (std::int16_t mode : {14, 15, 16}) {
        SCOPED_TRACE(mode);
        const auto f = trunkswitch::SwitchFrame(mode);
        ASSERT_EQ(f.size(), 35u);
        uint8_t selector = 0;
        EXPECT_TRUE(hv::mbsim::IsProtocolSwitch(f.data(), 33, &selector));
        EXPECT_EQ(selector, mode);
        EXPECT_EQ(f[33], 0);
        EXPECT_EQ(f[34], 0);
    }
    const auto r = trunkswitch::SlaveIdRequest();
    EXPECT_TRUE(hv::mbsim::CrcOk(r.data(), 4));
    EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.end()),
              std::vector<uint8_t>({0xF6, 0x11, 0x86, 0x1C, 0, 0, 0}));
}

TEST(TrunkswitchFrames, SlaveIdReplies) {
    // 246, 17, count, slave type 22, configuration code, version 2 'A' 0, unit id 0x03E9.
    const std::vector<uint8_t> reply = {0xF6, 0x11, 0x08, 22,   0x01, 0x02, 2,
                                        'A',  0,    0x03, 0xE9, 0x5A, 0x5A};
    auto with = [&](std::vector<uint8_t> front, size_t keep) {
        std::vector<uint8_t> b = front;
        b.insert(b.end(), reply.begin(), reply.begin() + long(keep));
        return b;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
    } cases[] = {
        {"exactly 13 bytes", reply, true},
        {"12 bytes", with({}, 12), false},
        {"one stray byte before", with({0x00}, 13), true},
        {"two stray bytes before", with({0x00, 0x00}, 13), false},
        {"another address",
         [&] {
             auto b = reply;
             b[0] = 0xF5;
             return b;
         }(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = trunkswitch::ParseSlaveIdReply(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(id.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(id->slaveType, 22);
        EXPECT_EQ(id->version, "2A0");
        EXPECT_EQ(id->unitId, 1001);
    }
}

// A line the test plays itself: bytes outside a frame that do not start with "<" are dropped
// unlogged; a sensor-bus frame is logged as it came and offers the switch.
TEST(TrunkswitchDetection, OnlySensorBusFramesCount) {
    hv::serial::testing::Pty pty;
    RecordingView view;
    TrunkSwitch sw(view, pty.SlavePath(), 15);
    std::string why;
    ASSERT_EQ(sw.OpenPort(&why), 0u) << why;
    auto waiting = [&] {
        DWORD n = 0;
        sw.Port().BytesWaiting(&n);
        return n;
    };
    auto pollUntil = [&](const std::function<bool()>& done) {
        return hv::testing::WaitUntil([&] {
            sw.PollStep();
            return done();
        });
    };
    pty.Send({0x0A, 0x3C, 0x01});
    ASSERT_TRUE(hv::testing::WaitUntil([&] { return waiting() == 3; }));
    ASSERT_TRUE(pollUntil([&] { return waiting() == 0; }));
    EXPECT_TRUE(view.log.empty());
    EXPECT_FALSE(sw.TrafficSeen());

    pty.Send({0x3C, 0x0A, 0xFF});
    ASSERT_TRUE(pollUntil([&] { return view.flashes == 2; }));  // first chunk, then frame end
    EXPECT_EQ(view.log, std::vector<std::string>({"3C 0A FF ", ""}));
    EXPECT_TRUE(sw.TrafficSeen());
    EXPECT_TRUE(view.switchEnabled);
}

std::unique_ptr<hv::mbsim::Simulator> SensorBusTransmitter() {
    std::string error;
    auto sim = switches_test::SensorBusTransmitter(0x0102, &error);
    EXPECT_TRUE(sim) << error;
    return sim;
}

// Listens until the user's switch and its verification are done, within a bound of the test.
void SwitchAndWait(TrunkSwitch& sw, RecordingView& view, bool* endProgram) {
    view.onOffered = [&] { sw.RequestSwitch(); };
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [endProgram] { *endProgram = true; });
    bound.start(60000);
    sw.RunDetection(endProgram);
}

class TrunkswitchSwitch : public ::testing::TestWithParam<std::pair<int, unsigned>> {};

TEST_P(TrunkswitchSwitch, ReachesTheDeviceAndIsVerifiedAtTheModesSpeed) {
    switches_test::App();
    const auto [mode, baud] = GetParam();
    auto sim = SensorBusTransmitter();
    ASSERT_TRUE(sim);
    RecordingView view;
    TrunkSwitch sw(view, sim->PtyPath(), std::int16_t(mode));
    std::string why;
    ASSERT_EQ(sw.OpenPort(&why), 0u) << why;
    bool endProgram = false;
    SwitchAndWait(sw, view, &endProgram);
    ASSERT_FALSE(endProgram) << "no verification in time";

    const std::vector<std::string> expected = {
        "Starting detection...",
        "(If nothing happens check cabling and COM port)",
        "Sensor Bus communication detected",
        "Click \"Switch to Sensor Bus Mode\" button!",
        "Switching to Sensor Bus Mode...",
        "Trying to verify communication (1 of 10)...",
        "Successfully swicthed to Sensor Bus Mode",
        "",
        "Detected Device:",
        "- Slave Type: 22",
        "- Unit ID: 258",
        "- Software Version: 2A0",
    };
    EXPECT_EQ(view.status, expected);
    // The sensor-bus frames were logged as they came, without a prefix.
    ASSERT_FALSE(view.log.empty());
    EXPECT_EQ(view.log[0].substr(0, 3), "3C ");
    // The device took the switch at 9600 baud and the Report Slave ID at the mode's speed.
    const std::string status = sim->Control("status");
    EXPECT_NE(status.find("baud " + std::to_string(baud) + " switches 1"), std::string::npos)
        << status;
    const auto history = sim->Device().History();
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[history.size() - 2].frame, std::vector<uint8_t>({60, 4, uint8_t(mode)}));
    EXPECT_EQ(history.back().frame, std::vector<uint8_t>({0xF6, 0x11}));
    EXPECT_EQ(history.back().lineBaud, baud);
    EXPECT_TRUE(history.back().answered);
}

INSTANTIATE_TEST_SUITE_P(Modes, TrunkswitchSwitch,
                         ::testing::Values(std::pair<int, unsigned>{14, 38400},
                                           std::pair<int, unsigned>{15, 4800},
                                           std::pair<int, unsigned>{16, 38400}));

TEST(TrunkswitchSwitch, SilentDeviceFailsAfterTenAttempts) {
    switches_test::App();
    auto sim = SensorBusTransmitter();
    ASSERT_TRUE(sim);
    sim->Control("fault silent fc 17");
    RecordingView view;
    TrunkSwitch sw(view, sim->PtyPath(), 15);
    std::string why;
    ASSERT_EQ(sw.OpenPort(&why), 0u) << why;
    bool endProgram = false;
    SwitchAndWait(sw, view, &endProgram);
    ASSERT_FALSE(endProgram) << "the attempts did not end within their bound";
    EXPECT_TRUE(sw.Stopped());
    EXPECT_TRUE(view.HasStatus("Trying to verify communication (10 of 10)..."));
    EXPECT_EQ(view.status.back(), "Swithing to Sensor Bus Mode failed");
    EXPECT_FALSE(view.HasStatus("Successfully swicthed to Sensor Bus Mode"));

    // Verify Com on its own says what it tried and that nobody answered.
    view.status.clear();
    sw.VerifyOnce();
    ASSERT_EQ(view.status.size(), 2u);
    EXPECT_EQ(view.status[0], "Trying to verify communication...");
    EXPECT_EQ(view.status[1].rfind("No device answered the Report Slave ID request.", 0), 0u)
        << view.status[1];
}

}  // namespace
