// The advanced echo page end to end: loopgate with the simulated HART transmitter (a YSL of
// version 2B8 on its shipped description) as the session's active device.
#include <QDir>
#include <QGroupBox>
#include <QPushButton>

#include "gdx/core/language.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/pages/advanced/tests/advanced_fixture.h"
#include "testing/layout_check.h"

// fontconfig, which Qt's offscreen widgets load, keeps allocations of its own to the end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

namespace {

using gdx::Ctx;
using gdx::pages::Frm_Advanced;
using gdx_advanced_test::AdvancedPage;

constexpr const char* kPresentation = "Sip-TankPresentation";
constexpr const char* kAuto = "Sip-AutoConfMeasFunc";

TEST_F(AdvancedPage, ShowsTheTabsOfTheFamilyAndReadsThemThroughTheirGroups) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const int kDoubleBounce = Bit(kPresentation, "Tank_contains_double_bounces");
    const int kSlowSearch = Bit(kPresentation, "Slow_Search");
    SetValue("hreg", "Echo-DoubleBounceOffset", 1.25);
    SetValue("hreg", "Sip-TankPresentation", kDoubleBounce | kSlowSearch);
    const std::int16_t forms = Ctx().o_AppSettings->FormCount();
    OpenAdvanced();
    EXPECT_EQ(Ctx().o_AppSettings->FormCount(), forms + 1);
    // YSL 2B8: tabs 0 to 6; the antenna tab belongs to no family, tab 8 needs diagnostics.
    for (int t = 0; t < 9; ++t) EXPECT_EQ(adv->TabShown(t), t <= 6) << t;
    for (int t = 0; t < 9; ++t) EXPECT_EQ(adv->Group(t).Created, t <= 6) << t;
    EXPECT_EQ(adv->CurrentTab(), 0);
    EXPECT_TRUE(d->fb_GetCallBackStatus("ADV00"));
    EXPECT_FALSE(d->fb_GetCallBackStatus("ADV20"));
    // KLT-only widgets are not supported, the used-value boxes hidden.
    EXPECT_TRUE(P("ctx_txtDampingValue", "DeviceTypeNotSupported").toBool());
    EXPECT_TRUE(W("ctx_txtIRegEchoTimeOut")->isHidden());

    adv->tab_Form->setCurrentIndex(2);
    EXPECT_TRUE(d->fb_GetCallBackStatus("ADV20"));
    EXPECT_FALSE(d->fb_GetCallBackStatus("ADV00"));
    ASSERT_TRUE(Delivered(2));
    EXPECT_TRUE(
        Until([&] { return P("ctx_txtDblBounceOffset", "DeviceValue").toDouble() == 1.25; }));
    EXPECT_TRUE(P("ctx_chkEnDbBounce", "CheckBoxValue").toBool());
    EXPECT_TRUE(P("ctx_txtDblBounceOffset", "EnableControl").toBool());
    // The register's value reached the records of the other tabs too.
    EXPECT_EQ(adv->ta_CheckTags[9].DeviceValue, kDoubleBounce | kSlowSearch);

    // The tab order of the shown tab: the tab control, its supported widgets, the buttons.
    adv->tab_Form->setCurrentIndex(1);
    int n = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{
             adv->tab_Form, W("ctx_chkLvlAbvHoldOff"), W("ctx_chkLvlAlmNotSetTnkFull"),
             W("ctx_txtFullTnkDetArea"), adv->cmd_Read, adv->cmd_Store, adv->cmd_Close,
             adv->cmd_Help})
        EXPECT_EQ(gdx::ReadAttributes(w).tabIndex.value_or(-1), n++)
            << w->objectName().toStdString();
    EXPECT_FALSE(gdx::TabStop(W("ctx_chkEnDbBounce")));

    adv->close();
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(Until([&] { return adv.isNull(); }));
    EXPECT_EQ(Ctx().o_AppSettings->FormCount(), forms);
    EXPECT_FALSE(d->fb_GetCallBackStatus("ADV00"));
}

// Every tab shows its entries at their size and its texts whole, in the texts the suite ships.
TEST_F(AdvancedPage, EveryTabShowsItsControlsWhole) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    OpenAdvanced();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(adv));
    const auto grab = [&](int tab) {
        adv->grab().save(QString("%1/advanced-%2.png").arg(QDir::tempPath()).arg(tab));
    };
    const QStringList faults = hv::testing::TabFaults(adv, adv->tab_Form, grab);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    // No drawing's marks stand without their drawing, and a chart button says what it opens.
    for (int tab = 0; tab < adv->tab_Form->count(); ++tab) {
        adv->tab_Form->setCurrentIndex(tab);
        for (const char* panel : {"Picture2", "Picture3", "pic_TnkBtmProjection1", "pic_DblSurface",
                                  "pic_FullTnkHandling1"})
            EXPECT_FALSE(W(panel)->isVisible()) << panel;
        for (const char* chart : {"cmd_GetBottomProductDC", "cmd_GetUpperProductDC"}) {
            auto* b = qobject_cast<QPushButton*>(W(chart));
            ASSERT_TRUE(b) << chart;
            if (!b->isVisible()) continue;
            EXPECT_EQ(b->text(), gdx::AppQ("TOOLTIP_COMMON_DCCHART")) << chart;
        }
    }
}

// Each tab's caption, in the texts the suite ships, names the settings its frame holds.
TEST_F(AdvancedPage, EachTabIsCaptionedForTheSettingsItHolds) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    OpenAdvanced();
    const struct {
        const char* frame;
        const char* caption;
    } tabs[] = {{"fm_EmptyTankHandling", "Empty Tank Handling"},
                {"fm_FullTankHandling", "Full Tank Handling"},
                {"fm_DoubleBounce", "Double Bounce"},
                {"fm_TankBottomProj", "Tank Bottom Projection"},
                {"fm_DoubleSurface", "Double Surface"},
                {"fm_SurfaceEchoTracking", "Surface Echo Tracking"},
                {"fm_FilterSettings", "Filter Settings"},
                {"fm_Antenna", "Antenna"},
                {"fm_SQM", "Signal Quality Metrics"}};
    ASSERT_EQ(adv->tab_Form->count(), int(std::size(tabs)));
    for (int t = 0; t < adv->tab_Form->count(); ++t) {
        const auto* frame = adv->findChild<QWidget*>(tabs[t].frame);
        ASSERT_TRUE(frame) << tabs[t].frame;
        EXPECT_TRUE(adv->tab_Form->widget(t)->isAncestorOf(frame)) << tabs[t].frame;
        EXPECT_EQ(adv->tab_Form->tabText(t).remove('&').toStdString(), tabs[t].caption) << t;
    }
}

// Each frame's instruction, in the texts the suite ships, speaks of the settings beside it.
TEST_F(AdvancedPage, EachInstructionSpeaksOfItsFrame) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    OpenAdvanced();
    const struct {
        const char* label;
        const char* subject;
    } instructions[] = {{"lbl_InsEmptyTankHandlingl1", "empty tank"},
                        {"lbl_InsEmptyTankHandling2", "extra echo"},
                        {"lbl_InsFulTankHandling1", "full tank"},
                        {"lbl_InsDblBounce1", "double bounce"},
                        {"lbl_InsTnkBtmProjection1", "tank bottom projection"},
                        {"lbl_InsDblSurface1", "surface"}};
    for (const auto& i : instructions) {
        const auto* l = adv->findChild<QLabel*>(i.label);
        ASSERT_TRUE(l) << i.label;
        EXPECT_TRUE(l->text().contains(i.subject, Qt::CaseInsensitive))
            << i.label << ": " << l->text().toStdString();
    }
}

TEST_F(AdvancedPage, StoreWritesTheChangedBitIntoTheLastReadRegisterAndTheChangedValue) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const int kDoubleBounce = Bit(kPresentation, "Tank_contains_double_bounces");
    const int kSlowSearch = Bit(kPresentation, "Slow_Search");
    const int kLevelAboveHoldOff = Bit(kPresentation, "Level_above_min_distance_possible");
    SetValue("hreg", "Sip-TankPresentation", kSlowSearch | kLevelAboveHoldOff);
    OpenAdvanced();
    adv->tab_Form->setCurrentIndex(2);
    ASSERT_TRUE(Delivered(2));
    ASSERT_TRUE(Until(
        [&] { return adv->ta_CheckTags[4].DeviceValue == (kSlowSearch | kLevelAboveHoldOff); }));
    // Nothing changed: nothing written.
    sim->Command("clearhistory");
    adv->cmd_Store_Click();
    EXPECT_EQ(sim->Command("history").find("16 "), std::string::npos);

    EXPECT_FALSE(P("ctx_txtDblBounceOffset", "EnableControl").toBool());
    Click("ctx_chkEnDbBounce");
    EXPECT_TRUE(P("ctx_txtDblBounceOffset", "EnableControl").toBool());
    Type(static_cast<hv::widgetpack::ctx_GDXTextBox*>(W("ctx_txtDblBounceOffset")), "0.25");
    adv->cmd_Store_Click();
    EXPECT_EQ(Value("hreg", kPresentation), kSlowSearch | kLevelAboveHoldOff | kDoubleBounce);
    EXPECT_NEAR(Value("hreg", "Echo-DoubleBounceOffset"), 0.25, 1e-6);
    EXPECT_FALSE(P("ctx_chkEnDbBounce", "CFail").toBool());
}

TEST_F(AdvancedPage, OptionBoxesEnableTheirControls) {
    ASSERT_NO_FATAL_FAILURE(Start());
    OpenAdvanced();
    struct Case {
        const char* box;
        std::vector<const char*> controls;
    };
    const Case cases[] = {
        {"ctx_chkEnBottomProj",
         {"ctx_txtBotProdDC", "ctx_txtMaxProjDistance", "ctx_lblMinProjAmplitude",
          "cmd_GetBottomProductDC", "pic_TnkBtmProjection1"}},
        {"ctx_chkEnDbBounce", {"ctx_txtDblBounceOffset", "Picture3", "lbl_InsDblBounce1"}},
        {"ctx_chkEnDblSurface",
         {"ctx_txtUpProdDC", "ctx_chkTrkLowSurEcho", "cmd_GetUpperProductDC"}},
        {"ctx_chkLvlAbvHoldOff", {"ctx_chkLvlAlmNotSetTnkFull", "ctx_txtFullTnkDetArea"}},
        {"ctx_chkEnableStillPipeDia", {"ctx_txtPipeInnerDia", "ctx_lblPipeInnerDia"}},
    };
    const auto enabled = [&](const char* c) {
        return std::string(c).rfind("ctx_", 0) == 0 ? P(c, "EnableControl").toBool()
                                                    : W(c)->isEnabled();
    };
    for (const Case& c : cases)
        for (bool on : {true, false}) {
            const int bit = P(c.box, "BitFieldEntryIndex").toInt();
            W(c.box)->setProperty("ModifiedValue", on ? 1 << bit : 0);
            for (const char* x : c.controls) EXPECT_EQ(enabled(x), on) << c.box << " " << x;
        }
    // The lower-surface box keeps its tick while its option is off.
    W("ctx_chkTrkLowSurEcho")
        ->setProperty("ModifiedValue", Bit(kPresentation, "Select_Lower_Surface"));
    W("ctx_chkEnDblSurface")->setProperty("ModifiedValue", 0);
    EXPECT_TRUE(P("ctx_chkTrkLowSurEcho", "CheckBoxValue").toBool());
}

TEST_F(AdvancedPage, TheMedianFilterSizeStaysOdd) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // A value the device reports is shown as it is.
    ASSERT_NO_FATAL_FAILURE(SetValue("hreg", "Echo-MedFilterSize", 4));
    OpenAdvanced();
    adv->tab_Form->setCurrentIndex(5);
    auto* box = static_cast<hv::widgetpack::ctx_GDXTextBox*>(W("ctx_txtHRegMedFilterSize"));
    EXPECT_TRUE(Until([&] { return box->property("DeviceValue").toDouble() == 4; }));
    EXPECT_EQ(box->property("ModifiedValue").toDouble(), 4);
    EXPECT_FALSE(box->property("DataModified").toBool());
    // An entry is made odd.
    for (const auto& [typed, kept] :
         std::vector<std::pair<QString, double>>{{"6", 7}, {"7", 7}, {"10", 11}, {"123456", 3}}) {
        box->setProperty("ModifiedValue", typed);
        EXPECT_EQ(box->property("ModifiedValue").toDouble(), kept) << typed.toStdString();
    }
}

TEST_F(AdvancedPage, AnAutomaticSettingMirrorsTheUsedValuesAndKeepsTheManualOnesOutOfTheStore) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const int kAutoEmptyTank = Bit(kAuto, "Empty_Tank_Handling");
    const int kAutoEchoTrack = Bit(kAuto, "Surface_Echo_Tracking");
    SetValue("hreg", "Sip-AutoConfMeasFunc", kAutoEmptyTank);
    SetValue("hreg", "Echo-EmptyTankDetectArea", 3);
    SetValue("ireg", "SysInfo-UsedEmptyTankDetectionArea", 75);
    SetValue("hreg", "Sip-EchoTimeOut", 20);
    SetValue("ireg", "SysInfo-UsedEchoTimeout", 45);
    OpenAdvanced();
    ASSERT_TRUE(Delivered(0));
    // Ticked in the device: the manual field is read-only and shows the used value.
    EXPECT_TRUE(
        Until([&] { return P("ctx_txtHRegEmptyTnkDetArea", "DeviceValue").toDouble() == 75; }));
    EXPECT_TRUE(P("ctx_txtHRegEmptyTnkDetArea", "ReadOnly").toBool());
    EXPECT_EQ(adv->ta_ValueTags[3].DeviceValue, 3);
    EXPECT_FALSE(adv->b_ReadPendingEmptyTank);

    // Cleared in the device: the echo tracking fields show their own holding values.
    adv->tab_Form->setCurrentIndex(5);
    ASSERT_TRUE(Delivered(5));
    EXPECT_TRUE(Until([&] { return P("ctx_txtHRegEchoTimeOut", "DeviceValue").toDouble() == 20; }));
    EXPECT_FALSE(P("ctx_txtHRegEchoTimeOut", "ReadOnly").toBool());

    // The user ticks the automatic echo tracking: read-only and unmarked at once; the store
    // writes the automatic bit, not the manual field, and reads the tab again.
    Type(static_cast<hv::widgetpack::ctx_GDXTextBox*>(W("ctx_txtHRegEchoTimeOut")), "30");
    ASSERT_TRUE(P("ctx_txtHRegEchoTimeOut", "DataModified").toBool());
    Click("ctx_chkUseAutEchoTrack");
    EXPECT_TRUE(adv->b_AutoSettingsModified);
    EXPECT_TRUE(P("ctx_txtHRegEchoTimeOut", "ReadOnly").toBool());
    EXPECT_FALSE(P("ctx_txtHRegEchoTimeOut", "DataModified").toBool());
    adv->cmd_Store_Click();
    EXPECT_EQ(Value("hreg", kAuto), kAutoEmptyTank | kAutoEchoTrack);
    EXPECT_EQ(Value("hreg", "Sip-EchoTimeOut"), 20);
    EXPECT_FALSE(adv->b_AutoSettingsModified);
    EXPECT_TRUE(Until([&] { return P("ctx_txtHRegEchoTimeOut", "DeviceValue").toDouble() == 45; }));

    // The user clears it again: writable, and the shown values are marked to be stored.
    Click("ctx_chkUseAutEchoTrack");
    EXPECT_FALSE(P("ctx_txtHRegEchoTimeOut", "ReadOnly").toBool());
    EXPECT_TRUE(P("ctx_txtHRegEchoTimeOut", "DataModified").toBool());
    adv->cmd_Store_Click();
    EXPECT_EQ(Value("hreg", "Sip-EchoTimeOut"), 45);
    EXPECT_EQ(Value("hreg", kAuto), kAutoEmptyTank);

    // A write lock keeps every widget read-only, also after an automatic box was cleared.
    d->LockState = true;
    adv->s_ApplyAutoSetting(5, true, 1);
    EXPECT_TRUE(P("ctx_txtHRegEchoTimeOut", "ReadOnly").toBool());
    EXPECT_TRUE(P("ctx_txtHRegDisFilFactor", "ReadOnly").toBool());
}

TEST_F(AdvancedPage, FollowsTheDevicesLockAndDisconnection) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const int kAutoEmptyTank = Bit(kAuto, "Empty_Tank_Handling");
    SetValue("hreg", "Sip-AutoConfMeasFunc", kAutoEmptyTank);
    OpenAdvanced();
    ASSERT_TRUE(Delivered(0));
    ASSERT_TRUE(Until([&] { return P("ctx_chkUseAutEmptyTnkHand", "CheckBoxValue").toBool(); }));
    d->DeviceReadOnly = true;
    d->s_SetControlReadOnly();
    EXPECT_TRUE(P("ctx_txtHREGEchoMinUllage", "ReadOnly").toBool());
    // Unlocked, the manual fields of a ticked automatic setting stay locked.
    d->DeviceReadOnly = false;
    d->s_SetControlReadOnly();
    EXPECT_FALSE(P("ctx_txtHREGEchoMinUllage", "ReadOnly").toBool());
    EXPECT_TRUE(P("ctx_txtHRegEmptyTnkDetArea", "ReadOnly").toBool());
    EXPECT_TRUE(P("ctx_chkHRegBotEchoVisible", "ReadOnly").toBool());
    EXPECT_TRUE(boxes.empty());

    d->DeviceDisconnected();
    for (int t = 0; t < 9; ++t) EXPECT_FALSE(adv->Group(t).Created) << t;
    adv->tab_Form->setCurrentIndex(1);
    EXPECT_TRUE(adv->Group(1).Created);
}

TEST_F(AdvancedPage, OffLineTheShownTabIsReadOnceFromTheStoredConfiguration) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    const int kAutoEmptyTank = Bit(kAuto, "Empty_Tank_Handling");
    OpenAdvanced();
    for (int t = 0; t < 9; ++t) EXPECT_FALSE(adv->Group(t).Created) << t;
    EXPECT_TRUE(adv->Tab(0).Read);
    EXPECT_FALSE(adv->Tab(2).Read);
    adv->tab_Form->setCurrentIndex(2);
    EXPECT_TRUE(adv->Tab(2).Read);
    EXPECT_FALSE(P("ctx_txtDblBounceOffset", "WaitingForData").toBool());
    // Off line an automatic box governs only the read-only state and the mark.
    adv->tab_Form->setCurrentIndex(0);
    W("ctx_chkUseAutEmptyTnkHand")->setProperty("ModifiedValue", kAutoEmptyTank);
    EXPECT_TRUE(P("ctx_txtHRegEmptyTnkDetArea", "ReadOnly").toBool());
}

// Every frame the user sees on a tab shows a control: one whose controls the device rules
// out all is hidden.
void ExpectEveryShownFrameHoldsAControl(Frm_Advanced& adv) {
    for (QGroupBox* box : adv.findChildren<QGroupBox*>()) {
        if (box->isHidden()) continue;
        bool shows = false;
        for (auto* c : box->findChildren<hv::widgetpack::ctx_BoundFrame*>())
            shows = shows || (!c->property("DeviceTypeNotSupported").toBool() &&
                              !c->property("DeviceVerNotSupported").toBool());
        for (auto* b : box->findChildren<QPushButton*>()) shows = shows || !b->isHidden();
        EXPECT_TRUE(shows) << box->objectName().toStdString();
    }
}

TEST_F(AdvancedPage, ShowsNoFrameWithoutASupportedControl) {
    ASSERT_NO_FATAL_FAILURE(Start());
    OpenAdvanced();
    ExpectEveryShownFrameHoldsAControl(*adv);
}

// An early YSL rules out most controls of the echo frames.
TEST_F(AdvancedPage, ShowsNoFrameWithoutASupportedControlOnAnEarlyVersion) {
    version = "1A3";
    ASSERT_NO_FATAL_FAILURE(Start());
    OpenAdvanced();
    ExpectEveryShownFrameHoldsAControl(*adv);
}

TEST(AdvancedAntenna, EachTypeHasItsPicture) {
    const std::pair<int, std::pair<const char*, int>> cases[] = {
        {5, {"Antenna-Cone.jpg", 106}},         {6, {"Antenna-Userdefined.jpg", 106}},
        {12, {"Antenna-ProcessSeal.jpg", 130}}, {13, {"Antenna-Userdefined.jpg", 106}},
        {20, {"Antenna-Rod_Short.jpg", 106}},   {21, {"Antenna-Rod_Long.jpg", 106}},
        {22, {"Antenna-Userdefined.jpg", 106}}, {30, {"Antenna-Cone.jpg", 106}},
        {34, {"Antenna-Cone.jpg", 106}},        {35, {"Antenna-Userdefined.jpg", 106}},
        {0, {"Antenna-Userdefined.jpg", 106}},  {-1, {"Antenna-Userdefined.jpg", 106}}};
    for (const auto& [type, want] : cases) {
        const auto got = Frm_Advanced::AntennaPicture(type);
        EXPECT_STREQ(got.first, want.first) << type;
        EXPECT_EQ(got.second, want.second) << type;
    }
}

}  // namespace
