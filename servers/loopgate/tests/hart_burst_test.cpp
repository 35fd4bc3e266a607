// Burst mode against the simulated transmitter: listening for the bursting device and
// switching burst mode off and on.
#include "servers/loopgate/tests/sim_fixture.h"

using namespace lgtest;

class HartBurstTest : public ChannelTest {
protected:
    void Start(bool bursting, const std::string& device = "type=vrn") {
        std::vector<std::string> args{"--device", device, "--ini", SharedFile("vrn2A0.ini"),
                                      "--no-hartip"};
        if (bursting) args.push_back("--burst");
        sim_ = std::make_unique<Sim>(args);
        ASSERT_TRUE(sim_->Ready());
        ch_ = MakeChannel(0, [&](CHartChannel& ch) {
            SetText(ch, "CommDevice", sim_->Pty());
            SetBool(ch, "ScanShortAddress", false);
            SetLong(ch, "Version", 7);  // nothing identifies the device before burst-off
            SetBool(ch, "Enabled", true);
        });
        ASSERT_EQ(last_start_, 0);
    }
    // Sends command 10 and waits for its end. -1 means the channel refused the transaction, -2
    // that it did not finish within 60 s; otherwise the result is the transaction's own status,
    // read after the done event. The value of on is passed unchecked, so a test can send one such
    // as 2.
    LONG SwitchBurst(LONG on) {
        auto t = std::make_shared<CTransaction>();
        t->m_nContext = CTX_SendDeviceCommand;
        t->m_nAddress = 0;
        t->m_strTypeName = "vrn";
        t->m_nDeviceType = 22;
        t->m_nCommand = 10;
        t->m_commandData[0] = hv::Variant(on);
        if (ch_->StartDeviceOperation(t) != 0) return -1;
        if (WaitForSingleObject(t->GetDoneEvent(), 60000) != WAIT_OBJECT_0) return -2;
        return t->m_nStatus;
    }
    bool SimBursting() { return sim_->Command("status").find("burst on") != std::string::npos; }

    std::unique_ptr<Sim> sim_;
    CHartChannel* ch_ = nullptr;
};

TEST_F(HartBurstTest, ListeningFindsTheBurstingDeviceAndSwitchesItOff) {
    Start(true);
    LONG enabled = -5, code = -5, mfr = -5, unit = -5;
    CHLVString id;
    // Without an earlier listen this call returns 1 and leaves enabled alone, which its -5 shows.
    // SearchBurstModeDevice2 does the listening and fills the outputs in.
    EXPECT_EQ(ch_->SearchBurstModeDevice(&enabled, &id, &code, &mfr), 1);  // not listened yet
    EXPECT_EQ(enabled, -5);
    ASSERT_EQ(ch_->SearchBurstModeDevice2(&enabled, &id, &code, &mfr, &unit), 0);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(std::string(id), "0.vrn");
    EXPECT_EQ(code, 81);
    EXPECT_EQ(mfr, 38);
    EXPECT_EQ(unit, 0x0A1B2C);

    EXPECT_EQ(ch_->GetBurstState(), 1);
    EXPECT_EQ(ch_->WaitForBurstGap(), 1);
    EXPECT_EQ(SwitchBurst(0), 0);
    EXPECT_EQ(ch_->GetBurstState(), 2);
    EXPECT_FALSE(SimBursting());
}

TEST_F(HartBurstTest, AQuietLineHasNoBurstingDeviceToSwitchOff) {
    Start(false);
    LONG enabled = -5, code = -5, mfr = -5, unit = -5;
    CHLVString id = "x";
    // Finding no device is still a success: the call returns 0 with enabled 0, clears the old id
    // and sets code and mfr to -1. A switch-off is then refused, and so is the value 2, but
    // neither refusal keeps the switch-on after them from working.
    ASSERT_EQ(ch_->SearchBurstModeDevice2(&enabled, &id, &code, &mfr, &unit), 0);
    EXPECT_EQ(enabled, 0);
    EXPECT_TRUE(id.IsEmpty());
    EXPECT_EQ(code, -1);
    EXPECT_EQ(mfr, -1);
    EXPECT_EQ(SwitchBurst(0), E_INVALIDARG);
    EXPECT_EQ(SwitchBurst(2), E_INVALIDARG);

    EXPECT_EQ(SwitchBurst(1), 0);
    EXPECT_TRUE(SimBursting());
}

// The short listen after a switch-on (the line was found quiet before) may fall between two
// frames of a slow burster: the device switched on is still the one to switch off.
TEST_F(HartBurstTest, ADeviceSwitchedOnCanBeSwitchedOffAgain) {
    Start(false, "type=vrn,burst-ms=1500");
    LONG enabled = -5, code = -5, mfr = -5, unit = -5;
    CHLVString id;
    ASSERT_EQ(ch_->SearchBurstModeDevice2(&enabled, &id, &code, &mfr, &unit), 0);
    ASSERT_EQ(enabled, 0);

    ASSERT_EQ(SwitchBurst(1), 0);
    ASSERT_TRUE(SimBursting());
    // The call that returns 1 before a first listen now returns 0: the listen and the switch-on
    // have given the channel a device to name, although its frames come 1500 ms apart.
    ASSERT_EQ(ch_->SearchBurstModeDevice(&enabled, &id, &code, &mfr), 0);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(std::string(id), "0.vrn");
    EXPECT_EQ(code, 81);
    EXPECT_EQ(mfr, 38);

    EXPECT_EQ(SwitchBurst(0), 0);
    EXPECT_FALSE(SimBursting());
    EXPECT_EQ(ch_->GetBurstState(), 2);
}
