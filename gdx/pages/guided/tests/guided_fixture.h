// The guided forms' fixture: loopgate with the simulated HART transmitter of the guided-wave
// family on the description the suite ships for its version, as the session's active device,
// with the pictures the suite ships.
#pragma once

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <functional>
#include <sstream>

#include "controls/widgetpack/textbox.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/tests/model_fixture.h"
#include "platform/forms/wait.h"

#pragma GCC visibility push(hidden)

namespace gdx_guided_test {

using gdx::Ctx;
using gdx_test::Variant;
namespace fs = std::filesystem;

class GuidedDevice : public gdx_test::ModelEndToEnd {
protected:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "gdx_guided_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
        ModelEndToEnd::SetUp();
        Ctx().Shell.MsgBox = [this](const std::string& text, std::int32_t, const std::string&) {
            questions.push_back(text);
            return answer;
        };
        // The pictures the suite ships, where the installation has them.
        const fs::path install = hv::testing::BuildDir() / "bin";
        ASSERT_TRUE(fs::exists(install / "images" / "Vorn_DeviceDisplayLevel.jpg"));
        Ctx().o_AppSettings->InstallDirPath(install.string());
    }
    void TearDown() override {
        gdx::o_ActiveDevice().reset();
        ModelEndToEnd::TearDown();
    }
    // The transmitter of `family` (by default the guided-wave one) on the description the
    // suite ships for its version, connected (or not) and active.
    void StartTransmitter(bool online = true) {
        ASSERT_NO_FATAL_FAILURE(StartShipped(family, version, online));
    }
    // A named command's code, by the description.
    double Code(const char* command) {
        hv::SafeArray data, types;
        EXPECT_EQ(d->SMDevice()->GetDeviceCommand(hv::Bstr(std::string_view(command)).Get(),
                                                  data.Put(), types.Put()),
                  S_OK)
            << command;
        LONG k = 0;
        hv::Bstr code;
        if (data.Get()) SafeArrayGetElement(data.Get(), &k, code.Put());
        return code.Get() ? std::stod(code.ToString()) : -1;
    }
    // The mask of a named bit of a holding register, by the description.
    int Bit(const char* reg, const char* entry) {
        std::string name = entry;
        const int index = d->fi_GetBitIndex(reg, 0, name);
        EXPECT_GE(index, 0) << reg << "." << entry;
        return index >= 0 ? 1 << index : 0;
    }
    void SetValue(const char* kind, const char* identifier, double value) {
        std::ostringstream c;
        c << "setvalue " << kind << " " << identifier << " " << value;
        const std::string answer = sim->Command(c.str());
        ASSERT_EQ(answer.rfind("ok", 0), 0u) << c.str() << ": " << answer;
    }
    double Value(const char* kind, const char* identifier) {
        std::istringstream in(sim->Command(std::string("value ") + kind + " " + identifier));
        std::string ok;
        double v = -1;
        in >> ok >> v;
        return v;
    }
    // The command registers as the transmitter's description types them.
    std::vector<double> Commands() {
        std::vector<double> words;
        for (LONG w : CommandRegisters()) words.push_back(double(std::uint32_t(w)));
        return words;
    }
    bool Until(const std::function<bool()>& done) {
        const auto doneOrDeleted = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        };
        return hv::forms::WaitFor(doneOrDeleted, std::chrono::seconds(60), nullptr) ==
               hv::forms::WaitResult::Done;
    }
    static QVariant DeviceValue(QWidget* form, const char* control) {
        QObject* c = form->findChild<QObject*>(control);
        return c ? c->property("DeviceValue") : QVariant();
    }
    static void Type(hv::widgetpack::ctx_GDXTextBox* c, const QString& text) {
        QLineEdit* e = c->findChild<QLineEdit*>("txt_TextBox");
        e->selectAll();
        QTest::keyClicks(e, text);
        c->s_ForceOutputValueUpdate();
    }

    // A Vorn between the probe impedance (2A2) and the level supervision (2E0).
    std::string family = "vrn", version = "2A2";
    std::vector<std::string> questions;
    std::int32_t answer = gdx::kAnswerNo;
};

}  // namespace gdx_guided_test

#pragma GCC visibility pop
