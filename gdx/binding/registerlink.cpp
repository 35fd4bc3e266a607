/*
 * Keeps a bound control and its BoundRegister in step in both directions, through one RegisterLink
 * that is a child of the control. The control's change signals run Sync, which copies its
 * properties into the register; the register's signals run ShowDevice, ShowModified and ShowMarks,
 * which write properties through Apply. Two flags break the loop: m_mirroring holds back Apply
 * while the register is being fed, and m_applying holds back Sync while properties are being
 * written. The free Show functions set the control first, then bring the register up to date and
 * add what no property carries, such as the quality.
 */
#include <QLineEdit>
#include <QMetaMethod>

#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/binding/registerlink.h"
#include "gdx/core/errors.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"

namespace gdx::binding {

namespace {

// The control's signals after which what it shows may have changed: its property announcements
// and the user's edits.
constexpr const char* kChangeSignals[] = {"PropertyChanged",
                                          "OutputValueChange",
                                          "DataModifiedSetTrue",
                                          "DataModifiedReset",
                                          "InvalidEntrySetTrue",
                                          "textChange",
                                          "ComboChange",
                                          "ComboClick",
                                          "CheckClick",
                                          "OptionClick",
                                          "ListClick",
                                          "sliderChange",
                                          "Change"};

// A control with a register's members; the page's lists may hold one under any name.
bool IsBoundControl(QObject* c) {
    return latebound::Takes(c, "DeviceTag");
}

std::string TagOf(QObject* c) {
    return S(Get(c, "DeviceTag").toString());
}

RegisterKind KindOf(QObject* c) {
    return latebound::Takes(c, "RegisterType") ? ToRegisterKind(Get(c, "RegisterType").toInt())
                                               : RegisterKind::Holding;
}

}  // namespace

// Without an active device the definition holds just the tag and the kind, with the other fields
// at their defaults.
RegisterDefinition DefinitionOf(const std::string& tag, RegisterKind kind) {
    if (const auto& d = o_ActiveDevice()) return DescribeRegister(*d, tag, kind);
    RegisterDefinition def;
    def.tag = tag;
    def.kind = kind;
    return def;
}

// The control owns the link as its QObject parent, so the link and its register end with the
// control.
RegisterLink::RegisterLink(QObject* control, RegisterDefinition definition)
    : QObject(control), m_control(control), m_register(std::move(definition), this) {
    const QMetaObject* mo = control->metaObject();
    // Signals are matched by name alone, so overloads with different parameters all connect; Sync
    // takes no arguments and therefore fits each of them.
    const QMetaMethod sync = metaObject()->method(metaObject()->indexOfMethod("Sync()"));
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() != QMetaMethod::Signal) continue;
        for (const char* name : kChangeSignals)
            if (m.name() == name) connect(control, m, this, sync);
    }
    // The first Sync runs before the register's signals are connected, so taking over the
    // control's present state writes nothing back to it.
    Sync();
    connect(&m_register, &BoundRegister::deviceValueChanged, this, &RegisterLink::ShowDevice);
    connect(&m_register, &BoundRegister::modifiedValueChanged, this, &RegisterLink::ShowModified);
    connect(&m_register, &BoundRegister::marksChanged, this, &RegisterLink::ShowMarks);
}

// Runs f with Sync held back, so the signals set off by a half-finished write are not read into
// the register. The closing Sync then picks up what the control made of the values. If f throws,
// the flag is cleared first, as otherwise Sync would stay blocked for good.
template <class F>
void RegisterLink::Apply(F f) {
    if (m_mirroring || m_applying) return;
    m_applying = true;
    try {
        f();
    } catch (...) {
        m_applying = false;
        throw;
    }
    m_applying = false;
    Sync();
}

void RegisterLink::ShowDevice(const QVariant& v) {
    Apply([&] { Set(m_control, "DeviceValue", v); });
}

// A new unstored value shows as if entered; a cleared one shows the device's value again.
void RegisterLink::ShowModified(const QVariant& v) {
    Apply([&] {
        if (v.isValid())
            Set(m_control, "ModifiedValue", v);
        else
            Set(m_control, "DeviceValue", Get(m_control, "DeviceValue"));
    });
}

void RegisterLink::ShowMarks() {
    Apply([&] {
        // Writes a mark only when it differs. A control lacking the property reads as false and is
        // left alone while the mark is clear.
        const auto flag = [&](const char* name, bool v) {
            if (Property(name).toBool() != v) Set(m_control, name, v);
        };
        if (m_register.Failed() && Property("MsgCfail").toString() != Q(m_register.FailureText()))
            Set(m_control, "MsgCfail", Q(m_register.FailureText()));
        flag("CFail", m_register.Failed());
        flag("WaitingForData", m_register.Waiting());
        flag("DataNotAvailable", m_register.DataNotAvailable());
    });
}

// A missing property gives an invalid QVariant, which Sync skips for the values and reads as false
// for the marks.
QVariant RegisterLink::Property(const char* name) const {
    return latebound::Takes(m_control, name) ? Get(m_control, name) : QVariant();
}

void RegisterLink::Sync() {
    if (m_applying) return;
    Mirroring m(*this);
    const std::string tag = TagOf(m_control);
    const RegisterKind kind = KindOf(m_control);
    // A changed tag or kind redefines the register before the values are read, so that they land
    // under the new definition.
    if (tag != m_register.Tag() || kind != m_register.Kind())
        m_register.Redefine(DefinitionOf(tag, kind));
    const QVariant device = Property("DeviceValue");
    if (device.isValid()) m_register.ShowDeviceValue(device);
    const QVariant modified = Property("DataModified");
    // With DataModified true and OutputValue 12 the modified value becomes 12; with it false, an
    // invalid QVariant clears it. A control without DataModified leaves it untouched.
    if (modified.isValid())
        m_register.SetModifiedValue(modified.toBool() ? Property("OutputValue") : QVariant());
    const bool failed = Property("CFail").toBool();
    if (failed) m_register.SetFailureText(S(Property("MsgCfail").toString()));
    m_register.SetFailed(failed);
    m_register.SetWaiting(Property("WaitingForData").toBool());
    m_register.SetDataNotAvailable(Property("DataNotAvailable").toBool());
    m_register.SetRefused(Property("InvalidEntry").toBool(), S(RefusalReason()));
}

// What the control says of a refused entry: the tip its entry shows.
QString RegisterLink::RefusalReason() const {
    const auto* entry = m_control->findChild<QLineEdit*>();
    return entry ? entry->toolTip() : QString();
}

RegisterLink* LinkOf(QObject* control, bool create) {
    if (!IsBoundControl(control)) return nullptr;
    // Direct children only: a bound control nested inside this one has a link of its own, which
    // must not be taken for this one's.
    if (auto* link = control->findChild<RegisterLink*>(QString(), Qt::FindDirectChildrenOnly))
        return link;
    if (!create) return nullptr;
    return new RegisterLink(control, DefinitionOf(TagOf(control), KindOf(control)));
}

BoundRegister& Reg(QObject* control) {
    RegisterLink* link = LinkOf(control, true);
    if (!link) throw NoMember(control, "Register");
    // Syncs on each access, so the caller also sees property changes that no connected signal
    // announced.
    link->Sync();
    return link->Register();
}

const BoundRegister& Reg(const QObject* control) {
    return Reg(const_cast<QObject*>(control));
}

void ShowValue(QObject* c, const QVariant& v, std::int32_t quality) {
    Set(c, "DeviceValue", v);
    if (RegisterLink* link = LinkOf(c, true)) {
        link->Sync();
        RegisterLink::Mirroring m(*link);
        // The register gets the value as read back from the control, not v itself, so both hold
        // the same form of it.
        link->Register().SetDeviceValue(Get(c, "DeviceValue"), quality);
    }
}

void ShowStored(QObject* c) {
    // With device value 10 and modified value 12, 12 is shown as the new device value and 10 is
    // passed on as the one before.
    ShowStored(c, Reg(c).ModifiedValue(), Reg(c).DeviceValue());
}

void ShowStored(QObject* c, const QVariant& value, const QVariant& before) {
    ShowValue(c, value);
    // ShowValue has already attached the link to a bound control, so null here means the object is
    // not one.
    if (RegisterLink* link = LinkOf(c, false)) {
        RegisterLink::Mirroring m(*link);
        link->Register().TookStore(link->Register().DeviceValue(), before);
    }
}

void ShowFailed(QObject* c, bool failed) {
    Set(c, "CFail", failed);
    if (RegisterLink* link = LinkOf(c, true)) link->Sync();
}

void ShowFailure(QObject* c, const QString& text, std::int32_t quality) {
    Set(c, "CFail", true);
    Set(c, "MsgCfail", text);
    if (RegisterLink* link = LinkOf(c, true)) {
        // Sync copies the flag and the text; the SetFailed call after it adds the quality.
        link->Sync();
        RegisterLink::Mirroring m(*link);
        link->Register().SetFailed(S(text), quality);
    }
}

void ShowWaiting(QObject* c, bool waiting) {
    Set(c, "WaitingForData", waiting);
    if (RegisterLink* link = LinkOf(c, true)) link->Sync();
}

void ShowNoData(QObject* c, bool noData) {
    Set(c, "DataNotAvailable", noData);
    if (RegisterLink* link = LinkOf(c, true)) link->Sync();
}

}  // namespace gdx::binding
