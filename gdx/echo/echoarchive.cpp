// The device archive's echo movie: recorded without a dialog, with the window hidden, until
// the archive's frame count is reached, the archive is cancelled or the device fails.
#include <algorithm>
#include <chrono>

#include "controls/vesselview/vesselviewctrl.h"

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/echo/echowindow.h"
#include "gdx/model/videvice.h"
#include "platform/forms/wait.h"

namespace gdx::echo {

namespace {
// The window's first reads (parameters, curve, peaks) end in well under this.
constexpr std::chrono::seconds kArchiveLoadBound{120};
// One frame of the movie: a curve read at its slowest, with its peaks.
constexpr std::chrono::seconds kArchiveFrameBound{60};

void Log(const std::string& what) {
    std::string text = what;
    gs_ReportError(kErrUnknown, text, "frm_SpectraCurves", "StartRecordArchiveMovie", true);
}
}  // namespace

std::string frm_SpectraCurves::RecordGaugeName() const {
    // Gauge names are kept to 31 characters in the file.
    std::string gauge = o_ActiveDevice ? o_ActiveDevice->LogicalDeviceName() : std::string();
    if (gauge.size() >= 32) gauge.resize(31);
    return gauge;
}

std::int32_t frm_SpectraCurves::fl_CreateRecordDataSet(const std::string& tag) {
    const std::string gauge = RecordGaugeName();
    const std::string id = o_ActiveDevice->DeviceTypeName() + " " +
                           o_ActiveDevice->DeviceVersion() + " #" +
                           std::to_string(o_ActiveDevice->DeviceUnitID());
    qint32 set = -1;
    const qint32 status = ctxKvr_ConfigViewSpectra->CreateDataSet(Q(gauge), Q(tag), Q(id),
                                                                  Q(m_cRecordDescription), &set);
    if (status == 0) m_lRecordDataSet = set;
    return status;
}

bool frm_SpectraCurves::StartRecordArchiveMovie(const std::string& c_FileNameNoExt,
                                                const std::string& c_FolderName) {
    auto& ctx = Ctx();
    m_bRecordMovie = true;
    m_bRecordMaxRate = true;
    m_lRecordRate = 0;
    m_cPlotFilePath = c_FolderName;
    m_cPlotFileName = c_FileNameNoExt + "_Curve.dat";
    m_cRecordDescription = "Archive function";
    m_lPlayCount = m_lRecordFrame = 0;
    hide();

    const auto loaded =
        hv::forms::WaitFor([&] { return m_bLoadComplete || ctx.b_ArchiveCancelInvoked; },
                           kArchiveLoadBound, &ctx.gb_EndProgram);
    if (loaded == hv::forms::WaitResult::EndProgram) return true;
    if (loaded == hv::forms::WaitResult::TimedOut) {
        Log("The echo-curve window did not finish loading within " +
            std::to_string(kArchiveLoadBound.count()) + " s; no echo movie recorded.");
        return false;
    }
    if (!ctx.b_ArchiveCancelInvoked) {
        ctxKvr_ConfigViewSpectra->SetDataFileName(Q(m_cPlotFilePath + "/" + m_cPlotFileName));
        const std::int32_t status = fl_CreateRecordDataSet("MOVIE");
        if (status != 0) {
            Log("The echo movie's data set could not be created (" + std::to_string(status) + ").");
            return false;
        }
        m_bArchiveFramesDone = false;
        cmd_PlayOnline_Click();
        m_lPlayCount = m_lRecordFrame = m_iFramesFailedInARow = 0;
        m_bRecordToFile = true;
        // Bounded by the movie's silence: each frame written starts the bound again.
        auto done = hv::forms::WaitResult::Done;
        for (;;) {
            const std::int32_t seen = m_lRecordFrame;
            done = hv::forms::WaitFor(
                [&] {
                    return m_bArchiveFramesDone || ctx.b_ArchiveCancelInvoked ||
                           o_ActiveDevice->CFail || m_lRecordFrame != seen || !m_bRecordToFile;
                },
                kArchiveFrameBound, &ctx.gb_EndProgram);
            if (done != hv::forms::WaitResult::Done || m_bArchiveFramesDone ||
                ctx.b_ArchiveCancelInvoked || o_ActiveDevice->CFail || !m_bRecordToFile)
                break;
        }
        if (done == hv::forms::WaitResult::EndProgram) return true;
        // The recording gave up on frames that kept failing, and said so.
        if (!m_bRecordToFile && !m_bArchiveFramesDone && !ctx.b_ArchiveCancelInvoked) return false;
        // The read cycle goes on: the archive run decides what a failed device means.
        if (o_ActiveDevice->CFail) return false;
        if (done == hv::forms::WaitResult::TimedOut) {
            Log("The echo movie wrote no frame within " +
                std::to_string(kArchiveFrameBound.count()) + " s; it ends after frame " +
                std::to_string(m_lRecordFrame) + ".");
            cmd_StopRead_Click();
            return false;
        }
    }
    cmd_StopRead_Click();
    SleepDoEvents(8000);
    return true;
}

}  // namespace gdx::echo
