// The echo-curve window's register vocabulary, its echo-curve read with online play, and its
// threshold-curve read.
#include <algorithm>
#include <cmath>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/echo/echowindow.h"
#include "gdx/model/activate.h"
#include "gdx/model/videvice.h"

namespace gdx::echo {

namespace {
constexpr const char* kForm = "frm_SpectraCurves";
// The family list and the version list pair by position, so KLT, the third name, belongs to the
// third version. The shorter lists below must keep the same pairing.
constexpr const char* kAll = "YSL,BSK,KLT,VRN";
constexpr const char* kAllMin = "1A1,2B0,0A0,0A0";
}  // namespace

// ---- register groups ----

bool frm_SpectraCurves::BuildRecord(MultiControlTag& t, const std::string& tag, const char* types,
                                    const char* minVersions, std::int32_t kind) {
    // Fills one record for a read list. A register the device lacks does not fail the build; it is
    // marked in the record and the readers check for it. False is returned only when the support
    // check throws, and the error has then been reported already.
    t.DeviceTag = tag;
    try {
        CheckSupport(t, types, minVersions);
    } catch (const GdxError& e) {
        m_lErr = e.Number();
        m_cErr = Text("APPID_FRMSPECTRA_FRMLD_GETSUPPORTFAIL");
        gs_ReportError(m_lErr, m_cErr, "", "", false);
        return false;
    }
    t.DeviceTagNotFound = o_ActiveDevice->fb_GetDeviceTagStatus(tag, kind);
    t.RegisterType = kind;
    return true;
}

void frm_SpectraCurves::s_CreateATPPointTags() {
    // The assignment replaces all earlier records, so pointers from an older ConfigList are no
    // longer valid. If a record fails, the ones after it stay in their default state.
    m_taATPAmpl.assign(m_iATPPointCount, {});
    m_taATPDist.assign(m_iATPPointCount, {});
    for (int i = 0; i < m_iATPPointCount; ++i) {
        const std::string n = std::to_string(i);
        if (!BuildRecord(m_taATPAmpl[std::size_t(i)], "Sip-ATP_Ampl_" + n, kAll, kAllMin, 0) ||
            !BuildRecord(m_taATPDist[std::size_t(i)], "Sip-ATP_Dist_" + n, kAll, kAllMin, 0))
            return;
    }
}

// The false echo areas have registers for three families only. For vrn the records are built all
// the same, and the support check decides how they are marked.
void frm_SpectraCurves::s_CreateFEATags() {
    m_taFEADist.assign(m_iFEACount, {});
    m_taFEAWidth.assign(m_iFEACount, {});
    for (int i = 0; i < m_iFEACount; ++i) {
        const std::string n = std::to_string(i);
        if (!BuildRecord(m_taFEADist[std::size_t(i)], "Echo-DisturbDist_" + n, "YSL,BSK,KLT",
                         "1A1,2B0,0A0", 0) ||
            !BuildRecord(m_taFEAWidth[std::size_t(i)], "Echo-DisturbWidth_" + n, "YSL,BSK,KLT",
                         "1A1,2B0,0A0", 0))
            return;
    }
}

void frm_SpectraCurves::s_CreateSuggFEATags() {
    m_taSuggFEAPos.assign(m_iSuggFEACount, {});
    m_taSuggFEACls.assign(m_iSuggFEACount, {});
    for (int i = 0; i < m_iSuggFEACount; ++i) {
        const std::string n = std::to_string(i);
        if (!BuildRecord(m_taSuggFEAPos[std::size_t(i)], "AutoConfig-FE_Pos_" + n, "YSL,BSK,KLT",
                         "1A1,2B0,0A0", 1) ||
            !BuildRecord(m_taSuggFEACls[std::size_t(i)], "AutoConfig-FE_Cls_" + n, "YSL,BSK,KLT",
                         "1A1,2B0,0A0", 1))
            return;
    }
    // Set after the last record only, so a build that broke off leaves the flag unset.
    m_bSuggFEAGroupBuilt = true;
}

void frm_SpectraCurves::BuildEchoSingles(MultiControlTag& ullage, MultiControlTag& interface,
                                         bool sync) {
    // The ullage of vrn follows the kind of read, while the other families use the one standard
    // register for both kinds. The interface distance follows the kind of read everywhere.
    const std::string group = sync ? "EchoInfSync-" : "EchoInf-";
    for (MultiControlTag* t : {&ullage, &interface}) {
        t->DeviceTag = t == &ullage ? (m_cType == "vrn" ? group + "SurfaceDistance"
                                                        : std::string("Standard-Ullage"))
                                    : group + "InterfaceDistance";
        // These two records skip BuildRecord and with it the support check. What tells the readers
        // of a missing register is DeviceTagNotFound.
        t->RegisterType = 1;
        t->DeviceTagNotFound = o_ActiveDevice->fb_GetDeviceTagStatus(t->DeviceTag, 1);
    }
}

namespace {
// The six echo arrays of one kind of read, and their support lists (KLT/VRN layout).
struct EchoArrays {
    std::vector<MultiControlTag>* arrays[6];
};
// The three tables and EchoArrays share one index: 3 is the class in each of them. A new value
// must be inserted at the same place in all four, or names and support lists part company.
constexpr const char* kEchoNames[6] = {"EchoDist_",  "EchoAmpl_",  "EchoLevelRate_",
                                       "EchoClass_", "EchoMatch_", "EchoUpdateRel_"};
constexpr const char* kEchoTypes[6] = {kAll, kAll, "KLT", kAll, "KLT", "KLT"};
constexpr const char* kEchoMins[6] = {kAllMin, kAllMin, "0A0", kAllMin, "0A0", "0A0"};
}  // namespace

// Builds the records for the unsynchronised peaks in the layout that PeakList expects for the
// family. The flag at the end is reached only if no record failed, so s_StartEchoPeaksRead tries
// again otherwise.
void frm_SpectraCurves::s_CreateEchoTags() {
    EchoArrays a{{&m_taEchoDist, &m_taEchoAmpl, &m_taEchoLevelRate, &m_taEchoClass, &m_taEchoMatch,
                  &m_taEchoUpdateRel}};
    if (IsFamily("klt", "vrn")) {
        for (auto* v : a.arrays) v->assign(m_iEchoCount, {});
        for (int i = 0; i < m_iEchoCount; ++i)
            for (int k = 0; k < 6; ++k)
                if (!BuildRecord((*a.arrays[k])[std::size_t(i)],
                                 std::string("EchoInf-") + kEchoNames[k] + std::to_string(i),
                                 kEchoTypes[k], kEchoMins[k], 1))
                    return;
    } else if (IsFamily("ysl", "bsk")) {
        // Distance, amplitude and class are the arrays this family layout has; the other three
        // stay untouched and are not in its read list either.
        for (int k : {0, 1, 3}) a.arrays[k]->assign(m_iEchoRegCount, {});
        for (int i = 0; i < m_iEchoRegCount; ++i)
            for (int k : {0, 1, 3}) {
                // The class came with version 2B8, later than the other two values, so it has a
                // support list of its own. ProcessPeaks shows type 0 where it is not supported.
                const bool cls = k == 3;
                if (!BuildRecord((*a.arrays[k])[std::size_t(i)],
                                 std::string("EchoInf-") + kEchoNames[k] + std::to_string(i),
                                 cls ? "YSL,BSK" : kEchoTypes[k], cls ? "2B8,2B8" : kEchoMins[k],
                                 1))
                    return;
            }
    }
    BuildEchoSingles(m_tEchoUllage, m_tEchoInterfaceDist, false);
    m_bEchoGroupBuilt = true;
}

void frm_SpectraCurves::s_CreateSyncEchoTags() {
    EchoArrays a{{&m_taSyncEchoDist, &m_taSyncEchoAmpl, &m_taSyncEchoLevelRate, &m_taSyncEchoClass,
                  &m_taSyncEchoMatch, &m_taSyncEchoUpdateRel}};
    // All six arrays are sized whatever the family, because PeakList has a single layout for
    // synchronised peaks. The start of this read follows the curve of klt and vrn.
    for (auto* v : a.arrays) v->assign(m_iEchoCount, {});
    for (int i = 0; i < m_iEchoCount; ++i)
        for (int k = 0; k < 6; ++k)
            if (!BuildRecord((*a.arrays[k])[std::size_t(i)],
                             std::string("EchoInfSync-") + kEchoNames[k] + std::to_string(i),
                             kEchoTypes[k], kEchoMins[k], 1))
                return;
    BuildEchoSingles(m_tSyncUllage, m_tSyncInterfaceDist, true);
    m_bSyncEchoGroupBuilt = true;
}

void frm_SpectraCurves::CreateGroup(int index, const std::vector<MultiControlTag>& tags) {
    SmartControlGroup& g = m_taGroups[std::size_t(index)];
    // Index 0 is the configuration, 1 the synchronised peaks, 2 the other peaks and 5 the dynamic
    // values. The previous group is passed along, and the result takes its place under the same
    // index.
    g.Destroyed = false;
    g = binding::gft_CreateSmartControlGroup({}, tags, g);
}

void frm_SpectraCurves::UpdateGroup(int index, const hv::Variant& values, std::int32_t count,
                                    const hv::Variant& items, const hv::Variant& qualities) {
    // The answer arrives as arrays inside variants. Values stay variants, since their type depends
    // on the register, while item numbers and qualities become whole numbers. Whether the read
    // failed is seen afterwards in o_ActiveDevice->CFail.
    std::vector<hv::Variant> v = ArrayElements(*values.Get());
    std::vector<std::int32_t> it, q;
    for (const hv::Variant& e : ArrayElements(*items.Get())) it.push_back(e.ToLong());
    for (const hv::Variant& e : ArrayElements(*qualities.Get())) q.push_back(e.ToLong());
    binding::gs_UpdateSmartControls(v, count, it, q, m_taGroups[std::size_t(index)]);
}

// ---- counters shared by the reads ----

void frm_SpectraCurves::SequenceReadDone() {
    // Outside a read sequence nothing is counted, so the frames of play and recording pass through
    // without effect.
    if (!m_bFirstReadSequence) return;
    // The failure paths also lower the counter directly, which is why the test is for 0 or less
    // and not for exactly 0. Only the last read to end gives the controls back.
    if (--m_iReadsToFinish <= 0) {
        m_bFirstReadSequence = false;
        m_bReadRunning = false;
        s_EnableReadControls(true);
    }
}

void frm_SpectraCurves::FirstReadDone() {
    if (m_bLoadComplete) return;
    // The same kind of countdown for the loading of the window: when the last first read has
    // ended, the rest is queued as task 9.
    if (--m_iFirstReadsLeft <= 0) s_THAddTask(9);
}

void frm_SpectraCurves::FrameDone() {
    // The flag goes first, so that an answer arriving later cannot end the same frame a second
    // time.
    m_bFramePending = false;
    if (m_bRecordToFile)
        s_RecordFrame();
    else
        s_ScheduleNextOnlineFrame();
}

// ---- echo curve read ----

void frm_SpectraCurves::s_SetReadMode() {
    // The box has three states: unchecked reads peaks alone (1), checked reads curve and peaks
    // (3), and partly checked leaves mode 0, for which no echo read is started.
    switch (chk_CVModeEchoCurve()->checkState()) {
        case Qt::Unchecked:
            m_lReadMode = 1;
            break;
        case Qt::Checked:
            m_lReadMode = 3;
            break;
        default:
            m_lReadMode = 0;
            break;
    }
}

void frm_SpectraCurves::cmd_Read_Click() {
    try {
        const int tab = tab_SpectraCurves->currentIndex();
        if (tab != 0 && tab != 1) return;
        // The dialog for the read parameters is a callback that may not be set; without it there
        // is nothing to ask.
        if (!GetReadSpectrumParams) return;
        bool all = false;
        // The dialog works on local copies. If it is cancelled, the range and the read-all choice
        // of the form stay as they were.
        float start = m_snStartUllage, end = m_snEndUllage;
        if (!GetReadSpectrumParams(all, start, end)) return;
        m_bReadSync = all;
        m_snStartUllage = start;
        m_snEndUllage = end;
        s_ConfigModeRead();
    } catch (const std::exception& e) {
        Report(e, "cmd_Read_Click", false);
    }
}

// Starts a read from the Read command. Either everything is read, beginning with the
// configuration, or just the echo data. The counter must hold the number of reads before the first
// one starts, since each lowers it as it ends.
void frm_SpectraCurves::s_ConfigModeRead() {
    try {
        m_iReadFailMask = 0;
        s_ClearStatusBar(0);
        if (m_snEndUllage > 100) m_snEndUllage = 100;
        // Limits the start to -10. Put as a negation, the test also catches a start that is not a
        // number, which a plain comparison would let through.
        if (!(m_snStartUllage >= -10)) m_snStartUllage = -10;
        if (m_snStartUllage != m_snLastStartUllage || m_snEndUllage != m_snLastEndUllage) {
            // The flag makes the curve's completion lay out its points anew, which a new range, a
            // first curve or a full read requires. Otherwise the existing points are filled again
            // in place.
            m_bReadRunning = true;
            m_snLastStartUllage = m_snStartUllage;
            m_snLastEndUllage = m_snEndUllage;
        }
        if (!m_bEchoCurveRead || m_bReadSync) m_bReadRunning = true;
        m_bFirstReadSequence = true;
        m_iFirstReadsLeft = 0;
        s_EnableReadControls(false);
        s_UpdateDistRange(5);
        // The threshold curve is part of a full read only while it is shown, which spares the time
        // for a curve nobody sees.
        if (m_bReadSync) m_bSequenceATPCurve = ThresholdCurveInView();
        m_bShowProgress = true;
        s_InitReadProgress();
        m_bEchoCurveNew = m_bPeaksNew = m_bFramePending = false;
        s_SetReadMode();
        const bool curve = chk_CVModeEchoCurve()->checkState() != Qt::Unchecked;
        if (m_bReadSync) {
            // Configuration and peaks are always in the sequence, the curve and the threshold
            // curve if wanted. With both, four reads have to end before the controls come back.
            m_iReadsToFinish = 1 + (curve ? 1 : 0) + 1 + (m_bSequenceATPCurve ? 1 : 0);
            // m_bFirstRead makes s_ConfigParamsRead go on to the echo reads; without it the
            // sequence would end after the configuration.
            m_bFirstRead = true;
            s_ReadConfigParams();
            m_bReadSync = false;
        } else {
            // Added and not assigned, so that reads still outstanding remain counted: the peaks,
            // and the curve if it is wanted.
            m_iReadsToFinish += (curve ? 1 : 0) + 1;
            s_StartEchoReads();
        }
    } catch (const std::exception& e) {
        Report(e, "s_ConfigModeRead", false);
    }
}

void frm_SpectraCurves::s_StartEchoReads() {
    // An existing peaks group is asked again directly; the first time, s_StartEchoPeaksRead
    // creates it. Both ways set the callback type and start the guard.
    const auto peaks = [this] {
        m_iProgress += 30;
        s_SetProgress(m_iProgress);
        s_CheckProgressTimer();
        if (m_taGroups[2].Created) {
            if (!m_bFramePending && !m_bRecordToFile) {
                m_cStatusText =
                    fc_AddReadElementToStatusBar(Text("APPID_FRMSPECTRA_NONSYNCECHOPEAKS"));
                s_RefreshStatusBar();
            }
            m_lCallbackType = 2;
            StartReadGuard();
            binding::gs_RecreateSmartControlGroup(m_taGroups[2]);
        } else {
            s_StartEchoPeaksRead();
        }
    };
    if (IsFamily("klt", "vrn")) {
        if (m_lReadMode == 1)
            peaks();
        else if (m_lReadMode == 3)
            s_StartEchoCurveRead();
    } else if (IsFamily("ysl", "bsk")) {
        // These families read curve and peaks side by side. For klt and vrn the peaks wait until
        // the curve is complete, because they are to belong to that very curve.
        if (m_lReadMode == 1) {
            peaks();
        } else if (m_lReadMode == 3) {
            // The curve starts first and sets callback type 3, which the peaks then replace with
            // their own. From there on the guard belongs to the peaks, and the curve's completion
            // leaves it running.
            s_StartEchoCurveRead();
            peaks();
        }
    }
}

void frm_SpectraCurves::s_StartEchoCurveRead() {
    float s0 = -0.5f;
    if (m_cType == "vrn") s0 = -1.4f;
    // A known value of 0 or more takes precedence over the family's default: 0.8 makes the lower
    // start -0.8.
    if (m_dUsedTCL >= 0) s0 = -float(m_dUsedTCL);
    m_iSpectraEvents = 0;
    m_bSpectrumReadBusy = true;
    const float m = m_snStartUllage, g = m_snOffsetDist;
    // A start close to zero is moved back to s0, so 0 becomes -0.5 by default while 2 stays 2. The
    // second case does the same relative to a negative offset: with offset and start both -0.6,
    // the read begins at -1.1.
    float start = m;
    if (m < 0.1f && m > s0)
        start = s0;
    else if (g < 0 && (m - g) > s0 && (m - g) < 0.1f)
        start = s0 + g;
    m_lErr = o_ActiveDevice->fl_StartSpectrumRead(start, m_snEndUllage);
    if (m_lErr != 0) {
        // Nothing will complete this read: the flag goes, or Stop and Close would wait on it.
        m_bSpectrumReadBusy = false;
        m_cErr = Text("APPID_FRMSPECTRA_READECHOCURVE_FAILURE");
        if (m_bFramePending) {
            // A frame of play or recording: the status bar says it, and the frame ends as
            // failed, or it would wait for this curve for good.
            m_bEchoCurveOK = false;
            m_bEchoCurveNew = true;
            s_PopulateStatusBarPane2(3, true, m_lErr, m_cErr);
            // The whole 100 is added because no progress event or completion will follow a read
            // that never started.
            m_iProgress += 100;
            s_SetProgress(m_iProgress);
            s_CheckProgressTimer();
            // The synchronised peaks of these families follow the curve only.
            if (IsFamily("klt", "vrn") || m_bPeaksNew) FrameDone();
            return;
        }
        gs_ReportError(m_lErr, m_cErr, "", "", false);
        // Nor would the read be counted: it is counted as done, so that the load and the
        // sequence still end.
        m_iProgress += 100;
        s_SetProgress(m_iProgress);
        s_CheckProgressTimer();
        SequenceReadDone();
        FirstReadDone();
        return;
    }
    m_lCallbackType = 3;
    StartReadGuard();
    if (!m_bFramePending && !m_bRecordToFile) {
        m_cStatusText = fc_AddReadElementToStatusBar(Text("APPID_FRMSPECTRA_ECHOCURVE"));
        s_RefreshStatusBar();
    }
}

void frm_SpectraCurves::o_ActiveDevEvents_SpectraEvent(std::int32_t NumEvents) {
    // The steps add up to the event number: 30, then 40 for 70, then 29 for 99. The last 1 comes
    // with the completion. Other numbers are ignored.
    const int add = NumEvents == 30 ? 30 : NumEvents == 70 ? 40 : NumEvents == 99 ? 29 : 0;
    if (add == 0) return;
    m_iSpectraEvents = NumEvents;
    m_iProgress += add;
    // The bar is kept below its maximum while data is still arriving.
    if (pg_ReadCurve->maximum() > m_iProgress) s_SetProgress(m_iProgress);
    s_CheckProgressTimer();
}

// Ends the curve read: settles the progress, puts the samples into the chart and, for klt and vrn,
// starts the synchronised peaks. Those peaks are read after a failed curve too, as the sequence
// and the frame count on them.
void frm_SpectraCurves::o_ActiveDevEvents_ReadSpectrumComplete(
    const std::vector<float>& psaAmplitudes, float fBinToDist, float, float,
    std::int32_t lTrueNumberSamples, float fTrueMinDist, std::int32_t lStatus,
    std::int32_t lSpectraType) {
    try {
        // The peaks read beside the curve keeps its guard.
        if (m_lCallbackType == 3) {
            tmr_Callback->stop();
            m_lCallbackType = 4;
        }
        m_bSpectrumReadBusy = false;
        if (m_bFramePending) m_bEchoCurveNew = true;
        // Takes out what the events have added and puts in the full 100. After a last event of 70
        // this adds 30, so skipped events do not matter.
        m_iProgress = m_iProgress - m_iSpectraEvents + 100;
        m_iSpectraEvents = 0;
        s_SetProgress(m_iProgress);
        s_CheckProgressTimer();
        auto* echo = ctxKvr_ConfigViewSpectra->TankEcho();
        if (lStatus != 0) {
            m_bEchoCurveOK = false;
            m_cErr = m_cMsgReadEchoCurveFail;
            m_lErr = lStatus;
            s_PopulateStatusBarPane2(3, true, m_lErr, m_cErr);
        } else {
            m_bEchoCurveOK = true;
            s_PopulateStatusBarPane2(3, false, 0, "");
            // Types 4 and 10 deliver two values per sample, so 400 samples make 800 points. Type 5
            // delivers one, and an unknown type leaves a single point.
            const std::int32_t n = lSpectraType == 4 || lSpectraType == 10 ? 2 * lTrueNumberSamples
                                   : lSpectraType == 5                     ? lTrueNumberSamples
                                                                           : 1;
            // The control counts points in a short. 20000 samples of type 4 would be 40000 points
            // and are cut to 32767.
            const short points = short(std::clamp<std::int32_t>(n, 0, 32767));
            // When the first point has moved by more than half a step, the old points no longer
            // line up with the new ones. Going through a count of 1 drops them before the new size
            // is set.
            if (std::fabs(echo->DistFirstPoint - fTrueMinDist) > fBinToDist * 0.5) {
                echo->SetNumberPoints(1);
                echo->SetNumberPoints(points);
            }
            if (!m_bFirstReadSequence)
                echo->NewEcho();
            else if (m_bReadRunning)
                echo->SetNumberPoints(1);
            else
                echo->NewEcho();
            echo->DistStep = fBinToDist;
            echo->DistFirstPoint = fTrueMinDist;
            // The count is renewed only when the layout may have changed. Repeated frames over the
            // same range keep their points, and just the amplitudes are replaced.
            if ((m_bFirstReadSequence || !m_bLoadComplete || !m_bEchoCurveRead) && m_bReadRunning)
                echo->SetNumberPoints(points);
            // The loop follows the control's own count, which need not match the samples received.
            // If there are fewer samples, the last one is repeated to the end; if there are none,
            // the curve is 0.
            const short p = echo->GetNumberPoints();
            for (short i = 0; i < p; ++i) {
                const float a = psaAmplitudes.empty() ? 0.0f
                                : std::size_t(i) < psaAmplitudes.size()
                                    ? psaAmplitudes[std::size_t(i)]
                                    : psaAmplitudes.back();
                echo->SetAmpl(i, a);
            }
            // Set after the test above, which needs to know whether there was a curve before this
            // one.
            m_bEchoCurveRead = true;
            if (m_bFirstReadSequence && m_bLoadComplete) s_UpdateDistRange(1);
            s_SetSpectrumScale(ctxKvr_ConfigViewSpectra);
            ctxKvr_ConfigViewSpectra->InvalidatePlotArea();
        }
        if (IsFamily("klt", "vrn") && m_lReadMode == 3) {
            m_iProgress += 30;
            s_SetProgress(m_iProgress);
            s_CheckProgressTimer();
            if (m_taGroups[1].Created) {
                m_lCallbackType = 1;
                StartReadGuard();
                binding::gs_RecreateSmartControlGroup(m_taGroups[1]);
                if (!m_bFramePending && !m_bRecordToFile) {
                    m_cStatusText =
                        fc_AddReadElementToStatusBar(Text("APPID_FRMSPECTRA_SYNCECHOPEAKS"));
                    s_RefreshStatusBar();
                }
            } else {
                s_StartSyncEchoPeaksRead();
            }
        }
        if (!m_bFramePending && !m_bRecordToFile) {
            m_cStatusText = fc_RemoveReadElementFromStatusBar(Text("APPID_FRMSPECTRA_ECHOCURVE"));
            s_RefreshStatusBar();
        }
        // This counts the curve alone. The synchronised peaks started above are counted when they
        // end in ProcessPeaks.
        SequenceReadDone();
        FirstReadDone();
        // For klt and vrn the peaks have only just been requested, so the frame normally ends in
        // ProcessPeaks. For ysl and bsk the peaks may have come first, and then the curve ends it.
        if (m_bFramePending && m_lReadMode == 3 && m_bPeaksNew) FrameDone();
    } catch (const std::exception& e) {
        Report(e, "o_ActiveDevEvents_ReadSpectrumComplete", false);
    }
}

void frm_SpectraCurves::cmd_PlayOnline_Click() {
    try {
        for (auto* b : {cmd_Read, cmd_PlayOnline, cmd_Record, cmd_Description})
            b->setEnabled(false);
        tab_SpectraCurves->setTabEnabled(0, false);
        tab_SpectraCurves->setTabEnabled(2, false);
        cmd_StopRead->setEnabled(true);
        m_bPlayOnline = true;
        s_SetCVLegendForPlay();
        setWindowTitle(AppQ("APPID_FRMSPECTRA_UPDATINGSPECTRUM") + " " +
                       Q(gfc_GetFormCaption("APPID_FRMSPECTRA_CAPTION")));
        m_iReadFailMask = 0;
        s_ClearStatusBar(1);
        m_lPlayCount = 1;
        // While play is running no threshold curve is read, so one that has not been read yet
        // cannot be switched on.
        if (IsFamily("klt", "vrn") && !m_bATPCurveRead) chk_CVModeATPCurve()->setEnabled(false);
        s_SetReadMode();
        if (m_lReadMode == 3 && !m_bEchoCurveRead) m_bReadRunning = true;
        m_bShowProgress = true;
        s_InitReadProgress();
        // The time is taken at the start of the frame; s_ScheduleNextOnlineFrame measures from
        // here.
        m_vRecordStart = QDateTime::currentDateTime();
        // The same words as every later frame: "Reading frame 1".
        m_cStatusText = Text("APPID_FRMSPECTRA_READINGFRAME") + std::to_string(m_lPlayCount);
        s_RefreshStatusBar();
        // The flags must be reset before the reads start, as each completion checks the other's
        // flag to see whether the frame is whole.
        m_bEchoCurveNew = m_bPeaksNew = false;
        m_bFramePending = true;
        s_StartEchoReads();
    } catch (const std::exception& e) {
        Report(e, "cmd_PlayOnline_Click", false);
    }
}

void frm_SpectraCurves::s_ScheduleNextOnlineFrame() {
    if (!m_bPlayOnline) return;
    const qint64 e = m_vRecordStart.secsTo(QDateTime::currentDateTime());
    // Frames start about 2 seconds apart. A frame that took under one second is followed by a wait
    // of 2000 ms, one of a full second by 1000 ms, and a longer one by 100 ms.
    tmr_PlayTimer->setInterval(e < 2 ? int(2 - e) * 1000 : 100);
    tmr_PlayTimer->start();
}

void frm_SpectraCurves::tmr_PlayTimer_Timer() {
    // The timer would otherwise repeat; each frame starts it again once it has ended.
    tmr_PlayTimer->stop();
    try {
        if (m_bRecordToFile) {
            // A frame that was not written is not counted.
            if (m_bFrameComplete) {
                m_lPlayCount += 1;
                m_lRecordFrame += 1;
                m_cStatusText =
                    Text("APPID_FRMSPECTRA_READINGFRAME") + std::to_string(m_lRecordFrame + 1);
            }
        } else {
            m_lPlayCount += 1;
            m_cStatusText = Text("APPID_FRMSPECTRA_READINGFRAME") + std::to_string(m_lPlayCount);
        }
        s_RefreshStatusBar();
        pg_ReadCurve->setRange(0, 1);
        pg_ReadCurve->setValue(0);
        m_iProgress = 0;
        // Peaks alone are worth 100, curve and peaks 200.
        pg_ReadCurve->setMaximum(m_lReadMode == 1 ? 100 : 200);
        m_bShowProgress = true;
        s_CheckProgressTimer();
        if (m_bPlayOnline) {
            m_vRecordStart = QDateTime::currentDateTime();
            m_bEchoCurveNew = m_bPeaksNew = false;
            m_bFramePending = true;
            // The next frame is queued as a task rather than read from within the timer's handler.
            s_THAddTask(6);
        }
    } catch (const std::exception& e) {
        Report(e, "tmr_PlayTimer_Timer", false);
    }
}

void frm_SpectraCurves::cmd_StopRead_Click() {
    try {
        // The timers stop first, so that no new frame or guard alarm comes up while the device is
        // being asked to stop.
        tmr_ProgressBarTimer->stop();
        tmr_PlayTimer->stop();
        tmr_MasterRecordTimer->stop();
        tmr_Callback->stop();
        if (m_bSpectrumReadBusy) {
            m_lErr = o_ActiveDevice->fl_StopOperation(4);
            if (m_lErr != 0) {
                m_cErr = Text("APPID_FRMSPECTRA_STOPSPECTRUMFAIL");
                gs_ReportError(m_lErr, m_cErr, kForm, "cmd_StopRead_Click", false);
                // If the device refuses, the controls are not reset: the Stop button stays enabled
                // and the busy flag stays set, so stopping can be tried again.
                return;
            }
            m_bSpectrumReadBusy = false;
        }
        if (m_bATPReadBusy) {
            m_lErr = o_ActiveDevice->fl_StopOperation(5);
            if (m_lErr != 0) {
                m_cErr = Text("APPID_FRMSPECTRA_STOPATPFAIL");
                gs_ReportError(m_lErr, m_cErr, kForm, "cmd_StopRead_Click", false);
                return;
            }
            m_bATPReadBusy = false;
        }
        cmd_StopRead->setEnabled(false);
        m_bPlayOnline = false;
        for (auto* b : {cmd_PlayOnline, cmd_Record, cmd_Description}) b->setEnabled(true);
        // Reading is offered again only if there is a dialog to ask for the range, the same
        // condition cmd_Read_Click checks.
        cmd_Read->setEnabled(bool(GetReadSpectrumParams));
        s_ClearStatusBar(1);
        setWindowTitle(Q(gfc_GetFormCaption("APPID_FRMSPECTRA_CAPTION")));
        // The first tab comes back only for a device that may be written to.
        tab_SpectraCurves->setTabEnabled(0, !o_ActiveDevice->DeviceReadOnly);
        tab_SpectraCurves->setTabEnabled(2, true);
        s_THAddTask(2);
        s_THAddTask(1);
        // With m_bFramePending cleared, an answer still on its way can no longer end a frame and
        // so schedule another.
        m_bRecordToFile = m_bFramePending = m_bShowProgress = false;
        pg_ReadCurve->setMaximum(1);
        m_iProgress = 0;
        pg_ReadCurve->setValue(0);
        s_EnableCVLegend();
    } catch (const std::exception& e) {
        Report(e, "cmd_StopRead_Click", false);
    }
}

// ---- threshold curve read ----

bool frm_SpectraCurves::ThresholdCurveInView() const {
    // The box alone is not enough: the curve must belong to the family and its legend entry must
    // be visible in this window.
    return IsFamily("klt", "vrn") && chk_CVModeATPCurve()->checkState() == Qt::Checked &&
           shp_CVModeATPCurve->isVisibleTo(this);
}

void frm_SpectraCurves::StartATPCurveStep(bool) {
    // The device has to accept this request before the curve itself can be read by s_ReadATPCurve.
    m_lErr = o_ActiveDevice->fl_GetATPCurve();
    if (m_lErr == 0) {
        s_ReadATPCurve();
        return;
    }
    m_cErr = Text("APPID_FRMSPECTRA_READATPCURVE_FAILURE");
    m_cStatusPane[2] = StatusErrorLine(m_cErr, m_lErr);
    s_RefreshStatusBar();
    m_iProgress += 100;
    s_SetProgress(m_iProgress);
    s_CheckProgressTimer();
    // The counters are lowered directly, without the check for the last read. When called during
    // the configuration read, s_ConfigParamsRead makes that check afterwards for its own read.
    if (m_bFirstReadSequence) m_iReadsToFinish -= 1;
    if (!m_bLoadComplete) m_iFirstReadsLeft -= 1;
}

void frm_SpectraCurves::s_ReadATPCurve() {
    m_iATPEvents = 0;
    m_bATPReadBusy = true;
    // The range begins 0.1 before the offset, so at 0.4 for an offset of 0.5. Its end comes from
    // s_ApplyConfigParams, which must have run before.
    m_lErr = o_ActiveDevice->fl_StartATPRead(m_snOffsetDist - 0.1f, m_snATPEndDist);
    if (m_lErr != 0) {
        m_cErr = Text("APPID_FRMSPECTRA_READATPCURVE_FAILURE");
        m_cStatusPane[2] = StatusErrorLine(m_cErr, m_lErr);
        s_RefreshStatusBar();
        gs_ReportError(m_lErr, m_cErr, kForm, "s_ReadATPCurve", true);
        m_iProgress += 100;
        s_SetProgress(m_iProgress);
        m_bATPReadBusy = false;
        s_CheckProgressTimer();
        // No completion will come: the read is counted as done, or the load never completes.
        SequenceReadDone();
        FirstReadDone();
        return;
    }
    if (!m_bFramePending && !m_bRecordToFile) {
        m_cStatusText = fc_AddReadElementToStatusBar(Text("APPID_FRMSPECTRA_ATPCURVE"));
        s_RefreshStatusBar();
    }
}

void frm_SpectraCurves::o_ActiveDevEvents_ATPEvent(std::int32_t NumEvents) {
    m_iATPEvents = NumEvents;
    // The same steps as for the echo curve, 30, 40 and 29; the completion replaces them with the
    // full 100.
    m_iProgress += NumEvents == 30 ? 30 : NumEvents == 70 ? 40 : NumEvents == 99 ? 29 : 0;
    s_SetProgress(m_iProgress);
    s_CheckProgressTimer();
}

void frm_SpectraCurves::o_ActiveDevEvents_ReadATPCurveComplete(
    const std::vector<float>& psaAmplitudes, float fBinToDist, float, float, std::int32_t,
    float fTrueMinDist, std::int32_t lStatus) {
    try {
        m_iProgress = m_iProgress - m_iATPEvents + 100;
        m_iATPEvents = 0;
        s_SetProgress(m_iProgress);
        m_bATPReadBusy = false;
        s_CheckProgressTimer();
        if (lStatus != 0) {
            m_lErr = lStatus;
            m_cErr = m_cMsgReadATPCurveFail;
            s_PopulateStatusBarPane2(4, true, m_lErr, m_cErr);
            // In state 3 a false echo step was to follow this read. It will not run now, so its
            // 100 is added here.
            if (m_lMLState == 3) {
                m_iProgress += 100;
                s_SetProgress(m_iProgress);
                s_CheckProgressTimer();
            }
            // Clearing the state after a failure keeps a later, unrelated read of this curve from
            // carrying the procedure on.
            m_lMLState = 0;
        } else {
            // The curve from the device replaces what was shown, so edits made to the old one no
            // longer count.
            m_bThreshEdited = false;
            m_bATPCurveRead = true;
            s_PopulateStatusBarPane2(4, false, 0, "");
            m_snaATPCurve = psaAmplitudes;
            auto* curve = ctxKvr_ConfigViewSpectra->ThreshCurve();
            // Points are counted in a short, so the curve in the chart is cut at 32767, while
            // m_snaATPCurve keeps all values.
            const short n = short(std::min<std::size_t>(psaAmplitudes.size(), 32767));
            curve->DistFirstPoint = fTrueMinDist;
            curve->DistStep = fBinToDist;
            // The points have to exist before their amplitudes are set.
            curve->SetNumberPoints(n);
            for (short i = 0; i < n; ++i) curve->SetAmpl(i, psaAmplitudes[std::size_t(i)]);
            s_SetSpectrumScale(ctxKvr_ConfigViewSpectra);
        }
        if (!m_bFramePending && !m_bRecordToFile) {
            m_cStatusText = fc_RemoveReadElementFromStatusBar(Text("APPID_FRMSPECTRA_ATPCURVE"));
            s_RefreshStatusBar();
        }
        // Runs after a failure too, so that the display follows the check box in either case.
        s_ApplyViewOption(chk_CVModeATPCurve());
        SequenceReadDone();
        if (m_bATPCurveChanged) {
            s_EnableReadControls(true);
            m_bATPCurveChanged = false;
        }
        // After a successful read, measure-and-learn goes on in the tuning commands.
        if (lStatus == 0 && m_lMLState == 1) {
            // The state is cleared before the next step is queued, so that another completion does
            // not start it again.
            m_lMLState = 0;
            s_THAddTask(7);
        } else if (lStatus == 0 && m_lMLState == 3) {
            // The false echo step starts once the curve read has ended at the device.
            m_lMLState = 0;
            QTimer::singleShot(0, this, [this] { s_MeasureAndLearnFEA(); });
        }
        FirstReadDone();
    } catch (const std::exception& e) {
        Report(e, "o_ActiveDevEvents_ReadATPCurveComplete", false);
    }
}

}  // namespace gdx::echo
