// The check box: one bit of a register, the user's check, undo and the locked box.
#include <QCheckBox>
#include <QLocale>
#include <QMenu>
#include <QTest>

#include <limits>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/tests/bound_fixture.h"
#include "testing/qtest_main.h"

using namespace hv::widgetpack;
using namespace bound_test;

namespace {

// The check box sits inside the control as a child, so the tests reach it by object name. A
// renamed child yields null here, and the callers use the result without checking it.
QCheckBox* Box(ctx_GDXCheckBox& c) {
    return c.findChild<QCheckBox*>("chk_CheckBox");
}

// The bit index is written before the value, so the value arrives when the bit it is read through
// is already chosen. The results of Set are dropped: a refused write shows up as a warning and
// then as a failing check in the test.
void Make(ctx_GDXCheckBox& c, int bit, int value) {
    c.InitProperties();
    c.show();
    Set(&c, "BitFieldEntryIndex", bit);
    Set(&c, "DeviceValue", value);
}

// A QCheckBox reacts to clicks on its indicator and caption, not on the empty space to the right.
// Clicking 6 pixels in from the left edge, at half height, hits the indicator however wide the box
// is.
void UserClick(ctx_GDXCheckBox& c) {
    QTest::mouseClick(Box(c), Qt::LeftButton, {}, QPoint(6, Box(c)->height() / 2));
}

}  // namespace

class CheckBoxTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseCLocaleAndRecordBoxes(); }

    // 5 is binary 101, so bit 2 is set and the box starts checked. The first click takes out the 4
    // and leaves 1; bit 0 has to survive.
    void theUsersCheckChangesOneBit() {
        ctx_GDXCheckBox c;
        Make(c, 2, 5);
        QVERIFY(Box(c)->isChecked());
        QVERIFY(c.property("CheckBoxValue").toBool());
        QCOMPARE(c.OutputValue(), 5);
        // Attached after Make, so the events of the set-up are not in the log.
        EventLog log(&c);
        UserClick(c);
        QVERIFY(!Box(c)->isChecked());
        QVERIFY(c.DataModified());
        QCOMPARE(c.OutputValue(), 1);
        QVERIFY(Box(c)->font().bold());
        QCOMPARE(log.Take(),
                 QStringList({"DataModifiedSetTrue", "OutputValueChange", "CheckClick"}));
        // The second click brings the output back to 5, the device's value. That alone ends the
        // modification, without an undo.
        UserClick(c);
        QVERIFY(!c.DataModified());
        QCOMPARE(c.OutputValue(), 5);
        QVERIFY(!Box(c)->font().bold());
        QCOMPARE(log.Take(), QStringList({"DataModifiedReset", "OutputValueChange", "CheckClick"}));
    }

    // From 5 to 1 bit 2 falls, so the check changes and ComboClick's counterpart CheckClick is
    // raised between two output events. From 5 to 7 bit 1 is added while bit 2 stays set: the box
    // does not move and a single OutputValueChange remains.
    void aDeviceValueReplacesTheBoxAndTheOtherBits() {
        struct Case {
            int before, after;
            QStringList events;
        } cases[] = {
            {5, 1, {"DataModifiedReset", "OutputValueChange", "CheckClick", "OutputValueChange"}},
            {5, 7, {"OutputValueChange"}},
        };
        for (const Case& t : cases) {
            ctx_GDXCheckBox c;
            Make(c, 2, t.before);
            EventLog log(&c);
            Set(&c, "DeviceValue", t.after);
            QCOMPARE(log.events, t.events);
            QCOMPARE(c.OutputValue(), t.after);
            QVERIFY(!c.DataModified());
        }
        // A pending check is replaced by the device's value.
        ctx_GDXCheckBox c;
        // The click leaves 1 pending. The device then sends 4, binary 100: bit 2 is set again, and
        // bit 0 is taken from the new value, so the output is 4 and not 5.
        Make(c, 2, 5);
        UserClick(c);
        Set(&c, "DeviceValue", 4);
        QVERIFY(Box(c)->isChecked() && !c.DataModified());
        QCOMPARE(c.OutputValue(), 4);
    }

    // Any one of the three flags is enough to lock the box. Each case gets a new control, so that
    // no flag carries over into the next.
    void aLockedBoxUndoesTheClickSilently() {
        struct Case {
            const char* flag;
            QVariant value;
        } cases[] = {{"ReadOnly", true}, {"RegisterType", 1}, {"CFail", true}};
        for (const Case& t : cases) {
            ctx_GDXCheckBox c;
            Make(c, 2, 5);
            Set(&c, t.flag, t.value);
            EventLog log(&c);
            UserClick(c);
            QVERIFY2(Box(c)->isChecked(), t.flag);
            QCOMPARE(log.events, QStringList());
            QVERIFY(!c.DataModified());
            QCOMPARE(c.OutputValue(), 5);
            QTest::mouseClick(Box(c), Qt::RightButton, {}, QPoint(6, 6));
            QVERIFY2(!c.findChild<QMenu*>("mnu_Edit")->isVisible(), t.flag);
        }
        // The counter-check: the same right click on an unlocked box does open the menu, so its
        // absence above is due to the lock and not to a click that missed.
        ctx_GDXCheckBox open;
        Make(open, 2, 5);
        QTest::mouseClick(Box(open), Qt::RightButton, {}, QPoint(6, 6));
        QMenu* menu = open.findChild<QMenu*>("mnu_Edit");
        QVERIFY(menu->isVisible());
        menu->hide();
    }

    void undoReturnsTheDevicesBit() {
        ctx_GDXCheckBox c;
        Make(c, 2, 5);
        UserClick(c);
        // Created after the click, the log holds the events of the undo alone.
        EventLog log(&c);
        c.s_UndoEdit();
        QVERIFY(Box(c)->isChecked() && !c.DataModified());
        QCOMPARE(c.OutputValue(), 5);
        QVERIFY(!Box(c)->font().bold());
        QCOMPARE(log.Take(), QStringList({"DataModifiedReset", "OutputValueChange", "CheckClick",
                                          "OutputValueChange"}));
        // Take emptied the log, so an empty list here means that a second undo, with nothing
        // pending, raises no event.
        c.s_UndoEdit();
        QCOMPARE(log.events, QStringList());
    }

    // 1 has bit 2 clear and 4 has it set, so the write checks the box and marks a change. The
    // device's value stays 1, which keeps the change undoable.
    void aModifiedValueSetsTheBoxAsIfChosen() {
        ctx_GDXCheckBox c;
        Make(c, 2, 1);
        EventLog log(&c);
        Set(&c, "ModifiedValue", 4);
        QVERIFY(Box(c)->isChecked() && c.DataModified());
        QCOMPARE(c.property("ModifiedValue").toInt(), 4);
        QCOMPARE(c.DeviceValue(), 1);
        QCOMPARE(log.events, QStringList({"DataModifiedSetTrue", "OutputValueChange", "CheckClick",
                                          "OutputValueChange"}));
    }

    void bitsOutsideTheRegisterChangeNothing() {
        // A negative index stands for no bit; bit 31 is the sign bit.
        ctx_GDXCheckBox none;
        // -1 has all bits set, so a box that read some bit despite the negative index would come
        // up checked. The click still counts as a modification, but there is no bit to change and
        // the output stays -1.
        Make(none, -1, -1);
        QVERIFY(!Box(none)->isChecked());
        UserClick(none);
        QVERIFY(none.DataModified());
        QCOMPARE(none.OutputValue(), -1);

        ctx_GDXCheckBox sign;
        // Bits 31 and 0 are set. Clearing the sign bit has to leave exactly 1, so the bit
        // arithmetic must hold up on a negative register value.
        Make(sign, 31, std::numeric_limits<int>::min() | 1);
        QVERIFY(Box(sign)->isChecked());
        UserClick(sign);
        QCOMPARE(sign.OutputValue(), 1);
    }

    // With 5 and bit 2 the check is True. The text gives the state of the check and not the
    // register value, unlike the combo box, whose text shows numbers.
    void theDataChangedTextShowsTheStoredCheck() {
        ctx_GDXCheckBox c;
        Make(c, 2, 5);
        Set(&c, "DataChanged", true);
        QCOMPARE(Box(c)->toolTip(), QString("Data Changed by other user  : False , True"));
    }

    void theBagKeepsCaptionAndBit() {
        ctx_GDXCheckBox c;
        c.InitProperties();
        Set(&c, "BitFieldEntryIndex", 3);
        PropertyBag bag;
        c.WriteProperties(bag);
        // The bit index is the last key written, so this also pins the order of the bag.
        QCOMPARE(bag.Entries().back().first, QString("BitFieldEntryIndex"));
        QCOMPARE(bag.ReadProperty("CheckBoxCaption", {}).toString(), QString("Check1"));
        // InitProperties is not called on this control, so what it shows afterwards comes from the
        // bag.
        ctx_GDXCheckBox back;
        QCOMPARE(back.ReadProperties(bag), 0);
        QCOMPARE(back.BitFieldEntryIndex(), short(3));
        QCOMPARE(back.CheckBoxCaption(), QString("Check1"));
        // An empty bag gives the caption its read default "check", which is not the "Check1" of a
        // newly initialised control.
        ctx_GDXCheckBox bare;
        QCOMPARE(bare.ReadProperties(PropertyBag{}), 0);
        QCOMPARE(bare.CheckBoxCaption(), QString("check"));
    }
};

HV_QTEST_MAIN(CheckBoxTest)
#include "checkbox_test.moc"
