// The main window's Verify Level command on the connected simulated transmitter.
#include <QMessageBox>

#include "gdx/core/context.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/pages/calib/verifylevel.h"
#include "gdx/shell/tests/shell_fixture.h"

namespace {

// Runs the Verify Level command for different device types and lock states, and checks whether the
// wizard or a message results. Each test activates the transmitter and customizes the window's
// options before the command, while a callback closes whatever dialog appears.
class ShellVerify : public gdx_test::ShellTransmitter {
protected:
    ShellVerify() : ShellTransmitter("", "") {}
};

TEST_F(ShellVerify, AYsoldeGaugeIsToldToUseItsTankPageAndNoWizardOpens) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    window->gs_CustomizeDeviceStateOptions();
    std::vector<std::string> shown;
    // Recording the text here lets the test count messages exactly.
    gdx::Ctx().Shell.MsgBox = [&](const std::string& text, std::int32_t, const std::string&) {
        shown.push_back(text);
        return 1;
    };
    bool opened = false;
    {
        gdx::test::ModalAnswerer answer([&](QWidget* w) {
            // Or-ing keeps an earlier match when another dialog follows.
            opened = opened || qobject_cast<gdx::pages::calib::frm_VerifyLevel*>(w) != nullptr;
            w->close();
        });
        window->Mnu_VerifyLevel_Click();
    }
    EXPECT_FALSE(opened);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], gdx::AppText("APPID_FRMVERIFYLEVEL_NOTAVAILABLE_BSKYSL"));
}

// A locked transmitter says why instead: the wizard would end at its first store.
TEST_F(ShellVerify, AKeltTransmitterOpensTheWizardUnlessItIsLocked) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    // The type is changed before the options are customized, so they are worked out for the new
    // type.
    d->SetDeviceType("KLT");
    window->gs_CustomizeDeviceStateOptions();
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        d->LockState = locked;
        // Runs after the flag changes, so the read-only state is calculated from this pass's
        // value.
        d->s_CalculateDeviceReadOnly();
        bool wizard = false;
        QString told;
        {
            gdx::test::ModalAnswerer answer([&](QWidget* w) {
                wizard = wizard || qobject_cast<gdx::pages::calib::frm_VerifyLevel*>(w);
                // The message box hook is not replaced in this test, so the text is read from the
                // dialog itself.
                if (auto* box = qobject_cast<QMessageBox*>(w)) told += box->text();
                w->close();
            });
            window->Mnu_VerifyLevel_Click();
        }
        EXPECT_EQ(wizard, !locked);
        // Unlocked, the prefix must be absent, which holds when no box was shown and the text is
        // empty; locked, it must be present.
        EXPECT_EQ(told.startsWith(QString::fromStdString(
                      gdx::AppText("APPID_MDIGDX_CANTOPERATEWRITEPROTECTED"))),
                  locked)
            << told.toStdString();
    }
}

}  // namespace
