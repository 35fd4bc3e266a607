// The combo box: entries, the take-over of device values, the user's choice, undo and
// invalid values, as the host and the user see them.
#include <QComboBox>
#include <QLocale>
#include <QMenu>
#include <QTest>

#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/controlkit.h"
#include "controls/widgetpack/tests/bound_fixture.h"
#include "testing/qtest_main.h"

using namespace hv::widgetpack;
using namespace bound_test;

namespace {

QComboBox* Box(ctx_GDXComboBox& c) {
    return c.findChild<QComboBox*>("cbo_ComboBox");
}

// A combo box with the entries A = 1 and B = 2, shown.
void Fill(ctx_GDXComboBox& c) {
    // Each added entry becomes the selected one, so the box stands on B, index 1, when this
    // returns. The tests that pick A with the Up key depend on that.
    c.InitProperties();
    c.show();
    c.AddEnumEntry("A", 1);
    c.AddEnumEntry("B", 2);
}

// The colour the style draws on a list's face, clear of its text and its arrow.
QColor Face(QWidget* w) {
    // Text lies at the left and the arrow at the right, so a point at three fifths of the width
    // shows bare background, provided the list is wide enough.
    return w->grab().toImage().pixelColor(w->width() * 3 / 5, w->height() / 2);
}

// The limits are loose because a style may shade the colour it is given. Pure yellow (255, 255, 0)
// passes, while white fails on its blue of 255.
bool Yellowish(const QColor& c) {
    return c.red() > 200 && c.green() > 200 && c.blue() < 130;
}

// The user picks the entry above the shown one with the keyboard.
void PickAbove(ctx_GDXComboBox& c) {
    // On a closed QComboBox the Up key moves to the previous entry and emits activated, as a
    // user's choice does; setCurrentIndex alone does not emit it. From the first entry there is
    // nothing above to pick.
    Box(c)->setFocus();
    QTest::keyClick(Box(c), Qt::Key_Up);
}

}  // namespace

class ComboBoxTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseCLocaleAndRecordBoxes(); }

    void fillingSelectsTheLastEntrySilently() {
        ctx_GDXComboBox c;
        c.InitProperties();
        // The flag is raised beforehand so that the test can see it survive: filling the list must
        // neither clear a modification nor raise an event, although the selection and the output
        // value move with each entry.
        Set(&c, "DataModified", true);
        EventLog log(&c);
        c.AddEnumEntry("A", 1);
        c.AddEnumEntry("B", 2);
        QCOMPARE(Box(c)->currentText(), QString("B"));
        QCOMPARE(c.OutputValue(), 2);
        QVERIFY(c.DataModified());
        QCOMPARE(log.events, QStringList());
    }

    void aDeviceValueSelectsItsEntryOrIsFlaggedInvalid() {
        ctx_GDXComboBox c;
        Fill(c);
        EventLog log(&c);
        // Fill left the box on B, so this write really moves the selection. The output event comes
        // twice, once on either side of ComboClick.
        Set(&c, "DeviceValue", 1);
        QCOMPARE(Box(c)->currentText(), QString("A"));
        QCOMPARE(c.OutputValue(), 1);
        QVERIFY(!c.DataModified() && !c.InvalidValue());
        QCOMPARE(log.Take(), QStringList({"OutputValueChange", "ComboClick", "OutputValueChange"}));
        // The same value again selects again, as a user's choice of the shown entry would.
        Set(&c, "DeviceValue", 1);
        QCOMPARE(log.Take(), QStringList({"OutputValueChange", "ComboClick", "OutputValueChange"}));

        // No entry has the value 7. The selection does not move, so ComboClick is missing from the
        // events, but the output still takes the 7.
        Set(&c, "DeviceValue", 7);
        QVERIFY(c.InvalidValue());
        QCOMPARE(Box(c)->currentText(), QString("A"));  // the previous entry stays
        QCOMPARE(c.OutputValue(), 7);                   // a store writes back what the device has
        QCOMPARE(log.Take(), QStringList({"InvalidValueSetTrue", "OutputValueChange"}));
        QVERIFY(IconShown(&c));
        QCOMPARE(Picture(&c), 2);
        QCOMPARE(Box(c)->toolTip(), QString("Invalid Entry"));
        Set(&c, "DataNotAvailable", true);  // a higher state wins
        QCOMPARE(Box(c)->toolTip(), QString("Data Not Available"));
        Set(&c, "DataNotAvailable", false);
        // The click on the icon would open a message box; the recorder set in initTestCase takes
        // it instead. The list of boxes is shared by the whole program and is not cleared between
        // tests, hence last().
        ClickIcon(&c);
        QCOMPARE(Boxes().last().text, QString("Invalid Entry\r\n"));
        QVERIFY(c.InvalidValue());

        // An empty list keeps the invalid flag as it was.
        c.ClearEnumList();
        // The flag is still true from the 7 above. With no entries to search, 1 is not judged at
        // all: the flag stays, and the output follows to 1.
        Set(&c, "DeviceValue", 1);
        QVERIFY(c.InvalidValue());
        QCOMPARE(c.OutputValue(), 1);
    }

    // A list that cannot be typed into is drawn as a button by the style: the mark of a change
    // shows on its face all the same, on the control's list and on a plain one.
    void aChangeShowsOnTheFaceOfAListThatCannotBeTyped() {
        ctx_GDXComboBox c;
        Fill(c);
        // The width leaves bare background between the text and the arrow, where Face takes its
        // sample.
        c.resize(Px(2500), Px(315));
        Set(&c, "DeviceValue", 2);
        QVERIFY(!Box(c)->isEditable());
        // The unmarked face is checked first, so that the yellow found after the pick is known to
        // come from the change and not from the style.
        QVERIFY2(!Yellowish(Face(Box(c))), qPrintable(Face(Box(c)).name()));
        PickAbove(c);
        QVERIFY2(Yellowish(Face(Box(c))), qPrintable(Face(Box(c)).name()));
        // A list the host locks looks locked, whatever its mark: its face is the style's
        // disabled one.
        c.s_UndoEdit();
        // Sampled after the undo has removed the yellow. The locked face is compared with the
        // ordinary enabled one, since a difference from the mark would prove little.
        const QColor enabled = Face(Box(c));
        Set(&c, "EnableControl", false);
        QVERIFY(!Box(c)->isEnabled());
        QVERIFY2(Face(Box(c)) != enabled, qPrintable(Face(Box(c)).name()));
        Set(&c, "EnableControl", true);

        QComboBox plain;
        plain.addItems({"one", "two"});
        plain.resize(160, 24);
        plain.show();
        // PaintLook is used here without a control around the list, so the mark must not depend on
        // anything a bound control adds.
        PaintLook(&plain, QColor(255, 255, 0), Qt::black, true);
        QVERIFY2(Yellowish(Face(&plain)), qPrintable(Face(&plain).name()));
        QCOMPARE(PaintedBack(&plain), QColor(255, 255, 0));
        // Disabled, it keeps the style's look.
        plain.setEnabled(false);
        QVERIFY2(!Yellowish(Face(&plain)), qPrintable(Face(&plain).name()));
    }

    void theUsersChoiceIsMarkedAndUndone() {
        ctx_GDXComboBox c;
        Fill(c);
        Set(&c, "DeviceValue", 2);
        EventLog log(&c);
        // The device holds 2, the entry B. Picking A makes the output 1, which differs from the
        // device's value and so counts as a modification.
        PickAbove(c);
        QCOMPARE(Box(c)->currentText(), QString("A"));
        QVERIFY(c.DataModified());
        QCOMPARE(c.OutputValue(), 1);
        QCOMPARE(log.Take(),
                 QStringList({"DataModifiedSetTrue", "OutputValueChange", "ComboClick"}));
        QCOMPARE(Box(c)->palette().color(QPalette::Base), QColor(255, 255, 0));
        QVERIFY(Box(c)->font().bold());
        QVERIFY(!IconShown(&c));  // a modification shows in the colours only

        c.s_UndoEdit();
        QCOMPARE(Box(c)->currentText(), QString("B"));
        QCOMPARE(c.OutputValue(), 2);
        QVERIFY(!c.DataModified());
        QVERIFY(!Box(c)->font().bold());
        // Drops the events of the undo, so that the check below sees those of the second undo
        // alone.
        log.Take();
        c.s_UndoEdit();  // nothing to undo
        QCOMPARE(log.events, QStringList());
    }

    void choosingTheDeviceValueAgainIsNoModification() {
        ctx_GDXComboBox c;
        Fill(c);
        Set(&c, "DeviceValue", 2);
        PickAbove(c);
        EventLog log(&c);
        // setCurrentIndex does not emit activated, which QComboBox keeps for the user's own
        // choices, so the next line emits it by hand. Index 1 is B, whose value 2 is the device's.
        Box(c)->setCurrentIndex(1);
        emit Box(c)->activated(1);  // the user picks B from the list
        QVERIFY(!c.DataModified());
        // DataModified goes back to false without a DataModifiedReset event. The check box does
        // raise one when a click restores its value, so the two controls are not alike for a host
        // that listens to events.
        QCOMPARE(log.events, QStringList({"OutputValueChange", "ComboClick"}));
    }

    void undoToAValueWithoutEntryKeepsTheChoiceShown() {
        ctx_GDXComboBox c;
        Fill(c);
        // 7 matches no entry, so the box stays on B, where Fill left it, and the pick moves it to
        // A.
        Set(&c, "DeviceValue", 7);
        PickAbove(c);  // from B to A
        QVERIFY(c.DataModified());
        EventLog log(&c);
        // The undo brings back the output 7 and flags it invalid, but there is no entry to select.
        // The box therefore keeps showing A, and DataModified stays true.
        c.s_UndoEdit();
        QCOMPARE(log.events, QStringList({"InvalidValueSetTrue", "OutputValueChange"}));
        QCOMPARE(Box(c)->currentText(), QString("A"));
        QCOMPARE(c.OutputValue(), 7);
        QVERIFY(c.DataModified());
    }

    void aModifiedValueShowsAsIfChosen() {
        ctx_GDXComboBox c;
        Fill(c);
        Set(&c, "DeviceValue", 2);
        EventLog log(&c);
        // PropertyChanged is watched by a spy of its own: a write of ModifiedValue must move the
        // selection and the output without announcing a property change.
        QSignalSpy announced(&c, &ctx_BoundFrame::PropertyChanged);
        Set(&c, "ModifiedValue", 1);
        QCOMPARE(Box(c)->currentText(), QString("A"));
        QCOMPARE(c.property("ModifiedValue").toInt(), 1);
        QVERIFY(c.DataModified());
        QCOMPARE(c.DeviceValue(), 2);
        QCOMPARE(log.events, QStringList({"DataModifiedSetTrue", "OutputValueChange", "ComboClick",
                                          "OutputValueChange"}));
        QCOMPARE(announced.count(), 0);
    }

    // Without a lock the Up key would move from B to A and make the output 1. Each flag has to
    // prevent that by itself, on a control of its own.
    void aLockedBoxKeepsItsChoiceAndOffersNoMenu() {
        struct Case {
            const char* flag;
            QVariant value;
        } cases[] = {{"ReadOnly", true}, {"RegisterType", 1}, {"CFail", true}};
        for (const Case& t : cases) {
            ctx_GDXComboBox c;
            Fill(c);
            Set(&c, "DeviceValue", 2);
            Set(&c, t.flag, t.value);
            PickAbove(c);
            QVERIFY2(Box(c)->currentText() == "B" && c.OutputValue() == 2, t.flag);
            QMenu* menu = c.findChild<QMenu*>("mnu_Edit");
            // The right click goes to the control itself and not to the list inside it. The
            // unlocked control below gets the same click and must open the menu, which shows that
            // the click arrives.
            QTest::mouseClick(&c, Qt::RightButton, {}, QPoint(c.width() - 2, 2));
            QVERIFY2(!menu->isVisible(), t.flag);
        }
        ctx_GDXComboBox open;
        Fill(open);
        QTest::mouseClick(&open, Qt::RightButton, {}, QPoint(open.width() - 2, 2));
        QMenu* menu = open.findChild<QMenu*>("mnu_Edit");
        QVERIFY(menu->isVisible());
        menu->hide();
    }

    void lookupsFindTheFirstMatchAndReportErrorOtherwise() {
        ctx_GDXComboBox c;
        c.InitProperties();
        // An empty list answers with a single "ERROR" item, not with an empty list, while the
        // count is 0. A caller that measures the returned list would take the marker for an entry.
        QCOMPARE(c.GetEnumEntries(), QStringList({"ERROR"}));
        QCOMPARE(c.GetEnumEntryValueArray(), QVariantList({QString("ERROR")}));
        QCOMPARE(c.GetEnumEntryCount().toInt(), 0);
        QCOMPARE(c.GetEnumEntryText(1), QString("ERROR"));
        // Two entries share the value 3. Looking up 3 finds Radar, which was added first, while
        // the text lookup still reaches Guided and is case-sensitive, so "radar" fails.
        c.AddEnumEntry("Radar", 3);
        c.AddEnumEntry("Guided", 3);
        c.AddEnumEntry("Other", 4);
        QCOMPARE(c.GetEnumEntryText(3), QString("Radar"));
        QCOMPARE(c.GetEnumEntryValue("Guided"), QVariant(3));
        QCOMPARE(c.GetEnumEntryValue("radar"), QVariant(QString("ERROR")));
        Set(&c, "DeviceValue", 3);
        QCOMPARE(Box(c)->currentText(), QString("Radar"));
        // Removal also stops at the first match: Radar goes, and Guided keeps the value 3.
        c.RemoveEnumEntry(3);
        QCOMPARE(c.GetEnumEntries(), QStringList({"Guided", "Other"}));
        QCOMPARE(c.GetEnumEntryValueArray(), QVariantList({3, 4}));
        QCOMPARE(c.GetEnumEntryCount(), QVariant::fromValue(short(2)));
    }

    void theDataChangedTextNamesTheReferenceValue() {
        ctx_GDXComboBox c;
        Fill(c);
        Set(&c, "DeviceValue", 2);
        Set(&c, "DataChanged", true);
        // The text gives values and not entry names: 2 appears, not B.
        QCOMPARE(Box(c)->toolTip(), QString("Data Changed by other user  : 0 , 2"));
    }

    void theBagKeepsItsKeysInOrder() {
        ctx_GDXComboBox c;
        c.InitProperties();
        PropertyBag bag;
        c.WriteProperties(bag);
        const QStringList keys = Keys(bag);
        // The whole list is compared, so a key that is added, renamed or moved fails the test.
        // Some keys differ from the property names the host writes: DeviceMinVersionSupported is
        // stored as DeviceMinVerSupported.
        QCOMPARE(keys, QStringList({"CFail",
                                    "InvalidValue",
                                    "DataModified",
                                    "WaitingForData",
                                    "DeviceValue",
                                    "OutputValue",
                                    "DataChanged",
                                    "DataNotAvailable",
                                    "DeviceTypeSupported",
                                    "DeviceMinVerSupported",
                                    "DeviceMaxVerSupported",
                                    "DeviceTag",
                                    "DeviceTagNotFound",
                                    "DeviceVerNotSupported",
                                    "DeviceTypeNotSupported",
                                    "MsgCfail",
                                    "MsgDataChanged",
                                    "MsgDataNotAvailable",
                                    "MsgInvalidValue",
                                    "MsgDeviceTagNotFound",
                                    "MsgDefault",
                                    "IconEnable",
                                    "ReadOnly",
                                    "DeviceType",
                                    "DeviceVersion",
                                    "RegisterType",
                                    "EnableControl"}));
        // A missing key reads as its default, which differs from a new control's text.
        ctx_GDXComboBox loaded;
        // InitProperties is left out, so the text can come only from the read default. An
        // initialised control says "Invalid Entry" instead, as the tool tip test shows.
        QCOMPARE(loaded.ReadProperties(PropertyBag{}), 0);
        QCOMPARE(loaded.MsgInvalidValue(), QString("Invalid Value from Device"));
    }

    void theLayoutFollowsTheWidth() {
        // At 2505 the list gets 420 less than the control, 2085. The same 420 off 600 would leave
        // 180, but 285 is expected: a narrow control does not squeeze its list that far.
        const std::pair<int, int> cases[] = {{600, 285}, {2505, 2085}};  // twips
        for (const auto& [width, box] : cases) {
            ctx_GDXComboBox c;
            // Shown before it is resized, because Qt holds back the resize event of a hidden
            // widget until it is shown, and the layout would not have run yet.
            c.show();
            c.resize(Px(width), Px(900));
            QCOMPARE(Box(c)->width(), Px(box));
            // A height of 900 was asked for; the control goes back to 315 whatever the width.
            QCOMPARE(c.height(), Px(315));
            QCOMPARE(Icon(&c)->x(), Px(box + 100));
        }
    }
};

HV_QTEST_MAIN(ComboBoxTest)
#include "combobox_test.moc"
