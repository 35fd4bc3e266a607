/*
 * Drives the communication log through the main window's menu command, whose check mark must
 * follow whether the log is open. One click opens it, the next closes it, and after a close by the
 * user a click opens it anew.
 */
#include <QAction>
#include <QListWidget>

#include "gdx/core/shell.h"
#include "gdx/shell/tests/shell_fixture.h"

namespace gdx_test {
namespace {

TEST_F(Shell, TheCommunicationLogOpensFromItsMenuItemAndTakesTheSessionsLines) {
    Load({"Tank1"});
    window->show();
    QAction* item = window->Action("Mnu_CommLog");
    window->MenuCommand("Mnu_CommLog");
    ASSERT_NE(window->CommLog(), nullptr);
    EXPECT_TRUE(item->isChecked());

    gdx::Ctx().Shell.WriteCommLog({"10:00:00.000  Q OK 02 80 00 00 82"});
    auto* list = window->CommLog()->findChild<QListWidget*>("lst_CommLog");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "10:00:00.000  Q OK 02 80 00 00 82");

    // The second click closes it.
    window->MenuCommand("Mnu_CommLog");
    // A window closed with deferred deletion goes away only when that event is delivered, and no
    // event loop runs here to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->CommLog(), nullptr);
    EXPECT_FALSE(item->isChecked());
    // Written with no log open: the call has to return without one.
    gdx::Ctx().Shell.WriteCommLog({"10:00:01.000  Q OK 02"});

    // Closed by the user, the next click opens it again.
    window->MenuCommand("Mnu_CommLog");
    ASSERT_NE(window->CommLog(), nullptr);
    window->CommLog()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(item->isChecked());
    window->MenuCommand("Mnu_CommLog");
    EXPECT_NE(window->CommLog(), nullptr);
}

}  // namespace
}  // namespace gdx_test
