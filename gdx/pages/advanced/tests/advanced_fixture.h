// The advanced echo page's fixture: loopgate with the simulated HART transmitter on its shipped
// description, a YSL of version 2B8 unless the test says otherwise.
#pragma once

#include <QCheckBox>

#include "controls/widgetpack/checkbox.h"
#include "gdx/pages/advanced/advanced.h"
#include "gdx/pages/tests/general_fixture.h"

#pragma GCC visibility push(hidden)

namespace gdx_advanced_test {

using gdx::pages::Frm_Advanced;

class AdvancedPage : public gdx_pages_test::GeneralPage {
protected:
    void SetUp() override {
        GeneralPage::SetUp();
        version = "2B8";
    }
    void TearDown() override {
        if (adv) delete adv.data();
        GeneralPage::TearDown();
    }
    // The transmitter on its shipped description, with an odd median filter size, which the
    // page would correct.
    void Start(bool online = true) {
        ASSERT_NO_FATAL_FAILURE(StartShipped(type, version, online));
        SetValue("hreg", "Echo-MedFilterSize", 3);
    }
    void OpenAdvanced() {
        adv = new Frm_Advanced;
        adv->Form_Load();
        adv->show();
    }
    QWidget* W(const char* name) const { return adv->W(name); }
    QVariant P(const char* name, const char* property) const {
        return adv->W(name)->property(property);
    }
    // A user's click on a bound check box.
    void Click(const char* name) { W(name)->findChild<QCheckBox*>()->click(); }
    // Waits for the shown tab's group to deliver after `prepare` changed the device.
    bool Delivered(int tab) {
        return Until([&] { return adv->Group(tab).DataReceived; });
    }
    QPointer<Frm_Advanced> adv;
};

}  // namespace gdx_advanced_test

#pragma GCC visibility pop
