// The echo-curve window's recording step: which elements a recorded frame holds, when it is
// complete, and when the next one starts.
#include "controls/vesselview/objecttypes.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/echo/echowindow.h"
#include "gdx/model/videvice.h"

namespace gdx::echo {

using namespace hv::vesselview;

// Mode 3 needs the echo curve and the peaks, mode 1 the peaks alone. For klt and vrn, mode 3 looks
// at m_bSyncPeaksOK instead of m_bPeaksOK. With another mode or family m_bFrameComplete keeps the
// value it had.
void frm_SpectraCurves::s_CheckFrameComplete() {
    if (IsFamily("ysl", "bsk")) {
        if (m_lReadMode == 3)
            m_bFrameComplete = m_bEchoCurveOK && m_bPeaksOK;
        else if (m_lReadMode == 1)
            m_bFrameComplete = m_bPeaksOK;
    } else if (IsFamily("klt", "vrn")) {
        if (m_lReadMode == 3)
            m_bFrameComplete = m_bEchoCurveOK && m_bSyncPeaksOK;
        else if (m_lReadMode == 1)
            m_bFrameComplete = m_bPeaksOK;
    }
}

// Judges the frame first, so m_bFrameComplete is current even when m_bPlayOnline is off. The next
// read is timed before the write, so neither an incomplete frame nor a throw from
// s_WriteRecordedFrame keeps it from being scheduled.
void frm_SpectraCurves::s_RecordFrame() {
    s_CheckFrameComplete();
    if (!m_bPlayOnline) return;
    // One complete frame sets the count back to 0, so scattered misses don't add up to a stop.
    m_iFramesFailedInARow = m_bFrameComplete ? 0 : m_iFramesFailedInARow + 1;
    if (m_iFramesFailedInARow >= kFramesFailedBeforeStop) {
        s_StopFailedRecording();
        return;
    }
    const qint64 e = m_vRecordStart.secsTo(QDateTime::currentDateTime());
    if (m_bRecordMaxRate) {
        tmr_PlayTimer->start(100);
    } else if (e < m_lRecordRate) {
        // With a rate of 200 and e at 15 the wait is 185 s: 3 whole minutes go to the master
        // timer, and its handler adds the last 5 s. A wait of up to 60 s goes straight to the play
        // timer.
        m_lRecordWait = std::int32_t(m_lRecordRate - e);
        if (m_lRecordWait < 61) {
            tmr_PlayTimer->start(m_lRecordWait * 1000);
        } else {
            m_iMasterRecordMinutes = (m_lRecordWait - m_lRecordWait % 60) / 60;
            tmr_MasterRecordTimer->start(60000);
        }
    } else {
        tmr_PlayTimer->start(100);
    }
    if (!m_bFrameComplete) return;
    s_WriteRecordedFrame();
    // m_lRecordFrame counts from 0: with 10 frames set, index 9 is the last, and the info text
    // shows it as 10.
    if (Ctx().o_AppSettings->NumberOfFrames() - 1 == m_lRecordFrame) m_bArchiveFramesDone = true;
    if (Ctx().b_ArchiveInProgress)
        gs_AddInfoText(Text("APPID_COMMON_FRAME") + " " + std::to_string(m_lRecordFrame + 1) + " " +
                       Text("APPID_COMMON_RECORDED"));
}

void frm_SpectraCurves::s_StopFailedRecording() {
    // The count and the pane text are taken before cmd_StopRead_Click, so the message tells what
    // led to the stop, whatever that call resets.
    const bool nothing = m_lPlayCount == 0;
    const std::string cause = m_cStatusPane[2];
    cmd_StopRead_Click();
    m_iFramesFailedInARow = 0;
    // A movie without a frame would only stand in the file as an empty entry.
    if (nothing) {
        ctxKvr_ConfigViewSpectra->DeleteDataSet(Q(RecordGaugeName()), m_lRecordDataSet);
        s_ForgetRecording();
    }
    std::string text =
        Text(nothing ? "APPID_FRMSPECTRA_RECORDNOFRAME" : "APPID_FRMSPECTRA_RECORDSTOPPEDFAILED");
    if (!cause.empty()) text += "\n\n" + cause;
    if (Ctx().b_ArchiveInProgress)
        gs_AddInfoText(text);
    else
        gfl_ShellMsgBox(text, kStyleExclamation, Text("APPID_FRMSPECTRA_RECORDSTOPPEDHEAD"));
}

void frm_SpectraCurves::tmr_MasterRecordTimer_Timer() {
    m_iMasterRecordMinutes -= 1;
    if (m_iMasterRecordMinutes >= 1) {
        tmr_MasterRecordTimer->start(60000);
        return;
    }
    tmr_MasterRecordTimer->stop();
    // The seconds come from m_lRecordWait, which must still hold the full wait set in
    // s_RecordFrame: 185 leaves 5, while 120 leaves 0 and the read starts at once.
    const std::int32_t s = m_lRecordWait % 60;
    if (s == 0)
        tmr_PlayTimer_Timer();
    else
        tmr_PlayTimer->start(s * 1000);
}

// Returns the OT_ bits written, or 0 when none applied and WriteFrame was not called. A non-zero
// status from WriteFrame throws.
std::int32_t frm_SpectraCurves::s_WriteRecordedFrame() {
    std::int32_t mask = 0;
    const auto supported = [](const MultiControlTag& t) {
        return !t.DeviceTypeNotSupported && !t.DeviceVerNotSupported;
    };
    const auto first = [&](const std::vector<MultiControlTag>& a) {
        return !a.empty() && supported(a.front());
    };
    // The settings go in while m_lPlayCount is 0; later frames carry just the curve and the peaks.
    if (m_lPlayCount == 0 && m_bConfigParamsRead) {
        if (supported(m_tAmplThresh)) mask |= OT_GENERAL_THRESH;
        if (first(m_taFEADist)) mask |= OT_FALSE_ECHO_AREAS;
        if (supported(m_tHoldOffDist)) mask |= OT_HOLDOFF_DIST;
        if (supported(m_tTankHeight)) mask |= OT_ZERO_REF | OT_TANK_BOTTOM;
        if (supported(m_tProbeLength)) mask |= OT_PROBE_END;
        // isVisibleTo asks whether the box would show if this window did, so a hidden window
        // doesn't drop the element.
        if (chk_CVMode[std::size_t(EchoViewFlag::InterfaceThresh)]->isVisibleTo(this))
            mask |= OT_INTERFACE_THRESH;
        if (chk_CVMode[std::size_t(EchoViewFlag::ReferenceThresh)]->isVisibleTo(this))
            mask |= OT_REFERENCE_THRESH;
        if (IsFamily("ysl", "bsk") && first(m_taATPDist)) mask |= OT_THRESH_POINTS;
        if (IsFamily("klt", "vrn") && m_bATPCurveRead && IsSet(chk_CVModeATPCurve()) &&
            shp_CVModeATPCurve->isVisibleTo(this))
            mask |= OT_THRESH_CURVE;
        mask |= OT_OLD_TANK_ECHO | OT_ECHO_OLD_PEAKS;
    }
    // A movie takes what the read mode delivered successfully; otherwise the check boxes choose,
    // and a partially checked box doesn't count.
    if (m_bRecordMovie) {
        if (m_lReadMode == 3) {
            if (m_bEchoCurveOK) mask |= OT_TANK_ECHO;
            if (IsFamily("klt", "vrn") && m_bSyncPeaksOK) mask |= OT_ECHO_PEAKS;
        }
        if (IsFamily("ysl", "bsk") && (m_lReadMode == 1 || m_lReadMode == 3) && m_bPeaksOK)
            mask |= OT_ECHO_PEAKS;
        if (IsFamily("klt", "vrn") && m_lReadMode == 1 && m_bPeaksOK) mask |= OT_ECHO_PEAKS;
    } else {
        if (chk_CVModeEchoCurve()->checkState() == Qt::Checked && m_bEchoCurveRead)
            mask |= OT_TANK_ECHO;
        if (chk_CVMode[std::size_t(EchoViewFlag::EchoPeaks)]->checkState() == Qt::Checked &&
            m_bPeaksRead)
            mask |= OT_ECHO_PEAKS;
    }
    if (mask > 0) {
        const qint32 status =
            ctxKvr_ConfigViewSpectra->WriteFrame(Q(RecordGaugeName()), m_lRecordDataSet, mask);
        if (status != 0) throw GdxError(status, "WriteFrame");
    }
    return mask;
}

}  // namespace gdx::echo
