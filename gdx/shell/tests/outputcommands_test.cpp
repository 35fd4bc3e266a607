// The main window's output-page and device-service commands on the connected simulated
// transmitter, and the lock dialog's password rule.
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>

#include <filesystem>
#include <fstream>

#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/model/connect.h"
#include "gdx/pages/output/factorysettings.h"
#include "gdx/pages/output/output.h"
#include "gdx/pages/output/uploadcry.h"
#include "gdx/shell/lockdialog.h"
#include "gdx/shell/tests/shell_fixture.h"

namespace {

class ShellOutput : public gdx_test::ShellTransmitter {
protected:
    ShellOutput() : ShellTransmitter("", "") {}
};

TEST_F(ShellOutput, OutputOpensOnceAndIsRefusedOnAFieldbusDeviceWithoutOne) {
    // A fatal failure inside a helper only returns from that helper; the macro ends the test here
    // as well, before window is used.
    ASSERT_NO_FATAL_FAILURE(StartActive());
    window->gs_CustomizeDeviceStateOptions();
    window->MenuCommand("Mnu_Output");
    // QPointer turns null when its widget is deleted, so the check after the close proves the page
    // is gone and not merely hidden.
    QPointer<QWidget> page = window->OutputPage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->inherits("gdx::pages::frm_Output"));
    window->MenuCommand("Mnu_Output");
    EXPECT_EQ(window->OutputPage(), page);
    EXPECT_EQ(window->MdiArea()->subWindowList().size(), 1);
    page->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(page.isNull());

    // A KLT on fieldbus has no output page: the notice instead.
    d->SetProtocol("ff");
    d->SetDeviceType("klt");
    window->gs_CustomizeDeviceStateOptions();
    // Enabled by hand, whatever the customizing left, because a disabled command is stopped at the
    // menu and would never reach the refusal tested here.
    window->Action("Mnu_Output")->setEnabled(true);
    QString notice;
    {
        // The notice is modal and holds MenuCommand until it is closed, so the answerer has to
        // exist before the command runs.
        gdx::test::ModalAnswerer answer([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                notice = box->text();
                box->accept();
            }
        });
        window->MenuCommand("Mnu_Output");
    }
    EXPECT_EQ(notice, gdx::AppQ("APPID_FRMDEVCONFIG_DLG_NOT_AVAILABLE_FOR_FF"));
    EXPECT_FALSE(window->OutputPage());
}

TEST_F(ShellOutput, ServiceDialogsOpenModallyFromTheirCommands) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    for (const char* command : {"Mnu_FactorySettings", "Mnu_UploadCRYFile"}) {
        window->Action(command)->setEnabled(true);
        QString opened;
        {
            gdx::test::ModalAnswerer answer([&](QWidget* w) {
                opened = w->objectName();
                w->close();
            });
            window->MenuCommand(command);
        }
        // The std::string makes this a comparison of text; two const char pointers would compare
        // addresses.
        EXPECT_EQ(opened, command == std::string("Mnu_FactorySettings") ? "Frm_FactorySettings"
                                                                        : "Frm_UpLoadCRY");
    }
}

// The demonstration's Brask on Modbus, in service mode: its description offers the program
// upload, the Service menu's command is enabled by that, and the program reaches the gauge.
TEST_F(ShellOutput, TheDemonstrationsBraskTakesAProgramFromTheServiceMenu) {
    namespace fs = std::filesystem;
    // Without overwrite_existing, copy_file throws when the target is already there.
    fs::copy_file(hv::testing::BuildDir() / "shared" / "bsk2B8.ini", ini / "bsk2B8.ini",
                  fs::copy_options::overwrite_existing);
    std::unique_ptr<hv::linkhub::testclient::SimProgram> gauge;
    ASSERT_NO_FATAL_FAILURE(StartModbus(gauge, "type=bsk,address=7,version=2B8"));
    ASSERT_EQ(user->fl_LoadDevices(), 0);
    gdx::DeviceIdentity id = IdentifyModbus();
    ASSERT_TRUE(id.Found);
    // The devices are loaded through user before this move; from here on they are reached through
    // o_User().
    gdx::SetSession(std::move(user));
    std::int16_t online = 1;
    std::string name = "Tank2";
    gdx::gs_AddNewDevice(online, id, name);
    gdx::o_User().SetActiveDevice(1);
    d = gdx::o_User().fo_GetDeviceFromList(1);
    ASSERT_TRUE(d && d->DeviceState());
    gdx::o_ActiveDevice() = d;
    gdx::Ctx().gb_ServiceMode = true;
    window = std::make_unique<gdx::Mdi_GDX>();
    window->gs_CustomizeDeviceStateOptions();
    ASSERT_TRUE(window->Action("Mnu_UploadCRYFile")->isEnabled());

    const fs::path file = hv::testing::Root() / "Tank2.cry";
    // Two CR LF ended lines, 480 letters and 200 digits, which the gauge later reports as two
    // blocks. The temporary stream closes at the end of the statement, so the file is complete
    // before the upload reads it.
    std::ofstream(file, std::ios::binary) << std::string(480, 'a') << "\r\n"
                                          << std::string(200, '1') << "\r\n";
    // The texts the suite ships: the boxes' titles are read as the user reads them.
    gdx::Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    std::vector<std::string> said, titles;
    // Records each message and answers OK at once, so nothing waits for a user during the upload;
    // the middle argument is ignored.
    gdx::Ctx().Shell.MsgBox = [&](const std::string& text, std::int32_t, const std::string& title) {
        said.push_back(text);
        titles.push_back(title);
        return gdx::kAnswerOK;
    };
    {
        // Runs while MenuCommand is still held by the modal dialog: it fills in the file, starts
        // the upload and closes the dialog so that the command can return.
        gdx::test::ModalAnswerer answer([&](QWidget* w) {
            if (auto* upload = qobject_cast<gdx::pages::Frm_UpLoadCRY*>(w)) {
                upload->Txt_FileName->setText(QString::fromStdString(file.string()));
                upload->Cmd_Upload_Click();
                upload->close();
            }
        });
        window->MenuCommand("Mnu_UploadCRYFile");
    }
    // rfind with position 0 matches only at the start, so this is a prefix test and the rest of
    // the gauge's answer may vary.
    EXPECT_EQ(gauge->Command("program").rfind("ok running blocks 2", 0), 0u)
        << gauge->Command("program");
    EXPECT_NE(
        std::find(said.begin(), said.end(), gdx::AppText("APPID_FRMUPLOADCRY_CRYFILEUPLOADED")),
        said.end());
    // Titled by the window, not by a question nobody was asked.
    EXPECT_FALSE(titles.empty());
    // This loop would pass on an empty list, hence the check before it that a title was recorded.
    for (const std::string& title : titles) {
        EXPECT_EQ(title, gdx::AppText("APPID_FRMUPLOADCRY"));
        EXPECT_FALSE(title.ends_with('?')) << title;
    }
    // Takes back the language and service mode set above, so that neither carries over into a
    // later test of the same process.
    gdx::Ctx().o_Language.reset();
    gdx::Ctx().gb_ServiceMode = false;
}

TEST(LockPassword, TakesUpToSixDigitsOnly) {
    struct Case {
        const char* password;
        // The text key of the expected refusal, or null where the password is accepted.
        const char* fault;
    };
    // The limit is tried from both sides: six digits pass, seven get the length message. Empty
    // input, a letter, a comma and a point all get the not-numeric message, so a value such as
    // 12.4 is refused although it reads as a number.
    for (const Case& c : {Case{"1234", nullptr}, Case{"123456", nullptr},
                          Case{"1234567", "APPID_FRMLOCK_NUMERICABOVE6_ERRMSG"},
                          Case{"", "APPID_FRMLOCK_NOTNUMERICPASS_ERRMSG"},
                          Case{"12a4", "APPID_FRMLOCK_NOTNUMERICPASS_ERRMSG"},
                          Case{"12,4", "APPID_FRMLOCK_NOTNUMERICPASS_ERRMSG"},
                          Case{"12.4", "APPID_FRMLOCK_NOTNUMERICPASS_ERRMSG"}}) {
        const char* fault = gdx::Frm_Lock::PasswordFault(c.password);
        // Null is turned into an empty string first, since a std::string must not be built from a
        // null pointer; the keys are then compared by text.
        EXPECT_EQ(fault ? std::string(fault) : "", c.fault ? std::string(c.fault) : "")
            << c.password;
    }
}

}  // namespace
