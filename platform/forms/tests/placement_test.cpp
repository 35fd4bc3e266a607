#include <QDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "platform/forms/placement.h"
#include "testing/qtest_main.h"

class PlacementTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        hv::forms::PlaceNewWindows();
        hv::forms::PlaceNewWindows();  // once only
    }

    // A window without a place of its own opens centred on the active window.
    void aNewWindowOpensCentredOnTheActiveWindow() {
        QWidget owner;
        owner.setGeometry(60, 80, 500, 400);
        owner.show();
        owner.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&owner));
        QWidget window;
        window.resize(200, 120);
        window.show();
        QCOMPARE(window.frameGeometry().center().x(), owner.frameGeometry().center().x());
        QVERIFY(owner.geometry().contains(window.geometry()));
    }

    // A message box takes its size as it shows: centred on the active window at that size.
    void aMessageBoxWithoutAParentOpensCentredOnTheActiveWindow() {
        QWidget owner;
        owner.setGeometry(40, 60, 700, 500);
        owner.show();
        owner.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&owner));
        QMessageBox box(QMessageBox::Question, "title",
                        "A question long enough to make the box wider than its first size?",
                        QMessageBox::Yes | QMessageBox::No);
        box.show();
        QVERIFY(qAbs(box.frameGeometry().center().x() - owner.frameGeometry().center().x()) <= 1);
        QVERIFY(owner.geometry().contains(box.geometry()));
    }

    // Larger than the screen: as large as its room, and whole on it, title bar included.
    void aWindowLargerThanTheScreenIsMadeWholeOnIt() {
        QWidget window;
        const QRect room = window.screen()->availableGeometry();
        window.resize(room.width() + 300, room.height() + 200);
        window.show();
        QVERIFY(room.contains(window.geometry()));
        QVERIFY(window.pos().y() >= room.top());
        QVERIFY(window.geometry().top() > room.top());  // room left for the title bar
    }

    // A place the program gave keeps, moved only as far as the window must be to be whole.
    void aPlaceTheProgramGaveIsKeptOrMadeWhole() {
        QWidget kept;
        kept.setGeometry(40, 50, 200, 100);
        kept.show();
        QCOMPARE(kept.geometry().topLeft(), QPoint(40, 50));
        QWidget off;
        off.resize(200, 100);
        off.move(-150, -90);
        off.show();
        const QRect room = off.screen()->availableGeometry();
        QCOMPARE(off.pos(), room.topLeft());
    }

    // Qt centres a dialog on its parent; menus and tool windows are not placed.
    void aDialogWithAParentAndAToolWindowAreLeftAsTheyAre() {
        QWidget owner;
        owner.setGeometry(100, 100, 400, 300);
        owner.show();
        QDialog dialog(&owner);
        dialog.resize(100, 80);
        dialog.show();
        QCOMPARE(dialog.frameGeometry().center(), owner.frameGeometry().center());
        QWidget tool(nullptr, Qt::Tool);
        tool.setGeometry(-30, 10, 80, 60);
        tool.show();
        QCOMPARE(tool.geometry().topLeft(), QPoint(-30, 10));
    }

    // A dialog opened at once after its parent's show, before the parent is mapped (as a tool
    // that opens a file named on its command line): centred on the parent all the same.
    void aDialogOverAParentNotYetMappedOpensCentredOnIt() {
        QWidget owner;
        owner.resize(600, 450);
        owner.show();
        QDialog dialog(&owner);
        dialog.resize(300, 200);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_VERIFY(!dialog.windowHandle()->frameMargins().isNull() ||
                    QGuiApplication::platformName() != "xcb");
        const QPoint off = dialog.frameGeometry().center() - owner.frameGeometry().center();
        QVERIFY2(off.manhattanLength() <= 6,
                 qPrintable(QString("%1,%2 from the parent's centre").arg(off.x()).arg(off.y())));
    }
};

HV_QTEST_MAIN(PlacementTest)
#include "placement_test.moc"
