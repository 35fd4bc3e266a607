// The demonstration's latest Vorn as a service engineer meets it: what is started from the menus
// ends at the simulated device, and what changes at the device reaches the windows open on it.
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <string>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/unattended.h"
#include "gdx/pages/calib/pepwizard.h"
#include "gdx/pages/guided/tankdisp.h"
#include "gdx/pages/guidedadv/advancedguided.h"
#include "gdx/shell/tests/road_fixture.h"

namespace {

using namespace gdx_test;
using gdx::Ctx;

// Tank3, the Vorn at 2L0 on HART address 1, as demo-setup.sh starts it.
class RoadVornEffects : public Road {
protected:
    std::vector<std::string> HartSimulator(const road_fs::path& shared) override {
        return {"--device", "type=vrn,address=1,id=662317,ini=" + (shared / "vrn2L0.ini").string(),
                "--no-hartip"};
    }
    void StartTank3(std::function<void(QWidget*)> answer = {}) {
        Cfg("Tank3", "HART", "1", "vrn", "662317", "2L0");
        StartGdx(std::move(answer));
        window->resize(1280, 800);
        Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
        ASSERT_TRUE(Connect("Tank3")) << testing::PrintToString(Boxes());
    }
    // The simulated device's value of a register, as a number.
    double Value(const char* kind, const std::string& tag) {
        const std::string a = hart->Command("dev 0 value " + std::string(kind) + " " + tag);
        EXPECT_EQ(a.rfind("ok ", 0), 0u) << tag << ": " << a;
        return a.rfind("ok ", 0) == 0 ? std::strtod(a.c_str() + 3, nullptr) : -1;
    }
    static void Type(hv::widgetpack::ctx_GDXTextBox* box, const QString& text) {
        QLineEdit* e = box->findChild<QLineEdit*>("txt_TextBox");
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
        box->s_ForceOutputValueUpdate();
    }
};

constexpr int kProbeEndProjection = 1 << 2;  // of Sip-TankPresentation

// From the Advanced page's probe-end tab, as the user reaches it: the device says the projection
// is possible, Setup opens the wizard, an empty tank is trimmed, the product's DC typed, and
// Finish leaves the projection on with that DC in the device, which the page then shows.
TEST_F(RoadVornEffects, TheProbeEndWizardFromTheAdvancedPageSwitchesTheProjectionOn) {
    bool walked = false;
    ASSERT_NO_FATAL_FAILURE(StartTank3([&](QWidget* w) {
        auto* wizard = qobject_cast<gdx::pages::calib::frm_PEPWizard*>(w);
        if (!wizard || walked) return;
        walked = true;
        gdx::test::ModalAnswerer inner([&](QWidget* m) {
            if (m != wizard) gdx::AnswerUnattended(m);
        });
        ASSERT_EQ(Wait([&] { return wizard->Group(0).DataReceived; }), hv::forms::WaitResult::Done);
        EXPECT_TRUE(wizard->opt_TankState[0]->isChecked());  // the tank is empty
        wizard->cmd_Next[0]->click();
        ASSERT_EQ(wizard->CurrentPage(), 1);
        ASSERT_EQ(Wait([&] { return wizard->Group(1).DataReceived; }), hv::forms::WaitResult::Done);
        Type(wizard->ctx_txtProductDC, QLocale().toString(12.5, 'f', 1));
        wizard->cmd_Next[1]->click();  // Finish
    }));
    ASSERT_EQ(int(Value("hreg", "Sip-TankPresentation")) & kProbeEndProjection, 0);
    Menu("Mnu_Advanced");
    auto* page = qobject_cast<gdx::pages::Frm_AdvancedGuided*>(window->AdvancedGuidedPage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->tab_Form->isTabVisible(3));
    page->tab_Form->setCurrentIndex(3);
    ASSERT_EQ(Wait([&] { return page->cmd_PEPSetup->isEnabled(); }, std::chrono::seconds(30)),
              hv::forms::WaitResult::Done)
        << "the page says: " << page->lbl_PEPNotSupported->text().toStdString();
    EXPECT_FALSE(page->lbl_PEPNotSupported->isVisibleTo(page));
    page->cmd_PEPSetup->click();
    ASSERT_TRUE(walked) << "Setup opened no probe-end wizard";
    EXPECT_EQ(int(Value("ireg", "PEP_Info-PEP_Status")) & 4, 4);  // TrimPEPEmptyDone
    EXPECT_NE(int(Value("hreg", "Sip-TankPresentation")) & kProbeEndProjection, 0);
    EXPECT_NEAR(Value("hreg", "Sip-PEP_ProductDC"), 12.5, 1e-4);
    // The page read again after the wizard: the projection in use.
    EXPECT_EQ(Wait([&] { return page->ctx_chkPEPUse->CheckBoxValue(); }),
              hv::forms::WaitResult::Done);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// A measurement mode changed at the device, by its display or another master, reaches the open
// device display with the poll of the holding registers (two minutes on a HART line): the level
// tab turns to the interface measurement.
TEST_F(RoadVornEffects, AMeasurementModeChangedAtTheDeviceReachesTheOpenDeviceDisplay) {
    ASSERT_NO_FATAL_FAILURE(StartTank3());
    ASSERT_EQ(Value("hreg", "Sip-MeasMode"), 0);  // the liquid level
    Menu("Mnu_TankDisplay");
    auto* display = qobject_cast<gdx::pages::frm_TankDisp*>(window->TankDisplay());
    ASSERT_TRUE(display);
    ASSERT_EQ(Wait([&] { return display->LastMeasurementMode() == 0; }),
              hv::forms::WaitResult::Done);
    auto* interface = display->findChild<QWidget*>("ctx_txtInterfaceLevel");
    ASSERT_TRUE(interface);
    EXPECT_TRUE(interface->isHidden());
    ASSERT_EQ(hart->Command("dev 0 setvalue hreg Sip-MeasMode 1"), "ok\n");
    EXPECT_EQ(Wait([&] { return display->LastMeasurementMode() == 1; }, std::chrono::seconds(200)),
              hv::forms::WaitResult::Done)
        << "the display still has the measurement mode " << display->LastMeasurementMode();
    EXPECT_FALSE(interface->isHidden());
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

}  // namespace
