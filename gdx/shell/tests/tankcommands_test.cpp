// The main window's tank and dielectric-constant chart commands on the connected simulated
// transmitter.
#include "gdx/core/ui/tests/support.h"
#include "gdx/pages/tank/dcchart.h"
#include "gdx/pages/tank/tank.h"
#include "gdx/shell/tests/shell_fixture.h"

namespace {

// Drives the window's tank and chart menu commands against a simulated transmitter whose settings
// declare four strap points. The page is opened twice and closed first; the chart is then
// inspected from a callback that has to be in place before its menu command runs.
class ShellTank : public gdx_test::ShellTransmitter {
protected:
    ShellTank() : ShellTransmitter("", "\n[Device_Features]\nStrapPoints=4\n") {}
};

TEST_F(ShellTank, TankOpensTheFamilysPageOnceAndTheChartForViewingOnly) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    window->gs_CustomizeDeviceStateOptions();
    window->MenuCommand("Mnu_Tank");
    QPointer<QWidget> page = window->TankPage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->inherits("gdx::pages::frm_Tank"));
    window->MenuCommand("Mnu_Tank");
    EXPECT_EQ(window->TankPage(), page);
    page->close();
    // Deferred deletions wait for an event loop, so they are delivered by hand here; otherwise the
    // QPointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());

    bool viewOnly = false;
    {
        gdx::test::ModalAnswerer answer([&](QWidget* w) {
            if (auto* chart = qobject_cast<gdx::pages::dlg_DCChart*>(w)) {
                // The flag starts false, so the test also fails if no chart appears.
                viewOnly = chart->cmd_OK->isHidden();
                chart->cmd_Cancel->click();
            } else {
                w->close();
            }
        });
        window->MenuCommand("Mnu_ViewDCChart");
    }
    EXPECT_TRUE(viewOnly);
    // The chart stays loaded for the next opening.
    EXPECT_TRUE(window->DCChart());
}

}  // namespace
