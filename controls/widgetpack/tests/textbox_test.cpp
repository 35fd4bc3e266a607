// The text box as gdx drives it: by member name, with values in the device's unit.
#include <QLocale>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include "controls/widgetpack/tests/bound_fixture.h"
#include "controls/widgetpack/textbox.h"
#include "controls/widgetpack/textbox_page.h"
#include "testing/qtest_main.h"

using namespace hv::widgetpack;

namespace {

using bound_test::Boxes;
using bound_test::UseCLocaleAndRecordBoxes;

// Looks the child up by object name; a renamed child would make this return null, and the tests
// dereference the result unchecked.
QLineEdit* Entry(ctx_GDXTextBox& c) {
    return c.findChild<QLineEdit*>("txt_TextBox");
}
QLabel* Icon(ctx_GDXTextBox& c) {
    return c.findChild<QLabel*>("img_State");
}

// Types the text into the entry as the user does, replacing what is there.
void Type(ctx_GDXTextBox& c, const QString& text) {
    QLineEdit* e = Entry(c);
    // The first key replaces the selection, so there is no extra change to an empty text in
    // between. The tests that count signals per keystroke rely on this.
    e->selectAll();
    // The keys go straight to the entry, so the box needs neither the focus nor to be shown.
    QTest::keyClicks(e, text);
}

// Sets a property by name as the host does and expects the code 0 for success. A failing QCOMPARE
// returns from this helper only: the failure is recorded, but the calling test runs on.
void Set(ctx_GDXTextBox& c, const char* name, const QVariant& v) {
    QCOMPARE(SetControlProperty(&c, name, v), 0);
}

// A numeric holding-register box: device in mm, shown in m, limits 0 to 100 m.
void MakeLevelBox(ctx_GDXTextBox& c) {
    c.InitProperties();
    Set(c, "DeviceUnit", 0);
    Set(c, "OutputUnit", 1);
    // The limits are given in the default unit and converted to the output unit. With 1 here, a
    // limit of 50 reads as 164.041994750656 once OutputUnit is 6.
    Set(c, "DefaultUnit", 1);
    Set(c, "MinValue", 0.0);
    Set(c, "MaxValue", 100.0);
    // 12500 mm is 12.500 m, the starting text and value that the tests below compare against.
    Set(c, "DeviceValue", 12500.0);
}

}  // namespace

// Qt Test runs each private slot as a test. The tests build their own boxes, so they share no
// state but the list of recorded message boxes.
class TextBoxTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseCLocaleAndRecordBoxes(); }
    // Runs before each test. The list of message boxes outlives a test, and the icon test counts
    // exactly one box after its first click.
    void init() { Boxes().clear(); }

    void showsTheDeviceValueInTheOutputUnit() {
        ctx_GDXTextBox c;
        MakeLevelBox(c);
        QCOMPARE(Entry(c)->text(), QString("12.500"));
        // The mask drops the vertical alignment bits, so only left or right is compared.
        QCOMPARE(Entry(c)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        // OutputValue stays in the device's unit: 12500, not the 12.5 that is shown.
        QCOMPARE(c.property("OutputValue"), QVariant(12500.0));
        QCOMPARE(c.property("MaxParamValue").toDouble(), 100.0);
        QCOMPARE(c.property("UnitLabelCaption").toString(), QString("m"));
        QCOMPARE(c.fc_GetCaptionID(), QString("UNIT_LENGTH_MTR"));
        // A value that is not a number is shown as it stands, left-aligned, and passed on.
        Set(c, "DeviceValue", QString("DATANOTAVAILABLE"));
        QCOMPARE(Entry(c)->text(), QString("DATANOTAVAILABLE"));
        QCOMPARE(Entry(c)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        QCOMPARE(c.property("OutputValue"), QVariant(QString("DATANOTAVAILABLE")));
    }

    void typingMarksModifiedAgainstTheShownValue() {
        ctx_GDXTextBox c;
        MakeLevelBox(c);
        QSignalSpy modified(&c, &ctx_GDXTextBox::DataModifiedSetTrue);
        // Passes through 1, 12 and 12. before it reaches 12.5; the last equals the shown 12.500 as
        // a number, so the mark is taken back.
        Type(c, "12.5");
        QVERIFY(!c.DataModified());  // equal as numbers
        // The intermediate texts of the first typing have already emitted the signal, so the spy
        // is emptied before the second typing is counted.
        modified.clear();
        Type(c, "12.6");
        QVERIFY(c.DataModified());
        // The signal comes with each change that leaves the entry different, not just with the
        // first one.
        QCOMPARE(modified.count(), 4);  // one per keystroke: 1, 12, 12., 12.6
        QCOMPARE(Entry(c)->palette().color(QPalette::Base), QColor(255, 255, 0));
        QVERIFY(Entry(c)->font().bold());
        // A new device value returns the entry to normal.
        Set(c, "DeviceValue", 12600.0);
        QVERIFY(!c.DataModified());
        // Compared with the application's palette instead of a fixed colour, so the check holds
        // under whatever style the test runs with.
        QCOMPARE(Entry(c)->palette().color(QPalette::Base),
                 QApplication::palette(Entry(c)).color(QPalette::Base));
        QVERIFY(!Entry(c)->font().bold());

        // A text entry is compared as text, case included: tank1 against Tank1 is a change,
        // whereas a numeric entry compares values.
        ctx_GDXTextBox t;
        t.InitProperties();
        Set(t, "EntryType", ctx_GDXTextBox::Text);
        Set(t, "DeviceValue", QString("Tank1"));
        Type(t, "tank1");
        QVERIFY(t.DataModified());
    }

    // An entry the page disables looks disabled: the box's own colours are those of an entry
    // that takes input, not of one that does not.
    void aDisabledEntryShowsTheDisabledColours() {
        ctx_GDXTextBox c;
        MakeLevelBox(c);
        Set(c, "DeviceValue", 12500.0);
        Set(c, "EnableControl", false);
        QVERIFY(!Entry(c)->isEnabled());
        const QPalette app = QApplication::palette(Entry(c));
        // Guards the comparison below: if the style drew disabled and active entries alike, the
        // test would pass without proving anything.
        QVERIFY(app.color(QPalette::Disabled, QPalette::Base) !=
                app.color(QPalette::Active, QPalette::Base));
        for (const auto role : {QPalette::Base, QPalette::Text})
            QCOMPARE(Entry(c)->palette().color(QPalette::Disabled, role),
                     app.color(QPalette::Disabled, role));
        // Typed into again once enabled, it is marked as changed.
        Set(c, "EnableControl", true);
        Type(c, "12.6");
        // The yellow of a changed entry belongs to the active colour group, so the disabled group
        // can keep the style's own colours.
        QCOMPARE(Entry(c)->palette().color(QPalette::Active, QPalette::Base), QColor(255, 255, 0));
    }

    void validationConvertsBackToTheDeviceUnitWithinTheLimits() {
        // One forced update each; output is what OutputValue must hold afterwards, in mm. 100 lies
        // on the limit and is accepted as 100 x 1000 = 100000. 100.1 is refused and leaves 12500,
        // but gives 100100 with the limits off. abc is refused for register type 0 and passed on
        // as text for type 1.
        struct Case {
            const char* typed;
            bool limitsOn;
            int registerType;
            bool invalid;
            QVariant output;
        } cases[] = {
            {"100", true, 0, false, 100000.0},  {"100.1", true, 0, true, 12500.0},
            {"-0.001", true, 0, true, 12500.0}, {"100.1", false, 0, false, 100100.0},
            {"abc", true, 0, true, 12500.0},    {"abc", true, 1, false, QString("abc")},
            {"1,234", true, 0, true, 12500.0},  {"1.5E3", true, 0, true, 12500.0},
        };
        // A new box for each case, so that a refusal or an output of one case cannot reach the
        // next.
        for (const auto& k : cases) {
            ctx_GDXTextBox c;
            MakeLevelBox(c);
            Set(c, "InvalidEntryEnable", k.limitsOn);
            Set(c, "RegisterType", k.registerType);
            Entry(c)->setText(k.typed);  // an input register's entry is locked to the user
            // The spies start after the text is set and so count only what the forced update
            // emits: either one refusal or one output, not both.
            QSignalSpy invalid(&c, &ctx_GDXTextBox::InvalidEntrySetTrue);
            QSignalSpy output(&c, &ctx_GDXTextBox::OutputValueChange);
            c.s_ForceOutputValueUpdate();
            // The typed text is the failure message, which tells the cases apart.
            QVERIFY2(c.InvalidEntry() == k.invalid, k.typed);
            QCOMPARE(invalid.count(), k.invalid ? 1 : 0);
            QCOMPARE(output.count(), k.invalid ? 0 : 1);
            // 100.1 x 1000 need not be exactly 100100 in binary. QCOMPARE on two doubles allows a
            // small relative error, so numbers are taken out of the variant before they are
            // compared.
            if (k.output.typeId() == QMetaType::Double)
                QCOMPARE(c.OutputValue().toDouble(), k.output.toDouble());
            else
                QCOMPARE(c.OutputValue(), k.output);
            QCOMPARE(Entry(c)->text(), QString(k.typed));  // no reformat when forced
        }
    }

    // The limits judge what the user typed. A device value that nobody changed is output as it
    // came, even when it lies outside them.
    void anUnchangedOutOfRangeValueIsValidAndLeavingReformats() {
        ctx_GDXTextBox c;
        MakeLevelBox(c);
        Set(c, "DeviceValue", 250000.0);  // 250 m, above the limit, but the device's own
        c.s_ForceOutputValueUpdate();
        QVERIFY(!c.InvalidEntry());
        QCOMPARE(c.OutputValue().toDouble(), 250000.0);

        c.show();
        // The entry must be able to take and lose the focus, which needs a window on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        Entry(c)->setFocus();
        Type(c, "7.25");
        // Created after the typing, so the single signal expected below is the one from leaving
        // the entry.
        QSignalSpy output(&c, &ctx_GDXTextBox::OutputValueChange);
        // Losing the focus validates the entry, outputs 7.25 m as 7250 mm and rewrites the text
        // with three decimals. A forced update leaves the text as typed.
        Entry(c)->clearFocus();
        QCOMPARE(Entry(c)->text(), QString("7.250"));
        QCOMPARE(c.OutputValue().toDouble(), 7250.0);
        QCOMPARE(output.count(), 1);
    }

    void theFirstClickAfterTheFocusSelectsTheWholeText() {
        ctx_GDXTextBox c;
        MakeLevelBox(c);
        QSignalSpy gotFocus(&c, &ctx_GDXTextBox::textGotFocus);
        c.show();
        c.activateWindow();
        // Waits for the active window, since a widget gets its focus-in event only there.
        QVERIFY(QTest::qWaitForWindowActive(&c));
        Entry(c)->setFocus();
        QTRY_COMPARE(gotFocus.count(), 1);
        // Taking the focus already selects the text, before there is a click.
        QCOMPARE(Entry(c)->selectedText(), QString("12.500"));
        QTest::mouseClick(Entry(c), Qt::LeftButton, {}, QPoint(3, 3));
        // A click normally drops the selection and places the cursor. The box restores the
        // selection for the first click after the focus, and the check waits because that may
        // happen only once events are processed.
        QTRY_COMPARE(Entry(c)->selectedText(), QString("12.500"));
        QTest::mouseClick(Entry(c), Qt::LeftButton, {}, QPoint(3, 3));
        // The second click acts as in a plain line edit: the cursor is placed and nothing stays
        // selected.
        QTRY_VERIFY(Entry(c)->selectedText().isEmpty());
        // With nothing selected the text goes in at the cursor. 12.500 contains no 7, so a count
        // of one shows that it was inserted once.
        c.setSelectedText("7");
        QCOMPARE(Entry(c)->text().count('7'), 1);
    }

    // MaxLength does not stop the typing: the fifth character goes in and the update then refuses
    // the entry. The device's own five characters pass, because the user did not change them.
    void textEntryLongerThanMaxLength() {
        ctx_GDXTextBox c;
        c.InitProperties();
        Set(c, "EntryType", ctx_GDXTextBox::Text);
        Set(c, "MaxLength", 4);
        Set(c, "DeviceValue", QString("ABCDE"));  // from the device: not the user's
        c.s_ForceOutputValueUpdate();
        QVERIFY(!c.InvalidEntry());
        Type(c, "VWXYZ");
        c.s_ForceOutputValueUpdate();
        QVERIFY(c.InvalidEntry());
        // A refused text leaves the last good value in OutputValue.
        QCOMPARE(c.OutputValue(), QVariant(QString("ABCDE")));
        QCOMPARE(Entry(c)->toolTip(), c.MsgInvalidEntryForText());
    }

    // A text the register cannot hold is refused in the box: nothing of it is output.
    void textEntryWithACharacterOutsideItsSet() {
        // U+00C4 is in Latin-1 but not in the packed set. The euro sign U+20AC and the two Chinese
        // characters lie above U+00FF and so outside Latin-1. Lower case fits the packed set and
        // is output as typed.
        const struct {
            const char* characters;
            QString text;
            bool fits;
        } cases[] = {
            {"packed", QString::fromUtf8("T\u00C4NK-1"), false},
            {"packed", QString("tank-1"), true},
            {"latin1", QString::fromUtf8("A\u20ACB"), false},
            {"latin1", QString::fromUtf8("\u50A8\u7F50"), false},
            {"latin1", QString::fromUtf8("T\u00C4NK"), true},
        };
        for (const auto& k : cases) {
            ctx_GDXTextBox c;
            c.InitProperties();
            Set(c, "EntryType", ctx_GDXTextBox::Text);
            Set(c, "MaxLength", 32);
            Set(c, "Characters", QString(k.characters));
            Set(c, "DeviceValue", QString("OLD"));
            // OLD is output before the text is replaced, so a refusal can be told by OutputValue
            // still holding it.
            c.s_ForceOutputValueUpdate();
            // As a paste brings it: keys carry no such characters.
            Entry(c)->selectAll();
            // insert replaces the selected text in one step, as a paste does.
            Entry(c)->insert(k.text);
            c.s_ForceOutputValueUpdate();
            QCOMPARE(c.InvalidEntry(), !k.fits);
            QCOMPARE(c.OutputValue(), QVariant(k.fits ? k.text : QString("OLD")));
        }
    }

    void unitChangesConvertEntryShownValueAndLimits() {
        ctx_GDXTextBox c;
        c.InitProperties();
        Set(c, "DeviceUnit", 0);
        Set(c, "MaxValue", 3000.0);  // mm
        Set(c, "DeviceValue", 1500.0);
        // The decimals go with the output unit: 1500 mm has none, while the same length in m is
        // written 1.500.
        QCOMPARE(Entry(c)->text(), QString("1500"));
        Set(c, "OutputUnit", 1);
        QCOMPARE(Entry(c)->text(), QString("1.500"));
        // The limit is converted along with the value: 3000 mm becomes 3.0 m.
        QCOMPARE(c.MaxParamValue(), 3.0);
        // A new unit rewrites the entry's text, which must not count as an edit by the user.
        QVERIFY(!c.DataModified());
        QCOMPARE(c.property("UnitLabelCaption").toString(), QString("m"));
        // The device unit changes: the entry is stored in the new one.
        QSignalSpy output(&c, &ctx_GDXTextBox::OutputValueChange);
        Set(c, "DeviceUnit", 7);
        QCOMPARE(output.count(), 1);
        // The same length is 1500 in the old device unit and 150 in the new one, and the host
        // hears of it through one signal.
        QCOMPARE(c.OutputValue().toDouble(), 150.0);
        // Temperatures take the offset in both directions.
        ctx_GDXTextBox t;
        t.InitProperties();
        Set(t, "UnitType", 2);
        Set(t, "DeviceUnit", 15);
        Set(t, "OutputUnit", 16);
        Set(t, "DeviceValue", 100.0);
        // 100 x 1.8 + 32 = 212. On the way back, the 32 typed below gives (32 - 32) / 1.8 = 0.
        QCOMPARE(Entry(t)->text(), QString("212.0"));
        // Switches the limit check off, so that the limits of a new box have no say in whether 32
        // is accepted.
        Set(t, "InvalidEntryEnable", false);
        Type(t, "32");
        t.s_ForceOutputValueUpdate();
        // Checked against an absolute bound, because the relative tolerance of QCOMPARE is of no
        // use around zero.
        QVERIFY(qAbs(t.OutputValue().toDouble()) < 1e-9);
    }

    // Undo goes back to the device's value, even when an edited value has already been output: 3 m
    // went out as 3000, and undo must bring OutputValue back to 12500 as well as the text.
    void undoReturnsToTheShownValue() {
        ctx_GDXTextBox c;
        MakeLevelBox(c);
        QAction* undo = c.findChild<QAction*>("mnu_UndoEdit");
        QSignalSpy output(&c, &ctx_GDXTextBox::OutputValueChange);
        undo->trigger();
        QCOMPARE(output.count(), 0);  // nothing modified
        Type(c, "3");
        c.s_ForceOutputValueUpdate();
        QCOMPARE(c.OutputValue().toDouble(), 3000.0);
        undo->trigger();
        QCOMPARE(Entry(c)->text(), QString("12.500"));
        QCOMPARE(c.OutputValue(), QVariant(12500.0));
        QVERIFY(!c.DataModified());
    }

    void hostSeesAndChangesTheKeysOfTheEntry() {
        ctx_GDXTextBox c;
        c.InitProperties();
        Set(c, "EntryType", ctx_GDXTextBox::Text);
        QList<short> downs;
        // The arguments are references, so the connection has to be a direct one for the box to
        // see what the host writes into them. Code and shift state are packed into one number: A
        // is 65 and Shift is 1, which gives 1065.
        connect(&c, &ctx_GDXTextBox::textKeyDown, &c,
                [&](short& code, short& shift) { downs.append(short(code + 1000 * shift)); });
        // The box inserts what the host leaves in ascii, and nothing for 0. An x becomes 0, which
        // the second test does not touch; an a, 97, becomes 97 - 32 = 65, an A.
        connect(&c, &ctx_GDXTextBox::textKeyPress, &c, [](short& ascii) {
            if (ascii == 'x') ascii = 0;                    // swallowed
            if (ascii >= 'a' && ascii <= 'z') ascii -= 32;  // upper case
        });
        Entry(c)->clear();
        QTest::keyClicks(Entry(c), "abx");
        QCOMPARE(Entry(c)->text(), QString("AB"));
        QTest::keyClick(Entry(c), Qt::Key_A, Qt::ShiftModifier);
        QCOMPARE(downs.last(), short('A' + 1000));
    }

    // The menu opens from a right click on the box itself as well as on the unit label, but in
    // neither place while the entry is read-only.
    void editMenuOnlyOnAnEnabledUnlockedEntry() {
        ctx_GDXTextBox c;
        MakeLevelBox(c);
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        auto* menu = c.findChild<QMenu*>("mnu_Edit");
        auto* label = c.findChild<QLabel*>("lbl_Units");
        for (auto [readOnly, enabled, shown] :
             {std::tuple{false, true, true}, {true, true, false}, {false, false, false}}) {
            Set(c, "ReadOnly", readOnly);
            Set(c, "EnableControl", enabled);
            // The click is sent to the box itself, at its bottom right corner, not to one of its
            // children.
            QTest::mouseClick(&c, Qt::RightButton, {}, QPoint(c.width() - 1, c.height() - 1));
            QCOMPARE(menu->isVisible(), shown);
            // Hidden again, so that the next check cannot be satisfied by a menu still open from
            // this click.
            menu->hide();
            if (enabled) {
                QTest::mouseClick(label, Qt::RightButton);
                QCOMPARE(menu->isVisible(), shown);
                menu->hide();
            }
        }
    }

    void readOnlyPropertiesRefuseWithError383() {
        ctx_GDXTextBox c;
        MakeLevelBox(c);
        // Writing a read-only member returns 383 and leaves its value alone; a name the control
        // does not have returns 438.
        for (const char* name : {"OutputValue", "MinParamValue", "MaxParamValue", "InvalidEntry"})
            QCOMPARE(SetControlProperty(&c, name, 1.0), 383);
        QCOMPARE(c.OutputValue(), QVariant(12500.0));
        QCOMPARE(SetControlProperty(&c, "NoSuchMember", 1), 438);
        // The host reaches the methods by name too.
        QString key;
        // This form of invokeMethod matches arguments by type name, so the index must be passed as
        // short; an int would not find the method.
        QVERIFY(QMetaObject::invokeMethod(&c, "fc_GetMessageID", Q_RETURN_ARG(QString, key),
                                          Q_ARG(short, 0)));
        QCOMPARE(key, QString("MSG_INVALIDENTRYTO"));
        // Message numbers end at 8, which fi_GetMaxMessage reports; a higher one is refused with
        // false.
        QVERIFY(!c.fb_SetMessage(9, "x"));
        const QString before = c.MsgInvalidEntry();
        QVERIFY(c.fb_SetMessage(8, "Not a number"));
        QCOMPARE(c.MsgInvalidEntryNAN(), QString("Not a number"));
        // Message 8 is the one for text that is no number. Setting it must not touch the range
        // message.
        QCOMPARE(c.MsgInvalidEntry(), before);
        QCOMPARE(c.fi_GetMaxMessage(), short(8));
    }

    // The limits a refusal names are written as the box writes its values, in the unit's
    // decimals, and rounded inwards: the value named is one the box takes.
    void aRefusalNamesItsLimitsAsTheBoxWritesValues() {
        ctx_GDXTextBox c;
        MakeLevelBox(c);
        Set(c, "MinValue", -50.0);
        Set(c, "MaxValue", 50.0);
        Set(c, "OutputUnit", 6);  // ft: -164.041994750656 to 164.041994750656
        c.show();
        Type(c, "500");
        c.s_ForceOutputValueUpdate();
        // 50 m is 164.04199 ft. Rounded to the nearest it would read 164.042 ft, which is
        // 50.0000016 m and over the limit; cut to 164.041 it is about 49.9997 m and is accepted,
        // as the next step checks.
        QCOMPARE(Entry(c)->toolTip(), QString("Invalid Entry -164.041 ft To 164.041 ft"));
        Type(c, "164.041");
        c.s_ForceOutputValueUpdate();
        QVERIFY(!c.InvalidEntry());
    }

    // Text that is no number is refused as typed, with what the box takes: a number, and its
    // limits where it has any. A "%s" the user typed stays as typed.
    void aTextThatIsNoNumberIsRefusedAsTyped() {
        // The second case types a %s of its own. It must come out unchanged, so the typed text may
        // not be scanned for placeholders after it has been filled in.
        const struct {
            bool limits;
            const char* typed;
            const char* tip;
        } cases[] = {
            {true, "abc",
             "Invalid entry: \"abc\" is not a number; enter a number between "
             "-164.041 ft and 164.041 ft."},
            {true, "1%s",
             "Invalid entry: \"1%s\" is not a number; enter a number between "
             "-164.041 ft and 164.041 ft."},
            {false, "abc", "Invalid entry: \"abc\" is not a number; enter a number."},
        };
        for (const auto& k : cases) {
            ctx_GDXTextBox c;
            MakeLevelBox(c);
            // The %s takes the typed text. With limits on, the range is added before the closing
            // full stop; with them off the message is used as it stands.
            Set(c, "MsgInvalidEntryNAN", "Invalid entry: \"%s\" is not a number; enter a number.");
            Set(c, "InvalidEntryEnable", k.limits);
            Set(c, "MinValue", -50.0);
            Set(c, "MaxValue", 50.0);
            Set(c, "OutputUnit", 6);
            c.show();
            Type(c, k.typed);
            c.s_ForceOutputValueUpdate();
            QVERIFY(c.InvalidEntry());
            QCOMPARE(Entry(c)->toolTip(), QString(k.tip));
        }
    }

    // Several states are set at once and the tip shows which one wins. The rows drop the highest
    // states step by step. Data not available and an invalid entry share picture 2, so only the
    // tip tells them apart.
    void stateIconsByPriority() {
        // C CFail, T DeviceTagNotFound, N DataNotAvailable, D DataChanged, I InvalidEntry
        const struct {
            const char* flags;
            int picture;
            const char* tip;
        } cases[] = {
            {"CTNDI", 1, "Communication Failure !"},
            {"TNDI", 3, "Identifier Look Up Failed"},
            {"NDI", 2, "Data Not Available"},
            {"I", 2, "Invalid Entry 0.000 m To 100.000 m"},
            {"", 0, ""},
        };
        for (const auto& k : cases) {
            ctx_GDXTextBox c;
            MakeLevelBox(c);
            c.show();
            const QString f = k.flags;
            // InvalidEntry is read-only, so the state is reached by typing a value over the limit.
            // This comes first because DeviceTagNotFound disables the entry, which would then take
            // no keys.
            if (f.contains('I')) {
                Type(c, "500");
                c.s_ForceOutputValueUpdate();
            }
            Set(c, "DataChanged", f.contains('D'));
            Set(c, "DataNotAvailable", f.contains('N'));
            Set(c, "DeviceTagNotFound", f.contains('T'));
            Set(c, "CFail", f.contains('C'));
            QCOMPARE(Entry(c)->toolTip(), QString(k.tip));
            // A child counts as visible only if its window is shown, hence the show above.
            QCOMPARE(Icon(c)->isVisible(), k.picture != 0);
            if (k.picture) QCOMPARE(Icon(c)->property("Picture").toInt(), k.picture);
        }
    }

    void clickingTheIconShowsTheFirstStateAndAcknowledgesAChange() {
        ctx_GDXTextBox c;
        MakeLevelBox(c);
        Set(c, "DeviceTag", "Level-Distance");
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        // This invalid entry stays in place beneath the other states until the last click of the
        // test shows it.
        Type(c, "500");
        c.s_ForceOutputValueUpdate();
        Set(c, "CFail", true);
        QSignalSpy clicked(&c, &ctx_GDXTextBox::imgClick);
        QTest::mouseClick(Icon(c), Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(Boxes().size(), 1);
        QCOMPARE(Boxes()[0].text, QString("Communication Failure !\r\n"));
        QCOMPARE(Boxes()[0].title, QString("GDX"));
        QCOMPARE(Boxes()[0].icon, QMessageBox::Critical);

        Set(c, "CFail", false);
        Set(c, "DeviceTagNotFound", true);
        QVERIFY(!Entry(c)->isEnabled());
        // The entry is locked while the identifier is unknown, but the icon must stay clickable to
        // explain why.
        QVERIFY(Icon(c)->isEnabled());
        QTest::mouseClick(Icon(c), Qt::LeftButton);
        QCOMPARE(Boxes().last().text, QString("Identifier Look Up Failed : \r\nLevel-Distance"));

        Set(c, "DeviceTagNotFound", false);
        Set(c, "DataChanged", true);
        QTest::mouseClick(Icon(c), Qt::LeftButton);
        QVERIFY(Boxes().last().text.startsWith("Data Changed by other user , :  , "));
        // Showing the message acknowledges the change and clears the flag, so the next click moves
        // on to the next state.
        QVERIFY(!c.DataChanged());
        QTest::mouseClick(Icon(c), Qt::LeftButton);  // now the invalid entry's range text
        QCOMPARE(Boxes().last().text, QString("Invalid Entry 0.000 m To 100.000 m"));
    }

    void iconDisabledAndWaitingAndSupport() {
        ctx_GDXTextBox c;
        MakeLevelBox(c);
        c.show();
        Set(c, "IconEnable", false);
        Set(c, "DataNotAvailable", true);
        // IconEnable hides only the picture; the tip still tells the state.
        QCOMPARE(Entry(c)->toolTip(), QString("Data Not Available"));
        QVERIFY(!Icon(c)->isVisible());

        Set(c, "WaitingForData", true);
        // Waiting for data disables the icon too, unlike an identifier that was not found.
        QVERIFY(!Entry(c)->isEnabled() && !Icon(c)->isEnabled());
        Set(c, "WaitingForData", false);
        QVERIFY(Entry(c)->isEnabled() && Icon(c)->isEnabled());

        // The two lists run in parallel: klt matches the second type whatever its case and the
        // blank before it, so its minimum is the second version, 1A0. 0A9 lies below that and
        // hides the entry; 1A0 itself is supported.
        Set(c, "DeviceTypeSupported", "VRN, KLT");
        Set(c, "DeviceMinVersionSupported", "2A0,1A0");
        Set(c, "DeviceType", "klt");
        QVERIFY(!c.DeviceTypeNotSupported());
        Set(c, "DeviceVersion", "0A9");
        QVERIFY(c.DeviceVerNotSupported());
        QVERIFY(!Entry(c)->isVisible());
        Set(c, "DeviceVersion", "1A0");
        QVERIFY(!c.DeviceVerNotSupported());
        QVERIFY(Entry(c)->isVisible());
        // A type that is not in the list has no index, so there is no minimum to compare a version
        // with.
        Set(c, "DeviceType", "YSL");
        QVERIFY(c.DeviceTypeNotSupported());
        QVERIFY(!Entry(c)->isVisible());
        Set(c, "DeviceVersion", "0A0");  // the index is -1: the version flag stays
        QVERIFY(!c.DeviceVerNotSupported());
    }

    void readOnlyKeepsTheCustomColour() {
        ctx_GDXTextBox c;
        MakeLevelBox(c);
        // The colour has red in its lowest byte and blue in its third, so 0x00FF0000 is blue and
        // not red.
        c.s_ChangeBackColor(0x00FF0000);  // blue
        Set(c, "ReadOnly", true);
        QCOMPARE(Entry(c)->palette().color(QPalette::Base), QColor(0, 0, 255));
        QVERIFY(Entry(c)->isReadOnly());
        ctx_GDXTextBox plain;
        MakeLevelBox(plain);
        Set(plain, "ReadOnly", true);
        // Without a colour of its own, a read-only entry takes the button colour of the style.
        QCOMPARE(Entry(plain)->palette().color(QPalette::Base),
                 QApplication::palette(Entry(plain)).color(QPalette::Button));
    }

    void propertyBagRoundTrip() {
        ctx_GDXTextBox a;
        a.InitProperties();
        // Values such as 5 digits and a width difference of 900 differ from the 3 and 1305 that an
        // empty bag loads, so a property lost on the way shows up.
        const QList<std::pair<const char*, QVariant>> values = {
            {"CFail", true},
            {"InvalidEntryEnable", false},
            {"WaitingForData", true},
            {"UnitType", 4},
            {"DeviceUnit", 28},
            {"OutputUnit", 32},
            {"DataChanged", true},
            {"DataNotAvailable", true},
            {"DeviceTypeSupported", "VRN,KLT"},
            {"DeviceMinVersionSupported", "2A0,1A0"},
            {"DeviceMaxVersionSupported", ",2C5"},
            {"DeviceTag", "Level-Distance"},
            {"DeviceTagNotFound", true},
            {"MsgCfail", "cf"},
            {"MsgDataChanged", "dc"},
            {"MsgDataNotAvailable", "na"},
            {"MsgInvalidEntry", "ie"},
            {"MsgInvalidEntryForText", "ft"},
            {"MsgInvalidEntryTo", "bis"},
            {"MsgInvalidEntryNAN", "nan"},
            {"MsgDeviceTagNotFound", "tnf"},
            {"MsgDefault", "ok"},
            {"EntryType", 0},
            {"NumberOfDigits", 5},
            {"MaxLength", 22},
            {"UnitEnable", false},
            {"IconEnable", false},
            {"ReadOnly", true},
            {"DefaultUnit", 28},
            {"MinValue", -1.5},
            {"MaxValue", 16.25},
            {"UnitLabelCaption", "psi!"},
            {"DeviceType", "KLT"},
            {"DeviceVersion", "2B3"},
            {"RegisterType", 1},
            {"EnableControl", false},
            {"NumberOfDecimals", 1},
            {"WidthDifference", 900},
            {"DeviceValue", "Tank1"},
        };
        for (const auto& [name, v] : values) Set(a, name, v);
        PropertyBag bag;
        a.WriteProperties(bag);
        // A property added to or dropped from WriteProperties changes this count. The cast gives
        // both sides of QCOMPARE one type.
        QCOMPARE(bag.Entries().size(), std::size_t(44));
        // The key in the bag is shorter than the property's name, DeviceMaxVersionSupported, and
        // is found whatever its case.
        QCOMPARE(bag.ReadProperty("devicemaxversupported", {}), QVariant(",2C5"));
        // True is stored as the number -1; a plain bool would read as 1 here.
        QCOMPARE(bag.ReadProperty("CFail", {}).toInt(), -1);

        ctx_GDXTextBox b;
        QCOMPARE(b.ReadProperties(bag), 0);
        const QMetaObject* mo = a.metaObject();
        // Every property of the control and its frame.
        for (int i = QWidget::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
            const QString name = mo->property(i).name();
            if (name == "MinParamValue" || name == "MaxParamValue" || name == "SelectedText" ||
                name == "MessageHeader" || name == "UnitsFontBold" || name == "TextFontBold")
                continue;
            QVERIFY2(mo->property(i).read(&a) == mo->property(i).read(&b), qPrintable(name));
        }
        // After a load the limits in the output unit read 0.0, although MinValue and MaxValue came
        // back as -1.5 and 16.25. That is why the loop skips both names.
        QCOMPARE(b.MinParamValue(), 0.0);
        QCOMPARE(b.MaxParamValue(), 0.0);
    }

    void emptyBagLoadsTheTableDefaultsAndKeysIgnoreCase() {
        ctx_GDXTextBox c;
        QCOMPARE(c.ReadProperties(PropertyBag{}), 0);
        QCOMPARE(c.DeviceUnit(), 0);  // a newly placed control has 2
        QCOMPARE(c.NumberOfDigits(), short(3));
        QVERIFY(c.InvalidEntryEnable() && c.UnitEnable() && c.EnableControl());
        QCOMPARE(c.MsgDataChanged(), QString("Data Changed by other user "));
        QCOMPARE(c.WidthDifference(), short(1305));

        PropertyBag bag;
        // The key is written in a different case from the property's name and must still be found.
        // The last argument is the default value.
        bag.WriteProperty("NumberofDigits", short(6), short(3));
        // A text that reads as a number is accepted for a numeric property.
        bag.WriteProperty("MAXLENGTH", QString("12"), short(10));
        QCOMPARE(c.ReadProperties(bag), 0);
        QCOMPARE(c.NumberOfDigits(), short(6));
        QCOMPARE(c.MaxLength(), short(12));

        // A value that does not convert fails the load and changes nothing.
        bag.WriteProperty("MaxLength", QString("twelve"), short(10));
        bag.WriteProperty("DeviceTag", QString("Other"), QString());
        // The load is all or nothing: DeviceTag would convert, yet it stays empty because
        // MaxLength does not.
        QCOMPARE(c.ReadProperties(bag), kErrTypeMismatch);
        QCOMPARE(c.MaxLength(), short(12));
        QCOMPARE(c.DeviceTag(), QString());
        // 40000 is a number but exceeds the 32767 a short can hold, so the error is an overflow
        // and not a type mismatch.
        bag.WriteProperty("MaxLength", 40000, short(10));
        QCOMPARE(c.ReadProperties(bag), kErrOverflow);
    }

    void layoutKeepsItsMinimumsAndFollowsTheSettings() {
        ctx_GDXTextBox c;
        c.InitProperties();
        QLabel* label = c.findChild<QLabel*>("lbl_Units");
        c.show();
        c.resize(2595 / 15, 420 / 15);
        // Sizes are kept in units of 15 to the pixel: 2595 / 15 = 173 pixels for the box, of which
        // (2595 - 1305) / 15 = 86 are left for the entry.
        QCOMPARE(Entry(c)->width(), (2595 - 1305) / 15);
        // The gap is 100 units: 100 / 15 is 6 in whole numbers, plus 1 to round up, so the label
        // starts at 86 + 7 = 93.
        QCOMPARE(label->x(), Entry(c)->width() + 100 / 15 + 1);
        c.resize(50, 10);  // narrower than WidthDifference + 100, lower than the margin + 280
        // 50 pixels are 750 units, less than the width difference alone, so the entry falls back
        // to its minimum of 100 units, rounded up to 7 pixels. The height stops at 280 units,
        // which is 19 pixels.
        QCOMPARE(Entry(c)->width(), 7);
        QCOMPARE(Entry(c)->height(), 280 / 15 + 1);
        Set(c, "UnitEnable", false);  // the icon takes the label's place at once
        QCOMPARE(Icon(c)->x(), label->x());
        Set(c, "UnitEnable", true);
        QVERIFY(Icon(c)->x() > label->x());
        Set(c, "OutputUnit", 52);  // a value without a unit: no empty label on the icon
        QVERIFY(!label->isVisible());
        QCOMPARE(Icon(c)->x(), label->x());
        Set(c, "OutputUnit", 0);
        QVERIFY(label->isVisible());
        QVERIFY(Icon(c)->x() > label->x());
        Set(c, "WidthDifference", 0);
        // With no difference to keep free, the entry takes the full 50 pixels of the box.
        QCOMPARE(Entry(c)->width(), 50);
    }

    // The page loads from the first control and writes only to it; the second must keep its own
    // values throughout.
    void propertyPageActsOnTheFirstSelectedControl() {
        ctx_GDXTextBox first, second;
        first.InitProperties();
        second.InitProperties();
        Set(first, "DeviceTag", "A-1");
        prp_GDXTextBoxGeneral page;
        page.SelectionChanged({&first, &second});
        QCOMPARE(page.findChild<QLineEdit*>("txt_DeviceTag")->text(), QString("A-1"));
        QVERIFY(page.Changed());
        auto* maxLength = page.findChild<QLineEdit*>("txt_MaxLength");
        auto* unitType = page.findChild<QComboBox*>("cbo_UnitType");
        auto* unitEnable = page.findChild<QCheckBox*>("chk_UnitEnable");
        auto* entryType = page.findChild<QComboBox*>("cbo_EntryType");
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // What is typed, what the field shows once it is left, and what MaxLength holds after
        // applying. The first three are corrected in the field while the control keeps 10; 7.6
        // stays as typed and is applied rounded, as 8.
        for (auto [typed, shown, applied] : {std::tuple{"abc", "10", 10},
                                             {"150", "100", 10},
                                             {"-3", "0", 10},
                                             {"7.6", "7.6", 8}}) {
            maxLength->setFocus();
            maxLength->setText(typed);
            // Moving the focus to another field is what sets off the check of the typed length.
            page.findChild<QLineEdit*>("txt_DeviceTag")->setFocus();
            QCOMPARE(maxLength->text(), QString(shown));
            page.ApplyChanges();
            QCOMPARE(int(first.MaxLength()), applied);
        }
        entryType->setCurrentIndex(0);
        unitType->setCurrentIndex(4);  // Pressure
        // A check box signals only a change of state, so it is cleared first to make sure that
        // checking it has an effect.
        unitEnable->setChecked(false);
        unitEnable->setChecked(true);
        QCOMPARE(entryType->currentIndex(), 1);  // checking it forces Numeric
        page.ApplyChanges();
        QCOMPARE(first.UnitType(), 4);
        // Choosing a unit type also sets the output and default units, here both to 32.
        QCOMPARE(first.OutputUnit(), 32);
        QCOMPARE(first.DefaultUnit(), 32);
        unitEnable->setChecked(false);
        page.ApplyChanges();
        // Without units the control gets unit type 11 and device unit 52, the one for a value
        // without a unit.
        QCOMPARE(first.UnitType(), 11);
        QCOMPARE(first.DeviceUnit(), 52);
        QCOMPARE(second.DeviceUnit(), 2);
        QCOMPARE(second.MaxLength(), short(10));
        // Loading a text entry with units on keeps it a text entry.
        Set(second, "EntryType", ctx_GDXTextBox::Text);
        // Loading fills in the same check box that forces Numeric when the user checks it, but
        // must not force it here, or applying would change the control's entry type.
        prp_GDXTextBoxGeneral again;
        again.SelectionChanged({&second});
        QCOMPARE(again.findChild<QComboBox*>("cbo_EntryType")->currentIndex(), 0);
        again.ApplyChanges();
        QCOMPARE(second.EntryType(), int(ctx_GDXTextBox::Text));
        // The control opens its own page.
        std::unique_ptr<prp_GDXTextBoxGeneral> own(second.PropertyPage());
        QCOMPARE(own->findChild<QLineEdit*>("txt_MaxLength")->text(), QString("10"));
    }
};

// The moc file included after this holds the meta-object code of the class above. As the class is
// defined in a source file and not in a header, that include has to follow it.
HV_QTEST_MAIN(TextBoxTest)
#include "textbox_test.moc"
