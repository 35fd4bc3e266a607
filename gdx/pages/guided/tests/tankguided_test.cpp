// The guided-wave tank page on the simulated transmitter: its four read groups, the values
// it reads, a stored value that reaches the device, the hold-off the device uses, the
// strapping records and the sections' saved state.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "gdx/pages/guided/tankguided.h"
#include "gdx/pages/guided/tests/guided_fixture.h"
#include "gdx/pages/tank/dcchart.h"

namespace gdx_guided_test {
namespace {

using gdx::pages::frm_TankGuided;

class TankGuided : public GuidedDevice {
protected:
    void TearDown() override {
        if (page) delete page.data();
        GuidedDevice::TearDown();
    }
    void Open() {
        page = new frm_TankGuided;
        page->Form_Load();
        page->show();
    }
    hv::widgetpack::ctx_GDXTextBox* Box(const char* name) {
        return page->findChild<hv::widgetpack::ctx_GDXTextBox*>(name);
    }
    QPointer<frm_TankGuided> page;
};

TEST_F(TankGuided, ReadsItsTabsAndStoresAChangedValueToTheDevice) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    SetValue("hreg", "Sip-TankHeight_R", 12000);
    SetValue("hreg", "Sip-HoldOffDist", 300);
    SetValue("ireg", "MeasInfo-UsedHoldOffDist", 450);
    Open();
    // An online load creates the four groups; the Probe tab is shown.
    for (int t = 0; t < 4; ++t) {
        EXPECT_TRUE(page->Group(t).Created) << t;
        EXPECT_EQ(page->Group(t).GroupName, "frm_TankGuided" + std::to_string(t * 10));
        EXPECT_EQ(page->Group(t).GroupID, 2200 + t);
    }
    EXPECT_EQ(page->CurrentTab(), 0);
    // The hold-off box shows the distance the device uses.
    ASSERT_TRUE(Until([&] { return DeviceValue(page, "ctx_txtHoldOff").toDouble() == 450; }));
    // The geometry picture of the mounting type loaded: no failure reported.
    EXPECT_TRUE(questions.empty());

    page->SelectTab(1);
    ASSERT_TRUE(Until([&] { return DeviceValue(page, "ctx_txtTankHeight").toDouble() == 12000; }));
    Type(Box("ctx_txtTankHeight"), "15000");
    ASSERT_TRUE(Box("ctx_txtTankHeight")->DataModified());
    page->cmd_Store_Click();
    EXPECT_TRUE(Until([&] { return Value("hreg", "Sip-TankHeight_R") == 15000; }));
    // Read makes the group anew: the device's value shows, no longer an edit.
    SetValue("hreg", "Sip-TankHeight_R", 16000);
    page->cmd_Read_Click();
    EXPECT_TRUE(Until([&] { return DeviceValue(page, "ctx_txtTankHeight").toDouble() == 16000; }));
    EXPECT_TRUE(page->Group(1).Created);
}

TEST_F(TankGuided, TheDcButtonsOpenTheChartBesideEachDcBox) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Open();
    for (const char* name : {"cmd_GetUpperDC0", "cmd_GetUpperDC1", "cmd_CalcUpperDC0",
                             "cmd_CalcUpperDC1", "cmd_GetVaporDC", "cmd_CalcVaporDC"})
        EXPECT_NE(page->findChild<QPushButton*>(name), nullptr) << name;
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (auto* c = qobject_cast<gdx::pages::dlg_DCChart*>(QApplication::activeModalWidget())) {
            opened = true;
            c->cmd_Cancel_Click();
        }
    });
    page->findChild<QPushButton*>("cmd_GetVaporDC")->click();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(Box("ctx_txtVaporDC")->DataModified());
}

TEST_F(TankGuided, VolumeTabCarriesTheStrappingRecordsOfTheDevice) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Open();
    ASSERT_EQ(page->StrapPoints(), 3);
    const auto lists = page->Lists(3);
    ASSERT_EQ(lists.Tags.size(), 8u);
    EXPECT_EQ(lists.Tags[0].DeviceTag, "Vol-TankGeometry");
    EXPECT_EQ(lists.Tags[1].DeviceTag, "Vol-StrapTableLength");
    EXPECT_EQ(lists.Tags[2].DeviceTag, "Vol-StrapTable.Level_0");
    EXPECT_EQ(lists.Tags[4].DeviceTag, "Vol-StrapTable.Level_2");
    EXPECT_EQ(lists.Tags[5].DeviceTag, "Vol-StrapTable.Volume_0");
    EXPECT_EQ(lists.Controls.size(), 4u);
    // Environment: the measurement mode, environment, thin layer and interface status.
    const auto env = page->Lists(2);
    ASSERT_EQ(env.Tags.size(), 4u);
    EXPECT_EQ(env.Tags[0].Controls.size(), 4u);
    EXPECT_EQ(env.Tags[3].RegisterType, 1);
}

TEST_F(TankGuided, SectionsReopenAsTheyWereLeft) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter(false));
    Open();
    EXPECT_FALSE(page->SectionOpen(0));
    EXPECT_TRUE(page->findChild<QWidget*>("fm_ProbeAdvanced")->isHidden());
    page->cmd_ProbeAdvanced_Click();
    EXPECT_TRUE(page->SectionOpen(0));
    EXPECT_FALSE(page->findChild<QWidget*>("fm_ProbeAdvanced")->isHidden());
    // Off line no group is made.
    EXPECT_FALSE(page->Group(0).Created);
    delete page.data();
    Open();
    EXPECT_TRUE(page->SectionOpen(0));
    EXPECT_FALSE(page->SectionOpen(2));
    EXPECT_FALSE(page->findChild<QWidget*>("fm_ProbeAdvanced")->isHidden());
}

TEST_F(TankGuided, MeasurementModeShowsItsFrameAndEnablesItsFields) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter(false));
    Open();
    page->SelectTab(2);
    const auto enabled = [&](const char* name) {
        return page->findChild<QObject*>(name)->property("EnableControl").toBool();
    };
    const struct {
        int mode;
        bool lower, vapor, interface;
    } modes[] = {{0, false, true, false},
                 {1, false, true, false},
                 {2, true, false, false},
                 {3, true, true, true}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        page->ctx_optMeasMode_OutputValueChange(m.mode);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(
                page->findChild<QWidget*>(QString("fm_MeasModeSelected%1").arg(k))->isHidden(),
                k != m.mode);
        EXPECT_EQ(enabled("ctx_cboLowerProductDCRange"), m.lower);
        EXPECT_EQ(enabled("ctx_txtVaporDC"), m.vapor);
        EXPECT_EQ(enabled("ctx_cboTypicalInterfaceCondition"), m.interface);
    }
    // A user-defined probe (code 0) opens its own fields and closes the process seal.
    page->SelectTab(0);
    page->ctx_cboProbeType_OutputValueChange();
    EXPECT_TRUE(enabled("ctx_txtTCL"));
    EXPECT_FALSE(enabled("ctx_cboProcessSeal"));
    EXPECT_FALSE(page->findChild<QLabel*>("pic_ProbeType")->pixmap().isNull());
    EXPECT_TRUE(questions.empty());
}

TEST_F(TankGuided, VolumeMethodShowsItsViewAndTheOffsetsKeepInStep) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter(false));
    Open();
    page->SelectTab(3);
    const auto hidden = [&](const char* name) {
        return page->findChild<QWidget*>(name)->isHidden();
    };
    const struct {
        int method;
        bool strap, ideal, l2;
    } views[] = {{2, false, true, false},
                 {4, false, true, true},
                 {1, true, false, true},
                 {0, false, false, true}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.method);
        page->ctx_optVolCalcMethod_OutputValueChange(v.method);
        EXPECT_EQ(!hidden("fm_VolumeCalcMethod_StrapTable"), v.strap);
        EXPECT_EQ(!hidden("fm_VolumeCalcMethod_Ideal"), v.ideal);
        EXPECT_EQ(!hidden("ctx_txtVolL2"), v.l2);
    }
    EXPECT_FALSE(page->findChild<QLabel*>("img_VolIdealPic")->pixmap().isNull());
    EXPECT_TRUE(questions.empty());

    Type(Box("ctx_txtVolOffset0"), "12");
    EXPECT_EQ(Box("ctx_txtVolOffset1")->property("ModifiedValue").toDouble(),
              Box("ctx_txtVolOffset0")->property("ModifiedValue").toDouble());
}

}  // namespace
}  // namespace gdx_guided_test
