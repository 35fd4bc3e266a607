// A form of text boxes bound through gdx's model: off line against the description alone, and
// end to end against loopgate with the simulated HART transmitter.
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/image.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/listbox.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/slider.h"
#include "controls/widgetpack/textbox.h"
#include "controls/widgetpack/updown.h"
#include "gdx/binding/binding.h"
#include "gdx/binding/tests/binding_fixture.h"

// fontconfig, which Qt's offscreen widgets load, keeps allocations of its own to the end.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer's runtime finds this function by its unmangled name, hence the extern "C". A
    // leak is dropped only if its stack passes through a name matching the pattern, so leaks of
    // gdx and of the controls still fail the run.
    return "leak:libfontconfig\n";
}

namespace {

using gdx_test::Variant;
using hv::widgetpack::ctx_GDXTextBox;
namespace b = gdx::binding;
using gdx_test::BindingEndToEnd;
using gdx_test::BindingOffline;

using gdx_test::Box;
using gdx_test::TypeInto;

// Reads the text in the inner line edit, which can differ from the DeviceValue property while an
// edit stands. Like TypeInto, it depends on the child's object name txt_TextBox; findChild returns
// null for another name.
QString Shown(ctx_GDXTextBox* c) {
    return c->findChild<QLineEdit*>("txt_TextBox")->text();
}

// Alters the description on disk before the device is loaded, then loads one form whose controls
// each take a different way through gs_LoadSmartControls: found with limits, found without limits,
// unknown tag, unsupported device type, and not a bound control at all.
TEST_F(BindingOffline, LoadTakesSupportUnitsAndLimitsFromTheDescription) {
    // A real limit of -999 is a limit, not "none".
    const auto path = ini / "ysl2A0.ini";
    std::string text = gdx_test::ReadAll(path);
    const std::string from = "Gauge-Offset,6,INT,0,-32768,32767";
    // Stops here with a clear message if the description's line has changed; replace at npos would
    // throw instead.
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), "Gauge-Offset,6,INT,0,-999,999");
    // The temporary stream closes at the end of this statement, so the new text is on disk before
    // LoadTank1 runs.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    std::shared_ptr<gdx::cls_VIDevice> d;
    ASSERT_NO_FATAL_FAILURE(LoadTank1(d));
    // Set before the form is loaded, because the load hands the device's write protection on to
    // each supported control's ReadOnly.
    d->DeviceReadOnly = true;
    gdx::o_ActiveDevice() = d;

    QWidget form;
    auto* offset = Box(form, "CTX_txtOffset", "Gauge-Offset");   // kind matched in any case
    auto* display = Box(form, "ctx_txtText0", "Display-Text0");  // no limits in the description
    // A value of the control's own, to show that a load which finds no limits leaves MinValue as
    // it was.
    display->setProperty("MinValue", 3.0);
    auto* missing = Box(form, "ctx_txtMissing", "No-Such-Register");
    auto* otherType = Box(form, "ctx_txtOther", "Gauge-Damping");
    // The register exists, so only the device type can keep this control from being bound.
    otherType->setProperty("DeviceTypeSupported", "bsk");
    // Has neither the ctx_ name nor any binding property. If the load did not pass it over by
    // name, it would throw as it does for the stranger below.
    QObject plain(&form);
    plain.setObjectName("txt_NotBound");
    b::gs_LoadSmartControls(&form);

    EXPECT_TRUE(offset->property("InvalidEntryEnable").toBool());
    EXPECT_EQ(offset->property("MinValue").toDouble(), -999.0);
    EXPECT_EQ(offset->property("MaxValue").toDouble(), 999.0);
    EXPECT_TRUE(offset->property("ReadOnly").toBool());
    EXPECT_FALSE(offset->property("DeviceTagNotFound").toBool());
    EXPECT_EQ(offset->property("DeviceUnit").toInt(), 0);  // mm
    EXPECT_EQ(offset->property("OutputUnit").toInt(), 0);
    EXPECT_EQ(offset->property("MsgCfail").toString(), "MSG_CFAIL");
    EXPECT_EQ(offset->property("MessageHeader").toString(), offset->property("MsgDefault"));

    EXPECT_FALSE(display->property("InvalidEntryEnable").toBool());
    EXPECT_EQ(display->property("MinValue").toDouble(), 3.0);

    EXPECT_TRUE(missing->property("DeviceTagNotFound").toBool());
    // Here -999 is the mark for an unknown unit, unlike the limit of -999 above, which is an
    // ordinary value.
    EXPECT_EQ(missing->property("OutputUnit").toInt(), -999);

    EXPECT_TRUE(otherType->property("DeviceTypeNotSupported").toBool());
    // The device is read-only, so false here shows that the load left the control before it
    // reached the write protection.
    EXPECT_FALSE(otherType->property("ReadOnly").toBool());  // nothing more was set

    // The group holds the supported controls only; none at all creates nothing.
    b::SmartControlGroup none;
    // One control drops out for its unknown tag and the other for its device type, which leaves no
    // item to make a group of.
    b::gft_CreateSmartControlGroup({missing, otherType}, {}, none);
    EXPECT_FALSE(none.Created);
    EXPECT_EQ(none.ItemCount, 0);

    // A control without a binding member fails the load, logged and thrown on.
    QWidget broken;
    QObject stranger(&broken);
    // The name alone selects an object for binding. A bare QObject with this name is therefore
    // taken up and fails at the first member it lacks.
    stranger.setObjectName("ctx_txtStranger");
    EXPECT_THROW(b::gs_LoadSmartControls(&broken), gdx::GdxError);
}

// The page load reaches every kind of widgetpack control by its member names alone.
TEST_F(BindingOffline, EveryControlKindTakesItsBindingByName) {
    std::shared_ptr<gdx::cls_VIDevice> d;
    ASSERT_NO_FATAL_FAILURE(LoadTank1(d));
    gdx::o_ActiveDevice() = d;
    namespace w = hv::widgetpack;
    QWidget form;
    // Returns the control in its own type, so that getters such as GetEnumEntryCount can be called
    // below. InitProperties comes first, then the properties a form would set.
    auto add = [&](auto* c, const char* name, const char* tag, int kind) {
        c->InitProperties();
        c->setObjectName(name);
        c->setProperty("DeviceTag", tag);
        c->setProperty("RegisterType", kind);
        return c;
    };
    auto* combo = add(new w::ctx_GDXComboBox(&form), "ctx_cboBaud", "Modbus-Baudrate", 0);
    auto* list = add(new w::ctx_GDXListBox(&form), "ctx_lstConfig", "Gauge-Config", 0);
    // The part after the dot names one entry of the register: a bit for a check box, a value for
    // an option button. The load must split the tag and look the entry up, or the register would
    // not be found.
    auto* check =
        add(new w::ctx_GDXCheckBox(&form), "ctx_chkTemp", "Gauge-Config.Temperature on", 0);
    auto* option = add(new w::ctx_GDXOptionButton(&form), "ctx_optOdd", "Modbus-Parity.Odd", 0);
    auto* label = add(new w::ctx_GDXLabel(&form), "ctx_lblSpan", "Gauge-Span", 0);
    auto* updown = add(new w::ctx_GDXUpDown(&form), "ctx_updSpan", "Gauge-Span", 0);
    auto* slider = add(new w::ctx_GDXSlider(&form), "ctx_sldContrast", "Display-Contrast", 0);
    auto* image = add(new w::ctx_GDXImage(&form), "ctx_imgStatus", "Gauge-Status", 1);
    ASSERT_NO_THROW(b::gs_LoadSmartControls(&form));

    // The list is typed QObject* because the controls share no closer type named here; the
    // streamed name tells which of the eight failed.
    for (QObject* c :
         std::initializer_list<QObject*>{combo, list, check, option, label, updown, slider, image})
        EXPECT_FALSE(c->property("DeviceTagNotFound").toBool()) << c->objectName().toStdString();
    EXPECT_EQ(combo->GetEnumEntryCount().toInt(), 6);
    EXPECT_EQ(list->GetBitFieldEntryCount().toInt(), 2);  // the reserved bit is not offered
    // The entry's text has become its bit number. GatherRecord in the store shifts by it, so bit 1
    // changes mask 2 of the register and leaves the other bits alone.
    EXPECT_EQ(check->property("BitFieldEntryIndex").toInt(), 1);
    EXPECT_EQ(option->property("EnumEntryValue").toInt(), 1);
    EXPECT_EQ(updown->property("MinValue").toDouble(), 0.0);
    EXPECT_EQ(updown->property("MaxValue").toDouble(), 65535.0);
    EXPECT_EQ(slider->property("MaxValue").toDouble(), 10.0);
    EXPECT_FALSE(image->property("MessageHeader").toString().isEmpty());
}

TEST_F(BindingOffline, ReportsShowValuesAndQualitiesOnTheirControls) {
    std::shared_ptr<gdx::cls_VIDevice> d;
    ASSERT_NO_FATAL_FAILURE(LoadTank1(d));
    gdx::o_ActiveDevice() = d;
    QWidget form;
    auto* damping = Box(form, "ctx_txtDamping", "Gauge-Damping");
    auto* span = Box(form, "ctx_txtSpan", "Gauge-Span");
    auto* contrast = Box(form, "ctx_txtContrast", "Display-Contrast");
    auto* missing = Box(form, "ctx_txtMissing", "No-Such-Register");
    b::gs_LoadSmartControls(&form);

    b::SmartControlGroup g;
    g.GroupName = "Page10";
    g.GroupID = g.TransID = g.CancelID = 901;
    b::gft_CreateSmartControlGroup({damping, missing, span, contrast}, {}, g);
    // Items count from 1 and the unknown tag takes no number: damping is 1, span 2, contrast 3.
    // The reports below address controls by these numbers.
    ASSERT_EQ(g.ItemCount, 3);
    EXPECT_EQ(g.Identifiers[2], "Gauge-Span");
    EXPECT_EQ(g.ItemControlIndex[2], 2);

    // 216 (local override) and 195 (192 with limit bits) are good, 64 is bad.
    std::vector<std::int32_t> qualities{216, 195, 64};
    b::gs_UpdateSmartControls({Variant(LONG(12)), Variant(LONG(34)), Variant(LONG(5))}, 3,
                              {1, 2, 3}, qualities, g);
    // The qualities are rewritten in the caller's vector without their two lowest bits: 195 is 192
    // + 3 and becomes 192, while 216 and 64 have neither bit set and stay.
    EXPECT_EQ(qualities, (std::vector<std::int32_t>{216, 192, 64}));
    EXPECT_EQ(damping->property("DeviceValue").toDouble(), 12.0);
    EXPECT_EQ(span->property("DeviceValue").toDouble(), 34.0);
    EXPECT_TRUE(contrast->property("CFail").toBool());
    // Texts come back as their IDs in these tests, so the expected message is two IDs joined: the
    // general failure text and the one for the quality.
    EXPECT_EQ(contrast->property("MsgCfail").toString(),
              "APPID_OPCQUAL_CFAILMSGAPPID_MSG_OPC_QUALITY_UNCERTAIN");
    EXPECT_FALSE(damping->property("CFail").toBool());
    // One bad item is enough to mark the device, though the other two were good and the group
    // counts as having received its data.
    EXPECT_TRUE(d->CFail);
    EXPECT_TRUE(g.DataReceived);
    EXPECT_FALSE(damping->property("WaitingForData").toBool());

    // An item number outside the group is not applied.
    std::vector<std::int32_t> q2{192};
    b::gs_UpdateSmartControls({Variant(LONG(1))}, 1, {9}, q2, g);
    // Item 9 of a group of 3 must be dropped without touching a neighbour, so damping keeps the 12
    // of the first report.
    EXPECT_EQ(damping->property("DeviceValue").toDouble(), 12.0);

    // Off line the configuration file's text (here the description's default) arrives as a
    // number for a numeric text box.
    std::vector<b::MultiControlTag> tags;
    b::gs_ReadSmartControls({damping}, {}, tags);
    EXPECT_FALSE(damping->property("DataNotAvailable").toBool());
    EXPECT_FALSE(damping->property("CFail").toBool());
    // The read replaces the reported 12 by the default of 10, and does so without a server.
    EXPECT_EQ(damping->property("DeviceValue"), QVariant(10.0));

    // The leading empty string mirrors the lists the store builds, whose slot 0 is spare because
    // items count from 1.
    EXPECT_TRUE(b::fb_TagIsAlreadyInArray({"", "Gauge-DAMPING"}, "gauge-damping"));
    // Neither the reports nor the read above count as edits; only the typing below does.
    EXPECT_FALSE(b::gfb_IsFormDataModified(&form));
    TypeInto(damping, "99");
    EXPECT_TRUE(b::gfb_IsFormDataModified(&form));
}

// A report that carries some of a group's tags leaves the others waiting for their own.
TEST_F(BindingOffline, ATagHasItsDataOnceItsOwnItemAnswers) {
    std::shared_ptr<gdx::cls_VIDevice> d;
    ASSERT_NO_FATAL_FAILURE(LoadTank1(d));
    gdx::o_ActiveDevice() = d;
    std::vector<b::MultiControlTag> tags(3);
    tags[0].DeviceTag = "Gauge-Damping";
    tags[1].DeviceTag = "Gauge-Span";
    tags[2].DeviceTag = "Display-Contrast";
    b::SmartControlGroup g;
    g.GroupName = "Page11";
    g.GroupID = g.TransID = g.CancelID = 902;
    // The group is built from records alone, with no controls, so each answer can be seen only in
    // the record's Received flag.
    b::gft_CreateSmartControlGroup({}, tags, g);
    ASSERT_EQ(g.ItemCount, 3);
    const auto received = [&] {
        std::vector<bool> r;
        for (const auto& t : g.MultiTags) r.push_back(t.Received);
        return r;
    };
    EXPECT_EQ(received(), (std::vector<bool>{false, false, false}));
    // A value, then a failure: each is that tag's answer.
    std::vector<std::int32_t> good{192}, bad{24};
    b::gs_UpdateSmartControls({Variant(LONG(7))}, 1, {2}, good, g);
    EXPECT_EQ(received(), (std::vector<bool>{false, true, false}));
    // Item 2 is element 1 here: items count from 1, the records of the group from 0.
    EXPECT_EQ(g.MultiTags[1].DeviceValue, 7.0);
    b::gs_UpdateSmartControls({Variant(LONG(0))}, 1, {3}, bad, g);
    // Received means answered, not succeeded: quality 24 brings no usable value, yet the third tag
    // no longer waits. The first has had no item of its own and still does.
    EXPECT_EQ(received(), (std::vector<bool>{false, true, true}));
}

// The option buttons of one register: a report of the value they hold does not undo the
// user's pick since; a report of another value, or the first one of a read asked for, shows.
TEST_F(BindingOffline, ARecordsReportUndoesAPickOnlyWithNews) {
    std::shared_ptr<gdx::cls_VIDevice> d;
    ASSERT_NO_FATAL_FAILURE(LoadTank1(d));
    // The load passes write protection on to the buttons, and this test needs a pick that counts
    // as an unstored change.
    d->DeviceReadOnly = false;
    gdx::o_ActiveDevice() = d;
    struct Case {
        const char* what;
        bool readAskedFor;
        LONG report;
        int checked;  // the button on after the report
        bool picked;  // and still the user's unstored pick
    };
    // Every case starts from a reported 0 and a click on Odd, value 1. Reporting 0 again brings no
    // news, so Odd stays picked. Reporting 2 turns Even on and drops the pick. Reporting 0 after a
    // new read turns None on, although the value is the one held before.
    const Case cases[] = {{"the value held", false, 0, 1, true},
                          {"another value", false, 2, 2, false},
                          {"the value held, read anew", true, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget form;
        std::vector<hv::widgetpack::ctx_GDXOptionButton*> buttons;
        // In the order of their values 0, 1 and 2, so that the index returned by on() can be
        // compared directly with a reported value.
        for (const char* entry : {"None", "Odd", "Even"}) {
            auto* o = new hv::widgetpack::ctx_GDXOptionButton(&form);
            o->InitProperties();
            o->setObjectName(QString("ctx_opt") + entry);
            o->setProperty("DeviceTag", QString("Modbus-Parity.") + entry);
            buttons.push_back(o);
        }
        // As a page passes a choice to the other buttons of its register.
        for (auto* o : buttons)
            QObject::connect(o, &hv::widgetpack::ctx_GDXOptionButton::OutputValueChange, [&, o] {
                // Qt makes radio buttons exclusive only among children of one parent, and each of
                // these sits inside its own control, so the others must be told. The button is
                // captured by copy because the loop variable is gone when the signal comes.
                for (auto* other : buttons)
                    if (other != o) other->setEnumValue(o->OutputValue());
            });
        b::gs_LoadSmartControls(&form);
        std::vector<b::MultiControlTag> tags(1);
        tags[0].DeviceTag = "Modbus-Parity";
        // The buttons belong to the record and are not passed as controls of the group, so the
        // register is one item and one report reaches all three.
        tags[0].Controls = {buttons.begin(), buttons.end()};
        b::SmartControlGroup g;
        g.GroupName = "Page12";
        g.GroupID = g.TransID = g.CancelID = 903;
        b::gft_CreateSmartControlGroup({}, tags, g);
        ASSERT_TRUE(g.Created);
        const auto report = [&](LONG v) {
            std::vector<std::int32_t> good{192};
            b::gs_UpdateSmartControls({Variant(v)}, 1, {1}, good, g);
        };
        const auto on = [&] {
            for (std::size_t i = 0; i < buttons.size(); ++i)
                if (buttons[i]->OptionButtonValue()) return int(i);
            return -1;
        };
        report(0);
        ASSERT_EQ(on(), 0);
        // Clicks the inner radio button, as a user would, so that the control itself records an
        // unstored change.
        buttons[1]->findChild<QRadioButton*>()->click();
        ASSERT_EQ(on(), 1);
        // Without this check, the two cases that expect no pick at the end would also pass if the
        // click had never made one.
        ASSERT_TRUE(buttons[1]->DataModified());
        // Makes the next report the first of a read asked for, which shows even when its value is
        // the one already held.
        if (c.readAskedFor) b::gs_RecreateSmartControlGroup(g);
        report(c.report);
        EXPECT_EQ(on(), c.checked);
        EXPECT_EQ(buttons[1]->DataModified(), c.picked);
    }
}

TEST_F(BindingEndToEnd, FormReadsLiveValuesAndStoresExactlyTheEditedControls) {
    ASSERT_NO_FATAL_FAILURE(Start());
    gdx::o_ActiveDevice() = d;
    sim->Command("setvalue hreg Gauge-Offset -999");
    sim->Command("setvalue hreg Display-Contrast 5");
    sim->Command("setvalue hreg Display-Lines 2");
    sim->Command("setvalue hreg Gauge-Span 20000");

    QWidget form;
    auto* damping = Box(form, "ctx_txtDamping", "Gauge-Damping");
    auto* contrast = Box(form, "ctx_txtContrast", "Display-Contrast");
    auto* lines = Box(form, "ctx_txtLines", "Display-Lines");
    auto* span = Box(form, "ctx_txtSpan", "Gauge-Span");
    auto* offset = Box(form, "ctx_txtOffset", "Gauge-Offset");
    auto* level = Box(form, "ctx_txtLevel", "Gauge-Level16", 1);
    // A text entry takes letters, so the bad value gets as far as the store instead of being
    // refused by the box.
    auto* parity = Box(form, "ctx_txtParity", "Modbus-Parity", 0, ctx_GDXTextBox::Text);
    b::gs_LoadSmartControls(&form);
    // The store writes in this order and returns its codes in it, so the indexes of errors below
    // depend on it.
    const b::ControlList all{damping, contrast, lines, span, offset, level, parity};

    // A real value of -999 is a value, not "no data".
    std::vector<b::MultiControlTag> tags;
    b::gs_ReadSmartControls({offset}, {}, tags);
    EXPECT_FALSE(offset->property("DataNotAvailable").toBool());
    EXPECT_EQ(offset->property("DeviceValue").toDouble(), -999.0);

    // Live values through the page's group.
    b::SmartControlGroup g;
    g.GroupName = "frm_Test10";
    g.GroupID = g.TransID = g.CancelID = 901;
    // Connected before the group is made, so that its first report cannot be missed. The lambda
    // holds g by reference while the device outlives this test body, so the group has to be
    // destroyed before g goes.
    QObject::connect(d.get(), &gdx::cls_VIDevice::Callback,
                     [&](const Variant& v, std::int32_t, std::int32_t group, std::int32_t n,
                         const Variant& items,
                         const Variant& q) { b::gs_ApplyCallback(g, v, group, n, items, q); });
    b::gft_CreateSmartControlGroup(all, {}, g);
    ASSERT_TRUE(g.Created);
    EXPECT_TRUE(damping->property("WaitingForData").toBool());
    const auto live = [&] {
        // DataReceived alone could be true after a report of only some items, so the values are
        // awaited too. The 42 is not set above; the simulator starts with it.
        return g.DataReceived && damping->property("DeviceValue").toDouble() == 42 &&
               contrast->property("DeviceValue").toDouble() == 5 &&
               span->property("DeviceValue").toDouble() == 20000;
    };
    ASSERT_EQ(hv::forms::WaitFor(live, std::chrono::seconds(60), &gdx::Ctx().gb_EndProgram),
              hv::forms::WaitResult::Done)
        << Shown(damping).toStdString() << " " << Shown(contrast).toStdString();
    EXPECT_FALSE(damping->property("WaitingForData").toBool());
    // With the group gone, none of its reports can arrive between the typing below and the store.
    d->s_DestroyGroup(g.GroupName, g.CancelID);

    // The user edits three controls, and one whose value the device refuses.
    TypeInto(damping, "77");
    TypeInto(contrast, "7");
    TypeInto(lines, "3");
    TypeInto(parity, "no number");
    TypeInto(level, "5");  // an input register is never written
    ASSERT_TRUE(damping->property("DataModified").toBool());
    const std::string spanBefore = sim->Command("get hreg 7");
    const auto errors = b::gfla_StoreSmartControls(all, {}, tags);
    // One code for each item written, not for each control: span and offset are unedited and level
    // is an input register, which leaves damping, contrast, lines and parity as 0 to 3.
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], 0);
    EXPECT_EQ(errors[1], 0);
    EXPECT_EQ(errors[2], 0);
    EXPECT_NE(errors[3], 0);
    EXPECT_NE(sim->Command("value hreg Gauge-Damping").find("77"), std::string::npos);
    EXPECT_NE(sim->Command("value hreg Display-Contrast").find("7"), std::string::npos);
    EXPECT_NE(sim->Command("value hreg Display-Lines").find("3"), std::string::npos);
    EXPECT_EQ(sim->Command("get hreg 7"), spanBefore);
    // Only the refused item is marked.
    EXPECT_TRUE(parity->property("CFail").toBool());
    // 31 is the length of the leading text's ID; the reason for the error code follows it and is
    // not compared.
    EXPECT_EQ(parity->property("MsgCfail").toString().left(31), "APPID_SMARTCONTROL_STORE_FAILED");
    for (auto* c : {damping, contrast, lines}) EXPECT_FALSE(c->property("CFail").toBool());
}

// The server gone, the group of the write cannot be made: nothing reaches the device, and
// every item says so, on its control and in its code.
TEST_F(BindingEndToEnd, AStoreThatFailsAsAWholeFailsEveryItem) {
    ASSERT_NO_FATAL_FAILURE(Start());
    gdx::o_ActiveDevice() = d;
    sim->Command("setvalue hreg Display-Contrast 5");
    QWidget form;
    auto* damping = Box(form, "ctx_txtDamping", "Gauge-Damping");
    auto* contrast = Box(form, "ctx_txtContrast", "Display-Contrast");
    auto* shown = Box(form, "ctx_txtLines", "Display-Lines");
    b::gs_LoadSmartControls(&form);
    TypeInto(damping, "77");
    TypeInto(contrast, "7");
    std::vector<b::MultiControlTag> tags(1);
    tags[0].DeviceTag = "Display-Lines";
    tags[0].Modified = true;
    // Set by hand as a page would. The box in Controls holds no edit, so GatherRecord finds
    // nothing to gather and keeps this 3.
    tags[0].OutputValue = 3;
    tags[0].Controls = {shown};
    const std::string before = sim->Command("get hreg 0 40");

    // Stopped only after the form is loaded and edited, so the store is the first to meet the
    // missing server. The simulator is still asked for its registers afterwards.
    hv::testing::StopRootPrograms();
    const auto errors = b::gfla_StoreSmartControls({damping, contrast}, {}, tags);
    // Two controls and one record make three items. The store fills its list up to that count and
    // puts the failure's code wherever a 0 stands, so a short list cannot pass for success.
    ASSERT_EQ(errors.size(), 3u);
    for (std::int32_t e : errors) EXPECT_NE(e, 0);
    EXPECT_TRUE(d->CFail);
    EXPECT_EQ(sim->Command("get hreg 0 40"), before);
    // The first two are marked as items of their own. The third is in no control list passed to
    // the store and gets its mark and text through the record's Controls.
    for (auto* c : {damping, contrast, shown}) {
        EXPECT_TRUE(c->property("CFail").toBool()) << c->objectName().toStdString();
        EXPECT_TRUE(
            c->property("MsgCfail").toString().startsWith("APPID_SMARTCONTROL_STORE_FAILED"))
            << c->property("MsgCfail").toString().toStdString();
    }
    // The edits are still the user's, to be stored again.
    EXPECT_TRUE(damping->property("DataModified").toBool());
    // A control takes its edit as the device's value only when its item's code is 0, so the typed
    // text stays.
    EXPECT_EQ(Shown(contrast), "7");
    // The record carries the failure as well, since a page cannot learn it from a control when the
    // record has none.
    EXPECT_TRUE(tags[0].CFail);
}

}  // namespace
