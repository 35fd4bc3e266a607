// One register of the active device as a page shows it: what the description says of it (tag,
// kind, type, unit, limits) and its live state (the device's value, the user's unstored value,
// the state of the last read or store and its failure text). The read groups and stores feed it;
// the controls that show it are its views. UI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "gdx/core/registerkind.h"

#pragma GCC visibility push(hidden)

namespace gdx {

class cls_VIDevice;

// What the device's description says of a register.
struct RegisterDefinition {
    std::string tag;
    RegisterKind kind = RegisterKind::Holding;
    std::string type;                // the description's type ("WORD", "FLOAT", …); "" unknown
    std::int32_t unit = -999;        // the unit code, -999 where the description has none
    std::int32_t unitCategory = -1;  // the unit's type (0 length, 1 velocity, …), -1 none
    std::optional<double> minimum;   // open where the description gives none
    std::optional<double> maximum;
    bool found = false;  // the description lists the tag
};

// The definition of a tag from the device's description (found false when it lacks the tag).
// A "register.entry" tag (a bit or a value of an enumeration) takes its register's type and
// unit. Leaves the program's last error as it was.
RegisterDefinition DescribeRegister(cls_VIDevice& device, const std::string& tag,
                                    RegisterKind kind);

class BoundRegister : public QObject {
    Q_OBJECT
public:
    enum class State {
        NoData,   // nothing read yet, or the device had no value
        Waiting,  // a read or store is under way
        Good,     // the device's value is current
        Failed,   // the last read or store failed (FailureText says why)
    };

    explicit BoundRegister(RegisterDefinition definition, QObject* parent = nullptr);

    const RegisterDefinition& Definition() const { return m_def; }
    const std::string& Tag() const { return m_def.tag; }
    RegisterKind Kind() const { return m_def.kind; }
    bool Writable() const { return m_def.kind == RegisterKind::Holding; }
    // A newer description (the device identified again) keeps the live state.
    void Redefine(RegisterDefinition definition);

    // The device's value as read last; invalid before the first read.
    const QVariant& DeviceValue() const { return m_device; }
    // The value the user entered and has not stored; invalid when there is none.
    const QVariant& ModifiedValue() const { return m_modified; }
    bool Modified() const { return m_modified.isValid(); }
    // What a view shows: the modified value, else the device's.
    const QVariant& Value() const { return Modified() ? m_modified : m_device; }

    // Failed over Waiting over NoData over Good: a failure stays shown while a new read waits,
    // and a value no read has answered yet is no data.
    State Quality() const;
    bool Failed() const { return m_failed; }
    bool Waiting() const { return m_waiting; }
    bool DataNotAvailable() const { return m_noData; }
    // The quality of the last read (masked as the binding masks it); 0 before one answered.
    std::int32_t QualityCode() const { return m_quality; }
    const std::string& FailureText() const { return m_failure; }

    // A read answered with a good quality. The marks below are set apart, as a read sets them.
    void SetDeviceValue(const QVariant& value, std::int32_t quality = 192);
    // A value that no read answered (a view shown another value by its page): the quality
    // stays that of the last read.
    void ShowDeviceValue(const QVariant& value) { SetDeviceValue(value, m_quality); }
    // A read or store failed: the last value stays, the text says why.
    void SetFailed(const std::string& text, std::int32_t quality = 0);
    // The failure mark alone (a store or read that failed without a text of its own).
    void SetFailed(bool failed);
    void SetFailureText(const std::string& text);
    void SetWaiting(bool waiting);
    void SetDataNotAvailable(bool noData);
    // The user's entry refused by its control (out of limits, not a number, too long), with
    // the reason the control gives. Only a change can be refused: clearing the change (a store
    // taken, Undo Edit, a new device value) clears the refusal.
    bool Refused() const { return m_refused; }
    const std::string& RefusalText() const { return m_refusal; }
    void SetRefused(bool refused, const std::string& why = {});
    // The user's entry; an invalid value clears the change and its refusal.
    void SetModifiedValue(const QVariant& value);
    void ClearModified() { SetModifiedValue(QVariant()); }

    // The device took `value` in a store over `before`. A read group reports a change up to a
    // poll later: until a report of `value` confirms the store (or kStoreSettles has passed),
    // a report of `before` was read before the write landed.
    void TookStore(const QVariant& value, const QVariant& before);
    static constexpr std::chrono::seconds kStoreSettles{10};
    // Whether a read group's report of `value` was read before the last store landed.
    bool ReportPredatesStore(const QVariant& value);
    // Equal as the device's values: numbers by value whatever their type, else as texts.
    static bool SameValue(const QVariant& a, const QVariant& b);

signals:
    void deviceValueChanged(const QVariant& value);
    // Whether there is an unstored value; modifiedValueChanged for every new one (invalid when
    // the change is cleared).
    void modifiedChanged(bool modified);
    void modifiedValueChanged(const QVariant& value);
    void qualityChanged(gdx::BoundRegister::State state);
    // Any of the marks (failed, waiting, no data, refused) or their texts changed.
    void marksChanged();

private:
    // Emits qualityChanged and marksChanged as the change of a mark asks.
    void MarksMayChange(State before, bool changed);

    RegisterDefinition m_def;
    QVariant m_device;
    QVariant m_modified;
    bool m_failed = false;
    bool m_waiting = false;
    bool m_noData = false;
    bool m_refused = false;
    std::string m_refusal;
    std::int32_t m_quality = 0;
    std::string m_failure;
    // The value a store replaced while its report is outstanding, and until when it is.
    QVariant m_beforeStore;
    std::chrono::steady_clock::time_point m_storeSettles{};
};

}  // namespace gdx

#pragma GCC visibility pop
