// The menu commands that open the echo-curve window.
#include <QPointer>

#include "gdx/core/errors.h"
#include "gdx/echo/echowindow.h"
#include "gdx/shell/mdi_gdx.h"

namespace gdx {

namespace {
constexpr const char* kMdi = "Mdi_GDX";
}

void Mdi_GDX::OpenSpectraCurves(bool loadingMode, const char* procedure) {
    // Stored before ShowChildWindow because the lambda reads the member when it builds the window.
    b_FormSpectraLoadingMode = loadingMode;
    try {
        ShowChildWindow(m_spectraCurves, [this] {
            // The unique_ptr frees the window if Form_Load throws; ownership passes on only after
            // loading succeeded.
            auto window = std::make_unique<echo::frm_SpectraCurves>();
            window->Form_Load(b_FormSpectraLoadingMode);
            return window.release();
        });
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, procedure, false);
    }
}

bool Mdi_GDX::RecordArchiveMovie(const std::string& base, const std::string& folder) {
    // Becomes null if the window is destroyed while recording or closing, so the cleanup below
    // does not touch a dead object.
    QPointer<echo::frm_SpectraCurves> window;
    bool recorded = false;
    try {
        // Assigned before Form_Load, so a window whose loading throws is still closed below and
        // false is returned.
        window = new echo::frm_SpectraCurves;
        window->Form_Load(false);
        recorded = window->StartRecordArchiveMovie(base, folder);
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "RecordArchiveMovie", true);
    }
    if (window) {
        window->close();
        if (window) window->deleteLater();
    }
    return recorded;
}

void Mdi_GDX::Mnu_OpenSpectra_Click() {
    if (BusyRefuses("Mnu_OpenSpectra")) return;
    if (!Action("Mnu_OpenSpectra")->isEnabled()) return;
    OpenSpectraCurves(false, "Mnu_OpenSpectra_Click");
}

void Mdi_GDX::Mnu_Calibration_Click() {
    // The busy test comes first; when it refuses, the device check is not run.
    if (BusyRefuses("Mnu_Calibration") || !fb_CheckActiveDevice(true)) return;
    if (!Action("Mnu_Calibration")->isEnabled()) return;
    OpenSpectraCurves(true, "Mnu_Calibration_Click");
}

}  // namespace gdx
