// The menu commands of the tank pages and of the dielectric-constant chart.
#include "gdx/core/errors.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/tank/dcchart.h"
#include "gdx/pages/tank/tank.h"
#include "gdx/shell/mdi_gdx.h"

namespace gdx {

namespace {
constexpr const char* kMdi = "Mdi_GDX";
}

// The family decides what opens: klt, ysl and bsk share one tank page, vrn gets the guided one,
// and any other family opens nothing.
void Mdi_GDX::Mnu_Tank_Click() {
    if (BusyRefuses("Mnu_Tank") || !fb_CheckActiveDevice(false)) return;
    // Tested here as well, because a direct call does not pass through the action that would block
    // it.
    if (!Action("Mnu_Tank")->isEnabled()) return;
    try {
        const auto device = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        if (!device) return;
        QString family = QString::fromStdString(device->DeviceType()).toLower();
        if (family == "klt" || family == "ysl" || family == "bsk") {
            ShowChildWindow(m_tankPage, [] {
                auto* page = new pages::frm_Tank;
                page->Form_Load();
                return page;
            });
        } else if (family == "vrn") {
            ShowTankGuided();
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_Tank_Click", false);
    }
}

void Mdi_GDX::Mnu_ViewDCChart_Click() {
    if (BusyRefuses("Mnu_ViewDCChart")) return;
    try {
        // The chart stays loaded from its first opening to the end of the program.
        if (!m_dcChart) {
            auto* chart = new pages::dlg_DCChart(this);
            chart->Form_Load();
            // Stored only after Form_Load has returned, so an exception there leaves the pointer
            // null and the next call tries again.
            m_dcChart = chart;
        }
        auto* chart = static_cast<pages::dlg_DCChart*>(m_dcChart.data());
        // The same dialog serves each opening, so it is initialised again before it is shown.
        chart->s_Init(true, 0);
        chart->exec();
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_ViewDCChart_Click", false);
    }
}

}  // namespace gdx
