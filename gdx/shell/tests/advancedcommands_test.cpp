// The main window's commands of the advanced echo page on the connected simulated transmitter.
#include <QApplication>
#include <QMdiArea>
#include <QPushButton>
#include <QTimer>

#include "gdx/pages/tank/dcchart.h"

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
    // The QPointer becomes null when the page is destroyed, which the last check relies on.
    QPointer<QWidget> page = window->AdvancedPage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->inherits("gdx::pages::Frm_Advanced"));
    // The second command must reuse the open page: the pointer stays the same and the area still
    // holds one child window.
    window->MenuCommand("Mnu_Advanced");
    EXPECT_EQ(window->AdvancedPage(), page);
    EXPECT_EQ(window->MdiArea()->subWindowList().size(), 1);
    page->close();
    // The close only posts the page's deletion; without a running event loop it has to be
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
}

// Both "DC from the chart" buttons of the page the menu opens take the chart's DC into
// their box, as if typed; Cancel leaves the box as it was.
TEST_F(ShellAdvanced, AdvancedPagesChartButtonsTakeTheChartsDC) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    window->gs_CustomizeDeviceStateOptions();
    window->MenuCommand("Mnu_Advanced");
    QPointer<QWidget> page = window->AdvancedPage();
    ASSERT_TRUE(page);
    struct Case {
        const char *button, *box, *typed;
        double want;
    };
    // The cases share one page and depend on their order: the third has no typed text, presses
    // Cancel, and expects the 3.25 and the modified mark that the second left.
    for (const Case& c : {Case{"cmd_GetBottomProductDC", "ctx_txtBotProdDC", "12.5", 12.5},
                          Case{"cmd_GetUpperProductDC", "ctx_txtUpProdDC", "3.25", 3.25},
                          Case{"cmd_GetUpperProductDC", "ctx_txtUpProdDC", nullptr, 3.25}}) {
        auto* button = page->findChild<QPushButton*>(c.button);
        QWidget* box = page->findChild<QWidget*>(c.box);
        ASSERT_TRUE(button && box) << c.button;
        int opened = 0;
        // Queued before the click, because the click does not return until the chart closes; the
        // timer fires inside the dialog's own event loop. The captured references stay valid for
        // the same reason.
        QTimer::singleShot(0, [&] {
            auto* chart = qobject_cast<gdx::pages::dlg_DCChart*>(QApplication::activeModalWidget());
            if (!chart) return;
            ++opened;
            if (!c.typed) return chart->cmd_Cancel_Click();
            chart->txt_DC->setText(c.typed);
            chart->cmd_OK_Click();
        });
        button->click();
        // Needed above all for the Cancel case, where the box already holds 3.25 and the value
        // check would pass even if no chart had opened.
        EXPECT_EQ(opened, 1) << c.button;
        EXPECT_DOUBLE_EQ(box->property("OutputValue").toDouble(), c.want) << c.button;
        EXPECT_TRUE(box->property("DataModified").toBool()) << c.button;
    }
}

}  // namespace
