// The menu commands that open the configuration pages of the active device.
#include "gdx/core/errors.h"
#include "gdx/pages/general.h"
#include "gdx/shell/mdi_gdx.h"

namespace gdx {

namespace {
constexpr const char* kMdi = "Mdi_GDX";
}

void Mdi_GDX::Mnu_General_Click() {
    if (BusyRefuses("Mnu_General") || !fb_CheckActiveDevice(false)) return;
    if (!Action("Mnu_General")->isEnabled()) return;
    try {
        // The lambda runs only when no general page is open; otherwise the open page comes forward
        // as it stands.
        ShowChildWindow(m_generalPage, [this] {
            auto* page = new pages::Frm_General;
            // Assigned before Form_Load, so the callback is already there while the page loads. It
            // keeps a pointer to this window.
            page->RunMainCommand = [this](const QString& command) { MenuCommand(command); };
            page->Form_Load();
            return page;
        });
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_General_Click", false);
    }
}

}  // namespace gdx
