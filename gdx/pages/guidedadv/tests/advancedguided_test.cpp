// The advanced guided-wave page end to end: loopgate with the simulated Vorn transmitter.
#include "gdx/pages/guidedadv/advancedguided.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/pages/guidedadv/expertsetup.h"
#include "gdx/pages/guidedadv/tests/guided_fixture.h"
#include "testing/layout_check.h"

#include <QTabBar>
#include <QTest>

#include <tuple>

// fontconfig, which Qt's offscreen widgets load, keeps allocations of its own to the end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

namespace {

using gdx::Ctx;
using gdx::pages::Frm_AdvancedGuided;
using gdx_guided_test::GuidedPage;

bool Shown(const QWidget* w) {
    return !w->isHidden();
}

TEST_F(GuidedPage, ReadsTheThresholdsFollowsTheAutomaticModeAndStoresTheSetting) {
    ASSERT_NO_FATAL_FAILURE(StartVorn());
    SetValue("hreg", "Sip-InterfaceThresh", 1200);
    SetValue("ireg", "SysInfo-UsedInterfaceThresh", 900);
    SetValue("hreg", "Sip-AutoConfMeasFunc", Bit("Sip-AutoConfMeasFunc", "Auto_Interface_Thresh"));
    auto* p = Open<Frm_AdvancedGuided>();
    // 2E0 with all options: the newer probe-end tab replaces the older one; one row of seven.
    for (int t = 0; t < 8; ++t) EXPECT_EQ(p->TabShown(t), t != 2) << t;
    EXPECT_EQ(gdx::ReadAttributes(p->tab_Form).tabsPerRow, 7);
    EXPECT_EQ(p->Group(0).GroupName, "frm_AdvancedGuided0");
    EXPECT_EQ(p->Group(7).GroupID, 2707);
    EXPECT_TRUE(d->fb_GetCallBackStatus("frm_AdvancedGuided0"));
    EXPECT_FALSE(d->fb_GetCallBackStatus("frm_AdvancedGuided60"));

    // Automatic: the value in use shows in the setting's place.
    ASSERT_TRUE(Until(
        [&] { return p->ctx_txtInterfaceThreshIREG->property("DeviceValue").toDouble() == 900; }));
    EXPECT_TRUE(Until([&] { return Shown(p->ctx_txtInterfaceThreshIREG); }));
    EXPECT_FALSE(Shown(p->ctx_txtInterfaceThreshHREG));
    EXPECT_EQ(p->ctx_txtInterfaceThreshHREG->property("DeviceValue").toDouble(), 1200);

    // Unticking it offers the value in use as the manual setting; Store writes both.
    p->ctx_chkUseAutoInterfaceThresh->setProperty("ModifiedValue", 0);
    EXPECT_TRUE(Shown(p->ctx_txtInterfaceThreshHREG));
    EXPECT_FALSE(Shown(p->ctx_txtInterfaceThreshIREG));
    EXPECT_EQ(p->ctx_txtInterfaceThreshHREG->property("OutputValue").toDouble(), 900);
    // The surface threshold's box is its own bit of the same register.
    const int surface = Bit("Sip-AutoConfMeasFunc", "Auto_Surface_Thresh");
    p->ctx_chkUseAutoSurfaceThresh->setProperty("ModifiedValue", surface);
    p->cmd_Store_Click();
    EXPECT_EQ(Value("hreg", "Sip-InterfaceThresh"), 900);
    EXPECT_EQ(Value("hreg", "Sip-AutoConfMeasFunc"), surface);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GuidedPage, TabsFollowTheVersionAndTheDeviceOptions) {
    ASSERT_NO_FATAL_FAILURE(StartVorn(false));
    struct Case {
        const char* version;
        bool vc, sqm, hls;
        std::array<bool, 8> shown;
    };
    const Case cases[] = {
        {"2A1", false, false, false, {true, true, true, false, false, false, false, true}},
        {"2A1", true, true, true, {true, true, true, false, true, true, true, true}},
        {"2A2", false, true, false, {true, true, false, true, false, true, false, true}},
        {"2E0", true, false, true, {true, true, false, true, true, false, true, true}},
    };
    for (const Case& c : cases) {
        d->SetDeviceVersion(c.version);
        d->SetVaporCompensationAvailable(c.vc);
        d->SetDiagnosticsSuiteAvailable(c.sqm);
        d->SetHighLevelSupervisionAvailable(c.hls);
        auto* p = Open<Frm_AdvancedGuided>();
        int n = 0;
        for (int t = 0; t < 8; ++t) {
            EXPECT_EQ(p->TabShown(t), c.shown[std::size_t(t)]) << c.version << " tab " << t;
            n += c.shown[std::size_t(t)] ? 1 : 0;
        }
        EXPECT_EQ(gdx::ReadAttributes(p->tab_Form).tabsPerRow, n) << c.version;
        // Off line nothing of the device's commands is offered.
        for (QPushButton* b :
             {p->cmd_TrimNearZone, p->cmd_PEPSetup, p->cmd_ResetDCEstimation, p->cmd_CalibrateVC,
              p->cmd_ChangeMaxVaporDC, p->cmd_CalibrateLevelSupervision, p->cmd_TestMode})
            EXPECT_FALSE(b->isEnabled()) << c.version << " " << b->objectName().toStdString();
        EXPECT_EQ(p->txt_diff->text(), "N/A");
        // The alert frame off line from 2E0 on.
        EXPECT_EQ(Shown(p->fm_SQMAlerts), std::string(c.version) == "2E0") << c.version;
        delete p;
    }
    // The signal-quality alerts are a HART device's.
    d->SetProtocol("Modbus");
    auto* p = Open<Frm_AdvancedGuided>();
    EXPECT_TRUE(p->fm_SQMAlerts->isHidden());
}

// Each tab is captioned by what it holds, in the program's own texts: the near-zone trim under
// "Near Zone", the probe-end projection, the vapor compensation, the level supervision and
// the echo tracking each under their own names.
TEST_F(GuidedPage, EachTabIsCaptionedByWhatItHolds) {
    Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    ASSERT_NO_FATAL_FAILURE(StartVorn(false));
    d->SetDeviceVersion("2E0");
    d->SetVaporCompensationAvailable(true);
    d->SetDiagnosticsSuiteAvailable(true);
    d->SetHighLevelSupervisionAvailable(true);
    auto* p = Open<Frm_AdvancedGuided>();
    const auto captionOf = [&](const QWidget* w) {
        for (int t = 0; t < p->tab_Form->count(); ++t)
            if (p->tab_Form->widget(t)->isAncestorOf(w))
                return p->tab_Form->tabText(t).remove('&').toStdString();
        return std::string("(no tab)");
    };
    EXPECT_EQ(captionOf(p->cmd_TrimNearZone), "Near Zone");
    EXPECT_EQ(captionOf(p->cmd_PEPSetup), "Probe End Projection");
    EXPECT_EQ(captionOf(p->cmd_CalibrateVC), "Vapor Compensation");
    EXPECT_EQ(captionOf(p->cmd_CalibrateLevelSupervision), "High-Level Supervision");
    EXPECT_EQ(captionOf(p->fm_SQMAlerts), "Signal Quality");
    delete p;
}

// The latest Vorn with every option: all its tabs stand in one row, each caption whole, as
// do the texts of every tab, here and on the expert settings.
TEST_F(GuidedPage, TheLatestVornSeesEveryTabCaptionWhole) {
    Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    version = "2L0";
    ASSERT_NO_FATAL_FAILURE(StartVorn(false));
    auto* p = Open<Frm_AdvancedGuided>();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    const QTabBar* bar = p->tab_Form->tabBar();
    for (int t = 0; t < p->tab_Form->count(); ++t) {
        if (!p->tab_Form->isTabVisible(t)) continue;
        const QRect r = bar->tabRect(t);
        const int needs = bar->fontMetrics().horizontalAdvance(bar->tabText(t).remove('&'));
        EXPECT_LE(bar->mapTo(p, r.topRight()).x(), p->width()) << bar->tabText(t).toStdString();
        EXPECT_GE(r.width(), needs) << bar->tabText(t).toStdString();
    }
    const QStringList faults = hv::testing::TabFaults(p, p->tab_Form);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    delete p;
    // The expert settings of the same device.
    auto* expert = Open<gdx::pages::Frm_ExpertSetup>();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(expert));
    const QStringList expertFaults = hv::testing::TabFaults(expert, expert->tab_Form);
    EXPECT_TRUE(expertFaults.isEmpty()) << expertFaults.join("\n").toStdString();
    delete expert;
}

// The full tank offset is a threshold setting as those above it: its label and its entry stand
// in the same columns as theirs.
TEST_F(GuidedPage, TheFullTankOffsetStandsInTheThresholdsColumns) {
    ASSERT_NO_FATAL_FAILURE(StartVorn(false));
    auto* p = Open<Frm_AdvancedGuided>();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
    QWidget* tab = p->tab_Form->widget(0);
    const auto rect = [&](const char* name) {
        auto* w = p->findChild<QWidget*>(name);
        return QRect(w->mapTo(tab, QPoint()), w->size());
    };
    const auto shown = [&](const char* holding, const char* input) {
        return p->findChild<QWidget*>(holding)->isHidden() ? rect(input) : rect(holding);
    };
    const QRect offsetLabel = rect("ctx_lblFullTankThreshOffset");
    const QRect offset = rect("ctx_txtFullTankThreshOffset");
    for (const auto& [label, holding, input] :
         {std::tuple{"ctx_lblInterfaceThresh", "ctx_txtInterfaceThreshHREG",
                     "ctx_txtInterfaceThreshIREG"},
          std::tuple{"ctx_lblProbeEndThresh", "ctx_txtProbeEndThreshHREG",
                     "ctx_txtProbeEndThreshIREG"}}) {
        SCOPED_TRACE(label);
        EXPECT_EQ(offsetLabel.left(), rect(label).left());
        EXPECT_EQ(offset.left(), shown(holding, input).left());
        EXPECT_EQ(offset.right(), shown(holding, input).right());
    }
}

// The level supervision's tab shows what the device's software has: on a Vorn whose software
// predates it (though its option is set), the note that says so and nothing of the settings,
// commands or reflector values it lacks; from the version that has it, those and no note.
TEST_F(GuidedPage, TheSupervisionTabShowsOnlyWhatTheSoftwareHas) {
    ASSERT_NO_FATAL_FAILURE(StartVorn(false));
    for (const auto& [v, has] : {std::pair{"2A0", false}, std::pair{"2E0", true}}) {
        SCOPED_TRACE(v);
        d->SetDeviceVersion(v);
        auto* p = Open<Frm_AdvancedGuided>();
        ASSERT_TRUE(p->TabShown(6));
        p->tab_Form->setCurrentIndex(6);
        QWidget* tab = p->tab_Form->widget(6);
        EXPECT_EQ(p->lbl_HLSNotInSoftware->isVisibleTo(tab), !has);
        for (QWidget* w :
             std::initializer_list<QWidget*>{p->cmd_CalibrateLevelSupervision, p->cmd_TestMode,
                                             p->fm_LSOptions, p->fm_ReflectorMeasDetails})
            EXPECT_EQ(w->isVisibleTo(tab), has) << w->objectName().toStdString();
        // Nothing a user works or reads a value from stands under the note.
        if (!has)
            for (QWidget* w : tab->findChildren<QWidget*>())
                if (w->isVisibleTo(tab) &&
                    (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                     qobject_cast<QGroupBox*>(w)))
                    ADD_FAILURE() << "shown: " << w->objectName().toStdString();
        delete p;
    }
}

TEST_F(GuidedPage, CheckBoxesEnableTheirDependentControls) {
    ASSERT_NO_FATAL_FAILURE(StartVorn(false));
    auto* p = Open<Frm_AdvancedGuided>();
    const auto ec = [](QObject* c) { return c->property("EnableControl").toBool(); };
    const auto tick = [](hv::widgetpack::ctx_GDXCheckBox* c, bool on) {
        c->setProperty("ModifiedValue", on ? -1 : 0);
    };
    struct Case {
        bool sqm, alert, noise;
    };
    for (const Case c : {Case{false, true, true}, Case{true, false, true}, Case{true, true, false},
                         Case{true, true, true}}) {
        tick(p->ctx_chkSQMAlert, c.alert);
        tick(p->ctx_chkSQMSignoise, c.noise);
        tick(p->ctx_chkSQM, c.sqm);
        EXPECT_EQ(p->fm_SQMAlerts->isEnabled(), c.sqm);
        EXPECT_EQ(ec(p->ctx_chkSQMAlert), c.sqm);
        EXPECT_EQ(ec(p->ctx_txtSignalQualityLimit), c.sqm && c.alert);
        EXPECT_EQ(p->lbl_SignalQualityAlert->isEnabled(), c.sqm && c.alert);
        EXPECT_EQ(ec(p->ctx_txtSurfMargLimit), c.sqm && c.noise);
    }
    for (bool v : {false, true}) {
        tick(p->ctx_chkLevelSupervision, v);
        EXPECT_EQ(p->fm_LSOptions->isEnabled(), v);
        EXPECT_EQ(ec(p->ctx_cboAlarmBehavior), v);
        EXPECT_EQ(ec(p->ctx_txtTestModeTimeout), v);
        tick(p->ctx_chkPEPUse, v);
        EXPECT_EQ(p->fm_PEPManual->isEnabled(), v);
        EXPECT_EQ(ec(p->ctx_txtDCEstimation), v);
        EXPECT_EQ(ec(p->ctx_cboProbeEndPulsePolarity), v);
        // Off line the reset needs the device.
        EXPECT_FALSE(p->cmd_ResetDCEstimation->isEnabled());
        tick(p->ctx_chkPEPActivateHREG, v);
        EXPECT_EQ(ec(p->ctx_txtPEPProductDCHREG), v);
        EXPECT_EQ(p->cmd_PEPGetDC->isEnabled(), v);
    }
}

TEST(GuidedDifference, ReflectorDistancesAreRoundedInMetresThenConverted) {
    struct Case {
        std::int32_t unit;
        const char* text;
    };
    for (const Case c : {Case{0, "12"}, Case{7, "1.2"}, Case{1, "0.012"}, Case{6, "0.039"}})
        EXPECT_EQ(Frm_AdvancedGuided::DistanceDifference(1.23456, 1.22222, c.unit).toStdString(),
                  c.text)
            << c.unit;
    for (const Case c : {Case{0, "500 mm"}, Case{1, "0.5 m"}, Case{6, "1.64 ft"}, Case{7, "50 cm"},
                         Case{5, "19.7 in"}})
        EXPECT_EQ(Frm_AdvancedGuided::DistanceText(0.5, c.unit), c.text) << c.unit;
}

TEST_F(GuidedPage, LevelSupervisionFollowsTheTransmitter) {
    ASSERT_NO_FATAL_FAILURE(StartVorn());
    Ctx().o_AppSettings->LengthUnit(0);
    SetValue("hreg", "Sip-TankPresentation", 16);  // level supervision on
    auto* p = Open<Frm_AdvancedGuided>();
    p->tab_Form->setCurrentIndex(6);
    ASSERT_TRUE(Until([&] { return p->Group(6).DataReceived; }));
    EXPECT_EQ(p->txt_diff->text(), "N/A");
    EXPECT_TRUE(p->cmd_TestMode->isEnabled());
    EXPECT_FALSE(Shown(p->img_Warning));
    SetValue("ireg", "HLSInfo-RRDist", 1.23456);
    SetValue("ireg", "HLSInfo-RRCalibDist", 1.22222);
    SetValue("ireg", "HLSInfo-TestModeStatus", 1 + 8);  // active, surface too close
    EXPECT_TRUE(Until([&] { return p->txt_diff->text() == "12"; }));
    // A change of display units recomputes it.
    Ctx().o_AppSettings->LengthUnit(7);
    p->o_AppSettingsEvent_OutputUnitsChange();
    EXPECT_EQ(p->txt_diff->text(), "1.2");
    EXPECT_TRUE(Until([&] { return Shown(p->img_Warning) && Shown(p->lbl_InfoTestDisabled); }));
    EXPECT_TRUE(Shown(p->lbl_TestModeActive));
}

// What a failed level supervision sets off is a choice from the Vorn's list, stored as chosen.
TEST_F(GuidedPage, TheLevelSupervisionsAlarmIsChosenFromTheDevicesList) {
    ASSERT_NO_FATAL_FAILURE(StartVorn());
    SetValue("hreg", "Sip-TankPresentation", 16);  // level supervision on
    SetValue("hreg", "SipAux-HLS_AlarmCtrl", 1);
    auto* p = Open<Frm_AdvancedGuided>();
    p->tab_Form->setCurrentIndex(6);
    auto* alarm = p->ctx_cboAlarmBehavior;
    ASSERT_FALSE(alarm->property("DeviceTagNotFound").toBool());
    ASSERT_TRUE(Until([&] { return alarm->property("DeviceValue").toInt() == 1; }));
    EXPECT_EQ(alarm->findChild<QComboBox*>()->count(), 3);
    alarm->setProperty("ModifiedValue", 2);
    p->cmd_Store_Click();
    EXPECT_TRUE(Until([&] { return Value("hreg", "SipAux-HLS_AlarmCtrl") == 2; }))
        << Value("hreg", "SipAux-HLS_AlarmCtrl");
}

TEST_F(GuidedPage, TheDcEstimationShowsPerCentAndStoresTheFraction) {
    ASSERT_NO_FATAL_FAILURE(StartVorn());
    SetValue("hreg", "Sip-PEP_ProductDC_Lim", 0.35);
    auto* p = Open<Frm_AdvancedGuided>();
    p->tab_Form->setCurrentIndex(3);
    ASSERT_TRUE(Until([&] {
        return std::abs(p->ctx_txtDCEstimation->property("DeviceValue").toDouble() - 35) < 1e-3;
    }));
    p->ctx_txtDCEstimation->setProperty("ModifiedValue", 40);
    // A tab change before the store leaves the entry as it is.
    p->tab_Form->setCurrentIndex(0);
    p->tab_Form->setCurrentIndex(3);
    EXPECT_DOUBLE_EQ(p->ctx_txtDCEstimation->property("OutputValue").toDouble(), 40);
    p->cmd_Store_Click();
    EXPECT_TRUE(Until([&] {
        return std::abs(Value("hreg", "Sip-PEP_ProductDC_Lim") - 0.4) < 1e-6;
    })) << Value("hreg", "Sip-PEP_ProductDC_Lim");
}

}  // namespace
