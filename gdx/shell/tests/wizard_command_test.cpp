// The main window's configuration wizard command on the connected simulated transmitter.
#include "gdx/core/ui/tests/support.h"
#include "gdx/model/user.h"
#include "gdx/pages/wizard/wizard.h"
#include "gdx/shell/tests/shell_fixture.h"

namespace {

class ShellWizard : public gdx_test::ShellTransmitter {
protected:
    // The two empty texts are passed straight to the shared fixture, so this class adds nothing
    // but a suite name of its own.
    ShellWizard() : ShellTransmitter("", "") {}
};

TEST_F(ShellWizard, TheCommandRunsTheWizardModallyAndCancelEndsItWithoutCompletion) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    window->gs_CustomizeDeviceStateOptions();
    bool completed = false;
    QObject::connect(&gdx::o_User(), &gdx::cls_User::WizardComplete, [&] { completed = true; });
    bool shownModal = false, openWhileShown = false;
    // The command blocks in a modal loop, so the checks on the open wizard run in this callback
    // and leave their findings in locals for the expectations below. Other widgets are closed,
    // since one left open would keep MenuCommand from returning.
    gdx::test::ModalAnswerer answer([&](QWidget* w) {
        auto* wizard = qobject_cast<gdx::pages::frm_Wizard*>(w);
        if (!wizard) {
            w->close();
            return;
        }
        shownModal = wizard->isModal() && wizard->parentWidget() == window.get();
        openWhileShown = gdx::Ctx().gb_WizardOpen;
        // Clicking Cancel ends the loop, so both flags have to be read before it.
        wizard->cmd_Cancel->click();
    });
    window->MenuCommand("Mnu_ConfigWizard");
    EXPECT_TRUE(shownModal);
    EXPECT_TRUE(openWhileShown);
    EXPECT_FALSE(gdx::Ctx().gb_WizardOpen);
    EXPECT_FALSE(completed);
}

}  // namespace
