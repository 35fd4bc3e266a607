// The communication settings window against the real loopgate and busgate, with the simulated
// HART transmitter on a pseudo-terminal that the machine's port list shows as a USB port.
#include "gdx/comm/commsettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>

#include <cstdlib>

#include "gdx/comm/channel.h"
#include "gdx/comm/protsel.h"
#include "gdx/comm/serialenum.h"
#include "gdx/comm/startcheck.h"
#include "gdx/core/regop.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/core/windowplace.h"
#include "gdx/model/tests/model_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace gdx_test;

using gdx::test::MakeApplication;

// Feeds each server list to a new dialog, clicks a button and compares the protocol returned with
// the table.
TEST(CommProtSelection, PrefersHartThenFFThenModbusAndReportsTheBoxAfterCancel) {
    MakeApplication();
    gdx::ResetContext();
    struct Case {
        std::vector<std::pair<std::string, bool>> servers;
        // Chooses between OK and Cancel, and also drives the "do not show" box, which is ticked in
        // the Cancel case only.
        bool ok;
        std::string chosen;
        const char* picked = nullptr;  // the option the user clicks, else the preselected one
    };
    for (const Case& c : std::vector<Case>{
             // Several enabled: keeping them is preselected, and OK switches none off; the
             // one protocol picked is chosen.
             {{{"modbus", true}, {"ff", true}, {" HART ", true}}, true, ""},
             {{{"modbus", true}, {"ff", true}, {" HART ", true}}, true, "hart", "opt_HART"},
             {{{"modbus", true}, {"ff", true}, {"hart", false}}, true, "ff", "opt_FF"},
             {{{"Modbus", true}}, true, "modbus"},
             {{{"hart", false}}, true, "hart"},  // nothing enabled: HART shown
             {{{"hart", true}}, false, ""},
         }) {
        gdx::Dlg_CommProtSelection dlg;
        for (const auto& [name, on] : c.servers) dlg.s_SetProtocol(name, on);
        auto* keep = dlg.findChild<QRadioButton*>("opt_Keep");
        ASSERT_TRUE(keep);
        // In this table each list of more than one server has at least two enabled, so the size
        // can stand for "several enabled".
        EXPECT_EQ(keep->isChecked(), c.servers.size() > 1);
        // Without a pick the preselected option stays, which is how the single-server rows test
        // the preselection.
        if (c.picked) dlg.findChild<QRadioButton*>(c.picked)->setChecked(true);
        dlg.findChild<QCheckBox*>("chk_ShowDialog")->setChecked(!c.ok);
        dlg.findChild<QPushButton*>(c.ok ? "cmd_OK" : "cmd_Cancel")->click();
        bool doNotShow = false;
        EXPECT_EQ(dlg.fc_GetSelectedProtocol(doNotShow), c.chosen);
        // The tick must survive Cancel: the last row chooses nothing, yet still reports that the
        // dialog is no longer wanted.
        EXPECT_EQ(doNotShow, !c.ok);
    }
    // Closed by its window (no button): nothing chosen, so no protocol is switched off.
    gdx::Dlg_CommProtSelection closed;
    closed.s_SetProtocol("hart", true);
    closed.reject();
    bool doNotShow = false;
    EXPECT_EQ(closed.fc_GetSelectedProtocol(doNotShow), "");
}

// Builds a machine of its own for each test: a simulated transmitter, a sysfs tree with two USB
// ports and a device folder. Tests call StartServers first and then open the window or run the
// start-up check, since both work on the server list and channels it prepares.
class CommSettings : public Model {
protected:
    void SetUp() override {
        MakeApplication();
        Model::SetUp();
        // Registers busgate, the program behind the Modbus entry that StartServers lists.
        ASSERT_EQ(hv::testing::RunProgram("busgate", {"regserver"}), 0);
        sim = std::make_unique<hv::linkhub::testclient::SimProgram>(
            "hartsim",
            std::vector<std::string>{"--device", "type=ysl,ini=" + (ini / "ysl2A0.ini").string(),
                                     "--no-hartip"});
        // Checked here because the ttyUSB0 link below is made from this path.
        ASSERT_FALSE(sim->Pty().empty());
        // The machine: ttyUSB0 is the simulator's line, ttyUSB1 a port whose node is gone.
        const fs::path sys = hv::testing::Root() / "sys", dev = hv::testing::Root() / "dev";
        // Copies the shape of sysfs: class/tty/ttyUSB0 links to the tty folder under the USB
        // device, and its "device" link leads to the interface folder. The folder above that holds
        // idVendor and product, and the product text shows up as the description in the port list.
        for (const char* tty : {"ttyUSB0", "ttyUSB1"}) {
            const fs::path usb = sys / "devices/usb1" / tty;
            fs::create_directories(usb / "if" / tty);
            std::ofstream(usb / "idVendor") << "0403\n";
            std::ofstream(usb / "product") << "HART Modem " << tty << "\n";
            fs::create_directories(sys / "class/tty");
            fs::create_directory_symlink(usb / "if" / tty, sys / "class/tty" / tty);
            fs::create_directory_symlink(usb / "if", usb / "if" / tty / "device");
        }
        fs::create_directories(dev / "serial/by-id");
        // Only ttyUSB0 gets a node. ttyUSB1 is listed from sysfs but cannot be opened, which the
        // failing save relies on.
        fs::create_symlink(sim->Pty(), dev / "ttyUSB0");
        // The target is relative to the link's own folder: two levels up from serial/by-id is the
        // device folder. simPort and plainPort are therefore two names of one device.
        fs::create_symlink("../../ttyUSB0", dev / "serial/by-id/usb-Sim_HART_Modem-if00-port0");
        // Must be replaced before a window or the start-up check lists the ports, or they would
        // show those of the real machine.
        gdx::MachineSerialRoots() = {sys, dev};
        simPort = (dev / "serial/by-id/usb-Sim_HART_Modem-if00-port0").string();
        plainPort = (dev / "ttyUSB0").string();
        gonePort = (dev / "ttyUSB1").string();
        // A box that no case expects is recorded and answered, never left open.
        answerer = std::make_unique<gdx::test::ModalAnswerer>();
    }
    void TearDown() override {
        answerer.reset();
        // The window goes while the context it works on still stands, so before the base class
        // clears up.
        form.reset();
        Model::TearDown();
    }
    // Modbus and HART servers at linkhub; the HART channel on `hartPort`.
    void StartServers(bool hartOn, const std::string& hartPort) {
        // The order fixes the positions used throughout: 1 is Modbus, 2 is HART. Modbus starts off
        // in every test, and those that need it on change it themselves.
        Servers({{"Modbus", "Modbus", "OrvikVessonic.busgate", false, false},
                 {"HART", "HART", "OrvikVessonic.loopgate", hartOn, hartOn}});
        ASSERT_EQ(gdx::o_User().fl_InitializeServerManager(), 0);
        // Baud rate 1200 is the value the failing saves must find unchanged. Handshaking stays 0
        // because a pseudo-terminal has no control lines.
        hv::linkhub::testclient::ConfigureChannel(
            u"HART", {{"CommDevice", Variant(std::string_view(hartPort))},
                      {"Baudrate", Variant(LONG(1200))},
                      {"Parity", Variant(LONG(1))},
                      {"HandShaking", Variant(LONG(0))},
                      {"Version", Variant(LONG(7))},
                      {"Enabled", Variant(hartOn)}});
    }
    // A missing control is recorded by name, as the null pointer alone would not tell which one it
    // was.
    template <class W>
    W* Get(const char* name) {
        W* w = form->findChild<W*>(name);
        if (!w) ADD_FAILURE() << "no control " << name;
        return w;
    }
    // Compares the name part of each entry, because the entry text also carries the description
    // and sometimes the node in parentheses.
    void SelectPort(const char* list, const std::string& port) {
        auto* box = Get<QComboBox>(list);
        for (int i = 0; i < box->count(); ++i)
            if (gdx::fc_GetSerialPortName(box->itemText(i).toStdString()) == port) {
                box->setCurrentIndex(i);
                return;
            }
        ADD_FAILURE() << port << " not listed";
    }
    // The transmitter answers through loopgate's HART channel.
    HRESULT ConnectTank1() {
        // The device is added before the session loads its list, which must then hold exactly this
        // one. S_OK is returned only if the connection works; a session that does not fit gives
        // E_FAIL.
        Device("Tank1");
        // The windows reach the channels through the program's session.
        gdx::cls_User& session = gdx::o_User();
        if (session.fl_LoadDevices() != 0 || session.DeviceCount() != 1) return E_FAIL;
        d = session.fo_GetDeviceFromList(1);
        if (FAILED(d->SMDevice()->LoadIniFile())) return E_FAIL;
        return d->SMDevice()->Connect();
    }
    // Named in another case than the server list's "HART": the names meet without case.
    std::string HartText(const char* property) {
        return gdx::ChannelGet("hart", property).ToString();
    }

    std::unique_ptr<hv::linkhub::testclient::SimProgram> sim;
    std::unique_ptr<gdx::Frm_CommSettings> form;
    std::unique_ptr<gdx::test::ModalAnswerer> answerer;
    std::shared_ptr<gdx::cls_VIDevice> d;
    std::string simPort, plainPort, gonePort;
};

TEST_F(CommSettings, EnablingHartOnAListedPortSavesTheChannelThatLoopgateThenUses) {
    // HART starts off and on the port without a node, so a later connection can only come from
    // what the window saved.
    StartServers(false, gonePort);
    form = std::make_unique<gdx::Frm_CommSettings>();
    auto* hart = Get<QCheckBox>("Chk_EnbHARTComm");
    EXPECT_FALSE(hart->isChecked());
    EXPECT_EQ(Get<QComboBox>("Ctx_hPorts")->count(), 0);  // unticked: not loaded
    auto* tabs = Get<QTabWidget>("Tab_CommSettings");
    EXPECT_EQ(tabs->currentIndex(), 0);  // no server on: the Modbus tab
    tabs->setCurrentIndex(1);
    // Ticking loads the tab from the channel, and this fills the port list that was empty above.
    hart->setChecked(true);
    auto* ports = Get<QComboBox>("Ctx_hPorts");
    ASSERT_EQ(ports->count(), 2);
    // ttyUSB0 is listed under its by-id name, so its entry names the node as well.
    EXPECT_EQ(ports->itemText(0).toStdString(),
              simPort + " (HART Modem ttyUSB0, " + plainPort + ")");
    EXPECT_EQ(ports->currentIndex(), 1);  // the channel's port
    SelectPort("Ctx_hPorts", simPort);
    // The picked entry reads from the port's name on, not from the end of its note.
    EXPECT_EQ(ports->lineEdit()->cursorPosition(), 0);
    // Pressed before the handshake is chosen, so the defaults cannot replace that choice.
    Get<QPushButton>("Cmd_hDefault")->click();
    Get<QComboBox>("Ctx_hHandshake")->setCurrentIndex(0);  // a pseudo-terminal has no lines
    Get<QPushButton>("Cmd_Apply")->click();
    // Adds each text as a failure of its own, so a save that went wrong shows what it said.
    for (const auto& b : boxes) ADD_FAILURE() << b;
    for (const auto& b : answerer->texts) ADD_FAILURE() << b.toStdString();

    EXPECT_EQ(HartText("CommDevice"), simPort);
    EXPECT_EQ(HartText("Enabled"), "True");
    EXPECT_EQ(gdx::ChannelGet("HART", "QueryLength").ToLong(), 30);
    const gdx::t_Server s = Ctx().o_AppSettings->ft_GetServer(2);
    EXPECT_TRUE(s.EnabledThisRun);
    EXPECT_TRUE(s.ServerEnable);
    EXPECT_NE(std::find(info.begin(), info.end(), "APPID_FRMAPPSETTINGS_SERVERPARAMSSAVED"),
              info.end());
    // The settings alone could match by chance of the test; an answer from the simulator shows
    // that loopgate really uses the port.
    EXPECT_EQ(ConnectTank1(), S_OK);
}

// Advanced >> opened on a window near the screen's bottom keeps the grown window on the screen,
// its buttons within reach.
TEST_F(CommSettings, AdvancedKeepsTheGrownWindowOnTheScreen) {
    StartServers(true, simPort);
    form = std::make_unique<gdx::Frm_CommSettings>();
    Get<QTabWidget>("Tab_CommSettings")->setCurrentIndex(1);
    form->show();
    QApplication::processEvents();
    const QRect room = form->screen()->availableGeometry();
    const int basic = form->frameGeometry().height();
    // Leaves the window 20 pixels above the bottom. With rows 0 to 599 and a frame of 400, the top
    // is 179 and the last row 578, so any larger growth must move the window up.
    form->move(room.left() + 20, room.bottom() - basic - 20);
    // Events are processed after each change so that the geometry read next is the current one.
    QApplication::processEvents();
    Get<QPushButton>("Cmd_hAdvanced")->click();
    QApplication::processEvents();
    const QRect frame = form->frameGeometry();
    // Without growth the test would prove nothing, and a frame taller than the screen could not
    // fit at all.
    ASSERT_GT(frame.height(), basic);
    ASSERT_LE(frame.height(), room.height());
    // The test's port names make the window wider than the offscreen screen: only its height
    // is judged.
    EXPECT_GE(frame.top(), room.top());
    EXPECT_LE(frame.bottom(), room.bottom()) << frame.y() << "+" << frame.height();
    auto* ok = Get<QPushButton>("Cmd_Ok");
    // The mapped point lies one pixel below the button's last row, hence the added 1.
    EXPECT_LE(ok->mapToGlobal(QPoint(0, ok->height())).y(), room.bottom() + 1);
}

TEST_F(CommSettings, SavingHartKeepsTheEthernetChoice) {
    StartServers(true, simPort);
    // Set directly on the channel, not through the window, to show that Apply leaves a setting
    // alone that the user did not touch.
    hv::linkhub::testclient::ConfigureChannel(u"HART", {{"Ethernet", Variant(true)}});
    form = std::make_unique<gdx::Frm_CommSettings>();
    EXPECT_TRUE(Get<QCheckBox>("Chk_EnbHARTComm")->isChecked());
    Get<QPushButton>("Cmd_Apply")->click();
    EXPECT_TRUE(answerer->texts.empty());
    for (const auto& b : boxes) ADD_FAILURE() << b;
    EXPECT_EQ(HartText("Ethernet"), "True");
    // Closing stores the views: a missing setting opened the basic view and is stored as 0.
    EXPECT_FALSE(Get<QGroupBox>("Fm_hAdvanced")->isVisibleTo(form.get()));
    // Switches only the Modbus view, so the two stored states differ and a mix-up would show.
    // Cancel discards settings, but the views are still stored.
    Get<QPushButton>("Cmd_mbAdvanced")->click();
    Get<QPushButton>("Cmd_Cancel")->click();
    EXPECT_EQ(gdx::TextOf(gdx::s_LoadExtraWindowSetting("Frm_CommSettings", "AdvStateHART", {})),
              "0");
    EXPECT_EQ(gdx::TextOf(gdx::s_LoadExtraWindowSetting("Frm_CommSettings", "AdvStateModbus", {})),
              "1");
}

// HART holds the plain node and Modbus is given the by-id link to it, so comparing the names as
// text would miss the conflict.
TEST_F(CommSettings, APortThatHartUsesIsRefusedToModbusUnderAnotherName) {
    StartServers(true, plainPort);
    form = std::make_unique<gdx::Frm_CommSettings>();
    auto* modbus = Get<QCheckBox>("Chk_EnableModComm");
    modbus->setChecked(true);
    Get<QPushButton>("Cmd_mbDefault")->click();
    SelectPort("Ctx_mbPorts", simPort);  // the stable name of HART's node
    std::vector<QString> asked;
    // The fixture's answerer goes first, so that each box is answered by the one below alone.
    answerer.reset();
    gdx::test::ModalAnswerer no([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) {
            w->close();
            return;
        }
        asked.push_back(box->text());
        // A box without a No button is rejected, so nothing stays open and blocks the test.
        if (auto* no = box->button(QMessageBox::No))
            no->click();
        else
            box->reject();
    });
    Get<QTabWidget>("Tab_CommSettings")->setCurrentIndex(0);
    Get<QPushButton>("Cmd_Apply")->click();
    // Exactly one question, and after No neither channel has changed: Modbus has not taken the
    // port and HART still runs on it.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "APPID_FRMCOMMSETTINGS_PORTBUSY_ERRMSG");
    EXPECT_NE(gdx::ChannelGet("Modbus", "CommDevice").ToString(), simPort);
    EXPECT_EQ(HartText("CommDevice"), plainPort);
    EXPECT_TRUE(Ctx().o_AppSettings->ft_GetServer(2).EnabledThisRun);
    EXPECT_FALSE(Ctx().o_AppSettings->ft_GetServer(1).ServerEnable);
    EXPECT_EQ(ConnectTank1(), S_OK);
}

// Changes the port and the baud rate together. The port cannot be opened, so both must be back at
// their old values afterwards.
TEST_F(CommSettings, AFailedSaveLeavesThePreviousSettingsAndNamesTheChannel) {
    StartServers(true, simPort);
    form = std::make_unique<gdx::Frm_CommSettings>();
    SelectPort("Ctx_hPorts", gonePort);
    Get<QComboBox>("Ctx_hBaudRates")->setCurrentIndex(2);  // 2400
    Get<QPushButton>("Cmd_Apply")->click();
    // An assertion, because back() on an empty vector is undefined.
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("APPID_FRMAPPSETTINGS_SETHPARAMSFAILED (HART)"), std::string::npos)
        << boxes.back();
    EXPECT_EQ(HartText("CommDevice"), simPort);
    EXPECT_EQ(gdx::ChannelGet("HART", "Baudrate").ToLong(), 1200);
    EXPECT_EQ(HartText("Enabled"), "True");
    EXPECT_EQ(std::find(info.begin(), info.end(), "APPID_FRMAPPSETTINGS_SERVERPARAMSSAVED"),
              info.end());
    // The channel must not just hold the old values but work with them again.
    EXPECT_EQ(ConnectTank1(), S_OK);
}

TEST_F(CommSettings, ARateTheServerRefusesIsNamedAndTheTabShowsTheRateItKept) {
    StartServers(true, simPort);
    form = std::make_unique<gdx::Frm_CommSettings>();
    auto* rates = Get<QComboBox>("Ctx_hBaudRates");
    // No list offers it; a rate beyond what the servers take stands for any they refuse.
    rates->addItem("57600");
    // The added entry is the last one, so this selects 57600.
    rates->setCurrentIndex(rates->count() - 1);
    Get<QPushButton>("Cmd_Apply")->click();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("APPID_FRMAPPSETTINGS_SETHPARAMSFAILED (HART)"), std::string::npos)
        << boxes.back();
    EXPECT_NE(boxes.back().find("BAUDRATEREFUSED"), std::string::npos) << boxes.back();
    EXPECT_EQ(gdx::ChannelGet("HART", "Baudrate").ToLong(), 1200);
    // After the refusal the tab is filled from the channel again, which also drops the added
    // entry.
    EXPECT_EQ(rates->currentText().toStdString(), "1200");
    EXPECT_EQ(rates->findText("57600"), -1);
}

TEST_F(CommSettings, TabsShowTheChannelsCodesAndRefuseValuesOutOfRange) {
    StartServers(true, simPort);
    form = std::make_unique<gdx::Frm_CommSettings>();
    // With HART on the window opens on its tab; with no server on it opens on tab 0.
    EXPECT_EQ(Get<QTabWidget>("Tab_CommSettings")->currentIndex(), 1);
    auto* hart = Get<QCheckBox>("Chk_EnbHARTComm");
    // Channel values on the left, what the tab must show on the right. Modem types 0 and 1 share
    // index 0, and 38400 is not in the list, so its index is -1. The slider is a tenth of the
    // length, rounded down: 25 gives 2. The labels fit 20 times the slider plus 15: 2 gives 55, 9
    // gives 195.
    struct Load {
        LONG modemType, baud, queryLength;
        int modemIndex, baudIndex, slider;
        const char* label;
    };
    for (const Load& c : std::vector<Load>{{0, 1200, 25, 0, 1, 2, "55"},
                                           {1, 38400, 50, 0, -1, 5, "115"},
                                           {3, 19200, 90, 2, 5, 9, "195"}}) {
        hv::linkhub::testclient::ConfigureChannel(u"HART",
                                                  {{"ModemType", Variant(c.modemType)},
                                                   {"Baudrate", Variant(c.baud)},
                                                   {"QueryLength", Variant(c.queryLength)}});
        // The box is already ticked, and setting it again would send no change; so it is unticked
        // first.
        hart->setChecked(false);
        hart->setChecked(true);  // ticking reloads the tab from the channel
        EXPECT_EQ(Get<QComboBox>("Ctx_hModem")->currentIndex(), c.modemIndex) << c.modemType;
        EXPECT_EQ(Get<QComboBox>("Ctx_hBaudRates")->currentIndex(), c.baudIndex) << c.baud;
        EXPECT_EQ(Get<QSlider>("sld_hQueryLength")->value(), c.slider) << c.queryLength;
        EXPECT_EQ(Get<QLabel>("lbl_hCurQueryLength")->text().toStdString(), c.label);
    }
    EXPECT_TRUE(boxes.empty());
    hart->setChecked(false);
    EXPECT_FALSE(Get<QSlider>("sld_hQueryLength")->isEnabled());
    EXPECT_TRUE(Get<QPushButton>("Cmd_hAdvanced")->isEnabled());
    hart->setChecked(true);
    // The last row left the channel at 19200; index 1 is 1200 again.
    Get<QComboBox>("Ctx_hBaudRates")->setCurrentIndex(1);
    struct Range {
        const char *timeout, *retries, *preamble;
        bool saved;
    };
    // Each refused row breaks one rule: timeout 99 is too low, 2001 too high, 0 retries too few,
    // preamble 21 too long, and "abc" is no number. The last row sits on the upper limits 2000,
    // 100 and 20 and is saved.
    for (const Range& r : std::vector<Range>{{"99", "3", "5", false},
                                             {"2001", "3", "5", false},
                                             {"100", "0", "5", false},
                                             {"2000", "100", "21", false},
                                             {"abc", "3", "5", false},
                                             {"2000", "100", "20", true}}) {
        Get<QLineEdit>("Txt_hTimeOut")->setText(r.timeout);
        Get<QLineEdit>("Txt_hRetries")->setText(r.retries);
        Get<QLineEdit>("Txt_hPreamble")->setText(r.preamble);
        // Cleared for each row, so that a box from the row before is not counted again.
        answerer->texts.clear();
        Get<QPushButton>("Cmd_Apply")->click();
        EXPECT_EQ(answerer->texts.empty(), r.saved) << r.timeout << " " << r.retries;
        // The fourth row also enters 2000 but is refused for its preamble, so this shows that a
        // refused form saves no part of itself.
        EXPECT_EQ(gdx::ChannelGet("HART", "ResponseTimeOut").ToLong() == 2000, r.saved)
            << r.timeout;
    }
}

TEST_F(CommSettings, StartUpKeepsTheSecondServerOfOnePortOff) {
    StartServers(true, plainPort);
    auto& s = *Ctx().o_AppSettings;
    s.SelectCommProtOnStartup(false);
    // Switches Modbus on in the list, so that two enabled servers claim the simulator's line, each
    // by another of its names.
    s.s_SetServer({"Modbus", "Modbus", "OrvikVessonic.busgate", false, true}, 1);
    hv::linkhub::testclient::ConfigureChannel(u"Modbus",
                                              {{"CommDevice", Variant(std::string_view(simPort))}});
    // Both start with the opposite of the expected result, so the check has to write them.
    bool openPrefs = true, maySearch = false;
    gdx::s_CheckServerSettings(openPrefs, maySearch);
    EXPECT_FALSE(openPrefs);
    EXPECT_TRUE(maySearch);
    // Counted, not just searched for: the pair must be reported once, not once from each side.
    EXPECT_EQ(std::count(info.begin(), info.end(),
                         "APPID_MSG_CONFLICTINGPORTSETTINGSFOUNDBETWEENModbus & HART"),
              1);
    // Modbus, first in the list, takes the port; HART stays off.
    EXPECT_TRUE(s.ft_GetServer(1).EnabledThisRun);
    EXPECT_FALSE(s.ft_GetServer(2).EnabledThisRun);
    EXPECT_EQ(HartText("Enabled"), "False");
}

TEST_F(CommSettings, StartUpChoiceEnablesTheChosenProtocolOnly) {
    // Starts with HART off and Modbus on, so choosing HART has to change both.
    StartServers(false, simPort);
    auto& s = *Ctx().o_AppSettings;
    s.SelectCommProtOnStartup(true);
    s.s_SetServer({"Modbus", "Modbus", "OrvikVessonic.busgate", false, true}, 1);
    answerer.reset();
    // Recognises the protocol dialog by its HART option, ticks "do not show" and accepts. Another
    // window is closed so that the check cannot hang on it.
    gdx::test::ModalAnswerer choose([](QWidget* w) {
        if (auto* hart = w->findChild<QRadioButton*>("opt_HART")) {
            hart->setChecked(true);
            w->findChild<QCheckBox*>("chk_ShowDialog")->setChecked(true);
            w->findChild<QPushButton*>("cmd_OK")->click();
        } else {
            w->close();
        }
    });
    bool openPrefs = true, maySearch = false;
    gdx::s_CheckServerSettings(openPrefs, maySearch);
    // The tick in the dialog has switched the question off for the next start.
    EXPECT_FALSE(s.SelectCommProtOnStartup());
    EXPECT_TRUE(s.ft_GetServer(2).ServerEnable);
    EXPECT_FALSE(s.ft_GetServer(1).ServerEnable);
    EXPECT_TRUE(s.ft_GetServer(2).EnabledThisRun);
    // The choice must reach the channels as well as the server list.
    EXPECT_EQ(HartText("Enabled"), "True");
    EXPECT_EQ(gdx::ChannelGet("Modbus", "Enabled").ToString(), "False");
    EXPECT_TRUE(maySearch);
    EXPECT_EQ(ConnectTank1(), S_OK);
}

}  // namespace
