// What the main window's tests share: the widget application, the main window loaded over a
// session of offline devices, and the simulated transmitter whose description gains the device
// status registers, connected as the session's active device under a main window.
#pragma once

#include <QApplication>
#include <QMessageBox>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gdx/core/ui/tests/support.h"
#include "gdx/model/tests/model_fixture.h"
#include "gdx/shell/mdi_gdx.h"

#pragma GCC visibility push(hidden)

namespace gdx_test {

// Windows need the widget application, made before the model's fixture would make a plain one.
using gdx::test::MakeApplication;

// The main window over a session of offline devices.
class ShellWindow : public Model {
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

// The explorer's and the Device menu's tests.
class Shell : public ShellWindow {};

class ShellTransmitter : public ModelEndToEnd {
protected:
    // statusEntry: the description's line of "Status-DeviceStatus"; extra: sections added.
    ShellTransmitter(std::string statusEntry, std::string extra)
        : m_statusEntry(std::move(statusEntry)), m_extra(std::move(extra)) {}
    void SetUp() override {
        MakeApplication();
        ModelEndToEnd::SetUp();
        std::string text = ReadAll(ini / "ysl2A0.ini");
        const std::string count = "IReg_Num=29";
        ASSERT_NE(text.find(count), std::string::npos);
        text.replace(text.find(count), count.size(),
                     "IREG_Entry29=0,Standard-DeviceStatus,2,SBT,,Standard-DeviceStatus\n" +
                         m_statusEntry + "\nIReg_Num=31");
        text +=
            "\n[IREG_SBT:Standard-DeviceStatus]\nSBT_Entry0=Level_Lost,0\n"
            "SBT_Entry1=Echo_Weak,1\nSBT_Entry2=Write_Protected,4\n" +
            m_extra;
        std::ofstream(ini / "ysl2A0.ini", std::ios::binary) << text;
    }
    void TearDown() override {
        window.reset();
        ModelEndToEnd::TearDown();
    }
    // The connected transmitter as the session's active device, and the main window.
    void StartActive() {
        Start();
        MakeActive(d);
        window = std::make_unique<gdx::Mdi_GDX>();
    }
    std::unique_ptr<gdx::Mdi_GDX> window;

private:
    std::string m_statusEntry, m_extra;
};

}  // namespace gdx_test

#pragma GCC visibility pop
