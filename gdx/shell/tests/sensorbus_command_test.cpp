// The Device menu's sensor-bus command: refused while a device is on line or reached through a
// sensor bus; otherwise the chosen entry's node text goes to the sensor-bus window.
#include <cstdlib>

#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include "gdx/comm/sensorbus.h"
#include "gdx/shell/explorer.h"
#include "gdx/shell/selectdevice.h"
#include "gdx/shell/tests/shell_fixture.h"
#include "linkhub/cfg_file.h"
#include "platform/forms/wait.h"

namespace {

using gdx_test::Shell;

TEST_F(Shell, SensorBusCommandIsRefusedWhileADeviceIsOnLineElseOpensTheWindowForTheChoice) {
    // A gauge can be reached through the sensor bus of a ysl or bsk from version 2A1 on.
    hv::linkhub::CCfgFile::Identity gauge{u"HART", u"0", u"Gauge", u"ysl", u"2B0", false, 0};
    ASSERT_EQ(hv::linkhub::CCfgFile::WriteIdentity((cfg / "Plant" / "Gauge.cfg").string(), gauge),
              S_OK);
    Load({"Tank1"});
    std::int16_t gaugeIndex = 0;
    for (std::int16_t i = 1; i <= gdx::o_User().DeviceCount(); ++i)
        if (gdx::o_User().fo_GetDeviceFromList(i)->LogicalDeviceName() == "Gauge") gaugeIndex = i;
    ASSERT_GT(gaugeIndex, 0);
    const auto tank2 = gdx::o_User().fo_GetDeviceFromList(gaugeIndex == 1 ? 2 : 1);
    ASSERT_TRUE(tank2);
    struct Case {
        bool online, marked;
        std::string refusal;
    };
    for (const Case& c : std::vector<Case>{{true, false, "APPID_MDIGDX_DEVICEALREADYCONNECTED"},
                                           {false, true, "APPID_MDIGDX_SENSORCONNECT"},
                                           {true, true, "APPID_MDIGDX_SENSORCONNECT"}}) {
        tank2->SetDeviceState(c.online);
        tank2->SensorBusConnection = c.marked;
        std::vector<QString> opened;
        gdx::test::ModalAnswerer answerer([&](QWidget* w) {
            opened.push_back(w->objectName());
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->button(QMessageBox::Ok)->click();
            else
                w->close();
        });
        window->MenuCommand("Mnu_SensorBus");
        ASSERT_EQ(answerer.texts.size(), 1u) << c.refusal;
        EXPECT_EQ(answerer.texts[0].toStdString(), c.refusal);
        EXPECT_EQ(opened.size(), 1u) << "no selection after a refusal";
    }
    tank2->SetDeviceState(false);
    tank2->SensorBusConnection = false;

    // The chosen node's whole text names the window; a cancelled choice opens nothing.
    for (const bool choose : {true, false}) {
        QString caption;
        bool selection = false;
        std::vector<QString> offered;
        gdx::test::ModalAnswerer answerer([&](QWidget* w) {
            if (auto* d = qobject_cast<gdx::dlg_SelectTreeVw*>(w)) {
                selection = true;
                if (!choose) return d->reject();
                for (QTreeWidgetItemIterator it(d->Tree()); *it; ++it)
                    if ((*it)->data(0, gdx::kNodeImage).toString() == "YSLDevice")
                        offered.push_back((*it)->data(0, gdx::kNodeKey).toString());
                for (QTreeWidgetItemIterator it(d->Tree()); *it; ++it)
                    if ((*it)->data(0, gdx::kNodeKey).toString() == "Gauge")
                        emit d->Tree()->itemClicked(*it, 0);
                // Queued: what the click opens is answered by the next ticks.
                QMetaObject::invokeMethod(
                    d, [d] { d->cmd_OK_Click(); }, Qt::QueuedConnection);
            } else if (auto* s = dynamic_cast<gdx::frm_SensorBus*>(w)) {
                caption = s->windowTitle();
                s->close();
            } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
                box->button(QMessageBox::Ok)->click();
            } else {
                w->close();
            }
        });
        window->MenuCommand("Mnu_SensorBus");
        EXPECT_TRUE(selection);
        EXPECT_EQ(
            caption.toStdString(),
            choose ? "APPID_COMMON_CONNECTSENSORBUS - " + gdx::DeviceNodeText(gaugeIndex) : "");
        if (choose) {
            EXPECT_EQ(offered, std::vector<QString>{"Gauge"});
        }
        EXPECT_TRUE(answerer.texts.empty());
    }
}

// Closing gdx while the entry is on line through a gauge's sensor bus gives the entry its own
// protocol and address back, in its file too, and switches the gauge back to its sensor bus.
class ShellSensorBus : public gdx_test::ShellWindow {
protected:
    void SetUp() override {
        // busgate's pause for the gauge after the switch is waited out at its length in
        // busgate's own test; here the connection matters, not the pause.
        ::setenv("HV_TEST_SENSORBUS_CONTACT_PAUSE_MS", "300", 1);
        ShellWindow::SetUp();
    }
    void TearDown() override {
        window.reset();
        gauge.reset();
        ShellWindow::TearDown();
    }
    std::unique_ptr<hv::linkhub::testclient::SimProgram> gauge;
};

TEST_F(ShellSensorBus, ClosingGdxGivesTheSensorBusEntryItsOwnConnectionBack) {
    constexpr LONG kUnit = 1001;
    hv::linkhub::CCfgFile::Identity id{u"HART", u"5", u"Entry", u"ysl", u"2A0", false, kUnit};
    ASSERT_EQ(hv::linkhub::CCfgFile::WriteIdentity((cfg / "Entry.cfg").string(), id), S_OK);
    ASSERT_NO_FATAL_FAILURE(StartModbus(
        gauge,
        std::vector<std::string>{"type=ysl,address=246,gpu=1,unitid=" + std::to_string(kUnit) +
                                     ",ini=" + (ini / "ysl2A0.ini").string(),
                                 "type=vrn,address=7"}));
    ASSERT_EQ(user->fl_LoadDevices(), 0);
    gdx::SetSession(std::move(user));
    ASSERT_EQ(
        hv::forms::WaitFor([&] { return gdx::o_User().ft_IdentifyDevice("Modbus", 1, 7).Found; },
                           std::chrono::seconds(60), nullptr),
        hv::forms::WaitResult::Done);
    gdx::test::ModalAnswerer answerer(Answer(QMessageBox::Ok));
    window = std::make_unique<gdx::Mdi_GDX>();
    {
        gdx::frm_SensorBus form;
        form.s_SetTag("Entry [ Ysl  2A0 ]");
        form.show();
        form.findChild<QPushButton*>("cmd_Connect")->click();
        form.close();
    }
    std::shared_ptr<gdx::cls_VIDevice> entry;
    for (std::int16_t i = 1; i <= gdx::o_User().DeviceCount(); ++i)
        if (auto d = gdx::o_User().fo_GetDeviceFromList(i); d->LogicalDeviceName() == "Entry")
            entry = d;
    ASSERT_TRUE(entry && entry->SensorBusConnection && entry->DeviceState());
    ASSERT_NE(gauge->Command("dev 0 status").find("mode modbus"), std::string::npos);
    answerer.texts.clear();
    EXPECT_TRUE(window->close());
    for (const auto& t : answerer.texts) ADD_FAILURE() << t.toStdString();
    const std::string info = gdx_test::Section(gdx_test::ReadAll(cfg / "Entry.cfg"), "INFO");
    for (const char* key : {"Protocol=HART", "Address=5", "SensorBusConnection=0"})
        EXPECT_NE(info.find(key), std::string::npos) << key << " in " << info;
    EXPECT_NE(gauge->Command("dev 0 status").find("restarts 1"), std::string::npos)
        << gauge->Command("dev 0 status");
}

}  // namespace
