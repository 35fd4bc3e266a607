// The binding's tie between a bound control and its register (internal to gdx/binding): a child
// of the control that owns the register. The control is the register's view: what gdx's code
// sets on the register (a modified value, a mark) the control shows, and what the control shows
// by its own means (the user's edit, a property set by name) the register takes, on the
// control's change signals and whenever the register is reached.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include "gdx/model/boundregister.h"

#pragma GCC visibility push(hidden)

namespace gdx::binding {

class RegisterLink : public QObject {
    Q_OBJECT
public:
    RegisterLink(QObject* control, RegisterDefinition definition);

    BoundRegister& Register() { return m_register; }
    // The control's tag, kind and state into the register; a changed tag or kind is described
    // again from the active device.
    Q_INVOKABLE void Sync();

    // While it lives, a change of the register is one the control already shows.
    class Mirroring {
    public:
        explicit Mirroring(RegisterLink& l) : m_link(l), m_was(l.m_mirroring) {
            l.m_mirroring = true;
        }
        ~Mirroring() { m_link.m_mirroring = m_was; }
        Mirroring(const Mirroring&) = delete;
        Mirroring& operator=(const Mirroring&) = delete;

    private:
        RegisterLink& m_link;
        bool m_was;
    };

private:
    QVariant Property(const char* name) const;
    QString RefusalReason() const;
    void ShowDevice(const QVariant& v);
    void ShowModified(const QVariant& v);
    void ShowMarks();
    // Runs a change of the register on the control, then takes what the control made of it.
    template <class F>
    void Apply(F f);
    QObject* m_control;
    BoundRegister m_register;
    bool m_mirroring = false;
    bool m_applying = false;
};

// The control's link, or nothing for an object that is not a bound control.
RegisterLink* LinkOf(QObject* control, bool create);
// The definition of a control's register from the active device (tag and kind alone without
// one).
RegisterDefinition DefinitionOf(const std::string& tag, RegisterKind kind);

// The binding's writes of a control's state: the control, then its register with what only the
// binding knows (the read's quality, the failure's text).
void ShowValue(QObject* c, const QVariant& v, std::int32_t quality = 192);
// The control's stored change as the device's value now (BoundRegister::TookStore).
void ShowStored(QObject* c);
// The same for a control of a record: the record's value, stored over `before`.
void ShowStored(QObject* c, const QVariant& value, const QVariant& before);
void ShowFailed(QObject* c, bool failed);
void ShowFailure(QObject* c, const QString& text, std::int32_t quality = 0);
void ShowWaiting(QObject* c, bool waiting);
void ShowNoData(QObject* c, bool noData);

}  // namespace gdx::binding

#pragma GCC visibility pop
