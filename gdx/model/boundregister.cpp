/*
 * Builds a register's definition from the device description and keeps the live state that a page
 * shows for it. The setters that can move the quality take Quality() before they write, and
 * MarksMayChange then compares and emits only what differs. TookStore and ReportPredatesStore work
 * as a pair that lets a caller drop a report older than the last store. The refusal mark depends
 * on the modified value and goes when that is cleared.
 */
#include "gdx/model/boundregister.h"

#include "gdx/core/context.h"
#include "gdx/model/videvice.h"
#include "platform/forms/units.h"

namespace gdx {

RegisterDefinition DescribeRegister(cls_VIDevice& device, const std::string& tag,
                                    RegisterKind kind) {
    // The lookups below may set the global error, so it is kept here and put back at the end.
    const std::int32_t lastError = Ctx().gl_LastError;
    RegisterDefinition def;
    def.tag = tag;
    def.kind = kind;
    const std::int32_t code = KindCode(kind);
    const size_t dot = tag.find('.');
    // Without a dot, find gives npos and substr returns the whole tag; "A.B" gives the base "A",
    // under which type, unit and limits are looked up.
    const std::string base = tag.substr(0, dot);
    def.found = !tag.empty() && !device.fb_GetDeviceTagStatus(base, code);
    // "register.entry": a bit of a bit field or a value of an enumeration.
    if (def.found && dot != std::string::npos)
        def.found = device.fl_GetEntryValue(tag, code).found ||
                    device.fl_GetLabelEntryValue(tag, code).found;
    if (def.found) {
        def.type = device.fc_GetRegisterType(base, code);
        const RegisterDefaults d = device.ft_GetDefaultValues(base, code);
        def.unit = d.unit;
        if (const auto* unit = hv::forms::units::Find(d.unit)) def.unitCategory = unit->type;
        // Input rows of a description carry no limits.
        if (kind == RegisterKind::Holding && d.hasMinimum) def.minimum = d.minimum;
        if (kind == RegisterKind::Holding && d.hasMaximum) def.maximum = d.maximum;
    }
    Ctx().gl_LastError = lastError;
    return def;
}

BoundRegister::BoundRegister(RegisterDefinition definition, QObject* parent)
    : QObject(parent), m_def(std::move(definition)) {}

void BoundRegister::Redefine(RegisterDefinition definition) {
    m_def = std::move(definition);
}

BoundRegister::State BoundRegister::Quality() const {
    // The order of the tests is the precedence: a register both failed and waiting is Failed, and
    // it shows Waiting only once the failure mark is cleared.
    if (m_failed) return State::Failed;
    if (m_waiting) return State::Waiting;
    if (m_noData || m_quality == 0 || !m_device.isValid()) return State::NoData;
    return State::Good;
}

void BoundRegister::MarksMayChange(State before, bool changed) {
    const State now = Quality();
    if (now != before) emit qualityChanged(now);
    if (changed) emit marksChanged();
}

void BoundRegister::SetDeviceValue(const QVariant& value, std::int32_t quality) {
    const State before = Quality();
    m_quality = quality;
    // QVariant can call an int 1 and a double 1.0 equal, so the type is compared too and a change
    // of type alone is still announced.
    const bool changed = value != m_device || value.typeId() != m_device.typeId();
    m_device = value;
    if (changed) emit deviceValueChanged(m_device);
    MarksMayChange(before, false);
}

void BoundRegister::SetFailed(const std::string& text, std::int32_t quality) {
    const State before = Quality();
    // A second failure with another text leaves the quality at Failed but still emits
    // marksChanged, so views can refresh the reason.
    const bool changed = !m_failed || text != m_failure;
    m_quality = quality;
    m_failure = text;
    m_failed = true;
    MarksMayChange(before, changed);
}

void BoundRegister::SetFailed(bool failed) {
    const State before = Quality();
    const bool changed = failed != m_failed;
    m_failed = failed;
    MarksMayChange(before, changed);
}

void BoundRegister::SetFailureText(const std::string& text) {
    const bool changed = text != m_failure;
    m_failure = text;
    if (changed) emit marksChanged();
}

void BoundRegister::SetWaiting(bool waiting) {
    const State before = Quality();
    const bool changed = waiting != m_waiting;
    m_waiting = waiting;
    MarksMayChange(before, changed);
}

void BoundRegister::SetDataNotAvailable(bool noData) {
    const State before = Quality();
    const bool changed = noData != m_noData;
    m_noData = noData;
    MarksMayChange(before, changed);
}

void BoundRegister::TookStore(const QVariant& value, const QVariant& before) {
    // When the store changed nothing, an old report cannot be told from a new one, so no earlier
    // value is remembered and no report is held back.
    m_beforeStore = SameValue(value, before) ? QVariant() : before;
    m_storeSettles = std::chrono::steady_clock::now() + kStoreSettles;
    SetDeviceValue(value);
}

bool BoundRegister::ReportPredatesStore(const QVariant& value) {
    if (!m_beforeStore.isValid()) return false;
    // After a store of 7 over 5, a report of 5 within the window counts as old; a 7 or a 9 ends
    // the wait, and a later 5 is then taken as news.
    if (std::chrono::steady_clock::now() < m_storeSettles && SameValue(value, m_beforeStore))
        return true;
    // The store's own value, another one or a late report: the store has settled.
    m_beforeStore = QVariant();
    return false;
}

bool BoundRegister::SameValue(const QVariant& a, const QVariant& b) {
    if (!a.isValid() || !b.isValid()) return a.isValid() == b.isValid();
    bool na = false, nb = false;
    const double x = a.toDouble(&na), y = b.toDouble(&nb);
    if (na && nb) return x == y;
    return a.toString() == b.toString();
}

void BoundRegister::SetRefused(bool refused, const std::string& why) {
    // A refusal without an unstored value is turned into no refusal, which is why SetModifiedValue
    // assigns the value before it calls this.
    refused = refused && Modified();
    const std::string text = refused ? why : std::string();
    if (refused == m_refused && text == m_refusal) return;
    m_refused = refused;
    m_refusal = text;
    emit marksChanged();
}

void BoundRegister::SetModifiedValue(const QVariant& value) {
    const bool was = Modified();
    const bool changed = value != m_modified || value.typeId() != m_modified.typeId();
    m_modified = value;
    if (!Modified()) SetRefused(false);
    if (was != Modified()) emit modifiedChanged(Modified());
    if (changed) emit modifiedValueChanged(m_modified);
}

}  // namespace gdx
