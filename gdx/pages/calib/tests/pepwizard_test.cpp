// The probe-end projection wizard end to end: the named commands arrive in the simulated
// transmitter's command registers, the registers it writes are read back, and a device that
// keeps a command running or falls silent ends the step within its bound with the window
// answering meanwhile.
#include "gdx/pages/calib/pepwizard.h"

#include <QApplication>
#include <QGroupBox>
#include <QTimer>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/pages/guidedadv/advancedguided.h"
#include "gdx/pages/guidedadv/tests/guided_fixture.h"

namespace {

using gdx::pages::Frm_AdvancedGuided;
using gdx::pages::calib::frm_PEPWizard;
using gdx_guided_test::GuidedPage;

bool Has(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

class PEPWizard : public GuidedPage {
protected:
    // The device's PEP status word as given, projection on in the device when `pepOn`.
    void Start(int pepStatus, bool pepOn = true) {
        ASSERT_NO_FATAL_FAILURE(StartVorn());
        ASSERT_EQ(sim->Command("set hreg 65000 0 0 0 0 0 0"), "ok\n");
        pep = Bit("Sip-TankPresentation", "Probe_End_Projection");
        trimEmpty = Code("TrimPEPEmptyTank");
        trimFilled = Code("TrimPEPFilledTank");
        estimate = Code("EstimateRawDC");
        resetEstimate = Code("ResetPEPDCEst");
        const int tankPresentation = pepOn ? pep : 0;
        SetValue("hreg", "Sip-TankPresentation", tankPresentation);
        SetValue("hreg", "Sip-PEP_ProductDC", 2);
        SetValue("ireg", "PEP_Info-PEP_Status", pepStatus);
        SetValue("ireg", "SysInfo-DeviceCommandStatus", 0);
        wizard = std::make_unique<frm_PEPWizard>();
        wizard->Form_Load();
        wizard->show();
        // The server may first report the word it polled before the test set it; the wizard
        // decides from the word it was given, as from a device's.
        ASSERT_TRUE(Until([&] {
            const auto& g = wizard->Group(0);
            return g.DataReceived && !g.MultiTags.empty() &&
                   g.MultiTags[0].DeviceValue == tankPresentation;
        }));
        // Every named command as it arrives, in order.
        QObject::connect(&poll, &QTimer::timeout, [this] {
            const LONG c = CommandRegisters()[0];
            if (c != 0 && (sent.empty() || sent.back() != c)) {
                sent.push_back(c);
                if (onSent) onSent(c);
                ASSERT_EQ(sim->Command("set hreg 65000 0 0"), "ok\n");
            }
        });
        poll.start(20);
    }
    // Whether projection is on in the device.
    bool Tank() { return (int(Value("hreg", "Sip-TankPresentation")) & pep) != 0; }
    int pep = 0;
    LONG trimEmpty = 0, trimFilled = 0, estimate = 0, resetEstimate = 0;
    std::unique_ptr<frm_PEPWizard> wizard;
    QTimer poll;
    std::vector<LONG> sent;
    std::function<void(LONG)> onSent;
};

TEST_F(PEPWizard, AnEmptyTankIsTrimmedAndFinishSwitchesProjectionOnWithTheProductDc) {
    ASSERT_NO_FATAL_FAILURE(Start(0));
    // The device reports the trim running until a while after it arrived.
    SetValue("ireg", "SysInfo-DeviceCommandStatus", 1);
    int ticks = 0;
    QTimer responsive;
    QObject::connect(&responsive, &QTimer::timeout, [&] { ++ticks; });
    onSent = [&](LONG) {
        responsive.start(50);
        QTimer::singleShot(1200, [&] { SetValue("ireg", "SysInfo-DeviceCommandStatus", 0); });
    };
    wizard->cmd_Next0_Click();
    EXPECT_EQ(sent, (std::vector<LONG>{trimEmpty}));
    // The window kept answering while it waited.
    EXPECT_GE(ticks, 10);
    EXPECT_FALSE(Tank());  // off during the calibration
    ASSERT_EQ(wizard->CurrentPage(), 1);
    EXPECT_EQ(wizard->lbl_Help->text().toStdString(), "APPID_PEPWIZARD_FMHELP1");
    EXPECT_EQ(wizard->cmd_Cancel->text().toStdString(), "APPID_CMDCLOSE");
    ASSERT_TRUE(Until([&] { return wizard->Group(1).DataReceived; }));
    wizard->ctx_txtProductDC->setModifiedValue(12.5);
    wizard->cmd_Next1_Click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(Value("hreg", "Sip-PEP_ProductDC"), 12.5);
    EXPECT_TRUE(Tank());
    for (const auto& b : boxes) ADD_FAILURE() << b;
}

TEST_F(PEPWizard, AFailedTrimIsReportedByItsCodeAndLeavesProjectionOff) {
    ASSERT_NO_FATAL_FAILURE(Start(1 << 4));
    SetValue("ireg", "PEP_Info-PEP_TrimEmptyFailure", 2);
    wizard->cmd_Next0_Click();
    EXPECT_EQ(sent, (std::vector<LONG>{trimEmpty}));
    EXPECT_FALSE(wizard->isVisible());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Has(boxes, "APPID_PEPWIZARD_TRIMPEPEMPTYTANKCALIBFAILED_GENERIC")) << boxes[0];
    EXPECT_TRUE(Has(boxes, "-120")) << boxes[0];
    EXPECT_FALSE(Tank());
}

TEST_F(PEPWizard, ASilentDeviceEndsTheStepAsNoAnswer) {
    ASSERT_NO_FATAL_FAILURE(Start(0));
    SetValue("ireg", "SysInfo-DeviceCommandStatus", 1);
    onSent = [&](LONG) { ASSERT_EQ(sim->Command("fault silent"), "ok\n"); };
    wizard->cmd_Next0_Click();
    ASSERT_EQ(sim->Command("fault none"), "ok\n");
    EXPECT_EQ(sent, (std::vector<LONG>{trimEmpty}));
    EXPECT_FALSE(wizard->isVisible());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Has(boxes, "APPID_PEPWIZARD_TRIMPEPEMPTYTANKCALIBFAILED_GENERIC"));
}

TEST_F(PEPWizard, ACommandThatNeverEndsFailsAtItsBoundAndTheWindowAnswersMeanwhile) {
    ASSERT_NO_FATAL_FAILURE(Start(0));
    SetValue("ireg", "SysInfo-DeviceCommandStatus", 1);
    wizard->commandBound = std::chrono::seconds(4);
    int ticks = 0;
    QTimer responsive;
    QObject::connect(&responsive, &QTimer::timeout, [&] { ++ticks; });
    responsive.start(100);
    const auto started = std::chrono::steady_clock::now();
    wizard->cmd_Next0_Click();
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_GE(ticks, 20);
    EXPECT_EQ(sent, (std::vector<LONG>{trimEmpty}));
    EXPECT_FALSE(wizard->isVisible());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Has(boxes, "APPID_PEPWIZARD_TRIMPEPEMPTYTANKCALIBFAILED_GENERIC"));
}

TEST_F(PEPWizard, AFilledTankKeepsItsEmptyCalibrationAndTakesTheDevicesEstimate) {
    // An empty-tank calibration exists and the estimate will be ready.
    ASSERT_NO_FATAL_FAILURE(Start((1 << 2) | (1 << 8), false));
    SetValue("ireg", "SysInfo-PEP_RawProductDCEstimation", 7.25);
    SetValue("ireg", "SysInfo-PEP_RawDCEstUsedDistance", 3.5);
    wizard->opt_TankState[1]->setChecked(true);
    wizard->cmd_Next0_Click();
    ASSERT_EQ(wizard->CurrentPage(), 2);
    EXPECT_TRUE(sent.empty());
    wizard->opt_Keep[0]->setChecked(true);
    wizard->cmd_Next2_Click();
    // Only the estimation: no trim, no reset of the estimate.
    EXPECT_EQ(sent, (std::vector<LONG>{estimate}));
    ASSERT_EQ(wizard->CurrentPage(), 4);
    ASSERT_TRUE(Until([&] { return wizard->Group(4).DataReceived; }));
    EXPECT_NE(wizard->lbl_DCWithEstimation->text().indexOf("7.250"), -1)
        << wizard->lbl_DCWithEstimation->text().toStdString();
    EXPECT_DOUBLE_EQ(wizard->ctx_txtEstimationProductDC->OutputValue().toDouble(), 7.25);
    wizard->cmd_Next4_Click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(Value("hreg", "Sip-PEP_ProductDC"), 7.25);
    EXPECT_TRUE(Tank());
}

TEST_F(PEPWizard, AFilledTankWithoutCalibrationTrimsResetsAndEstimates) {
    ASSERT_NO_FATAL_FAILURE(Start(0));
    wizard->opt_TankState[1]->setChecked(true);
    wizard->cmd_Next0_Click();
    EXPECT_EQ(sent, (std::vector<LONG>{trimFilled, resetEstimate, estimate}));
    // No estimate: the product DC is asked for on page 1 with its own help.
    ASSERT_EQ(wizard->CurrentPage(), 1);
    EXPECT_EQ(wizard->lbl_Help->text().toStdString(), "APPID_PEPWIZARD_FMHELP6");
    // Its frame is named after what it asks for, not after another window's field.
    std::vector<std::string> shown;
    for (const QGroupBox* f : wizard->findChildren<QGroupBox*>())
        if (f->isVisible()) shown.push_back(f->title().toStdString());
    EXPECT_EQ(shown, std::vector<std::string>{"APPID_PEPWIZARD_FMPRODUCTDC"});
    EXPECT_FALSE(Tank());
    // Close without Finish: projection stays off, the DC as it was.
    wizard->cmd_Cancel_Click();
    EXPECT_FALSE(Tank());
    EXPECT_EQ(Value("hreg", "Sip-PEP_ProductDC"), 2);
}

TEST_F(PEPWizard, CancelOnTheFirstPageAndThePageButtonLeaveTheDeviceAsItWas) {
    ASSERT_NO_FATAL_FAILURE(Start(0));
    wizard.reset();
    auto* p = Open<Frm_AdvancedGuided>();
    EXPECT_TRUE(p->cmd_PEPSetup->isEnabled());
    QString opened;
    QTimer::singleShot(0, [&] {
        if (auto* w = qobject_cast<frm_PEPWizard*>(QApplication::activeModalWidget())) {
            opened = w->objectName();
            w->cmd_Cancel_Click();
        }
    });
    p->cmd_PEPSetup_Click();
    EXPECT_EQ(opened, "frm_PEPWizard");
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(Tank());
    EXPECT_EQ(Value("hreg", "Sip-PEP_ProductDC"), 2);
}

}  // namespace
