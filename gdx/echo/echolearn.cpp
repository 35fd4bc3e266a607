// frm_SpectraCurves: the tuning commands that ask the transmitter to work: measure and learn
// (a new threshold curve from the echo curve it sees, and the false echo areas it suggests,
// put on the chart and stored at once), the minimum threshold, the surface search, tank
// empty and the surface the user picks.
#include <QApplication>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>
#include <thread>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/fea.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "gdx/binding/controlprops.h"
#include "gdx/core/busy.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/echo/echowindow.h"
#include "gdx/echo/filedialogs.h"
#include "gdx/echo/learndialogs.h"
#include "gdx/echo/plotheader.h"
#include "gdx/model/videvice.h"
#include "platform/forms/wait.h"

namespace gdx::echo {

namespace {

// Runs the tuning commands against o_ActiveDevice and keeps the window's controls, progress bar
// and status text in step with them. A threshold curve is made in one call: suggest, wait, store,
// then start a curve read. The false echo search instead runs over callbacks: group 4 reads the
// search status, tmr_FeaHeader repeats that read while the search goes on, group 3 then fetches
// the suggestions, and s_ApplySuggestedFEAs puts them on the chart and stores them. m_lMLState
// holds the kind of learn under way and m_bSuggFEARun tells whether a search is running; the
// search's callbacks and timers return at once when it is false.
constexpr const char* kForm = "frm_SpectraCurves";
// Used for failures found on this side, where no call has returned an error number: a wait that
// ran out, a silent device, or an answer with too few values.
constexpr std::int32_t kErrCommFailure = -115;
// The distance that tells the transmitter its tank is empty.
constexpr double kEmptyTankDistance = 100.0;
// Suggestion status: still searching, done, failed.
constexpr std::int32_t kSearching1 = 2, kSearching2 = 3, kSearchDone = 4;
// Suggestion classes: excluded, first choice, second choice.
constexpr std::int32_t kClassExcluded = 8, kClassFirst = 3, kClassSecond = 4;
// The suggestions read from the device carry a position and a class but no width, so each accepted
// area gets this one.
constexpr double kSuggestedWidth = 0.2;

// Scope guard for the wait cursor. Qt keeps override cursors on a stack, so each one set must be
// restored once; m_on makes sure that an early Release and the destructor do not both restore.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { Release(); }
    // Called early where a message follows, so that it does not appear under the wait cursor.
    // Further calls do nothing.
    void Release() {
        if (m_on) QApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = true;
};

// The pointer form of dynamic_cast gives null for an exception that is not a GdxError, so a
// standard library exception is reported as kErrUnknown instead of throwing again here.
std::int32_t NumberOf(const std::exception& e) {
    const auto* g = dynamic_cast<const GdxError*>(&e);
    return g ? g->Number() : kErrUnknown;
}

}  // namespace

// Needs fm_CVLegend with a QVBoxLayout to exist already, as neither lookup is checked. The order
// of creation is the order on screen.
void frm_SpectraCurves::BuildLearn() {
    auto* legend = findChild<QWidget*>("fm_CVLegend");
    auto* l = qobject_cast<QVBoxLayout*>(legend->layout());
    const auto button = [&](const char* name, const char* key) {
        auto* b = new QPushButton(legend);
        b->setObjectName(name);
        binding::Set(b, "Tag", key);
        b->setText(AppQ(key));
        // Inserts before the layout's last item, which therefore stays last: with 5 items the
        // button goes in at index 4 and the old last item moves to index 5.
        l->insertWidget(l->count() - 1, b);
        return b;
    };
    // The tuning buttons' heading; its caption names the family's threshold (load).
    auto* heading = new lbl_ctlLineLabel(legend);
    // s_ArrangeCVLegend finds the heading and the buttons by these object names, so a renamed one
    // would no longer be shown or hidden there.
    heading->setObjectName("lbl_CVLegendConfiguration");
    l->insertWidget(l->count() - 1, heading);
    cmd_Learn = button("cmd_Learn", "APPID_FRMSPECTRA_CMDLEARN");
    cmd_MinThresh = button("cmd_MinThresh", "APPID_FRMSPECTRA_CMDMINTHRESH");
    cmd_SurfaceSearch = button("cmd_SurfaceSearch", "APPID_COMMON_SURFACE_SEARCH");
    cmd_TankIsEmpty = button("cmd_TankIsEmpty", "APPID_COMMON_TANKEMPTY");
    cmd_MinThresh->setToolTip(AppQ("TOOLTIP_FRMSPECTRA_CMDMINTHRESH"));
    cmd_SurfaceSearch->setToolTip(AppQ("APPID_COMMON_SURFACE_SEARCH"));
    cmd_TankIsEmpty->setToolTip(AppQ("APPID_COMMON_TANKEMPTY"));
    ConnectClicks(this, {{cmd_Learn, &frm_SpectraCurves::cmd_Learn_Click},
                         {cmd_MinThresh, &frm_SpectraCurves::cmd_MinThresh_Click},
                         {cmd_SurfaceSearch, &frm_SpectraCurves::cmd_SurfaceSearch_Click},
                         {cmd_TankIsEmpty, &frm_SpectraCurves::cmd_TankIsEmpty_Click}});
    // Paces the status reads of a search. It is single shot and started again after an answer that
    // says the search goes on, so status reads do not pile up on a slow line.
    tmr_FeaHeader = new QTimer(this);
    tmr_FeaHeader->setObjectName("tmr_FeaHeader");
    tmr_FeaHeader->setSingleShot(true);
    connect(tmr_FeaHeader, &QTimer::timeout, this, [this] { tmr_FeaHeader_Timer(); });
    m_feaSilenceBound = kDeviceAnswerTimeout;
    // Limits the whole search, while m_feaSilenceBound limits the time since the last usable
    // answer. A device that keeps answering "still searching" is stopped by this timer alone.
    tmr_FeaGuard = new QTimer(this);
    tmr_FeaGuard->setObjectName("tmr_FeaGuard");
    tmr_FeaGuard->setSingleShot(true);
    connect(tmr_FeaGuard, &QTimer::timeout, this, [this] { tmr_FeaGuard_Timer(); });
    connect(tab_SpectraCurves, &QTabWidget::currentChanged, this,
            [this] { s_LayoutTuningButtons(); });
    s_LayoutTuningButtons();
}

// Runs when the window is built and on each tab change. The results also depend on m_cType,
// o_ActiveDevice and m_bAdvStateCVMode, as they stand at the time of the call.
void frm_SpectraCurves::s_LayoutTuningButtons() {
    const bool config = tab_SpectraCurves->currentIndex() == 0;
    cmd_Learn->setVisible(config && IsFamily("klt", "vrn"));
    cmd_MinThresh->setVisible(config && IsFamily("klt", "vrn"));
    // Surface search and tank-empty are advanced commands of the families that have them.
    const bool surface = o_ActiveDevice && m_cType != "vrn" && IsFamily("ysl", "bsk");
    // The tab plays no part here, unlike for the two buttons above. In the Advanced state "klt"
    // qualifies by its type alone, while "ysl" and "bsk" also need an active device.
    const bool tankCommands = m_bAdvStateCVMode && (surface || m_cType == "klt");
    cmd_SurfaceSearch->setVisible(tankCommands);
    cmd_TankIsEmpty->setVisible(tankCommands);
    cmd_Learn->setToolTip(
        AppQ(m_cType == "vrn" ? "TOOLTIP_FRMSPECTRA_CMDLEARN_VRN" : "TOOLTIP_FRMSPECTRA_CMDLEARN"));
}

// ---- measure and learn ----

bool frm_SpectraCurves::fb_WaitForCurveRead(const char* procedure, std::int32_t section) {
    // Returns at once when no curve read is running. A false result means that the failure has
    // already been reported, so callers just leave.
    if (!m_bATPReadBusy) return true;
    // The command's busy section keeps the window from closing under the wait.
    BusyScope busy(section);
    WaitCursor cursor;
    // The wait ends when the read does, when m_curveReadBound runs out, or on the program's end
    // flag. Any result but Done is treated as a failed read.
    if (hv::forms::WaitFor([this] { return !m_bATPReadBusy; }, m_curveReadBound,
                           &Ctx().gb_EndProgram) == hv::forms::WaitResult::Done)
        return true;
    cursor.Release();
    std::string text = Text("APPID_FRMSPECTRA_READATPCURVE_FAILURE");
    gs_ReportError(kErrCommFailure, text, kForm, procedure, Ctx().b_ArchiveInProgress);
    return false;
}

// Call it after m_lMLState is set, because the kind of learn decides the maximum. Each half of a
// learn counts for 100: a combined learn runs to 200, a single one to 100. The false echo half is
// made up of 30 for the finished search and 70 for the applied suggestions.
void frm_SpectraCurves::s_ResetLearnProgress() {
    pg_ReadCurve->setRange(0, 1);
    pg_ReadCurve->setValue(0);
    m_iProgress = 0;
    pg_ReadCurve->setMaximum(m_lMLState == MAL_ATP_CURVE_AND_FEA ? 200
                             : m_lMLState == MAL_NONE            ? 1
                                                                 : 100);
    s_CheckProgressTimer();
}

// Adds a share to the running total and does not set a position: a false echo learn calls it with
// 30 and then 70 and so ends at 100. The timer check comes last because it has to see the new
// total.
void frm_SpectraCurves::AdvanceProgress(std::int32_t by) {
    m_iProgress += by;
    s_SetProgress(m_iProgress);
    s_CheckProgressTimer();
}

void frm_SpectraCurves::cmd_Learn_Click() {
    try {
        if (gfb_RefusedWhileBusy(S(cmd_Learn->text())) || !o_ActiveDevice) return;
        bool ok = false;
        std::int32_t kind = MAL_NONE;
        {
            // The dialog lives in its own block, so it is gone before the measurement starts. The
            // answers are fetched after exec() returns; a false result ends the command before the
            // device is asked for anything.
            dlg_MeasureAndLearn dialog(this);
            dialog.Form_Load();
            dialog.exec();
            ok = dialog.fb_GetMeasAndLearnParams(m_bTankIsEmpty, m_snDistToSurface, kind);
        }
        // The learn's kind is set only once no other curve read can end as if it were the
        // learn's own.
        m_lMLState = MAL_NONE;
        if (!ok || !fb_WaitForCurveRead("cmd_Learn_Click", bsMeasureAndLearn)) return;
        m_lMLState = kind;
        // The bit test also takes in the combined kind, so the threshold settings are checked for
        // both. A refusal puts the kind back to none before any control is disabled, and nothing
        // else has to be undone.
        if ((m_lMLState & MAL_ATP_CURVE) != 0 && !fb_IsThreshAutoSettingOK(0)) {
            m_lMLState = MAL_NONE;
            return;
        }
        s_ResetLearnProgress();
        // A combined learn starts with the curve alone. The false echo search is started directly
        // only when it is the single kind chosen.
        if ((m_lMLState & MAL_ATP_CURVE) != 0)
            s_MeasureAndLearnATPCurve();
        else if (m_lMLState == MAL_FEA)
            s_MeasureAndLearnFEA();
    } catch (const std::exception& e) {
        Report(e, "cmd_Learn_Click", false);
    }
}

// Suggests, waits, stores and then starts the curve read. When the read has started, the controls
// stay disabled as this returns; they are enabled here only if the read did not start or a step
// failed.
void frm_SpectraCurves::s_MeasureAndLearnATPCurve() {
    BusyScope busy(bsMeasureAndLearn);
    // Taken once at the start, so the progress shares below do not depend on what m_lMLState has
    // become by then.
    const bool both = m_lMLState == MAL_ATP_CURVE_AND_FEA;
    s_EnableReadControls(false);
    WaitCursor cursor;
    try {
        m_cStatusText = Text("APPID_FRMSPECTRA_CREATINGATPCURVE");
        s_RefreshStatusBar();
        std::int32_t extraSeconds = 0;
        if (QString::fromStdString(o_ActiveDevice->Protocol()).toLower() == "ff") {
            hv::Variant v;
            // The register is not asked for on "vrn", whose wait is fixed. A failed read is passed
            // on as such, so the 0 handed over is not taken for a real count.
            const bool read = m_cType != "vrn" && o_ActiveDevice->fl_GetSingleRegValue(
                                                      "Sip-ATC_NoWaveformsUsed", 0, v) == 0;
            extraSeconds = fl_FieldbusCurveWait(m_cType, read, read ? v.ToDouble() : 0);
        }
        if (const std::int32_t rc =
                o_ActiveDevice->fl_SuggestATPCurve(m_bTankIsEmpty, m_snDistToSurface);
            rc != 0)
            throw GdxError(rc, Text("APPID_FRMSPECTRA_SUGGESTATP_FAILURE"));
        // The device needs this time between suggesting the curve and storing it. The sum is in
        // milliseconds: 25 extra seconds add 25000 to the settle time.
        SleepDoEvents(std::int32_t(m_learnSettle.count()) + 1000 * extraSeconds);
        if (const std::int32_t rc = o_ActiveDevice->fl_SetATPCurve(); rc != 0)
            throw GdxError(rc, Text("APPID_FRMSPECTRA_STOREATPFAILURE"));
        cursor.Release();
        m_cStatusText.clear();
        s_RefreshStatusBar();
        // The curve read below shows the new curve: the box's own read is not wanted.
        m_bATPCurveChanged = true;
        s_ReadATPCurve();
        {
            // With its signals blocked, ticking the box does not run the handlers connected to it,
            // which is why the curve is made visible by hand just below.
            const QSignalBlocker block(chk_CVModeATPCurve());
            chk_CVModeATPCurve()->setChecked(true);
        }
        ctxKvr_ConfigViewSpectra->ThreshCurve()->Visible = true;
        if (m_lErr != 0 && !m_bATPReadBusy) {
            // The read did not start (its progress is counted): no false echo step follows.
            s_EnableReadControls(true);
            m_bATPCurveChanged = false;
            // The false echo half will not run, so its 100 is added here; with the 100 of the
            // failed read the bar reaches its maximum of 200.
            if (both) AdvanceProgress(100);
            m_lMLState = MAL_NONE;
        }
    } catch (const std::exception& e) {
        cursor.Release();
        std::string text = e.what();
        gs_ReportError(NumberOf(e), text, kForm, "s_MeasureAndLearnATPCurve",
                       Ctx().b_ArchiveInProgress);
        m_cStatusText.clear();
        s_RefreshStatusBar();
        // Counts the full range of the learn, because neither the read nor a false echo step
        // follows to fill it.
        AdvanceProgress(both ? 200 : 100);
        m_lMLState = MAL_NONE;
        // If this stayed true, the next command would sit in fb_WaitForCurveRead until its time
        // ran out.
        m_bATPReadBusy = false;
        s_EnableReadControls(true);
    }
}

// Gives the extra wait in seconds. The type is tested first, so "vrn" gets 1 whatever the other
// arguments say.
std::int32_t frm_SpectraCurves::fl_FieldbusCurveWait(const std::string& type, bool read,
                                                     double waveforms) {
    // A fieldbus device averages its waveforms before the suggested curve can be taken.
    if (type == "vrn") return 1;
    // Without the register's value the wait falls back to a fixed 25 seconds.
    if (!read) return 25;
    // The fraction is cut off before the subtraction and the result is at least 1: 20 waveforms
    // give 15 seconds, 12.9 give 7, and 4 would give -1 and so becomes 1.
    return std::max(1, std::int32_t(waveforms) - 5);
}

// Undoes the lock that s_MeasureAndLearnFEA puts on the areas. They are freed on the configuration
// tab alone, and only for a device that has the echo fixer enabled and is not read only; otherwise
// the flag is left as it is.
void frm_SpectraCurves::s_AreasEditableAgain() {
    if (tab_SpectraCurves->currentIndex() == 0 && o_ActiveDevice &&
        o_ActiveDevice->EchoFixerEnabled() && !o_ActiveDevice->DeviceReadOnly)
        ctxKvr_ConfigViewSpectra->FalseEchoAreas()->Editable = true;
}

// Only starts the search and returns; the result comes through the callbacks of groups 4 and 3.
// The controls and the areas stay locked until s_ApplySuggestedFEAs or EndSuggestion ends the run.
void frm_SpectraCurves::s_MeasureAndLearnFEA() {
    try {
        s_ClearStatusBar(0);
        m_iReadFailMask = 0;
        s_EnableReadControls(false);
        ctxKvr_ConfigViewSpectra->FalseEchoAreas()->Editable = false;
        m_cStatusText = Text("APPID_FRMSPECTRA_RUNNINGSUGGESTFEA");
        s_RefreshStatusBar();
        if (const std::int32_t rc =
                o_ActiveDevice->fl_SuggestFEA(m_bTankIsEmpty, m_snDistToSurface);
            rc != 0)
            throw GdxError(rc, Text("APPID_FRMSPECTRA_SUGGESTFEA_FAILURE"));
        // Set before the status group is created, because its callback drops whatever arrives
        // while this is false.
        m_bSuggFEARun = true;
        // Starts the silence count afresh. Otherwise a first read without an answer would be
        // measured against the last answer of an earlier search.
        m_feaLastAnswer = std::chrono::steady_clock::now();
        tmr_FeaGuard->start(int(m_suggestFEABound.count()));
        SmartControlGroup& g = m_taGroups[4];
        // The group is kept between searches: the first one creates it with the status tag, later
        // ones create it again from its stored description, which makes the device report once
        // more.
        if (g.Created)
            binding::gs_RecreateSmartControlGroup(g);
        else
            CreateGroup(4, {m_tAutoConfigStatus});
    } catch (const std::exception& e) {
        Report(e, "s_MeasureAndLearnFEA", true);
        EndSuggestion(NumberOf(e), m_cMsgSuggestFEAFail);
    }
}

// The common end of a search that failed, from callbacks and timers alike. The run flag is cleared
// and both timers are stopped first, so that a late answer finds nothing to do. A search that
// delivers suggestions ends in s_ApplySuggestedFEAs instead.
void frm_SpectraCurves::EndSuggestion(std::int32_t number, const std::string& text) {
    m_bSuggFEARun = false;
    tmr_FeaGuard->stop();
    tmr_FeaHeader->stop();
    m_lMLState = MAL_NONE;
    m_cStatusText.clear();
    s_RefreshStatusBar();
    AdvanceProgress(100);
    s_EnableReadControls(true);
    s_AreasEditableAgain();
    m_lErr = number;
    m_cErr = text;
    // The old value is put back instead of false, because the status callback calls this with the
    // flag already set and clears it itself afterwards.
    const bool busy = m_bSuggFEABusy;
    m_bSuggFEABusy = true;  // so the status bar shows this failure
    s_PopulateStatusBarPane2(5, true, number, text);
    m_bSuggFEABusy = busy;
}

// Handles one answer of the status group. A search still going on leads to another read 100 ms
// later, a finished one to the read of the suggestions, and any other state to EndSuggestion.
void frm_SpectraCurves::s_ProcessSuggestFEAHeaderCallback(const hv::Variant& values,
                                                          std::int32_t count,
                                                          const hv::Variant& items,
                                                          const hv::Variant& qualities) {
    if (!m_bSuggFEARun) return;
    m_bSuggFEABusy = true;
    try {
        // The values go into the group's tags first, and then the callback is switched off, so
        // each creation of the group yields one answer. The next status comes from creating it
        // again.
        UpdateGroup(4, values, count, items, qualities);
        o_ActiveDevice->s_EnableCallBack(m_taGroups[4].GroupName, false);
        const MultiControlTag& t = m_taGroups[4].MultiTags.at(0);
        const bool unanswered = o_ActiveDevice->CFail || t.CFail || t.DataNotAvailable;
        // A read without an answer (a busy line) is read again; a device silent for longer
        // than a device is given to answer ends the search.
        if (unanswered && std::chrono::steady_clock::now() - m_feaLastAnswer >= m_feaSilenceBound)
            throw GdxError(kErrCommFailure, m_cMsgSuggestFEAFail);
        // Only a usable answer moves the time forward and replaces the kept status, so a row of
        // failed reads adds up towards m_feaSilenceBound.
        if (!unanswered) {
            m_feaLastAnswer = std::chrono::steady_clock::now();
            m_tAutoConfigStatus = t;
        }
        // A read without an answer counts as still searching and goes to the timer. Otherwise the
        // value is rounded, so 3.0 or 2.9 both give 3.
        const std::int32_t x = unanswered ? kSearching1 : std::int32_t(std::lround(t.DeviceValue));
        if (x == kSearchDone) {
            tmr_FeaHeader->stop();
            AdvanceProgress(30);
            if (m_taGroups[3].Created)
                binding::gs_RecreateSmartControlGroup(m_taGroups[3]);
            else
                s_StartSuggestFEARead();
        } else if (x == kSearching1 || x == kSearching2) {
            tmr_FeaHeader->start(100);
        } else {
            // Failed (1, 5), or a state no search reports: the run ends either way, so the
            // window is not left disabled.
            EndSuggestion(m_lErr, m_cMsgSuggestFEAFail);
        }
    } catch (const std::exception& e) {
        Report(e, "s_ProcessSuggestFEAHeaderCallback", true);
        EndSuggestion(NumberOf(e), e.what());
    }
    m_bSuggFEABusy = false;
    s_RestorePlotBackground();
}

// Lays the tags out in the order s_ApplySuggestedFEAs expects: the positions, then the classes,
// then the number found. With ten of each, the positions are at 0 to 9, the classes at 10 to 19
// and the number at 20. Change both methods together.
void frm_SpectraCurves::s_StartSuggestFEARead() {
    std::vector<MultiControlTag> tags(m_taSuggFEAPos);
    tags.insert(tags.end(), m_taSuggFEACls.begin(), m_taSuggFEACls.end());
    tags.push_back(m_tFENumFound);
    CreateGroup(3, tags);
}

void frm_SpectraCurves::s_ProcessSuggestFEACallback(const hv::Variant& values, std::int32_t count,
                                                    const hv::Variant& items,
                                                    const hv::Variant& qualities) {
    if (!m_bSuggFEARun) return;
    try {
        UpdateGroup(3, values, count, items, qualities);
        o_ActiveDevice->s_EnableCallBack(m_taGroups[3].GroupName, false);
    } catch (const std::exception& e) {
        Report(e, "s_ProcessSuggestFEACallback", true);
        EndSuggestion(NumberOf(e), m_cMsgSuggestFEAFail);
        // The run has been ended above, so the group's incomplete values must not go on to the
        // chart.
        return;
    }
    s_ApplySuggestedFEAs(m_taGroups[3].MultiTags);
}

// Asks for the next status by creating group 4 again. The run flag is tested once more because the
// search may have ended since the timer was started.
void frm_SpectraCurves::tmr_FeaHeader_Timer() {
    tmr_FeaHeader->stop();

    if (!m_bSuggFEARun) return;
    try {
        binding::gs_RecreateSmartControlGroup(m_taGroups[4]);
    } catch (const std::exception& e) {
        Report(e, "tmr_FeaHeader_Timer", true);
        EndSuggestion(NumberOf(e), m_cMsgSuggestFEAFail);
    }
}

void frm_SpectraCurves::tmr_FeaGuard_Timer() {
    if (!m_bSuggFEARun) return;
    gs_ReportError(kErrCommFailure, kForm, "tmr_FeaGuard_Timer", true);
    EndSuggestion(kErrCommFailure, Text("APPID_FRMSPECTRA_SUGGESTFEATIMEOUT"));
}

// Replaces the chart's areas by the suggested ones and stores them. It reports its own failures
// and closes the run on both outcomes, so the caller needs no handling around it.
void frm_SpectraCurves::s_ApplySuggestedFEAs(const std::vector<MultiControlTag>& t) {
    if (!m_bSuggFEARun) return;
    m_bSuggFEABusy = true;
    m_lMLState = MAL_NONE;
    try {
        const std::size_t n10 = std::size_t(m_iSuggFEACount);
        // Guards the indexing below: with ten suggestions 21 tags are needed, and the number found
        // is the last, at index 20.
        if (t.size() < 2 * n10 + 1) throw GdxError(kErrCommFailure, m_cMsgSuggestFEAFail);
        const MultiControlTag& found = t[2 * n10];
        if (o_ActiveDevice->CFail || found.CFail || found.DataNotAvailable) {
            m_cStatusText.clear();
            s_RefreshStatusBar();
            // Counted here because the throw skips the step further down that adds the same share.
            AdvanceProgress(70);
            throw GdxError(kErrCommFailure, m_cMsgSuggestFEAFail);
        }
        auto* fea = ctxKvr_ConfigViewSpectra->FalseEchoAreas();
        if (fea->GetNumberAreas() > 0) {
            fea->SetNumberAreas(0);
            // Marks the list as changed even if no suggestion is accepted afterwards, so that
            // emptying it counts as an edit too.
            m_taFEADist[0].Modified = true;
        }
        // The device has ten suggestion registers: a larger count is read as ten.
        const std::size_t n = std::size_t(std::clamp<long>(std::lround(found.DeviceValue), 0, 10));
        std::vector<bool> added(n, false);
        short i = 0;
        // Tells the window that the chart's areas are being changed by the code. It must be false
        // again on every way out, hence the second reset in the catch.
        m_bFEAUpdating = true;
        // Takes suggestion k as the next area. Results of AdjustAdd other than 0 and 1 leave i
        // alone, so a refused position uses up no slot. Callers must check i against m_iFEACount
        // first, since i indexes the distance and width tags.
        const auto add = [&](std::size_t k) {
            const short r = fea->AdjustAdd(t[k].DeviceValue, false);
            if (r != 0 && r != 1) return;
            m_taFEADist[std::size_t(i)].Modified = m_taFEAWidth[std::size_t(i)].Modified = true;
            fea->SetWidth(i, kSuggestedWidth);
            added[k] = true;
            ++i;
        };
        // First choices go in before second ones, so they get the slots when there are more
        // suggestions than areas. Either of the two low bits will do: class 2 is taken, while
        // class 9 (8 + 1) is left out for its excluded bit.
        for (std::size_t k = 0; k < n; ++k) {
            const std::int32_t cls = std::int32_t(t[n10 + k].DeviceValue);
            if ((cls & kClassExcluded) == 0 && (cls & kClassFirst) != 0 && i < m_iFEACount) add(k);
        }
        // Fills the slots that are left with second choices. A class of 5 (4 + 1) belongs to both
        // passes, and added[k] keeps it from being entered twice.
        for (std::size_t k = 0; k < n; ++k) {
            const std::int32_t cls = std::int32_t(t[n10 + k].DeviceValue);
            if ((cls & kClassSecond) != 0 && i < m_iFEACount && !added[k]) add(k);
        }
        m_bFEAUpdating = false;
        m_bSuggFEABusy = false;
        // True means that storing failed. The controls are then enabled here so that the user can
        // go on; after a success that is not done here, and task 8 is added instead.
        const bool failed = s_StoreFEAs();
        m_cStatusText.clear();
        s_RefreshStatusBar();
        AdvanceProgress(70);
        if (failed) {
            ctxKvr_ConfigViewSpectra->SetGraphBkColor(kUnstoredEditColor);
            s_EnableReadControls(true);
        } else {
            s_THAddTask(8);
        }
    } catch (const std::exception& e) {
        m_bFEAUpdating = false;
        std::string text = m_cMsgSuggestFEAFail;
        gs_ReportError(NumberOf(e), text, kForm, "s_ApplySuggestedFEAs", true);
        m_bSuggFEABusy = true;
        s_PopulateStatusBarPane2(5, true, NumberOf(e), e.what());
        s_EnableReadControls(true);
    }
    // Reached after success and failure alike. Stopping the guard matters most: it would otherwise
    // report a timeout for a search that is over.
    m_bSuggFEARun = false;
    tmr_FeaGuard->stop();
    m_bSuggFEABusy = false;
    s_AreasEditableAgain();
    s_RestorePlotBackground();
}

// ---- threshold and surface commands ----

void frm_SpectraCurves::cmd_MinThresh_Click() {
    if (gfb_RefusedWhileBusy(S(cmd_MinThresh->text())) || !o_ActiveDevice) return;
    float amplitude = -1;
    {
        Dlg_MinAmplThresh dialog(this);
        dialog.exec();
        if (!dialog.fb_GetMinAmplThresh(amplitude)) return;
    }
    // Both checks come before the controls are disabled, so leaving here needs no clean-up.
    if (!fb_IsThreshAutoSettingOK(0) || !fb_WaitForCurveRead("cmd_MinThresh_Click", bsMinThreshold))
        return;
    s_EnableReadControls(false);
    BusyScope busy(bsMinThreshold);
    WaitCursor cursor;
    try {
        m_cStatusText = Text("APPID_FRMSPECTRA_CREATINGATPCURVE");
        s_RefreshStatusBar();
        if (const std::int32_t rc = o_ActiveDevice->fl_SetMinThresh(amplitude); rc != 0)
            throw GdxError(rc, "");
        // Gives the device time to work out the curve for the new minimum before it is stored.
        SleepDoEvents(std::int32_t(m_minThreshSettle.count()));
        if (const std::int32_t rc = o_ActiveDevice->fl_SetATPCurve(); rc != 0)
            throw GdxError(rc, Text("APPID_FRMSPECTRA_STOREATPFAILURE"));
        cursor.Release();
        m_cStatusText.clear();
        s_RefreshStatusBar();
        // The curve is read back only if the displayed range spans about 1 or more; 0.99 leaves
        // room for float rounding. A range from 0 to 5 is read again, one from 2 to 2.5 just gets
        // its controls back.
        if (m_snEndUllage - m_snStartUllage > 0.99f) {
            // Set by hand because s_ResetLearnProgress takes the maximum from m_lMLState, which
            // gets its kind a few steps further down.
            m_iProgress = 0;
            pg_ReadCurve->setMaximum(100);
            s_SetProgress(0);
            s_CheckProgressTimer();
            m_bATPCurveChanged = true;
            // The curve-only kind: no false echo search is wanted after this read.
            m_lMLState = MAL_ATP_CURVE;
            s_ReadATPCurve();
            {
                const QSignalBlocker block(chk_CVModeATPCurve());
                chk_CVModeATPCurve()->setChecked(true);
            }
            ctxKvr_ConfigViewSpectra->ThreshCurve()->Visible = true;
            // The read did not start, so nothing later would enable the controls or clear the
            // kind.
            if (m_lErr != 0 && !m_bATPReadBusy) {
                m_bATPCurveChanged = false;
                m_lMLState = MAL_NONE;
                s_EnableReadControls(true);
            }
        } else {
            s_EnableReadControls(true);
        }
    } catch (const std::exception& e) {
        cursor.Release();
        std::string text = Text("APPID_DLGMINAMPLTHRESH_SETMINTHRESH_FAIL");
        gs_ReportError(NumberOf(e), text, kForm, "cmd_MinThresh_Click", false);
        s_EnableReadControls(true);
        m_cStatusText.clear();
        s_RefreshStatusBar();
        m_lMLState = MAL_NONE;
    }
}

// One body for both commands, which differ in the device call and the texts. A tank is declared
// empty by setting the surface echo to kEmptyTankDistance.
void frm_SpectraCurves::SurfaceCommand(bool search) {
    if (gfb_RefusedWhileBusy(S((search ? cmd_SurfaceSearch : cmd_TankIsEmpty)->text())) ||
        !o_ActiveDevice)
        return;
    const char* procedure = search ? "cmd_SurfaceSearch_Click" : "cmd_TankIsEmpty_Click";
    WaitCursor cursor;
    try {
        const std::int32_t rc = search ? o_ActiveDevice->fl_SurfaceSearch()
                                       : o_ActiveDevice->fl_SetSurfaceEcho(kEmptyTankDistance);
        if (rc != 0)
            throw GdxError(rc, Text(search ? "APPID_FRMSPECTRA_SURFACESEARCHFAIL"
                                           : "APPID_FRMSPECTRA_SETTANKISEMPTYFAIL"));
        // Skipped while playing online or recording. The pause blocks this thread, so the window
        // handles no events until it is over.
        if (!m_bPlayOnline && !m_bRecordMovie) {
            // The device takes a moment before its echo list shows the new surface.
            std::this_thread::sleep_for(m_surfacePause);
            s_THAddTask(7);
        }
        // Released before the message box, which would otherwise wait for its answer under the
        // wait cursor.
        cursor.Release();
        gfl_ShellMsgBox(Text(search ? "APPID_COMMON_SURFACE_SEARCH_COMPLETED"
                                    : "APPID_FRMSPECTRA_SETTANKEMPTY_SUCCESS"),
                        kStyleInformation,
                        Text(search ? "APPID_HDR_SURFACE_SEARCH" : "APPID_HDR_TANKISEMPTY"));
    } catch (const std::exception& e) {
        cursor.Release();
        Report(e, procedure, false);
    }
}

void frm_SpectraCurves::cmd_SurfaceSearch_Click() {
    SurfaceCommand(true);
}

void frm_SpectraCurves::cmd_TankIsEmpty_Click() {
    SurfaceCommand(false);
}

}  // namespace gdx::echo
