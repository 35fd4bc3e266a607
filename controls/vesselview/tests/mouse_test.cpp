// The user's edits on the chart and the events the host sees: selecting and dragging points,
// the drag delay, the rubber-band zoom, the context menu with its element, standard and custom
// items, the element dialogs, AdjustAdd, and the tooltips.
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <clocale>
#include <cmath>
#include <string>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/atp.h"
#include "controls/vesselview/fea.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/tests/chart_fixture.h"
#include "testing/qtest_main.h"

using namespace vv_test;

namespace {

// Passed to ChartWithOnly as the selector of the element under test; the static type is the base
// class, so one signature serves every kind of element.
CGraphElement* Atp(CVesselViewCtrl& c) {
    return c.ThreshPoints();
}
CGraphElement* Fea(CVesselViewCtrl& c) {
    return c.FalseEchoAreas();
}

// The count is set first and the arrays are then replaced whole, so dist and ampl must have the
// same length or the count and the arrays disagree. Two empty lists give a chart with no point to
// hit, which the rubber-band and custom-item tests rely on.
void SetPoints(CElemATP& atp, std::vector<double> dist, std::vector<double> ampl) {
    atp.SetNumberPoints(static_cast<short>(dist.size()));
    atp.PointDist = dist;
    atp.PointAmpl = ampl;
}

// A distance is the centre of its area: 2.0 with width 0.2 covers 1.9 to 2.1. The overlap tests
// below depend on this.
void SetAreas(CElemFEA& fea, std::vector<double> dist, double width) {
    fea.SetNumberAreas(static_cast<short>(dist.size()));
    fea.AreaDist = dist;
    fea.AreaWidth.assign(dist.size(), width);
}

// The texts of a menu's items ("-" for a separator).
QStringList Texts(QMenu* m) {
    QStringList out;
    for (QAction* a : m->actions()) out << (a->isSeparator() ? QString("-") : a->text());
    return out;
}

// Matches the whole text and returns the first hit, or nullptr when the menu has no such item.
// Callers that use the result directly must name an item the menu is sure to hold.
QAction* ActionNamed(QMenu* m, const QString& text) {
    for (QAction* a : m->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// Chooses the item with that text as the user does (keyboard), after `before` looked at it.
void ChooseFromNextMenu(const QString& text, std::function<void(QMenu*)> before = {}) {
    // Must be armed before the right-button press, because the menu runs its own event loop inside
    // that press. The callback fires after this function has returned, so text and before are
    // captured by value.
    OnNextModal([text, before](QWidget* w) {
        auto* menu = qobject_cast<QMenu*>(w);
        if (!menu) return;
        // Runs while the menu is still open and nothing has been chosen. This is the moment to
        // read item states, and to arm the wait for a dialog which the chosen item will open.
        if (before) before(menu);
        if (QAction* a = ActionNamed(menu, text)) {
            menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            // Without the item the menu is closed, so its loop ends and the test goes on to fail
            // on its own checks instead of waiting for a user.
            menu->close();
        }
    });
}

// Fills the boxes of the next dialog (by control id) and presses OK, or Cancel with cancel.
void FillNextDialog(std::vector<std::pair<int, QString>> boxes, bool cancel = false) {
    // Like the menu helper, this has to be armed before the command that opens the dialog. An
    // empty list changes no text and presses OK on what the dialog shows by itself.
    OnNextModal([boxes, cancel](QWidget* w) {
        for (const auto& [id, text] : boxes)
            if (auto* e = w->findChild<QLineEdit*>(QString("IDC_%1").arg(id))) e->setText(text);
        // Both buttons are looked up by object name and used without a test for null, so the
        // dialog must have children named IDOK and IDCANCEL.
        w->findChild<QPushButton*>(cancel ? "IDCANCEL" : "IDOK")->click();
    });
}

// With no signal recorded the list is empty, and value(i) on it yields an invalid QVariant that
// converts to 0. A missing event therefore shows as a failed comparison, not as an access beyond
// the list.
QList<QVariant> Last(const QSignalSpy& spy) {
    return spy.isEmpty() ? QList<QVariant>{} : spy.last();
}

}  // namespace

// Each test builds its own chart. What the tests share is the list of recorded message boxes and
// the pending waits for modal windows, and init and cleanup reset these around every test.
class MouseTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RecordBoxes(); }
    // Checks such as Boxes().empty() and Boxes().back() are about the current test only because
    // the list starts empty here.
    void init() { Boxes().clear(); }
    // A wait whose window never opened would otherwise catch the first menu or dialog of the next
    // test.
    void cleanup() { CancelModalWaits(); }

    void draggingAThresholdPointReportsEveryMoveAndTheNewOrder() {
        auto c = ChartWithOnly(Atp);
        CElemATP& atp = *c->ThreshPoints();
        // Index 1 is the point that will be dragged. It starts between two others, so moving it
        // past 11 changes the order.
        SetPoints(atp, {3, 7, 11}, {300, 500, 300});
        QSignalSpy active(c.get(), &CVesselViewCtrl::ActiveObjChanged);
        QSignalSpy moved(c.get(), &CVesselViewCtrl::ObjPosChanged);
        QSignalSpy order(c.get(), &CVesselViewCtrl::ObjOrderChanged);
        const QPoint h = atp.GetPointPos(1);
        // One pixel off the handle's centre still picks it up.
        Press(*c, h + QPoint(1, 1));
        QCOMPARE(active.size(), 1);
        // The event carries the element type, 16 for threshold points, and the index of the point.
        QCOMPARE(active[0], (QList<QVariant>{16, short(1)}));
        Move(*c, h + QPoint(1 + c->DragDelay(), 1));  // exactly DragDelay away: no drag
        QCOMPARE(moved.size(), 0);
        // 12.0 lies beyond the last point at 11, so the dragged point has to change places with it
        // in the end.
        const QPoint to(c->DistToX(12.0), c->AmplToY(400));
        Move(*c, to);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved[0][0].toInt(), 16);
        QCOMPARE(moved[0][1].toInt(), 1);
        // The expected value is converted back from the pixel rather than written as 12.0, since
        // DistToX lands on a whole pixel. It also shows that the point goes to the mouse itself,
        // without the one-pixel offset of the press.
        QCOMPARE(moved[0][2].toDouble(), c->XToDist(to.x()));
        QCOMPARE(moved[0][3].toDouble(), c->YToAmpl(to.y()));
        QCOMPARE(order.size(), 0);  // no re-sort while dragging
        Release(*c, to);
        // Only the release sorts: 3, 7, 11 became 3, about 12, 11 during the drag and is now 3,
        // 11, about 12.
        QCOMPARE(order.size(), 1);
        QCOMPARE(order[0][0].toInt(), 16);
        QCOMPARE(atp.PointDist[2], c->XToDist(to.x()));
        QCOMPARE(c->ActivePoint, short(2));  // the selection follows its point
        // The index of the active point went from 1 to 2, but it is still the same point, so no
        // second ActiveObjChanged is sent.
        QCOMPARE(active.size(), 1);
    }

    void ofTwoHandlesOnOnePlaceTheTopmostIsHit() {
        auto c = MakeChart();
        // Everything is hidden first, so that only the two elements switched on below can be hit.
        for (CGraphElement* e : c->Elements()) e->Visible = false;
        CElemATP& atp = *c->ThreshPoints();
        CElemATC& atc = *c->ThreshCurve();
        atp.Visible = atc.Visible = true;
        SetFlatCurve(atc, 400);
        Render(*c);
        const QPoint h = atc.GetPointPos(2);
        // The distance is taken from the handle's own pixel, which makes the new point convert
        // back to exactly that pixel. The comparison below confirms this before the hit test
        // relies on it.
        SetPoints(atp, {c->XToDist(h.x())}, {400});
        QCOMPARE(atp.GetPointPos(0), h);
        QSignalSpy active(c.get(), &CVesselViewCtrl::ActiveObjChanged);
        Press(*c, h);
        Release(*c, h);
        QCOMPARE(active.size(), 1);
        QCOMPARE(active[0][0].toInt(), int(OT_THRESH_CURVE));  // DrawOrder 200 over 190
        atp.DrawOrder = 250;
        // DrawOrder is written straight to the field, so the new sorting has to be requested
        // explicitly; the chart is rendered before the next press.
        atp.RequestResort();
        Render(*c);
        Press(*c, h);
        Release(*c, h);
        // The second click at the same pixel now selects another element, hence a second event.
        QCOMPARE(active.size(), 2);
        QCOMPARE(active[1][0].toInt(), int(OT_THRESH_POINTS));
    }

    void aDragBeyondThePlotStopsAtItsEdge() {
        auto c = ChartWithOnly(Atp);
        CElemATP& atp = *c->ThreshPoints();
        SetPoints(atp, {3, 7}, {300, 500});
        QSignalSpy moved(c.get(), &CVesselViewCtrl::ObjPosChanged);
        const QPoint h = atp.GetPointPos(0);
        Press(*c, h);
        // Left of and above the widget itself, so both coordinates have to be limited at once.
        Move(*c, QPoint(-50, -50));
        QCOMPARE(Last(moved).value(2).toDouble(), c->XToDist(c->PlotLeft));
        // The topmost row inside the plot is PlotBottom - PlotHeight + 1, because the row above it
        // belongs to the frame. On the left, PlotLeft is already the first inner column and needs
        // no such step.
        QCOMPARE(Last(moved).value(3).toDouble(), c->YToAmpl(c->PlotBottom - c->PlotHeight + 1));
        Release(*c, QPoint(-50, -50));
    }

    void aRubberBandOfSixteenPixelsOrMoreZooms() {
        auto c = ChartWithOnly(Atp);
        // With no points there is no handle under the mouse, so the press starts a band and not a
        // drag.
        SetPoints(*c->ThreshPoints(), {}, {});
        const QPoint start(c->DistToX(8.0), c->AmplToY(500));
        Press(*c, start);
        Move(*c, start + QPoint(10, 10));
        // Ten pixels each way stay below the threshold of sixteen, so this counts as a click and
        // leaves the zoom alone.
        Release(*c, start + QPoint(10, 10));
        QVERIFY(!c->IsZoomed());
        // Drawn from right to left and bottom to top.
        const QPoint end = start - QPoint(120, 80);
        // Both limits are computed before the drag, because zooming changes the mapping from
        // pixels to distances. end lies to the left of start, so d0 is the smaller value although
        // the band ends there.
        const double d0 = c->XToDist(end.x()), d1 = c->XToDist(start.x());
        Press(*c, start);
        Move(*c, end);
        Release(*c, end);
        QVERIFY(c->IsZoomed());
        QCOMPARE(c->ZoomMinDist(), d0);
        QCOMPARE(c->ZoomMaxDist(), d1);
        // A band drawn upwards must still give an ordered amplitude range.
        QVERIFY(c->ZoomMaxAmpl() > c->ZoomMinAmpl());
        // The zoom-out item is offered now and undoes it.
        c->ExecCommand(ID_ZOOM_OUT);
        QVERIFY(!c->IsZoomed());
    }

    void aHostThatHandlesTheRightClickGetsNoMenu() {
        auto c = ChartWithOnly(Atp);
        CElemATP& atp = *c->ThreshPoints();
        SetPoints(atp, {3, 7}, {300, 500});
        QSignalSpy active(c.get(), &CVesselViewCtrl::ActiveObjChanged);
        QSignalSpy right(c.get(), &CVesselViewCtrl::RightClick);
        // The signal hands out a pointer, and the connected function runs inside the emit, so the
        // chart can read the answer as soon as the emit returns.
        connect(c.get(), &CVesselViewCtrl::RightClick,
                [](qint32, short, qint32* handled) { *handled = 1; });
        bool menuShown = false;
        // This wait should never fire. It refers to the local menuShown and so must not outlive
        // the test; cleanup cancels it.
        OnNextModal([&menuShown](QWidget* w) {
            menuShown = true;
            w->close();
        });
        Press(*c, atp.GetPointPos(1), Qt::RightButton);
        QCOMPARE(active.size(), 1);  // the selection changed first
        QCOMPARE(right.size(), 1);
        QCOMPARE(right[0][0].toInt(), 16);
        QCOMPARE(right[0][1].toInt(), 1);
        // Runs the event loop for a moment, so that a menu opened late would still be noticed.
        QTest::qWait(50);
        QVERIFY(!menuShown);
        // Outside the plot, or with Shift held, the chart does nothing of its own.
        Press(*c, QPoint(2, 2), Qt::RightButton);
        Press(*c, atp.GetPointPos(0), Qt::RightButton, Qt::ShiftModifier);
        // Still the one event from before: neither of the two presses reached the host.
        QCOMPARE(right.size(), 1);
    }

    void theMenuOnEmptySpaceAddsAFalseEchoArea() {
        auto c = ChartWithOnly(Fea);
        CElemFEA& fea = *c->FalseEchoAreas();
        // The only area covers 1.9 to 2.1, so the press at 6.0 further down hits empty space.
        SetAreas(fea, {2.0}, 0.2);
        // The second argument is the element type the item belongs to, with 0 for no restriction;
        // the third is the id the host gets back.
        c->AddCustomMenuItem("Everywhere", 0, 3);
        c->AddCustomMenuItem("On areas", OT_FALSE_ECHO_AREAS, 4);
        QSignalSpy added(c.get(), &CVesselViewCtrl::ObjAdded);
        QStringList shown;
        // Choosing this item opens a dialog inside the same call chain. Its wait is therefore
        // armed from within the menu callback, just before the item is chosen.
        ChooseFromNextMenu("New false echo area...", [&shown](QMenu* m) {
            shown = Texts(m);
            FillNextDialog({{224, "6.5"}, {221, "0.4"}});
        });
        // The press returns only after the menu and the dialog have closed, so the checks can
        // follow directly.
        Press(*c, QPoint(c->DistToX(6.0), c->AmplToY(500)), Qt::RightButton);
        // The hidden threshold points offer nothing; the item for areas needs a hit area.
        QCOMPARE(shown, (QStringList{"Zoom out", "Logarithmic amplitude", "-",
                                     "New false echo area...", "Everywhere"}));
        QCOMPARE(added.size(), 1);
        // The dialog's 6.5 wins over the 6.0 under the mouse, and the new area sorts in after 2.0
        // as index 1. The width is not part of this event, whose last value is 0.0; it is checked
        // in the element below.
        QCOMPARE(added[0], (QList<QVariant>{256, short(1), 6.5, 0.0}));
        QCOMPARE(fea.NumberAreas, short(2));
        QCOMPARE(fea.AreaWidth[1], 0.4);
        // The added area also becomes the selection.
        QCOMPARE(c->ActiveElement, static_cast<CGraphElement*>(&fea));
    }

    void theMenuOnAnAreaDeletesIt() {
        auto c = ChartWithOnly(Fea);
        CElemFEA& fea = *c->FalseEchoAreas();
        SetAreas(fea, {2.0, 5.0, 9.0}, 0.2);
        QSignalSpy deleted(c.get(), &CVesselViewCtrl::ObjDeleted);
        QStringList shown;
        ChooseFromNextMenu("Delete false echo area", [&shown](QMenu* m) { shown = Texts(m); });
        Press(*c, fea.GetPointPos(2), Qt::RightButton);
        // On an area the general items for zoom and axis are left out, and only the items for that
        // area appear.
        QCOMPARE(shown, (QStringList{"Properties...", "Delete false echo area"}));
        QCOMPARE(deleted.size(), 1);
        // The index is the one the area had before it was removed.
        QCOMPARE(deleted[0], (QList<QVariant>{256, short(2)}));
        QCOMPARE(fea.NumberAreas, short(2));
        // The right press had selected the area; deleting it must not leave a selection behind.
        QVERIFY(!c->ActiveElement);
    }

    void customItemsAskTheHostForTheirStateAndRunThere() {
        auto c = ChartWithOnly(Atp);
        SetPoints(*c->ThreshPoints(), {}, {});
        c->AddCustomMenuItem("Seven", 0, 7);
        c->AddCustomMenuItem("Eight", 0, 8);
        QSignalSpy asked(c.get(), &CVesselViewCtrl::UpdateCustomMenuItem);
        QSignalSpy ran(c.get(), &CVesselViewCtrl::ExecCustomCommand);
        // The chart presets enable to 1 and check to 0, and the host overwrites what it wants to
        // differ. A failed QCOMPARE in here returns only from the lambda, but still fails the
        // test.
        connect(c.get(), &CVesselViewCtrl::UpdateCustomMenuItem,
                [](qint32, short, short id, qint32* enable, qint32* check) {
                    QCOMPARE(*enable, 1);
                    QCOMPARE(*check, 0);
                    if (id == 7) *enable = 0;
                    if (id == 8) *check = 1;
                });
        bool sevenEnabled = true, eightChecked = false;
        // The states are read while the menu is open. Both flags start at the wrong value, so the
        // test also fails if the callback never runs.
        ChooseFromNextMenu("Eight", [&](QMenu* m) {
            sevenEnabled = ActionNamed(m, "Seven")->isEnabled();
            eightChecked = ActionNamed(m, "Eight")->isChecked();
        });
        Press(*c, QPoint(c->DistToX(6.0), c->AmplToY(500)), Qt::RightButton);
        // One question per custom item for one opening of the menu.
        QCOMPARE(asked.size(), 2);
        QVERIFY(!sevenEnabled);
        QVERIFY(eightChecked);
        QCOMPARE(ran.size(), 1);
        // Type 0 and index 0 say that no element was hit; 8 is the id given to AddCustomMenuItem.
        QCOMPARE(ran[0], (QList<QVariant>{0, short(0), short(8)}));
    }

    void thePointDialogKeepsTheShownPrecisionAndRefusesOutOfRange() {
        auto c = ChartWithOnly(Atp);
        CElemATP& atp = *c->ThreshPoints();
        SetPoints(atp, {2.5, 7}, {412.6, 500});
        QVERIFY(c->SetActiveObj(OT_THRESH_POINTS, 0));
        QSignalSpy moved(c.get(), &CVesselViewCtrl::ObjPosChanged);
        // Presses OK without typing anything.
        FillNextDialog({});
        c->ExecCommand(ID_ELEM_PROPERTIES);
        QCOMPARE(moved.size(), 1);
        // OK reads the numbers back from the text: 412.6 is shown without decimals as 413, so
        // 413.0 is stored, while 2.5 comes back unchanged.
        QCOMPARE(moved[0], (QList<QVariant>{16, short(0), 2.5, 413.0}));
        // A distance beyond the chart: refused with the range prompt; Cancel then changes nothing.
        OnNextModal([](QWidget* w) {
            w->findChild<QLineEdit*>("IDC_215")->setText("99");
            w->findChild<QPushButton*>("IDOK")->click();
            QVERIFY(w->isVisible());
            w->findChild<QPushButton*>("IDCANCEL")->click();
        });
        c->ExecCommand(ID_ELEM_PROPERTIES);
        QCOMPARE(moved.size(), 1);
        QVERIFY(!Boxes().empty() && QString::fromStdString(Boxes().back().text)
                                        .startsWith("Please enter a number between"));
    }

    // In German the chart writes "2,50": OK takes what the dialog shows, and a number typed
    // with a point; anything else is refused.
    void thePointDialogTakesTheNumberItShowsInTheUsersLocale() {
        // The returned pointer refers to storage that later setlocale calls may overwrite, so the
        // name is copied into a string at once.
        const std::string was = std::setlocale(LC_NUMERIC, nullptr);
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) QSKIP("the de_DE.UTF-8 locale is missing");
        // Restores the locale on every way out of the test. The check macros return early on
        // failure, so a plain call at the end would be skipped and later tests would run with the
        // German locale.
        struct Back {
            std::string locale;
            ~Back() { std::setlocale(LC_NUMERIC, locale.c_str()); }
        } back{was};
        auto c = ChartWithOnly(Atp);
        CElemATP& atp = *c->ThreshPoints();
        SetPoints(atp, {2.5, 7}, {400, 500});
        QVERIFY(c->SetActiveObj(OT_THRESH_POINTS, 0));
        QString shown;
        OnNextModal([&shown](QWidget* w) {
            shown = w->findChild<QLineEdit*>("IDC_215")->text();
            w->findChild<QPushButton*>("IDOK")->click();
        });
        c->ExecCommand(ID_ELEM_PROPERTIES);
        // Makes sure the dialog really shows a decimal comma; otherwise the rest would prove
        // nothing about the locale.
        QVERIFY2(shown.contains(','), qPrintable(shown));
        // Reading "2,50" only up to the comma would give 2.
        QCOMPARE(atp.PointDist[0], 2.5);
        QVERIFY(Boxes().empty());
        const struct {
            const char* typed;
            double taken;  // NaN: refused
        } cases[] = {{"3,25", 3.25}, {"3.5", 3.5}, {" 4,5 ", 4.5}, {"3,2x", NAN},
                     {"", NAN},      {"nan", NAN}, {"inf", NAN}};
        // All rows work on the same chart, so an accepted number is the starting value of the next
        // row. The refused rows at the end must therefore leave 4.5 in place.
        for (const auto& k : cases) {
            Boxes().clear();
            OnNextModal([&k](QWidget* w) {
                w->findChild<QLineEdit*>("IDC_215")->setText(k.typed);
                w->findChild<QPushButton*>("IDOK")->click();
                // Still visible means that OK was refused, and Cancel must end the modal loop.
                // After an accepted number the dialog is already closed.
                if (w->isVisible()) w->findChild<QPushButton*>("IDCANCEL")->click();
            });
            const double before = atp.PointDist[0];
            c->ExecCommand(ID_ELEM_PROPERTIES);
            // NaN compares unequal even to itself, so the marker for a refused row has to be
            // tested with isnan.
            if (std::isnan(k.taken)) {
                QCOMPARE(atp.PointDist[0], before);
                QVERIFY2(!Boxes().empty() && Boxes().back().text == "Please enter a number.",
                         k.typed);
            } else {
                QVERIFY2(Boxes().empty(), k.typed);
                QCOMPARE(atp.PointDist[0], k.taken);
            }
        }
    }

    void theNewPointItemIsGreyedAtMaxPoints() {
        auto c = ChartWithOnly(Atp);
        CElemATP& atp = *c->ThreshPoints();
        SetPoints(atp, {3, 5}, {300, 300});
        // The limit equals the number of points already there, so there is no room for another.
        atp.MaxPoints = 2;
        // Gives the chart a range below zero, which the item for negative amplitudes can then
        // show.
        c->SetMinAmpl(-200);
        bool newEnabled = true, negShown = false;
        // newEnabled starts as true and negShown as false, so neither check can pass without the
        // menu having opened.
        ChooseFromNextMenu("Show negative amplitudes", [&](QMenu* m) {
            newEnabled = ActionNamed(m, "New threshold point...")->isEnabled();
            negShown = ActionNamed(m, "Show negative amplitudes") != nullptr;
        });
        Press(*c, QPoint(c->DistToX(9.0), c->AmplToY(600)), Qt::RightButton);
        QVERIFY(!newEnabled);
        QVERIFY(negShown);
        QVERIFY(c->ShowNegAmpl());
        // Switching the negative part on also moves the lower zoom limit from the visible range
        // down to the new minimum.
        QCOMPARE(c->ZoomMinAmpl(), -200.0);
    }

    void theAreaDialogRefusesAnOverlap() {
        auto c = ChartWithOnly(Fea);
        CElemFEA& fea = *c->FalseEchoAreas();
        // The areas cover 1.5 to 2.5 and 4.5 to 5.5.
        SetAreas(fea, {2.0, 5.0}, 1.0);
        QVERIFY(c->SetActiveObj(OT_FALSE_ECHO_AREAS, 0));
        QSignalSpy moved(c.get(), &CVesselViewCtrl::ObjPosChanged);
        bool stayedOpen = false;
        OnNextModal([&stayedOpen](QWidget* w) {
            // Centred at 4.5 with width 1.0 the area would cover 4.0 to 5.0 and so reach into its
            // neighbour.
            w->findChild<QLineEdit*>("IDC_224")->setText("4.5");
            w->findChild<QPushButton*>("IDOK")->click();
            stayedOpen = w->isVisible();
            w->findChild<QPushButton*>("IDCANCEL")->click();
        });
        c->ExecCommand(ID_FEA_PROPERTIES);
        QVERIFY(stayedOpen);
        QCOMPARE(QString::fromStdString(Boxes().back().text),
                 QString("The false echo area overlaps another area."));
        QCOMPARE(moved.size(), 0);
        // A width that fits is stored, and the event carries it.
        FillNextDialog({{224, "2.5"}, {221, "0.5"}});
        c->ExecCommand(ID_FEA_PROPERTIES);
        QCOMPARE(moved.size(), 1);
        // 2.5 with width 0.5 covers 2.25 to 2.75, clear of the other area. Unlike ObjAdded, this
        // event has the width as its last value.
        QCOMPARE(moved[0], (QList<QVariant>{256, short(0), 2.5, 0.5}));
    }

    void theLineDialogWorksInDisplayUnits() {
        auto c = ChartWithOnly([](CVesselViewCtrl& c) -> CGraphElement* { return c.VertLine(0); });
        CElemVertLine& line = *c->VertLine(0);
        line.Value = 1.0;
        line.MinLimit = 0.0;
        line.MaxLimit = 2.0;
        // The dialog multiplies by this factor to show a distance and divides when reading it: 1.0
        // appears as "1000".
        c->SetDistUnitFactor(1000);
        c->SetDistUnitNumberDecimals(0);
        QVERIFY(c->SetActiveObj(OT_VERT_LINE1, 0));
        QSignalSpy moved(c.get(), &CVesselViewCtrl::ObjPosChanged);
        QString title, shown;
        OnNextModal([&](QWidget* w) {
            title = w->windowTitle();
            auto* box = w->findChild<QLineEdit*>("IDC_230");
            shown = box->text();
            // 2001 means 2.001, just over MaxLimit, so OK is refused and the dialog stays open.
            // That is why the same box can be filled again with 2000, which is exactly the limit
            // and is accepted.
            box->setText("2001");
            w->findChild<QPushButton*>("IDOK")->click();
            box->setText("2000");
            w->findChild<QPushButton*>("IDOK")->click();
        });
        c->ExecCommand(ID_ELEM_PROPERTIES);
        QCOMPARE(title, QString("Hold-off distance"));
        QCOMPARE(shown, QString("1000"));
        QCOMPARE(moved.size(), 1);
        // The event reports the chart's own unit, 2.0, not the 2000 that was typed.
        QCOMPARE(moved[0], (QList<QVariant>{8, short(0), 2.0, 0.0}));
    }

    void adjustAddMovesOrAddsWithoutOverlap() {
        // All areas are 0.2 wide. At 2.15 a new area would cover 2.05 to 2.25 and overlap the one
        // ending at 2.1, so it is pushed to 2.2, where the two just touch. 2.25 lies inside the
        // area at 2.2, which cannot be centred there because another begins at 2.3. 15.05 ends up
        // at 14.9, with its upper edge at 15.0.
        struct Case {
            const char* name;
            std::vector<double> areas;
            double distance;
            bool justTest;
            short result;
            std::vector<double> after;
        } cases[] = {
            {"re-centred", {2.0, 3.0}, 2.05, false, 2, {2.05, 3.0}},
            {"free place", {2.0, 3.0}, 2.5, true, 0, {2.0, 3.0}},
            {"next to an area", {2.0, 3.0}, 2.15, false, 1, {2.0, 2.2, 3.0}},
            {"no room to move", {2.0, 2.2, 2.4}, 2.25, false, -1, {2.0, 2.2, 2.4}},
            {"no room to move, test", {2.0, 2.2, 2.4}, 2.25, true, -1, {2.0, 2.2, 2.4}},
            {"above the limit", {2.0}, 15.05, false, 0, {2.0, 14.9}},
        };
        for (const Case& k : cases) {
            // A fresh chart per row, since a successful call changes the areas.
            auto c = MakeChart();
            CElemFEA& fea = *c->FalseEchoAreas();
            SetAreas(fea, k.areas, 0.2);
            Boxes().clear();
            QCOMPARE(fea.AdjustAdd(k.distance, k.justTest), k.result);
            // A different size ends the test here, so the index loop below stays within both
            // lists.
            QCOMPARE(fea.AreaDist.size(), k.after.size());
            for (std::size_t i = 0; i < k.after.size(); ++i)
                QVERIFY2(std::fabs(fea.AreaDist[i] - k.after[i]) < 1e-9, k.name);
            // The user is told about a refusal only when the call was meant to act; with justTest
            // the result code is the whole answer.
            QCOMPARE(Boxes().size(), std::size_t(k.result < 0 && !k.justTest ? 1 : 0));
        }
        auto c = MakeChart();
        CElemFEA& fea = *c->FalseEchoAreas();
        // 11.0 is well clear of the last area, so the refusal comes from the number of areas and
        // not from a lack of space.
        SetAreas(fea, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.2);
        QCOMPARE(fea.AdjustAdd(11.0, false), short(FEA_ADJUST_CANNOT_ADD1));
        QCOMPARE(QString::fromStdString(Boxes().back().text),
                 QString("No more false echo areas can be added."));
    }

    void draggingAnAreaStopsAgainstItsNeighbour() {
        auto c = ChartWithOnly(Fea);
        CElemFEA& fea = *c->FalseEchoAreas();
        // The areas cover 3.5 to 4.5 and 5.5 to 6.5; with equal widths of 1.0, their centres must
        // stay at least 1.0 apart.
        SetAreas(fea, {4.0, 6.0}, 1.0);
        QSignalSpy moved(c.get(), &CVesselViewCtrl::ObjPosChanged);
        QSignalSpy order(c.get(), &CVesselViewCtrl::ObjOrderChanged);
        const QPoint h = fea.GetPointPos(0);
        Press(*c, h);
        Move(*c, QPoint(c->DistToX(5.3), h.y()));  // into the neighbour, nearer its left end
        // At 5.3 the areas would overlap; the nearest free centre on this side is 6.0 - 1.0.
        QCOMPARE(Last(moved).value(2).toDouble(), 5.0);
        Move(*c, QPoint(c->DistToX(6.4), h.y()));  // past the middle: the far side
        // Beyond the neighbour's centre at 6.0 the area jumps over it, to 6.0 + 1.0.
        QCOMPARE(Last(moved).value(2).toDouble(), 7.0);
        Release(*c, QPoint(c->DistToX(6.4), h.y()));
        QCOMPARE(order.size(), 1);
        // During the drag the array was out of order, with 7.0 before 6.0; the release sorts it.
        QCOMPARE(fea.AreaDist, (std::vector<double>{6.0, 7.0}));
    }

    void aLineDragStaysWithinItsLimits() {
        auto c = ChartWithOnly([](CVesselViewCtrl& c) -> CGraphElement* { return c.VertLine(0); });
        CElemVertLine& line = *c->VertLine(0);
        line.Value = 3.0;
        line.MinLimit = 1.0;
        line.MaxLimit = 5.0;
        QSignalSpy moved(c.get(), &CVesselViewCtrl::ObjPosChanged);
        const QPoint h = line.GetPointPos(0);
        Press(*c, h);
        // 9.0 is on the chart but beyond MaxLimit, so it is the line's own limit that holds the
        // drag at 5.0.
        Move(*c, QPoint(c->DistToX(9.0), h.y()));
        Release(*c, QPoint(c->DistToX(9.0), h.y()));
        QCOMPARE(Last(moved), (QList<QVariant>{8, short(0), 5.0, 0.0}));
        QCOMPARE(line.Value, 5.0);
        // A non-editable line cannot be picked up, and shows its tooltip within one pixel.
        line.Editable = false;
        Press(*c, line.GetPointPos(0));
        Move(*c, QPoint(c->DistToX(2.0), h.y()));
        Release(*c, QPoint(c->DistToX(2.0), h.y()));
        QCOMPARE(line.Value, 5.0);
        QString tip;
        // The row 100 is far from any special position: the tooltip belongs to the whole line, not
        // just to its handle.
        QVERIFY(line.GetTooltipText(QPoint(c->DistToX(5.0) + 1, 100), tip));
        QCOMPARE(tip, QString("Hold-off distance\nDistance: 5.000 m\nLevel: -5.000 m"));
    }

    void bendingTheThresholdCurveMakesTwoRamps() {
        auto c =
            ChartWithOnly([](CVesselViewCtrl& c) -> CGraphElement* { return c.ThreshCurve(); });
        CElemATC& atc = *c->ThreshCurve();
        SetFlatCurve(atc, 200);
        Render(*c);
        // There must be samples between two handles, or the checks on the ramps would have nothing
        // to look at.
        QVERIFY(atc.HandleStep > 1);
        const short k = 3;
        // Only some samples of the curve have a handle: every HandleStep-th one, starting at
        // FirstHandle. k counts handles and s is the matching index in Ampl.
        const int s = atc.FirstHandle + k * atc.HandleStep;
        QSignalSpy moved(c.get(), &CVesselViewCtrl::ObjPosChanged);
        const QPoint h = atc.GetPointPos(k);
        Press(*c, h);
        const QPoint to(h.x(), c->AmplToY(600));
        Move(*c, to);
        Release(*c, to);
        const double a = c->YToAmpl(to.y());
        QCOMPARE(moved.size(), 1);
        // The event names the handle, not the sample, while its distance is that of the sample:
        // the test curve starts at 0.3 with steps of 0.01, so sample 100 would be at 1.3.
        QCOMPARE(moved[0][1].toInt(), int(k));
        QVERIFY(std::fabs(moved[0][2].toDouble() - (s * 0.01 + 0.3)) < 1e-9);
        QCOMPARE(atc.Ampl[s], a);
        // Half way down the ramp the value is the mean of a and 200. HandleStep / 2 rounds down
        // for an odd step, so the tolerance is the rise from one sample to the next: with a step
        // of 5 the sample is 2/5 of the way, off by a tenth of the rise where a fifth is allowed.
        QVERIFY(std::fabs(atc.Ampl[s - atc.HandleStep / 2] - (a + 200) / 2) <
                (a - 200) / atc.HandleStep + 1e-9);
        // The ramps end at the neighbouring handles, so the next handle and the sample beyond the
        // previous one keep their old amplitude.
        QCOMPARE(atc.Ampl[s + atc.HandleStep], 200.0);
        QCOMPARE(atc.Ampl[s - atc.HandleStep - 1], 200.0);
    }

    void tooltipsFillTheirPlaceholders() {
        auto c = ChartWithOnly(Atp);
        CElemATP& atp = *c->ThreshPoints();
        SetPoints(atp, {2.5, 9}, {400, 500});
        // Moving with no button held is plain hovering and starts no drag. Point index 0 appears
        // to the user as number 1.
        Move(*c, atp.GetPointPos(0), Qt::NoButton);
        QCOMPARE(
            c->ToolTipText(),
            QString("Threshold point 1\nDistance: 2.500 m\nLevel: -2.500 m\nAmplitude: 400 mV"));
        // Elsewhere the chart's own template, at the mouse.
        c->SetZeroRef(10);
        const QPoint p(c->DistToX(6.0), c->AmplToY(300));
        Move(*c, p, Qt::NoButton);
        // The level is the zero reference minus the distance, about 4 for a mouse near 6 m. The
        // numbers are read back from the pixel, as the mouse rarely sits on a round value.
        QCOMPARE(c->ToolTipText(), QString("Distance: %1 m\nLevel: %2 m\nAmplitude: %3 mV")
                                       .arg(c->XToDist(p.x()), 0, 'f', 3)
                                       .arg(10 - c->XToDist(p.x()), 0, 'f', 3)
                                       .arg(c->YToAmpl(p.y()), 0, 'f', 0));
        c->SetTooltip("plain");
        // The new template is seen with the next mouse move. Having no placeholders, it is shown
        // word for word.
        Move(*c, p + QPoint(3, 3), Qt::NoButton);
        QCOMPARE(c->ToolTipText(), QString("plain"));
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file
// and not in a header.
HV_QTEST_MAIN(MouseTest)
#include "mouse_test.moc"
