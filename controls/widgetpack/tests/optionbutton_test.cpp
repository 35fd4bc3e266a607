// The option button: one enumeration value, the group the page forms by passing a choice
// on through EnumValue, undo and the locked button.
#include <QLocale>
#include <QMenu>
#include <QRadioButton>
#include <QTest>

#include <memory>

#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/tests/bound_fixture.h"
#include "testing/qtest_main.h"

using namespace hv::widgetpack;
using namespace bound_test;

namespace {

// Found by object name and used unchecked by the tests, so the radio button has to keep the name
// opt_OptionButton.
QRadioButton* Button(ctx_GDXOptionButton& c) {
    return c.findChild<QRadioButton*>("opt_OptionButton");
}

// The entry is set before the device value, so that the value is compared with the button's own
// entry when it arrives. The button starts on if the two are equal.
void Make(ctx_GDXOptionButton& c, int entry, int deviceValue) {
    c.InitProperties();
    c.show();
    Set(&c, "EnumEntryValue", entry);
    Set(&c, "DeviceValue", deviceValue);
}

// A radio button takes clicks on its indicator and text and ignores the empty room beside them.
// Six pixels from the left at half height hits the indicator whatever the width.
void UserClick(ctx_GDXOptionButton& c) {
    QTest::mouseClick(Button(c), Qt::LeftButton, {}, QPoint(6, Button(c)->height() / 2));
}

// The buttons of entries 2 and 4 of one register, as a page groups them.
struct Group {
    // Both buttons are loaded before they are connected, so the events of loading do not cross
    // over. The lambdas hold pointers to these members, so a group has to stay where it was built.
    ctx_GDXOptionButton two, four;
    explicit Group(int deviceValue) {
        Make(two, 2, deviceValue);
        Make(four, 4, deviceValue);
        // The link runs both ways. It does not go round in circles, because a button that is
        // turned off through EnumValue sends no OutputValueChange back.
        for (auto pair : {std::pair{&two, &four}, std::pair{&four, &two}}) {
            ctx_GDXOptionButton* from = pair.first;
            ctx_GDXOptionButton* to = pair.second;
            QObject::connect(from, &ctx_EditFrame::OutputValueChange, to,
                             [from, to] { Set(to, "EnumValue", from->OutputValue()); });
        }
    }
};

}  // namespace

// Single buttons show how one entry reacts to each property, and the group tests show what passes
// between two of them.
class OptionButtonTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseCLocaleAndRecordBoxes(); }

    void theDeviceValueTurnsItsButtonOn() {
        ctx_GDXOptionButton c;
        Make(c, 2, 0);
        QVERIFY(!Button(c)->isChecked());
        EventLog log(&c);
        Set(&c, "DeviceValue", 2);
        QVERIFY(Button(c)->isChecked());
        QCOMPARE(c.OutputValue(), 2);
        QVERIFY(!c.DataModified());
        // A device value that turns the button on sends both events but leaves it unmodified. The
        // same value again, or one that turns it off, sends none.
        QCOMPARE(log.Take(), QStringList({"OptionClick", "OutputValueChange"}));
        Set(&c, "DeviceValue", 2);  // already on
        QCOMPARE(log.Take(), QStringList());
        // With 3 the button of entry 2 goes off, yet OutputValue and EnumValue follow to 3. An off
        // button still holds the value of its register.
        Set(&c, "DeviceValue", 3);
        QVERIFY(!Button(c)->isChecked());
        QCOMPARE(c.OutputValue(), 3);
        QCOMPARE(c.EnumValue(), 3);
        QCOMPARE(log.Take(), QStringList());
    }

    void theUsersChoiceIsPassedToTheGroup() {
        Group g(2);
        QVERIFY(g.two.property("OptionButtonValue").toBool());
        // Both logs are attached before the click, so the events of the button that goes off would
        // be seen as well.
        EventLog log(&g.four), other(&g.two);
        UserClick(g.four);
        QVERIFY(Button(g.four)->isChecked());
        QCOMPARE(g.four.OutputValue(), 4);
        QVERIFY(g.four.DataModified());
        QVERIFY(Button(g.four)->font().bold());
        QCOMPARE(log.Take(),
                 QStringList({"DataModifiedSetTrue", "OptionClick", "OutputValueChange"}));
        // The other button went off through EnumValue, unmodified and silent.
        QVERIFY(!Button(g.two)->isChecked());
        // The other button takes over the chosen value 4 but is not modified, so only the clicked
        // one has something to store.
        QCOMPARE(g.two.OutputValue(), 4);
        QVERIFY(!g.two.DataModified());
        QCOMPARE(other.events, QStringList());
        // A click on a button that is on leaves it on.
        UserClick(g.four);
        QVERIFY(Button(g.four)->isChecked());
    }

    void anEnumValueOfItsOwnEntryTurnsAButtonOnModified() {
        ctx_GDXOptionButton c;
        Make(c, 4, 2);
        EventLog log(&c);
        // An EnumValue equal to the button's own entry has the effect of a user's click: the
        // button goes on, is modified and sends the same three events in the same order.
        Set(&c, "EnumValue", 4);
        QVERIFY(Button(c)->isChecked() && c.DataModified());
        QCOMPARE(log.events,
                 QStringList({"DataModifiedSetTrue", "OptionClick", "OutputValueChange"}));
    }

    void aLockedButtonRefusesAnotherEntry() {
        // Each of the three properties locks the button by itself, and each case starts from a new
        // button that is off, with entry 4 and device value 2.
        struct Case {
            const char* flag;
            QVariant value;
        } cases[] = {{"ReadOnly", true}, {"RegisterType", 1}, {"CFail", true}};
        for (const Case& t : cases) {
            ctx_GDXOptionButton c;
            Make(c, 4, 2);
            Set(&c, t.flag, t.value);
            EventLog log(&c);
            UserClick(c);
            QVERIFY2(!Button(c)->isChecked(), t.flag);
            QCOMPARE(log.events, QStringList());
            // The refused click leaves the device's 2 in place and sends nothing, so a group would
            // not learn of the attempt.
            QCOMPARE(c.OutputValue(), 2);
            QVERIFY(!c.DataModified());
            QTest::mouseClick(Button(c), Qt::RightButton, {}, QPoint(6, 6));
            QVERIFY2(!c.findChild<QMenu*>("mnu_Edit")->isVisible(), t.flag);
        }
    }

    void undoReturnsTheGroupToTheDevice() {
        Group g(2);
        UserClick(g.four);
        EventLog log(&g.four);
        // Undoing the chosen button turns it off and returns it to 2 without an event. The other
        // button is therefore not told and needs an undo of its own below, which turns it on
        // again.
        g.four.s_UndoEdit();
        QVERIFY(!Button(g.four)->isChecked());
        QCOMPARE(g.four.OutputValue(), 2);
        QCOMPARE(log.Take(), QStringList());
        // Off again and showing the device's value: nothing is left to store.
        QVERIFY(!g.four.DataModified());
        QVERIFY(!Button(g.four)->font().bold());
        EventLog two(&g.two);
        g.two.s_UndoEdit();
        QVERIFY(Button(g.two)->isChecked());
        QVERIFY(!g.two.DataModified());
        QCOMPARE(two.events, QStringList({"OptionClick", "OutputValueChange"}));
    }

    void aModifiedValueOfAnotherEntryTurnsTheButtonOff() {
        ctx_GDXOptionButton c;
        Make(c, 3, 3);
        EventLog log(&c);
        // 5 is not this button's entry, so it goes off and is not modified, though the value can
        // be read back. Writing 3 again turns it on with the two events of a device value.
        Set(&c, "ModifiedValue", 5);
        QVERIFY(!Button(c)->isChecked() && !c.DataModified());
        QCOMPARE(c.property("ModifiedValue").toInt(), 5);
        QCOMPARE(log.events, QStringList());
        Set(&c, "ModifiedValue", 3);
        QVERIFY(Button(c)->isChecked());
        QCOMPARE(log.events, QStringList({"OptionClick", "OutputValueChange"}));
    }

    void theHostsWriteOfTheButtonIsIgnored() {
        ctx_GDXOptionButton c;
        Make(c, 3, 1);
        // The write is accepted, yet the property still reads false: entry 3 and device value 1
        // decide the state, not the host.
        QVERIFY(Set(&c, "OptionButtonValue", true));
        QVERIFY(!c.property("OptionButtonValue").toBool());
    }

    void aClickRightAfterLoadingMakesNoFullRun() {
        ctx_GDXOptionButton c;
        PropertyBag bag;
        // Only the entry comes from the bag, and no property is written after loading. A click in
        // this state sends no event and leaves the button unmodified.
        bag.WriteProperty("EnumEntryValue", 4, 0);
        QCOMPARE(c.ReadProperties(bag), 0);
        c.show();
        EventLog log(&c);
        UserClick(c);
        QCOMPARE(log.events, QStringList());
        QVERIFY(!c.DataModified());
    }

    void theDataChangedTextNamesTheReferenceValue() {
        ctx_GDXOptionButton c;
        Make(c, 3, 7);
        Set(&c, "DataChanged", true);
        // The second number is the device value 7, and the first is 0 because no other value was
        // set. The button's own entry 3 does not appear.
        QCOMPARE(Button(c)->toolTip(), QString("Data Changed by other user  : 0 , 7"));
    }
};

HV_QTEST_MAIN(OptionButtonTest)
#include "optionbutton_test.moc"
