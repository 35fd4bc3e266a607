// The advanced echo page's fixture: loopgate with the simulated HART transmitter on its shipped
// description, a YSL of version 2B8 unless the test says otherwise.
#pragma once

#include <QCheckBox>

#include <sstream>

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
    // The mask of a named bit of a holding register, by the description's bit table.
    int Bit(const char* reg, const char* entry) {
        std::string name = entry;
        const int index = d->fi_GetBitIndex(reg, 0, name);
        EXPECT_GE(index, 0) << reg << "." << entry;
        return index >= 0 ? 1 << index : 0;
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
    // A register's value as the simulated transmitter holds it, in its description's unit.
    double Value(const char* kind, const char* id) {
        std::istringstream in(sim->Command(std::string("value ") + kind + " " + id));
        std::string ok;
        double v = -1;
        in >> ok >> v;
        return v;
    }
    void SetValue(const char* kind, const char* id, double v) {
        ASSERT_EQ(
            sim->Command(std::string("setvalue ") + kind + " " + id + " " + std::to_string(v)),
            "ok\n");
    }
    // Waits for the shown tab's group to deliver after `prepare` changed the device.
    bool Delivered(int tab) {
        return Until([&] { return adv->Group(tab).DataReceived; });
    }
    QPointer<Frm_Advanced> adv;
};

}  // namespace gdx_advanced_test

#pragma GCC visibility pop
