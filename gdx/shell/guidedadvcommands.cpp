// The main window's commands that open the guided-wave pages of the active device.
#include "gdx/core/errors.h"
#include "gdx/pages/guidedadv/advancedguided.h"
#include "gdx/pages/guidedadv/expertsetup.h"
#include "gdx/shell/mdi_gdx.h"

namespace gdx {

namespace {
constexpr const char* kMdi = "Mdi_GDX";

// Builds and loads a page for ShowChildWindow. RunMainCommand is set before Form_Load, so a
// command the page gives while loading already reaches the menu. The page keeps a reference to the
// window, which must outlive it.
template <class Page>
Page* MakePage(Mdi_GDX& window) {
    auto* page = new Page;
    page->RunMainCommand = [&window](const QString& command) { window.MenuCommand(command); };
    page->Form_Load();
    return page;
}
}  // namespace

void Mdi_GDX::ShowAdvancedGuided() {
    if (BusyRefuses("Mnu_Advanced") || !fb_CheckActiveDevice(false)) return;
    try {
        ShowChildWindow(m_advancedGuided,
                        [this] { return MakePage<pages::Frm_AdvancedGuided>(*this); });
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_Advanced_Click", false);
    }
}

void Mdi_GDX::Mnu_ExpertSetup_Click() {
    // Makes no device check of its own, unlike ShowAdvancedGuided: the disabled menu entry is what
    // stops the command, however it was called.
    if (BusyRefuses("Mnu_ExpertSetup") || !Action("Mnu_ExpertSetup")->isEnabled()) return;
    try {
        ShowChildWindow(m_expertSetup, [this] { return MakePage<pages::Frm_ExpertSetup>(*this); });
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_ExpertSetup_Click", false);
    }
}

}  // namespace gdx
