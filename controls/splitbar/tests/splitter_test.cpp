// The splitter: layout at the fraction in both directions, the bar's drag within its limits,
// the events it raises, and the keys it stores.
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "controls/splitbar/splitter.h"
#include "controls/widgetpack/controlkit.h"
#include "testing/qtest_main.h"

using hv::splitbar::Splitter;
using hv::widgetpack::PropertyBag;

namespace {

// 206 x 160 pixels = 3090 x 2400 twips; with a bar of 90 twips (6 pixels) the free width is
// 3000 twips (200 pixels), so the fractions fall on whole pixels.
struct Fixture {
    // Declared first because the other widgets hang below it: Qt's parent ownership deletes all of
    // them with the host, so the raw pointers need no delete.
    QWidget host;
    Splitter* s = new Splitter(&host);
    QWidget* one = new QWidget(s);
    QWidget* two = new QWidget(s);
    Fixture() {
        host.resize(400, 400);
        // Set before the geometry and the controls, because the thickness setter does not lay out
        // by itself.
        s->setSplitWidth(90);
        s->setGeometry(0, 0, 206, 160);
        s->setControl1(one);
        s->setControl2(two);
        // Qt holds back the resize event of a hidden widget until it is shown. That layout
        // therefore happens here, before a test attaches its spy, and does not disturb the counts.
        host.show();
    }
};

void Mouse(QWidget* bar, QEvent::Type type, QPointF at, Qt::MouseButton button,
           Qt::MouseButtons buttons) {
    // The event lives on the stack, which sendEvent allows because it delivers before returning,
    // passing through the splitter's event filter on the way.
    QMouseEvent event(type, at, bar->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(bar, &event);
}

void DragBar(Splitter* s, QPointF to, Qt::MouseButtons buttons = Qt::LeftButton) {
    // The button stays down after this helper, so a test can look at the state in mid-drag before
    // it calls Release.
    Mouse(s->Bar(), QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::LeftButton);
    // A move has no button of its own; the held ones are in the last argument, which is what the
    // filter checks.
    Mouse(s->Bar(), QEvent::MouseMove, to, Qt::NoButton, buttons);
}

void Release(Splitter* s) {
    Mouse(s->Bar(), QEvent::MouseButtonRelease, {1, 1}, Qt::LeftButton, Qt::NoButton);
}

QStringList Keys(const PropertyBag& bag) {
    QStringList keys;
    for (const auto& [key, value] : bag.Entries()) keys << key;
    return keys;
}

QString g_aboutTitle, g_aboutText;

}  // namespace

class SplitterTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Records the texts in the globals in place of a real message box, which would wait for a
        // user.
        hv::widgetpack::SetMessageBoxFunction(
            [](QWidget*, const QString& title, const QString& text, QMessageBox::Icon) {
                g_aboutTitle = title, g_aboutText = text;
            });
    }

    void laysOutBothControlsAndTheBarAtTheFraction_data() {
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QRect>("one");
        QTest::addColumn<QRect>("two");
        QTest::addColumn<QRect>("bar");
        // Side by side: 200 free pixels; one above the other: 154 free pixels.
        QTest::newRow("side by side, half") << false << 50 << QRect(0, 0, 100, 160)
                                            << QRect(106, 0, 100, 160) << QRect(100, 0, 6, 160);
        QTest::newRow("side by side, all to the first")
            << false << 100 << QRect(0, 0, 200, 160) << QRect(206, 0, 0, 160)
            << QRect(200, 0, 6, 160);
        QTest::newRow("side by side, all to the second")
            << false << 0 << QRect(0, 0, 0, 160) << QRect(6, 0, 200, 160) << QRect(0, 0, 6, 160);
        // 150: the second control would get a negative width and keeps its place.
        QTest::newRow("side by side, above 100")
            << false << 150 << QRect(0, 0, 300, 160) << QRect(106, 0, 100, 160)
            << QRect(300, 0, 6, 160);
        // 2400 - 90 = 2310 free twips, half of which is 1155, or 77 pixels.
        QTest::newRow("one above the other, half")
            << true << 50 << QRect(0, 0, 206, 77) << QRect(0, 83, 206, 77) << QRect(0, 77, 206, 6);
    }
    void laysOutBothControlsAndTheBarAtTheFraction() {
        QFETCH(bool, horizontal);
        QFETCH(int, percent);
        Fixture f;
        QSignalSpy resized(f.s, &Splitter::Resize);
        f.s->setHorizontalSplit(horizontal);
        f.s->setSplitPercent(static_cast<uchar>(percent));
        QFETCH(QRect, one);
        QCOMPARE(f.one->geometry(), one);
        QFETCH(QRect, two);
        QCOMPARE(f.two->geometry(), two);
        QFETCH(QRect, bar);
        QCOMPARE(f.s->Bar()->geometry(), bar);
        // One from each of the two puts above: both lay out even when the value is the one already
        // set.
        QCOMPARE(resized.count(), 2);
        QCOMPARE(int(f.s->SplitPercent()), percent);
    }

    void withoutControlsTheBarIsStillPlacedAndResizeRaised() {
        QWidget host;
        // Declared after the host so that it is destroyed first and leaves its parent; otherwise
        // the host would try to delete an object on the stack.
        Splitter s(&host);
        s.setSplitWidth(90);
        // Shown before the geometry is set, so that the resize event comes at once and exactly one
        // Resize is counted.
        host.show();
        QSignalSpy resized(&s, &Splitter::Resize);
        s.setGeometry(0, 0, 206, 160);
        QCOMPARE(resized.count(), 1);
        QCOMPARE(s.Bar()->geometry(), QRect(100, 0, 6, 160));
        QVERIFY(!s.Control1() && !s.Control2());
    }

    void aNewBarThicknessShowsOnlyFromTheNextLayout() {
        Fixture f;
        f.s->setSplitWidth(255);
        // Still 6 pixels wide, as the put has only stored the number.
        QCOMPARE(f.s->Bar()->geometry(), QRect(100, 0, 6, 160));
        f.s->resize(10, 160);  // 150 twips: narrower than the bar
        // The free width is 150 - 255 = -105 twips, so the bar goes to -52.5 twips, which is -3.5
        // pixels and ends up at -4. Its 255 twips are 17 pixels.
        QCOMPARE(f.s->Bar()->geometry(), QRect(-4, 0, 17, 160));
        // Negative widths are refused: the controls keep their places.
        QCOMPARE(f.one->geometry(), QRect(0, 0, 100, 160));
    }

    void turningTheSplitRelaysOutAtTheSameFractionWithNorthSouthArrows() {
        Fixture f;
        f.s->setSplitPercent(25);
        QCOMPARE(f.s->Bar()->cursor().shape(), Qt::SizeHorCursor);
        f.s->setHorizontalSplit(true);
        QCOMPARE(f.s->Bar()->cursor().shape(), Qt::SizeVerCursor);
        // 577.5 twips are 38.5 pixels, which ends up at 39.
        QCOMPARE(f.s->Bar()->geometry(), QRect(0, 39, 206, 6));  // 2310 * 0.25 twips
        QCOMPARE(f.one->geometry(), QRect(0, 0, 206, 39));
        QCOMPARE(f.s->SplitPercent(), uchar(25));
    }

    void draggingMovesTheBarOnlyAndTheReleaseLaysOut() {
        Fixture f;
        QSignalSpy resized(f.s, &Splitter::Resize);
        // The bar's far edge follows the pointer: left 1500 + 600 - 90 = 2010 twips = 134 px.
        DragBar(f.s, {40, 10});
        QCOMPARE(f.s->Bar()->pos(), QPoint(134, 0));
        QCOMPARE(f.one->geometry(), QRect(0, 0, 100, 160));
        // Resize comes from Layout, and a drag does not call it.
        QCOMPARE(resized.count(), 0);
        QVERIFY(f.s->Bar()->palette().color(QPalette::Window) ==
                f.s->palette().color(QPalette::Dark));
        Release(f.s);
        // 2010 / 3090 of the whole width; the release places everything at that fraction.
        QCOMPARE(f.s->SplitPercent(), uchar(65));
        QCOMPARE(resized.count(), 1);
        // 2010 / 3090 of the 3000 free twips is about 1951, or 130 pixels.
        QCOMPARE(f.one->width(), 130);
        QVERIFY(f.s->Bar()->palette().color(QPalette::Window) ==
                f.s->palette().color(QPalette::Button));
    }

    void aDragIsHeldWithinItsLimitsAndRoundsHalvesToEven_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("percent");
        // The pointer's place in the bar, in pixels, on a splitter 2400 twips wide.
        QTest::newRow("far right") << 1000.0 << 100;
        QTest::newRow("far left") << -1000.0 << 0;
        // 300 / 2400 is 0.125; the half in 12.5 goes to the even 12.
        QTest::newRow("an eighth") << -51.0 << 12;  // 1155 - 765 - 90 = 300 twips
    }
    void aDragIsHeldWithinItsLimitsAndRoundsHalvesToEven() {
        QFETCH(double, x);
        QFETCH(int, percent);
        Fixture f;
        f.s->resize(160, 160);
        DragBar(f.s, {x, 0});
        Release(f.s);
        QCOMPARE(int(f.s->SplitPercent()), percent);
        // The percent alone cannot show the limits, since it reads 0 or 100 just inside them.
        QVERIFY(f.s->Fraction() >= 0.001f && f.s->Fraction() <= 0.999f);
    }

    void onlyTheLeftButtonAloneDrags() {
        // The second set contains the left button and must still not drag, because the filter
        // compares the whole set.
        for (Qt::MouseButtons buttons : {Qt::MouseButtons(Qt::RightButton),
                                         Qt::MouseButtons(Qt::LeftButton | Qt::RightButton)}) {
            Fixture f;
            DragBar(f.s, {40, 10}, buttons);
            QCOMPARE(f.s->Bar()->pos(), QPoint(100, 0));
            // The release lays out whatever was held, here at the unchanged fraction.
            Release(f.s);
            QCOMPARE(f.s->SplitPercent(), uchar(50));
        }
    }

    void storesOnlyValuesThatDifferFromTheirDefaults() {
        Splitter s;
        PropertyBag untouched;
        s.WriteProperties(untouched);
        QVERIFY(untouched.Entries().empty());

        s.setHorizontalSplit(true);
        s.setSplitPercent(30);
        s.setSplitWidth(120);
        PropertyBag bag;
        s.WriteProperties(bag);
        QCOMPARE(Keys(bag), QStringList({"HorizontalSplit", "SplitPercent", "SplitWidth"}));

        Splitter loaded;
        loaded.ReadProperties(bag);
        QVERIFY(loaded.HorizontalSplit());
        QCOMPARE(loaded.SplitPercent(), uchar(30));
        QCOMPARE(loaded.SplitWidth(), uchar(120));
        // Shows that loading goes through the put, which sets the pointer shape, and does not just
        // fill the field.
        QCOMPARE(loaded.Bar()->cursor().shape(), Qt::SizeVerCursor);
    }

    void aKeyThatCannotBeReadIsSkipped() {
        PropertyBag bag;
        bag.WriteProperty("HorizontalSplit", "maybe", {});
        // Converts to a number but does not fit a byte, so the default of 50 stays.
        bag.WriteProperty("SplitPercent", 300, {});
        // Text that converts is accepted, and the two failures before it do not stop this key.
        bag.WriteProperty("SplitWidth", "40", {});
        Splitter s;
        s.ReadProperties(bag);
        QVERIFY(!s.HorizontalSplit());
        QCOMPARE(s.SplitPercent(), uchar(50));
        QCOMPARE(s.SplitWidth(), uchar(40));
    }

    void theAboutBoxBreaksTheLineAfterEveryFullStop() {
        Splitter s;
        s.AboutBox();
        QCOMPARE(g_aboutTitle, QString("About Brindsel Controls"));
        QVERIFY(g_aboutText.startsWith("Brindsel Controls\r\n\r\n"));
        QVERIFY(g_aboutText.contains(QChar(0xA9)));
        QCOMPARE(g_aboutText.count("."), g_aboutText.count(".\r\n"));
        // Without this the comparison above would also hold for a text that has no full stop at
        // all.
        QVERIFY(g_aboutText.count(".") > 0);
    }
};

HV_QTEST_MAIN(SplitterTest)
#include "splitter_test.moc"
