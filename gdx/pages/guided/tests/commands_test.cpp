// The main window's commands of the device display and the simulation mode, on the connected
// simulated guided-wave transmitter: what opens, once, and what is refused before it.
#include <QMdiArea>
#include <QMessageBox>

#include "gdx/core/ui/tests/support.h"
#include "gdx/pages/guided/simmode.h"
#include "gdx/pages/guided/tankdisp.h"
#include "gdx/pages/guided/tests/guided_fixture.h"
#include "gdx/shell/mdi_gdx.h"

// fontconfig, which Qt's offscreen widgets load, keeps allocations of its own to the end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

namespace gdx_guided_test {
namespace {

class GuidedCommands : public GuidedDevice {
protected:
    void StartWindow() {
        ASSERT_NO_FATAL_FAILURE(StartTransmitter());
        window = std::make_unique<gdx::Mdi_GDX>();
        window->gs_CustomizeDeviceStateOptions();
        // The main window installs its own boxes: the dialogs' questions are answered here.
        Ctx().Shell.MsgBox = [this](const std::string& text, std::int32_t, const std::string&) {
            questions.push_back(text);
            return answer;
        };
    }
    void TearDown() override {
        window.reset();
        GuidedDevice::TearDown();
    }
    std::unique_ptr<gdx::Mdi_GDX> window;
};

TEST_F(GuidedCommands, DeviceDisplayOpensOnceAndLeavesTheWindowListWhenClosed) {
    ASSERT_NO_FATAL_FAILURE(StartWindow());
    const int listed = window->WindowCount();
    window->MenuCommand("Mnu_TankDisplay");
    QPointer<QWidget> display = window->TankDisplay();
    ASSERT_TRUE(display);
    EXPECT_TRUE(display->inherits("gdx::pages::frm_TankDisp"));
    EXPECT_EQ(window->WindowCount(), listed + 1);
    window->MenuCommand("Mnu_TankDisplay");
    EXPECT_EQ(window->TankDisplay(), display);
    EXPECT_EQ(window->MdiArea()->subWindowList().size(), 1);
    display->close();
    EXPECT_TRUE(Until([&] { return display.isNull(); }));
    EXPECT_EQ(window->WindowCount(), listed);
}

TEST_F(GuidedCommands, TankGuidedOpensOnce) {
    ASSERT_NO_FATAL_FAILURE(StartWindow());
    window->ShowTankGuided();
    QPointer<QWidget> page = window->TankGuided();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->inherits("gdx::pages::frm_TankGuided"));
    window->ShowTankGuided();
    EXPECT_EQ(window->TankGuided(), page);
    EXPECT_EQ(window->MdiArea()->subWindowList().size(), 1);
}

TEST_F(GuidedCommands, SimulationMarksTheMainWindowAndOpensTheDisplay) {
    ASSERT_NO_FATAL_FAILURE(StartWindow());
    window->MenuCommand("Mnu_SimulationMode");
    QPointer<QWidget> w = window->SimulationDialog();
    ASSERT_TRUE(w);
    auto* dialog = static_cast<gdx::pages::Frm_SimulationMode*>(w.data());
    answer = gdx::kAnswerYes;
    Type(dialog->ctx_txtDistSimulated, "1200");
    dialog->cmd_Start_Click();
    ASSERT_TRUE(d->SimulationMode);
    EXPECT_TRUE(window->windowTitle().endsWith("APPID_FRMSIMMODE_MDI_CAPTION"))
        << window->windowTitle().toStdString();
    EXPECT_EQ(window->Panel(1)->text().toStdString(), "APPID_FRMSIMMODE_STATUSBAR_TEXT");
    dialog->cmd_DevDisp_Click();
    EXPECT_TRUE(window->TankDisplay());
    dialog->cmd_Stop_Click();
    EXPECT_FALSE(window->windowTitle().endsWith("APPID_FRMSIMMODE_MDI_CAPTION"));
    EXPECT_EQ(window->Panel(1)->text().toStdString(), "APPID_COMMON_ONLINE");

    // Closed while simulating, Yes stops it: the main window says so no longer.
    dialog->cmd_Start_Click();
    ASSERT_TRUE(window->windowTitle().endsWith("APPID_FRMSIMMODE_MDI_CAPTION"));
    dialog->close();
    EXPECT_TRUE(Until([&] { return w.isNull(); }));
    EXPECT_FALSE(d->SimulationMode);
    EXPECT_FALSE(window->windowTitle().endsWith("APPID_FRMSIMMODE_MDI_CAPTION"))
        << window->windowTitle().toStdString();
    EXPECT_EQ(window->Panel(1)->text().toStdString(), "APPID_COMMON_ONLINE");
}

TEST_F(GuidedCommands, SimulationIsRefusedForOtherFamiliesAndWriteProtectedDevices) {
    ASSERT_NO_FATAL_FAILURE(StartWindow());
    gdx::test::ModalAnswerer answerer;
    d->DeviceReadOnly = true;
    window->MenuCommand("Mnu_SimulationMode");
    EXPECT_FALSE(window->SimulationDialog());
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_TRUE(answerer.texts[0].startsWith("APPID_MDIGDX_CANTOPERATEWRITEPROTECTED"));

    // The family is checked first, before the protection and the menu state.
    d->SetDeviceType("YSL");
    window->Mnu_SimulationMode_Click();
    EXPECT_FALSE(window->SimulationDialog());
    ASSERT_EQ(answerer.texts.size(), 2u);
    EXPECT_EQ(answerer.texts[1].toStdString(), "APPID_FRMDEVCONFIG_SIMMODE_KELTONLY");
}

}  // namespace
}  // namespace gdx_guided_test
