/*
 * Attaches a typed record to a widget as a named child object and wraps the Tab part of Qt's focus
 * policy. Writing creates the record, reading does not.
 */
#include "gdx/core/ui/attributes.h"

#include <QObject>
#include <QWidget>

namespace gdx {

namespace {

// The record rides on a child of the widget, so it ends with the widget.
class AttributeHolder : public QObject {
public:
    explicit AttributeHolder(QWidget* owner) : QObject(owner) { setObjectName(kName); }
    static constexpr const char* kName = "_gdx_attributes";
    FormAttributes attributes;
};

AttributeHolder* HolderOf(const QWidget* w) {
    if (!w) return nullptr;
    for (QObject* c : w->children())
        if (c->objectName() == AttributeHolder::kName)
            if (auto* h = dynamic_cast<AttributeHolder*>(c)) return h;
    return nullptr;
}

}  // namespace

// Needs a widget, which owns the new holder; the reference is good for as long as the widget
// lives.
FormAttributes& AttributesOf(QWidget* w) {
    AttributeHolder* h = HolderOf(w);
    if (!h) h = new AttributeHolder(w);
    return h->attributes;
}

const FormAttributes& ReadAttributes(const QWidget* w) {
    static const FormAttributes kNone;
    const AttributeHolder* h = HolderOf(w);
    return h ? h->attributes : kNone;
}

bool TabStop(const QWidget* w) {
    return w && (w->focusPolicy() & Qt::TabFocus);
}

void SetTabStop(QWidget* w, bool stop) {
    const Qt::FocusPolicy p = w->focusPolicy();
    // A policy that already includes Tab is left alone, so a wider one such as wheel focus is not
    // narrowed.
    if (stop && !(p & Qt::TabFocus)) w->setFocusPolicy(Qt::StrongFocus);
    if (!stop && (p & Qt::TabFocus)) w->setFocusPolicy(Qt::ClickFocus);
}

}  // namespace gdx
