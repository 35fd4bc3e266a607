// The menu command that runs the configuration wizard of the active device.
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/pages/wizard/wizard.h"
#include "gdx/shell/mdi_gdx.h"

namespace gdx {

void Mdi_GDX::Mnu_ConfigWizard_Click() {
    if (BusyRefuses("Mnu_ConfigWizard") || !fb_CheckActiveDevice(false)) return;
    if (!Action("Mnu_ConfigWizard")->isEnabled()) return;
    try {
        auto* wizard = new pages::frm_Wizard(this);
        m_wizard = wizard;
        wizard->Form_Load();
        wizard->exec();
    } catch (const std::exception& e) {
        gs_ReportException(e, "Mdi_GDX", "Mnu_ConfigWizard_Click", false);
    }
}

}  // namespace gdx
