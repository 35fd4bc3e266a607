// The strapping table on the user's road: the guided tank page and the configuration wizard
// of the Vorn transmitter Tank3 and the tank page of the YSL transmitter Tank1, opened from the
// main window on the staged root, with the device already using its table of five points out
// of twenty.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <map>

#include "controls/widgetpack/optionbutton.h"
#include "gdx/core/ui/unattended.h"
#include "gdx/model/sink.h"
#include "gdx/pages/guided/tankguided.h"
#include "gdx/pages/tank/strappingtable.h"
#include "gdx/pages/tank/tank.h"
#include "gdx/pages/tank/volume.h"
#include "gdx/pages/wizard/wizard.h"
#include "gdx/shell/tests/road_fixture.h"

namespace {

using namespace gdx_test;

constexpr int kPoints = 20;

class RoadStrapping : public Road {
protected:
    std::vector<std::string> HartSimulator(const road_fs::path& shared) override {
        return {"--device", "type=ysl,address=0,id=662316,ini=" + (shared / "ysl2A0.ini").string(),
                "--device", "type=vrn,address=1,id=662317,ini=" + (shared / "vrn2A0.ini").string(),
                "--no-hartip"};
    }
    // The device uses its table; the points beyond the fifth keep the description's defaults.
    void SetUpTable() {
        const std::string d = "dev " + std::to_string(dev) + " ";
        ASSERT_EQ(hart->Command(d + "setvalue hreg Vol-TankGeometry 1"), "ok\n");
        ASSERT_EQ(hart->Command(d + "setvalue hreg Vol-StrapTableLength 5"), "ok\n");
        Cfg("Tank3", "HART", "1", "vrn", "662317");
    }
    double Value(const std::string& id) {
        std::istringstream in(hart->Command("dev " + std::to_string(dev) + " value hreg " + id));
        std::string ok;
        double v = -1;
        in >> ok >> v;
        return v;
    }
    std::map<std::string, double> Points() {
        std::map<std::string, double> p;
        for (const char* kind : {"Level_", "Volume_"})
            for (int i = 0; i < kPoints; ++i) {
                const std::string id = std::string("Vol-StrapTable.") + kind + std::to_string(i);
                p[id] = Value(id);
            }
        p["Vol-StrapTableLength"] = Value("Vol-StrapTableLength");
        return p;
    }
    // A new volume typed into the last point and committed with Enter, as a user does, which
    // moves on to the empty row the grid offers below.
    static void TypeLastVolume(gdx::pages::grd_ctlStrapTable& grid, const QString& text) {
        grid.SetCurrentCell(5, 1);
        grid.s_StartEdit("DELETE");
        QTest::keyClicks(grid.txt_Edit, text);
        QTest::keyClick(grid.txt_Edit, Qt::Key_Return);
        QTest::keyClick(grid.grd_Table, Qt::Key_Return);
    }
    // Methods stored in turn on the page's volume tab, the one the device had last: the
    // device follows every store (the options once compared a new choice with the value first
    // read, so choosing that one back stored nothing).
    void StoreMethodsInTurn(gdx::pages::DevicePage& page) {
        std::map<int, hv::widgetpack::ctx_GDXOptionButton*> methods;
        for (auto* o : page.findChildren<hv::widgetpack::ctx_GDXOptionButton*>())
            if (o->DeviceTag().startsWith("Vol-TankGeometry") && !o->DeviceTagNotFound() &&
                !o->DeviceTypeNotSupported() && !o->DeviceVerNotSupported())
                methods[o->EnumEntryValue()] = o;
        ASSERT_TRUE(methods.count(0) && methods.count(1) && methods.count(2));
        ASSERT_EQ(Value("Vol-TankGeometry"), 1);
        int before = 1;
        // 1 is chosen back after a store of 0 whose page then hears a poll read before the
        // write landed: that report must not bring 1 back as the device's value.
        for (int method : {0, 1, 2, 1}) {
            methods.at(method)->findChild<QRadioButton*>()->click();
            page.cmd_Store_Click();
            EXPECT_EQ(Wait([&] { return Value("Vol-TankGeometry") == method; }),
                      hv::forms::WaitResult::Done)
                << "method " << method;
            ReportLate(page, "Vol-TankGeometry", before);
            before = method;
        }
        EXPECT_EQ(Boxes(), std::vector<std::string>{});
    }
    // Methods picked right after a store, before the page has heard the store's report from
    // the device's poll (as on a loaded machine): the report comes after the pick, which
    // stands, and Store writes it.
    void PickBeforeTheStoreIsReported(gdx::pages::DevicePage& page) {
        std::map<int, hv::widgetpack::ctx_GDXOptionButton*> methods;
        for (auto* o : page.findChildren<hv::widgetpack::ctx_GDXOptionButton*>())
            if (o->DeviceTag().startsWith("Vol-TankGeometry") && !o->DeviceTagNotFound() &&
                !o->DeviceTypeNotSupported() && !o->DeviceVerNotSupported())
                methods[o->EnumEntryValue()] = o;
        ASSERT_TRUE(methods.count(0) && methods.count(1) && methods.count(2));
        ASSERT_EQ(Value("Vol-TankGeometry"), 1);
        const auto reported = [&] {
            for (const auto& t : page.Group(3).MultiTags)
                if (t.DeviceTag == "Vol-TankGeometry") return t.DeviceValue;
            return -1.0;
        };
        const auto pick = [&](int method) {
            methods.at(method)->findChild<QRadioButton*>()->click();
            return methods.at(method)->findChild<QRadioButton*>();
        };
        pick(0);
        page.cmd_Store_Click();
        int stored = 0;
        for (int method : {2, 1}) {
            SCOPED_TRACE(method);
            QRadioButton* option = pick(method);
            ASSERT_EQ(Wait([&] { return reported() == stored; }), hv::forms::WaitResult::Done);
            EXPECT_TRUE(option->isChecked()) << "the pick was undone";
            page.cmd_Store_Click();
            EXPECT_EQ(Wait([&] { return Value("Vol-TankGeometry") == method; }),
                      hv::forms::WaitResult::Done);
            stored = method;
        }
        EXPECT_EQ(Boxes(), std::vector<std::string>{});
    }
    // A report of the volume tab's group as the device's poll sends it, of a value read before
    // the last store.
    static void ReportLate(gdx::pages::DevicePage& page, const std::string& tag, double value) {
        const auto& group = page.Group(3);
        for (std::size_t k = 1; k < group.Identifiers.size(); ++k)
            if (group.Identifiers[k] == tag) {
                emit gdx::o_ActiveDevice()->Callback(gdx::VariantArray({hv::Variant(value)}),
                                                     group.TransID, group.GroupID, 1,
                                                     gdx::VariantArray({hv::Variant(LONG(k))}),
                                                     gdx::VariantArray({hv::Variant(LONG(192))}));
                QApplication::processEvents();
                return;
            }
        ADD_FAILURE() << tag << " is not an item of the volume tab";
    }
    // The volume tab of Tank3's guided tank page, or of Tank1's tank page when the case's device
    // is the YSL transmitter, opened from the main window once its group has been read.
    gdx::pages::DevicePage* OpenVolumeTab() {
        StartGdx();
        const bool ysl = dev == 0;
        if (!Connect(ysl ? "Tank1" : "Tank3")) {
            ADD_FAILURE() << testing::PrintToString(Boxes());
            return nullptr;
        }
        Menu("Mnu_Tank");
        gdx::pages::DevicePage* page = nullptr;
        if (ysl) {
            if (auto* tank = qobject_cast<gdx::pages::frm_Tank*>(window->TankPage())) {
                tank->tab_Form->setCurrentIndex(3);
                page = tank;
            }
        } else if (auto* guided = qobject_cast<gdx::pages::frm_TankGuided*>(window->TankGuided())) {
            guided->SelectTab(3);
            page = guided;
        }
        if (!page) {
            ADD_FAILURE() << "no tank page";
            return nullptr;
        }
        if (Wait([&] { return page->Group(3).DataReceived; }) != hv::forms::WaitResult::Done) {
            ADD_FAILURE() << "the volume tab was never read";
            return nullptr;
        }
        return page;
    }
    // The tab shows the table the device uses as soon as it has been read, and storing one
    // changed point writes that point alone: the fifteen unused points stay.
    void ExpectTheTableInUseAndOnlyTheChangedPointStored(gdx::pages::DevicePage& page) {
        auto& grid = *page.findChild<gdx::pages::grd_ctlStrapTable*>();
        ASSERT_EQ(Wait([&] { return grid.RowCount() >= 5 && !grid.WaitingForData(); }),
                  hv::forms::WaitResult::Done);
        EXPECT_TRUE(page.findChild<QWidget*>("fm_VolumeCalcMethod_StrapTable")->isVisibleTo(&page));
        EXPECT_FALSE(page.findChild<QWidget*>("fm_VolumeCalcMethod_Ideal")->isVisibleTo(&page));

        std::map<std::string, double> expected = Points();
        TypeLastVolume(grid, "110");
        page.cmd_Store_Click();
        expected["Vol-StrapTable.Volume_4"] = 110;
        EXPECT_EQ(Wait([&] { return Value("Vol-StrapTable.Volume_4") == 110; }),
                  hv::forms::WaitResult::Done);
        EXPECT_EQ(Points(), expected);
        EXPECT_EQ(Boxes(), std::vector<std::string>{});
    }
    // The simulated line's device of the case: the Vorn at 1, the YSL transmitter at 0.
    int dev = 1;
};

TEST_F(RoadStrapping, EachVolumeMethodStoredInTurnReachesTheDeviceOnTheGuidedPage) {
    ASSERT_NO_FATAL_FAILURE(SetUpTable());
    auto* page = OpenVolumeTab();
    ASSERT_TRUE(page);
    StoreMethodsInTurn(*page);
}

TEST_F(RoadStrapping, EachVolumeMethodStoredInTurnReachesTheDeviceOnTheTankPage) {
    dev = 0;
    ASSERT_NO_FATAL_FAILURE(SetUpTable());
    auto* page = OpenVolumeTab();
    ASSERT_TRUE(page);
    StoreMethodsInTurn(*page);
}

TEST_F(RoadStrapping, AMethodPickedBeforeTheLastStoreIsReportedReachesTheDeviceOnTheTankPage) {
    dev = 0;
    ASSERT_NO_FATAL_FAILURE(SetUpTable());
    auto* page = OpenVolumeTab();
    ASSERT_TRUE(page);
    PickBeforeTheStoreIsReported(*page);
}

TEST_F(RoadStrapping, AMethodPickedBeforeTheLastStoreIsReportedReachesTheDeviceOnTheGuidedPage) {
    ASSERT_NO_FATAL_FAILURE(SetUpTable());
    auto* page = OpenVolumeTab();
    ASSERT_TRUE(page);
    PickBeforeTheStoreIsReported(*page);
}

TEST_F(RoadStrapping, TheTankPageShowsTheTableInUseAndStoresOnlyTheChangedPoint) {
    ASSERT_NO_FATAL_FAILURE(SetUpTable());
    auto* page = OpenVolumeTab();
    ASSERT_TRUE(page);
    ExpectTheTableInUseAndOnlyTheChangedPointStored(*page);
}

// The tank page of the YSL transmitter Tank1 does the same on its volume tab.
TEST_F(RoadStrapping, TheYslTankPageShowsTheTableInUseAndStoresOnlyTheChangedPoint) {
    dev = 0;
    ASSERT_NO_FATAL_FAILURE(SetUpTable());
    auto* page = OpenVolumeTab();
    ASSERT_TRUE(page);
    ExpectTheTableInUseAndOnlyTheChangedPointStored(*page);
}

// The wizard's volume frame shows the table in use once read, fits a 1280x800 screen with its
// buttons, and Finish writes the one changed point.
TEST_F(RoadStrapping, TheWizardShowsTheTableInUseFitsTheScreenAndFinishStoresOnlyTheChange) {
    ASSERT_NO_FATAL_FAILURE(SetUpTable());
    std::map<std::string, double> expected;
    bool reached = false;
    StartGdx([&](QWidget* w) {
        auto* wizard = qobject_cast<gdx::pages::frm_Wizard*>(w);
        if (!wizard) return;
        for (int guard = 0; guard < 20 && wizard->CurrentFrame() != 8; ++guard) {
            const auto shown = std::size_t(wizard->CurrentFrame());
            if (Wait([&] { return wizard->ba_FrameDataArrived[shown]; }) !=
                hv::forms::WaitResult::Done)
                break;
            wizard->cmd_Next_Click();
        }
        if (wizard->CurrentFrame() != 8) return;
        auto& grid = *wizard->grd_StrapTable;
        if (Wait([&] {
                return wizard->ba_FrameDataArrived[8] && grid.RowCount() >= 5 &&
                       !grid.WaitingForData();
            }) != hv::forms::WaitResult::Done)
            return;
        reached = true;
        EXPECT_TRUE(wizard->fm_VolumeCalcMethod_StrapTable->isVisibleTo(wizard));
        QApplication::processEvents();
        // What the wizard asks for leaves room on a 1280x800 screen for its title bar and a
        // desktop panel, and the table's two columns show whole.
        const QSize wanted = wizard->sizeHint().expandedTo(wizard->minimumSizeHint());

        EXPECT_LE(wanted.height(), 700) << wanted.height();
        EXPECT_LE(wanted.width(), 1200) << wanted.width();
        EXPECT_GE(grid.minimumSizeHint().width(),
                  grid.grd_Table->columnWidth(0) + grid.grd_Table->columnWidth(1));
        EXPECT_GE(wizard->width(), wanted.width());
        for (QWidget* b :
             {static_cast<QWidget*>(wizard->cmd_Next), static_cast<QWidget*>(wizard->cmd_Cancel)}) {
            const QRect r(b->mapTo(wizard, QPoint(0, 0)), b->size());
            EXPECT_TRUE(wizard->rect().contains(r)) << b->objectName().toStdString();
        }
        expected = Points();
        TypeLastVolume(grid, "120");
        expected["Vol-StrapTable.Volume_4"] = 120;
        for (int guard = 0; guard < 20 && !wizard->cmd_Finish->isVisibleTo(wizard); ++guard)
            wizard->cmd_Next_Click();
        // Finish asks before it stores: Yes, as the user answers it.
        gdx::test::ModalAnswerer yes([&](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            if (box && box->text().startsWith(gdx::AppQ("APPID_FRMWIZARD_FINISH_LIST")))
                box->button(QMessageBox::Yes)->click();
            else if (m != wizard)
                gdx::AnswerUnattended(m);
        });
        wizard->cmd_Finish_Click();
    });
    ASSERT_TRUE(Connect("Tank3")) << testing::PrintToString(Boxes());
    window->MenuCommand("Mnu_ConfigWizard");
    ASSERT_TRUE(reached) << testing::PrintToString(Boxes());
    EXPECT_EQ(Wait([&] { return Value("Vol-StrapTable.Volume_4") == 120; }),
              hv::forms::WaitResult::Done);
    EXPECT_EQ(Points(), expected);
}

// A point typed into the guided page's table and the page closed: the page asks, No keeps it
// and the edit, Yes closes it and the device keeps its point.
TEST_F(RoadStrapping, ClosingTheGuidedPageAsksAboutAPointTyped) {
    ASSERT_NO_FATAL_FAILURE(SetUpTable());
    auto* page = OpenVolumeTab();
    ASSERT_TRUE(page);
    QPointer<gdx::pages::DevicePage> open(page);
    auto& grid = *page->findChild<gdx::pages::grd_ctlStrapTable*>();
    ASSERT_EQ(Wait([&] { return grid.RowCount() >= 5 && !grid.WaitingForData(); }),
              hv::forms::WaitResult::Done);
    const double before = Value("Vol-StrapTable.Volume_4");
    TypeLastVolume(grid, "110");
    ASSERT_TRUE(grid.DataModified());
    QMessageBox::StandardButton answer = QMessageBox::No;
    act = [&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            if (QAbstractButton* b = box->button(answer)) b->click();
    };
    page->close();
    ASSERT_EQ(Boxes(), std::vector<std::string>{gdx::AppText("APPID_UNSTOREDCHANGES_MSGTEXT")});
    ASSERT_TRUE(open && open->isVisible());
    EXPECT_TRUE(grid.DataModified());

    answer = QMessageBox::Yes;
    page->close();
    EXPECT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Wait([&] { return !open || !open->isVisible(); }), hv::forms::WaitResult::Done);
    EXPECT_EQ(Value("Vol-StrapTable.Volume_4"), before);
}

}  // namespace
