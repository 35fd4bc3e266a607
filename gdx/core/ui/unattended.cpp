#include "gdx/core/ui/unattended.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

#include "gdx/core/ui/msgbox.h"

namespace gdx {

namespace {

// The button a user pressing Enter would press: the one set as default, else the one the
// button box made default, else the first that accepts.
QAbstractButton* DefaultButton(QMessageBox* box) {
    if (QAbstractButton* b = box->defaultButton()) return b;
    for (QAbstractButton* b : box->buttons())
        if (auto* p = qobject_cast<QPushButton*>(b); p && p->isDefault()) return b;
    for (QAbstractButton* b : box->buttons()) {
        const auto role = box->buttonRole(b);
        if (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole) return b;
    }
    return box->escapeButton();
}

QString Plain(QString text) {
    return text.replace("\r\n", " ").replace('\n', ' ').replace('&', "");
}

}  // namespace

QString AnswerUnattended(QWidget* window) {
    QString line = "gdx unattended: \"" + Plain(window->windowTitle()) + "\": ";
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        line += Plain(box->text());
        if (!box->informativeText().isEmpty()) line += " " + Plain(box->informativeText());
        if (QAbstractButton* b = DefaultButton(box)) {
            line += " -> " + Plain(b->text());
            b->click();
        } else {
            line += " -> closed";
            box->reject();
        }
    } else if (auto* own = dynamic_cast<MsgBoxBase*>(window)) {
        // gdx's own boxes put the focus on the default button of their style.
        QStringList texts;
        for (const QLabel* l : own->findChildren<QLabel*>())
            if (!l->text().isEmpty() && l->isVisible()) texts << Plain(l->text());
        line += texts.join(" ");
        auto* b = qobject_cast<QPushButton*>(own->focusWidget());
        if (b && b->isVisible()) {
            line += " -> " + Plain(b->text());
            b->click();
        } else {
            line += " -> closed";
            own->reject();
        }
    } else {
        line += "closed";
        if (auto* d = qobject_cast<QDialog*>(window))
            d->reject();
        else
            window->close();
    }
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
    return line;
}

UnattendedAnswers::UnattendedAnswers() {
    // A timer runs in every nested event loop, the modal windows' own included.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        // A window that stays (a search stopping first) is told once and answered again.
        if (w == m_last) {
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
            return;
        }
        m_last = w;
        AnswerUnattended(w);
    });
    m_timer.start(50);
}

}  // namespace gdx
