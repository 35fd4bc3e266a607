// The fixture of the shell's window tests: the widget application, a staged root with the
// device model of gdx/model, and the main window loaded over the listed devices.
#pragma once

#include <QApplication>
#include <QMessageBox>

#include <functional>
#include <memory>

#include "gdx/core/ui/tests/support.h"
#include "gdx/model/tests/model_fixture.h"
#include "gdx/shell/mdi_gdx.h"

#pragma GCC visibility push(hidden)

namespace gdx_test {

// Windows need the widget application, made before the model's fixture would make a plain one.
inline void MakeApplication() {
    static int argc = 1;
    static char name[] = "gdx_shell_test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

class Shell : public Model {
protected:
    void SetUp() override {
        MakeApplication();
        Model::SetUp();
    }
    void TearDown() override {
        window.reset();
        Model::TearDown();
    }
    // The session with the listed devices, and the main window loaded over it.
    void Load(const std::vector<std::string>& devices) {
        for (const auto& d : devices) Device(d);
        Servers({});
        gdx::SetSession(std::move(user));
        window = std::make_unique<gdx::Mdi_GDX>();
        window->MDIForm_Load();
    }
    // Answers each question box with `answer` and records the box texts.
    static std::function<void(QWidget*)> Answer(QMessageBox::StandardButton answer) {
        return [answer](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                if (QAbstractButton* b = box->button(answer))
                    b->click();
                else
                    box->button(QMessageBox::Ok)->click();
            } else {
                // Queued: a box the window shows as it closes is answered by the next tick.
                QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
            }
        };
    }
    std::unique_ptr<gdx::Mdi_GDX> window;
};

}  // namespace gdx_test

#pragma GCC visibility pop
