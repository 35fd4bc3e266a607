// The near-zone trim end to end: the command is checked in the simulated transmitter's command
// registers, the device command status it follows is set in its status register.
#include "gdx/pages/calib/trimnearzone.h"

#include <QApplication>
#include <QTimer>

#include "controls/widgetpack/textbox.h"
#include "gdx/pages/guidedadv/advancedguided.h"
#include "gdx/pages/guidedadv/tests/guided_fixture.h"
#include "gdx/pages/tank/dcchart.h"

namespace {

using gdx::kAnswerNo;
using gdx::kAnswerYes;
using gdx::pages::Frm_AdvancedGuided;
using gdx::pages::calib::frm_TrimNearZone;
using gdx_guided_test::GuidedPage;

bool Has(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

class TrimNearZone : public GuidedPage {
protected:
    void Start() {
        ASSERT_NO_FATAL_FAILURE(StartVorn());
        d->CapabilityTrimNearZone = true;
        ASSERT_EQ(sim->Command("set hreg 65000 0 0 0 0 0 0"), "ok\n");
    }
    // Runs OK on a fresh dialog; `whileSent` runs once when the command has arrived.
    void RunOK(bool reset, const std::function<void()>& whileSent = {}) {
        frm_TrimNearZone dialog;
        dialog.Form_Load();
        dialog.opt_TNZType[reset ? 1 : 0]->setChecked(true);
        dialog.show();
        QTimer poll;
        bool seen = false;
        const LONG code = Code("TrimNearZone");
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (seen || CommandRegisters()[0] != code) return;
            seen = true;
            if (whileSent) whileSent();
        });
        poll.start(100);
        dialog.cmd_OK_Click();
        EXPECT_TRUE(dialog.isHidden());
    }
};

TEST_F(TrimNearZone, ATrimWaitsForTheDeviceToFinishNotForAnyAnswer) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The advanced page stays open: its groups keep answering during the trim.
    auto* p = Open<Frm_AdvancedGuided>();
    (void)p;
    SetValue("ireg", "SysInfo-DeviceCommandStatus", 1);
    bool cleared = false;
    RunOK(false, [&] {
        QTimer::singleShot(1500, [&] {
            SetValue("ireg", "SysInfo-DeviceCommandStatus", 0);
            cleared = true;
        });
    });
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{Code("TrimNearZone"), 0, 0}));
    EXPECT_TRUE(cleared);
    EXPECT_TRUE(Has(info, "APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_COMPLETED"));
    EXPECT_TRUE(Has(questions, "APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_COMPLETED"));
    EXPECT_TRUE(boxes.empty());
}

// The question before a trim follows the device's "surface near antenna" bit (19, beyond the
// status word's first 16 bits); a reset never asks.
TEST_F(TrimNearZone, ATrimAsksFirstOnlyWhileTheSurfaceIsNearTheAntenna) {
    ASSERT_NO_FATAL_FAILURE(Start());
    SetValue("ireg", "SysInfo-DeviceCommandStatus", 0);
    SetValue("ireg", "Standard-MeasStatus", 0);
    RunOK(false);
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{Code("TrimNearZone"), 0, 0}));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(Has(questions, "APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_COMPLETED"));

    ASSERT_EQ(sim->Command("set hreg 65000 0 0 0 0 0 0"), "ok\n");
    SetValue("ireg", "Standard-MeasStatus", 524288 | 1);
    questions.clear();
    answers = {kAnswerNo};
    RunOK(false);  // any answer but Yes closes the dialog without a command
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{0, 0, 0}));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(Has(questions, "APPID_TRIMNEARZONE_AREYOUSURE"));

    questions.clear();
    answers = {kAnswerYes};
    RunOK(false);
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{Code("TrimNearZone"), 0, 0}));
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_TRUE(Has(questions, "APPID_TRIMNEARZONE_AREYOUSURE"));

    ASSERT_EQ(sim->Command("set hreg 65000 0 0 0 0 0 0"), "ok\n");
    questions.clear();
    RunOK(true);
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{Code("TrimNearZone"), 2, 0}));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(Has(questions, "APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_COMPLETED"));
}

TEST_F(TrimNearZone, AFailedOrSilentDeviceIsReportedAsNotTrimmed) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Bit 2 at the end: one failure line, then the report.
    SetValue("ireg", "SysInfo-DeviceCommandStatus", 4);
    RunOK(true);
    EXPECT_TRUE(Has(info, "APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_FAILED"));
    EXPECT_FALSE(Has(info, "APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_COMPLETED"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Has(boxes, "APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_WAS_NOT_TRIMMED")) << boxes[0];

    // The device falls silent after the command: the status read ends as a failure.
    boxes.clear();
    info.clear();
    SetValue("ireg", "SysInfo-DeviceCommandStatus", 1);
    RunOK(true, [&] { ASSERT_EQ(sim->Command("fault silent"), "ok\n"); });
    ASSERT_EQ(sim->Command("fault none"), "ok\n");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Has(boxes, "APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_WAS_NOT_TRIMMED"));
    EXPECT_FALSE(Has(info, "APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_COMPLETED"));
}

TEST_F(TrimNearZone, ThePageButtonsOpenTheDialogFrom2A2On) {
    ASSERT_NO_FATAL_FAILURE(Start());
    auto* p = Open<Frm_AdvancedGuided>();
    QString opened;
    QTimer::singleShot(0, [&] {
        auto* w = QApplication::activeModalWidget();
        if (auto* t = qobject_cast<frm_TrimNearZone*>(w)) {
            opened = t->windowTitle();
            t->cmd_Cancel_Click();
        }
    });
    static_cast<Frm_AdvancedGuided*>(p)->cmd_TrimNearZone_Click();
    EXPECT_EQ(opened, "Trim Near Zone");
    // Cancel: nothing sent.
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{0, 0, 0}));
}

}  // namespace

namespace {

TEST_F(GuidedPage, TheProbeEndProductDcComesFromTheChartIntoThePageForItsStore) {
    ASSERT_NO_FATAL_FAILURE(StartVorn());
    auto* p = Open<Frm_AdvancedGuided>();
    int opened = 0;
    const auto pick = [&opened](const char* text) {
        QTimer::singleShot(0, [text, &opened] {
            if (auto* chart =
                    qobject_cast<gdx::pages::dlg_DCChart*>(QApplication::activeModalWidget())) {
                ++opened;
                chart->txt_DC->setText(text);
                chart->cmd_OK_Click();
            }
        });
    };
    pick("12.5");
    p->cmd_PEPGetDC_Click();
    EXPECT_EQ(opened, 1);
    EXPECT_DOUBLE_EQ(p->ctx_txtPEPProductDCHREG->OutputValue().toDouble(), 12.5);
    EXPECT_TRUE(p->ctx_txtPEPProductDCHREG->property("DataModified").toBool());
    // The chart stays loaded for the next opening; Cancel changes nothing.
    QTimer::singleShot(0, [] {
        if (auto* chart = qobject_cast<gdx::pages::dlg_DCChart*>(QApplication::activeModalWidget()))
            chart->cmd_Cancel_Click();
    });
    p->cmd_PEPGetDC_Click();
    EXPECT_DOUBLE_EQ(p->ctx_txtPEPProductDCHREG->OutputValue().toDouble(), 12.5);
    EXPECT_EQ(p->findChildren<gdx::pages::dlg_DCChart*>().size(), 1);
}

}  // namespace
