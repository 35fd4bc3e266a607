// The list box: a bit-field register as checked items, the user's toggles, undo and the
// locked list.
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QTest>

#include "controls/widgetpack/listbox.h"
#include "controls/widgetpack/tests/bound_fixture.h"
#include "testing/qtest_main.h"

using namespace hv::widgetpack;
using namespace bound_test;

namespace {

// Found by object name. The helpers below use the result unchecked, so the list has to keep the
// name lst_ListBox.
QListWidget* List(ctx_GDXListBox& c) {
    return c.findChild<QListWidget*>("lst_ListBox");
}

// Gives one flag per item in list order, so {true, false} means the first item is checked and the
// second is not.
QList<bool> Checks(ctx_GDXListBox& c) {
    QList<bool> out;
    for (int i = 0; i < List(c)->count(); ++i)
        out << (List(c)->item(i)->checkState() == Qt::Checked);
    return out;
}

// Items for bits 0 and 2 and the device value 5.
void Make(ctx_GDXListBox& c) {
    c.InitProperties();
    c.show();
    c.AddBitFieldEntry("Echo lost", 0);
    c.AddBitFieldEntry("Overfill", 2);
    // 5 is binary 101, which sets bits 0 and 2, so both items start checked. The items are added
    // before the value arrives.
    Set(&c, "DeviceValue", 5);
}

// The user toggles the check of item `row` with the keyboard.
void Toggle(ctx_GDXListBox& c, int row) {
    // The space key acts on the current item of the list, so the focus and the current row are set
    // before the key is sent.
    List(c)->setFocus();
    List(c)->setCurrentRow(row);
    QTest::keyClick(List(c), Qt::Key_Space);
}

}  // namespace

// Most tests start from the same two checked items and differ in what is written or toggled after
// that.
class ListBoxTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseCLocaleAndRecordBoxes(); }

    void theDeviceValueChecksItsBits() {
        ctx_GDXListBox c;
        Make(c);
        QCOMPARE(Checks(c), QList<bool>({true, true}));
        QCOMPARE(c.SelCount(), short(2));
        QCOMPARE(c.OutputValue(), 5);
        QVERIFY(!c.DataModified());
        QCOMPARE(List(c)->currentRow(), 0);
    }

    void theUsersTogglesComposeTheValue() {
        ctx_GDXListBox c;
        Make(c);
        // 5 | 8 is 13. Bit 3 must survive the user's toggles although no item stands for it.
        // Unchecking row 1 takes away bit 2, worth 4, and leaves 9, which is 1 | 8.
        Set(&c, "DeviceValue", 5 | 8);  // bit 3 has no item
        EventLog log(&c);
        Toggle(c, 1);
        QCOMPARE(Checks(c), QList<bool>({true, false}));
        QCOMPARE(c.OutputValue(), 1 | 8);
        QVERIFY(c.DataModified());
        // The order is part of the check: the value changes first, then the modified flag is
        // raised, and the click is reported last.
        QCOMPARE(log.Take(),
                 QStringList({"OutputValueChange", "DataModifiedSetTrue", "ListClick"}));
        QCOMPARE(List(c)->palette().color(QPalette::Base), QColor(255, 255, 0));
        QVERIFY(List(c)->font().bold());
        // The second toggle brings the value back to 13, which is what the device holds. The
        // modified flag and the bold type go off again, and no DataModifiedSetTrue is sent.
        Toggle(c, 1);
        QCOMPARE(c.OutputValue(), 5 | 8);
        QVERIFY(!c.DataModified());
        QVERIFY(!List(c)->font().bold());
        QCOMPARE(log.Take(), QStringList({"OutputValueChange", "ListClick"}));
    }

    void aLockedListUndoesTheToggleSilently() {
        // Each of the three properties locks the list by itself, so every case starts from a new
        // control. The flag is also the text shown when the menu check fails.
        struct Case {
            const char* flag;
            QVariant value;
        } cases[] = {{"ReadOnly", true}, {"RegisterType", 1}, {"CFail", true}};
        for (const Case& t : cases) {
            ctx_GDXListBox c;
            Make(c);
            Set(&c, t.flag, t.value);
            EventLog log(&c);
            Toggle(c, 1);
            QCOMPARE(Checks(c), QList<bool>({true, true}));
            QCOMPARE(log.events, QStringList());
            QCOMPARE(c.OutputValue(), 5);
            QVERIFY(!c.DataModified());
            // The edit menu must stay closed on a locked list. The click lands two pixels inside
            // the upper right corner of the control.
            QTest::mouseClick(&c, Qt::RightButton, {}, QPoint(c.width() - 2, 2));
            QVERIFY2(!c.findChild<QMenu*>("mnu_Edit")->isVisible(), t.flag);
        }
    }

    void undoRestoresTheDeviceValue() {
        ctx_GDXListBox c;
        Make(c);
        Toggle(c, 0);
        Toggle(c, 1);
        // Both bits are gone: 5 - 1 - 4 = 0. Undo then brings back both items with a single
        // OutputValueChange, not one for each item.
        QCOMPARE(c.OutputValue(), 0);
        EventLog log(&c);
        c.s_UndoEdit();
        QCOMPARE(Checks(c), QList<bool>({true, true}));
        QCOMPARE(c.OutputValue(), 5);
        QVERIFY(!c.DataModified());
        QVERIFY(!List(c)->font().bold());
        QCOMPARE(log.Take(), QStringList({"OutputValueChange"}));
        // With nothing modified any more, a second undo changes nothing and sends no event.
        c.s_UndoEdit();
        QCOMPARE(log.events, QStringList());
    }

    void aModifiedValueShowsAsIfChosen() {
        ctx_GDXListBox c;
        c.InitProperties();
        for (short bit : {0, 1, 2}) c.AddBitFieldEntry(QString("bit %1").arg(bit), bit);
        Set(&c, "DeviceValue", 1);
        EventLog log(&c);
        // 6 is binary 110, so items 1 and 2 go on and item 0 goes off. DeviceValue stays 1, and it
        // is this difference that leaves the control modified.
        Set(&c, "ModifiedValue", 6);
        QCOMPARE(Checks(c), QList<bool>({false, true, true}));
        QCOMPARE(c.property("ModifiedValue").toInt(), 6);
        QCOMPARE(c.DeviceValue(), 1);
        QVERIFY(c.DataModified());  // so that a page's store writes it
        QCOMPARE(log.events, QStringList({"OutputValueChange", "DataModifiedSetTrue"}));
    }

    void lookupsFindTheFirstMatchAndReportErrorOtherwise() {
        ctx_GDXListBox c;
        c.InitProperties();
        // An empty list answers with the text "ERROR" in place of entries, so a caller has to look
        // at the count, which is 0, to tell it from a real entry of that name.
        QCOMPARE(c.GetBitFieldEntries(), QStringList({"ERROR"}));
        QCOMPARE(c.GetBitFieldEntryValueArray(), QVariantList({QString("ERROR")}));
        QCOMPARE(c.GetBitFieldEntryCount().toInt(), 0);
        EventLog log(&c);
        Set(&c, "DeviceValue", 3);  // an empty list still takes the value over
        QCOMPARE(c.OutputValue(), 3);
        QCOMPARE(log.events, QStringList({"OutputValueChange"}));

        // Two items may share a bit. Value 2 checks both, while a lookup by bit finds "Upper",
        // which was added first. Lookup by text minds the case, so "lower" is not found.
        c.AddBitFieldEntry("Upper", 1);
        c.AddBitFieldEntry("Lower", 1);
        Set(&c, "DeviceValue", 2);
        QCOMPARE(Checks(c), QList<bool>({true, true}));
        QCOMPARE(c.GetBitFieldEntryText(1), QString("Upper"));
        QCOMPARE(c.GetBitFieldEntryValue("Lower"), QVariant(1));
        QCOMPARE(c.GetBitFieldEntryValue("lower"), QVariant(QString("ERROR")));
        // One call removes one item, the first for that bit, and "Lower" stays.
        c.RemoveBitFieldEntry(1);
        QCOMPARE(c.GetBitFieldEntries(), QStringList({"Lower"}));
        QCOMPARE(c.GetBitFieldEntryCount(), QVariant::fromValue(short(1)));
    }

    void anInvalidValueComesOnlyFromTheBag() {
        PropertyBag bag;
        bag.WriteProperty("InvalidValue", BagBool(true), BagBool(false));
        ctx_GDXListBox c;
        QCOMPARE(c.ReadProperties(bag), 0);
        c.show();
        // Writing a device value does not clear the flag loaded from the bag, so the icon and its
        // tool tip are still there afterwards.
        Set(&c, "DeviceValue", 1);
        QVERIFY(c.InvalidValue());
        QVERIFY(IconShown(&c));
        QCOMPARE(List(c)->toolTip(), QString("Invalid Value from Device"));
    }
};

HV_QTEST_MAIN(ListBoxTest)
#include "listbox_test.moc"
