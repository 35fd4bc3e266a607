// The device display on the simulated guided-wave transmitter: live values and the tank
// drawing follow the simulator, the level tab's layout follows the measurement mode, the
// output source is named, the tabs and lists follow the device's options, and the reset of
// the signal-quality history reaches the device.
#include "gdx/pages/guided/tankdisp.h"

#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <map>

#include "gdx/core/context.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/pages/guided/formparts.h"
#include "gdx/pages/guided/infocontrols.h"
#include "gdx/pages/guided/tests/guided_fixture.h"
#include "platform/forms/units.h"

// fontconfig, which Qt's offscreen widgets load, keeps allocations of its own to the end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

namespace gdx_guided_test {
namespace {

using gdx::pages::frm_TankDisp;
using gdx::pages::guided::LeftTwips;

class TankDisplay : public GuidedDevice {
protected:
    void TearDown() override {
        if (disp) delete disp.data();
        GuidedDevice::TearDown();
    }
    void Open() {
        disp = new frm_TankDisp;
        disp->Form_Load();
        disp->show();
    }
    double Shown(const char* control) { return DeviceValue(disp, control).toDouble(); }
    bool Hidden(const char* control) { return disp->findChild<QWidget*>(control)->isHidden(); }
    QPointer<frm_TankDisp> disp;
};

TEST_F(TankDisplay, ShowsLiveLevelsAndTheTankFollowsTheSimulator) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    // The simulated level stands at 5 m of its 20 m tank.
    sim->Command("ramp 5 5 60");
    SetValue("ireg", "AOutInfo-PercentOfRangeAout0", 40);
    d->SetAOut1Available(true);
    Open();
    ASSERT_TRUE(disp->Group().Created);
    EXPECT_EQ(disp->Group().GroupID, 84);
    EXPECT_EQ(disp->Group().GroupName, "DISP1");
    ASSERT_TRUE(Until([&] { return Shown("ctx_txtLevel") == 50000; }));  // 0.1 mm
    // A quarter full: the product picture and the leaders at the tank's connectors.
    EXPECT_FLOAT_EQ(disp->ctl_Tank1->TankHeight(), 20000);
    EXPECT_EQ(disp->ctl_Tank1->picProduct().Top, 4059);
    EXPECT_EQ(disp->Leader("lin_Level2").Y1, 120 + disp->ctl_Tank1->ConnectorLevel());
    EXPECT_EQ(disp->Leader("lin_Level3").Y2, 120 + disp->ctl_Tank1->ConnectorLevel());
    EXPECT_EQ(disp->Leader("lin_Ullage2").Y2, 120 + disp->ctl_Tank1->ConnectorDistance());
    ASSERT_TRUE(Until([&] { return disp->ctl_AOutBargraph1->lbl_Percent()->text() == "40.00%"; }));

    sim->Command("ramp 8 8 60");
    ASSERT_TRUE(Until([&] { return disp->ctl_Tank1->Level() == 8000; }));
    EXPECT_FLOAT_EQ(disp->ctl_Tank1->TankHeight(), 20000);
    EXPECT_EQ(disp->ctl_Tank1->picProduct().Height, 1666);
    EXPECT_TRUE(Hidden("ctx_txtInterfaceLevel"));

    // Closing removes the group at the device.
    disp->close();
    EXPECT_TRUE(Until([&] { return disp.isNull(); }));
    EXPECT_FALSE(d->fb_GetCallBackStatus("DISP1"));
}

// The server reads holding registers slowly: each mode is set before the display opens.
TEST_F(TankDisplay, LevelTabFollowsTheMeasurementMode) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    // Level and interface both stand at 5 m of the 20 m tank.
    sim->Command("ramp 5 5 60");
    const auto open = [&](int mode) {
        if (disp) delete disp.data();
        SetValue("hreg", "Sip-MeasMode", mode);
        Open();
        return Until([&] {
            return disp->LastMeasurementMode() == mode && disp->ctl_Tank1->Level() == 5000;
        });
    };
    // The first mode, 0, lays the tab out once: the interface side hidden.
    ASSERT_TRUE(open(0));
    EXPECT_TRUE(Hidden("ctx_txtInterfaceLevel"));
    EXPECT_FALSE(Hidden("ctx_txtLevel"));
    EXPECT_FALSE(disp->LeaderShown("lin_InterfaceLevel2"));
    EXPECT_EQ(LeftTwips(disp->findChild<QWidget*>("ctx_txtInterfaceLevel")), 8160);
    EXPECT_FLOAT_EQ(disp->ctl_Tank1->TankHeight(), 20000);
    EXPECT_EQ(disp->ctl_Tank1->MeasurementMode(), 1);

    // Interface measurement: both columns, the interface leaders, a two-product tank.
    ASSERT_TRUE(open(1));
    EXPECT_FALSE(Hidden("ctx_txtInterfaceLevel"));
    EXPECT_TRUE(disp->LeaderShown("lin_InterfaceLevel2"));
    EXPECT_TRUE(disp->LeaderShown("shp_dotThick"));
    EXPECT_EQ(disp->ctl_Tank1->MeasurementMode(), 2);
    ASSERT_TRUE(Until([&] { return disp->ctl_Tank1->InterfaceLevel() == 5000; }));
    EXPECT_EQ(disp->Leader("lin_InterfaceLevel2").Y1,
              120 + disp->ctl_Tank1->ConnectorInterfaceLevel());

    // Immersed probe: the interface values in the left column, the tank from them.
    ASSERT_TRUE(open(3));
    EXPECT_TRUE(Hidden("ctx_txtLevel"));
    EXPECT_TRUE(Hidden("ctx_txtUllage"));
    EXPECT_FALSE(Hidden("ctx_txtInterfaceLevel"));
    for (const char* moved : {"ctx_txtInterfaceLevel", "ctx_lblInterfaceLevel",
                              "ctx_txtVolumeLower", "ctx_txtInterfaceDist"})
        EXPECT_EQ(LeftTwips(disp->findChild<QWidget*>(moved)), 120) << moved;
    EXPECT_EQ(disp->ctl_Tank1->MeasurementMode(), 1);
    EXPECT_FLOAT_EQ(disp->ctl_Tank1->TankHeight(), 20000);
    EXPECT_FALSE(disp->LeaderShown("lin_InterfaceLevel2"));
}

TEST_F(TankDisplay, TabsAndListsFollowTheDeviceOptions) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    const struct {
        bool out1, out2, diagnostics;
        std::size_t controls, records;
        const char* firstRecord;
    } cases[] = {
        {false, false, false, 39, 3, "SysInfo-UsedTankPresentation"},
        {false, true, true, 44, 4, "HART-SV"},
        {true, true, true, 49, 5, "HART-PV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.controls);
        d->SetAOut1Available(c.out1);
        d->SetAOut2Available(c.out2);
        d->SetDiagnosticsSuiteAvailable(c.diagnostics);
        Open();
        EXPECT_TRUE(disp->TabAvailable(0));
        // The temperature tab is for the other families only.
        EXPECT_FALSE(disp->TabAvailable(1));
        EXPECT_EQ(disp->TabAvailable(2), c.out1 || c.out2);
        EXPECT_EQ(disp->TabAvailable(3), c.diagnostics);
        EXPECT_EQ(disp->findChild<QWidget*>("fm_AnalogOutput1")->isHidden(), !c.out1);
        ASSERT_EQ(disp->Controls().size(), c.controls);
        ASSERT_EQ(disp->Records().size(), c.records);
        EXPECT_EQ(disp->Records().front().DeviceTag, c.firstRecord);
        if (c.out2 && !c.out1) {
            EXPECT_EQ(disp->Controls()[38]->objectName(), "ctx_txtAO2Current");
        }
        // The description lists the second output's source.
        if (c.out2) {
            EXPECT_FALSE(
                disp->findChild<QObject*>("ctx_txtAO2")->property("DeviceTagNotFound").toBool());
        }
        delete disp.data();
    }
}

// A Vorn before 2A2 keeps no signal-quality history and has no command to reset it: the
// diagnostics option alone does not offer the tab with its Reset History.
TEST_F(TankDisplay, TheSignalQualityTabNeedsTheSoftwareThatKeepsItsHistory) {
    version = "2A0";
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    d->SetDiagnosticsSuiteAvailable(true);
    Open();
    EXPECT_TRUE(disp->TabAvailable(0));
    EXPECT_FALSE(disp->TabAvailable(3));
}

TEST_F(TankDisplay, NamesTheVariableTheOutputCarriesWithItsUnit) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    SetValue("hreg", "HART-PV", 2);
    d->SetAOut1Available(true);
    Open();
    ASSERT_TRUE(Until([&] { return DeviceValue(disp, "ctx_txtAO1").toString() == "Temperature"; }));
    // The third entry's position picks the unit: degrees Celsius.
    auto* upper = disp->findChild<QObject*>("ctx_txtURVAO1");
    EXPECT_EQ(upper->property("UnitType").toInt(), 2);
    EXPECT_EQ(upper->property("DeviceUnit").toInt(), 15);
    EXPECT_EQ(upper->property("ReadOnly").toBool(), true);

    // A source without a unit in the description: the range units become -999.
    std::int16_t index = 7, output = 1;
    disp->s_GetOutputSourceUnit(index, output);
    EXPECT_EQ(upper->property("OutputUnit").toInt(), -999);
    EXPECT_EQ(upper->property("DefaultUnit").toInt(), -999);
}

// The temperature and output tabs on the shipped description of each family's latest device:
// every control the family has finds its register and shows the device's value, the output's
// range in its source's unit. The gauge's sensors hang in a tank filled to 6 m.
struct FamilyTabs {
    const char *family, *version;
    bool sensors;
};
class TankDisplayTabs : public TankDisplay, public ::testing::WithParamInterface<FamilyTabs> {};

TEST_P(TankDisplayTabs, TheTemperatureAndOutputTabsShowTheDevicesValues) {
    family = GetParam().family;
    version = GetParam().version;
    const bool sensors = GetParam().sensors;
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    sim->Command("ramp 6 6 60");
    d->SetAOut1Available(true);
    d->SetTempSensorsAvailable(sensors);
    Open();
    EXPECT_EQ(disp->TabAvailable(1), sensors);
    std::vector<std::string> bound = {"ctx_lblAO1", "ctx_imgAO1Status", "ctx_txtURVAO1",
                                      "ctx_txtLRVAO1", "ctx_txtAO1Current"};
    for (int n = 1; sensors && n <= 6; ++n)
        for (const char* stem : {"ctx_txtSensor", "ctx_imgTempSensor"})
            bound.push_back(stem + std::to_string(n));
    for (const std::string& name : bound)
        EXPECT_FALSE(
            disp->findChild<QObject*>(name.c_str())->property("DeviceTagNotFound").toBool())
            << name;
    const auto shown = [&](const char* box) {
        auto* e = disp->findChild<QWidget*>(box)->findChild<QLineEdit*>();
        return e ? e->text() : QString();
    };
    ASSERT_TRUE(Until([&] { return DeviceValue(disp, "ctx_txtAO1").toString() == "Level"; }));
    // The range in the level's unit.
    auto* upper = disp->findChild<QObject*>("ctx_txtURVAO1");
    ASSERT_TRUE(Until([&] { return !shown("ctx_txtURVAO1").isEmpty(); }));
    EXPECT_EQ(upper->property("UnitType").toInt(), 0);
    EXPECT_EQ(upper->property("DeviceUnit").toInt(), hv::forms::units::FromText("m")->code);
    EXPECT_FALSE(shown("ctx_txtLRVAO1").isEmpty());
    if (sensors) {
        // The two lowest sensors are in the product.
        ASSERT_TRUE(Until([&] { return std::abs(Shown("ctx_txtSensor1") - 15.2) < 0.01; }));
        EXPECT_NEAR(Shown("ctx_txtSensor2"), 15.4, 0.01);
        EXPECT_NEAR(Shown("ctx_txtAvgTemp"), 15.3, 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, TankDisplayTabs,
                         ::testing::Values(FamilyTabs{"ysl", "2B8", true},
                                           FamilyTabs{"klt", "2D0", false},
                                           FamilyTabs{"vrn", "2L0", false}),
                         [](const auto& info) { return std::string(info.param.family); });

// A device whose volume calculation is None gives a volume register all the same: the level
// tab shows no volume then, nor its status, in either measurement mode of the Vorn; with a tank
// shape chosen, the volumes stand as before.
class TankDisplayVolume : public TankDisplay, public ::testing::WithParamInterface<FamilyTabs> {};

TEST_P(TankDisplayVolume, ShowsNoVolumeWhereTheDeviceCalculatesNone) {
    family = GetParam().family;
    version = GetParam().version;
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    const bool vorn = std::string(family) == "vrn";
    struct Case {
        int geometry, mode;
    };
    std::vector<Case> cases = {{0, 0}, {3, 0}};
    if (vorn) cases.insert(cases.end(), {{0, 1}, {3, 1}});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "geometry " << c.geometry << ", mode " << c.mode);
        if (disp) delete disp.data();
        SetValue("hreg", "Vol-TankGeometry", c.geometry);
        if (vorn) SetValue("hreg", "Sip-MeasMode", c.mode);
        Open();
        const bool none = c.geometry == 0;
        ASSERT_TRUE(Until([&] {
            return Shown("ctx_txtVolCalcMethod") == c.geometry && Hidden("ctx_txtVolume") == none &&
                   (!vorn || disp->LastMeasurementMode() == c.mode);
        }));
        std::vector<const char*> volumes = {"ctx_txtVolume", "ctx_lblVolume", "ctx_imgVolStatus"};
        if (c.mode == 1)
            volumes.insert(volumes.end(), {"ctx_txtVolumeUpper", "ctx_lblVolumeUpper",
                                           "ctx_txtVolumeLower", "ctx_lblVolumeLower"});
        for (const char* v : volumes) EXPECT_EQ(Hidden(v), none) << v;
        EXPECT_FALSE(Hidden("ctx_txtLevel"));
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, TankDisplayVolume,
                         ::testing::Values(FamilyTabs{"ysl", "2B8", true},
                                           FamilyTabs{"klt", "2D0", false},
                                           FamilyTabs{"vrn", "2A0", false}),
                         [](const auto& info) { return std::string(info.param.family); });

// Each measured value shows its own category's unit, not the length unit.
TEST_F(TankDisplay, EachValueShowsTheUnitOfItsCategory) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Open();
    const struct {
        const char* box;
        int unitType;
    } kBoxes[] = {{"ctx_txtInternalTemperature", 2}, {"ctx_txtVolume", 3}, {"ctx_txtLevelRate", 1}};
    for (const auto& b : kBoxes) {
        auto* box = disp->findChild<hv::widgetpack::ctx_GDXTextBox*>(b.box);
        ASSERT_NE(box, nullptr) << b.box;
        EXPECT_EQ(box->property("UnitType").toInt(), b.unitType) << b.box;
        const int unit = box->property("OutputUnit").toInt();
        EXPECT_EQ(unit, gdx::Ctx().o_AppSettings->fl_GetUnits(b.unitType)) << b.box;
        const QString shown = box->findChild<QLabel*>("lbl_Units")->text();
        EXPECT_EQ(shown, hv::widgetpack::gfc_GetUnitAbbreviation(unit)) << b.box;
        EXPECT_NE(shown, "mm") << b.box;
    }
}

// The level shows in the user's unit, and the tank drawing follows it, whatever unit and type
// the shipped description gives the register: the Vorn family counts it in 0.1 mm as a 32-bit
// integer beside an ullage in metres, the Kelt family in metres.
struct LevelRegister {
    const char* name;
    const char* family;
    const char* version;
    double resolution;  // m
};
class TankDisplayLevel : public TankDisplay, public ::testing::WithParamInterface<LevelRegister> {};

TEST_P(TankDisplayLevel, IsConvertedByTheUnitItsDescriptionGives) {
    family = GetParam().family;
    version = GetParam().version;
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    sim->Command("ramp 6.25 6.25 60");
    Open();
    auto* box = disp->findChild<hv::widgetpack::ctx_GDXTextBox*>("ctx_txtLevel");
    // What the box shows, in metres from the user's length unit it shows it in.
    const auto text = [&] { return box->findChild<QLineEdit*>("txt_TextBox")->text(); };
    const auto metres = [&] {
        const hv::forms::units::UnitInfo* unit = hv::forms::units::Find(box->OutputUnit());
        bool ok = false;
        const double v = text().toDouble(&ok);
        return unit && unit->type == 0 && ok ? v * unit->scale : -1.0;
    };
    EXPECT_TRUE(Until([&] { return std::fabs(metres() - 6.25) <= GetParam().resolution; }))
        << text().toStdString() << " in unit " << box->OutputUnit() << ", device unit "
        << box->property("DeviceUnit").toInt();
    // The drawing takes the level and the ullage in one unit.
    EXPECT_TRUE(Until([&] {
        return std::fabs(disp->ctl_Tank1->TankHeight() - 20000) < 1 &&
               std::fabs(disp->ctl_Tank1->Level() - 6250) < 1;
    })) << disp->ctl_Tank1->Level()
        << " of " << disp->ctl_Tank1->TankHeight();
}

INSTANTIATE_TEST_SUITE_P(Units, TankDisplayLevel,
                         ::testing::Values(LevelRegister{"TenthsOfMillimetres", "vrn", "2A2", 1e-4},
                                           LevelRegister{"Metres", "klt", "2D0", 1e-3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TankDisplay, SignalQualityNoticeAndHistoryReset) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    d->SetDiagnosticsSuiteAvailable(true);
    SetValue("hreg", "Sip-TankPresentation", 0);
    Open();
    const auto notice = [&] { return disp->findChild<QLabel*>("lbl_SQMSupported"); };
    // The metrics not configured: the turned-off notice.
    ASSERT_TRUE(
        Until([&] { return notice()->text().toStdString() == "APPID_TANKDISP_SQMTURNEDOFF"; }));
    EXPECT_FALSE(notice()->isHidden());
    // Configured but not in use: the not-supported notice.
    delete disp.data();
    SetValue("hreg", "Sip-TankPresentation", 1);
    Open();
    ASSERT_TRUE(
        Until([&] { return notice()->text().toStdString() == "APPID_TANKDISP_SQMNOTSUPPORTED"; }));
    EXPECT_FALSE(notice()->isHidden());
    // No to the question sends nothing; Yes sends the reset and says so.
    const std::vector<double> before = Commands();
    disp->cmd_ResetSQM_Click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions.back(), "APPID_SQMRESET_SURE");
    EXPECT_EQ(Commands(), before);
    answer = gdx::kAnswerYes;
    disp->cmd_ResetSQM_Click();
    EXPECT_TRUE(Until([&] {
        return Commands() == std::vector<double>{double(Code("ResetSQMHistory")), 0, 0};
    }));
    EXPECT_EQ(questions.back(), "APPID_FRMDEVICEDISPLAY_RESETSQMCOMPLETED");
    EXPECT_EQ(info.back(), "APPID_FRMDEVICEDISPLAY_RESETSQMCOMPLETED");
    // Off line nothing is asked.
    d->SetDeviceState(false);
    const std::size_t asked = questions.size();
    disp->cmd_ResetSQM_Click();
    EXPECT_EQ(questions.size(), asked);
}

// The demonstration's Kelt offers the reset of its signal-quality history on its tab, and the
// device takes it: its extremes start again from the values of now.
TEST_F(TankDisplay, TheKeltsSignalQualityHistoryIsResetAtTheDevice) {
    family = "klt";
    version = "2D0";
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    d->SetDiagnosticsSuiteAvailable(true);
    // The extremes the device kept since it started.
    const double now = Value("ireg", "Standard-SQM_SignalQuality");
    ASSERT_NE(Value("ireg", "DevInfo-SQM_MaxSignalQuality"), now);
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(disp));
    disp->tab_DeviceDisplay->setCurrentIndex(3);
    auto* reset = disp->findChild<QPushButton*>("cmd_ResetSQM");
    ASSERT_TRUE(reset && reset->isVisibleTo(disp) && reset->isEnabled());
    answer = gdx::kAnswerYes;
    reset->click();
    EXPECT_TRUE(Until([&] { return Value("ireg", "DevInfo-SQM_MaxSignalQuality") == now; }));
    EXPECT_EQ(Value("ireg", "DevInfo-SQM_ElapsedOpTimeReset"), 0);
    EXPECT_EQ(questions.back(), "APPID_FRMDEVICEDISPLAY_RESETSQMCOMPLETED");
    for (const auto& b : boxes) ADD_FAILURE() << b;
}

// The signal-quality values as the user reads them: the time since the history's reset in
// seconds, marked "s".
TEST_F(TankDisplay, TheTimeSinceTheResetShowsItsUnit) {
    gdx::Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    d->SetDiagnosticsSuiteAvailable(true);
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(disp));
    disp->tab_DeviceDisplay->setCurrentIndex(3);
    auto* elapsed = disp->findChild<QWidget*>("ctx_txtElapsed");
    ASSERT_TRUE(elapsed);
    const QLabel* unit = elapsed->findChild<QLabel*>("lbl_Units");
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->text(), "s");
    EXPECT_TRUE(unit->isVisibleTo(disp));
}

// The level tab as the user opens it and after resizing: the whole tank picture inside its
// tab, and the values shown in one column without an empty row where a value is left out.
struct LevelLayout {
    const char *family, *version;
    int geometry, mode;
};
class TankDisplayLayout : public TankDisplay, public ::testing::WithParamInterface<LevelLayout> {};

TEST_P(TankDisplayLayout, ShowsTheWholeTankAndTheRowsCloseUp) {
    family = GetParam().family;
    version = GetParam().version;
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    sim->Command("ramp 5 5 60");
    SetValue("hreg", "Vol-TankGeometry", GetParam().geometry);
    if (std::string(family) == "vrn") SetValue("hreg", "Sip-MeasMode", GetParam().mode);
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(disp));
    ASSERT_TRUE(Until([&] {
        return Shown("ctx_txtVolCalcMethod") == GetParam().geometry &&
               disp->ctl_Tank1->Level() == 5000;
    }));
    QWidget* page = disp->tab_DeviceDisplay->widget(0);
    const QRect tank(disp->ctl_Tank1->mapTo(page, QPoint()), disp->ctl_Tank1->size());
    EXPECT_TRUE(page->rect().contains(tank)) << page->height() << " " << tank.bottom();
    // Each column's values, top down: each caption just below the value above it.
    std::map<int, std::vector<QWidget*>> columns;
    for (auto* box :
         page->findChildren<hv::widgetpack::ctx_GDXTextBox*>(Qt::FindDirectChildrenOnly))
        // A control the device lacks draws nothing.
        if (box->isVisibleTo(page) && !box->property("DeviceTypeNotSupported").toBool() &&
            !box->property("DeviceVerNotSupported").toBool())
            columns[box->x()].push_back(box);
    ASSERT_FALSE(columns.empty());
    for (auto& [x, boxes] : columns) {
        std::sort(boxes.begin(), boxes.end(),
                  [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        for (std::size_t k = 1; k < boxes.size(); ++k) {
            SCOPED_TRACE(boxes[k]->objectName().toStdString());
            const int gap = boxes[k]->y() - boxes[k - 1]->geometry().bottom();
            EXPECT_GT(gap, 16);  // room for the caption
            EXPECT_LT(gap, 2 * boxes[k]->height());
        }
    }
    // The leaders start at the rows they name.
    for (const auto& [box, leader] :
         {std::pair{"ctx_txtLevel", "lin_Level1"}, std::pair{"ctx_txtUllage", "lin_Ullage1"}}) {
        auto* b = disp->findChild<QWidget*>(box);
        if (b->isHidden()) continue;
        const double y = disp->Leader(leader).Y1 / 15;
        EXPECT_TRUE(y >= b->y() && y <= b->geometry().bottom()) << leader << " " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Families, TankDisplayLayout,
    ::testing::Values(LevelLayout{"ysl", "2B8", 0, 0}, LevelLayout{"ysl", "2B8", 3, 0},
                      LevelLayout{"klt", "2D0", 0, 0}, LevelLayout{"vrn", "2L0", 0, 0},
                      LevelLayout{"vrn", "2A0", 0, 0}, LevelLayout{"vrn", "2A0", 3, 1},
                      LevelLayout{"vrn", "2A0", 0, 1}, LevelLayout{"vrn", "2A0", 3, 3}),
    [](const auto& info) {
        const LevelLayout& p = info.param;
        return std::string(p.family) + p.version + "_" + std::to_string(p.geometry) + "_" +
               std::to_string(p.mode);
    });

}  // namespace
}  // namespace gdx_guided_test
