// The guided-wave service commands end to end: what they send is checked in the simulated
// transmitter's command registers, what they wait for is set in its status registers.
#include <QTimer>

#include "controls/widgetpack/checkbox.h"
#include "gdx/core/errors.h"
#include "gdx/pages/guidedadv/advancedguided.h"
#include "gdx/pages/guidedadv/tests/guided_fixture.h"

namespace {

using gdx::Ctx;
using gdx::kAnswerNo;
using gdx::kAnswerYes;
using gdx::pages::Frm_AdvancedGuided;
using gdx_guided_test::GuidedPage;

bool Has(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST_F(GuidedPage, TheDcResetAndTheTestModeReachTheTransmitter) {
    ASSERT_NO_FATAL_FAILURE(StartVorn());
    auto* p = Open<Frm_AdvancedGuided>();
    p->cmd_ResetDCEstimation_Click();
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{Code("ResetPEPDCEst"), 0, 0}));
    EXPECT_TRUE(Has(info, "APPID_FRMADVGUIDED_RESET_DC_COMPLETED"));

    // Switching on: the device reports the mode active, announced, with the surface too close.
    p->tab_Form->setCurrentIndex(6);
    ASSERT_TRUE(Until([&] { return p->Group(6).DataReceived; }));
    SetValue("ireg", "HLSInfo-TestModeStatus", 1 + 4 + 16 + 64);
    answers = {kAnswerYes, kAnswerNo};
    p->cmd_TestMode_Click();
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{Code("HLSActivateTestMode"), 0, 0}));
    ASSERT_EQ(questions.size(), 4u);  // the question, the reset's and the mode's news, the alarm
    EXPECT_TRUE(Has({questions[2]}, "APPID_FRMADVGUIDED_TESTMODETURNEDON"));
    // The highest alarm bit names the error; No leaves the mode on.
    EXPECT_TRUE(Has({questions[3]}, gdx::gfc_GetErrorText(-130))) << questions[3];
    EXPECT_FALSE(Has({questions[3]}, gdx::gfc_GetErrorText(-129)));
    EXPECT_FALSE(p->img_Warning->isHidden());
    EXPECT_TRUE(p->cmd_TestMode->isEnabled());
    EXPECT_TRUE(boxes.empty());

    // A device that does not take the mode on: -127.
    SetValue("ireg", "HLSInfo-TestModeStatus", 0);
    ASSERT_TRUE(Until([&] { return !p->ctx_chkTestModeActive->CheckBoxValue(); }));
    answers = {kAnswerYes};
    p->cmd_TestMode_Click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Has(boxes, "APPID_FRMADVGUIDED_TESTMODEFAILED")) << boxes[0];
    EXPECT_TRUE(p->cmd_TestMode->isEnabled());
}

TEST_F(GuidedPage, TheVapourCalibrationPollsTheCommandStatus) {
    ASSERT_NO_FATAL_FAILURE(StartVorn());
    auto* p = Open<Frm_AdvancedGuided>();
    const std::vector<LONG> before = CommandRegisters();
    // The reference echo too close to the search limit: a warning and nothing sent.
    SetValue("ireg", "VaporCompInfo-Status_RR0", 4);
    answers = {kAnswerYes};
    p->cmd_CalibrateVC_Click();
    EXPECT_EQ(CommandRegisters(), before);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(Has(questions, "APPID_MSG_VC_SURF_TOO_CLOSE"));

    SetValue("ireg", "VaporCompInfo-Status_RR0", 0);
    struct Case {
        int status;
        bool completed;
    };
    for (const Case c : {Case{0, true}, Case{4, false}}) {
        SetValue("ireg", "SysInfo-DeviceCommandStatus", c.status);
        info.clear();
        boxes.clear();
        answers = {kAnswerYes};
        p->cmd_CalibrateVC_Click();
        EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{Code("VCUserCalib"), 0, 0}));
        EXPECT_EQ(Has(info, "APPID_FRMSPECIFICCONFIG_VC_COMPLETED"), c.completed) << c.status;
        EXPECT_EQ(Has(info, "APPID_FRMSPECIFICCONFIG_VC_FAILED"), !c.completed) << c.status;
        EXPECT_EQ(boxes.size(), c.completed ? 0u : 1u) << c.status;
        // The status group lives only for one read.
        EXPECT_FALSE(p->Group(Frm_AdvancedGuided::kCommandStatusGroup).Created);
    }
}

TEST_F(GuidedPage, TheNearZoneTrimOfAnOlderDeviceRunsFromThePage) {
    version = "2A1";
    ASSERT_NO_FATAL_FAILURE(StartVorn());
    d->CapabilityTrimNearZone = true;
    auto* p = Open<Frm_AdvancedGuided>();
    answers = {kAnswerYes};
    std::vector<LONG> sent;
    // The trim's fixed wait is cut short once the command has reached the transmitter.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        sent = CommandRegisters();
        if (sent == std::vector<LONG>{Code("TrimNearZone"), 0, 0})
            Ctx().b_ArchiveCancelInvoked = true;
    });
    poll.start(200);
    p->cmd_TrimNearZone_Click();
    poll.stop();
    Ctx().b_ArchiveCancelInvoked = false;
    EXPECT_EQ(sent, (std::vector<LONG>{Code("TrimNearZone"), 0, 0}));
    EXPECT_TRUE(Has(info, "APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_COMPLETED"));

    // Refused by the question: nothing more is sent.
    answers = {kAnswerNo};
    info.clear();
    p->cmd_TrimNearZone_Click();
    EXPECT_TRUE(info.empty());
}

TEST_F(GuidedPage, UnlockingRestoresOnlyTheCommandsTheDeviceSupports) {
    ASSERT_NO_FATAL_FAILURE(StartVorn());
    SetValue("ireg", "PEP_Info-PEP_Status", 0);  // probe end projection not possible
    SetValue("ireg", "VaporCompInfo-VaporCompStatus", 1);
    SetValue("hreg", "FidElim-FidElimActive", 0);  // no near-zone trim without it
    auto* p = Open<Frm_AdvancedGuided>();
    for (int tab : {1, 3, 4}) {
        p->tab_Form->setCurrentIndex(tab);
        ASSERT_TRUE(Until([&] { return p->Group(tab).DataReceived; })) << tab;
    }
    EXPECT_FALSE(p->cmd_PEPSetup->isEnabled());
    EXPECT_FALSE(p->lbl_PEPNotSupported->isHidden());
    EXPECT_TRUE(p->cmd_CalibrateVC->isEnabled());
    EXPECT_FALSE(p->cmd_TrimNearZone->isEnabled());
    EXPECT_FALSE(p->lbl_TNZDone->isHidden());

    const std::vector<QPushButton*> all{p->cmd_TrimNearZone,      p->cmd_PEPSetup,
                                        p->cmd_ResetDCEstimation, p->cmd_CalibrateVC,
                                        p->cmd_ChangeMaxVaporDC,  p->cmd_CalibrateLevelSupervision,
                                        p->cmd_TestMode};
    d->DeviceReadOnly = true;
    d->s_SetControlReadOnly();
    for (QPushButton* b : all) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    d->DeviceReadOnly = false;
    d->s_SetControlReadOnly();
    for (QPushButton* b : all) {
        const bool supported = b == p->cmd_CalibrateVC || b == p->cmd_ChangeMaxVaporDC;
        EXPECT_EQ(b->isEnabled(), supported) << b->objectName().toStdString();
    }
}

}  // namespace
