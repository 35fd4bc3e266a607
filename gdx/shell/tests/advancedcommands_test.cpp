// The main window's commands of the advanced echo page on the connected simulated transmitter.
#include <QMdiArea>

#include "gdx/shell/tests/shell_fixture.h"

namespace {

class ShellAdvanced : public gdx_test::ShellTransmitter {
protected:
    ShellAdvanced() : ShellTransmitter("", "") {}
};

TEST_F(ShellAdvanced, AdvancedOpensTheEchoPageOnceForTheTransmittersFamily) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    window->gs_CustomizeDeviceStateOptions();
    window->MenuCommand("Mnu_Advanced");
    QPointer<QWidget> page = window->AdvancedPage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->inherits("gdx::pages::Frm_Advanced"));
    window->MenuCommand("Mnu_Advanced");
    EXPECT_EQ(window->AdvancedPage(), page);
    EXPECT_EQ(window->MdiArea()->subWindowList().size(), 1);
    page->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
}

}  // namespace
