// The main window's page commands on the connected simulated transmitter.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "gdx/pages/general.h"
#include "gdx/shell/tests/shell_fixture.h"

// fontconfig, which Qt's offscreen widgets load, keeps allocations of its own to the end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

namespace {

class ShellPages : public gdx_test::ShellTransmitter {
protected:
    ShellPages() : ShellTransmitter("", "") {}
};

TEST_F(ShellPages, GeneralOpensOnceListedInTheWindowMenuAndLeavesItWhenClosed) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    window->gs_CustomizeDeviceStateOptions();
    const int listed = window->WindowCount();
    window->MenuCommand("Mnu_General");
    QPointer<QWidget> page = window->GeneralPage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->inherits("gdx::pages::Frm_General"));
    EXPECT_EQ(window->WindowCount(), listed + 1);
    EXPECT_EQ(static_cast<gdx::pages::Frm_General*>(page.data())->txt_DevAddress->text(), "0");
    window->MenuCommand("Mnu_General");
    EXPECT_EQ(window->GeneralPage(), page);
    EXPECT_EQ(window->MdiArea()->subWindowList().size(), 1);

    page->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(window->WindowCount(), listed);
}

}  // namespace
