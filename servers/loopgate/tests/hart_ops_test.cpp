// Device operations of the HART channel against the simulated transmitter.
#include "platform/win/profile.h"
#include "servers/loopgate/tests/sim_fixture.h"

using namespace lgtest;

namespace {

std::shared_ptr<CTransaction> Operation(LONG context, LONG address, const char* typeName,
                                        LONG deviceType) {
    auto t = std::make_shared<CTransaction>();
    t->m_nContext = context;
    t->m_nAddress = address;
    t->m_strTypeName = typeName;
    t->m_nDeviceType = deviceType;
    return t;
}

// Runs an operation on its worker thread and waits for it (bounded).
bool RunOperation(CHartChannel* ch, const std::shared_ptr<CTransaction>& t) {
    if (ch->StartDeviceOperation(t) != 0) return false;
    return WaitForSingleObject(t->GetDoneEvent(), 60000) == WAIT_OBJECT_0;
}

}  // namespace

class HartOpsTest : public ChannelTest {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        sim_ = std::make_unique<Sim>(std::vector<std::string>{
            "--type", "ysl", "--ini", SharedFile("bsk2A0.ini"), "--revision", "7", "--no-hartip"});
        ASSERT_TRUE(sim_->Ready());
        // No idle scan: only the operations talk to the device.
        ch_ = MakeChannel(0, [&](CHartChannel& ch) {
            SetText(ch, "CommDevice", sim_->Pty());
            SetLong(ch, "Baudrate", 19200);
            SetBool(ch, "ScanShortAddress", false);
            SetBool(ch, "Enabled", true);
        });
        ASSERT_EQ(last_start_, 0);
    }
    std::unique_ptr<Sim> sim_;
    CHartChannel* ch_ = nullptr;
};

TEST_F(HartOpsTest, SupportedOperationsDependOnTheLine) {
    for (LONG ctx : {101, 105, 106, 107, 111, 113, 115, 117})
        EXPECT_TRUE(ch_->IsOperationSupported(ctx)) << ctx;
    for (LONG ctx : {102, 103, 104, 108, 109, 110, 112, 114, 116})
        EXPECT_FALSE(ch_->IsOperationSupported(ctx)) << ctx;
    CHartChannel* hip = MakeChannel(1, [](CHartChannel& ch) { SetBool(ch, "Ethernet", true); });
    EXPECT_FALSE(hip->IsOperationSupported(115));
    EXPECT_TRUE(hip->IsOperationSupported(106));
}

TEST_F(HartOpsTest, ReportSlaveIdIdentifiesAndRecordsTheKnownDevice) {
    auto t = Operation(CTX_ReportSlaveID, 0, "ysl", 11);
    ASSERT_TRUE(RunOperation(ch_, t));
    EXPECT_TRUE(t->IsComplete());
    EXPECT_EQ(t->m_nStatus, 0);
    EXPECT_EQ(t->m_nUnitId, 0x0A1B2C);
    EXPECT_EQ(t->m_nDeviceType, 11);
    EXPECT_EQ(t->m_nHartDeviceType, 239);
    EXPECT_TRUE(ch_->KnownDevices().IsValid(0));
    EXPECT_EQ(ch_->Setting(kValVersion), 7);  // follows the device
    char value[32] = {};
    GetPrivateProfileStringA("KNOWN_DEVICES", "1.0.ysl", "", value, sizeof value,
                             app_->GetDeviceTypeIniPath());
    EXPECT_STRNE(value, "");
}

TEST_F(HartOpsTest, AStoppedOperationStillCompletesWithStatus144) {
    auto t = Operation(CTX_IsDeviceConnected, 0, "ysl", 11);
    t->Cancel();
    ASSERT_TRUE(RunOperation(ch_, t));
    EXPECT_TRUE(t->IsComplete());
    EXPECT_FALSE(t->IsBusy());
    EXPECT_EQ(t->m_nStatus, kHartResultStopped);
}

TEST_F(HartOpsTest, AddressChangeGoesOnlyToAnIdentifiedDevice) {
    auto t = Operation(CTX_ChangeDeviceAddress, 0, "ysl", 11);
    t->m_nNewAddress = 5;
    ASSERT_TRUE(RunOperation(ch_, t));
    EXPECT_EQ(t->m_nStatus, 0);
    EXPECT_EQ(t->m_nAddress, 5);
    EXPECT_NE(sim_->Command("status").find("address 5"), std::string::npos)
        << sim_->Command("status");

    // Nobody at address 9: no command 6 goes out.
    sim_->Command("clearhistory");
    auto none = Operation(CTX_ChangeDeviceAddress, 9, "ysl", 11);
    none->m_nNewAddress = 7;
    ASSERT_TRUE(RunOperation(ch_, none));
    EXPECT_TRUE(none->IsComplete());
    EXPECT_NE(none->m_nStatus, 0);
    const std::string history = sim_->Command("history 50");
    EXPECT_EQ(history.find("\n6 "), std::string::npos) << history;
    EXPECT_NE(history.rfind("6 ", 0), 0u) << history;
}

TEST_F(HartOpsTest, DrevoCommandsAreCheckedBeforeAnythingIsSent) {
    struct Case {
        const char* type;
        LONG command, argument;
        LONG expected;
    };
    const Case cases[] = {{"drevo", 7, 2, E_INVALIDARG},
                          {"drevo", 3, 0, E_INVALIDARG},
                          {"vrn", 3, 2, KVR_E_NOT_SUPPORTED},
                          {"ysl", 11, 1, KVR_E_NOT_SUPPORTED}};
    for (const Case& c : cases) {
        auto t = Operation(CTX_SendDeviceCommand, 0, c.type, 24);
        t->m_nCommand = c.command;
        t->m_nCommandArgument = c.argument;
        EXPECT_EQ(ch_->SendDeviceCommand(t.get()), c.expected) << c.type << " " << c.command;
    }
}

TEST_F(HartOpsTest, DeviceCommandResultsReachTheTransaction) {
    auto identify = Operation(CTX_ReportSlaveID, 0, "ysl", 11);
    ASSERT_TRUE(RunOperation(ch_, identify));
    auto t = Operation(CTX_Max, 0x0A1B2C, "ysl", 11);
    t->m_nCommand = 13;  // tag, descriptor, date
    ASSERT_TRUE(RunOperation(ch_, t));
    EXPECT_EQ(t->m_nStatus, 0);
    ASSERT_EQ(t->m_commandResults[0].Type(), VT_ARRAY | VT_BSTR);
    LONG i = 0;
    BSTR tag = nullptr;
    ASSERT_EQ(SafeArrayGetElement(t->m_commandResults[0]->parray, &i, &tag), S_OK);
    EXPECT_EQ(hv::Bstr(tag).ToString().substr(0, 5), "TANK1");
    SysFreeString(tag);

    auto refused = Operation(CTX_Max, 0x0A1B2C, "ysl", 11);
    refused->m_nCommand = 99;
    ASSERT_TRUE(RunOperation(ch_, refused));
    EXPECT_EQ(refused->m_nStatus, KVR_E_NOT_SUPPORTED);
}
