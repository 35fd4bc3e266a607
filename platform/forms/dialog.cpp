/*
 * Builds named, tagged dialogs and ties a control's change signal to a plain callback. Names go to
 * objectName and language keys to the dynamic property "Tag", for the dialog and its controls
 * alike. OnClick picks the signal by the control's type, and FitWindowTitle takes its width from
 * TitleWidth.
 */
#include "platform/forms/dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QListWidget>
#include <algorithm>

#include "platform/forms/msgbox.h"

namespace hv::forms {

FormDialog::FormDialog(const QString& formName, const QString& tag, QWidget* owner)
    : QDialog(owner) {
    setObjectName(formName);
    setProperty("Tag", tag);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

void FormDialog::Name(QWidget* w, const QString& name, const QString& tag) {
    w->setObjectName(name);
    w->setProperty("Tag", tag);
}

// The control is also the context of the connection, so the callback ends with it. A widget of
// another type is left unconnected.
void OnClick(QWidget* control, std::function<void()> click) {
    if (auto* b = qobject_cast<QAbstractButton*>(control)) {
        // toggled fires for code and user changes alike; a plain button has only clicked.
        if (b->isCheckable())
            QObject::connect(b, &QAbstractButton::toggled, b, [click](bool) { click(); });
        else
            QObject::connect(b, &QAbstractButton::clicked, b, [click] { click(); });
    } else if (auto* c = qobject_cast<QComboBox*>(control)) {
        QObject::connect(c, &QComboBox::currentIndexChanged, c, [click](int) { click(); });
    } else if (auto* l = qobject_cast<QListWidget*>(control)) {
        QObject::connect(l, &QListWidget::currentRowChanged, l, [click](int) { click(); });
    }
}

void FitWindowTitle(QWidget* window) {
    // The minimum only grows: with 300 already set, a title needing 260 leaves 300.
    window->setMinimumWidth(std::max(window->minimumWidth(), TitleWidth(window)));
}

}  // namespace hv::forms
