// The up-down control as gdx and the user drive it: values shown in the user's unit, typed
// entries, spin clicks, limits (also none), state, unit changes and the property bag.
#include <QApplication>
#include <QFocusEvent>
#include <QLocale>
#include <QMenu>
#include <QTest>

#include <cmath>

#include "controls/widgetpack/tests/bound_fixture.h"
#include "controls/widgetpack/updown.h"
#include "testing/qtest_main.h"

using namespace hv::widgetpack;
using namespace bound_test;

namespace {

// Finds the child by its object name, so a renamed child in the control comes back as null here
// and breaks the helpers built on this one.
QLineEdit* Entry(ctx_GDXUpDown& c) {
    return c.findChild<QLineEdit*>("txt_TextBox");
}
UpDownSpin* Spin(ctx_GDXUpDown& c) {
    return c.findChild<UpDownSpin*>("upd_UpDown");
}
QString Text(ctx_GDXUpDown& c) {
    return Entry(c)->text();
}

// A new control with its register's units as the page load sets them.
void Make(ctx_GDXUpDown& c, int type, int device, int output) {
    // The control is shown because the tests click on it and ask whether its menu and icon are
    // visible. The device unit serves as the default unit too, and that is the unit in which the
    // tests give MinValue and MaxValue: 3000 with a default unit of mm and an output unit of m
    // becomes a stop at 3.
    c.InitProperties();
    c.show();
    Set(&c, "OutputUnit", output);
    Set(&c, "UnitType", type);
    Set(&c, "DefaultUnit", device);
    Set(&c, "DeviceUnit", device);
}

// Selecting everything first lets the first key replace the old text. The keys arrive one at a
// time, so "150" passes through "1" and "15" as it would under a user's hands.
void Type(ctx_GDXUpDown& c, const QString& text) {
    Entry(c)->selectAll();
    QTest::keyClicks(Entry(c), text);
}
// The event is sent straight to the entry, so leaving does not depend on which window has the
// focus. sendEvent returns after the event has been handled, which lets a test check the result on
// its next line.
void Leave(ctx_GDXUpDown& c) {
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(Entry(c), &out);
}
void Up(ctx_GDXUpDown& c) {
    QTest::mouseClick(Spin(c)->UpButton(), Qt::LeftButton);
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. The tests build their own
// controls, so what they share is the fixture's setup and the list of recorded message boxes,
// which a test has to clear before it counts.
class UpDownTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test. The expected texts below are written with a decimal point,
    // and the boxes are read back from a list, so both settings must be in place before a control
    // is built.
    void initTestCase() { UseCLocaleAndRecordBoxes(); }

    // Qt Test pairs this with the test of the same name without "_data" and runs that test once
    // for each row. Rename both together. The column types must match the QFETCH types exactly,
    // hence the short(3) for the digits.
    void aDeviceValueIsShownInTheUsersUnitRoundedOnce_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("output");
        QTest::addColumn<short>("digits");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("mm in m") << 0 << 0 << 1 << short(3) << 1500 << "1.5";
        // 1000 mm / 304.8 = 3.2808 ft, which three digits show as 3.281.
        QTest::newRow("mm in ft") << 0 << 0 << 6 << short(3) << 1000 << "3.281";
        QTest::newRow("degC in degF") << 2 << 15 << 16 << short(3) << 20 << "68";
        // 25 tenths of a millimetre are 2.5 mm. With no decimals a tie goes to the even neighbour,
        // so 2.5 shows 2 and, in the next row, 3.5 shows 4.
        QTest::newRow("half to even down") << 0 << 2 << 0 << short(0) << 25 << "2";
        QTest::newRow("half to even up") << 0 << 2 << 0 << short(0) << 35 << "4";
        QTest::newRow("negative") << 0 << 0 << 1 << short(3) << -2 << "-0.002";
    }
    void aDeviceValueIsShownInTheUsersUnitRoundedOnce() {
        QFETCH(int, type);
        QFETCH(int, device);
        QFETCH(int, output);
        QFETCH(short, digits);
        QFETCH(int, value);
        QFETCH(QString, shown);
        ctx_GDXUpDown c;
        Make(c, type, device, output);
        Set(&c, "NumberOfDigits", digits);
        // The log starts after the setup, so it holds only what the device value itself raises.
        EventLog log(&c);
        Set(&c, "DeviceValue", value);
        QCOMPARE(Text(c), shown);
        // The stored value stays the device's own number and is not worked back from the text: 25
        // shown as "2" would otherwise return as 20.
        QCOMPARE(c.OutputValue(), value);
        QVERIFY(!c.DataModified() && !c.InvalidValue());
        QVERIFY(log.events.contains("OutputValueChange"));
        QVERIFY(!log.events.contains("DataModifiedSetTrue"));
    }

    void aTypedValueIsStoredWhenTheUserLeaves_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("output");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        // 4 ft are 1219.2 mm, and the register takes the whole number 1219. In the next row 70
        // degF are 21.1 degC, stored as 21.
        QTest::newRow("ft to mm") << 0 << 0 << 6 << 1000 << "4" << 1219;
        QTest::newRow("degF to degC") << 2 << 15 << 16 << 20 << "70" << 21;
        QTest::newRow("m to mm, decimals") << 0 << 0 << 1 << 1500 << "1.234" << 1234;
    }
    void aTypedValueIsStoredWhenTheUserLeaves() {
        QFETCH(int, type);
        QFETCH(int, device);
        QFETCH(int, output);
        QFETCH(int, value);
        QFETCH(QString, typed);
        QFETCH(int, stored);
        ctx_GDXUpDown c;
        Make(c, type, device, output);
        Set(&c, "DeviceValue", value);
        EventLog log(&c);
        Type(c, typed);
        QVERIFY(c.DataModified());
        QVERIFY(log.events.contains("DataModifiedSetTrue"));
        QVERIFY(log.events.contains("textChange"));
        QVERIFY(!log.events.contains("OutputValueChange"));
        QCOMPARE(c.OutputValue(), value);  // not before leaving
        // Yellow marks an entry that has been typed but differs from the device's value.
        QCOMPARE(Entry(c)->palette().color(QPalette::Base), QColor(255, 255, 0));
        log.Take();
        Leave(c);
        QCOMPARE(c.OutputValue(), stored);
        QCOMPARE(Text(c), typed);
        // The list is compared whole, so it fixes the order too: the new value is stored before
        // textLostFocus tells the host that the user has left. No textChange appears because the
        // typed text is not rewritten.
        QCOMPARE(log.events, QStringList({"upDownChange", "OutputValueChange", "textLostFocus"}));
        // Leaving again without an edit stores nothing new.
        log.Take();
        Leave(c);
        QCOMPARE(log.events, QStringList({"textLostFocus"}));
    }

    void entriesAreHeldInsideTheLimits() {
        ctx_GDXUpDown c;
        Make(c, 0, 0, 0);
        // With all units equal and no decimals, the numbers below are the same in the text, the
        // spin and the register.
        Set(&c, "NumberOfDigits", short(0));
        Set(&c, "MinValue", 0.0);
        Set(&c, "MaxValue", 100.0);
        Set(&c, "DeviceValue", 50);

        Type(c, "150");  // above: text and spin take the stop
        Leave(c);
        QCOMPARE(Text(c), QString("100"));
        QCOMPARE(Spin(c)->Value(), 100.0);
        QCOMPARE(c.OutputValue(), 100);

        Type(c, "12.6");  // inside: the spin rounds, the text keeps what was typed
        Leave(c);
        QCOMPARE(Spin(c)->Value(), 13.0);
        QCOMPARE(Text(c), QString("12.6"));
        QCOMPARE(c.OutputValue(), 13);

        EventLog log(&c);
        Type(c, "abc");  // no number: the last good value comes back, nothing is stored
        Leave(c);
        // What returns is the stored 13 and not the text "12.6" that stood there before the
        // letters.
        QCOMPARE(Text(c), QString("13"));
        QCOMPARE(c.OutputValue(), 13);
        QVERIFY(!log.events.contains("OutputValueChange"));
        QCOMPARE(log.events.count("textChange"), 1);  // only for the "13" that came back

        // A device value outside is shown unclipped and flagged; the spin stands at its stop.
        log.Take();
        Set(&c, "DeviceValue", 101);
        QCOMPARE(Text(c), QString("101"));
        QCOMPARE(Spin(c)->Value(), 100.0);
        QVERIFY(c.InvalidValue());
        QVERIFY(log.events.contains("InvalidValueSetTrue"));
        QVERIFY(!IconShown(&c));  // an invalid value is never shown
        // The limits are inclusive: 100 with a maximum of 100 is valid and clears the flag that
        // 101 had set.
        Set(&c, "DeviceValue", 100);
        QVERIFY(!c.InvalidValue());
    }

    // A register without limits is neither clipped nor invalid; -999 is an ordinary value.
    void withoutLimitsNothingIsClippedAndMinus999IsAValue_data() {
        QTest::addColumn<bool>("hostSaysNone");
        QTest::newRow("never set") << false;
        QTest::newRow("set open by the host") << true;
    }
    void withoutLimitsNothingIsClippedAndMinus999IsAValue() {
        QFETCH(bool, hostSaysNone);
        ctx_GDXUpDown c;
        Make(c, 0, 0, 0);
        // The second row first sets real limits and then opens them, so it shows that kOpenLimit
        // removes a limit, while the first row covers a control that never had one.
        if (hostSaysNone) {
            Set(&c, "MinValue", 0.0);
            Set(&c, "MaxValue", 10.0);
            Set(&c, "MinValue", kOpenLimit);
            Set(&c, "MaxValue", kOpenLimit);
        }
        Set(&c, "DeviceValue", 7);
        QVERIFY(!c.InvalidValue());
        Type(c, "5000");
        Leave(c);
        QCOMPARE(c.OutputValue(), 5000);
        Type(c, "-999");
        Leave(c);
        QCOMPARE(c.OutputValue(), -999);
        Up(c);
        QCOMPARE(Text(c), QString("-998"));

        // -999 as a real limit is one.
        Set(&c, "MinValue", -999.0);
        Set(&c, "DeviceValue", -1000);
        QVERIFY(c.InvalidValue());
        Type(c, "-1500");
        Leave(c);
        QCOMPARE(c.OutputValue(), -999);
    }

    // A step is one whole unit as the user sees it. In metres a click moves the text from 1.5 to
    // 2.5 and the stored value from 1500 to 2500 mm.
    void aSpinClickMovesByOneStep() {
        ctx_GDXUpDown c;
        Make(c, 0, 0, 1);  // mm shown in m
        Set(&c, "MinValue", 0.0);
        Set(&c, "MaxValue", 3000.0);
        Set(&c, "DeviceValue", 1500);
        EventLog log(&c);
        Up(c);
        QCOMPARE(Text(c), QString("2.5"));
        QCOMPARE(c.OutputValue(), 2500);
        QVERIFY(c.DataModified());
        // The exact sequence is fixed here, including the two DataModifiedSetTrue. The click event
        // comes last, when the text and the stored value are already up to date.
        QCOMPARE(log.Take(),
                 QStringList({"upDownChange", "DataModifiedSetTrue", "textChange",
                              "OutputValueChange", "DataModifiedSetTrue", "upDownUpClick"}));
        // 2.5 + 1 would be 3.5, so this click is cut to the stop at 3. The click after it has no
        // room left and changes nothing, and two steps down from 3 then give 1.
        Up(c);  // stops at the upper limit, 3 m
        QCOMPARE(Text(c), QString("3"));
        Up(c);
        QCOMPARE(Text(c), QString("3"));
        QCOMPARE(c.OutputValue(), 3000);
        QTest::mouseClick(Spin(c)->DownButton(), Qt::LeftButton);
        QTest::mouseClick(Spin(c)->DownButton(), Qt::LeftButton);
        QCOMPARE(Text(c), QString("1"));
        QCOMPARE(c.OutputValue(), 1000);
        QVERIFY(c.DataModified());

        // Undo: back to the device value; with nothing modified it does nothing.
        log.Take();
        c.s_UndoEdit();
        QCOMPARE(Text(c), QString("1.5"));
        QCOMPARE(Spin(c)->Value(), 1.5);
        QCOMPARE(c.OutputValue(), 1500);
        QVERIFY(!c.DataModified());
        QVERIFY(!Entry(c)->font().bold());
        log.Take();
        c.s_UndoEdit();
        QCOMPARE(log.events, QStringList());
    }

    // Three separate reasons for a lock. The value column is a QVariant because the properties
    // take a bool in two rows and a number in the other.
    void aLockedControlIgnoresSpinClicks_data() {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("read only") << "ReadOnly" << QVariant(true);
        QTest::newRow("input register") << "RegisterType" << QVariant(1);
        QTest::newRow("communication failure") << "CFail" << QVariant(true);
    }
    void aLockedControlIgnoresSpinClicks() {
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        ctx_GDXUpDown c;
        Make(c, 0, 0, 0);
        Set(&c, "DeviceValue", 10);
        auto* menu = c.findChild<QMenu*>("mnu_Edit");
        const QPoint surface(c.width() - 2, 2);
        // The menu must open while the control is still unlocked, or its absence at the end would
        // prove nothing. It is hidden again so that the last check cannot see this first opening.
        QTest::mouseClick(&c, Qt::RightButton, {}, surface);
        QVERIFY(menu->isVisible());
        menu->hide();
        Set(&c, property.toLatin1().constData(), value);
        QVERIFY(Entry(c)->isReadOnly());
        EventLog log(&c);
        Up(c);
        QCOMPARE(Text(c), QString("10"));
        QCOMPARE(c.OutputValue(), 10);
        // The buttons still report the click, but no textChange and no OutputValueChange may come
        // with it.
        QCOMPARE(log.events, QStringList({"upDownChange", "upDownUpClick"}));
        // No menu on a locked control.
        QTest::mouseClick(&c, Qt::RightButton, {}, surface);
        QVERIFY(!menu->isVisible());
    }

    // Raises the states one above the other and then takes them away: data changed gives picture
    // 2, data not available replaces its tooltip, and a communication failure brings picture 1 and
    // red text.
    void theStateShownFollowsThePriorities() {
        ctx_GDXUpDown c;
        Make(c, 0, 0, 1);
        Set(&c, "DeviceValue", 1500);
        Set(&c, "DataChanged", true);
        QVERIFY(IconShown(&c));
        QCOMPARE(Picture(&c), 2);
        QCOMPARE(Entry(c)->toolTip(), QString("Data Changed by other user  : 0 , 1.5"));
        Set(&c, "DataNotAvailable", true);
        QCOMPARE(Entry(c)->toolTip(), QString("Data Not Available"));
        Set(&c, "CFail", true);
        QCOMPARE(Picture(&c), 1);
        QCOMPARE(Entry(c)->palette().color(QPalette::Text), QColor(255, 0, 0));
        // DataChanged was never cleared, so it is in force again once the two states above it are
        // gone. The click on the icon shows its message and counts as having read it, which clears
        // the flag.
        Set(&c, "CFail", false);
        Set(&c, "DataNotAvailable", false);
        Boxes().clear();
        ClickIcon(&c);
        QCOMPARE(Boxes().size(), 1);
        QCOMPARE(Boxes().last().text, QString("Data Changed by other user  : 0 , 1.5"));
        QVERIFY(!c.DataChanged());
        QVERIFY(!IconShown(&c));
        QCOMPARE(Entry(c)->toolTip(), QString());
    }

    // Going from mm to cm must leave the quantity alone: 10 becomes 1 and the upper limit of 100
    // becomes 10, in the control and in the spin alike, without the control counting as modified.
    void anOutputUnitChangeReexpressesTextReferenceAndLimits() {
        ctx_GDXUpDown c;
        Make(c, 0, 0, 0);
        Set(&c, "MinValue", 0.0);
        Set(&c, "MaxValue", 100.0);
        Set(&c, "DeviceValue", 10);
        Set(&c, "OutputUnit", 7);  // mm to cm
        QCOMPARE(Text(c), QString("1"));
        QVERIFY(!c.DataModified());
        QCOMPARE(c.MaxParamValue(), 10.0);
        QCOMPARE(Spin(c)->Max(), 10.0);
        QCOMPARE(c.findChild<QLabel*>("lbl_Units")->text(), QString("cm"));

        // Letters in the text: the limits and the spin still follow, the text is left alone.
        Type(c, "ab");
        Set(&c, "OutputUnit", 0);
        QCOMPARE(Text(c), QString("ab"));
        QCOMPARE(c.MaxParamValue(), 100.0);
        // Leaving with letters brings back the last good value, already expressed in mm again: 10.
        Leave(c);
        QCOMPARE(Text(c), QString("10"));
        QCOMPARE(c.OutputValue(), 10);
    }

    // These four values are worked out by the control. A host may read them, and an attempt to
    // write one has to come back with the error code.
    void theLiveOnlyPropertiesAreReadOnly() {
        ctx_GDXUpDown c;
        c.InitProperties();
        for (const char* name : {"OutputValue", "InvalidValue", "MinParamValue", "MaxParamValue"})
            QCOMPARE(SetControlProperty(&c, name, 1), 383);
        QCOMPARE(c.fi_GetMaxMessage(), short(6));
        QCOMPARE(c.fc_GetMessageID(5), QString("MSG_INVALIDVALUE"));
        Set(&c, "OutputUnit", 6);
        QCOMPARE(c.fc_GetCaptionID(), QString("UNIT_LENGTH_FEET"));
    }

    // What the control shows itself is no entry: leaving stores the exact value, not the
    // rounded picture of it.
    void leavingWithoutAnEntryKeepsTheExactValue() {
        ctx_GDXUpDown c;
        Make(c, 0, 2, 1);  // 1/10 mm shown in m, 3 decimals
        Set(&c, "DeviceValue", 12345);
        // 12345 tenths of a millimetre are 1.2345 m, shown with three decimals. Worked back from
        // the text, 1.234 m would give 12340, so leaving must not store from the text here.
        QCOMPARE(Text(c), QString("1.234"));
        EventLog log(&c);
        Leave(c);
        QCOMPARE(c.OutputValue(), 12345);
        QVERIFY(!log.events.contains("OutputValueChange"));
        Set(&c, "ModifiedValue", 22225);
        Leave(c);
        QCOMPARE(c.OutputValue(), 22225);
    }

    void aHostValueIsShownAsAModification() {
        ctx_GDXUpDown c;
        Make(c, 0, 0, 1);
        Set(&c, "DeviceValue", 1500);
        EventLog log(&c);
        // ModifiedValue is given in the device's unit, like DeviceValue, but it stands as a
        // pending edit: the output follows it while DeviceValue keeps 1500, so an undo has
        // something to go back to.
        Set(&c, "ModifiedValue", 2250);
        QCOMPARE(Text(c), QString("2.25"));
        QCOMPARE(c.OutputValue(), 2250);
        QVERIFY(c.DataModified());
        QVERIFY(log.events.contains("DataModifiedSetTrue"));
        QCOMPARE(c.DeviceValue(), 1500);
    }

    void theLayoutKeepsItsMinimumsAndPlacesTheIcon() {
        ctx_GDXUpDown c;
        Make(c, 0, 0, 0);
        // A lambda, because the spin's edge has to be measured again after each change of the
        // layout.
        auto spinRight = [&] { return Twips(Spin(c)->x() + Spin(c)->width()); };
        const int labelRight = Twips(c.findChild<QLabel*>("lbl_Units")->x() +
                                     c.findChild<QLabel*>("lbl_Units")->width());
        // The icon stands 100 twips to the right of the last visible part. The tolerance of 15
        // twips allows for positions rounded to whole pixels.
        QVERIFY(std::abs(Twips(Icon(&c)->x()) - (labelRight + 100)) <= 15);
        Set(&c, "OutputUnit", 52);
        Set(&c, "UnitEnable", false);
        // With the units switched off the label no longer takes up room, and the icon moves up to
        // the spin.
        QVERIFY(std::abs(Twips(Icon(&c)->x()) - (spinRight() + 100)) <= 15);
        c.resize(Px(1000), Px(15));  // narrower than WidthDifference + 100, and low
        QCOMPARE(Entry(c)->width(), Px(100));
        QCOMPARE(Entry(c)->height(), Px(30));
        QCOMPARE(Spin(c)->height(), Px(30));
    }

    void thePropertyBagKeepsTheStateAndLoadingAppliesIt() {
        PropertyBag bag;
        {
            // The controls live in their own blocks, so the state can reach the second one only
            // through the bag. A width of 0 and a caption of "0" are values in their own right and
            // must not come back as defaults.
            ctx_GDXUpDown c;
            c.InitProperties();
            Set(&c, "WidthDifference", short(0));
            Set(&c, "UnitLabelCaption", "0");
            c.WriteProperties(bag);  // limits never set: open
        }
        {
            ctx_GDXUpDown c;
            QCOMPARE(c.ReadProperties(bag), 0);
            QCOMPARE(c.WidthDifference(), short(0));
            QCOMPARE(c.UnitLabelCaption(), QString("0"));
            // An open limit is a NaN, which is unequal even to itself, so it needs isnan and not a
            // comparison.
            QVERIFY(std::isnan(c.MinValue()) && std::isnan(c.MaxValue()));
            Type(c, "123456");
            Leave(c);
            QCOMPARE(c.OutputValue(), 123456);
        }

        // Saved in degF on a degC register, with limits: the load stores 0 degF in degC and
        // the loaded limits hold at once.
        PropertyBag temp;
        {
            ctx_GDXUpDown c;
            Make(c, 2, 15, 16);
            Set(&c, "NumberOfDigits", short(0));
            // The limits are given in degF like the output, so 200 stays 200 and is not converted
            // from degC.
            Set(&c, "DefaultUnit", 16);
            Set(&c, "MinValue", 0.0);
            Set(&c, "MaxValue", 200.0);
            c.WriteProperties(temp);
        }
        ctx_GDXUpDown c;
        // Attached before the load, because the load itself must raise OutputValueChange.
        EventLog log(&c);
        QCOMPARE(c.ReadProperties(temp), 0);
        // 0 degF are (0 - 32) / 1.8 = -17.8 degC, stored as -18.
        QCOMPARE(c.OutputValue(), -18);
        QVERIFY(log.events.contains("OutputValueChange"));
        QCOMPARE(c.MaxParamValue(), 200.0);
        Type(c, "300");
        Leave(c);
        QCOMPARE(Text(c), QString("200"));
        QCOMPARE(c.OutputValue(), 93);  // 200 degF
    }
};

// The test class is declared in this source file, so the moc output has to be included at its end;
// without it the class's meta-object is not defined.
HV_QTEST_MAIN(UpDownTest)
#include "updown_test.moc"
