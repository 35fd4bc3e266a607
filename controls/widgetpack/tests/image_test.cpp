// The status image: the picture of the state and the value, the click that explains every
// set bit, the bit-entry table, support and enabled state, and the bag.
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <climits>

#include "controls/widgetpack/image.h"
#include "controls/widgetpack/tests/bound_fixture.h"
#include "testing/qtest_main.h"

using namespace hv::widgetpack;
using namespace bound_test;

namespace {

// An image as the page load leaves it: texts set, and a table of entries out of bit order,
// with a second entry for bit 3 and an untouched last position.
void Prepare(ctx_GDXImage& c) {
    c.InitProperties();
    Set(&c, "MessageHeader", "Tank Status");
    Set(&c, "StatusText", "Status");
    Set(&c, "MsgDefault", "Detailed Information about ");
    Set(&c, "MsgUndefined", "Undefined");
    Set(&c, "MsgBit", "Bit");
    // The table needs its size before entries can be added; without it AddBitFieldEntry refuses
    // even position 0.
    c.MaxEntries(5);
    // QCOMPARE returns only from the function it stands in. If an entry is refused, the test is
    // marked as failed but goes on in the caller after Prepare.
    QCOMPARE(c.AddBitFieldEntry("Overfill", 3, 0), 0);
    QCOMPARE(c.AddBitFieldEntry("Sensor fault", 31, 1), 0);
    QCOMPARE(c.AddBitFieldEntry("Echo lost", 1, 2), 0);
    QCOMPARE(c.AddBitFieldEntry("Overfill again", 3, 3), 0);
}

// Built from StatusText, " - " and MessageHeader as Prepare sets them. A change to those texts has
// to be repeated here.
const QString kTitle = "Status - Tank Status";
// MsgDefault followed by the header, a colon and a line break. The blank before "Tank" comes from
// the end of MsgDefault.
const QString kHeading = "Detailed Information about Tank Status:\r\n";

}  // namespace

// Every test makes its own control on the stack, so flags, texts and bit entries do not carry
// over. Boxes() is shared, which is why init empties it.
class ImageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseCLocaleAndRecordBoxes(); }
    void init() { Boxes().clear(); }

    // This holds straight after construction, before InitProperties has run or a value has been
    // set.
    void aNewImageShowsNoBitSetUnderItsDefaultHeader() {
        ctx_GDXImage c;
        QVERIFY(IconShown(&c));
        QCOMPARE(Picture(&c), 6);
        QCOMPARE(c.MessageHeader(), QString("QVL"));
        QCOMPARE(c.fi_GetMaxMessage(), short(5));
    }

    // The first four rows each drop the leading flag while the value stays 7, so a state that was
    // ignored would show as picture 5. For the value any set bit counts: INT_MIN is negative but
    // not zero and gives 5. The auxiliary set turns 5 into 7 and 6 into 8.
    void thePictureFollowsTheStateByPriority() {
        struct Case {
            const char* what;
            bool cfail, notFound, noData, waiting;
            int value;
            bool aux;
            int picture;
        };
        const Case cases[] = {
            {"failure wins", true, true, true, true, 7, false, 1},
            {"then the missing identifier", false, true, true, true, 7, false, 3},
            {"then missing data", false, false, true, true, 7, false, 2},
            {"then a pending read", false, false, false, true, 7, false, 4},
            {"no bit set", false, false, false, false, 0, false, 6},
            {"a bit set", false, false, false, false, 1, false, 5},
            {"the sign bit alone", false, false, false, false, INT_MIN, false, 5},
            {"no bit set, auxiliary", false, false, false, false, 0, true, 8},
            {"a bit set, auxiliary", false, false, false, false, 1 << 20, true, 7},
        };
        for (const Case& k : cases) {
            ctx_GDXImage c;
            c.InitProperties();
            Set(&c, "MessageHeader", "Tank Status");
            // UseAuxIcon is set before the value because it does not redraw the picture by itself;
            // the writes after it do.
            Set(&c, "UseAuxIcon", k.aux);
            Set(&c, "CFail", k.cfail);
            Set(&c, "DeviceTagNotFound", k.notFound);
            Set(&c, "DataNotAvailable", k.noData);
            Set(&c, "WaitingForData", k.waiting);
            Set(&c, "DeviceValue", k.value);
            QVERIFY2(Picture(&c) == k.picture, k.what);
            QVERIFY2(IconShown(&c), k.what);
            QCOMPARE(Icon(&c)->toolTip(), QString("Tank Status"));
        }
    }

    // Value 4 shows picture 5, and switching the set leaves it there. Writing a text such as
    // MsgStatusOK is enough to redraw, and picture 7 appears. The header behaves the same way: its
    // tooltip waits for the write of DeviceValue.
    void theAuxiliarySetShowsOnlyAtTheNextRefresh() {
        ctx_GDXImage c;
        c.InitProperties();
        Set(&c, "DeviceValue", 4);
        QCOMPARE(Picture(&c), 5);
        Set(&c, "UseAuxIcon", true);
        QCOMPARE(Picture(&c), 5);
        Set(&c, "MsgStatusOK", "fine");
        QCOMPARE(Picture(&c), 7);
        Set(&c, "MessageHeader", "Level");  // stored only: the tooltip follows later
        QCOMPARE(Icon(&c)->toolTip(), QString("QVL"));
        Set(&c, "DeviceValue", 0);
        QCOMPARE(Picture(&c), 8);
        QCOMPARE(Icon(&c)->toolTip(), QString("Level"));
    }

    // A register named a status is titled by its name alone; "Status - Status ..." would say it
    // twice and be cut in the title bar.
    void aStatusRegistersBoxIsTitledByItsNameOnce() {
        // The second header shows that the match ignores case. It looks at the start of the name
        // only: "Tank Status" ends in the word and still gets the "Status - " prefix in the other
        // tests.
        for (const char* header : {"Status analog output 1", "status of the tank"}) {
            ctx_GDXImage c;
            Prepare(c);
            Set(&c, "MessageHeader", header);
            c.show();
            Boxes().clear();
            ClickIcon(&c);
            QCOMPARE(Boxes().size(), 1);
            QCOMPARE(Boxes()[0].title, QString(header));
        }
    }

    void aClickExplainsEverySetBitInBitOrder() {
        ctx_GDXImage c;
        Prepare(c);
        c.show();
        // The log is attached before the value is set, so its single entry also shows that neither
        // the write nor the message box adds an event to it.
        EventLog log(&c);
        // bits 0 (the untouched entry at position 4 names bit 0 with no text), 1, 3, 12, 31
        Set(&c, "DeviceValue", static_cast<int>(0x8000100Bu));
        ClickIcon(&c);
        QCOMPARE(Boxes().size(), 1);
        QCOMPARE(Boxes()[0].title, kTitle);
        // The lines follow the bit number, not the position in the table: "Echo lost" sits at
        // position 2 but names bit 1, so it precedes "Overfill" from position 0. Bit 3 has two
        // entries and the one at the lower position is used. Bit 12 has none and is put together
        // from MsgUndefined and MsgBit.
        QCOMPARE(Boxes()[0].text, kHeading +
                                      "\r\n- "
                                      "\r\n- Echo lost"
                                      "\r\n- Overfill"
                                      "\r\n- Undefined (Bit 12)"
                                      "\r\n- Sensor fault"
                                      "\r\n");
        // The box icon depends on the value: a warning while any bit is set, plain information for
        // zero.
        QCOMPARE(Boxes()[0].icon, QMessageBox::Warning);
        QCOMPARE(log.Take(), QStringList({"imageClick"}));
        // A value of zero is explained by the status-OK text.
        Set(&c, "DeviceValue", 0);
        // The boxes are not cleared within this test, so the later clicks are found at indexes 1
        // and 2.
        ClickIcon(&c);
        QCOMPARE(Boxes()[1].text, kHeading + "\r\n" + c.MsgStatusOK());
        QCOMPARE(Boxes()[1].icon, QMessageBox::Information);
        // A lead-in given without its trailing blank does not run into the name.
        Set(&c, "MsgDefault", "Details of");
        ClickIcon(&c);
        QCOMPARE(Boxes()[2].text, "Details of Tank Status:\r\n\r\n" + c.MsgStatusOK());
    }

    void aClickInAFailedStateExplainsOnlyTheState() {
        ctx_GDXImage c;
        Prepare(c);
        c.show();
        // 8 sets bit 3, which would list "Overfill". Its absence from the texts below shows that a
        // failed state replaces the explanation of the value.
        Set(&c, "DeviceValue", 8);
        Set(&c, "DeviceTag", "LVL-STATUS");
        struct Case {
            const char* flag;
            QString text;
            QMessageBox::Icon icon;
        };
        const Case cases[] = {
            {"CFail", "Communication Failure !\r\n", QMessageBox::Critical},
            {"DeviceTagNotFound", "Identifier Look Up Failed : \r\nLVL-STATUS",
             QMessageBox::Information},
            {"DataNotAvailable", "Data Not Available\r\n", QMessageBox::Warning},
        };
        for (const Case& k : cases) {
            // All three flags go down before one is raised. CFail left over from the first case
            // would outrank the other two and give their boxes the wrong text.
            for (const char* f : {"CFail", "DeviceTagNotFound", "DataNotAvailable"})
                Set(&c, f, false);
            Set(&c, k.flag, true);
            Boxes().clear();
            ClickIcon(&c);
            QCOMPARE(Boxes().size(), 1);
            QCOMPARE(Boxes()[0].title, kTitle);
            QCOMPARE(Boxes()[0].text, k.text);
            QCOMPARE(Boxes()[0].icon, k.icon);
        }
        // A pending read explains the last value.
        Set(&c, "DataNotAvailable", false);
        Set(&c, "WaitingForData", true);
        Boxes().clear();
        ClickIcon(&c);
        QCOMPARE(Boxes().size(), 1);
        QCOMPARE(Boxes()[0].text, kHeading + "\r\n- Overfill\r\n");
    }

    void theBitEntryTableRefusesPositionsItLacks() {
        ctx_GDXImage c;
        c.InitProperties();
        Set(&c, "MsgUndefined", "Undefined");
        Set(&c, "MsgBit", "Bit");
        // Called by name, as the page load does.
        const auto add = [&c](const char* text, short bit, short index) {
            int rc = -1;
            const bool called = QMetaObject::invokeMethod(
                &c, "AddBitFieldEntry", Q_RETURN_ARG(int, rc), Q_ARG(QString, text),
                Q_ARG(short, bit), Q_ARG(short, index));
            return called ? rc : -1;
        };
        QCOMPARE(add("early", 0, 0), kErrSubscriptOutOfRange);
        QVERIFY(QMetaObject::invokeMethod(&c, "MaxEntries", Q_ARG(short, 2)));
        // A size of 2 gives positions 0 and 1, so 2 is the first one refused.
        QCOMPARE(add("too far", 2, 2), kErrSubscriptOutOfRange);
        QCOMPARE(add("negative", 2, -1), kErrSubscriptOutOfRange);
        QCOMPARE(add("Two", 2, 1), 0);
        c.show();
        // 4 sets bit 2 alone, so the box ends with the single line for that bit and the heading
        // above it does not matter here.
        Set(&c, "DeviceValue", 4);
        ClickIcon(&c);
        QVERIFY(Boxes().last().text.endsWith("\r\n- Two\r\n"));
        // A count of 0 keeps the table but finds nothing in it.
        c.MaxEntries(0);
        ClickIcon(&c);
        QVERIFY(Boxes().last().text.endsWith("\r\n- Undefined (Bit 2)\r\n"));
        // The size is 2 again, as when "Two" was stored, yet bit 2 stays undefined. Setting a size
        // above 0 therefore means adding the entries again.
        c.MaxEntries(2);  // a new table drops the old entries
        ClickIcon(&c);
        QVERIFY(Boxes().last().text.endsWith("\r\n- Undefined (Bit 2)\r\n"));
    }

    // While the device is unsupported the writes are stored but not drawn: picture 6 and the
    // tooltip "QVL" stay as they were. Once the type fits again the picture is shown, and the next
    // write draws what was stored, here picture 1 for CFail rather than 5 for the value.
    void anUnsupportedDeviceHidesThePictureAndFreezesIt() {
        ctx_GDXImage c;
        c.InitProperties();
        Set(&c, "MessageHeader", "Level");
        Set(&c, "DeviceTypeSupported", "R10, R20");
        Set(&c, "DeviceType", "X99");
        QVERIFY(!IconShown(&c));
        Set(&c, "CFail", true);
        Set(&c, "DeviceValue", 5);
        QCOMPARE(Picture(&c), 6);
        QCOMPARE(Icon(&c)->toolTip(), QString("QVL"));
        // "r20" matches the second entry of "R10, R20", so case and the blank after the comma are
        // ignored here too.
        Set(&c, "DeviceType", "r20");
        QVERIFY(IconShown(&c));
        Set(&c, "MsgCfail", "lost");
        QCOMPARE(Picture(&c), 1);
        QCOMPARE(Icon(&c)->toolTip(), QString("Level"));
    }

    // A picture that stays enabled with a missing identifier can still be clicked for its
    // explanation.
    void aPendingReadOrTheHostDisablesThePictureAMissingIdentifierDoesNot() {
        ctx_GDXImage c;
        c.InitProperties();
        Set(&c, "DeviceTagNotFound", true);
        QVERIFY(Icon(&c)->isEnabled());
        Set(&c, "WaitingForData", true);
        QVERIFY(!Icon(&c)->isEnabled());
        // The pending read is taken back first, so that EnableControl alone accounts for the
        // disabled picture that follows.
        Set(&c, "WaitingForData", false);
        Set(&c, "EnableControl", false);
        QVERIFY(!Icon(&c)->isEnabled());
        Set(&c, "EnableControl", true);
        QVERIFY(Icon(&c)->isEnabled());
    }

    void thePicturesMouseEventsAreForwardedBeforeTheClick() {
        ctx_GDXImage c;
        c.InitProperties();
        c.show();
        // The lambdas hold this local list by reference. Their connections end with c, the sender,
        // when the test returns.
        QStringList order;
        connect(&c, &ctx_GDXImage::imageMouseDown, this, [&] { order << "down"; });
        connect(&c, &ctx_GDXImage::imageMouseUp, this, [&] { order << "up"; });
        connect(&c, &ctx_GDXImage::imageClick, this, [&] { order << "click"; });
        QSignalSpy down(&c, &ctx_GDXImage::imageMouseDown);
        // One simulated click sends a press and a release, so all three signals come from this
        // line and the list keeps the order they arrived in.
        QTest::mouseClick(Icon(&c), Qt::LeftButton, Qt::ShiftModifier, QPoint(2, 3));
        QCOMPARE(order, QStringList({"down", "up", "click"}));
        QCOMPARE(down.first().at(0).value<short>(), short(1));
        QCOMPARE(down.first().at(1).value<short>(), short(1));
        // The third argument is the x position, and not in pixels: the click at x = 2 arrives as
        // 30, fifteen units to the pixel.
        QCOMPARE(down.first().at(2).toFloat(), 30.0f);
        QSignalSpy dbl(&c, &ctx_GDXImage::imageDblClick);
        QTest::mouseDClick(Icon(&c), Qt::LeftButton);
        QCOMPARE(dbl.size(), 1);
    }

    // This order is the image's own: position 2 is the not-OK text, where the label has the
    // missing tag. MsgStatusOK and StatusText have no number and are reached only as properties.
    void theMessageTableNamesTheStatusTexts() {
        ctx_GDXImage c;
        c.InitProperties();
        const char* keys[] = {"MSG_CFAIL", "MSG_STATUSNOTOK", "MSG_DATANOTAVAILABLE", "MSG_DEFAULT",
                              "MSG_DEVICETAGNOTFOUND"};
        for (short i = 1; i <= 5; ++i) QCOMPARE(c.fc_GetMessageID(i), QString(keys[i - 1]));
        QCOMPARE(c.fc_GetMessageID(6), QString("ERROR_RETURNED"));
        QVERIFY(!c.fb_SetMessage(0, "x"));
        QVERIFY(c.fb_SetMessage(2, "Alarm present"));
        QCOMPARE(c.MsgStatusNotOK(), QString("Alarm present"));
    }

    // The host's MsgStatusNotOK survives a click explanation and the bag.
    void theStatusNotOkTextIsKeptThroughAClickAndTheBag() {
        ctx_GDXImage c;
        Prepare(c);
        c.show();
        Set(&c, "MsgStatusNotOK", "Alarm present");
        Set(&c, "UseAuxIcon", true);
        Set(&c, "ReadOnly", true);
        Set(&c, "DeviceValue", 8);
        ClickIcon(&c);
        QCOMPARE(c.MsgStatusNotOK(), QString("Alarm present"));
        // DetailText is the box text without its closing line break.
        QCOMPARE(c.DetailText(), kHeading + "\r\n- Overfill");
        PropertyBag bag;
        c.WriteProperties(bag);
        const QStringList keys = Keys(bag);
        // The comparison covers names and order, so a newly stored property has to be added at its
        // place. The header, MsgUndefined, MsgBit and the bit entries are not among the keys; a
        // host has to supply them again after loading.
        QCOMPARE(keys, QStringList({"CFail",
                                    "WaitingForData",
                                    "DeviceValue",
                                    "DataNotAvailable",
                                    "DeviceTypeSupported",
                                    "DeviceMinVerSupported",
                                    "DeviceMaxVerSupported",
                                    "DeviceTag",
                                    "DeviceTagNotFound",
                                    "DeviceVerNotSupported",
                                    "DeviceTypeNotSupported",
                                    "MsgCfail",
                                    "MsgDataNotAvailable",
                                    "MsgDeviceTagNotFound",
                                    "MsgDefault",
                                    "StatusText",
                                    "MsgStatusNotOK",
                                    "MsgStatusOK",
                                    "DeviceType",
                                    "DeviceVersion",
                                    "RegisterType",
                                    "EnableControl",
                                    "ReadOnly",
                                    "UseAuxIcon"}));
        ctx_GDXImage back;
        QCOMPARE(back.ReadProperties(bag), 0);
        QCOMPARE(back.MsgStatusNotOK(), QString("Alarm present"));
        QCOMPARE(back.DeviceValue(), 8);
        QVERIFY(back.UseAuxIcon());
        QVERIFY(back.ReadOnly());
        QCOMPARE(Picture(&back), 6);  // the picture waits for the host's first set
        // The value is the 8 already restored from the bag, so even a write that changes nothing
        // redraws. Picture 7 rather than 5 shows that UseAuxIcon came back as well.
        Set(&back, "DeviceValue", 8);
        QCOMPARE(Picture(&back), 7);
    }

    // Missing keys are no error: the read returns 0 and each text gets its default.
    void anEmptyBagGivesTheStoredDefaultsAndABadOneChangesNothing() {
        ctx_GDXImage c;
        QCOMPARE(c.ReadProperties(PropertyBag{}), 0);
        QCOMPARE(c.MsgDefault(), QString("Detailed Information about "));
        QCOMPARE(c.StatusText(), QString("Status"));
        QCOMPARE(c.MsgStatusNotOK(), QString("Status Not OK"));
        QCOMPARE(c.MsgStatusOK(), QString("- No Information. Status OK."));
        QVERIFY(c.EnableControl());
        PropertyBag bad;
        bad.WriteProperty("StatusText", "changed", QString());
        // StatusText is valid and DeviceValue cannot be converted. The read reports the mismatch
        // and StatusText keeps its old text, so a bag is taken whole or not at all.
        bad.WriteProperty("DeviceValue", "not a number", 0);
        QCOMPARE(c.ReadProperties(bad), kErrTypeMismatch);
        QCOMPARE(c.StatusText(), QString("Status"));
    }
};

HV_QTEST_MAIN(ImageTest)
#include "image_test.moc"
