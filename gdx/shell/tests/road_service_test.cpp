// The start-up choice of protocol and the service commands on the demonstration's PRN gauge as
// a service engineer meets them: what a window offers can be done, and what the information
// window and the boxes say is what the device did.
#include <QHelpEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <string>
#include <vector>

#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/shell/tests/road_fixture.h"

namespace {

using namespace gdx_test;

// The demonstration's Modbus line: the Brask Tank2 at address 1 and the PRN Tank5 at 2, beside
// the transmitter Tank1.
class RoadPrn : public Road {
protected:
    void SetUp() override {
        Road::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(StartModbusGauges(
            {"type=bsk,address=1,unitid=1001", "type=prn,address=2,unitid=1002,version=2A0"},
            {"1.bsk", "2.prn"}));
        Cfg("Tank5", "Modbus", "2", "prn", "1002");
    }
    long Informed(const std::string& text) const {
        const auto info = window->Info().Messages();
        return std::count(info.begin(), info.end(), text);
    }
};

// The start-up choice of protocol on a root whose servers are HART and Modbus: Foundation
// Fieldbus cannot be picked and says why (picking it switched both servers off and left no
// device reachable); the HART picked is used.
TEST_F(Road, TheStartupProtocolChoiceOffersOnlyProtocolsWithAServer) {
    bool shown = false;
    StartGdx([&](QWidget* w) {
        if (w->objectName() != "Dlg_CommProtSelection") return;
        shown = true;
        auto* ff = w->findChild<QRadioButton*>("opt_FF");
        ASSERT_TRUE(ff);
        EXPECT_FALSE(ff->isEnabled());
        EXPECT_EQ(ff->text().toStdString(),
                  gdx::cls_Language::fc_SubstituteValuesInString(
                      gdx::AppText("APPID_DLGCOMMPROTSELECTION_NOSERVER"),
                      {gdx::AppText("APPID_DLGCOMMPROTSELECTION_OPTFF")}));
        for (const char* name : {"opt_HART", "opt_Modbus"}) {
            auto* o = w->findChild<QRadioButton*>(name);
            ASSERT_TRUE(o);
            EXPECT_TRUE(o->isEnabled()) << name;
            EXPECT_EQ(o->text().toStdString().find("no server"), std::string::npos) << name;
        }
        QTest::mouseClick(ff, Qt::LeftButton);
        EXPECT_FALSE(ff->isChecked());
        w->findChild<QRadioButton*>("opt_HART")->click();
        w->findChild<QPushButton*>("cmd_OK")->click();
    });
    EXPECT_TRUE(shown);
    gdx::Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    EXPECT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
}

// A user who enabled HART and Modbus is offered, preselected, to keep both at each start: the
// default answer leaves the devices of both protocols reachable, start after start.
TEST_F(RoadPrn, TheStartupProtocolChoiceKeepsTheProtocolsTheUserEnabled) {
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        bool offered = false;
        StartGdx([&](QWidget* w) {
            if (w->objectName() != "Dlg_CommProtSelection") return;
            auto* keep = w->findChild<QRadioButton*>("opt_Keep");
            ASSERT_TRUE(keep);
            offered = keep->isVisible() && keep->isChecked();
            EXPECT_TRUE(keep->text().contains("HART") && keep->text().contains("Modbus"))
                << keep->text().toStdString();
            w->findChild<QPushButton*>("cmd_OK")->click();
        });
        EXPECT_TRUE(offered);
        gdx::Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
        EXPECT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
        EXPECT_TRUE(Connect("Tank5")) << testing::PrintToString(Boxes());
        Quit();
    }
}

// Restart on the gauge: told as done only when the gauge answers again; a gauge that stays
// silent after taking the command gets the warning that says so, in a box and in the
// information window.
TEST_F(RoadPrn, ARestartIsToldAsDoneOnlyWhenTheGaugeAnswersAgain) {
    struct Case {
        const char* silence;  // seconds the gauge answers nothing after the restart
        bool answers;
    };
    StartGdx([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->button(QMessageBox::Yes)) box->button(QMessageBox::Yes)->click();
    });
    gdx::Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    const std::string done = gdx::AppText("APPID_COMMON_DEVICE_RESTARTED");
    const std::string silent = gdx::AppText("APPID_ERRSTR_RESTART_NOANSWER");
    int restarts = 0;
    for (const Case& c : {Case{"0", true}, Case{"600", false}}) {
        SCOPED_TRACE(c.silence);
        ASSERT_TRUE(Connect("Tank5")) << testing::PrintToString(Boxes());
        ASSERT_EQ(modbus->Command(std::string("dev 1 restartsilence ") + c.silence), "ok\n");
        const long doneBefore = Informed(done), silentBefore = Informed(silent);
        answerer->texts.clear();
        ASSERT_NO_FATAL_FAILURE(Menu("Mnu_RestartDevice"));
        ASSERT_NO_FATAL_FAILURE(UntilIdle("the restart's end"));
        const std::string status = modbus->Command("dev 1 status");
        EXPECT_NE(status.find(" restarts " + std::to_string(++restarts) + " "), std::string::npos)
            << status;
        EXPECT_EQ(Informed(done) - doneBefore, c.answers ? 1 : 0);
        EXPECT_EQ(Informed(silent) - silentBefore, c.answers ? 0 : 1);
        const std::vector<std::string> boxes = Boxes();
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), silent), c.answers ? 0 : 1)
            << testing::PrintToString(boxes);
    }
}

// The gauge's family has no device properties window and no archive: their Device menu entries
// are off, and pointing at one says so in words, naming the family.
TEST_F(RoadPrn, DevicePropertiesAndArchiveSayTheGaugesFamilyLacksThem) {
    StartGdx();
    gdx::Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    ASSERT_TRUE(Connect("Tank5")) << testing::PrintToString(Boxes());
    const QString family = gdx::Q(gdx::gfc_GetDeviceTypeName("PRN"));
    for (const char* command : {"Mnu_DeviceProperties", "Mnu_ArchiveDevice"}) {
        SCOPED_TRACE(command);
        QAction* a = window->Action(command);
        ASSERT_TRUE(a);
        EXPECT_FALSE(a->isEnabled());
        QMenu* menu = nullptr;
        for (QObject* o : a->associatedObjects())
            if (auto* m = qobject_cast<QMenu*>(o)) menu = m;
        ASSERT_TRUE(menu);
        menu->popup(window->mapToGlobal(QPoint(10, 10)));
        ASSERT_EQ(Wait([&] { return menu->isVisible(); }), hv::forms::WaitResult::Done);
        const QPoint at = menu->actionGeometry(a).center();
        QHelpEvent point(QEvent::ToolTip, at, menu->mapToGlobal(at));
        QCoreApplication::sendEvent(menu, &point);
        const QString tip = QToolTip::text();
        menu->hide();
        EXPECT_TRUE(tip.contains(family)) << tip.toStdString();
        EXPECT_TRUE(tip.contains("no such function")) << tip.toStdString();
    }
}

}  // namespace
