// The Vorn's calibration dialogs on the description the suite ships, the simulator carrying
// out each command as the device does: the dialog ends in success and the simulator's
// registers show what the device did. Nothing of the device is arranged by the test.
#include <QTimer>

#include "controls/widgetpack/textbox.h"
#include "gdx/core/settings.h"
#include "gdx/pages/calib/calibratehls.h"
#include "gdx/pages/calib/maxdcwizard.h"
#include "gdx/pages/calib/pepwizard.h"
#include "gdx/pages/calib/trimnearzone.h"
#include "gdx/pages/guidedadv/tests/guided_fixture.h"

namespace {

using gdx::Ctx;
using gdx::pages::calib::frm_CalibrateHLS;
using gdx::pages::calib::frm_ChangeMaxDCWizard;
using gdx::pages::calib::frm_PEPWizard;
using gdx::pages::calib::frm_TrimNearZone;
using gdx_guided_test::GuidedPage;

bool Has(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

class ShippedVorn : public GuidedPage {
protected:
    void Start(const std::string& at = "2E0") {
        Ctx().o_AppSettings->s_SetUnits(0, 1);  // m
        ASSERT_NO_FATAL_FAILURE(StartShipped("vrn", at));
        ASSERT_EQ(sim->Command("ramp 6.25 6.25 60"), "ok\n");
        // The capabilities as the connect takes them from the description.
        d->s_InitialiseCapabilities();
    }
};

TEST_F(ShippedVorn, TheNearZoneIsTrimmed) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(d->CapabilityTrimNearZone);
    ASSERT_EQ(Value("ireg", "SysInfo-CfgDone"), 0);
    answers = {gdx::kAnswerYes};  // trimmed although the surface may lie near
    frm_TrimNearZone dialog;
    dialog.Form_Load();
    dialog.opt_TNZType[0]->setChecked(true);
    dialog.show();
    dialog.cmd_OK_Click();
    EXPECT_TRUE(Has(questions, "APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_COMPLETED"));
    EXPECT_EQ(int(Value("ireg", "SysInfo-CfgDone")) & 2, 2);  // TNZConfigDone
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

TEST_F(ShippedVorn, TheReferenceReflectorIsCalibratedBySearchAndFromADistance) {
    ASSERT_NO_FATAL_FAILURE(Start("2L0"));  // the demonstration's Vorn
    ASSERT_TRUE(d->CapabilityHLS);
    const auto calibrate = [&](bool fromDistance, const QString& text) {
        frm_CalibrateHLS dialog;
        dialog.Form_Load();
        dialog.opt_Calibration[fromDistance ? 0 : 1]->setChecked(true);
        dialog.txt_StartDistance->setText(text);
        dialog.show();
        dialog.cmd_CalibrateHLS_Click();
        return dialog.Result();
    };
    EXPECT_EQ(calibrate(false, ""), frm_CalibrateHLS::Outcome::Completed);
    EXPECT_NEAR(Value("ireg", "HLSInfo-RRCalibDist"), 0.35, 1e-4);
    EXPECT_EQ(int(Value("ireg", "HLSInfo-Status")) & 1, 1);  // Calibrated_OK
    EXPECT_EQ(calibrate(true, "0.6"), frm_CalibrateHLS::Outcome::Completed);
    EXPECT_NEAR(Value("ireg", "HLSInfo-RRCalibDist"), 0.6, 1e-4);
    EXPECT_TRUE(Has(info, "APPID_FRMADVANCEDGUIDED_HLS_COMPLETED"));
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

TEST_F(ShippedVorn, ProbeEndProjectionOfAnEmptyTankThenOfAFilledOneWithTheDevicesEstimate) {
    ASSERT_NO_FATAL_FAILURE(Start());
    auto wizard = std::make_unique<frm_PEPWizard>();
    wizard->Form_Load();
    wizard->show();
    ASSERT_TRUE(Until([&] { return wizard->Group(0).DataReceived; }));
    wizard->cmd_Next0_Click();  // the tank is empty
    ASSERT_EQ(wizard->CurrentPage(), 1);
    EXPECT_EQ(int(Value("ireg", "PEP_Info-PEP_Status")) & 4, 4);  // TrimPEPEmptyDone
    EXPECT_EQ(int(Value("ireg", "SysInfo-CfgDone")) & 1, 1);      // PEPTrimEmptyDone
    ASSERT_TRUE(Until([&] { return wizard->Group(1).DataReceived; }));
    wizard->ctx_txtProductDC->setModifiedValue(12.5);
    wizard->cmd_Next1_Click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_NEAR(Value("hreg", "Sip-PEP_ProductDC"), 12.5, 1e-4);
    for (const auto& b : boxes) ADD_FAILURE() << b;

    // A filled tank that keeps its empty calibration takes the device's raw estimate.
    boxes.clear();
    wizard = std::make_unique<frm_PEPWizard>();
    wizard->Form_Load();
    wizard->show();
    ASSERT_TRUE(Until([&] { return wizard->Group(0).DataReceived; }));
    wizard->opt_TankState[1]->setChecked(true);
    wizard->cmd_Next0_Click();
    ASSERT_EQ(wizard->CurrentPage(), 2);
    wizard->opt_Keep[0]->setChecked(true);
    wizard->cmd_Next2_Click();
    // The wizard judged the estimate once the device had made it: its page of the estimate.
    EXPECT_EQ(wizard->CurrentPage(), 4);
    EXPECT_EQ(int(Value("ireg", "PEP_Info-PEP_Status")) & 256, 256);  // estimate ready
    EXPECT_NEAR(Value("ireg", "SysInfo-PEP_RawProductDCEstimation"), 2.2, 1e-4);
    EXPECT_NEAR(Value("ireg", "SysInfo-PEP_RawDCEstUsedDistance"), 13.75, 1e-3);
    wizard->cmd_Cancel_Click();
    for (const auto& b : boxes) ADD_FAILURE() << b;
}

// On the demonstration's Vorn: the maximum vapour DC as the user gives it, or as the device
// takes it from the highest pressure and temperature (the DC then neutral).
TEST_F(ShippedVorn, TheMaximumVapourDcIsStoredAsGivenOrByPressureAndTemperature) {
    ASSERT_NO_FATAL_FAILURE(Start("2L0"));
    const auto run = [&](int choice, const std::function<void(frm_ChangeMaxDCWizard&)>& enter) {
        frm_ChangeMaxDCWizard wizard;
        wizard.Form_Load();
        wizard.show();
        wizard.opt_Enter[std::size_t(choice)]->setChecked(true);
        wizard.cmd_Next_Click();
        EXPECT_TRUE(Until([&] { return wizard.Group(choice + 1).DataReceived; }));
        enter(wizard);
        wizard.cmd_Finish_Click();
        return wizard.Stored();
    };
    EXPECT_TRUE(run(1, [](frm_ChangeMaxDCWizard& w) { w.ctx_txtMaxDC->setModifiedValue(3.5); }));
    EXPECT_NEAR(Value("hreg", "Sip-MaxVaporDC"), 3.5, 1e-4);
    EXPECT_NEAR(Value("hreg", "Sip-MaxPressure"), 1, 1e-4);
    EXPECT_NEAR(Value("hreg", "Sip-MaxTemperature"), 20, 1e-4);
    EXPECT_TRUE(run(0, [](frm_ChangeMaxDCWizard& w) {
        w.ctx_txtMaxPressure->setModifiedValue(5);
        w.ctx_txtMaxTemp->setModifiedValue(150);
    }));
    EXPECT_NEAR(Value("hreg", "Sip-MaxPressure"), 5, 1e-4);
    EXPECT_NEAR(Value("hreg", "Sip-MaxTemperature"), 150, 1e-4);
    EXPECT_NEAR(Value("hreg", "Sip-MaxVaporDC"), 1, 1e-4);
    EXPECT_EQ(boxes, std::vector<std::string>{});
    EXPECT_TRUE(std::none_of(questions.begin(), questions.end(), [](const std::string& q) {
        return q.find("STORECFAIL") != std::string::npos;
    }));
}

}  // namespace
