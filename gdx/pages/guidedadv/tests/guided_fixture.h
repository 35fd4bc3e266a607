// The guided-wave pages' fixture: loopgate with the simulated HART transmitter answering as a
// Vorn ("vrn") device on the description the suite ships for its version, as the session's
// active device.
#pragma once

#include <QPointer>

#include <cstring>

#include "gdx/pages/tests/page_fixture.h"

#pragma GCC visibility push(hidden)

namespace gdx_guided_test {

using gdx::Ctx;
using gdx_test::Variant;
namespace fs = std::filesystem;

class GuidedPage : public gdx_pages_test::PageEndToEnd {
protected:
    void TearDown() override {
        if (page) delete page.data();
        PageEndToEnd::TearDown();
    }
    // The Vorn transmitter of the given version on the description the suite ships for it,
    // connected (or not) and active, with all three device options.
    void StartVorn(bool online = true) {
        ASSERT_NO_FATAL_FAILURE(StartShipped("vrn", version, online));
        d->SetVaporCompensationAvailable(true);
        d->SetDiagnosticsSuiteAvailable(true);
        d->SetHighLevelSupervisionAvailable(true);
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
    static std::string Lower(std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    std::string version = "2E0";
    QPointer<QWidget> page;
};

}  // namespace gdx_guided_test

#pragma GCC visibility pop
