// The main window's side of the communication log window: its menu command and the session's
// log lines handed to it.
#include <QAction>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/reports/logs/commlog.h"
#include "gdx/reports/logs/reglog.h"
#include "gdx/shell/mdi_gdx.h"

namespace gdx {

namespace {
constexpr const char* kMdi = "Mdi_GDX";
}

void Mdi_GDX::InstallCommLog() {
    Ctx().Shell.WriteCommLog = [this](const std::vector<std::string>& lines) {
        if (auto* log = qobject_cast<logs::frm_CommLog*>(m_commLog.data())) log->s_WriteLog(lines);
    };
}

void Mdi_GDX::Mnu_CommLog_Click() {
    if (BusyRefuses("Mnu_CommLog") || !Action("Mnu_CommLog")->isEnabled()) return;
    QAction* item = Action("Mnu_CommLog");
    try {
        if (gb_CommLogOpen && m_commLog) {
            m_commLog->close();
            gb_CommLogOpen = false;
            item->setChecked(false);
            return;
        }
        ShowChildWindow(m_commLog, [this, item] {
            auto* form = new logs::frm_CommLog;
            connect(form, &QObject::destroyed, this, [this, item] {
                item->setChecked(false);
                gb_CommLogOpen = false;
            });
            return form;
        });
        gb_CommLogOpen = true;
        item->setChecked(true);
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_CommLog_Click", false);
    }
}

void Mdi_GDX::Mnu_LogDeviceRegisters_Click() {
    if (BusyRefuses("Mnu_LogDeviceRegisters") || !Action("Mnu_LogDeviceRegisters")->isEnabled())
        return;
    try {
        ShowChildWindow(m_regLog, [] { return new logs::frm_Log; });
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_LogDeviceRegisters_Click", false);
    }
}

}  // namespace gdx
