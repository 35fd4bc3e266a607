// The echo-curve window's progress bar and status-bar texts.
#include <QString>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/echo/echowindow.h"
#include "gdx/model/videvice.h"
#include "platform/forms/wait.h"

namespace gdx::echo {

namespace {
constexpr const char* kForm = "frm_SpectraCurves";

// Goes through QString so that letters beyond ASCII are lowered too, which a byte-wise conversion
// of UTF-8 would miss.
std::string Lower(const std::string& s) {
    return QString::fromStdString(s).toLower().toStdString();
}
}  // namespace

// Gives each expected step 100 units. During loading, with m_bSequenceATPCurve set and the echo
// curve box ticked, that is 4 steps and a maximum of 400; the least is 100. m_iProgress must be 0
// before s_CheckProgressTimer runs, or an old count could pass for a finished read.
void frm_SpectraCurves::s_InitReadProgress() {
    pg_ReadCurve->setRange(0, 1);
    pg_ReadCurve->setValue(0);
    m_iProgress = 0;
    int steps = 0;
    if (!m_bLoadComplete || m_bReadSync) {
        ++steps;
        if (m_bSequenceATPCurve) ++steps;
    }
    if (chk_CVModeEchoCurve()->checkState() != Qt::Unchecked) ++steps;
    ++steps;
    pg_ReadCurve->setMaximum(100 * steps);
    s_CheckProgressTimer();
}

// Clamps first because QProgressBar ignores a value outside its range and would stay where it was.
void frm_SpectraCurves::s_SetProgress(std::int32_t v) {
    if (pg_ReadCurve->maximum() >= v)
        pg_ReadCurve->setValue(v < pg_ReadCurve->minimum() ? pg_ReadCurve->minimum() : v);
    else
        pg_ReadCurve->setValue(pg_ReadCurve->maximum());
}

void frm_SpectraCurves::s_CheckProgressTimer() {
    // Real progress renews the allowance of ticks by which the timer may creep the bar forward.
    m_iProgressTicks = 0;
    // Every step is in: the bar empties now, as the window reads nothing more, rather than
    // standing full until a later tick.
    if (m_iProgress > 0 && m_iProgress >= pg_ReadCurve->maximum()) {
        pg_ReadCurve->setValue(0);
        m_iProgress = 0;
        tmr_ProgressBarTimer->stop();
        m_bShowProgress = false;
        return;
    }
    // At a multiple of 10, such as 230, the one-second creep runs; at 235 it stops.
    if (m_iProgress % 10 == 0)
        tmr_ProgressBarTimer->start(1000);
    else
        tmr_ProgressBarTimer->stop();
}

void frm_SpectraCurves::tmr_ProgressBarTimer_Timer() {
    if (pg_ReadCurve->maximum() == pg_ReadCurve->value()) {
        pg_ReadCurve->setValue(0);
        m_iProgress = 0;
        tmr_ProgressBarTimer->stop();
        m_bShowProgress = false;
        return;
    }
    m_iProgressTicks += 1;
    // Moves the bar but not m_iProgress, for at most 29 ticks, and halts one short of the maximum:
    // at 99 of 100 it waits, so creeping alone can't look like completion.
    if (m_iProgressTicks < 30 && pg_ReadCurve->value() + 1 < pg_ReadCurve->maximum())
        pg_ReadCurve->setValue(pg_ReadCurve->value() + 1);
}

void frm_SpectraCurves::s_WaitForProgressBarToFinish(std::int32_t seconds) {
    // Watches m_iProgress, not the bar's value; both places that empty a full bar set it to 0.
    hv::forms::WaitFor([this] { return m_iProgress <= 0; }, std::chrono::seconds(seconds),
                       &Ctx().gb_EndProgram);
}

// 0 and 1 clear the texts of the other tabs, 2 those of the tab with index 2. m_iReadFailMask
// keeps its bits, and an exception is reported here, not passed on.
void frm_SpectraCurves::s_ClearStatusBar(std::int32_t which) {
    try {
        if (which == 0 || which == 1) {
            m_bPane2Notice = false;
            m_cStatusText.clear();
            for (int i : {1, 2, 3}) m_cStatusPane[std::size_t(i)].clear();
        } else if (which == 2) {
            for (int i : {4, 5, 6, 7}) m_cStatusPane[std::size_t(i)].clear();
        }
        s_RefreshStatusBar();
    } catch (const std::exception& e) {
        Report(e, "s_ClearStatusBar", false);
    }
}

namespace {
std::string ReadingLine(const std::vector<std::string>& elements) {
    if (elements.empty()) return {};
    std::string line = AppText("APPID_FRMSPECTRA_READING") + ": ";
    for (std::size_t i = 0; i < elements.size(); ++i) line += (i ? ", " : "") + elements[i];
    return line;
}
}  // namespace

// Names are compared without regard to case, and the spelling added first stays.
std::string frm_SpectraCurves::fc_AddReadElementToStatusBar(const std::string& e) {
    bool found = false;
    for (const std::string& s : m_caStatusElements) found = found || Lower(s) == Lower(e);
    if (!found) m_caStatusElements.push_back(e);
    const std::string line = ReadingLine(m_caStatusElements);
    return line.empty() ? AppText("APPID_FRMSPECTRA_READING") + ": " : line;
}

std::string frm_SpectraCurves::fc_RemoveReadElementFromStatusBar(const std::string& e) {
    for (auto it = m_caStatusElements.begin(); it != m_caStatusElements.end(); ++it)
        if (Lower(*it) == Lower(e)) {
            // erase invalidates the iterator, so the loop has to end here.
            m_caStatusElements.erase(it);
            break;
        }
    return ReadingLine(m_caStatusElements);
}

// Each kind of read k owns one bit of m_iReadFailMask: 3 is the echo curve, 2 the peaks for klt
// and vrn, 1 the peaks for the other families. Pane 2 as left here is also the cause that
// s_StopFailedRecording shows.
void frm_SpectraCurves::s_PopulateStatusBarPane2(std::int32_t k, bool failed, std::int32_t number,
                                                 const std::string& text) {
    if (failed)
        m_iReadFailMask |= 1 << k;
    else
        m_iReadFailMask &= ~(1 << k);
    std::string& pane = m_cStatusPane[2];
    const auto lineOf = [](const std::string& t, std::int32_t n) {
        return n < 0 ? StatusErrorLine(t, n) : t;
    };
    if (failed) m_bPane2Notice = false;
    // With no failure outstanding the pane empties, unless m_bPane2Notice protects the text in it.
    if (m_iReadFailMask == 0) {
        if (!m_bPane2Notice) pane.clear();
    } else {
        if (failed &&
            (!m_bLoadComplete || m_bFirstReadSequence || m_bATPCurveChanged || m_bSuggFEABusy))
            pane = lineOf(text, number);
        // In mode 3 a success must not hide the other read's failure. For klt, failed peaks and
        // curve give mask 12; when the curve then succeeds, 4 remains and the pane changes to the
        // peaks message.
        if (m_bFramePending || m_bRecordToFile) {
            const bool curveFailed = (m_iReadFailMask & (1 << 3)) != 0;
            if (failed) {
                pane = lineOf(text, number);
            } else if ((k == 1 || k == 2) && m_lReadMode == 3) {
                pane = curveFailed ? lineOf(m_cMsgReadEchoCurveFail, number) : std::string();
            } else if (m_lReadMode == 1) {
                pane.clear();
            } else if (k == 3 && m_lReadMode == 3) {
                const int peaksKind = IsFamily("klt", "vrn") ? 2 : 1;
                if ((m_iReadFailMask & (1 << peaksKind)) == 0)
                    pane.clear();
                else
                    pane =
                        lineOf(peaksKind == 2 ? m_cMsgReadSyncEchoFail : m_cMsgReadNonSyncEchoFail,
                               number);
            }
        }
    }
    // Any non-zero number is reported, even without a failure, while lineOf puts just negative
    // ones in the pane.
    if (number != 0) gs_ReportError(number, kForm, "s_PopulateStatusBarPane2", true);
    s_RefreshStatusBar();
}

// Without words for the number, "Read failed" and -5 give "Read failed [-5]"; otherwise the words
// stand before the bracket.
std::string frm_SpectraCurves::StatusErrorLine(const std::string& text, std::int32_t number) {
    const std::string words = gfc_GetErrorText(number);
    return text + (words.empty() ? std::string() : " " + words) + " [" + std::to_string(number) +
           "]";
}

// Both sets of texts are kept side by side and the current tab picks one, so a changed text or tab
// shows once this runs.
void frm_SpectraCurves::s_RefreshStatusBar() {
    const bool file = tab_SpectraCurves->currentIndex() == 2;
    sta_Pane1->setText(Q(file ? m_cStatusPane[4] : m_cStatusText));
    sta_Pane1->setToolTip(Q(file ? m_cStatusPane[5] : m_cStatusPane[1]));
    sta_Pane2->setText(Q(file ? m_cStatusPane[6] : m_cStatusPane[2]));
    sta_Pane2->setToolTip(Q(file ? m_cStatusPane[7] : m_cStatusPane[3]));
}

}  // namespace gdx::echo
