// Every bound control's register shows what the control shows, through the page's life end to
// end: a live read, the user's edit, a store, a refused store and a bad quality.
#include <QLineEdit>
#include <QTest>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/binding.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/binding/tests/binding_fixture.h"

namespace {

using gdx::BoundRegister;
using gdx::RegisterKind;
using gdx_test::BindingEndToEnd;
using gdx_test::BindingOffline;
using gdx_test::Variant;
using hv::widgetpack::ctx_GDXTextBox;
namespace b = gdx::binding;
using State = BoundRegister::State;

using gdx_test::Box;
using gdx_test::TypeInto;

// The register and the control agree on everything the control shows.
void ExpectAgree(QObject* c) {
    // Names the control in any failure below, since this helper runs in loops over several
    // controls.
    SCOPED_TRACE(c->objectName().toStdString());
    const BoundRegister& r = b::Reg(c);
    EXPECT_EQ(r.Tag(), c->property("DeviceTag").toString().toStdString());
    EXPECT_EQ(r.DeviceValue(), c->property("DeviceValue"));
    EXPECT_EQ(r.Modified(), c->property("DataModified").toBool());
    // ModifiedValue and OutputValue are compared while an edit is pending; without one the test
    // makes no claim on them. The failure text below is treated the same way.
    if (r.Modified()) {
        EXPECT_EQ(r.ModifiedValue(), c->property("OutputValue"));
    }
    EXPECT_EQ(r.Failed(), c->property("CFail").toBool());
    if (r.Failed()) {
        EXPECT_EQ(r.FailureText(), c->property("MsgCfail").toString().toStdString());
    }
    EXPECT_EQ(r.Waiting(), c->property("WaitingForData").toBool());
    EXPECT_EQ(r.DataNotAvailable(), c->property("DataNotAvailable").toBool());
}

// One scenario in which each stage starts from the state the last one left: damping goes from a
// live 42 to an edit of 77 and its store, parity gets a text that the store refuses, and contrast
// stays at 5 when a bad quality comes in. Reordering the stages breaks the numbers expected
// further down.
TEST_F(BindingEndToEnd, EachControlsRegisterShowsWhatTheControlShows) {
    ASSERT_NO_FATAL_FAILURE(Start());
    gdx::o_ActiveDevice() = d;
    sim->Command("setvalue hreg Display-Contrast 5");

    QWidget form;
    auto* damping = Box(form, "ctx_txtDamping", "Gauge-Damping");
    auto* contrast = Box(form, "ctx_txtContrast", "Display-Contrast");
    auto* level = Box(form, "ctx_txtLevel", "Gauge-Level16", 1);
    auto* parity = Box(form, "ctx_txtParity", "Modbus-Parity", 0, ctx_GDXTextBox::Text);
    b::gs_LoadSmartControls(&form);
    const b::ControlList all{damping, contrast, level, parity};

    // The load describes each register.
    EXPECT_EQ(b::Reg(damping).Definition().type, "WORD");
    EXPECT_EQ(b::Reg(damping).Definition().maximum, 600.0);
    EXPECT_EQ(b::Reg(level).Kind(), RegisterKind::Input);
    EXPECT_FALSE(b::Reg(level).Writable());
    for (QObject* c : all) ExpectAgree(c);
    EXPECT_EQ(b::Reg(damping).Quality(), State::NoData);

    b::SmartControlGroup g;
    g.GroupName = "frm_Test11";
    g.GroupID = g.TransID = g.CancelID = 902;
    // Connected before the group is created, so that its first callback already finds a receiver.
    // The lambda passes the group's data on to gs_ApplyCallback together with g.
    QObject::connect(d.get(), &gdx::cls_VIDevice::Callback,
                     [&](const Variant& v, std::int32_t, std::int32_t group, std::int32_t n,
                         const Variant& items,
                         const Variant& q) { b::gs_ApplyCallback(g, v, group, n, items, q); });
    b::gft_CreateSmartControlGroup(all, {}, g);
    ASSERT_TRUE(g.Created);
    EXPECT_EQ(b::Reg(damping).Quality(), State::Waiting);
    // DataReceived alone would not do: the checks that follow need contrast at 5 and damping at
    // good quality, so the wait asks for those too.
    const auto live = [&] {
        return g.DataReceived && b::Reg(contrast).DeviceValue().toDouble() == 5 &&
               b::Reg(damping).Quality() == State::Good;
    };
    // The assert ends the test after 60 seconds without live values, as the checks below depend on
    // them.
    ASSERT_EQ(hv::forms::WaitFor(live, std::chrono::seconds(60), &gdx::Ctx().gb_EndProgram),
              hv::forms::WaitResult::Done);
    // The group is ended before the registers and controls are compared, so its updates do not mix
    // with the edit and the store that follow.
    d->s_DestroyGroup(g.GroupName, g.CancelID);
    for (QObject* c : all) ExpectAgree(c);
    // 192 is the OPC code for good quality.
    EXPECT_EQ(b::Reg(damping).QualityCode(), 192);

    // The user's edit reaches the register as it happens.
    std::vector<bool> modified;
    QObject::connect(&b::Reg(damping), &BoundRegister::modifiedChanged,
                     [&](bool m) { modified.push_back(m); });
    TypeInto(damping, "77");
    EXPECT_EQ(modified, std::vector<bool>{true});
    EXPECT_EQ(b::Reg(damping).ModifiedValue().toDouble(), 77.0);
    // An edit leaves the device's value alone: 42 stays beside the pending 77 until the store.
    EXPECT_EQ(b::Reg(damping).DeviceValue().toDouble(), 42.0);
    TypeInto(parity, "no number");
    for (QObject* c : all) ExpectAgree(c);

    // A store: the written one agrees, the refused one carries the device's refusal.
    std::vector<b::MultiControlTag> tags;
    const auto errors = b::gfla_StoreSmartControls(all, {}, tags);
    // Four controls go in and two results come out, because the store takes the edited ones,
    // damping and parity, in the order of the list.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], 0);
    EXPECT_NE(errors[1], 0);
    // Asks the simulator itself, so the test sees that 77 reached the device and not just the
    // register.
    EXPECT_NE(sim->Command("value hreg Gauge-Damping").find("77"), std::string::npos);
    EXPECT_FALSE(b::Reg(damping).Failed());
    EXPECT_EQ(b::Reg(parity).Quality(), State::Failed);
    // 31 is the length of the key; the text after it is left unchecked.
    EXPECT_EQ(b::Reg(parity).FailureText().substr(0, 31), "APPID_SMARTCONTROL_STORE_FAILED");
    for (QObject* c : all) ExpectAgree(c);

    // A bad quality keeps the last value and takes the quality's text.
    std::vector<std::int32_t> qualities{24};
    // Item 2 is contrast, counted from 1 in the order of the list. Its new value 9 comes with
    // quality 24, a communication failure, so the register must drop the 9 and keep 5.
    b::gs_UpdateSmartControls({Variant(LONG(9))}, 1, {2}, qualities, g);
    EXPECT_EQ(b::Reg(contrast).Quality(), State::Failed);
    EXPECT_EQ(b::Reg(contrast).QualityCode(), 24);
    EXPECT_EQ(b::Reg(contrast).DeviceValue().toDouble(), 5.0);
    EXPECT_EQ(b::Reg(contrast).FailureText(),
              "APPID_OPCQUAL_CFAILMSGAPPID_MSG_OPC_QUALITY_COMM_FAILURE");
    for (QObject* c : all) ExpectAgree(c);
}

TEST_F(BindingOffline, ByNameAccessIsCheckedAndOnlyBoundControlsHaveRegisters) {
    std::shared_ptr<gdx::cls_VIDevice> d;
    ASSERT_NO_FATAL_FAILURE(LoadTank1(d));
    gdx::o_ActiveDevice() = d;
    QWidget form;
    auto* span = Box(form, "ctx_txtSpan", "Gauge-Span");
    auto* check = new hv::widgetpack::ctx_GDXCheckBox(&form);
    check->InitProperties();
    check->setObjectName("ctx_chkTemp");
    check->setProperty("DeviceTag", "Gauge-Config.Temperature on");
    QObject plain(&form);
    plain.setObjectName("ctx_txtPlain");  // a bound name without a register's members
    QWidget unbound(&form);
    unbound.setObjectName("txt_Free");

    // First access attaches the register, described from the active device.
    EXPECT_EQ(b::Reg(span).Definition().maximum, 65535.0);
    EXPECT_EQ(b::Reg(check).Definition().type, "Bitfield");
    // The same address twice shows that the second access finds the register made by the first.
    EXPECT_EQ(&b::Reg(span), &b::Reg(span));
    // A bound name without the members, a name that is not bound and a null pointer must each end
    // in error 438, VB's number for an unsupported property or method.
    for (QObject* c : std::initializer_list<QObject*>{&plain, &unbound, nullptr}) {
        try {
            b::Reg(c);
            ADD_FAILURE() << "a register for " << (c ? c->objectName().toStdString() : "null");
        } catch (const gdx::GdxError& e) {
            EXPECT_EQ(e.Number(), 438);
        }
    }
    // A page that changes the tag gets the other register's description.
    span->setProperty("DeviceTag", "Gauge-Damping");
    EXPECT_EQ(b::Reg(span).Definition().maximum, 600.0);

    // The forms' own dynamic properties go by name; a misspelt name is refused.
    b::Set(&unbound, "Tag", "APPID_X");
    b::Set(&unbound, "Index", 3);
    EXPECT_EQ(b::Get(&unbound, "Tag").toString(), "APPID_X");
    EXPECT_EQ(b::Get(&unbound, "Index").toInt(), 3);
    // PictureTag is an accepted name that has no value on this control, so the result is an
    // invalid variant and not an error.
    EXPECT_FALSE(b::Get(span, "PictureTag").isValid());
    struct Case {
        QObject* c;
        const char* name;
    };
    // Qt's setProperty would quietly create a dynamic property under a misspelt name, so Get and
    // Set both have to refuse it first.
    for (const Case& k : {Case{&unbound, "Tga"}, Case{span, "DeviceTga"}, Case{&unbound, "Indx"}}) {
        EXPECT_THROW(b::Get(k.c, k.name), gdx::GdxError) << k.name;
        try {
            b::Set(k.c, k.name, 1);
            ADD_FAILURE() << k.name;
        } catch (const gdx::GdxError& e) {
            EXPECT_EQ(e.Number(), 438);
        }
        EXPECT_FALSE(k.c->property(k.name).isValid());  // no property was made
    }
}

// gdx's code sets the register; the control shows it, and the store writes what it shows.
TEST_F(BindingOffline, TheControlShowsWhatIsSetOnItsRegister) {
    std::shared_ptr<gdx::cls_VIDevice> d;
    ASSERT_NO_FATAL_FAILURE(LoadTank1(d));
    gdx::o_ActiveDevice() = d;
    QWidget form;
    auto* damping = Box(form, "ctx_txtDamping", "Gauge-Damping");
    b::gs_LoadSmartControls(&form);
    std::vector<b::MultiControlTag> tags;
    b::gs_ReadSmartControls({damping}, {}, tags);
    BoundRegister& r = b::Reg(damping);
    // The 10 read here is what ClearModified must bring back later.
    ASSERT_EQ(r.DeviceValue(), QVariant(10.0));

    // One call has to reach the box's text, its modified flag and the form's modified state.
    r.SetModifiedValue(25);
    EXPECT_EQ(damping->findChild<QLineEdit*>("txt_TextBox")->text(), "25");
    EXPECT_TRUE(damping->DataModified());
    EXPECT_TRUE(b::gfb_IsFormDataModified(&form));
    ExpectAgree(damping);

    r.ClearModified();
    EXPECT_EQ(damping->findChild<QLineEdit*>("txt_TextBox")->text(), "10");
    EXPECT_FALSE(damping->DataModified());
    EXPECT_FALSE(b::gfb_IsFormDataModified(&form));

    r.SetFailed("no answer", 24);
    EXPECT_TRUE(damping->property("CFail").toBool());
    EXPECT_EQ(damping->property("MsgCfail").toString(), "no answer");
    r.SetFailed(false);
    r.SetWaiting(true);
    EXPECT_FALSE(damping->property("CFail").toBool());
    EXPECT_TRUE(damping->property("WaitingForData").toBool());
    ExpectAgree(damping);
}

}  // namespace
