// The tank page end to end: loopgate with the simulated HART transmitter, whose description
// gains the tank registers and a strapping table of four points.
#include <QClipboard>
#include <QDir>
#include <QRadioButton>
#include <QTest>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/optionbutton.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/windowplace.h"
#include "gdx/model/connect.h"
#include "gdx/pages/tank/tests/tank_fixture.h"
#include "testing/described_registers.h"
#include "testing/layout_check.h"

namespace {

using gdx::Ctx;
using gdx_tank_test::TankPage;

bool Visible(QWidget* w) {
    return !w->isHidden();
}

// Every tab shows its entries, labels and captions whole, at the page's own size and on a
// 1280x800 screen (the buttons below carry keys in this world without texts).
TEST_F(TankPage, EveryTabShowsItsControlsWhole) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    OpenTank();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tank));
    for (const QSize size : {tank->size(), QSize(1280, 800)}) {
        tank->resize(size);
        const auto grab = [&](int tab) {
            tank->grab().save(QString("%1/tank-%2x%3-%4.png")
                                  .arg(QDir::tempPath())
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(tab));
        };
        const QStringList faults = hv::testing::TabFaults(tank->tab_Form, tank->tab_Form, grab);
        EXPECT_TRUE(faults.isEmpty())
            << size.width() << "x" << size.height() << ": " << faults.join("\n").toStdString();
    }
}

TEST_F(TankPage, ReadsTheGeometryOfTheTabsOfItsFamily) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    SetSim("Sip-TankHeight_R", 12500);
    SetSim("Sip-TankShape", 2);
    OpenTank();
    // A YSL: antenna, geometry, process and volume; the KLT antenna tab is another family's.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(tank->TabShown(i)) << i;
    EXPECT_FALSE(tank->TabShown(4));
    EXPECT_EQ(tank->CurrentTab(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(tank->Group(i).Created) << i;
    EXPECT_EQ(tank->Group(2).GroupName, "frm_Tank20");
    EXPECT_EQ(tank->Group(2).GroupID, 2402);
    EXPECT_TRUE(d->fb_GetCallBackStatus("frm_Tank0"));
    EXPECT_FALSE(d->fb_GetCallBackStatus("frm_Tank10"));

    tank->tab_Form->setCurrentIndex(1);
    EXPECT_TRUE(d->fb_GetCallBackStatus("frm_Tank10"));
    EXPECT_FALSE(d->fb_GetCallBackStatus("frm_Tank0"));
    ASSERT_TRUE(Until([&] { return tank->Group(1).DataReceived; }));
    EXPECT_DOUBLE_EQ(tank->ctx_txtTankHeight->property("DeviceValue").toDouble(), 12500);
    // The horizontal cylinder's drawing, in the view the geometry panel was left in, and the
    // bottom type only for the shapes that have one; the still pipe is a KLT matter.
    EXPECT_EQ(gdx::ReadAttributes(tank->pic_TankGeometry).picture,
              "YsoldeBrask_HorizCyl_Basic.jpg");
    EXPECT_EQ(tank->lbl_PicR->y(), 152);
    EXPECT_FALSE(tank->ctx_cboTankBottomType->property("EnableControl").toBool());
    EXPECT_FALSE(Visible(tank->fm_Enablestillpipe));

    tank->tab_Form->setCurrentIndex(2);
    int n = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{
             tank->tab_Form, tank->ctx_chkFoam, tank->ctx_chkTurbulantSurface,
             tank->ctx_chkRapidLevelChanges, tank->ctx_chkSolidProduct,
             tank->ctx_cboDiElectricConstant, tank->cmd_Read})
        EXPECT_EQ(gdx::ReadAttributes(w).tabIndex.value_or(-1), n++)
            << w->objectName().toStdString();

    // A Callback of another page's group changes nothing here.
    const double height = tank->ctx_txtTankHeight->property("DeviceValue").toDouble();
    emit d->Callback(hv::Variant(), 0, 2405, 1, hv::Variant(), hv::Variant());
    EXPECT_DOUBLE_EQ(tank->ctx_txtTankHeight->property("DeviceValue").toDouble(), height);
}

TEST_F(TankPage, StoresTheShownTabsChangesAndRefusesBadEntries) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    OpenTank();
    tank->tab_Form->setCurrentIndex(1);
    ASSERT_TRUE(Until([&] { return tank->Group(1).DataReceived; }));
    tank->ctx_txtTankHeight->setProperty("ModifiedValue", 15250);  // mm
    tank->cmd_Store_Click();
    EXPECT_EQ(Value("hreg", "Sip-TankHeight_R"), 15250);
    EXPECT_TRUE(Until(
        [&] { return tank->ctx_txtTankHeight->property("DeviceValue").toDouble() == 15250; }));

    // Above the register's maximum (100 m) or no number: marked, and nothing goes to the
    // device.
    for (const char* bad : {"250", "abc"}) {
        Type(tank->ctx_txtTankHeight, bad);
        EXPECT_TRUE(tank->ctx_txtTankHeight->property("InvalidEntry").toBool()) << bad;
        tank->cmd_Store_Click();
        EXPECT_EQ(Value("hreg", "Sip-TankHeight_R"), 15250) << bad;
    }

    // The process conditions: each box its bit of the one register.
    tank->tab_Form->setCurrentIndex(2);
    ASSERT_TRUE(Until([&] { return tank->Group(2).DataReceived; }));
    tank->ctx_chkFoam->findChild<QCheckBox*>()->click();
    tank->ctx_chkSolidProduct->findChild<QCheckBox*>()->click();
    tank->cmd_Store_Click();
    EXPECT_EQ(Value("hreg", "Sip-TankEnvironment"), 8 + 16);
}

TEST_F(TankPage, VolumeMethodShowsItsFrameAndBothOffsetEntriesAgree) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    OpenTank();
    tank->tab_Form->setCurrentIndex(3);
    ASSERT_TRUE(Until([&] { return tank->Group(3).DataReceived; }));
    auto& v = *tank->fm_Volume;
    // A YSL has no bullet shapes and no minimum table length.
    EXPECT_TRUE(v.ctx_optVolCalcMethod[5]->property("DeviceTypeNotSupported").toBool());
    EXPECT_EQ(v.grd_StrapTable->TableLengthMin(), 0);
    EXPECT_EQ(v.grd_StrapTable->TableLengthMax(), gdx_tank_test::kStrapPoints);
    EXPECT_TRUE(Visible(v.fm_InterpolationMethod));

    v.ctx_optVolCalcMethod[3]->findChild<QRadioButton*>()->click();
    EXPECT_TRUE(Visible(v.fm_VolumeCalcMethod_Ideal));
    EXPECT_FALSE(Visible(v.fm_VolumeCalcMethod_StrapTable));
    EXPECT_FALSE(Visible(v.ctx_txtVolL2));
    EXPECT_EQ(gdx::ReadAttributes(v.img_VolIdealPic).picture, "VCM_VertCylinder_YsoldeBrask.jpg");
    EXPECT_FALSE(v.ctx_optVolCalcMethod[0]->property("OptionButtonValue").toBool());
    v.ctx_optVolCalcMethod[0]->findChild<QRadioButton*>()->click();
    EXPECT_FALSE(Visible(v.fm_VolumeCalcMethod_Ideal));
    EXPECT_EQ(gdx::ReadAttributes(v.img_VolIdealPic).picture, "VCM_VertCylinder_YsoldeBrask.jpg");
    v.ctx_optVolCalcMethod[1]->findChild<QRadioButton*>()->click();
    EXPECT_TRUE(Visible(v.fm_VolumeCalcMethod_StrapTable));
    tank->cmd_Store_Click();
    EXPECT_EQ(Value("hreg", "Vol-TankGeometry"), 1);

    v.ctx_txtVolOffset[1]->setProperty("ModifiedValue", 2.5);
    EXPECT_DOUBLE_EQ(v.ctx_txtVolOffset[0]->property("ModifiedValue").toDouble(), 2.5);
}

TEST_F(TankPage, StrappingTableIsEditedStoredAndReadBack) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    SetSim("Vol-StrapTableLength", 2);
    SetSim("Vol-StrapTable.Level_1", 1000);   // mm: 1 m
    SetSim("Vol-StrapTable.Volume_1", 5000);  // l: 5 m3
    OpenTank();
    tank->tab_Form->setCurrentIndex(3);
    auto& grid = *tank->fm_Volume->grd_StrapTable;
    ASSERT_TRUE(Until([&] { return tank->Group(3).DataReceived && grid.RowCount() == 2; }));
    EXPECT_FALSE(grid.WaitingForData());
    EXPECT_DOUBLE_EQ(grid.Cell(1, 2).d_Value, 5000);

    // A point added at the end, then a decreasing volume: nothing of the table is written.
    QApplication::clipboard()->setText("2\t4");
    grid.SetCurrentCell(2, 0);  // entering the last row offers an empty row below it
    ASSERT_EQ(grid.RowCount(), 3);
    grid.SetCurrentCell(3, 0);
    grid.mnu_Paste_Click();
    tank->cmd_Store_Click();
    EXPECT_TRUE(grid.InvalidEntry());
    EXPECT_EQ(Value("hreg", "Vol-StrapTableLength"), 2);
    EXPECT_EQ(Value("hreg", "Vol-StrapTable.Volume_2"), 0);

    QApplication::clipboard()->setText("7");
    grid.SetCurrentCell(3, 1);
    grid.mnu_Paste_Click();
    EXPECT_FALSE(grid.InvalidEntry());
    tank->cmd_Store_Click();
    EXPECT_EQ(Value("hreg", "Vol-StrapTableLength"), 3);
    EXPECT_EQ(Value("hreg", "Vol-StrapTable.Level_2"), 2000);
    EXPECT_EQ(Value("hreg", "Vol-StrapTable.Volume_2"), 7000);
    EXPECT_EQ(Value("hreg", "Vol-StrapTable.Volume_1"), 5000);

    // Read brings the device's table back into the grid, unmodified.
    SetSim("Vol-StrapTable.Volume_2", 8000);
    tank->cmd_Read_Click();
    ASSERT_TRUE(Until([&] { return !grid.WaitingForData() && grid.Cell(1, 3).d_Value == 8000; }));
    EXPECT_FALSE(grid.DataModified());
    // Unstored grid edits alone do not hold the page.
    grid.SetCurrentCell(1, 1);
    grid.mnu_Cut_Click();
    tank->close();
    EXPECT_TRUE(Until([&] { return tank.isNull(); }));
    EXPECT_TRUE(questions.empty());
}

// On the shipped Ysolde the strapping table is an option of the device's support word: the
// demonstration's device has it, so the method can be chosen and a table of all 20 points
// stores; a device without the option offers the method disabled and says why.
TEST_F(TankPage, OnTheShippedYsoldeTheStrappingTableIsAnOptionAndTwentyPointsStore) {
    ASSERT_NO_FATAL_FAILURE(StartShipped("ysl", "2B8"));
    ASSERT_EQ(gdx::gfl_CheckDeviceLockAndOptions(), 0);
    OpenTank();
    tank->tab_Form->setCurrentIndex(3);
    auto& v = *tank->fm_Volume;
    auto& grid = *v.grd_StrapTable;
    ASSERT_TRUE(Until([&] { return tank->Group(3).DataReceived && !grid.WaitingForData(); }));
    EXPECT_TRUE(v.ctx_optVolCalcMethod[1]->property("EnableControl").toBool());
    EXPECT_FALSE(Visible(v.img_StrapTableAvailable));
    ASSERT_EQ(grid.TableLengthMax(), 20);

    v.ctx_optVolCalcMethod[1]->findChild<QRadioButton*>()->click();
    QString rows;
    for (int k = 1; k <= 20; ++k) rows += QString("%1\t%2\r\n").arg(0.5 * k).arg(6.25 * k);
    QApplication::clipboard()->setText(rows);
    grid.SetCurrentCell(1, 0);
    grid.mnu_Paste_Click();
    tank->cmd_Store_Click();
    EXPECT_FALSE(grid.InvalidEntry());
    EXPECT_EQ(Value("hreg", "Vol-TankGeometry"), 1);
    EXPECT_EQ(Value("hreg", "Vol-StrapTableLength"), 20);
    for (int k : {0, 9, 19}) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(Value("hreg", "Vol-StrapTable.Level_" + std::to_string(k)), 0.5 * (k + 1),
                    1e-6);
        EXPECT_NEAR(Value("hreg", "Vol-StrapTable.Volume_" + std::to_string(k)), 6.25 * (k + 1),
                    1e-5);
    }
    for (const auto& q : questions) ADD_FAILURE() << q;
    delete tank.data();

    SetSim("DevInfo-DeviceSWSupport2", 0, "ireg");
    ASSERT_EQ(gdx::gfl_CheckDeviceLockAndOptions(), 0);
    OpenTank();
    tank->tab_Form->setCurrentIndex(3);
    ASSERT_TRUE(Until([&] { return tank->Group(3).DataReceived; }));
    EXPECT_FALSE(tank->fm_Volume->ctx_optVolCalcMethod[1]->property("EnableControl").toBool());
    EXPECT_TRUE(Visible(tank->fm_Volume->img_StrapTableAvailable));
    // The mark is the information picture, not a lone letter.
    EXPECT_EQ(tank->fm_Volume->img_StrapTableAvailable->text(), "");
    EXPECT_FALSE(tank->fm_Volume->img_StrapTableAvailable->pixmap().isNull());
}

// A device that already uses its strapping table shows the table beside the method choice, and
// the page grows to hold the table, its interpolation and its offsets whole.
TEST_F(TankPage, TheStrappingFrameShownOnReadFitsTheTableAndItsOffsets) {
    ASSERT_NO_FATAL_FAILURE(StartShipped("ysl", "2B8"));
    ASSERT_EQ(gdx::gfl_CheckDeviceLockAndOptions(), 0);
    SetSim("Vol-TankGeometry", 1);
    OpenTank();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tank));
    tank->tab_Form->setCurrentIndex(3);
    auto& v = *tank->fm_Volume;
    ASSERT_TRUE(Until([&] { return Visible(v.fm_VolumeCalcMethod_StrapTable); }));
    const auto faults = [&] {
        QCoreApplication::processEvents();
        return hv::testing::CutOffTexts(tank) + hv::testing::ClippedControls(tank) +
               hv::testing::SqueezedControls(tank);
    };
    // The page grows once the shown frame's layout has been handled.
    Until([&] { return faults().isEmpty(); });
    EXPECT_TRUE(faults().isEmpty()) << faults().join("\n").toStdString();
    const QRect table(v.grd_StrapTable->mapTo(tank, QPoint()), v.grd_StrapTable->size());
    for (QWidget* w : {static_cast<QWidget*>(v.ctx_txtVolOffset[0]),
                       static_cast<QWidget*>(v.ctx_txtLvlOffset)}) {
        ASSERT_TRUE(Visible(w)) << w->objectName().toStdString();
        EXPECT_FALSE(table.intersects(QRect(w->mapTo(tank, QPoint()), w->size())))
            << w->objectName().toStdString();
    }
}

// One volume of a stored table edited on the table page: Store changes that register of the
// device and no other, neither the other points nor the ones beyond the table.
TEST_F(TankPage, AStrappingPointEditedOnTheTablePageIsTheOneRegisterStored) {
    ASSERT_NO_FATAL_FAILURE(StartShipped("ysl", "2B8"));
    ASSERT_EQ(gdx::gfl_CheckDeviceLockAndOptions(), 0);
    SetSim("Vol-TankGeometry", 1);
    SetSim("Vol-StrapTableLength", 3);
    for (int k = 0; k < 3; ++k) {
        SetSim("Vol-StrapTable.Level_" + std::to_string(k), 1.0 + k);
        SetSim("Vol-StrapTable.Volume_" + std::to_string(k), 5.0 * (k + 1));
    }
    SetSim("Vol-StrapTable.Volume_5", 99);  // a leftover beyond the table
    OpenTank();
    tank->tab_Form->setCurrentIndex(3);
    auto& grid = *tank->fm_Volume->grd_StrapTable;
    ASSERT_TRUE(Until([&] { return tank->Group(3).DataReceived && grid.RowCount() == 3; }));
    ASSERT_TRUE(Until([&] { return !grid.WaitingForData(); }));
    const auto registers = hv::testing::DescribedHolding(ini / "ysl2B8.ini");
    const auto image = [&] {
        return hv::testing::HoldingImage(registers,
                                         [&](const std::string& c) { return sim->Command(c); });
    };
    const hv::testing::RegisterImage before = image();
    QApplication::clipboard()->setText("12.5");
    grid.SetCurrentCell(2, 1);
    grid.mnu_Paste_Click();
    tank->cmd_Store_Click();
    EXPECT_FALSE(grid.InvalidEntry());
    EXPECT_EQ(hv::testing::ChangedRegisters(before, image()),
              std::vector<std::string>{"Vol-StrapTable.Volume_1"});
    EXPECT_NEAR(Value("hreg", "Vol-StrapTable.Volume_1"), 12.5, 1e-5);
    for (const auto& q : questions) ADD_FAILURE() << q;
}

// A table the device refuses to store: the grid shows the device's values again with the
// refused row marked, says so, and no longer waits for a read.
TEST_F(TankPage, StrappingTableTheDeviceRefusesShowsItsValuesBackMarked) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    SetSim("Vol-StrapTableLength", 2);
    SetSim("Vol-StrapTable.Level_1", 1000);
    SetSim("Vol-StrapTable.Volume_1", 5000);
    OpenTank();
    tank->tab_Form->setCurrentIndex(3);
    auto& grid = *tank->fm_Volume->grd_StrapTable;
    ASSERT_TRUE(Until([&] { return tank->Group(3).DataReceived && grid.RowCount() == 2; }));
    const auto marked = [&](int row) {
        return grid.grd_Table->item(row - 1, 0)->background() != QBrush();
    };
    QApplication::clipboard()->setText("9");
    grid.SetCurrentCell(2, 1);
    grid.mnu_Paste_Click();
    ASSERT_TRUE(grid.DataModified());
    ASSERT_EQ(sim->Command("writeprotect on"), "ok\n");
    questions.clear();
    tank->cmd_Store_Click();
    EXPECT_EQ(Value("hreg", "Vol-StrapTable.Volume_1"), 5000);
    EXPECT_FALSE(grid.WaitingForData());
    EXPECT_FALSE(grid.DataModified());
    EXPECT_TRUE(grid.Cell(1, 2).b_CFail);
    EXPECT_EQ(grid.CellText(1, 2), "5.000");
    EXPECT_TRUE(marked(2));
    EXPECT_FALSE(marked(1));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "APPID_STRAPTABLE_STOREREFUSED");

    // Stored again once the device takes it: the value arrives and the mark goes.
    ASSERT_EQ(sim->Command("writeprotect off"), "ok\n");
    grid.SetCurrentCell(2, 1);
    grid.mnu_Paste_Click();
    tank->cmd_Store_Click();
    EXPECT_EQ(Value("hreg", "Vol-StrapTable.Volume_1"), 9000);
    EXPECT_TRUE(Until([&] { return !grid.Cell(1, 2).b_CFail && !marked(2); }));
    EXPECT_EQ(questions.size(), 1u);
}

TEST_F(TankPage, KeltSeesItsAntennaTabAndTheStillPipe) {
    type = "klt";
    registers = gdx_tank_test::TankRegisters() + gdx_tank_test::kTankSections;
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    OpenTank();
    EXPECT_FALSE(tank->TabShown(0));
    for (int i = 1; i < 5; ++i) EXPECT_TRUE(tank->TabShown(i)) << i;
    EXPECT_EQ(tank->CurrentTab(), 1);
    EXPECT_TRUE(Visible(tank->fm_Enablestillpipe));
    EXPECT_EQ(tank->fm_Volume->grd_StrapTable->TableLengthMin(), 2);
    EXPECT_FALSE(
        tank->fm_Volume->ctx_optVolCalcMethod[5]->property("DeviceTypeNotSupported").toBool());
    ASSERT_TRUE(Until([&] { return tank->Group(1).DataReceived; }));

    // Still-pipe measurement switches the pipe diameter and both drawings at once.
    tank->ctx_chkEnablePipeMeas->findChild<QCheckBox*>()->click();
    EXPECT_TRUE(tank->ctx_txtPipeDiameter->property("EnableControl").toBool());
    EXPECT_EQ(gdx::ReadAttributes(tank->pic_TankGeometry).picture, "Kelt_TankPipe_Basic.jpg");
    EXPECT_EQ(gdx::ReadAttributes(tank->pic_Antenna2).picture, "Kelt_Antenna-Pipe.jpg");
    tank->ctx_chkEnablePipeMeas->findChild<QCheckBox*>()->click();
    EXPECT_FALSE(tank->ctx_txtPipeDiameter->property("EnableControl").toBool());
    tank->cmd_Store_Click();
    EXPECT_EQ(Value("hreg", "Sip-Config"), 0);
}

TEST_F(TankPage, AdvancedPanelsAreRememberedFromOneOpeningToTheNext) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    OpenTank();
    tank->tab_Form->setCurrentIndex(1);
    ASSERT_TRUE(Until([&] { return tank->Group(1).DataReceived; }));
    EXPECT_FALSE(tank->b_AdvStateGeometry);
    EXPECT_FALSE(Visible(tank->fm_GeomAdvanced));
    EXPECT_EQ(tank->cmd_GeomAdvanced->text(), gdx::AppQ("APPID_CMDADVANCED"));
    tank->cmd_GeomAdvanced->click();
    EXPECT_TRUE(Visible(tank->fm_GeomAdvanced));
    EXPECT_EQ(gdx::ReadAttributes(tank->pic_TankGeometry).picture,
              "YsoldeBrask_VertCyl-Flat_Advanced.jpg");
    EXPECT_TRUE(Visible(tank->lbl_PicG));
    tank->close();
    ASSERT_TRUE(Until([&] { return tank.isNull(); }));
    EXPECT_EQ(gdx::TextOf(gdx::s_LoadExtraWindowSetting("frm_Tank", "AdvStateGeometry",
                                                        gdx::RegValue(std::int32_t(0)))),
              "1");

    OpenTank();
    EXPECT_TRUE(tank->b_AdvStateGeometry);
    EXPECT_TRUE(Visible(tank->fm_GeomAdvanced));
    EXPECT_FALSE(Visible(tank->fm_AntennaAdvanced));
    EXPECT_EQ(tank->cmd_GeomAdvanced->text(), gdx::AppQ("APPID_CMDBASIC"));
}

// The drawings by antenna type and tank shape, as pure rules.
TEST(TankPictures, AntennaAndTankDrawingsFollowTheirTables) {
    using gdx::pages::KeltAntenna;
    using gdx::pages::TankPictureOf;
    using gdx::pages::YsoldeBraskAntenna;
    EXPECT_EQ(YsoldeBraskAntenna(0).file, "Antenna-Userdefined.jpg");
    EXPECT_TRUE(YsoldeBraskAntenna(0).connectionLength);
    const auto three = YsoldeBraskAntenna(3);
    EXPECT_EQ(three.file, "Antenna-Userdefined.jpg");
    EXPECT_TRUE(three.pipeDiameter && three.pipeMark && !three.connectionLength);
    EXPECT_EQ(YsoldeBraskAntenna(18).holdOffTop, 108);
    EXPECT_EQ(YsoldeBraskAntenna(28).file, "Antenna-PipeArrayHatched.jpg");
    EXPECT_EQ(KeltAntenna(33).file, "Antenna-Cone.jpg");
    EXPECT_EQ(KeltAntenna(21).holdOffTop, 92);
    EXPECT_FALSE(KeltAntenna(20).connectionLength);

    struct Case {
        const char* type;
        bool pipe;
        int t, u;
        bool advanced;
        const char* file;  // nullptr: the drawing stays
        int r, c;
    } cases[] = {
        {"ysl", false, 0, 4, false, "YsoldeBrask_VertCyl-Flat_Basic.jpg", 170, 272},
        {"klt", false, 1, 4, true, "Kelt_VertCyl-Inclined_Advanced.jpg", 160, 276},
        {"BSK", false, 4, 2, false, "YsoldeBrask_Cubical-Dome_Basic.jpg", 170, 272},
        {"klt", true, 3, 0, true, "Kelt_TankPipe_Advanced.jpg", 157, 272},
        {"ysl", true, 3, 0, true, "YsoldeBrask_Spherical_Advanced.jpg", 160, 267},
        {"vrn", false, 0, 0, false, "_VertCyl-Flat_Basic.jpg", 170, 272},
        {"ysl", false, 5, 0, false, nullptr, 0, 0},
        {"ysl", false, 1, 5, false, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        const auto p = TankPictureOf(c.type, c.pipe, c.t, c.u, c.advanced);
        ASSERT_EQ(p.has_value(), c.file != nullptr) << c.type << c.t << c.u;
        if (!p) continue;
        EXPECT_EQ(p->file, c.file);
        EXPECT_EQ(p->rTop, c.r) << c.file;
        EXPECT_EQ(p->cTop, c.c) << c.file;
    }
}

TEST(VolumeMethods, EachShapeHasItsFrameDrawingAndDimensions) {
    using gdx::pages::VolumeMethodView;
    using gdx::pages::VolumeMethodViewOf;
    struct Case {
        int index;
        const char* type;
        VolumeMethodView::Frame frame;
        const char* picture;
        bool l2;
    } cases[] = {{0, "ysl", VolumeMethodView::None, "", true},
                 {1, "klt", VolumeMethodView::StrapTable, "", true},
                 {2, "klt", VolumeMethodView::Ideal, "VCM_Spherical", false},
                 {3, "BSK", VolumeMethodView::Ideal, "VCM_VertCylinder_YsoldeBrask", false},
                 {3, "klt", VolumeMethodView::Ideal, "VCM_VertCylinder", true},
                 {4, "ysl", VolumeMethodView::Ideal, "VCM_HorizCylinder", true},
                 {5, "klt", VolumeMethodView::Ideal, "VCM_VertBullet", true},
                 {6, "klt", VolumeMethodView::Ideal, "VCM_HorizBullet", true}};
    for (const Case& c : cases) {
        const VolumeMethodView v = VolumeMethodViewOf(c.index, c.type);
        EXPECT_EQ(v.frame, c.frame) << c.index << c.type;
        EXPECT_EQ(v.picture, c.picture) << c.index << c.type;
        EXPECT_EQ(v.showL2, c.l2) << c.index << c.type;
    }
}

}  // namespace
