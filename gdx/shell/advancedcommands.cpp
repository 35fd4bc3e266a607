// The menu commands that open the advanced echo page and the generic device command window.
#include "gdx/core/errors.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/advanced/advanced.h"
#include "gdx/pages/advanced/familyconfig.h"
#include "gdx/pages/advanced/genericcommand.h"
#include "gdx/pages/calib/dctools.h"
#include "gdx/shell/mdi_gdx.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {
constexpr const char* kMdi = "Mdi_GDX";
}

void Mdi_GDX::Mnu_Advanced_Click() {
    // The busy test comes first, so a user with an operation running is not asked to select a
    // device. The argument false accepts a device that is offline.
    if (BusyRefuses("Mnu_Advanced") || !fb_CheckActiveDevice(false)) return;
    if (!Action("Mnu_Advanced")->isEnabled()) return;
    try {
        const auto device = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        // A device missing from the list gives an empty type, which matches no branch, so nothing
        // opens; the same holds for types not named below.
        const std::string type = device ? hv::forms::LCase(device->DeviceType()) : "";
        if (type == "klt" || type == "ysl" || type == "bsk") {
            ShowChildWindow(m_advancedPage, [] {
                auto* page = new pages::Frm_Advanced;
                // Set before Form_Load so that the page has it from the start of loading. The
                // lambda may hold the bare page pointer because the page itself keeps the
                // function.
                page->GetDC = [page](float dc) { return pages::calib::fsn_DCFromChart(page, dc); };
                page->Form_Load();
                return page;
            });
        } else if (type == "vrn") {
            ShowAdvancedGuided();
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_Advanced_Click", false);
    }
}

void Mdi_GDX::Mnu_GenericCommand_Click() {
    // The action's enabled state is the only condition here; neither a busy test nor a device
    // check is made.
    if (!Action("Mnu_GenericCommand")->isEnabled()) return;
    try {
        ShowChildWindow(m_genericCommand, [] {
            auto* window = new pages::frm_GenericCommand;
            window->Form_Load();
            return window;
        });
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_GenericCommand_Click", false);
    }
}

// Has no condition of its own, unlike the two commands above, so whoever calls it decides whether
// the window may open.
void Mdi_GDX::ShowDevSpecificConfig() {
    try {
        ShowChildWindow(m_devSpecific, [] {
            auto* window = new pages::frm_DevSpecificConfig;
            window->Form_Load();
            return window;
        });
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "ShowDevSpecificConfig", false);
    }
}

}  // namespace gdx
