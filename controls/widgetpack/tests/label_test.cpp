// The label: the register's text as its caption, red and bold under communication failure.
#include <QApplication>
#include <QLocale>
#include <QTest>

#include "controls/widgetpack/label.h"
#include "controls/widgetpack/tests/bound_fixture.h"
#include "testing/qtest_main.h"

using namespace hv::widgetpack;
using namespace bound_test;

namespace {

// The lookup goes by object name and gives null when no child carries it. The tests use the result
// unchecked, so the inner label has to keep the name lbl_Label.
QLabel* Caption(ctx_GDXLabel& c) {
    return c.findChild<QLabel*>("lbl_Label");
}

// Reads the colour from the inner label's palette, not the outer control's, so it is the colour
// the caption text is drawn with.
QColor TextColour(ctx_GDXLabel& c) {
    return Caption(c)->palette().color(QPalette::WindowText);
}

}  // namespace

// QtTest runs each private slot as a test of its own, and each one builds a fresh control, so no
// state passes between them.
class LabelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void theLastWrittenTextIsShown() {
        ctx_GDXLabel c;
        c.InitProperties();
        QCOMPARE(Caption(c)->text(), QString("Label"));
        EventLog log(&c);
        Set(&c, "DeviceValue", "Tank 1");
        QCOMPARE(Caption(c)->text(), QString("Tank 1"));
        QCOMPARE(log.Take(), QStringList({"labelChange"}));
        Set(&c, "LabelCaption", "Level");
        QCOMPARE(Caption(c)->text(), QString("Level"));
        // Writing LabelCaption changes the shown text but leaves DeviceValue at "Tank 1". The next
        // DeviceValue write replaces the caption again, so whichever was written last is on show.
        QCOMPARE(c.property("DeviceValue").toString(), QString("Tank 1"));
        Set(&c, "DeviceValue", "Tank 2");
        QCOMPARE(c.property("LabelCaption").toString(), QString("Tank 2"));
    }

    void aCommunicationFailureIsRedAndBold() {
        ctx_GDXLabel c;
        c.InitProperties();
        const QColor normal = TextColour(c);
        QCOMPARE(normal, QApplication::palette(Caption(c)).color(QPalette::ButtonText));
        // Bold is switched on by the host first, so that its being off after the failure clears
        // shows that the earlier choice is not restored.
        Set(&c, "LabelFontBold", true);
        Set(&c, "CFail", true);
        QCOMPARE(TextColour(c), QColor(255, 0, 0));
        QVERIFY(Caption(c)->font().bold());
        Set(&c, "CFail", false);
        QCOMPARE(TextColour(c), normal);
        QVERIFY(!c.property("LabelFontBold").toBool());  // the failure style decides
    }

    void theIconMovesOnlyWithALayout() {
        ctx_GDXLabel c;
        c.InitProperties();
        c.show();
        const int before = Icon(&c)->x();
        Set(&c, "DeviceValue", "a much longer caption than before");
        // A longer text alone leaves the icon where it was. The CFail write that follows brings on
        // the layout, even though its value is false.
        QCOMPARE(Icon(&c)->x(), before);
        Set(&c, "CFail", false);
        // The icon stands 100 twips after the caption's right edge. The sum is made in twips and
        // turned back into pixels, to round as the control does.
        QCOMPARE(Icon(&c)->x(), Px(Twips(Caption(c)->x() + Caption(c)->width()) + 100));
        QVERIFY(Icon(&c)->x() > before);
    }

    void aClickOnTheCaptionIsForwarded() {
        ctx_GDXLabel c;
        c.InitProperties();
        c.show();
        EventLog log(&c);
        QTest::mouseClick(Caption(c), Qt::LeftButton);
        QCOMPARE(log.events, QStringList({"labelClick"}));
    }

    void aSavedLabelKeepsItsCaptionAndItalicAndFollowsItsFailure() {
        ctx_GDXLabel c;
        c.InitProperties();
        Set(&c, "LabelCaption", "Distance");
        Set(&c, "LabelFontItalic", true);
        Set(&c, "CFail", true);
        // The device text replaces the caption, so the caption is written once more. The bag then
        // holds two different texts, and the reload shows that the caption wins while DeviceValue
        // keeps its own.
        Set(&c, "DeviceValue", "not shown after loading");
        Set(&c, "LabelCaption", "Distance");
        PropertyBag bag;
        c.WriteProperties(bag);
        const QStringList keys = Keys(bag);
        QVERIFY(!keys.contains("ReadOnly"));
        QCOMPARE(keys.mid(keys.size() - 2), QStringList({"LabelCaption", "LabelFontItalic"}));
        ctx_GDXLabel back;
        // Loading takes the place of InitProperties here, and 0 means success. Bold and red are
        // expected after it with no new CFail write.
        QCOMPARE(back.ReadProperties(bag), 0);
        QCOMPARE(Caption(back)->text(), QString("Distance"));
        QVERIFY(Caption(back)->font().italic());
        QVERIFY(Caption(back)->font().bold());
        QCOMPARE(TextColour(back), QColor(255, 0, 0));
        QCOMPARE(back.DeviceValue(), QString("not shown after loading"));
    }
};

HV_QTEST_MAIN(LabelTest)
#include "label_test.moc"
