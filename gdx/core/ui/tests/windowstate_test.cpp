#include "gdx/core/ui/windowstate.h"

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
};

HV_QTEST_MAIN(WindowStateTest)
#include "windowstate_test.moc"
