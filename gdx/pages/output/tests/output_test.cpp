// The output page end to end: loopgate with the simulated HART transmitter on its shipped
// description, as the session's active device.
#include <algorithm>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/image.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/updown.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/pages/output/tests/output_fixture.h"

// fontconfig, which Qt's offscreen widgets load, keeps allocations of its own to the end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

namespace {

using gdx::Ctx;
using gdx_output_test::OutputPage;
namespace pages = gdx::pages;

QString TagOf(const QObject* c) {
    return c->property("DeviceTag").toString();
}

TEST_F(OutputPage, ReadsTheOutputAndBindsTheRangeToItsSource) {
    ASSERT_NO_FATAL_FAILURE(StartOutputs());
    ASSERT_EQ(sim->Command("setvalue hreg Aout-Level_HiRange 15"), "ok\n");
    const std::int16_t forms = Ctx().o_AppSettings->FormCount();
    const std::int16_t deviceForms = Ctx().o_AppSettings->DeviceFormCount();
    OpenOutput();
    // The page counts itself among the forms only.
    EXPECT_EQ(Ctx().o_AppSettings->FormCount(), forms + 1);
    EXPECT_EQ(Ctx().o_AppSettings->DeviceFormCount(), deviceForms);
    // YSL on HART: both outputs and the sensors; the variable assignment is KLT's and VRN's.
    EXPECT_FALSE(out->TabShown(0));
    EXPECT_TRUE(out->TabShown(1));
    EXPECT_TRUE(out->TabShown(2));
    EXPECT_TRUE(out->TabShown(3));
    EXPECT_EQ(out->CurrentTab(), 1);
    EXPECT_EQ(out->tab_Form->objectName(), "tab_Output");
    for (int g : {pages::kAO1Group, pages::kAO2Group, pages::kTempGroup})
        EXPECT_TRUE(out->Group(g).Created) << g;
    EXPECT_EQ(out->Group(pages::kAO2Group).GroupName, "OUTPUT5");
    EXPECT_EQ(out->Group(pages::kAO2Group).GroupID, 34);
    EXPECT_TRUE(d->fb_GetCallBackStatus("OUTPUT1"));
    EXPECT_FALSE(d->fb_GetCallBackStatus("OUTPUT5"));
    EXPECT_FALSE(d->fb_GetCallBackStatus("OUTPUT7"));

    const auto& ao = out->AO[0];
    // The source (level) arrives and creates the range group with the level's registers.
    ASSERT_TRUE(Until([&] { return out->Group(pages::kAO1RangeGroup).DataReceived; }));
    EXPECT_EQ(TagOf(ao.txtUpperRange), "Aout-Level_HiRange");
    EXPECT_EQ(TagOf(ao.txtLowerRange), "Aout-Level_LoRange");
    EXPECT_TRUE(Until([&] {
        return std::abs(ao.txtUpperRange->property("DeviceValue").toDouble() - 15) < 1e-6;
    }));
    EXPECT_TRUE(Until([&] {
        return std::abs(ao.txtOutputCurrent->property("DeviceValue").toDouble() - 12.5) < 1e-6;
    }));
    // The output has no sensor limits below 9A0: their dummies go too.
    EXPECT_TRUE(ao.txtUSLDummy->isHidden());
    EXPECT_TRUE(ao.lblHighSatLimit->isHidden());
    // No alarm picture is installed: the default one.
    EXPECT_EQ(gdx::ReadAttributes(ao.picAnalogOut).picture, "Default");

    // A new source binds the range to its own registers, with their limits.
    ao.cboOutputSource->setProperty("ModifiedValue", 3);
    EXPECT_TRUE(Until([&] { return TagOf(ao.txtUpperRange) == "Aout-Amplitude_HiRange"; }));
    EXPECT_EQ(TagOf(ao.txtLowerRange), "Aout-Amplitude_LoRange");
    EXPECT_EQ(ao.txtUpperRange->property("UnitType").toInt(), 6);
    EXPECT_DOUBLE_EQ(ao.txtUpperRange->property("MaxValue").toDouble(), 10000);
    EXPECT_FALSE(ao.txtUpperRange->property("DeviceTagNotFound").toBool());
    // The temperature sensors' sources bind to their own sensor's range, in degrees.
    ao.cboOutputSource->setProperty("ModifiedValue", 7);
    EXPECT_TRUE(Until([&] { return TagOf(ao.txtUpperRange) == "Aout-Temp3_HiRange"; }));
    EXPECT_EQ(ao.txtUpperRange->property("UnitType").toInt(), 2);
    EXPECT_FALSE(ao.txtUpperRange->property("DeviceTagNotFound").toBool());

    // The changed source is unstored: the page asks before it closes.
    answer = gdx::kAnswerYes;
    out->close();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(Until([&] { return out.isNull(); }));
}

// The alarm mode the device holds is pictured from the shipped drawings, by the entry of its
// holding register's list; a mode the page cannot picture shows the page's own drawing.
TEST_F(OutputPage, PicturesTheAlarmModeTheDeviceHolds) {
    const std::filesystem::path install = hv::testing::Root() / "Install";
    std::filesystem::create_directories(install / "images");
    for (const char* picture : {"AlarmMode_Low.jpg", "AlarmMode_Default.jpg"})
        std::filesystem::copy_file(hv::testing::SourceDir() / "data" / "images" / picture,
                                   install / "images" / picture,
                                   std::filesystem::copy_options::overwrite_existing);
    Ctx().o_AppSettings->InstallDirPath(install.string());
    ASSERT_NO_FATAL_FAILURE(StartOutputs());
    ASSERT_EQ(sim->Command("setvalue hreg Aout-AlarmModeChannel0 1"), "ok\n");
    OpenOutput();
    const auto& ao = out->AO[0];
    const auto picture = [&] { return gdx::ReadAttributes(ao.picAnalogOut).picture.toStdString(); };
    ASSERT_TRUE(Until([&] { return picture().ends_with("AlarmMode_Low.jpg"); })) << picture();
    EXPECT_FALSE(ao.picAnalogOut->pixmap().isNull());
    // Freeze has no drawing in this installation.
    ao.cboAlarmMode->setProperty("ModifiedValue", 2);
    ASSERT_TRUE(Until([&] { return picture() == "Default"; })) << picture();
    EXPECT_FALSE(ao.picAnalogOut->pixmap().isNull());
}

TEST_F(OutputPage, StoresTheSourceTheAlarmModeTheLimitAlarmBitAndTheRangeFirst) {
    ASSERT_NO_FATAL_FAILURE(StartOutputs());
    // A bit of the configuration register other than the limit alarm's is set.
    ASSERT_EQ(sim->Command("setvalue hreg Aout-AlarmConfig_CH0 4"), "ok\n");
    OpenOutput();
    auto& ao = out->AO[0];
    ASSERT_TRUE(Until([&] { return out->Group(pages::kAO1RangeGroup).DataReceived; }));
    ASSERT_TRUE(Until([&] { return out->Group(pages::kAO1Group).DataReceived; }));
    // The limit-alarm box shows bit 0 of the configuration register.
    EXPECT_EQ(ao.chkAlarmDisable->property("BitFieldEntryIndex").toInt(), 0);
    EXPECT_FALSE(ao.chkAlarmDisable->property("CheckBoxValue").toBool());

    ao.cboAlarmMode->setProperty("ModifiedValue", 2);
    // The box holds the whole register; its own bit is 0.
    ao.chkAlarmDisable->setProperty("ModifiedValue", 5);
    ASSERT_TRUE(ao.chkAlarmDisable->property("CheckBoxValue").toBool());
    Type(ao.txtUpperRange, "18000");  // in the millimetres the settings show
    // The unchanged source arrives once more (a poll of a slow line, its quality back): the
    // range stays bound with what the user typed.
    const std::int32_t group = out->Group(pages::kAO1Group).GroupID;
    d->Callback(gdx::VariantArray({hv::Variant(LONG(0))}), group, group, 1,
                gdx::VariantArray({hv::Variant(LONG(1))}),
                gdx::VariantArray({hv::Variant(LONG(192))}));
    ASSERT_TRUE(Until([&] { return out->Group(pages::kAO1RangeGroup).DataReceived; }));
    out->cmd_Store_Click();
    EXPECT_NEAR(Value("hreg", "Aout-Level_HiRange"), 18, 1e-6);
    EXPECT_EQ(Value("hreg", "Aout-AlarmModeChannel0"), 2);
    // Bit 0 joins the bit the device had.
    EXPECT_EQ(Value("hreg", "Aout-AlarmConfig_CH0"), 5);
    EXPECT_FALSE(ao.txtUpperRange->property("CFail").toBool());

    ao.cboOutputSource->setProperty("ModifiedValue", 3);
    out->cmd_Store_Click();
    EXPECT_EQ(Value("hreg", "Aout-VarNumberChannel0"), 3);
}

// Store on every tab with nothing changed says so in the information window, once a press and
// in no box; a Store that wrote does not.
TEST_F(OutputPage, AStoreWithNothingChangedSaysSo) {
    ASSERT_NO_FATAL_FAILURE(StartOutputs());
    OpenOutput();
    const std::string nothing = gdx::AppText("APPID_STORE_NOTHINGCHANGED");
    const auto said = [&] { return std::count(info.begin(), info.end(), nothing); };
    std::ptrdiff_t presses = 0;
    for (int t = 0; t < out->tab_Form->count(); ++t) {
        if (!out->TabShown(t)) continue;
        SCOPED_TRACE(t);
        out->SelectTab(t);
        for (int g : out->Tab(t).Groups)
            ASSERT_TRUE(Until([&] { return out->Group(g).DataReceived; }));
        out->cmd_Store->click();
        EXPECT_EQ(said(), ++presses);
    }
    EXPECT_GT(presses, 1);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    out->SelectTab(1);
    ASSERT_TRUE(Until([&] { return out->Group(pages::kAO1RangeGroup).DataReceived; }));
    Type(out->AO[0].txtUpperRange, "18000");
    out->cmd_Store->click();
    EXPECT_NEAR(Value("hreg", "Aout-Level_HiRange"), 18, 1e-6);
    EXPECT_EQ(said(), presses);
}

// Letters or a value far outside the range typed into the range: Store says which entry it
// refused and the device keeps its range.
TEST_F(OutputPage, AWrongRangeEntryIsRefusedInWordsAndNothingReachesTheDevice) {
    ASSERT_NO_FATAL_FAILURE(StartOutputs());
    ASSERT_EQ(sim->Command("setvalue hreg Aout-Level_HiRange 15"), "ok\n");
    OpenOutput();
    auto& ao = out->AO[0];
    ASSERT_TRUE(Until([&] { return out->Group(pages::kAO1RangeGroup).DataReceived; }));
    ASSERT_TRUE(Until([&] {
        return std::abs(ao.txtUpperRange->property("DeviceValue").toDouble() - 15) < 1e-6;
    }));
    for (const char* wrong : {"abc", "99999999"}) {
        SCOPED_TRACE(wrong);
        boxes.clear();
        Type(ao.txtUpperRange, wrong);
        ASSERT_TRUE(ao.txtUpperRange->property("InvalidEntry").toBool());
        out->cmd_Store_Click();
        EXPECT_NEAR(Value("hreg", "Aout-Level_HiRange"), 15, 1e-6);
        ASSERT_EQ(boxes.size(), 1u);
        // The refusal's heading, then the entry it names.
        EXPECT_NE(boxes[0].find('\n'), std::string::npos) << boxes[0];
        EXPECT_EQ(std::count(info.begin(), info.end(), gdx::AppText("APPID_STORE_NOTHINGCHANGED")),
                  0);
    }
}

TEST_F(OutputPage, SensorCountEnablesItsSensorsAndTabsSwitchTheirGroups) {
    ASSERT_NO_FATAL_FAILURE(StartOutputs());
    ASSERT_EQ(sim->Command("setvalue hreg Temperature-NumSensors 2"), "ok\n");
    OpenOutput();
    out->tab_Form->setCurrentIndex(3);
    EXPECT_TRUE(d->fb_GetCallBackStatus("OUTPUT7"));
    EXPECT_FALSE(d->fb_GetCallBackStatus("OUTPUT1"));
    EXPECT_FALSE(d->fb_GetCallBackStatus("OUTPUT2"));
    ASSERT_TRUE(Until([&] { return out->Group(pages::kTempGroup).DataReceived; }));
    EXPECT_TRUE(Until(
        [&] { return out->ctx_updTempNumberOfSensors->property("DeviceValue").toInt() == 2; }));
    const auto enabled = [&](int n) {
        return out->ctx_txtTempSensor[std::size_t(n)]->property("EnableControl").toBool();
    };
    EXPECT_TRUE(enabled(0));
    EXPECT_TRUE(enabled(1));
    EXPECT_FALSE(enabled(2));
    // The positions' heading has words of its own, not the control's placeholder.
    auto* heading = out->findChild<hv::widgetpack::ctx_GDXLabel*>("ctx_lblTempSensorLevel");
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->LabelCaption().toStdString(), "APPID_FRMOP_TABTEMP_LBLSENSORLEVEL");
    for (const auto& [count, shown] : std::vector<std::pair<int, int>>{{0, 0}, {6, 6}, {7, 0}}) {
        out->SensorCountRule(count);
        for (int n = 0; n < 6; ++n) {
            EXPECT_EQ(enabled(n), n < shown) << count << " " << n;
            EXPECT_EQ(out->ctx_imgTempSensor[std::size_t(n)]->property("EnableControl").toBool(),
                      n < shown);
        }
    }
    // Tab 2 resumes its groups; the second visit creates nothing new.
    out->tab_Form->setCurrentIndex(2);
    EXPECT_TRUE(d->fb_GetCallBackStatus("OUTPUT5"));
    EXPECT_FALSE(d->fb_GetCallBackStatus("OUTPUT7"));
    d->DeviceDisconnected();
    for (int g = pages::kAO1Group; g <= pages::kVarAssign; ++g)
        EXPECT_FALSE(out->Group(g).Created) << g;
}

TEST_F(OutputPage, OfflineReadsEachTabOnceFromTheConfiguration) {
    ASSERT_NO_FATAL_FAILURE(StartOutputs(false));
    OpenOutput();
    EXPECT_TRUE(out->Tab(1).Read);
    EXPECT_FALSE(out->Tab(3).Read);
    EXPECT_TRUE(out->b_ReadDone);
    for (int g = pages::kAO1Group; g <= pages::kVarAssign; ++g)
        EXPECT_FALSE(out->Group(g).Created) << g;
    // The source read from the configuration binds the range to its registers.
    EXPECT_EQ(TagOf(out->AO[0].txtUpperRange), "Aout-Level_HiRange");
    out->tab_Form->setCurrentIndex(3);
    EXPECT_TRUE(out->Tab(3).Read);
}

TEST_F(OutputPage, MissingOutputAndMultidropKeepTheServiceDialogsClosed) {
    ASSERT_NO_FATAL_FAILURE(StartOutputs());
    d->SetAOut2Available(false);
    OpenOutput();
    auto& ao2 = out->AO[1];
    EXPECT_TRUE(out->TabShown(2));
    EXPECT_FALSE(ao2.imgNotAvailable->isHidden());
    for (QObject* c :
         std::initializer_list<QObject*>{ao2.txtUpperRange, ao2.txtLowerRange, ao2.cboAlarmMode,
                                         ao2.chkAlarmDisable, ao2.cboAlarmModeFailure})
        EXPECT_FALSE(c->property("EnableControl").toBool()) << c->objectName().toStdString();
    ao2.imgNotAvailable->click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], gdx::AppText("APPID_COMMON_HWINFO"));

    // The advanced frame toggles; in multidrop neither dialog opens.
    auto& ao1 = out->AO[0];
    ao1.cmdAoutAdvanced->click();
    EXPECT_FALSE(ao1.fmCalibrateAout->isHidden());
    EXPECT_TRUE(ao1.cmdLoopTest->isEnabled());
    d->SetDeviceAddress(3);
    questions.clear();
    ao1.cmdLoopTest->click();
    ao1.cmdCalibrateDAC->click();
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(gdx::pages::frm_LoopTest::Open(), nullptr);
}

// The alarm suppression's caption shows with its check box only: a Kelt below 2C0 has none.
TEST_F(OutputPage, AlarmSuppressionCaptionShowsWithItsCheckBox) {
    type = "klt";
    version = "2A0";
    ASSERT_NO_FATAL_FAILURE(StartOutputs());
    OpenOutput();
    ASSERT_TRUE(out->TabShown(0));
    out->tab_Form->setCurrentIndex(0);
    EXPECT_TRUE(out->ctx_chkSuppressAlarm->DeviceVerNotSupported());
    EXPECT_FALSE(out->lbl_SuppressLabel->isVisibleTo(out));
}

}  // namespace
