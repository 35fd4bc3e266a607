// The sensor-bus window against the real busgate and a simulated gauge that speaks its display
// protocol at the sensor-bus address until the server switches it to Modbus, with a second
// simulated device on the same line.
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>

#include "gdx/comm/sensorbus.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/model/connect.h"
#include "gdx/model/sink.h"
#include "gdx/model/tests/model_fixture.h"
#include "platform/forms/wait.h"

namespace {

namespace fs = std::filesystem;
using namespace gdx_test;
using namespace std::chrono_literals;

using gdx::test::MakeApplication;

constexpr LONG kGaugeUnit = 1001;

// Fixture for the window, the gauge simulator and the box answerer. Entries have to be written
// before StartGauge, which loads the device list, and the window is opened after it.
class SensorBus : public Model {
protected:
    // The pause variable is set before any server can start, and the application object exists
    // before the model or a widget needs it.
    void SetUp() override {
        // busgate's pause for the gauge after the switch is waited out at its length in
        // busgate's own test; here the contact matters, not the pause.
        ::setenv("HV_TEST_SENSORBUS_CONTACT_PAUSE_MS", "300", 1);
        MakeApplication();
        Model::SetUp();
        answerer = std::make_unique<gdx::test::ModalAnswerer>();
    }
    // The window goes first, while the answerer, the simulator and the session it works with still
    // exist; the model is torn down last.
    void TearDown() override {
        form.reset();
        answerer.reset();
        gauge.reset();
        Model::TearDown();
    }
    // A listed HART entry of the gauge's unit at address 5.
    void Entry(const std::string& name, LONG unit) {
        hv::linkhub::CCfgFile::Identity id{u"HART", u"5", hv::ToUtf16(name), u"ysl", u"2A0",
                                           false,   unit};
        ASSERT_EQ(hv::linkhub::CCfgFile::WriteIdentity((cfg / (name + ".cfg")).string(), id), S_OK);
    }
    // busgate on the line of the gauge (device 0, in its display protocol at 246) and of a
    // Modbus device at 7, which tells when the channel is open.
    void StartGauge() {
        // Device 0 is the gauge that Status() and the fault command address. Its unitid is what
        // the connect compares with the units of the listed entries.
        StartModbus(gauge, std::vector<std::string>{
                               "type=ysl,address=246,gpu=1,unitid=" + std::to_string(kGaugeUnit) +
                                   ",ini=" + (ini / "ysl2A0.ini").string(),
                               "type=vrn,address=7"});
        ASSERT_EQ(user->fl_LoadDevices(), 0);
        // The session is moved away, so `user` is empty from here on. Ready() and the tests reach
        // it through o_User(), which is why the wait comes after this line.
        gdx::SetSession(std::move(user));
        ASSERT_TRUE(Ready());
    }
    bool Ready() {
        // Polls the Modbus device at 7 because the gauge at 246 does not speak Modbus yet and
        // could not show that the line is open. Gives up after 60 s.
        return hv::forms::WaitFor(
                   [&] { return gdx::o_User().ft_IdentifyDevice("Modbus", 1, 7).Found; }, 60s,
                   nullptr) == hv::forms::WaitResult::Done;
    }
    // The list counts from 1, so this is Tank1 in the tests that load a single entry.
    std::shared_ptr<gdx::cls_VIDevice> Tank() { return gdx::o_User().fo_GetDeviceFromList(1); }
    // Matches the Qt object name exactly, case included: cmd_Connect but Cmd_Close.
    QPushButton* Button(const char* name) { return form->findChild<QPushButton*>(name); }
    void Open(const std::string& tag) {
        form = std::make_unique<gdx::frm_SensorBus>();
        form->s_SetTag(tag);
        form->show();
    }
    // Asks the simulator anew on each call. The text carries the gauge's present mode and its
    // counts of switches and restarts.
    std::string Status() { return gauge->Command("dev 0 status"); }

    std::unique_ptr<hv::linkhub::testclient::SimProgram> gauge;
    std::unique_ptr<gdx::frm_SensorBus> form;
    std::unique_ptr<gdx::test::ModalAnswerer> answerer;
};

TEST_F(SensorBus, ConnectsTheEntryThroughTheGaugesSensorBusAndDisconnectingSwitchesItBack) {
    Entry("Tank1", kGaugeUnit);
    ASSERT_NO_FATAL_FAILURE(StartGauge());
    Open("Tank1 [ Ysl  2A0 ]");
    // click() returns only when the connect has ended, so the checks below need no wait of their
    // own.
    Button("cmd_Connect")->click();
    // Fatal, since back() and front() below are undefined on an empty list.
    ASSERT_FALSE(answerer->texts.empty());
    EXPECT_EQ(answerer->texts.back().toStdString(), "APPID_FRMSENSORBUS_CONNECTSENSORBUSOK_MSG");
    EXPECT_EQ(answerer->texts.size(), 1u) << answerer->texts.front().toStdString();

    const auto tank = Tank();
    EXPECT_TRUE(tank->DeviceState());
    EXPECT_TRUE(tank->SensorBusConnection);
    EXPECT_EQ(tank->Protocol(), "Modbus");
    EXPECT_EQ(tank->DeviceAddress(), 246);
    EXPECT_EQ(gdx::o_User().ActiveDevice(), 1);
    // Starts at 0, so a call that sets nothing fails the check.
    LONG marked = 0;
    tank->SMDevice()->get_SensorBusConnected(&marked);
    EXPECT_EQ(marked, 1);
    // The new connection has to be in the configuration file too, not only in the device object.
    // Only the INFO section is searched.
    const std::string stored = Section(ReadAll(cfg / "Tank1.cfg"), "INFO");
    for (const char* key : {"Protocol=Modbus", "Address=246", "SensorBusConnection=1"})
        EXPECT_NE(stored.find(key), std::string::npos) << key << " in " << stored;
    EXPECT_NE(Status().find("mode modbus"), std::string::npos) << Status();
    EXPECT_NE(Status().find("switches 1"), std::string::npos) << Status();
    EXPECT_FALSE(Button("cmd_Connect")->isEnabled());
    EXPECT_TRUE(Button("Cmd_Close")->isEnabled());
    EXPECT_NE(std::find(info.begin(), info.end(), "APPID_FRMSENSORBUS_CONNECTSENSORBUSOK_MSG"),
              info.end());

    // Disconnecting restarts the gauge's communication and gives the entry its own back.
    std::int16_t index = 1;
    std::string name = "Tank1";
    // Emptied so that the loop below reports only boxes raised by the disconnect, which should
    // raise none.
    answerer->texts.clear();
    gdx::s_DisconnectDevice(index, name);
    for (const auto& t : answerer->texts) ADD_FAILURE() << t.toStdString();
    EXPECT_NE(Status().find("restarts 1"), std::string::npos) << Status();
    EXPECT_FALSE(tank->DeviceState());
    EXPECT_FALSE(tank->SensorBusConnection);
    // HART and 5 are the values Entry() wrote, so the connect must have kept them while the entry
    // ran as Modbus at 246.
    EXPECT_EQ(tank->Protocol(), "HART");
    EXPECT_EQ(tank->DeviceAddress(), 5);
    const std::string back = Section(ReadAll(cfg / "Tank1.cfg"), "INFO");
    for (const char* key : {"Protocol=HART", "Address=5", "SensorBusConnection=0"})
        EXPECT_NE(back.find(key), std::string::npos) << key << " in " << back;
}

// The window is opened for Tank1 (unit 5555), but the gauge reports 1001, which fits Tank9. The
// first box names Tank9, and once it is accepted the connection goes to Tank9.
TEST_F(SensorBus, AGaugeOfAnotherEntryTakesTheConnectionOnOk) {
    Entry("Tank1", 5555);
    // 1001 | 0x70000 is 459753; its low 16 bits are 1001 again, so the entry matches the gauge
    // although the full numbers differ.
    Entry("Tank9", kGaugeUnit | 0x70000);  // HART: only the low 16 bits count
    ASSERT_NO_FATAL_FAILURE(StartGauge());
    // Looks entries up by name, so the test does not depend on the order in which the two were
    // loaded. An unknown name gives index 0 and a null pointer; both returns spell out the same
    // pair type because the lambda's return type is deduced.
    const auto listed = [](const std::string& name) {
        for (std::int16_t i = 1; i <= gdx::o_User().DeviceCount(); ++i)
            if (auto d = gdx::o_User().fo_GetDeviceFromList(i); d->LogicalDeviceName() == name)
                return std::pair{i, d};
        return std::pair{std::int16_t(0), std::shared_ptr<gdx::cls_VIDevice>()};
    };
    const auto [tank1Index, tank1] = listed("Tank1");
    const auto [tank9Index, tank9] = listed("Tank9");
    ASSERT_TRUE(tank1 && tank9);
    Open("Tank1 [ Ysl  2A0 ]");
    Button("cmd_Connect")->click();
    ASSERT_EQ(answerer->texts.size(), 2u);
    // rfind with position 0 tests for a prefix: the text must begin with the message and Tank9,
    // whatever follows.
    EXPECT_EQ(
        answerer->texts[0].toStdString().rfind("APPID_FRMSENSORBUS_MSGDIFFERENTDEVICE1 Tank9", 0),
        0u)
        << answerer->texts[0].toStdString();
    EXPECT_TRUE(tank9->DeviceState());
    EXPECT_TRUE(tank9->SensorBusConnection);
    EXPECT_EQ(tank9->Protocol(), "Modbus");
    EXPECT_EQ(gdx::o_User().ActiveDevice(), tank9Index);
    // Tank1 was only the starting point and must keep its own protocol and stay off line.
    EXPECT_FALSE(tank1->DeviceState());
    EXPECT_FALSE(tank1->SensorBusConnection);
    EXPECT_EQ(tank1->Protocol(), "HART");
    std::int16_t index = tank9Index;
    std::string name = "Tank9";
    gdx::s_DisconnectDevice(index, name);
    EXPECT_EQ(tank9->Protocol(), "HART");
    EXPECT_EQ(tank9->DeviceAddress(), 5);
}

// No entry has unit 1001, so there is nothing to hand the connection to. The single box says so,
// the gauge is restarted out of Modbus, and Connect is enabled for another try.
TEST_F(SensorBus, AGaugeOfNoListedEntryIsToldAndSwitchedBack) {
    Entry("Tank1", 5555);
    ASSERT_NO_FATAL_FAILURE(StartGauge());
    const auto tank1 = Tank();
    Open("Tank1 [ Ysl  2A0 ]");
    Button("cmd_Connect")->click();
    ASSERT_EQ(answerer->texts.size(), 1u);
    EXPECT_EQ(answerer->texts[0].toStdString().rfind("APPID_FRMSENSORBUS_MSGNOTFOUNDONLINE1", 0),
              0u)
        << answerer->texts[0].toStdString();
    EXPECT_FALSE(tank1->DeviceState());
    EXPECT_FALSE(tank1->SensorBusConnection);
    EXPECT_EQ(tank1->Protocol(), "HART");
    EXPECT_NE(Status().find("restarts 1"), std::string::npos) << Status();
    EXPECT_TRUE(Button("cmd_Connect")->isEnabled());
}

TEST_F(SensorBus, CancelEndsTheSwitchWaitAndLeavesTheEntryAsItWas) {
    ::unsetenv("HV_TEST_SENSORBUS_CONTACT_PAUSE_MS");  // the pause the cancel ends
    Entry("Tank1", kGaugeUnit);
    ASSERT_NO_FATAL_FAILURE(StartGauge());
    // Sent once the line is open. The simulator still counts the switch, which the timer below
    // waits for, but the connect gets no answer and stays in its wait.
    gauge->Command("dev 0 fault silent");  // the gauge never answers after the switch
    Open("Tank1 [ Ysl  2A0 ]");
    // Keeps its default value unless the timer really cancels, which the assertion after the click
    // relies on.
    std::chrono::steady_clock::time_point asked{};
    // Declared after `asked`, which its handler holds by reference, so the timer is destroyed
    // first.
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        // Cancels only when the connect is running and the gauge has been switched; an earlier
        // cancel would not test the wait after the switch.
        if (!form->Connecting() || Status().find("switches 1") == std::string::npos) return;
        // Stopped before the click so that no later tick can press the button a second time.
        canceller.stop();
        asked = std::chrono::steady_clock::now();
        Button("Cmd_Close")->click();
    });
    canceller.start(50);
    // Blocks until the connect ends. The timer can fire meanwhile only because the connect's wait
    // keeps processing events.
    Button("cmd_Connect")->click();
    ASSERT_NE(asked, std::chrono::steady_clock::time_point{}) << "the connect ended by itself";
    // Measures from the cancel to the end of the connect: the wait must break off, not run out.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
    // A cancel the user asked for raises no box; the failure appears only in the recorded
    // information messages.
    for (const auto& t : answerer->texts) ADD_FAILURE() << t.toStdString();
    EXPECT_NE(std::find(info.begin(), info.end(), "APPID_FRMSENSORBUS_CONNFAIL_ERRMSG"),
              info.end());
    const auto tank = Tank();
    EXPECT_FALSE(tank->DeviceState());
    EXPECT_FALSE(tank->SensorBusConnection);
    // Reads the protocol from the object beneath the device as well, so a half-undone switch there
    // would show.
    hv::Bstr protocol;
    tank->SMDevice()->get_Protocol(protocol.Put());
    EXPECT_EQ(protocol.ToString(), "HART");
    EXPECT_TRUE(Button("cmd_Connect")->isEnabled());
    EXPECT_EQ(Button("Cmd_Close")->text().toStdString(), "APPID_CMDCLOSE");
    EXPECT_TRUE(form->isVisible());
    // The same button that cancelled a running connect closes the window now that none is running.
    Button("Cmd_Close")->click();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(SensorBus, ADisabledModbusServerStopsTheConnectBeforeAnything) {
    Entry("Tank1", kGaugeUnit);
    Servers({{"Modbus", "Modbus", "OrvikVessonic.busgate", false, true}});
    // An arbitrary mark: finding 77 unchanged afterwards shows that the connect stopped before it
    // stored an address.
    Ctx().gl_SensorBusAddress = 77;
    Open("Tank1 [ Ysl  2A0 ]");
    Button("cmd_Connect")->click();
    ASSERT_EQ(answerer->texts.size(), 1u);
    EXPECT_EQ(answerer->texts[0].toStdString(), "APPID_FRMSENSORBUS_MODBUSNOTENABLE_ERRMSG");
    EXPECT_EQ(Ctx().gl_SensorBusAddress, 77);
    for (const char* b : {"cmd_Connect", "cmd_Settings", "Cmd_Close"})
        EXPECT_TRUE(Button(b)->isEnabled()) << b;
}

}  // namespace
