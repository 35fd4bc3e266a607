// The main window's output-page and device-service commands on the connected simulated
// transmitter, and the lock dialog's password rule.
#include <QMdiArea>
#include <QMessageBox>

#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/tests/support.h"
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
    ASSERT_NO_FATAL_FAILURE(StartActive());
    window->gs_CustomizeDeviceStateOptions();
    window->MenuCommand("Mnu_Output");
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
    window->Action("Mnu_Output")->setEnabled(true);
    QString notice;
    {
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
        EXPECT_EQ(opened, command == std::string("Mnu_FactorySettings") ? "Frm_FactorySettings"
                                                                        : "Frm_UpLoadCRY");
    }
}

TEST(LockPassword, TakesUpToSixDigitsOnly) {
    struct Case {
        const char* password;
        const char* fault;
    };
    for (const Case& c : {Case{"1234", nullptr}, Case{"123456", nullptr},
                          Case{"1234567", "APPID_FRMLOCK_NUMERICABOVE6_ERRMSG"},
                          Case{"", "APPID_FRMLOCK_NOTNUMERICPASS_ERRMSG"},
                          Case{"12a4", "APPID_FRMLOCK_NOTNUMERICPASS_ERRMSG"},
                          Case{"12,4", "APPID_FRMLOCK_NOTNUMERICPASS_ERRMSG"},
                          Case{"12.4", "APPID_FRMLOCK_NOTNUMERICPASS_ERRMSG"}}) {
        const char* fault = gdx::Frm_Lock::PasswordFault(c.password);
        EXPECT_EQ(fault ? std::string(fault) : "", c.fault ? std::string(c.fault) : "")
            << c.password;
    }
}

}  // namespace
