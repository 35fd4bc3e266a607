// The pages' common fixture: offscreen windows end to end with loopgate and the simulated
// transmitter, message boxes recorded and answered as the test says.
#pragma once

#include <QApplication>
#include <QTest>

#include <functional>

#include "controls/widgetpack/textbox.h"
#include "gdx/binding/tests/binding_fixture.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/model/tests/model_fixture.h"
#include "platform/forms/wait.h"

#pragma GCC visibility push(hidden)

namespace gdx_pages_test {

using gdx_test::TypeInto;

class PageEndToEnd : public gdx_test::ModelEndToEnd {
protected:
    void SetUp() override {
        gdx::test::MakeApplication();
        ModelEndToEnd::SetUp();
        gdx::Ctx().Shell.MsgBox = [this](const std::string& text, std::int32_t style,
                                         const std::string&) {
            questions.push_back(text);
            styles.push_back(style);
            if (answers.empty()) return answer;
            const std::int32_t a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
    }
    void TearDown() override {
        gdx::o_ActiveDevice().reset();
        ModelEndToEnd::TearDown();
    }
    bool Until(const std::function<bool()>& done) {
        // A closed page is deleted by the event loop, which the wait does not run.
        const auto doneOrDeleted = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        };
        return hv::forms::WaitFor(doneOrDeleted, std::chrono::seconds(60), nullptr) ==
               hv::forms::WaitResult::Done;
    }
    static void Type(hv::widgetpack::ctx_GDXTextBox* c, const QString& text) { TypeInto(c, text); }

    // The boxes' texts and styles as asked; each is answered by the next of `answers`, then
    // by `answer`.
    std::vector<std::string> questions;
    std::vector<std::int32_t> styles, answers;
    std::int32_t answer = gdx::kAnswerNo;
};

}  // namespace gdx_pages_test

#pragma GCC visibility pop
