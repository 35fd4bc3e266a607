// The main window's commands that open the windows of gdx/reports.
#include <QString>

#include "gdx/core/errors.h"
#include "gdx/reports/deviceproperties.h"
#include "gdx/reports/diagnostics.h"
#include "gdx/shell/mdi_gdx.h"

namespace gdx {

namespace {
constexpr const char* kMdi = "Mdi_GDX";
}

bool Mdi_GDX::RunReportCommand(const QString& name) {
    if (name == "Mnu_Diagnostics") {
        Mnu_Diagnostics_Click();
        return true;
    }
    if (name == "Mnu_DeviceProperties") {
        Mnu_DeviceProperties_Click();
        return true;
    }
    return false;
}

void Mdi_GDX::Mnu_Diagnostics_Click() {
    if (gfb_IsSystemBusy() || !Action("Mnu_Diagnostics")->isEnabled()) return;
    try {
        ShowChildWindow(m_diagnostics, [] { return new Frm_Diagnostics; });
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_Diagnostics_Click", false);
    }
}

void Mdi_GDX::Mnu_DeviceProperties_Click() {
    if (gfb_IsSystemBusy() || !Action("Mnu_DeviceProperties")->isEnabled()) return;
    try {
        ShowChildWindow(m_deviceProperties, [] { return new Frm_DeviceProperties; });
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_DeviceProperties_Click", false);
    }
}

}  // namespace gdx
