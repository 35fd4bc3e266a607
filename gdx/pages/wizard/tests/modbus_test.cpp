// The Modbus interface page: its configuration text decoded and composed, and end to end on
// the simulated Vorn transmitter behind busgate, the settings stored into its message
// register and read back.
#include <QApplication>
#include <QFocusEvent>
#include <QTest>

#include <sstream>

#include "controls/widgetpack/textbox.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/model/connect.h"
#include "gdx/model/tests/model_fixture.h"
#include "gdx/model/user.h"
#include "gdx/pages/wizard/modbus.h"
#include "platform/forms/wait.h"

namespace {

using gdx::pages::ComposeModbusMessage;
using gdx::pages::fi_ParseMessage;
using gdx::pages::ModbusSettings;
namespace fs = std::filesystem;

TEST(ModbusMessage, DecodesTheFieldsOrSaysWhyNot) {
    struct Case {
        const char* text;
        int result;
        ModbusSettings fields;  // compared when the result is 0
    };
    const std::vector<Case> cases{
        {"PRN A5 B9600 PN S1", 0, {0, 5, 3, 1, 0, 0}},
        {"PRN M1 A1 B19200 D7 PE S2       ", 0, {1, 1, 4, 0, 2, 1}},
        {"PRN M2 A255 B1200 D8 PO S1", 0, {2, 255, 0, 1, 1, 0}},
        {"PRN A246B9600 PN S1", 0, {0, 246, 3, 1, 0, 0}},
        {"no family code", 2, {}},
        {"", 2, {}},
        {"PRN A5 B9600 PN", 1, {}},       // no stop bits
        {"PRN A300 B9600 PN S1", 1, {}},  // address above 255
        {"PRN A0 B9600 PN S1", 1, {}},
        {"PRN A5 B9601 PN S1", 1, {}},  // no such baud rate
        {"PRN A5 B9600 D9 PN S1", 1, {}},
        {"PRN A5 B9600 PX S1", 1, {}},
        {"PRN A5 B9600 PN S3", 1, {}},
        {"PRN B9600 PN S1", 1, {}},  // no address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ModbusSettings f;
        EXPECT_EQ(fi_ParseMessage(c.text, f), c.result);
        if (c.result != 0) continue;
        EXPECT_EQ(f.protocol, c.fields.protocol);
        EXPECT_EQ(f.address, c.fields.address);
        EXPECT_EQ(f.baudRate, c.fields.baudRate);
        EXPECT_EQ(f.dataBits, c.fields.dataBits);
        EXPECT_EQ(f.parity, c.fields.parity);
        EXPECT_EQ(f.stopBits, c.fields.stopBits);
        // What decodes composes to a text that decodes the same.
        ModbusSettings again;
        EXPECT_EQ(fi_ParseMessage(ComposeModbusMessage(f), again), 0);
        EXPECT_EQ(ComposeModbusMessage(again), ComposeModbusMessage(f));
    }
    EXPECT_EQ(ComposeModbusMessage({}), "PRN A246 B9600 PN S1");
    EXPECT_EQ(ComposeModbusMessage({1, 1, 4, 0, 2, 1}), "PRN M1 A1 B19200 D7 PE S2");
    EXPECT_EQ(gdx::pages::PadMessage("PRN A246 B9600 PN S1").size(), 32u);
}

class ModbusPage : public gdx_test::Model {
protected:
    void SetUp() override {
        gdx::test::MakeApplication();
        Model::SetUp();
        gdx::Ctx().Shell.MsgBox = [this](const std::string& text, std::int32_t,
                                         const std::string&) {
            questions.push_back(text);
            return 1;
        };
    }
    void TearDown() override {
        page.reset();
        gdx::o_ActiveDevice().reset();
        modbus.reset();
        Model::TearDown();
    }
    // The simulated Vorn transmitter at Modbus address 7, connected and active.
    void StartVorn() {
        fs::copy_file(hv::testing::SmallDescription("vrn2A0.ini"), ini / "vrn2A0.ini",
                      fs::copy_options::overwrite_existing);
        ASSERT_NO_FATAL_FAILURE(
            StartModbus(modbus, "type=vrn,address=7,ini=" + (ini / "vrn2A0.ini").string()));
        ASSERT_EQ(user->fl_LoadDevices(), 0);
        gdx::DeviceIdentity id = IdentifyModbus();
        ASSERT_TRUE(id.Found);
        gdx::SetSession(std::move(user));
        std::int16_t online = 1;
        std::string name = "Vorn7";
        gdx::gs_AddNewDevice(online, id, name);
        gdx::cls_User& session = gdx::o_User();
        ASSERT_EQ(session.DeviceCount(), 1);
        session.SetActiveDevice(1);
        gdx::o_ActiveDevice() = session.fo_GetDeviceFromList(1);
        ASSERT_TRUE(gdx::o_ActiveDevice()->DeviceState());
    }
    // A page opened on the device, once its message has arrived and been decoded.
    void Open() {
        page = std::make_unique<gdx::pages::Frm_Modbus>();
        page->Form_Load();
        page->show();
        ASSERT_EQ(hv::forms::WaitFor([&] { return page->b_AddressValid; }, std::chrono::seconds(60),
                                     nullptr),
                  hv::forms::WaitResult::Done);
    }
    std::string Registers() { return modbus->Command("get hreg 16 12"); }
    std::unique_ptr<hv::linkhub::testclient::SimProgram> modbus;
    std::unique_ptr<gdx::pages::Frm_Modbus> page;
    std::vector<std::string> questions;
};

TEST_F(ModbusPage, StoredSettingsReachTheDeviceAndDecodeAgain) {
    ASSERT_NO_FATAL_FAILURE(StartVorn());
    const std::string before = Registers();
    ASSERT_NO_FATAL_FAILURE(Open());
    // A message without the family code: the defaults in parameter mode.
    EXPECT_TRUE(page->opt_Modbus[0]->isChecked());
    EXPECT_EQ(page->txt_Address->text(), "246");
    EXPECT_EQ(page->cbo_BaudRate->currentText(), "9600");
    EXPECT_FALSE(page->cbo_DataBits->isEnabled());

    // The user picks Modbus ASCII: its serial defaults, data bits offered, the text composed.
    page->ParameterFocus();
    page->cbo_ModbusProtocol->setCurrentIndex(1);
    EXPECT_EQ(page->cbo_Parity->currentText(), "Even");
    EXPECT_TRUE(page->cbo_DataBits->isEnabled());
    page->txt_Address->setText("12");
    EXPECT_EQ(page->ctx_txtMessage->property("OutputValue").toString().toStdString(),
              gdx::pages::PadMessage("PRN M1 A12 B9600 D8 PE S1"));
    bool completed = false;
    QObject::connect(&gdx::o_User(), &gdx::cls_User::ModbusSetupComplete,
                     [&] { completed = true; });
    page->cmd_Store_Click();
    EXPECT_TRUE(completed);
    EXPECT_NE(Registers(), before);

    // A new page reads the device's message back into the same fields. Its first report may
    // come before the message does (the page decodes every report): the fields follow.
    page.reset();
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(hv::forms::WaitFor([&] { return page->txt_Address->text() == "12"; },
                                 std::chrono::seconds(60), nullptr),
              hv::forms::WaitResult::Done)
        << page->txt_Address->text().toStdString();
    EXPECT_TRUE(page->opt_Modbus[0]->isChecked());
    EXPECT_EQ(page->cbo_ModbusProtocol->currentIndex(), 1);
    EXPECT_EQ(page->txt_Address->text(), "12");
    EXPECT_EQ(page->cbo_Parity->currentIndex(), 2);
    EXPECT_EQ(page->cbo_DataBits->currentIndex(), 1);
}

// The server gone, the device takes nothing: the window stays with the change still marked and
// says so; the setup is not reported complete.
TEST_F(ModbusPage, AStoreThatFailsKeepsTheWindowAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(StartVorn());
    const std::string before = Registers();
    ASSERT_NO_FATAL_FAILURE(Open());
    page->ParameterFocus();
    page->txt_Address->setText("12");
    const QColor marked = page->txt_Address->palette().color(QPalette::Base);
    ASSERT_NE(marked, QColor(Qt::white));
    bool completed = false;
    QObject::connect(&gdx::o_User(), &gdx::cls_User::ModbusSetupComplete,
                     [&] { completed = true; });
    hv::testing::StopRootPrograms();
    questions.clear();
    page->cmd_Store_Click();
    EXPECT_FALSE(completed);
    EXPECT_TRUE(page->isVisible());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], gdx::AppText("APPID_STORE_FAILED"));
    EXPECT_EQ(page->txt_Address->palette().color(QPalette::Base), marked);
    EXPECT_EQ(Registers(), before);
}

// The Tab key passes the second option by; the arrow keys still reach it from the first.
TEST_F(ModbusPage, TheTabKeyPassesTheDirectOptionByAndTheArrowsReachIt) {
    ASSERT_NO_FATAL_FAILURE(StartVorn());
    ASSERT_NO_FATAL_FAILURE(Open());
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    page->cbo_StopBits->setFocus();
    QTest::keyClick(page->cbo_StopBits, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_NE(QApplication::focusWidget(), page->opt_Modbus[1]);
    // The message box takes no edit here: the buttons come next.
    EXPECT_EQ(QApplication::focusWidget(), page->cmd_Read)
        << QApplication::focusWidget()->objectName().toStdString();
    page->opt_Modbus[0]->setFocus();
    QTest::keyClick(page->opt_Modbus[0], Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), page->opt_Modbus[1]);
}

TEST_F(ModbusPage, InvalidAddressesAndTextsAreRefusedAndNothingIsWritten) {
    ASSERT_NO_FATAL_FAILURE(StartVorn());
    const std::string before = Registers();
    ASSERT_NO_FATAL_FAILURE(Open());
    page->ParameterFocus();
    for (const char* text : {"0", "256", "1.5", "-3", "1,2", "1 2"}) {
        SCOPED_TRACE(text);
        page->txt_Address->setText(text);
        EXPECT_FALSE(page->b_AddressValid);
        EXPECT_EQ(page->txt_Address->palette().color(QPalette::Text), QColor(255, 0, 0));
        questions.clear();
        page->cmd_Store_Click();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], gdx::AppText("APPID_MODBUSSETUP_ADDRERROR"));
    }
    for (const char* text : {"255", "1"}) {
        page->txt_Address->setText(text);
        EXPECT_TRUE(page->b_AddressValid) << text;
    }
    // Message mode keeps the user's text; one without "PRN " is refused.
    page->opt_Modbus[1]->setChecked(true);
    EXPECT_TRUE(page->ctx_txtMessage->property("EnableControl").toBool());
    EXPECT_FALSE(page->txt_Address->isEnabled());
    page->ctx_txtMessage->setProperty("ModifiedValue", "PRNA5 B9600 PN S1");
    questions.clear();
    page->cmd_Store_Click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], gdx::AppText("APPID_MODBUSSETUP_PRN_ERROR"));
    page->cmd_Close_Click();
    EXPECT_EQ(Registers(), before);
}

}  // namespace
