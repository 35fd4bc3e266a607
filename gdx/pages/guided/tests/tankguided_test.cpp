// The guided-wave tank page on the simulated transmitter: its four read groups, the values
// it reads, a stored value that reaches the device, the hold-off the device uses, the
// strapping records and the sections' saved state.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <array>

#include <QClipboard>
#include <QDir>

#include "controls/widgetpack/optionbutton.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/model/connect.h"
#include "gdx/pages/guided/tankguided.h"
#include "gdx/pages/guided/tests/guided_fixture.h"
#include "gdx/pages/tank/dccalc.h"
#include "gdx/pages/tank/dcchart.h"
#include "gdx/pages/tank/strappingtable.h"
#include "testing/layout_check.h"

namespace gdx_guided_test {
namespace {

using gdx::pages::frm_TankGuided;

// A value as a float register gives it back, against the number it was set to.
bool Near(const QVariant& v, double want) {
    return std::abs(v.toDouble() - want) < 1e-5;
}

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
    // In the metres of the description; the page shows the millimetres of the settings.
    SetValue("hreg", "Sip-TankHeight_R", 12);
    SetValue("hreg", "Sip-HoldOffDist", 0.3);
    SetValue("ireg", "MeasInfo-UsedHoldOffDist", 0.45);
    Open();
    // An online load creates the four groups; the Probe tab is shown.
    for (int t = 0; t < 4; ++t) {
        EXPECT_TRUE(page->Group(t).Created) << t;
        EXPECT_EQ(page->Group(t).GroupName, "frm_TankGuided" + std::to_string(t * 10));
        EXPECT_EQ(page->Group(t).GroupID, 2200 + t);
    }
    EXPECT_EQ(page->CurrentTab(), 0);
    // The hold-off box shows the distance the device uses.
    ASSERT_TRUE(Until([&] { return Near(DeviceValue(page, "ctx_txtHoldOff"), 0.45); }));
    // The geometry picture of the mounting type loaded: no failure reported.
    EXPECT_TRUE(questions.empty());

    page->SelectTab(1);
    ASSERT_TRUE(Until([&] { return Near(DeviceValue(page, "ctx_txtTankHeight"), 12); }));
    Type(Box("ctx_txtTankHeight"), "15000");
    ASSERT_TRUE(Box("ctx_txtTankHeight")->DataModified());
    page->cmd_Store_Click();
    EXPECT_TRUE(Until([&] { return Value("hreg", "Sip-TankHeight_R") == 15; }));
    // Read makes the group anew: the device's value shows, no longer an edit.
    SetValue("hreg", "Sip-TankHeight_R", 16);
    page->cmd_Read_Click();
    EXPECT_TRUE(Until([&] { return Near(DeviceValue(page, "ctx_txtTankHeight"), 16); }));
    EXPECT_TRUE(page->Group(1).Created);
}

// A bridle's inner diameter is a choice from the Vorn's list: the list shows what the device
// holds, and the diameter chosen reaches the device.
TEST_F(TankGuided, TheInnerDiameterIsChosenFromTheDevicesListAndStored) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    SetValue("hreg", "Sip-MountingType", 1);  // bridle
    SetValue("hreg", "Sip-PipeDiameter", 2);
    Open();
    page->SelectTab(1);
    QObject* diameter = page->findChild<QObject*>("ctx_cboInnerDiameter");
    ASSERT_FALSE(diameter->property("DeviceTagNotFound").toBool());
    ASSERT_TRUE(Until([&] { return diameter->property("DeviceValue").toInt() == 2; }));
    auto* list = diameter->findChild<QComboBox*>();
    ASSERT_EQ(list->count(), 6);
    EXPECT_EQ(list->currentText(), "3 in");
    EXPECT_TRUE(diameter->property("EnableControl").toBool());
    diameter->setProperty("ModifiedValue", 3);
    page->cmd_Store_Click();
    EXPECT_TRUE(Until([&] { return Value("hreg", "Sip-PipeDiameter") == 3; }));
    EXPECT_TRUE(questions.empty());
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

// Tab reaches the buttons beside each DC box after their box, and the strapping table between
// the two volume offsets.
TEST_F(TankGuided, TheKeyboardReachesTheDcButtonsAndTheTable) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Open();
    const auto index = [&](const char* name) {
        QWidget* w = page->findChild<QWidget*>(name);
        return w && gdx::TabStop(w) ? gdx::ReadAttributes(w).tabIndex.value_or(-1) : -1;
    };
    page->SelectTab(2);
    for (const auto& row :
         {std::array<const char*, 3>{"ctx_txtVaporDC", "cmd_GetVaporDC", "cmd_CalcVaporDC"},
          {"ctx_txtUpperDC0", "cmd_GetUpperDC0", "cmd_CalcUpperDC0"},
          {"ctx_txtUpperDC1", "cmd_GetUpperDC1", "cmd_CalcUpperDC1"}}) {
        EXPECT_GE(index(row[0]), 0) << row[0];
        EXPECT_EQ(index(row[1]), index(row[0]) + 1) << row[1];
        EXPECT_EQ(index(row[2]), index(row[0]) + 2) << row[2];
    }
    page->SelectTab(3);
    auto* table = page->findChild<gdx::pages::grd_ctlStrapTable*>()->grd_Table;
    ASSERT_TRUE(gdx::TabStop(table));
    EXPECT_EQ(gdx::ReadAttributes(table).tabIndex.value_or(-1), index("ctx_txtVolOffset0") + 1);
    EXPECT_EQ(index("ctx_txtVolOffset1"), index("ctx_txtVolOffset0") + 2);
}

TEST_F(TankGuided, VolumeTabCarriesTheStrappingRecordsOfTheDevice) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Open();
    ASSERT_EQ(page->StrapPoints(), 20);
    const auto lists = page->Lists(3);
    ASSERT_EQ(lists.Tags.size(), 42u);
    EXPECT_EQ(lists.Tags[0].DeviceTag, "Vol-TankGeometry");
    EXPECT_EQ(lists.Tags[1].DeviceTag, "Vol-StrapTableLength");
    EXPECT_EQ(lists.Tags[2].DeviceTag, "Vol-StrapTable.Level_0");
    EXPECT_EQ(lists.Tags[21].DeviceTag, "Vol-StrapTable.Level_19");
    EXPECT_EQ(lists.Tags[22].DeviceTag, "Vol-StrapTable.Volume_0");
    EXPECT_EQ(lists.Controls.size(), 4u);
    // Environment: the measurement mode, environment, thin layer and interface status.
    const auto env = page->Lists(2);
    ASSERT_EQ(env.Tags.size(), 4u);
    EXPECT_EQ(env.Tags[0].Controls.size(), 4u);
    EXPECT_EQ(env.Tags[3].RegisterType, 1);
}

// The strapping table of three points in the volume tab's grid: read from the device in the
// display units, edited and stored point by point, refused points shown back, and an invalid
// table not written while the rest of the tab is.
TEST_F(TankGuided, StrappingTableIsReadEditedAndStoredThroughTheGrid) {
    Ctx().o_AppSettings->LengthUnit(1);   // m
    Ctx().o_AppSettings->VolumeUnit(20);  // m3
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    SetValue("hreg", "Vol-StrapTableLength", 2);
    SetValue("hreg", "Vol-StrapTable.Level_0", 0.5);
    SetValue("hreg", "Vol-StrapTable.Volume_0", 1);
    SetValue("hreg", "Vol-StrapTable.Level_1", 1.5);
    SetValue("hreg", "Vol-StrapTable.Volume_1", 4);
    Open();
    auto& grid = *page->grd_StrapTable;
    EXPECT_EQ(grid.TableLengthMax(), 20);
    page->SelectTab(3);
    ASSERT_TRUE(Until([&] { return page->Group(3).DataReceived && grid.RowCount() == 2; }));
    EXPECT_FALSE(grid.WaitingForData());
    page->ctx_optVolCalcMethod_OutputValueChange(1);
    EXPECT_TRUE(grid.isVisible());
    EXPECT_EQ(grid.CellText(0, 2), "1.500");
    EXPECT_EQ(grid.CellText(1, 2), "4.000");

    // A third point pasted below the last: the length and the point reach the device, the
    // untouched points are not written again.
    SetValue("hreg", "Vol-StrapTable.Volume_0", 2);
    QApplication::clipboard()->setText("2\t6");
    grid.SetCurrentCell(2, 0);
    ASSERT_EQ(grid.RowCount(), 3);
    grid.SetCurrentCell(3, 0);
    grid.mnu_Paste_Click();
    page->cmd_Store_Click();
    EXPECT_TRUE(Until([&] { return Value("hreg", "Vol-StrapTable.Volume_2") == 6; }));
    EXPECT_EQ(Value("hreg", "Vol-StrapTableLength"), 3);
    EXPECT_EQ(Value("hreg", "Vol-StrapTable.Level_2"), 2);
    EXPECT_EQ(Value("hreg", "Vol-StrapTable.Volume_0"), 2);
    page->cmd_Read_Click();
    ASSERT_TRUE(Until([&] { return grid.CellText(1, 1) == "2.000"; }));
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_FALSE(grid.DataModified());

    // A decreasing level is refused by the grid: nothing of the table is written.
    QApplication::clipboard()->setText("1");
    grid.SetCurrentCell(3, 0);
    grid.mnu_Paste_Click();
    page->cmd_Store_Click();
    EXPECT_TRUE(grid.InvalidEntry());
    EXPECT_FALSE(grid.WaitingForData());
    EXPECT_EQ(Value("hreg", "Vol-StrapTable.Level_2"), 2);

    // The device refuses the store: the device's value shows again, marked, and is told.
    QApplication::clipboard()->setText("3");
    grid.SetCurrentCell(3, 0);
    grid.mnu_Paste_Click();
    ASSERT_FALSE(grid.InvalidEntry());
    ASSERT_EQ(sim->Command("writeprotect on"), "ok\n");
    questions.clear();
    page->cmd_Store_Click();
    EXPECT_EQ(Value("hreg", "Vol-StrapTable.Level_2"), 2);
    EXPECT_TRUE(grid.Cell(0, 3).b_CFail);
    EXPECT_EQ(grid.CellText(0, 3), "2.000");
    EXPECT_FALSE(grid.WaitingForData());
    EXPECT_EQ(questions, std::vector<std::string>{"APPID_STRAPTABLE_STOREREFUSED"})
        << grid.StatusText();
    ASSERT_EQ(sim->Command("writeprotect off"), "ok\n");
}

TEST_F(TankGuided, TheProbePicturesNameTheirDistances) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Open();
    for (const auto& [label, text] : {std::pair{"lbl_picProbeLength", "Probe Length"},
                                      std::pair{"lbl_picHoldOff", "Hold Off Dist"},
                                      std::pair{"lbl_picProbeAngle", "Probe Angle"}}) {
        auto* l = page->findChild<QLabel*>(label);
        ASSERT_TRUE(l) << label;
        EXPECT_EQ(l->text().toStdString(), text) << label;
    }
}

// The marks on the probe picture follow the distances the page read: the hold-off above the
// probe end, never on it, however close the two distances are.
TEST_F(TankGuided, TheProbeMarksStandApartWhereTheirDistancesLie) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Open();
    auto* holdOff = page->findChild<QLabel*>("lbl_picHoldOff");
    auto* length = page->findChild<QLabel*>("lbl_picProbeLength");
    struct Case {
        double probe, holdOff;
    };
    int shortHoldOffY = 0;
    // In metres.
    for (const Case c : {Case{2, 1.99}, Case{2, 0}, Case{6, 0.3}, Case{6, 5.8}}) {
        SetValue("hreg", "DefaultProtected-ProbeLength", c.probe);
        SetValue("hreg", "Sip-HoldOffDist", c.holdOff);
        SetValue("ireg", "MeasInfo-UsedHoldOffDist", c.holdOff);
        page->cmd_Read_Click();
        ASSERT_TRUE(Until([&] {
            return Near(DeviceValue(page, "ctx_txtProbeLength"), c.probe) &&
                   Near(DeviceValue(page, "ctx_txtHoldOff"), c.holdOff);
        })) << c.probe
            << " " << c.holdOff;
        QCoreApplication::processEvents();
        const std::string at = std::to_string(c.probe) + "/" + std::to_string(c.holdOff);
        EXPECT_FALSE(holdOff->geometry().intersects(length->geometry())) << at;
        EXPECT_LT(holdOff->y(), length->y()) << at;
        for (const QLabel* mark : {holdOff, length})
            EXPECT_TRUE(mark->parentWidget()->rect().contains(mark->geometry()))
                << at << " " << mark->objectName().toStdString();
        EXPECT_GE(holdOff->y(), 0) << at;
        if (c.holdOff == 0.3) shortHoldOffY = holdOff->y();
        if (c.holdOff == 5.8) {
            EXPECT_GT(holdOff->y(), shortHoldOffY) << at;
        }
    }
}

// The probe tab with its advanced section open: the drawing at a size its marks can be read
// against, no row or frame over it, its marks on it and clear of each other, and every row whole.
TEST_F(TankGuided, TheProbeTabShowsItsDrawingClearOfItsRows) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    auto* tab = page->tab_Form->widget(0);
    auto* picture = page->findChild<QLabel*>("pic_ProbeType");
    auto* frame = page->findChild<QWidget*>("fm_ProbeAdvanced");
    ASSERT_TRUE(tab && picture && frame);
    page->tab_Form->setCurrentIndex(0);
    if (!frame->isVisible()) page->cmd_ProbeAdvanced_Click();
    page->ctx_cboProbeType_OutputValueChange();
    QCoreApplication::processEvents();
    page->grab().save(QDir::tempPath() + "/tankguided-probe.png");
    const int line = picture->fontMetrics().lineSpacing();
    EXPECT_GE(picture->height(), 12 * line);
    EXPECT_GE(picture->pixmap().height(), 12 * line);
    const QRect drawing(picture->mapTo(tab, QPoint(0, 0)), picture->size());
    for (QWidget* parent : {tab, frame})
        for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w == picture || w->isAncestorOf(picture) || !w->isVisibleTo(tab)) continue;
            const QRect at(w->mapTo(tab, QPoint(0, 0)), w->size());
            EXPECT_FALSE(at.intersects(drawing))
                << w->objectName().toStdString() << " lies on the drawing";
        }
    for (const char* mark : {"lbl_picHoldOff", "lbl_picProbeLength"}) {
        const QLabel* l = picture->findChild<QLabel*>(mark);
        ASSERT_TRUE(l) << mark;
        EXPECT_TRUE(picture->rect().contains(l->geometry())) << mark;
    }
    const QStringList faults = hv::testing::CutOffTexts(page->tab_Form) +
                               hv::testing::ClippedControls(page->tab_Form) +
                               hv::testing::SqueezedControls(page->tab_Form);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

// The demonstration's Vorn with its strapping table in use: every tab shows its rows whole, the
// volume methods' captions too, and the table beside them.
// Every tab of the page shows its rows whole and apart, its advanced sections open, on the
// demonstration's Vorn of version `v`.
class TankGuidedLayout : public TankGuided, public ::testing::WithParamInterface<const char*> {};

TEST_P(TankGuidedLayout, EveryTabShowsItsRowsWhole) {
    version = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    ASSERT_EQ(gdx::gfl_CheckDeviceLockAndOptions(), 0);
    ASSERT_NO_FATAL_FAILURE(SetValue("hreg", "Vol-TankGeometry", 1));
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    if (!page->SectionOpen(0)) page->cmd_ProbeAdvanced_Click();
    if (!page->SectionOpen(1)) page->cmd_GeometryAdvanced_Click();
    if (!page->SectionOpen(2)) page->cmd_EnvironmentAdvanced_Click();
    page->tab_Form->setCurrentIndex(3);
    auto* strap = page->findChild<QWidget*>("fm_VolumeCalcMethod_StrapTable");
    ASSERT_TRUE(strap);
    ASSERT_TRUE(Until([&] { return strap->isVisible(); }));
    const auto grab = [&](int tab) {
        page->grab().save(
            QString("%1/tankguided-%2-%3.png").arg(QDir::tempPath()).arg(GetParam()).arg(tab));
    };
    // The device tells no thin-layer detection, as the demonstration's does: the notice shows
    // and is judged with the rest.
    if (version == std::string("2L0")) {
        auto* notice = page->findChild<QWidget*>("lbl_TLDNotSupported");
        ASSERT_TRUE(notice);
        page->tab_Form->setCurrentIndex(2);
        EXPECT_TRUE(Until([&] { return notice->isVisible(); }));
        page->tab_Form->setCurrentIndex(3);
    }
    // The buttons below carry keys in this world without texts.
    const QStringList faults = hv::testing::TabFaults(page->tab_Form, page->tab_Form, grab);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    // The environment tab's frames stand one under the other.
    page->tab_Form->setCurrentIndex(2);
    std::vector<QWidget*> frames;
    for (const char* name :
         {"fm_MeasMode", "fm_ProcessCond", "fm_MeasModeSelected0", "fm_EnvironmentAdvanced"}) {
        frames.push_back(page->findChild<QWidget*>(name));
        ASSERT_TRUE(frames.back() && frames.back()->isVisibleTo(page)) << name;
    }
    for (std::size_t k = 1; k < frames.size(); ++k)
        EXPECT_GE(frames[k]->y(), frames[k - 1]->geometry().bottom())
            << frames[k]->objectName().toStdString() << " lies over "
            << frames[k - 1]->objectName().toStdString();
}

// The latest, and 2A0, whose environment tab closes the gap of the interface condition it lacks.
INSTANTIATE_TEST_SUITE_P(DemonstrationVorns, TankGuidedLayout, ::testing::Values("2L0", "2A0"));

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

// The mode the device reads holds its rule as a chosen one does: liquid level locks the lower
// product's range and the interface condition.
TEST_F(TankGuided, TheModeReadFromTheDeviceEnablesItsFields) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    ASSERT_NO_FATAL_FAILURE(SetValue("hreg", "Sip-MeasMode", 0));
    Open();
    page->SelectTab(2);
    ASSERT_TRUE(Until([&] { return page->Group(2).DataReceived; }));
    QCoreApplication::processEvents();
    const auto enabled = [&](const char* name) {
        return page->findChild<QObject*>(name)->property("EnableControl").toBool();
    };
    EXPECT_FALSE(enabled("ctx_cboLowerProductDCRange"));
    EXPECT_TRUE(enabled("ctx_txtVaporDC"));
    EXPECT_FALSE(enabled("ctx_cboTypicalInterfaceCondition"));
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
        for (const char* b : {"cmd_GetVaporDC", "cmd_CalcVaporDC"})
            EXPECT_EQ(page->findChild<QPushButton*>(b)->isEnabled(), m.vapor) << b;
        EXPECT_EQ(enabled("ctx_cboTypicalInterfaceCondition"), m.interface);
    }
    for (const char* picture : {"img_MeasModeLiquid", "img_MeasModeSolid", "img_MeasModeSubmerged",
                                "img_MeasModeLevelInterface"})
        EXPECT_FALSE(page->findChild<QLabel*>(picture)->pixmap().isNull()) << picture;
    // Off line the calculators have no layer thickness to read.
    for (const char* calc : {"cmd_CalcUpperDC0", "cmd_CalcUpperDC1"})
        EXPECT_FALSE(page->findChild<QPushButton*>(calc)->isEnabled()) << calc;
    // The mark of a mode the device cannot do says so.
    page->findChild<QAbstractButton*>("img_MeasModeNotSupported2")->click();
    EXPECT_EQ(questions,
              std::vector<std::string>{"APPID_FRMTANKGUIDED_IMGMEASMODEUNSUPPORTED_INFOMSG"});
    questions.clear();
    // A user-defined probe (code 0) opens its own fields and closes the process seal.
    page->SelectTab(0);
    page->findChild<QObject*>("ctx_cboProbeType")->setProperty("ModifiedValue", 0);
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

// The upper-product DC from the chart reaches the device with Store; the calculator reads the
// layer of the stored measurement mode, so a changed mode is stored first and opens nothing.
TEST_F(TankGuided, TheUpperProductDcComesFromTheChartOrTheCalculatorOfTheStoredMode) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Open();
    page->SelectTab(2);
    ASSERT_TRUE(Until([&] { return DeviceValue(page, "ctx_txtUpperDC0").toDouble() == 2; }));
    gdx::test::NextModal next;
    next.Arm([](QWidget* w) {
        if (auto* chart = qobject_cast<gdx::pages::dlg_DCChart*>(w)) {
            chart->txt_DC->setText("12.5");
            chart->cmd_OK_Click();
        }
    });
    page->findChild<QPushButton*>("cmd_GetUpperDC0")->click();
    EXPECT_EQ(next.opened, "gdx::pages::dlg_DCChart");
    EXPECT_DOUBLE_EQ(Box("ctx_txtUpperDC0")->OutputValue().toDouble(), 12.5);
    ASSERT_TRUE(Box("ctx_txtUpperDC0")->DataModified());
    page->cmd_Store_Click();
    EXPECT_TRUE(Until([&] { return Value("hreg", "Sip-UpperProductDC") == 12.5; }));

    // The calculator on the stored mode; Cancel takes nothing.
    next.Arm([](QWidget* w) {
        if (auto* calc = qobject_cast<gdx::pages::dlg_DCCalc*>(w)) calc->cmd_Cancel_Click();
    });
    page->findChild<QPushButton*>("cmd_CalcUpperDC0")->click();
    EXPECT_EQ(next.opened, "gdx::pages::dlg_DCCalc");
    EXPECT_TRUE(questions.empty());

    // A mode chosen and not stored: the question, answered No, and no calculator.
    auto modes = page->findChildren<hv::widgetpack::ctx_GDXOptionButton*>("ctx_optMeasMode");
    ASSERT_EQ(modes.size(), 4);
    for (auto* m : modes)
        if (!m->OptionButtonValue()) {
            m->findChild<QRadioButton*>()->click();
            break;
        }
    answer = gdx::kAnswerNo;
    next.Arm([](QWidget* w) { w->close(); });
    page->findChild<QPushButton*>("cmd_CalcUpperDC1")->click();
    ASSERT_TRUE(Until([&] { return next.fired; }));
    EXPECT_TRUE(next.opened.isEmpty()) << next.opened.toStdString();
    EXPECT_EQ(questions, std::vector<std::string>{"APPID_FRMTANKGUIDED_MSGSAVEMEASMODE"});
    EXPECT_EQ(Value("hreg", "Sip-MeasMode"), 0);
}

}  // namespace
}  // namespace gdx_guided_test
