// frmMain's playback with smart fast forward, the open-plot hand-over, the About box and the
// end of an extraction.
#include <QMessageBox>

#include <cmath>

#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "platform/forms/vb.h"
#include "tools/curvescope/frmabout.h"
#include "tools/curvescope/frmmain.h"
#include "tools/curvescope/frmopenplot.h"
#include "tools/curvescope/modfile.h"
#include "tools/curvescope/modglobal.h"
#include "tools/curvescope/texts.h"

namespace curvescope {

using hv::vesselview::CElemEchoPeaks;

namespace {

// The count has to exceed this number, so the step first grows on the 31st unchanged frame.
constexpr int kSameFramesBeforeSkipping = 30;
constexpr float kMaxStep = 100.0f;

}  // namespace

// Starts the timer that moves the slider. Opening, extracting and printing stay disabled until
// btnStop_Click enables them again.
void frmMain::btnPlay_Click() {
    Trapped(objectName(), "btnPlay_Click", [&] {
        btnStop->setEnabled(true);
        // The stop button has to be enabled before this, as Qt gives no focus to a disabled
        // widget.
        btnStop->setFocus();
        btnPlay->setEnabled(false);
        btnOpenPlot->setEnabled(false);
        mnuFileExtract->setEnabled(false);
        mnuFilePrint->setEnabled(false);
        cmdPrint->setEnabled(false);
        // Playing from the end starts over at frame 1; otherwise the first tick would stop at
        // once.
        if (sliderPlot->maximum() <= sliderPlot->value()) sliderPlot->setValue(1);
        tmrPlay->start();
    });
}

void frmMain::tmrPlay_Timer() {
    Trapped(objectName(), "tmrPlay_Timer", [&] {
        // The step grows by halves and is rounded half to even, so 1.5 and 2.5 both move two
        // frames, while 3.5 moves four. A target past the maximum stops playback and leaves the
        // slider where it is.
        const int next = sliderPlot->value() + int(hv::forms::RoundHalfEven(double(m_sngFFStep)));
        if (next > sliderPlot->maximum())
            btnStop_Click();
        else
            sliderPlot->setValue(next);
    });
}

// Reached from the button and from tmrPlay_Timer at the end of the data. The timer stops first, so
// no tick arrives while ExtractionFinished shows its message.
void frmMain::btnStop_Click() {
    Trapped(objectName(), "btnStop_Click", [&] {
        tmrPlay->stop();
        btnPlay->setEnabled(true);
        btnStop->setEnabled(false);
        btnOpenPlot->setEnabled(true);
        mnuFileExtract->setEnabled(true);
        mnuFilePrint->setEnabled(true);
        cmdPrint->setEnabled(true);
        if (m_bExtracting) ExtractionFinished();
    });
}

// Forgets the remembered surface in either direction's step and count. When switched on, the last
// state is "not found", so the first surface peak counts as a change and plays at normal rate.
void frmMain::SetSmartFastForward(bool value) {
    m_bSmartFF = value;
    m_sngFFStep = 1.0f;
    m_lSameCount = 0;
    if (value) {
        m_bLastFound = false;
        m_lLastAmpl = -1;
        m_sngLastDist = -1.0f;
        chkFFPlay->setToolTip(texts::kSmartFastForwardEnabled);
    } else {
        // An interval of 1 is the fast one set by CheckForFastForward; any other interval is left
        // alone.
        if (tmrPlay->interval() == 1) tmrPlay->setInterval(m_lPlayRate);
        chkFFPlay->setToolTip(texts::kSmartFastForwardDisabled);
    }
}

// Takes the result of FillEchoPeakTable: whether a surface peak exists and its index. Unchanged
// frames speed playback up, and a change drops it back to the normal rate and single steps.
void frmMain::CheckForFastForward(bool found, std::int32_t index) {
    Trapped(objectName(), "CheckForFastForward", [&] {
        if (!m_bSmartFF) return;
        float dist = -1.0f;
        std::int32_t ampl = -1;
        if (found) {
            CElemEchoPeaks::Peak* p = ctxPlot->EchoPeaks()->PeakAt(short(index));
            dist = p ? float(p->PeakDist) : 0.0f;
            ampl = p ? std::int32_t(hv::forms::RoundHalfEven(p->PeakAmpl)) : 0;
        }
        // The comparison is with the last remembered change, not the previous frame, so slow drift
        // adds up. Distances 5.000, 5.004, 5.008 and 5.012 trigger on the fourth, which is 0.012
        // from the first.
        const bool changed = found != m_bLastFound ||
                             (found && std::fabs(m_sngLastDist - dist) > 0.01f) ||
                             (found && std::abs(m_lLastAmpl - ampl) > 200);
        if (changed) {
            m_bLastFound = found;
            m_sngLastDist = dist;
            m_lLastAmpl = ampl;
            tmrPlay->setInterval(m_lPlayRate);
            m_sngFFStep = 1.0f;
            m_lSameCount = 0;
            return;
        }
        // The timer runs fast from the first unchanged frame. From the 31st on, the step also
        // grows by 0.5 a frame, reaching the limit of 100 at the 228th.
        tmrPlay->setInterval(1);
        if (++m_lSameCount > kSameFramesBeforeSkipping) m_sngFFStep += 0.5f;
        if (m_sngFFStep > kMaxStep) m_sngFFStep = kMaxStep;
    });
}

void frmMain::ExtractionFinished() {
    Trapped(objectName(), "ExtractionFinished", [&] {
        ExtractFileClose(true);
        btnSettings->setEnabled(true);
        // Cleared before the slider moves and the message opens, so a btnStop_Click from here on
        // doesn't finish the extraction a second time.
        m_bExtracting = false;
        if (m_lNofFrames > 1) {
            tmrPlay->setInterval(m_lPlayRate);
            sliderPlot->setValue(1);
        }
        QMessageBox::information(this, AppTitle(), texts::kTheDataHasBeenSuccessfully);
    });
}

void frmMain::btnOpenPlot_Click() {
    Trapped(objectName(), "btnOpenPlot_Click", [&] {
        QString file, gauge;
        std::int32_t dataSet = -1;
        {
            frmOpenPlot dialog(this);
            dialog.Init(ctxPlot, m_strDatFile);
            dialog.exec();
            // The choice is read while the dialog still exists; the block then destroys it before
            // the new plot is set up.
            dialog.GetChoosenDataSet(file, gauge, dataSet);
        }
        // An empty gauge means nothing was chosen: the dialog clears it in Init and reject, and
        // sets it in btnOK_Click.
        if (gauge.isEmpty()) return;
        // The current data set changes only when the new one could be shown.
        const QString oldFile = m_strDatFile, oldGauge = m_strGauge;
        const std::int32_t oldSet = m_lDataSet;
        m_strDatFile = file;
        m_strGauge = gauge;
        m_lDataSet = dataSet;
        // InitNewPlot takes no arguments, so the members must hold the new choice before the call.
        // On failure the chart's file name is put back too, since the dialog's listings had
        // changed it.
        if (!InitNewPlot()) {
            m_strDatFile = oldFile;
            m_strGauge = oldGauge;
            m_lDataSet = oldSet;
            ctxPlot->SetDataFileName(oldFile);
        }
    });
}

void frmMain::mnuHelpAbout_Click() {
    Trapped(objectName(), "mnuHelpAbout_Click", [&] {
        frmAbout about(this);
        about.exec();
    });
}

}  // namespace curvescope
