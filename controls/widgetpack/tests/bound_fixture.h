// What the bound controls' tests share: the message boxes the controls would show, the
// events they raise in order, and the host's late-bound writes.
#pragma once

#include <QLabel>
#include <QLocale>
#include <QMetaMethod>
#include <QObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "controls/widgetpack/frame.h"

namespace bound_test {

struct Shown {
    QString title, text;
    QMessageBox::Icon icon;
};
inline QList<Shown>& Boxes() {
    static QList<Shown> boxes;
    return boxes;
}
inline void RecordBox(QWidget*, const QString& title, const QString& text, QMessageBox::Icon icon) {
    Boxes().append({title, text, icon});
}

// Numbers in the C locale, and the message boxes recorded in Boxes() instead of shown.
inline void UseCLocaleAndRecordBoxes() {
    QLocale::setDefault(QLocale::c());
    hv::widgetpack::SetMessageBoxFunction(RecordBox);
}

// The keys of a saved bag, in the order they were written.
inline QStringList Keys(const hv::widgetpack::PropertyBag& bag) {
    QStringList keys;
    for (const auto& [key, value] : bag.Entries()) keys << key;
    return keys;
}

// A control as the host creates it anew.
template <class C>
std::unique_ptr<hv::widgetpack::ctx_BoundFrame> New() {
    auto c = std::make_unique<C>();
    c->InitProperties();
    return c;
}

// The names of the argument-free events a control raises, in the order raised.
class EventLog : public QObject {
    Q_OBJECT
public:
    explicit EventLog(QObject* control) {
        const QMetaObject* mo = control->metaObject();
        const QMetaMethod hit = metaObject()->method(metaObject()->indexOfSlot("Hit()"));
        for (int i = QWidget::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal && m.parameterCount() == 0)
                connect(control, m, this, hit);
        }
    }
    QStringList events;
    QStringList Take() {
        QStringList e = events;
        events.clear();
        return e;
    }

public slots:
    void Hit() {
        events << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name());
    }
};

inline QLabel* Icon(QWidget* c) {
    return c->findChild<QLabel*>("img_State");
}
inline int Picture(QWidget* c) {
    return Icon(c)->property("Picture").toInt();
}
inline bool IconShown(QWidget* c) {
    return !Icon(c)->isHidden();
}

// A late-bound write by the host; fails the test when the control refuses it.
inline bool Set(QObject* c, const char* name, const QVariant& v) {
    const int rc = hv::widgetpack::SetControlProperty(c, name, v);
    if (rc != 0) qWarning("set %s: %d", name, rc);
    return rc == 0;
}

inline void ClickIcon(QWidget* c) {
    QTest::mouseClick(Icon(c), Qt::LeftButton);
}

}  // namespace bound_test
