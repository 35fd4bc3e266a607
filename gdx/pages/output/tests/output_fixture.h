// The output page's fixture: loopgate with the simulated HART transmitter on the description
// the suite ships for its family and version, as the session's active device.
#pragma once

#include "gdx/core/ui/tests/support.h"
#include "gdx/pages/output/calibrateaout.h"
#include "gdx/pages/output/factorysettings.h"
#include "gdx/pages/output/looptest.h"
#include "gdx/pages/output/output.h"
#include "gdx/pages/output/uploadcry.h"
#include "gdx/pages/tests/general_fixture.h"

#pragma GCC visibility push(hidden)

namespace gdx_output_test {

class OutputPage : public gdx_pages_test::GeneralPage {
protected:
    OutputPage() { version = "2B8"; }
    void TearDown() override {
        if (out) delete out.data();
        if (auto* test = gdx::pages::frm_LoopTest::Open()) delete test;
        GeneralPage::TearDown();
    }
    // The transmitter (a YSL of the demonstration's version unless the test says otherwise) on
    // its shipped description, connected when `online`, and active; its output 1 at 12.5 mA.
    void StartOutputs(bool online = true) {
        ASSERT_NO_FATAL_FAILURE(StartShipped(type, version, online));
        ASSERT_EQ(sim->Command("setvalue ireg AOutInfo-Current 12.5"), "ok\n");
    }
    void OpenOutput() {
        out = new gdx::pages::frm_Output;
        out->Form_Load();
        out->show();
    }
    QPointer<gdx::pages::frm_Output> out;
};

}  // namespace gdx_output_test

#pragma GCC visibility pop
