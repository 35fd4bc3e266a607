// Test support of the gdx windows: modal boxes answered as they open, and a fresh context.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <vector>

#include "gdx/core/context.h"
#include "testing/file_dialog.h"

namespace gdx::test {

// The test program's offscreen application of widgets, made once.
inline void MakeApplication() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "gdx_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

using hv::testing::AnswerFileDialog;

// Answers every modal window that opens while it lives with `act` (default: records a message
// box's text and presses its first button).
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::function<void(QWidget*)> act = {}) : m_act(std::move(act)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) return;
            if (auto* box = qobject_cast<QMessageBox*>(w)) texts.push_back(box->text());
            if (m_act)
                m_act(w);
            else if (auto* box = qobject_cast<QMessageBox*>(w))
                box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click()
                                             : box->reject();
            else
                w->close();
        });
        m_timer.start(10);
    }
    std::vector<QString> texts;

private:
    std::function<void(QWidget*)> m_act;
    QTimer m_timer;
};

// Acts once on the modal window the next click opens (one other than `under`, a modal window
// already open) and keeps its class name; `fired` tells that the look was taken.
struct NextModal {
    QString opened;
    bool fired = false;
    void Arm(std::function<void(QWidget*)> act, const QWidget* under = nullptr) {
        opened.clear();
        fired = false;
        QTimer::singleShot(0, [this, act = std::move(act), under] {
            fired = true;
            if (QWidget* w = QApplication::activeModalWidget(); w && w != under) {
                opened = QString::fromUtf8(w->metaObject()->className());
                act(w);
            }
        });
    }
};

}  // namespace gdx::test
