/*
 * Checks that a window's place survives a save and a load, and that a place off the screen or too
 * small is corrected on the way back. Where a test stores a place, it is written under a form
 * name, and fl_LoadWindowState finds it again through the widget's object name. The table test
 * instead calls gs_PlaceOnScreen with a made-up screen and frame, so its results do not depend on
 * the display.
 */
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
    // Qt Test calls a slot of this name before each test function.
    void init() { ResetContext(); }

    void aWindowReopensWhereItWasClosed() {
        {
            QWidget w;
            w.setObjectName("frm_Output");
            // With no place stored, a plain widget takes the branch that moves it to (0, 0).
            QCOMPARE(fl_LoadWindowState(&w), 0);
            QCOMPARE(w.pos(), QPoint(0, 0));
            // At 96 dots per inch x = 40 is stored as 40 × 15 = 600 twips and read back as 600 /
            // 15 + 0.5, cut to 40.
            w.setGeometry(40, 50, 300, 200);
            QCOMPARE(fl_SaveWindowState(&w), 0);
        }
        QWidget again;
        again.setObjectName("frm_Output");
        QCOMPARE(fl_LoadWindowState(&again), 0);
        QCOMPARE(again.geometry(), QRect(40, 50, 300, 200));
    }

    void aPlaceOnNoScreenComesBackOnThePrimaryScreen() {
        // A null widget gives 1440 / 96 = 15, while the load divides by the factor of the form's
        // own screen.
        const double tpp = TwipsPerPixel(nullptr);
        SaveWindowPlace(
            "frm_Output",
            {kWindowNormal, static_cast<float>(90000 * tpp), static_cast<float>(90000 * tpp),
             static_cast<float>(300 * tpp), static_cast<float>(200 * tpp)});
        QWidget w;
        w.setObjectName("frm_Output");
        QCOMPARE(fl_LoadWindowState(&w), 0);
        // The size is kept; only the corner is replaced when no screen overlaps the stored place.
        QCOMPARE(w.pos(), QGuiApplication::primaryScreen()->availableGeometry().topLeft());
        QCOMPARE(w.size(), QSize(300, 200));
    }

    // A place saved by a run that ended early or on a larger screen: the window comes back
    // whole on the screen, its title bar within reach, and no smaller than it can be used at.
    void aStoredPlaceComesBackWholeAndUsable() {
        // The frame leaves 1280 - 8 = 1272 by 800 - 28 = 772 for the client area, the size the two
        // oversized cases are cut to. QRect's right() is 1279 here, so "off right and bottom" gets
        // an outer left of 1279 - 407 = 872 and a client left of 876.
        const QRect free(0, 0, 1280, 800);
        const QMargins frame(4, 24, 4, 4);
        const struct {
            const char* what;
            QRect place;
            QSize smallest;
            QRect expected;
        } cases[] = {
            {"fits", {100, 100, 600, 400}, {}, {100, 100, 600, 400}},
            {"title bar above the top", {100, -300, 900, 700}, {}, {100, 24, 900, 700}},
            {"client at the corner", {0, 0, 640, 480}, {}, {4, 24, 640, 480}},
            {"too small", {0, 0, 640, 480}, {800, 600}, {4, 24, 800, 600}},
            {"off right and bottom", {1200, 780, 400, 300}, {}, {876, 496, 400, 300}},
            {"larger than the screen", {-50, -50, 3000, 2000}, {}, {4, 24, 1272, 772}},
            {"smallest past the screen", {10, 30, 100, 100}, {2000, 2000}, {4, 24, 1272, 772}},
        };
        for (const auto& c : cases) {
            const QRect got = gs_PlaceOnScreen(c.place, frame, c.smallest, free);
            QVERIFY2(got == c.expected, qPrintable(QString("%1: %2,%3 %4x%5")
                                                       .arg(c.what)
                                                       .arg(got.x())
                                                       .arg(got.y())
                                                       .arg(got.width())
                                                       .arg(got.height())));
            // The result excludes the frame, so the frame is added back before testing that the
            // whole window fits.
            QVERIFY(free.contains(got.marginsAdded(frame)));
        }
    }

    void aSavedPlaceAboveTheScreenAndTooSmallReopensOnIt() {
        const double tpp = TwipsPerPixel(nullptr);
        const auto tw = [&](int px) { return static_cast<float>(px * tpp); };
        // This place ends 250 pixels above a screen that starts at 0, so the load finds no overlap
        // and begins from the primary screen's corner before enlarging the window to `smallest`.
        SaveWindowPlace("Mdi_GDX", {kWindowNormal, tw(0), tw(-400), tw(200), tw(150)});
        const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize smallest(free.width() / 2, free.height() / 2);
        QWidget w;
        w.setObjectName("Mdi_GDX");
        QCOMPARE(fl_LoadWindowState(&w, smallest), 0);
        QVERIFY(free.contains(w.frameGeometry()));
        QCOMPARE(w.size(), smallest);
        QCOMPARE(w.geometry().top(), free.top());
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
        // The load leaves the position alone for a QDialog that is a window with a parent, and Qt
        // centres it when shown.
        QCOMPARE(fl_LoadWindowState(&dialog), 0);
        dialog.show();
        QTRY_VERIFY(dialog.isVisible());
        const QPoint off = dialog.frameGeometry().center() - main.frameGeometry().center();
        QVERIFY2(off.manhattanLength() < 40,
                 qPrintable(QString("%1,%2").arg(off.x()).arg(off.y())));

        QWidget alone;
        alone.setObjectName("frm_VerifyLevel");
        // Moved away first, so that the return to (0, 0) can only come from the load.
        alone.move(100, 100);
        QCOMPARE(fl_LoadWindowState(&alone), 0);
        QCOMPARE(alone.pos(), QPoint(0, 0));
    }
};

HV_QTEST_MAIN(WindowStateTest)
#include "windowstate_test.moc"
