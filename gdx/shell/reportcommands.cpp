// The main window's commands that open the windows of gdx/reports.
#include <QString>

#include "gdx/core/errors.h"
#include "gdx/reports/configreport.h"
#include "gdx/reports/deviceproperties.h"
#include "gdx/reports/diagnostics.h"
#include "gdx/shell/mdi_gdx.h"

namespace gdx {

namespace {
constexpr const char* kMdi = "Mdi_GDX";
}

// True means that the name belongs to this group, even if its command then refused or failed;
// false leaves the name to the caller.
bool Mdi_GDX::RunReportCommand(const QString& name) {
    if (name == "Mnu_Diagnostics") {
        Mnu_Diagnostics_Click();
        return true;
    }
    if (name == "Mnu_DeviceProperties") {
        Mnu_DeviceProperties_Click();
        return true;
    }
    if (name == "Mnu_LogDeviceRegisters") {
        Mnu_LogDeviceRegisters_Click();
        return true;
    }
    if (name == "Mnu_ConfigReport") {
        Mnu_ConfigReport_Click();
        return true;
    }
    return false;
}

void Mdi_GDX::Mnu_Diagnostics_Click() {
    if (BusyRefuses("Mnu_Diagnostics") || !Action("Mnu_Diagnostics")->isEnabled()) return;
    try {
        ShowChildWindow(m_diagnostics, [] { return new Frm_Diagnostics; });
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_Diagnostics_Click", false);
    }
}

void Mdi_GDX::Mnu_DeviceProperties_Click() {
    if (BusyRefuses("Mnu_DeviceProperties") || !Action("Mnu_DeviceProperties")->isEnabled()) return;
    try {
        ShowChildWindow(m_deviceProperties, [] { return new Frm_DeviceProperties; });
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_DeviceProperties_Click", false);
    }
}

// The window is loaded on c_BackUpCfgReport; an open report is replaced.
void Mdi_GDX::s_ShowConfigReport() {
    try {
        // Deleted at once, not later: the old form's destroyed signal clears b_ConfigReportOpen
        // before the new form sets it, and the emptied slot lets ShowChildWindow take the new
        // form.
        if (m_configReport) delete m_configReport.data();
        auto* form = new Frm_ConfigReport(c_BackUpCfgReport);
        // The form can ask for cancellation while it is being constructed. It has no parent yet,
        // so it must be deleted here.
        if (form->b_CancelReport) {
            delete form;
            return;
        }
        b_ConfigReportOpen = true;
        connect(form, &QObject::destroyed, this, [this] { b_ConfigReportOpen = false; });
        // The slot is empty by now, so the factory is called and hands over the form built above.
        ShowChildWindow(m_configReport, [form] { return form; });
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_ConfigReport_Click", false);
    }
}

void Mdi_GDX::Mnu_ConfigReport_Click() {
    if (BusyRefuses("Mnu_ConfigReport") || !Action("Mnu_ConfigReport")->isEnabled()) return;
    // Emptied so that a report opened from the menu does not take over a value set for an earlier
    // one.
    c_BackUpCfgReport.clear();
    s_ShowConfigReport();
}

}  // namespace gdx
