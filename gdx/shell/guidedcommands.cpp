// The menu commands of the device display and the simulation mode, and the opening of the
// guided-wave tank page.
#include <QLabel>

#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/guided/simmode.h"
#include "gdx/pages/guided/tankdisp.h"
#include "gdx/pages/guided/tankguided.h"
#include "gdx/shell/explorer.h"
#include "gdx/shell/mdi_gdx.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {
constexpr const char* kMdi = "Mdi_GDX";
}

// Catches nothing itself: an exception from building or loading the display goes on to the caller,
// such as Mnu_TankDisplay_Click, which reports it.
void Mdi_GDX::ShowTankDisplay() {
    ShowChildWindow(m_tankDisplay, [] {
        auto* display = new pages::frm_TankDisp;
        display->Form_Load();
        return display;
    });
}

// Tests neither for a busy program nor for an active device, so a caller that needs those tests
// must make them first. Standard exceptions are reported here and do not reach the caller.
void Mdi_GDX::ShowTankGuided() {
    try {
        ShowChildWindow(m_tankGuided, [this] {
            auto* page = new pages::frm_TankGuided;
            page->RunMainCommand = [this](const QString& command) { MenuCommand(command); };
            page->Form_Load();
            return page;
        });
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_Tank_Click", false);
    }
}

void Mdi_GDX::Mnu_TankDisplay_Click() {
    if (BusyRefuses("Mnu_TankDisplay") || !fb_CheckActiveDevice(true)) return;
    if (!Action("Mnu_TankDisplay")->isEnabled()) return;
    try {
        ShowTankDisplay();
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_TankDisplay_Click", false);
    }
}

// The refusals that have a message come before the silent test of the menu entry. Were a disabled
// entry tested first, a "prn" device would be refused without a word; this way it gets the family
// message, and a write-protected "klt" device gets the write-protection message.
void Mdi_GDX::Mnu_SimulationMode_Click() {
    if (BusyRefuses("Mnu_SimulationMode") || !fb_CheckActiveDevice(true)) return;
    try {
        auto dev = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        if (!dev) return;
        const std::string family = hv::forms::LCase(dev->DeviceType());
        if (family != "klt" && family != "vrn") {
            gfl_StyleMsgBox(cls_Language::fc_SubstituteValuesInString(
                                AppText("APPID_FRMDEVCONFIG_SIMMODE_KELTONLY"), {"Kelt & Vorn"}),
                            1, AppText("APPID_FRMDEVICECONFIG"));
            return;
        }
        if (dev->DeviceReadOnly) {
            s_ShowWriteProtectMsg(*dev);
            return;
        }
        if (!Action("Mnu_SimulationMode")->isEnabled()) return;
        ShowChildWindow(m_simulationMode, [this] {
            auto* dialog = new pages::Frm_SimulationMode;
            // Both hooks are in place before Form_Load, so that loading may already use them. The
            // start and the end of a simulation both refresh the caption, but only the start
            // writes panel 1 here.
            dialog->MarkMainWindow = [this](bool simulating) {
                gs_UpdateMainCaption();
                if (simulating) Panel(1)->setText(AppQ("APPID_FRMSIMMODE_STATUSBAR_TEXT"));
            };
            dialog->ShowDeviceDisplay = [this] { ShowTankDisplay(); };
            dialog->Form_Load();
            return dialog;
        });
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_SimulationMode_Click", false);
    }
}

}  // namespace gdx
