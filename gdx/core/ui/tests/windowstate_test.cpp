#include "gdx/core/ui/windowstate.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "gdx/core/context.h"
#include "gdx/core/windowplace.h"
#include "testing/qtest_main.h"

using namespace gdx;

class WindowStateTest : public QObject {
    Q_OBJECT
private slots:
    void init() { ResetContext(); }

    void aWindowReopensWhereItWasClosed() {
        {
            QWidget w;
            w.setObjectName("frm_Output");
            QCOMPARE(fl_LoadWindowState(&w), 0);
            QCOMPARE(w.pos(), QPoint(0, 0));
            w.setGeometry(40, 50, 300, 200);
            QCOMPARE(fl_SaveWindowState(&w), 0);
        }
        QWidget again;
        again.setObjectName("frm_Output");
        QCOMPARE(fl_LoadWindowState(&again), 0);
        QCOMPARE(again.geometry(), QRect(40, 50, 300, 200));
    }

    void aPlaceOnNoScreenComesBackOnThePrimaryScreen() {
        const double tpp = TwipsPerPixel(nullptr);
        SaveWindowPlace(
            "frm_Output",
            {kWindowNormal, static_cast<float>(90000 * tpp), static_cast<float>(90000 * tpp),
             static_cast<float>(300 * tpp), static_cast<float>(200 * tpp)});
        QWidget w;
        w.setObjectName("frm_Output");
        QCOMPARE(fl_LoadWindowState(&w), 0);
        QCOMPARE(w.pos(), QGuiApplication::primaryScreen()->availableGeometry().topLeft());
        QCOMPARE(w.size(), QSize(300, 200));
    }

    // A dialog with no stored place opens centred over its main window, not in the screen's
    // corner over the menus; a window of its own without an owner keeps the corner.
    void aDialogWithoutAPlaceOpensOverItsWindow() {
        QWidget main;
        main.setGeometry(200, 150, 800, 500);
        main.show();
        QDialog dialog(&main);
        dialog.setObjectName("frm_VerifyLevel");
        dialog.resize(300, 200);
        QCOMPARE(fl_LoadWindowState(&dialog), 0);
        dialog.show();
        QTRY_VERIFY(dialog.isVisible());
        const QPoint off = dialog.frameGeometry().center() - main.frameGeometry().center();
        QVERIFY2(off.manhattanLength() < 40,
                 qPrintable(QString("%1,%2").arg(off.x()).arg(off.y())));

        QWidget alone;
        alone.setObjectName("frm_VerifyLevel");
        alone.move(100, 100);
        QCOMPARE(fl_LoadWindowState(&alone), 0);
        QCOMPARE(alone.pos(), QPoint(0, 0));
    }
};

HV_QTEST_MAIN(WindowStateTest)
#include "windowstate_test.moc"
