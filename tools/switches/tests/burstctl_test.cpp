// burstctl's frames, and its detection against the simulated HART transmitter on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include "platform/serial/tests/pty.h"
#include "testing/hartsim/simulator.h"
#include "testing/hartsim/wire.h"
#include "testing/wait.h"
#include "tools/switches/burstctl/burst_switch.h"
#include "tools/switches/common/switchport.h"
#include "tools/switches/tests/transmitters.h"
#include "tools/switches/tests/view.h"

namespace {

using burstctl::BurstSwitch;
using burstctl::DeviceAddress;
using switches_test::RecordingView;

TEST(BurstctlFrames, AddressOfAReceivedFrame) {
    const struct {
        const char* name;
        std::vector<uint8_t> frame;
        bool found, burst;
        DeviceAddress address;
    } cases[] = {
        {"burst frame",
         {0xFF, 0xFF, 0x81, 0xE6, 0x36, 0x0A, 0x1B, 0x2C, 0x01},
         true,
         true,
         {0x26, 0x36, 0x0A, 0x1B, 0x2C}},
        {"reply",
         {0xFF, 0x86, 0xA6, 0x21, 0x01, 0x02, 0x03, 0x6D},
         true,
         false,
         {0x26, 0x21, 0x01, 0x02, 0x03}},
        {"just the address",
         {0xFF, 0x86, 0x66, 0x21, 0x01, 0x02, 0x03},
         true,
         true,
         {0x26, 0x21, 0x01, 0x02, 0x03}},
        {"one address byte short", {0xFF, 0x86, 0x66, 0x21, 0x01, 0x02}, false, false, {}},
        {"no preamble first", {0x86, 0x66, 0x21, 0x01, 0x02, 0x03, 0x6D}, false, false, {}},
        {"only preambles", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, false, {}},
        {"empty", {}, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = burstctl::AnalyseFrame(c.frame.data(), c.frame.size());
        EXPECT_EQ(f.found, c.found);
        if (!c.found) continue;
        EXPECT_EQ(f.burst, c.burst);
        EXPECT_EQ(f.address, c.address);
    }
}

TEST(BurstctlFrames, DeviceLines) {
    const struct {
        DeviceAddress a;
        const char* line;
    } cases[] = {
        {{0x26, 0x21, 0x01, 0x02, 0x03}, "Grell device with Long Address 2621123"},
        {{0x26, 0x36, 0x0A, 0x1B, 0x2C}, "Kelt device with Long Address 2636A1B2C"},
        {{0x26, 0x51, 0x00, 0x00, 0x0F}, "Unknown device type with Long Address 265100F"},
        {{0x11, 0x21, 0xFF, 0xFF, 0xFF}, "Unknown device type with Long Address 1121FFFFFF"},
    };
    for (const auto& c : cases) EXPECT_EQ(burstctl::DeviceLine(c.a), c.line);
}

// The simulator's own frame reader (not ours) must take the frame as a good command 109.
TEST(BurstctlFrames, BurstOffFrameIsAGoodCommand109) {
    for (const DeviceAddress a : {DeviceAddress{0x26, 0x36, 0x0A, 0x1B, 0x2C},
                                  DeviceAddress{0x3F, 0x21, 0xFF, 0xFF, 0xFF}}) {
        const auto bytes = burstctl::BurstOffFrame(a);
        ASSERT_EQ(bytes.size(), 27u);
        EXPECT_EQ(bytes[25], 0);
        EXPECT_EQ(bytes[26], 0);
        hv::hartsim::FrameReader reader(true);
        std::optional<hv::hartsim::Frame> frame;
        for (size_t i = 0; i < 25 && !frame; ++i) frame = reader.Feed(bytes[i]);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(frame->checkOk);
        EXPECT_EQ(frame->preambles, 15u);
        EXPECT_TRUE(frame->longAddress);
        EXPECT_TRUE(frame->PrimaryMaster());
        EXPECT_EQ(frame->address,
                  std::vector<uint8_t>({uint8_t(0x80 | a[0]), a[1], a[2], a[3], a[4]}));
        EXPECT_EQ(frame->command, 109);
        EXPECT_EQ(frame->data, std::vector<uint8_t>{0});
    }
}

// A line the test plays itself: junk outside a frame is dropped unlogged, a frame too short
// to hold an address is logged but finds nothing, a burst frame is found.
TEST(BurstctlDetection, JunkAndShortFramesFindNothing) {
    hv::serial::testing::Pty pty;
    RecordingView view;
    BurstSwitch sw(view);
    std::string why;
    ASSERT_EQ(sw.OpenPort(pty.SlavePath(), &why), 0u) << why;
    auto pollUntil = [&](const std::function<bool()>& done) {
        return hv::testing::WaitUntil([&] {
            sw.PollStep();
            return done();
        });
    };
    auto waiting = [&] {
        DWORD n = 0;
        sw.Port().BytesWaiting(&n);
        return n;
    };
    pty.Send({0x01, 0x02, 0x03});
    ASSERT_TRUE(hv::testing::WaitUntil([&] { return waiting() == 3; }));
    ASSERT_TRUE(pollUntil([&] { return waiting() == 0; }));
    EXPECT_TRUE(view.log.empty());

    pty.Send({0xFF, 0xFF, 0x86, 0xE6, 0x36});
    // The first chunk is logged at once, as a line of its own; its frame end logs the rest
    // (nothing) and finds no address in it.
    ASSERT_TRUE(pollUntil([&] { return view.flashes == 2; }));
    EXPECT_EQ(view.log, std::vector<std::string>({"R FF FF 86 E6 36 ", "R "}));
    EXPECT_EQ(sw.State(), BurstSwitch::kListening);
    const size_t before = view.status.size();
    pty.Send({0xFF, 0xFF, 0x86, 0xE6, 0x36, 0x0A, 0x1B, 0x2C, 0x01, 0x00});
    ASSERT_TRUE(pollUntil([&] { return view.log.size() == 3; }));
    EXPECT_EQ(view.log[2], "R FF FF 86 E6 36 0A 1B 2C 01 00 ");
    EXPECT_EQ(sw.State(), BurstSwitch::kFound);
    ASSERT_EQ(view.status.size(), before + 3);
    EXPECT_EQ(view.status[before + 1], "Kelt device with Long Address 2636A1B2C");
    EXPECT_TRUE(view.switchEnabled);
}

struct Simulated {
    std::unique_ptr<hv::hartsim::Simulator> sim;
};

Simulated BurstingTransmitter() {
    std::string error;
    Simulated s{switches_test::BurstingTransmitter(0x36, &error)};
    EXPECT_TRUE(s.sim) << error;
    return s;
}

// The detection loop with a bound for the test: the loop ends by itself when the switch is
// verified; endProgram ends it otherwise.
void RunBounded(BurstSwitch& sw, bool* endProgram) {
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [endProgram] { *endProgram = true; });
    bound.start(30000);
    sw.RunDetection(endProgram);
}

TEST(BurstctlDetection, SwitchesABurstingTransmitterOff) {
    switches_test::App();
    auto s = BurstingTransmitter();
    ASSERT_TRUE(s.sim);
    RecordingView view;
    BurstSwitch sw(view);
    view.onOffered = [&] { sw.RequestSwitch(); };
    std::string why;
    ASSERT_EQ(sw.OpenPort(s.sim->PtyPath(), &why), 0u) << why;
    bool endProgram = false;
    RunBounded(sw, &endProgram);

    EXPECT_FALSE(endProgram) << "the switch was not verified in time";
    EXPECT_EQ(sw.State(), BurstSwitch::kDone);
    EXPECT_FALSE(s.sim->Device().BurstOn());
    const std::vector<std::string> expected = {
        "Starting detection...",
        "(If nothing happens check cabling and COM port)",
        "A Bursting Device has been found:",
        "Kelt device with Long Address 2636A1B2C",
        "Click the \"Switch Off Burst Mode\" button!",
        "Switching Burst Mode Off...",
        "Burst Mode has been successfully switched off!",
    };
    EXPECT_EQ(view.status, expected);
    EXPECT_FALSE(view.switchEnabled);
    EXPECT_FALSE(view.switchRequest);
    const auto off = burstctl::BurstOffFrame(sw.Device());
    EXPECT_NE(std::find(view.log.begin(), view.log.end(),
                        "Q " + switches::HexBytes(off.data(), off.size())),
              view.log.end());
    const auto history = s.sim->Device().History();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.back().command, 109u);
    EXPECT_EQ(history.back().payload, std::vector<uint8_t>{0});

    // Stopped for good: a new start only adds its two lines.
    sw.RunDetection(&endProgram);
    EXPECT_EQ(view.status.size(), expected.size() + 2);
}

// A switch that is not verified: an answer that is another burst, or none within the bound.
TEST(BurstctlDetection, UnverifiedSwitchGoesBackToListening) {
    switches_test::App();
    const struct {
        const char* name;
        const char* faultAtStart;
        const char* faultWhenSent;
    } cases[] = {
        {"ignores command 109 and bursts on", "fault silent cmd 109", nullptr},
        {"falls silent with the command", nullptr, "fault silent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = BurstingTransmitter();
        ASSERT_TRUE(s.sim);
        if (c.faultAtStart) s.sim->Control(c.faultAtStart);
        RecordingView view;
        BurstSwitch sw(view);
        view.onOffered = [&] { sw.RequestSwitch(); };
        view.onStatus = [&](const std::string& line) {
            if (line == "Switching Burst Mode Off..." && c.faultWhenSent)
                s.sim->Control(c.faultWhenSent);
            if (line == "Failed to verify that Burst Mode was switched off.") sw.Stop();
        };
        std::string why;
        ASSERT_EQ(sw.OpenPort(s.sim->PtyPath(), &why), 0u) << why;
        bool endProgram = false;
        RunBounded(sw, &endProgram);

        EXPECT_FALSE(endProgram);
        EXPECT_TRUE(view.HasStatus("Switching Burst Mode Off..."));
        EXPECT_TRUE(view.HasStatus("Failed to verify that Burst Mode was switched off."));
        EXPECT_EQ(sw.State(), BurstSwitch::kListening);
        EXPECT_FALSE(view.switchEnabled);
        EXPECT_TRUE(s.sim->Device().BurstOn());
    }
}

}  // namespace
