// The guided-wave pages' fixture: loopgate with the simulated HART transmitter answering as a
// Vorn ("vrn") device on the description the suite ships for its version, as the session's
// active device.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <cstring>

#include "gdx/core/ui/msgbox.h"
#include "gdx/model/tests/model_fixture.h"
#include "platform/forms/wait.h"

#pragma GCC visibility push(hidden)

namespace gdx_guided_test {

using gdx::Ctx;
using gdx_test::Variant;
namespace fs = std::filesystem;

class GuidedPage : public gdx_test::ModelEndToEnd {
protected:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "gdx_pages_guidedadv_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
        ModelEndToEnd::SetUp();
        Ctx().Shell.MsgBox = [this](const std::string& text, std::int32_t style,
                                    const std::string&) {
            questions.push_back(text);
            styles.push_back(style);
            if (answers.empty()) return gdx::kAnswerNo;
            const std::int32_t a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
    }
    void TearDown() override {
        if (page) delete page.data();
        gdx::o_ActiveDevice().reset();
        ModelEndToEnd::TearDown();
    }
    // The Vorn transmitter of the given version on the description the suite ships for it,
    // connected (or not) and active, with all three device options.
    void StartVorn(bool online = true) {
        ASSERT_NO_FATAL_FAILURE(StartShipped("vrn", version, online));
        d->SetVaporCompensationAvailable(true);
        d->SetDiagnosticsSuiteAvailable(true);
        d->SetHighLevelSupervisionAvailable(true);
    }
    // The mask of a named bit of a register (1 input, 0 holding), by the description.
    int Bit(const char* reg, const char* entry, std::int32_t kind = 0) {
        std::string name = entry;
        const int index = d->fi_GetBitIndex(reg, kind, name);
        EXPECT_GE(index, 0) << reg << "." << entry;
        return index >= 0 ? 1 << index : 0;
    }
    // A named command's code, by the description.
    LONG Code(const char* command) {
        hv::SafeArray data, types;
        EXPECT_EQ(d->SMDevice()->GetDeviceCommand(hv::Bstr(std::string_view(command)).Get(),
                                                  data.Put(), types.Put()),
                  S_OK)
            << command;
        LONG k = 0;
        hv::Bstr code;
        if (data.Get()) SafeArrayGetElement(data.Get(), &k, code.Put());
        return code.Get() ? std::stol(code.ToString()) : -1;
    }
    template <class Page>
    Page* Open() {
        auto* p = new Page;
        page = p;
        p->Form_Load();
        p->show();
        for (const auto& b : boxes) ADD_FAILURE() << "box: " << b;
        return p;
    }
    bool Until(const std::function<bool()>& done) {
        const auto doneOrDeleted = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        };
        return hv::forms::WaitFor(doneOrDeleted, std::chrono::seconds(60), nullptr) ==
               hv::forms::WaitResult::Done;
    }
    std::string Value(const char* kind, const char* name) {
        return sim->Command(std::string("value ") + kind + " " + name);
    }
    void SetValue(const char* kind, const char* name, double v) {
        ASSERT_EQ(
            sim->Command(std::string("setvalue ") + kind + " " + name + " " + std::to_string(v)),
            "ok\n");
    }
    static std::string Lower(std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    std::string version = "2E0";
    QPointer<QWidget> page;
    std::vector<std::string> questions;
    std::vector<std::int32_t> styles, answers;
};

}  // namespace gdx_guided_test

#pragma GCC visibility pop
