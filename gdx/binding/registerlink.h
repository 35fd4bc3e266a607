// The binding's tie between a bound control and its register (internal to gdx/binding): a child
// of the control that owns the register and mirrors into it what the control shows, on the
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

private:
    QVariant Property(const char* name) const;
    QObject* m_control;
    BoundRegister m_register;
};

// The control's link, or nothing for an object that is not a bound control.
RegisterLink* LinkOf(QObject* control, bool create);
// The definition of a control's register from the active device (tag and kind alone without
// one).
RegisterDefinition DefinitionOf(const std::string& tag, RegisterKind kind);

// The binding's writes of a control's state: the control, then its register with what only the
// binding knows (the read's quality, the failure's text).
void ShowValue(QObject* c, const QVariant& v, std::int32_t quality = 192);
void ShowFailed(QObject* c, bool failed);
void ShowFailure(QObject* c, const QString& text, std::int32_t quality = 0);
void ShowWaiting(QObject* c, bool waiting);
void ShowNoData(QObject* c, bool noData);

}  // namespace gdx::binding

#pragma GCC visibility pop
