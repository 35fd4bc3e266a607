// The display and edit frames as every bound control shows them: support, state icon by
// priority, message boxes, message table, enabled state, read-only members and the bag.
#include <QAbstractButton>
#include <QApplication>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/listbox.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/tests/bound_fixture.h"
#include "platform/forms/qtest_main.h"

using namespace hv::widgetpack;
using namespace bound_test;

namespace {

// One row per bound control, and most tests loop over these rows. editable gates the DataChanged,
// ReadOnly and DataModified parts, which are not tried on the label row.
struct Kind {
    const char* name;
    const char* main;  // the main inner control
    bool editable;
    // Each call gives a fresh control owned by the caller, so a control dies at the end of its
    // loop pass and leaves no state behind for the next case.
    std::function<std::unique_ptr<ctx_BoundFrame>()> make;
};

// Built on the first call and shared from then on. A row added here joins the loops over Kinds()
// by itself, but the message table and refused-write tests pick their kinds by name and need cases
// of their own.
const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"label", "lbl_Label", false, New<ctx_GDXLabel>},
        {"combo", "cbo_ComboBox", true, New<ctx_GDXComboBox>},
        {"list", "lst_ListBox", true, New<ctx_GDXListBox>},
        {"check", "chk_CheckBox", true, New<ctx_GDXCheckBox>},
        {"option", "opt_OptionButton", true, New<ctx_GDXOptionButton>},
    };
    return kinds;
}

// The lookup goes by object name, so k.main has to match the name the control gives its inner
// widget. Callers use the result directly.
QWidget* Main(QWidget* c, const Kind& k) {
    return c->findChild<QWidget*>(k.main);
}

// Puts a control that is used for several cases back to having no state. Without this a higher
// state left over from one case would mask the state that the next one sets.
void ClearFlags(QObject* c, bool editable) {
    for (const char* f : {"CFail", "DeviceTagNotFound", "DataNotAvailable"}) Set(c, f, false);
    if (editable) Set(c, "DataChanged", false);
}

}  // namespace

// Qt Test runs the private slots in order of declaration, with initTestCase once at the start and
// init before every test. init does not run between loop passes inside one test, so tests that
// count boxes per control clear Boxes() themselves.
class FrameTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseCLocaleAndRecordBoxes(); }
    void init() { Boxes().clear(); }

    // The rows fix how the lists are read. "VRN, KLT" accepts "klt", so case and the blank after
    // the comma do not matter. Version bounds go by the position of the type: KLT is at position 1
    // and takes 3A0 from "2A0,3A0", which refuses 2A5. An empty type list accepts any type but
    // still applies the first bound, as the 1B5 row shows.
    void anUnsupportedDeviceHidesTheControl() {
        struct Case {
            const char *types, *minVer, *maxVer, *type, *version;
            bool typeNot, verNot;
        } cases[] = {
            {"", "", "", "ABC", "1A0", false, false},
            {"VRN, KLT", "", "", "klt", "1A0", false, false},
            {"VRN,KLT", "2A0,3A0", "", "KLT", "2A5", false, true},
            {"VRN,KLT", "2A0", "", "KLT", "9A9", false, true},  // no bound for position 1
            {"", "2A0", "", "X", "10A0", false, false},         // 10A00 above 02A00
            {"", "", "1A9", "X", "1B5", false, true},           // 01B05 above 01A09
            {"VRN", "", "", "XYZ", "1A0", true, false},
        };
        for (const Kind& k : Kinds()) {
            for (const Case& t : cases) {
                const QByteArray what = QByteArray(k.name) + " " + t.types + "/" + t.type;
                auto c = k.make();
                c->show();
                Set(c.get(), "CFail", true);  // an icon to hide
                Set(c.get(), "DeviceTypeSupported", t.types);
                Set(c.get(), "DeviceMinVersionSupported", t.minVer);
                Set(c.get(), "DeviceMaxVersionSupported", t.maxVer);
                // The limits are already in place when the device's own type and version arrive,
                // so both are judged against the limits of this row.
                Set(c.get(), "DeviceType", t.type);
                Set(c.get(), "DeviceVersion", t.version);
                QVERIFY2(c->DeviceTypeNotSupported() == t.typeNot, what);
                QVERIFY2(c->DeviceVerNotSupported() == t.verNot, what);
                const bool hidden = t.typeNot || t.verNot;
                // isHidden() tells whether this widget itself was hidden, which is what the
                // support check does to it, and does not depend on the state of its parents.
                QVERIFY2(Main(c.get(), k)->isHidden() == hidden, what);
                if (hidden) QVERIFY2(!IconShown(c.get()), what);
            }
        }
    }

    // The flag is raised by hand first. KLT is not in the type list, so the version is not judged:
    // 1A0 lies below the bound 9A9 and would otherwise have cleared the flag.
    void theVersionOfAnUnsupportedTypeKeepsItsFlag() {
        for (const Kind& k : Kinds()) {
            auto c = k.make();
            Set(c.get(), "DeviceVerNotSupported", true);
            Set(c.get(), "DeviceTypeSupported", "VRN");
            Set(c.get(), "DeviceMaxVersionSupported", "9A9");
            Set(c.get(), "DeviceType", "KLT");
            Set(c.get(), "DeviceVersion", "1A0");
            QVERIFY2(c->DeviceVerNotSupported(), k.name);
            // Supported again: both checks pass and the control shows.
            Set(c.get(), "DeviceType", "vrn");
            // The version is written again with the same value, so the assertions look at the
            // control after both a type and a version have arrived.
            Set(c.get(), "DeviceVersion", "1A0");
            QVERIFY2(!c->DeviceVerNotSupported() && !c->DeviceTypeNotSupported(), k.name);
            QVERIFY2(!Main(c.get(), k)->isHidden(), k.name);
        }
    }

    // Each row drops the highest state of the row above, so the next one has to come through.
    // Picture numbers do not follow the priority: the missing tag ranks second but has picture 3,
    // and missing data ranks third with picture 2. With no state left the icon goes and the
    // tooltip falls back to MsgDefault.
    void theIconShowsTheFirstStateThatHolds() {
        struct Case {
            bool cfail, tagNotFound, dataNotAvailable, dataChanged;
            int picture;  // 0: hidden
            const char* tooltip;
        } cases[] = {
            {true, true, true, true, 1, "Communication Failure !"},
            {false, true, true, true, 3, "Identifier Look Up Failed"},
            {false, false, true, true, 2, "Data Not Available"},
            {false, false, false, false, 0, "the default"},
        };
        for (const Kind& k : Kinds()) {
            auto c = k.make();
            c->show();
            Set(c.get(), "MsgDefault", "the default");
            for (const Case& t : cases) {
                // One control serves all four rows, so the flags of the previous row go first.
                ClearFlags(c.get(), k.editable);
                // The writes run from the lowest priority to the highest, so in the first row each
                // new state has to displace the one before it.
                if (k.editable) Set(c.get(), "DataChanged", t.dataChanged);
                Set(c.get(), "DataNotAvailable", t.dataNotAvailable);
                Set(c.get(), "DeviceTagNotFound", t.tagNotFound);
                Set(c.get(), "CFail", t.cfail);
                const QByteArray what = QByteArray(k.name) + " " + t.tooltip;
                QVERIFY2(IconShown(c.get()) == (t.picture != 0), what);
                if (t.picture) QVERIFY2(Picture(c.get()) == t.picture, what);
                QCOMPARE(Main(c.get(), k)->toolTip(), QString(t.tooltip));
            }
        }
    }

    // The icon is already up when IconEnable goes off, and clearing CFail must still take it down.
    // After that a new state raises no icon, yet its text still reaches the tooltip of the inner
    // control.
    void aDisabledIconNeverShowsAndAClearedStateStillHidesIt() {
        for (const Kind& k : Kinds()) {
            auto c = k.make();
            c->show();
            Set(c.get(), "CFail", true);
            QVERIFY(IconShown(c.get()));
            Set(c.get(), "IconEnable", false);
            Set(c.get(), "CFail", false);
            QVERIFY2(!IconShown(c.get()), k.name);
            Set(c.get(), "DataNotAvailable", true);
            QVERIFY2(!IconShown(c.get()), k.name);
            QCOMPARE(Main(c.get(), k)->toolTip(), QString("Data Not Available"));
        }
    }

    // Only the text for the missing tag carries the DeviceTag value; the other two end after the
    // line break. No header is set here, so the title is the default "GDX".
    void aClickOnTheIconExplainsTheStateThenRaisesImgClick() {
        struct Case {
            const char* flag;
            QString text;
            QMessageBox::Icon icon;
        } cases[] = {
            {"CFail", "Communication Failure !\r\n", QMessageBox::Critical},
            {"DeviceTagNotFound", "Identifier Look Up Failed : \r\nLEVEL_1",
             QMessageBox::Information},
            {"DataNotAvailable", "Data Not Available\r\n", QMessageBox::Warning},
        };
        for (const Kind& k : Kinds()) {
            for (const Case& t : cases) {
                auto c = k.make();
                c->show();
                Set(c.get(), "DeviceTag", "LEVEL_1");
                Set(c.get(), t.flag, true);
                Boxes().clear();
                QSignalSpy clicked(c.get(), &ctx_BoundFrame::imgClick);
                ClickIcon(c.get());
                QCOMPARE(Boxes().size(), 1);
                QCOMPARE(Boxes()[0].title, QString("GDX"));
                QCOMPARE(Boxes()[0].text, t.text);
                QCOMPARE(Boxes()[0].icon, t.icon);
                QCOMPARE(clicked.count(), 1);
            }
        }
    }

    // A check box or option button is as wide as the style draws its caption, plain or in
    // the bold of a change, and its state icon lies beside it.
    void aCaptionButtonShowsItsWholeCaptionBesideItsIcon() {
        const QString caption = "Bottom echo always visible if tank is empty";
        for (const Kind& k : Kinds()) {
            // This control lives only for the one statement, so the result serves purely as a yes
            // or no on whether the kind is a button. The loop below makes its own controls and
            // works through b.
            auto* button = qobject_cast<QAbstractButton*>(Main(k.make().get(), k));
            if (!button) continue;
            for (bool bold : {false, true}) {
                const QByteArray what = QByteArray(k.name) + (bold ? " bold" : " plain");
                auto c = k.make();
                c->resize(600, c->height());
                c->show();
                auto* b = qobject_cast<QAbstractButton*>(Main(c.get(), k));
                QFont font = b->font();
                // The font is set before the caption, so the width has to be worked out with the
                // font in force. Bold text is normally wider, and a width taken from the plain
                // font would cut it off.
                font.setBold(bold);
                b->setFont(font);
                Set(c.get(), "CFail", true);  // an icon that shows
                // Wrapping one side in a QByteArray compares the characters. Two plain const char
                // pointers would compare addresses.
                Set(c.get(),
                    k.name == QByteArray("check") ? "CheckBoxCaption" : "OptionButtonCaption",
                    caption);
                // sizeHint() is the size the style asks for with the current caption and font, so
                // a smaller width would clip the text.
                QVERIFY2(b->width() >= b->sizeHint().width(), what);
                auto* icon = c->findChild<QWidget*>("img_State");
                QVERIFY2(icon, what);
                // right() is x + width - 1: for a button at x 0 that is 100 wide it gives 99, and
                // the icon has to start at 99 or further right.
                QVERIFY2(icon->x() >= b->geometry().right(), what);
            }
        }
    }

    // Unlike the other states, this one is cleared by the click that explains it: the flag drops,
    // the icon goes, and a second click adds no box.
    void dataChangedIsAcknowledgedByOneClick() {
        for (const Kind& k : Kinds()) {
            if (!k.editable) continue;
            auto c = k.make();
            c->show();
            Boxes().clear();
            Set(c.get(), "DataChanged", true);
            QVERIFY(IconShown(c.get()));
            QCOMPARE(Picture(c.get()), 2);
            // The tooltip is read before the click, because the click ends the state it describes.
            // Only the fixed start is checked here; the whole text, with whatever follows it, must
            // then turn up in the box.
            const QString tip = Main(c.get(), k)->toolTip();
            QVERIFY2(tip.startsWith("Data Changed by other user  : "), qPrintable(tip));
            ClickIcon(c.get());
            QCOMPARE(Boxes().size(), 1);
            QCOMPARE(Boxes()[0].text, tip);
            QVERIFY(!c->property("DataChanged").toBool());
            QVERIFY2(!IconShown(c.get()), k.name);
            ClickIcon(c.get());
            QCOMPARE(Boxes().size(), 1);  // nothing left to explain
        }
    }

    // Positions count from 1 and the order belongs to the contract, since a host addresses a text
    // by its number. The label has the missing tag at position 2, while the other kinds have it
    // last; combo and list carry one text more than check and option, MSG_INVALIDVALUE.
    void theMessageTableNumbersEachControlsTexts() {
        struct Case {
            const char* kind;
            QStringList keys;
        } cases[] = {
            {"label",
             {"MSG_CFAIL", "MSG_DEVICETAGNOTFOUND", "MSG_DATANOTAVAILABLE", "MSG_DEFAULT"}},
            {"combo",
             {"MSG_CFAIL", "MSG_DATANOTAVAILABLE", "MSG_DATACHANGED", "MSG_DEFAULT",
              "MSG_INVALIDVALUE", "MSG_DEVICETAGNOTFOUND"}},
            {"list",
             {"MSG_CFAIL", "MSG_DATANOTAVAILABLE", "MSG_DATACHANGED", "MSG_DEFAULT",
              "MSG_INVALIDVALUE", "MSG_DEVICETAGNOTFOUND"}},
            {"check",
             {"MSG_CFAIL", "MSG_DATANOTAVAILABLE", "MSG_DATACHANGED", "MSG_DEFAULT",
              "MSG_DEVICETAGNOTFOUND"}},
            {"option",
             {"MSG_CFAIL", "MSG_DATANOTAVAILABLE", "MSG_DATACHANGED", "MSG_DEFAULT",
              "MSG_DEVICETAGNOTFOUND"}},
        };
        // Ties each message key to the property that holds its text, so the loop can tell that a
        // write by number lands in the right one. A new key in the cases needs an entry here as
        // well.
        const QHash<QString, const char*> property = {
            {"MSG_CFAIL", "MsgCfail"},
            {"MSG_DEVICETAGNOTFOUND", "MsgDeviceTagNotFound"},
            {"MSG_DATANOTAVAILABLE", "MsgDataNotAvailable"},
            {"MSG_DEFAULT", "MsgDefault"},
            {"MSG_DATACHANGED", "MsgDataChanged"},
            {"MSG_INVALIDVALUE", "MsgInvalidValue"}};
        for (const Case& t : cases) {
            // The result is dereferenced at once, so every kind named in the cases must have a row
            // in Kinds().
            const Kind& k = *std::find_if(Kinds().begin(), Kinds().end(), [&](const Kind& x) {
                return QByteArray(x.name) == t.kind;
            });
            auto c = k.make();
            QCOMPARE(c->fi_GetMaxMessage(), short(t.keys.size()));
            // For the combo box n = 5 reads keys[4], MSG_INVALIDVALUE; the write by number must
            // then be readable as "text MSG_INVALIDVALUE" from MsgInvalidValue.
            for (short n = 1; n <= t.keys.size(); ++n) {
                const QString key = t.keys[n - 1];
                QCOMPARE(c->fc_GetMessageID(n), key);
                QVERIFY(c->fb_SetMessage(n, "text " + key));
                QCOMPARE(c->property(property[key]).toString(), "text " + key);
            }
            // The two numbers just outside the table: 0 and 5 for the label with its four texts.
            // Reading one gives a marker text and writing one reports false.
            const short over = static_cast<short>(t.keys.size() + 1);
            for (short n : {short(0), over}) {
                QCOMPARE(c->fc_GetMessageID(n), QString("ERROR_RETURNED"));
                QVERIFY(!c->fb_SetMessage(n, "lost"));
            }
        }
    }

    // The three inputs combine as follows. ReadOnly decides the background first, then a
    // modification makes it yellow, then it is the normal one. Red comes from CFail alone, and
    // bold from CFail or a modification. So read-only and modified together give the button face,
    // normal text colour and bold.
    void theAppearanceRuleColoursTheInnerControl() {
        // Names for the expected background. Window stands for the palette's Base role here, not
        // for QPalette::Window, and Face stands for the Button role.
        enum Back { Face, Window, Yellow };
        struct Case {
            bool cfail, readOnly, modified;
            Back back;
            bool red, bold;
        } cases[] = {
            {true, true, false, Face, true, true},       {true, false, true, Yellow, true, true},
            {true, false, false, Window, true, true},    {false, true, true, Face, false, true},
            {false, true, false, Face, false, false},    {false, false, true, Yellow, false, true},
            {false, false, false, Window, false, false},
        };
        // Expected colours other than red and yellow come from the application palette, so the
        // test holds under any style or theme.
        const QPalette app = QApplication::palette();
        for (const Kind& k : Kinds()) {
            if (!k.editable) continue;
            // The combo box and list box colour their background; the buttons keep theirs.
            const bool back = QByteArray(k.name) == "combo" || QByteArray(k.name) == "list";
            const bool button = !back;
            for (const Case& t : cases) {
                auto c = k.make();
                Set(c.get(), "ReadOnly", t.readOnly);
                Set(c.get(), "CFail", t.cfail);
                Set(c.get(), "DataModified", t.modified);
                QWidget* main = Main(c.get(), k);
                const QPalette p = main->palette();
                const QByteArray what = QByteArray(k.name) + (t.cfail ? " cfail" : "") +
                                        (t.readOnly ? " read-only" : "") +
                                        (t.modified ? " modified" : "");
                // Buttons draw their caption with the WindowText role and the combo box and list
                // box their entries with Text, so the colour is looked up in a different role. The
                // normal colour is ButtonText for both.
                const QColor fore = p.color(button ? QPalette::WindowText : QPalette::Text);
                QVERIFY2(fore == (t.red ? QColor(255, 0, 0) : app.color(QPalette::ButtonText)),
                         what);
                QVERIFY2(main->font().bold() == t.bold, what);
                if (!back) continue;
                const QColor expected = t.back == Yellow ? QColor(255, 255, 0)
                                        : t.back == Face ? app.color(QPalette::Button)
                                                         : app.color(QPalette::Base);
                QVERIFY2(p.color(QPalette::Base) == expected, what);
            }
        }
    }

    // The icon stays enabled when the tag is missing, so the user can still click it to learn why
    // the control is off. A pending read disables both.
    void waitingDisablesAllAndAMissingTagOnlyTheInnerControl() {
        for (const Kind& k : Kinds()) {
            auto c = k.make();
            QWidget* main = Main(c.get(), k);
            Set(c.get(), "WaitingForData", true);
            QVERIFY2(!main->isEnabled() && !Icon(c.get())->isEnabled(), k.name);
            Set(c.get(), "WaitingForData", false);
            QVERIFY(main->isEnabled() && Icon(c.get())->isEnabled());
            Set(c.get(), "DeviceTagNotFound", true);
            QVERIFY2(!main->isEnabled() && Icon(c.get())->isEnabled(), k.name);
            // Each cause is taken back before the next one is set. A tag still missing would
            // explain the disabled control by itself and EnableControl would go untested.
            Set(c.get(), "DeviceTagNotFound", false);
            Set(c.get(), "EnableControl", false);
            QVERIFY2(!main->isEnabled(), k.name);
        }
    }

    // Two results are told apart: 383 for the listed properties, which can be read and must keep
    // their value, and 438 for ReadOnly on the label.
    void theHostCannotWriteWhatOnlyTheControlSets() {
        const std::pair<const char*, const char*> refused[] = {
            {"combo", "OutputValue"}, {"combo", "InvalidValue"}, {"list", "OutputValue"},
            {"list", "InvalidValue"}, {"check", "OutputValue"},  {"check", "CheckBoxValue"},
            {"option", "OutputValue"}};
        for (const auto& [kind, name] : refused) {
            for (const Kind& k : Kinds()) {
                if (QByteArray(k.name) != kind) continue;
                auto c = k.make();
                const QVariant before = c->property(name);
                QCOMPARE(SetControlProperty(c.get(), name, 1), 383);
                QCOMPARE(c->property(name), before);
            }
        }
        auto label = New<ctx_GDXLabel>();
        QCOMPARE(SetControlProperty(label.get(), "ReadOnly", true), 438);
    }

    void everySetAnnouncesItsNameButTheHeader() {
        for (const Kind& k : Kinds()) {
            auto c = k.make();
            // The spy is attached after the control is made, so it counts only what the three
            // writes below announce.
            QSignalSpy announced(c.get(), &ctx_BoundFrame::PropertyChanged);
            Set(c.get(), "DeviceTag", "T");
            Set(c.get(), "MsgCfail", "x");
            Set(c.get(), "MessageHeader", "Level");
            // Three writes but two signals: MessageHeader is stored silently. The first argument
            // of each signal is the property name.
            QCOMPARE(announced.count(), 2);
            QCOMPARE(announced[0][0].toString(), QString("DeviceTag"));
            QCOMPARE(announced[1][0].toString(), QString("MsgCfail"));
        }
    }

    // The minimum version is stored under the shorter key DeviceMinVerSupported, not under its
    // property name, so saved bags depend on that spelling. MessageHeader is left out of the bag,
    // and a restored control goes back to "GDX".
    void theBagKeepsTheCommonPropertiesAndRefusesABadValueWhole() {
        for (const Kind& k : Kinds()) {
            auto c = k.make();
            Set(c.get(), "DeviceVersion", "2A0");
            Set(c.get(), "DeviceMinVersionSupported", "1A0");
            Set(c.get(), "MsgDeviceTagNotFound", "No such register");
            Set(c.get(), "RegisterType", 1);
            Set(c.get(), "EnableControl", false);
            Set(c.get(), "MessageHeader", "not kept");
            PropertyBag bag;
            c->WriteProperties(bag);
            QCOMPARE(bag.ReadProperty("DeviceMinVerSupported", {}).toString(), QString("1A0"));
            // The empty default comes back as an invalid QVariant when the key is absent, which
            // tells a key never written from one holding an empty text.
            QVERIFY(!bag.ReadProperty("MessageHeader", {}).isValid());
            auto back = k.make();
            QCOMPARE(back->ReadProperties(bag), 0);
            QCOMPARE(back->DeviceVersion(), QString("2A0"));
            QCOMPARE(back->DeviceMinVersionSupported(), QString("1A0"));
            QCOMPARE(back->MsgDeviceTagNotFound(), QString("No such register"));
            QCOMPARE(back->RegisterType(), 1);
            QVERIFY(!back->EnableControl());
            QCOMPARE(back->MessageHeader(), QString("GDX"));

            PropertyBag bad;
            bad.WriteProperty("DeviceTag", "LOST", {});
            // DeviceTag is good and RegisterType cannot be converted. The read must fail without
            // keeping the good half, so DeviceTag stays empty; values have to be checked before
            // any is applied.
            bad.WriteProperty("RegisterType", "not a number", 0);
            auto kept = k.make();
            QCOMPARE(kept->ReadProperties(bad), kErrTypeMismatch);
            QCOMPARE(kept->DeviceTag(), QString());
        }
    }
};

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included here,
// after the class, for the test to link.
HV_QTEST_MAIN(FrameTest)
#include "frame_test.moc"
