// The level verification end to end: the calibration distance it writes is read back from the
// simulated transmitter; a refused write is reported and counts as no adjustment.
#include "gdx/pages/calib/verifylevel.h"

#include <QApplication>

#include "controls/widgetpack/textbox.h"
#include "gdx/core/settings.h"
#include "gdx/model/user.h"
#include "gdx/pages/guidedadv/tests/guided_fixture.h"

namespace {

using gdx::pages::calib::frm_VerifyLevel;
using gdx_guided_test::GuidedPage;
namespace fs = std::filesystem;

bool Has(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

class VerifyLevel : public GuidedPage {
protected:
    // The simulator's ullage follows the level in its 20 m tank; the probe is as long.
    void Start(double level, double calibration) {
        ASSERT_NO_FATAL_FAILURE(StartVorn());
        SetValue("hreg", "DefaultProtected-ProbeLength", 20);
        ASSERT_NO_FATAL_FAILURE(Open(level, calibration));
    }
    // The wizard open on the active transmitter, its level held at `level`.
    void Open(double level, double calibration) {
        // The shipped drawings of the steps.
        const fs::path install = hv::testing::Root() / "Install";
        fs::create_directories(install / "images");
        for (const char* picture :
             {"Vorn_Reported_Actual.jpg", "Vorn_Offset.jpg", "Vorn_Reported.jpg"})
            fs::copy_file(hv::testing::SourceDir() / "data" / "images" / picture,
                          install / "images" / picture, fs::copy_options::overwrite_existing);
        gdx::Ctx().o_AppSettings->InstallDirPath(install.string());
        gdx::Ctx().o_AppSettings->LengthUnit(1);
        SetValue("hreg", "Sip-CalibrationDist", calibration);
        ASSERT_EQ(
            sim->Command("ramp " + std::to_string(level) + " " + std::to_string(level) + " 60")
                .rfind("ok", 0),
            0u);
        QObject::connect(&gdx::o_User(), &gdx::cls_User::VerifyLevelComplete,
                         [this] { ++completed; });
        wizard = std::make_unique<frm_VerifyLevel>();
        wizard->Form_Load();
        wizard->show();
        ASSERT_TRUE(Until([&] { return wizard->Group().DataReceived; }));
    }
    // The start page, the entry and Next.
    void Enter(const QString& actual) {
        ASSERT_TRUE(Until([&] { return wizard->fm_Frame0->isVisible(); }));
        wizard->txt_ActualLevel->setText(actual);
        wizard->cmd_Next_Click();
    }
    // The reported level the start page shows, in the register's unit.
    double ctx_Value() { return wizard->ctx_txtProductLevel->property("DeviceValue").toDouble(); }
    double Calibration() { return Value("hreg", "Sip-CalibrationDist"); }
    std::unique_ptr<frm_VerifyLevel> wizard;
    int completed = 0;
};

// The transmitter reports its level corrected by the calibration distance it holds: 5.02 m of
// a product at 5 m. Measured by hand at 5.07 m, the wizard adds the 0.05 m it reads low, and
// the transmitter then reports the level measured by hand.
TEST_F(VerifyLevel, TheCorrectionIsAddedToTheCalibrationDistance) {
    ASSERT_NO_FATAL_FAILURE(Start(5.0, 0.02));
    ASSERT_NO_FATAL_FAILURE(Enter("5.070"));
    EXPECT_NEAR(wizard->LevelOffset(), 0.05, 1e-6);
    EXPECT_EQ(wizard->txt_Offset->text(), "0.050");
    ASSERT_TRUE(wizard->fm_SelectMethod->isVisible());
    EXPECT_TRUE(wizard->opt_Method[0]->isChecked());
    wizard->cmd_Finish_Click();
    EXPECT_NEAR(Calibration(), 0.07, 1e-5);
    EXPECT_NEAR(Value("ireg", "Standard-Level"), 5.07 * 1e4, 1) << "in 0.1 mm";
    EXPECT_TRUE(wizard->lbl_Adjusted->isVisible());
    EXPECT_TRUE(wizard->cmd_Close->isVisible());
    EXPECT_FALSE(wizard->cmd_Cancel->isVisible());
    EXPECT_EQ(wizard->HelpScreenId(), "ScreenID_frm_VerifyLevel_Finish");
    EXPECT_EQ(completed, 1);
    for (const auto& b : boxes) ADD_FAILURE() << b;
}

// The shipped Vorn keeps its level in 0.1 mm and its ullage, probe and calibration distance in
// metres: a level of 15 m in its 20 m tank is verified and corrected.
TEST_F(VerifyLevel, TheShippedVornsLevelInTenthsOfAMillimetreIsVerified) {
    ASSERT_NO_FATAL_FAILURE(StartShipped("vrn", "2L0"));
    ASSERT_NO_FATAL_FAILURE(Open(15.0, 0.0));
    ASSERT_NO_FATAL_FAILURE(Enter("15.040"));
    EXPECT_FALSE(wizard->lbl_TankEmpty->isVisible());
    EXPECT_NEAR(wizard->LevelOffset(), 0.04, 1e-4);
    EXPECT_EQ(wizard->txt_Offset->text(), "0.040");
    ASSERT_TRUE(wizard->cmd_Finish->isVisible());
    wizard->cmd_Finish_Click();
    EXPECT_NEAR(Calibration(), 0.04, 1e-4);
    EXPECT_TRUE(wizard->lbl_Adjusted->isVisible());
    for (const auto& b : boxes) ADD_FAILURE() << b;
}

TEST_F(VerifyLevel, ARefusedWriteIsReportedAndNothingCountsAsDone) {
    ASSERT_NO_FATAL_FAILURE(Start(5.0, 0));
    ASSERT_NO_FATAL_FAILURE(Enter("4.96"));
    ASSERT_TRUE(wizard->fm_SelectMethod->isVisible());
    ASSERT_EQ(sim->Command("writeprotect on"), "ok\n");
    wizard->cmd_Finish_Click();
    ASSERT_EQ(sim->Command("writeprotect off"), "ok\n");
    EXPECT_TRUE(Has(questions, "APPID_FRMVERIFY_STOREFAILED"));
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(wizard->lbl_Adjusted->isVisible());
    EXPECT_TRUE(wizard->cmd_Finish->isVisible());
    EXPECT_NEAR(Calibration(), 0, 1e-6);
    // Cancel leaves the device as it was and raises nothing.
    wizard->cmd_Cancel_Click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_NEAR(Calibration(), 0, 1e-6);
    EXPECT_EQ(completed, 0);
}

TEST_F(VerifyLevel, ACorrectionBeyondATenthOfAMetreIsRefused) {
    struct Case {
        double calibration;
        const char* actual;
        const char* warning;  // none: accepted
    };
    const Case cases[] = {
        {0, "5.100", nullptr},
        {0, "5.101", "APPID_FRMVERIFY_TOOBIG2"},
        // The transmitter reports 5.08 m with its calibration distance of 0.08 m.
        {0.08, "5.110", "APPID_FRMVERIFY_TOTAL_TOOBIG2"},
        {0.08, "5.050", nullptr},
    };
    ASSERT_NO_FATAL_FAILURE(Start(5.0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actual);
        SetValue("hreg", "Sip-CalibrationDist", c.calibration);
        wizard = std::make_unique<frm_VerifyLevel>();
        wizard->Form_Load();
        wizard->show();
        ASSERT_NO_FATAL_FAILURE(Enter(c.actual));
        EXPECT_EQ(wizard->img_Warning->isVisible(), c.warning != nullptr);
        EXPECT_EQ(wizard->cmd_Finish->isVisible(), c.warning == nullptr);
        if (c.warning) {
            EXPECT_EQ(wizard->lbl_Warning2->text().toStdString(), c.warning);
        }
        wizard->cmd_Cancel_Click();
    }
    EXPECT_NEAR(Calibration(), 0.08, 1e-6);
    EXPECT_EQ(completed, 0);
}

// The level moves while the too-big warning holds the reported level: Back shows the level
// the transmitter reports now, not the one it held.
TEST_F(VerifyLevel, BackShowsTheLevelThatMovedWhileTheWarningHeldIt) {
    ASSERT_NO_FATAL_FAILURE(Start(5.0, 0));
    ASSERT_NO_FATAL_FAILURE(Enter("5.500"));
    ASSERT_TRUE(wizard->img_Warning->isVisible());
    // In the register's own unit: 5 m read, 6 m to come.
    const double held = ctx_Value(), moved = held * 6.0 / 5.0;
    ASSERT_GT(held, 0);
    ASSERT_EQ(sim->Command("ramp 6 6 60").rfind("ok", 0), 0u);
    ASSERT_TRUE(Until([&] { return wizard->HoldsAnUpdate(); }));
    EXPECT_NEAR(ctx_Value(), held, held * 1e-3) << "held while the warning shows";
    wizard->cmd_Previous_Click();
    EXPECT_TRUE(Until([&] { return std::abs(ctx_Value() - moved) < moved * 1e-3; })) << ctx_Value();
}

TEST_F(VerifyLevel, AnEmptyTankWaitsUntilTheGaugeSeesProduct) {
    // An ullage of 19.9 m on the 20 m probe is within the empty margin.
    ASSERT_NO_FATAL_FAILURE(Start(0.1, 0));
    ASSERT_TRUE(Until([&] { return wizard->lbl_TankEmpty->isVisible(); }));
    EXPECT_FALSE(wizard->fm_Frame0->isVisible());
    EXPECT_TRUE(wizard->cmd_Close->isVisible());
    ASSERT_EQ(sim->Command("ramp 0.2 0.2 60").rfind("ok", 0), 0u);
    ASSERT_TRUE(Until([&] { return wizard->fm_Frame0->isVisible(); }));
    EXPECT_FALSE(wizard->lbl_TankEmpty->isVisible());
    // No adjustment needed: nothing written, the verification still counts as done.
    wizard->chk_Same->setChecked(true);
    wizard->chk_Same_Click();
    wizard->cmd_Next_Click();
    EXPECT_FALSE(wizard->opt_Method[0]->isEnabled());
    EXPECT_TRUE(wizard->opt_Method[1]->isChecked());
    wizard->cmd_Finish_Click();
    EXPECT_EQ(completed, 1);
    EXPECT_NEAR(Calibration(), 0, 1e-6);
}

}  // namespace
