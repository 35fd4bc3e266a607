// The slider as gdx and the user drive it: scaled positions, limits and their captions, the
// temperature offset under a ScaleFactor, locked scales, undo, loading and the layout.
#include <QFontMetrics>
#include <QLocale>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>

#include <cmath>

#include "controls/widgetpack/slider.h"
#include "controls/widgetpack/tests/bound_fixture.h"
#include "testing/qtest_main.h"

using namespace hv::widgetpack;
using namespace bound_test;

namespace {

// Found by object name and used unchecked, so the inner slider has to keep the name sld_Slider.
// Its value is a whole position, not the register's value.
QSlider* Scale(ctx_GDXSlider& c) {
    return c.findChild<QSlider*>("sld_Slider");
}
// The name must be that of an existing label, as the result of the lookup is used without a check.
QString Caption(ctx_GDXSlider& c, const char* name) {
    return c.findChild<QLabel*>(name)->text();
}

// A new slider with its register's units and limits as the page load sets them.
void Make(ctx_GDXSlider& c, int type, int device, int output, int scale, double min, double max) {
    c.InitProperties();
    c.show();
    // The order matters: the scale factor and the units are in place before the limits, which are
    // given in the device unit and turned into positions of the output unit.
    Set(&c, "ScaleFactor", scale);
    Set(&c, "UnitType", type);
    Set(&c, "OutputUnit", output);
    Set(&c, "DefaultUnit", device);
    Set(&c, "DeviceUnit", device);
    Set(&c, "MinValue", min);
    Set(&c, "MaxValue", max);
}

}  // namespace

// The tests move the inner slider directly to act as the user and write properties to act as the
// host.
class SliderTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseCLocaleAndRecordBoxes(); }

    void valuesAreHeldScaledAsPositions() {
        ctx_GDXSlider c;
        // With a scale factor of 10 the limits 0 and 5 become positions 0 and 50, while the
        // captions keep the unscaled numbers.
        Make(c, 0, 0, 0, 10, 0, 5);
        QCOMPARE(Scale(c)->minimum(), 0);
        QCOMPARE(Scale(c)->maximum(), 50);
        QCOMPARE(Caption(c, "lbl_MinValue"), QString("0"));
        QCOMPARE(Caption(c, "lbl_MaxValue"), QString("5"));
        Set(&c, "DeviceValue", 2.34);
        // DeviceValue reads back scaled: 2.34 * 10 = 23.4. The scale can stand only at a whole
        // position, 23, but OutputValue still gives 2.34. The rounding must not count as a change
        // by the user.
        QCOMPARE(c.DeviceValue(), 23.4);
        QCOMPARE(Scale(c)->value(), 23);
        QCOMPARE(c.OutputValue(), 2.34);
        QVERIFY(!c.DataModified());

        EventLog log(&c);
        Scale(c)->setValue(24);  // the user's move
        // After a move the value comes from the position: 24 / 10 = 2.4.
        QCOMPARE(c.OutputValue(), 2.4);
        QVERIFY(c.DataModified());
        QCOMPARE(log.Take(),
                 QStringList({"DataModifiedSetTrue", "OutputValueChange", "sliderChange"}));

        Set(&c, "DataChanged", true);
        // The tool tip shows the scaled device value, 23.4, and not 2.34.
        QCOMPARE(Scale(c)->toolTip(), QString("Data Changed by other user  : 0 , 23.4"));

        c.s_UndoEdit();
        QCOMPARE(Scale(c)->value(), 23);
        // Undo restores the exact 2.34, not the 2.3 that position 23 would give.
        QCOMPARE(c.OutputValue(), 2.34);
        QVERIFY(!c.DataModified());
        // Drops the events of the first undo, so that the log shows what the second one does.
        log.Take();
        c.s_UndoEdit();  // nothing modified: nothing happens
        QCOMPARE(log.events, QStringList());

        // Beyond the end: the scale stands at it and the value is flagged, but not shown.
        Set(&c, "DataChanged", false);
        Set(&c, "DeviceValue", 6.0);
        // 6.0 would be position 60, past the end at 50, so the scale stops there. The limit itself
        // is still valid, as 5.0 clears the flag.
        QCOMPARE(Scale(c)->value(), 50);
        QVERIFY(c.InvalidValue());
        QVERIFY(log.events.contains("InvalidValueSetTrue"));
        QVERIFY(!IconShown(&c));
        Set(&c, "DeviceValue", 5.0);
        QVERIFY(!c.InvalidValue());
    }

    void tenthsOfAMillimetreOnAMillimetreScale() {
        ctx_GDXSlider c;
        Make(c, 0, 2, 0, 1, 0, 50000);  // limits in 1/10 mm
        // The register counts tenths and the scale shows whole millimetres: 50000 becomes 5000,
        // and 1234 is 123.4, shown at 123. The user's 124 goes back to the register as 1240.
        QCOMPARE(Scale(c)->maximum(), 5000);
        Set(&c, "DeviceValue", 1234.0);
        QCOMPARE(Scale(c)->value(), 123);
        Scale(c)->setValue(124);
        QCOMPARE(c.OutputValue(), 1240.0);
    }

    // Scaled values convert as the unscaled ones: the offset is scaled with them.
    void aTemperatureOffsetScalesWithTheScaleFactor_data() {
        QTest::addColumn<int>("scale");
        QTest::newRow("1") << 1;
        QTest::newRow("10") << 10;
        QTest::newRow("100") << 100;
    }
    void aTemperatureOffsetScalesWithTheScaleFactor() {
        QFETCH(int, scale);
        ctx_GDXSlider c;
        Make(c, 2, 15, 16, scale, 0, 100);  // degC register shown in degF
        // 0 and 100 degC are 32 and 212 degF, and the captions stay the same for each scale
        // factor.
        QCOMPARE(Caption(c, "lbl_MinValue"), QString("32"));
        QCOMPARE(Caption(c, "lbl_MaxValue"), QString("212"));
        QCOMPARE(Scale(c)->minimum(), 32 * scale);
        Set(&c, "DeviceValue", 20.0);
        // 20 degC is 20 * 9 / 5 + 32 = 68 degF, which is position 680 at a factor of 10. Adding
        // the 32 unscaled would give 360 + 32 = 392.
        QCOMPARE(Scale(c)->value(), 68 * scale);
        QVERIFY(!c.InvalidValue());
        // 101 degC is 213.8 degF, above the limit of 212, and -1 degC is 30.2, below 32. The check
        // has to hold in the shown unit at every factor.
        Set(&c, "DeviceValue", 101.0);
        QVERIFY(c.InvalidValue());
        Set(&c, "DeviceValue", -1.0);
        QVERIFY(c.InvalidValue());
        Set(&c, "DeviceValue", 20.0);
        Scale(c)->setValue(86 * scale);  // 86 degF
        // 86 degF is (86 - 32) * 5 / 9 = 30 degC. The conversion runs in floating point, so a
        // small difference is allowed.
        QVERIFY(std::fabs(c.OutputValue() - 30.0) < 1e-3);

        // Back to degC: the scale stands at the same temperature.
        Set(&c, "OutputUnit", 15);
        // Changing the unit keeps the temperature, so the scale moves to 30 degC. Rounding to a
        // whole position may cost one step.
        QVERIFY(std::abs(Scale(c)->value() - 30 * scale) <= 1);
        QCOMPARE(Caption(c, "lbl_MaxValue"), QString("100"));
    }

    void aScaleFactorOfZeroIsRefused() {
        ctx_GDXSlider c;
        Make(c, 0, 0, 0, 10, 0, 5);
        // Positions are divided by the factor to give values, so zero cannot be used. The write
        // returns an error and the factor stays 10, which the value written next confirms.
        QCOMPARE(SetControlProperty(&c, "ScaleFactor", 0), kErrInvalidPropertyValue);
        QCOMPARE(c.ScaleFactor(), 10);
        Set(&c, "DeviceValue", 1.5);
        QCOMPARE(c.OutputValue(), 1.5);
        Set(&c, "TickFrequency", 0.5);
        // A tick every 0.5 is 0.5 * 10 = 5 positions. The range of 50 then holds 50 / 5 + 1 = 11
        // ticks, counting both ends. TickFrequency is read again to show that counting them does
        // not change it.
        QCOMPARE(Scale(c)->tickInterval(), 5);
        QCOMPARE(c.TickFrequency(), 0.5);
        QCOMPARE(c.GetNumTicks(), 11);
        QCOMPARE(c.TickFrequency(), 0.5);
    }

    void aLockedScaleTakesBackTheUsersMoveButShowsDeviceValues_data() {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("read only") << "ReadOnly" << QVariant(true);
        QTest::newRow("input register") << "RegisterType" << QVariant(1);
        QTest::newRow("communication failure") << "CFail" << QVariant(true);
    }
    void aLockedScaleTakesBackTheUsersMoveButShowsDeviceValues() {
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        ctx_GDXSlider c;
        Make(c, 0, 0, 0, 1, 0, 100);
        // The lock is set before the device value arrives, so the 40 that follows shows that a
        // lock does not hold back values from the device.
        Set(&c, property.toLatin1().constData(), value);
        Set(&c, "DeviceValue", 40.0);
        QCOMPARE(Scale(c)->value(), 40);
        EventLog log(&c);
        // The move is undone before setValue() returns: the scale is back at 40 at once, with no
        // event and nothing modified.
        Scale(c)->setValue(60);
        QCOMPARE(Scale(c)->value(), 40);
        QCOMPARE(c.OutputValue(), 40.0);
        QVERIFY(!c.DataModified());
        QCOMPARE(log.events, QStringList());
        Set(&c, "DeviceValue", 70.0);
        QCOMPARE(Scale(c)->value(), 70);
    }

    void anUpperLimitBelowTheLowerMovesOnlyItsCaption() {
        ctx_GDXSlider c;
        Make(c, 0, 0, 0, 1, 10, 20);
        // 5 lies below the lower limit 10. The parameter and the caption take it, but the scale
        // keeps its end at 20, so its range stays in order.
        Set(&c, "MaxValue", 5.0);
        QCOMPARE(c.MaxParamValue(), 5.0);
        QCOMPARE(Caption(c, "lbl_MaxValue"), QString("5"));
        QCOMPARE(Scale(c)->maximum(), 20);
    }

    // The stored ends are in the stored unit: loading does not re-express them.
    void loadingKeepsTheLimits_data() {
        QTest::addColumn<int>("output");
        QTest::newRow("mm") << 0;
        QTest::newRow("m") << 1;
        QTest::newRow("ft") << 6;
    }
    void loadingKeepsTheLimits() {
        QFETCH(int, output);
        PropertyBag bag;
        double min = 0, max = 0;
        {
            // The saved control lives in this inner block and is gone before the second one loads,
            // so only the bag carries the limits over.
            ctx_GDXSlider c;
            Make(c, 0, 0, output, 1, 1000, 9000);
            Set(&c, "MinPrefix", "from");
            min = c.MinParamValue();
            max = c.MaxParamValue();
            c.WriteProperties(bag);
        }
        ctx_GDXSlider c;
        // The log is attached before loading, so it catches the OutputValueChange that
        // ReadProperties sends.
        EventLog log(&c);
        QCOMPARE(c.ReadProperties(bag), 0);
        QCOMPARE(c.MinParamValue(), min);
        QCOMPARE(c.MaxParamValue(), max);
        // The end of the scale is the limit rounded to a whole position. In feet 9000 mm is about
        // 29.5, which gives 30, while MaxParamValue keeps the fraction.
        QCOMPARE(Scale(c)->maximum(), static_cast<int>(std::lround(max)));
        QCOMPARE(c.MinPrefix(), QString("from"));
        QVERIFY(log.events.contains("OutputValueChange"));
    }

    // The upper group: centred under the scale's end, else flush right, else after the lower.
    void theUpperCaptionsGiveWayToWideTexts() {
        ctx_GDXSlider c;
        c.InitProperties();
        c.show();
        c.resize(Px(3000), Px(770));
        auto label = [&](const char* name) { return c.findChild<QLabel*>(name); };
        auto left = [&](const char* name) { return Twips(label(name)->x()); };
        auto right = [&](const char* name) { return left(name) + Twips(label(name)->width()); };
        // The middle of the number belongs 150 twips in from the end of the scale. The tolerance
        // of 15 twips is one pixel at 96 dpi.
        const int x = Twips(Scale(c)->width()) - 150;
        const int centre = left("lbl_MaxValue") + Twips(label("lbl_MaxValue")->width()) / 2;
        QVERIFY(std::abs(centre - x) <= 15);

        QString unit = "m";  // wide enough that the number cannot stand centred
        // The text grows until it measures 600 twips in the label's own font, so the case is
        // reached whatever font the machine has.
        while (Twips(QFontMetrics(label("lbl_MaxUnit")->font()).horizontalAdvance(unit)) < 600)
            unit += "m";
        Set(&c, "UnitLabelCaption", unit);
        // The group now ends 20 twips before the right edge of the 3000 wide control and must
        // still start after the lower group.
        QVERIFY(std::abs(right("lbl_MaxUnit") - (3000 - 20)) <= 15);
        QVERIFY(left("lbl_MaxPrefix") > right("lbl_MinUnit"));

        Set(&c, "MaxPrefix", QString(40, 'w'));  // nothing fits: the row goes on
        // With no room left the upper group follows the lower one, each part 20 twips after the
        // one before, even if it runs out of the frame.
        QVERIFY(std::abs(left("lbl_MaxPrefix") - (right("lbl_MinUnit") + 20)) <= 15);
        QVERIFY(std::abs(left("lbl_MaxValue") - (right("lbl_MaxPrefix") + 20)) <= 15);
    }

    void theLayout() {
        ctx_GDXSlider c;
        c.InitProperties();
        c.show();
        c.resize(Px(600), Px(300));
        // At a width of 2010 the scale gets 415 twips less, 1595. At 600 that would leave 185, but
        // it keeps 285. The height comes out as 770 whether 300 or 2010 is asked for.
        QCOMPARE(Scale(c)->width(), Px(285));
        QCOMPARE(c.height(), Px(770));
        c.resize(Px(2010), Px(2010));
        QCOMPARE(Scale(c)->width(), Px(1595));
        QCOMPARE(c.height(), Px(770));
        Set(&c, "EnableValues", false);
        // isHidden() reads the label's own state, so the check does not depend on whether the
        // window is on show.
        QVERIFY(c.findChild<QLabel*>("lbl_MinValue")->isHidden());
        QVERIFY(c.findChild<QLabel*>("lbl_MaxValue")->isHidden());
        // The unit caption: the host's text wins until the next OutputUnit.
        Set(&c, "UnitLabelCaption", "millimetre");
        QCOMPARE(Caption(c, "lbl_MaxUnit"), QString("millimetre"));
        Set(&c, "OutputUnit", 0);
        QCOMPARE(Caption(c, "lbl_MaxUnit"), QString("mm"));
        QCOMPARE(Caption(c, "lbl_MinUnit"), QString("mm"));

        // The slot is called by name through the meta-object, and a name or argument type that
        // does not match makes the call return false.
        QVERIFY(QMetaObject::invokeMethod(&c, "s_ChangeBackColor", Q_ARG(int, kRed)));
        for (QLabel* l : c.findChildren<QLabel*>(QRegularExpression("^lbl_")))
            QCOMPARE(l->palette().color(QPalette::Window), QColor(255, 0, 0));
        QCOMPARE(c.palette().color(QPalette::Window), QColor(255, 0, 0));
        // The new background goes to the control and its lbl_ captions, while the scale keeps a
        // colour of its own.
        QVERIFY(Scale(c)->palette().color(QPalette::Window) != QColor(255, 0, 0));
    }
};

HV_QTEST_MAIN(SliderTest)
#include "slider_test.moc"
