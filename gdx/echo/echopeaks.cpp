// The echo-curve window's echo peaks with the peak table, and its configuration parameters
// with the lines and ranges that follow from them.
#include <algorithm>
#include <cmath>

#include "controls/vesselview/atp.h"
#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/fea.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/units.h"
#include "gdx/echo/echowindow.h"
#include "gdx/echo/peakinfo.h"
#include "gdx/model/versions.h"
#include "gdx/model/videvice.h"

namespace gdx::echo {

namespace {

// The records of a read list, in read-list order.
using RecordList = std::vector<MultiControlTag*>;

// Takes the records by value in list order, so the group works on a snapshot. CopyBack later pairs
// the two by index alone, which is why both sides must come from the same list function.
std::vector<MultiControlTag> Copy(const RecordList& list) {
    std::vector<MultiControlTag> out;
    for (const MultiControlTag* t : list) out.push_back(*t);
    return out;
}

// The group's records back into the form's.
void CopyBack(const SmartControlGroup& g, const RecordList& list) {
    // Pairing is by position, not by tag, and stops at the shorter side. A group of 10 records
    // against a list of 12 leaves the last two form records as they were.
    for (std::size_t i = 0; i < list.size() && i < g.MultiTags.size(); ++i)
        *list[i] = g.MultiTags[i];
}

// The list holds pointers into the vector's elements, so it dangles once that vector is assigned
// anew. The callers therefore build the list afresh for each use and never keep it across a read.
void Append(RecordList& list, std::vector<MultiControlTag>& a) {
    for (MultiControlTag& t : a) list.push_back(&t);
}

}  // namespace

// ---- echo peaks ----

namespace {
// Gives the read order for one kind of peak read. The same call builds the group and later takes
// its answer apart in ProcessPeaks, so a record added or moved here shifts both sides together;
// changing m_cType between the two would mix up the values.
RecordList PeakList(frm_SpectraCurves& f, bool sync) {
    RecordList l;
    if (sync) {
        for (auto* a : {&f.m_taSyncEchoDist, &f.m_taSyncEchoAmpl, &f.m_taSyncEchoLevelRate,
                        &f.m_taSyncEchoClass, &f.m_taSyncEchoMatch, &f.m_taSyncEchoUpdateRel})
            Append(l, *a);
        l.push_back(&f.m_tSyncUllage);
        l.push_back(&f.m_tSyncInterfaceDist);
    } else if (f.m_cType == "ysl" || f.m_cType == "bsk") {
        // These two families have three values per echo. Their surface echo is not in the arrays
        // but in registers of its own, next to the count of false echoes.
        for (auto* a : {&f.m_taEchoDist, &f.m_taEchoAmpl, &f.m_taEchoClass}) Append(l, *a);
        for (auto* t : {&f.m_tNoOfFalseEchoes, &f.m_tSurfaceDistance, &f.m_tSurfaceAmplitude,
                        &f.m_tEchoUllage, &f.m_tEchoInterfaceDist})
            l.push_back(t);
    } else {
        for (auto* a : {&f.m_taEchoDist, &f.m_taEchoAmpl, &f.m_taEchoLevelRate, &f.m_taEchoClass,
                        &f.m_taEchoMatch, &f.m_taEchoUpdateRel})
            Append(l, *a);
        l.push_back(&f.m_tEchoUllage);
        l.push_back(&f.m_tEchoInterfaceDist);
    }
    return l;
}

// An index past the end reads as 0, which the peak loops take as an empty slot. This also covers
// arrays that were never sized for the family, and the npos that m_vPeakEcho holds for a peak
// without an echo.
double At(const std::vector<MultiControlTag>& a, std::size_t i) {
    return i < a.size() ? a[i].DeviceValue : 0.0;
}
}  // namespace

void frm_SpectraCurves::s_StartEchoPeaksRead() {
    // The records must exist before PeakList walks them, or the group would be made from empty
    // arrays. s_CreateEchoTags sets the flag only after the last record, so a build that broke off
    // is tried again at the next read.
    if (!m_bEchoGroupBuilt) s_CreateEchoTags();
    // The callback type names the read being waited for: 1 for the synchronised peaks, 2 for the
    // others, 3 for the echo curve. The handlers set it to 4 once the answer is in.
    m_lCallbackType = 2;
    StartReadGuard();
    CreateGroup(2, Copy(PeakList(*this, false)));
    // During play and recording the status text carries the frame number, so the single reads
    // leave it alone.
    if (!m_bFramePending && !m_bRecordToFile) {
        m_cStatusText = fc_AddReadElementToStatusBar(Text("APPID_FRMSPECTRA_NONSYNCECHOPEAKS"));
        s_RefreshStatusBar();
    }
}

void frm_SpectraCurves::s_StartSyncEchoPeaksRead() {
    if (!m_bSyncEchoGroupBuilt) s_CreateSyncEchoTags();
    m_lCallbackType = 1;
    StartReadGuard();
    CreateGroup(1, Copy(PeakList(*this, true)));
    if (!m_bFramePending && !m_bRecordToFile) {
        m_cStatusText = fc_AddReadElementToStatusBar(Text("APPID_FRMSPECTRA_SYNCECHOPEAKS"));
        s_RefreshStatusBar();
    }
}

void frm_SpectraCurves::s_ProcessEchoPeaksCallback(const hv::Variant& values, std::int32_t count,
                                                   const hv::Variant& items,
                                                   const hv::Variant& qualities) {
    ProcessPeaks(false, values, count, items, qualities);
}

void frm_SpectraCurves::s_ProcessSyncEchoPeaksCallback(const hv::Variant& values,
                                                       std::int32_t count, const hv::Variant& items,
                                                       const hv::Variant& qualities) {
    ProcessPeaks(true, values, count, items, qualities);
}

// Both kinds of peak read end here. The answer goes into the group, from there into the form's
// records, then into the chart's peaks, and the table is filled last from those peaks. Whatever
// the result, the read is counted as done at the end.
void frm_SpectraCurves::ProcessPeaks(bool sync, const hv::Variant& values, std::int32_t count,
                                     const hv::Variant& items, const hv::Variant& qualities) {
    const int group = sync ? 1 : 2;
    tmr_Callback->stop();
    m_lCallbackType = 4;
    UpdateGroup(group, values, count, items, qualities);
    o_ActiveDevice->s_EnableCallBack(m_taGroups[std::size_t(group)].GroupName, false);
    s_THAddTask(group);
    // The start of the read added 30, so a whole peaks read is worth 100 on the progress bar.
    if (sync || m_bShowProgress) m_iProgress += 70;
    s_SetProgress(m_iProgress);
    s_CheckProgressTimer();
    if (sync || m_bFramePending) m_bPeaksNew = true;
    // The records are copied back before the failure check, so they change after a failed read
    // too. Chart and table keep the earlier peaks in that case.
    const RecordList list = PeakList(*this, sync);
    CopyBack(m_taGroups[std::size_t(group)], list);
    const char* key = sync ? "APPID_FRMSPECTRA_SYNCECHOPEAKS" : "APPID_FRMSPECTRA_NONSYNCECHOPEAKS";
    if (o_ActiveDevice->CFail) {
        (sync ? m_bSyncPeaksOK : m_bPeaksOK) = false;
        m_lErr = Ctx().gl_LastError;
        m_cErr = sync ? m_cMsgReadSyncEchoFail : m_cMsgReadNonSyncEchoFail;
        s_PopulateStatusBarPane2(sync ? 2 : 1, true, m_lErr, m_cErr);
    } else {
        m_bPeaksRead = true;
        if (sync) {
            m_bSyncPeaksRead = true;
        } else {
            m_bPeaksOK = true;
            // The flag selects the record set that s_PopulatePeakInfo shows. The last successful
            // read wins: synchronised peaks set it, the others clear it.
            m_bSyncPeaksRead = false;
        }
        s_PopulateStatusBarPane2(sync ? 2 : 1, false, 0, "");
        auto& dist = sync ? m_taSyncEchoDist : m_taEchoDist;
        auto& ampl = sync ? m_taSyncEchoAmpl : m_taEchoAmpl;
        auto& cls = sync ? m_taSyncEchoClass : m_taEchoClass;
        // Synchronised peaks come in the six-array layout whatever the family, so the family
        // matters only for the other kind.
        const bool kltLayout = sync || IsFamily("klt", "vrn");
        // Distance extremes for the distance axis.
        std::vector<float> d;
        // In this layout each slot's distance enters the range, including the 0 of an empty slot.
        if (kltLayout) {
            for (const auto& t : dist) d.push_back(float(t.DeviceValue));
        } else if (IsFamily("ysl", "bsk")) {
            // Only the slots in use count here: with 3 false echoes, slots 0 to 2 and then the
            // surface distance. With none, the surface alone gives both extremes.
            if (m_tNoOfFalseEchoes.DeviceValue > 0) {
                const auto m = std::size_t(std::lround(m_tNoOfFalseEchoes.DeviceValue));
                for (std::size_t k = 0; k < m; ++k) d.push_back(float(At(dist, k)));
            }
            d.push_back(float(m_tSurfaceDistance.DeviceValue));
        }
        // Without a distance the extremes of the previous read stay in force, and the element
        // functions are not called on an empty range.
        if (!d.empty()) {
            m_snPeakDistMax = *std::max_element(d.begin(), d.end());
            m_snPeakDistMin = *std::min_element(d.begin(), d.end());
        }
        auto* echo = ctxKvr_ConfigViewSpectra->TankEcho();
        // Read mode 1 reads peaks without a curve. The old curve is cut down to a single point so
        // that it does not stand beside newer peaks, and the flag makes the next curve read count
        // as a first one.
        if (m_lReadMode == 1) {
            echo->SetNumberPoints(1);
            m_bEchoCurveRead = false;
        }
        if (m_bLoadComplete && m_lReadMode == 1) s_UpdateDistRange(sync ? 3 : 2);
        auto* peaks = ctxKvr_ConfigViewSpectra->EchoPeaks();
        peaks->NewPeaks();
        // Peaks are labelled from 1, so place 0 becomes "P1" followed by the description of its
        // type. The peak at p must already exist, since the pointer is used unchecked.
        const auto label = [peaks](short p, short type) {
            peaks->PeakAt(p)->PeakLabel =
                "P" + QString::number(p + 1) + " " + peaks->TypeAt(type)->TypeDescription;
        };
        // Classes from 15 upwards share type 15, and lower ones are rounded: 20 gives 15, 3.2
        // gives 3.
        const auto typeOf = [](double c) { return c >= 15 ? short(15) : short(std::lround(c)); };
        if (kltLayout) {
            const MultiControlTag& ullage = sync ? m_tSyncUllage : m_tEchoUllage;
            const MultiControlTag& iface = sync ? m_tSyncInterfaceDist : m_tEchoInterfaceDist;
            short p = 0;
            bool surface = false, interface = false;
            peaks->SetNumberPeaks(0);
            m_vPeakEcho.clear();
            for (std::size_t k = 0; k < dist.size(); ++k) {
                // An empty slot shows itself by distance 0 in the synchronised set and by
                // amplitude 0 in the other. A synchronised echo with amplitude 0 but a distance
                // therefore still becomes a peak.
                if (sync ? At(dist, k) == 0 : At(ampl, k) == 0) continue;
                // Skipped slots make the peak number differ from the echo number. If slots 0 and 2
                // hold echoes, this becomes {0, 2}, and the table takes the rate and match of peak
                // 1 from slot 2.
                m_vPeakEcho.push_back(k);
                // The peak count grows by one before the new place is fetched, because PeakAt(p)
                // has nothing to return until then.
                peaks->SetNumberPeaks(short(p + 1));
                auto* pk = peaks->PeakAt(p);
                pk->PeakAmpl = At(ampl, k);
                pk->PeakDist = At(dist, k);
                pk->PeakDistValid = true;
                pk->PeakType = typeOf(At(cls, k));
                label(p, pk->PeakType);
                // The surface (type 2) and the interface (type 11) also carry the distance the
                // device reports as its measurement, which may differ from the distance of the
                // echo itself.
                if (pk->PeakType == 2) {
                    pk->MeasDist = ullage.DeviceValue;
                    pk->MeasDistValid = true;
                    surface = true;
                } else if (pk->PeakType == 11) {
                    pk->MeasDist = iface.DeviceValue;
                    pk->MeasDistValid = true;
                    interface = true;
                }
                ++p;
            }
            // Adds a peak that has a measured distance but no echo, for a surface or interface
            // that no echo was classed as. The npos keeps m_vPeakEcho in step with the peaks, and
            // the invalid PeakDist makes the table skip the entry.
            const auto measuredOnly = [&](short type, double at) {
                m_vPeakEcho.push_back(std::string::npos);
                peaks->SetNumberPeaks(short(p + 1));
                auto* pk = peaks->PeakAt(p);
                pk->PeakAmpl = 0;
                pk->PeakDist = 0;
                pk->PeakDistValid = false;
                pk->PeakType = type;
                pk->MeasDist = at;
                pk->MeasDistValid = true;
                pk->PeakLabel.clear();
                ++p;
            };
            // The measured surface is added only where the measuring mode has one and the loop
            // above found no echo of that type, so it never appears twice.
            if (fb_EPSurfaceApplicable(m_cType, m_lMeasMode) && !surface)
                measuredOnly(2, ullage.DeviceValue);
            if (fb_EPInterfaceApplicable(m_cType, m_lMeasMode) && !interface)
                measuredOnly(11, iface.DeviceValue);
        } else if (IsFamily("ysl", "bsk")) {
            // The surface takes one place besides the false echoes, so a count of 3 gives 4 peaks.
            // The clamp keeps a wild register value within what the control can hold.
            const short n = short(std::clamp<long>(std::lround(m_tNoOfFalseEchoes.DeviceValue) + 1,
                                                   0, hv::vesselview::CElemEchoPeaks::kMaxPeaks));
            peaks->SetNumberPeaks(n);
            short j = 0;
            if (auto* pk = peaks->PeakAt(0)) {
                pk->PeakAmpl = m_tSurfaceAmplitude.DeviceValue;
                pk->PeakDist = m_tSurfaceDistance.DeviceValue;
                pk->PeakType = 2;
                pk->MeasDist = m_tEchoUllage.DeviceValue;
                pk->MeasDistValid = true;
                // A surface amplitude of 0 means there is no surface echo. Then j stays 0 and the
                // first false echo takes over place 0; otherwise the false echoes start at place
                // 1.
                if (m_tSurfaceAmplitude.DeviceValue != 0) {
                    label(0, 2);
                    pk->PeakDistValid = true;
                    j = 1;
                } else {
                    pk->PeakDistValid = false;
                }
            }
            if (m_tNoOfFalseEchoes.DeviceValue > 0) {
                for (std::size_t k = 1; k <= 9; ++k) {
                    if (At(ampl, k - 1) == 0) continue;
                    auto* pk = peaks->PeakAt(j);
                    // The register arrays can hold more echoes than the reported count allowed
                    // for, and the loop ends once there is no place left at j.
                    if (!pk) break;
                    pk->PeakAmpl = At(ampl, k - 1);
                    pk->PeakDist = At(dist, k - 1);
                    pk->PeakDistValid = true;
                    // The class registers need a later device version than distance and amplitude
                    // do. Where they are not supported, the peak is still shown, with type 0.
                    const bool supported = k - 1 < cls.size() &&
                                           !cls[k - 1].DeviceTypeNotSupported &&
                                           !cls[k - 1].DeviceVerNotSupported;
                    pk->PeakType = supported ? typeOf(cls[k - 1].DeviceValue) : short(0);
                    label(j, pk->PeakType);
                    ++j;
                }
            }
        }
        if (!sync) {
            s_SetSpectrumScale(ctxKvr_ConfigViewSpectra);
            // The table is filled from the chart's peaks, so it has to come after they have been
            // placed.
            s_PopulatePeakInfo();
        } else {
            m_bSyncPeaksOK = true;
            s_PopulatePeakInfo();
            s_SetSpectrumScale(ctxKvr_ConfigViewSpectra);
        }
        s_RestorePlotBackground();
        ctxKvr_ConfigViewSpectra->InvalidatePlotArea();
    }
    if (!m_bFramePending && !m_bRecordToFile) {
        m_cStatusText = fc_RemoveReadElementFromStatusBar(Text(key));
        s_RefreshStatusBar();
    }
    // Counted on failure as well, or the read sequence and the loading of the window would wait
    // for this read for good.
    SequenceReadDone();
    FirstReadDone();
    // A frame without a curve ends with its peaks. With a curve, whichever of the two arrives last
    // ends the frame; o_ActiveDevEvents_ReadSpectrumComplete makes the matching check for the
    // other order.
    if (m_bFramePending && (m_lReadMode == 1 || (m_lReadMode == 3 && m_bEchoCurveNew))) FrameDone();
}

bool frm_SpectraCurves::fb_EPSurfaceApplicable(const std::string& type, std::int32_t measMode) {
    if (type != "vrn") return true;
    // Together with fb_EPInterfaceApplicable this gives, for vrn: surface alone in modes 0 and 2,
    // both in mode 1, interface alone in mode 3.
    return measMode != 3;
}

bool frm_SpectraCurves::fb_EPInterfaceApplicable(const std::string& type, std::int32_t measMode) {
    if (type != "vrn") return false;
    return measMode != 0 && measMode != 2;
}

void frm_SpectraCurves::s_PopulatePeakInfo() {
    try {
        // The table is emptied before the check, so that a call made before the first successful
        // peaks read leaves no old rows behind.
        grd_CVPeakInfo->s_Clear();
        if (!m_bPeaksRead) return;
        bool showSurface = false, showInterface = false;
        if (m_cType == "ysl" || m_cType == "bsk" || m_cType == "klt") {
            showSurface = true;
        } else if (m_cType == "vrn") {
            showSurface = fb_EPSurfaceApplicable(m_cType, m_lMeasMode);
            showInterface = fb_EPInterfaceApplicable(m_cType, m_lMeasMode);
        }
        const double h = m_tTankHeight.DeviceValue;
        // The measured outputs must come from the same read as the peaks in the chart, hence the
        // choice by m_bSyncPeaksRead here and for the extra columns below.
        const MultiControlTag& ullage = m_bSyncPeaksRead ? m_tSyncUllage : m_tEchoUllage;
        const MultiControlTag& iface =
            m_bSyncPeaksRead ? m_tSyncInterfaceDist : m_tEchoInterfaceDist;
        // Level is the tank height less the distance: a height of 10 and an ullage of 3.2 give a
        // level of 6.8. An output whose register the device lacks gets no row.
        if (showSurface && !ullage.DeviceTagNotFound)
            grd_CVPeakInfo->s_AddMeasOutput(0, ullage.DeviceValue, h - ullage.DeviceValue);
        if (showInterface && !iface.DeviceTagNotFound)
            grd_CVPeakInfo->s_AddMeasOutput(1, iface.DeviceValue, h - iface.DeviceValue);
        auto* peaks = ctxKvr_ConfigViewSpectra->EchoPeaks();
        for (short p = 0; p < peaks->GetNumberPeaks(); ++p) {
            const auto* pk = peaks->PeakAt(p);
            // Entries that carry a measured distance only are left out here, as the measured
            // outputs have been added above.
            if (!pk || !pk->PeakDistValid) continue;
            const double d = pk->PeakDist, a = pk->PeakAmpl;
            if (m_cType == "klt") {
                const auto& rate = m_bSyncPeaksRead ? m_taSyncEchoLevelRate : m_taEchoLevelRate;
                const auto& match = m_bSyncPeaksRead ? m_taSyncEchoMatch : m_taEchoMatch;
                const auto& rel = m_bSyncPeaksRead ? m_taSyncEchoUpdateRel : m_taEchoUpdateRel;
                // The echo's own values, not those at the peak's place in the chart.
                const std::size_t e = std::size_t(p) < m_vPeakEcho.size()
                                          ? m_vPeakEcho[std::size_t(p)]
                                          : std::size_t(p);
                // Only klt has level rate, match and update values. They are taken by echo number
                // e, while type, distance and amplitude come from the peak.
                grd_CVPeakInfo->s_AddPeak(pk->PeakType, d, h - d, a, At(rate, e), At(match, e),
                                          At(rel, e));
            } else if (m_cType == "ysl" || m_cType == "bsk" || m_cType == "vrn") {
                grd_CVPeakInfo->s_AddPeak(pk->PeakType, d, h - d, a);
            }
        }
        grd_CVPeakInfo->s_Update();
    } catch (const std::exception& e) {
        Report(e, "s_PopulatePeakInfo", false);
    }
}

void frm_SpectraCurves::s_UpdatePeakUnits() {
    const auto& settings = *Ctx().o_AppSettings;
    // The curve view's table is set first, because the file table copies its units from there.
    // Swapping the pairs would hand on the old units.
    grd_CVPeakInfo->SetDistOutputUnit(settings.fl_GetUnits(0));
    grd_CVPeakInfo->SetLvlRateOutputUnit(settings.fl_GetUnits(1));
    grd_FilePeakInfo->SetDistOutputUnit(grd_CVPeakInfo->DistOutputUnit());
    grd_FilePeakInfo->SetLvlRateOutputUnit(grd_CVPeakInfo->LvlRateOutputUnit());
}

// Uses the same distance unit setting as the peak tables, so chart and table agree. A unit code
// that is not in the list leaves factor, decimals and text as they were.
void frm_SpectraCurves::s_SetChartDistUnit(hv::vesselview::CVesselViewCtrl* chart) {
    struct Unit {
        std::int32_t code;
        double factor;
        short decimals;
    };
    constexpr Unit kUnits[] = {
        {0, 1000, 0}, {1, 1, 3}, {5, 39.37008, 1}, {6, 3.28084, 3}, {7, 100, 1}};
    const std::int32_t unit = Ctx().o_AppSettings->fl_GetUnits(0);
    for (const Unit& u : kUnits) {
        if (u.code != unit) continue;
        chart->SetDistUnitFactor(u.factor);
        chart->SetDistUnitNumberDecimals(u.decimals);
        chart->SetDistUnitText(Q(Text(gfc_GetDeviceUnitText(unit))));
    }
}

// ---- configuration parameters ----

namespace {
// Fixes the order for both building group 0 and copying its answer back. The four arrays must have
// been sized beforehand, since the list takes in as many records as they hold at this moment.
RecordList ConfigList(frm_SpectraCurves& f) {
    RecordList l{&f.m_tAmplThresh,  &f.m_tTankHeight,     &f.m_tBottomOffsetDist, &f.m_tATPLen,
                 &f.m_tProbeLength, &f.m_tUpperProductDC, &f.m_tOffsetDist};
    for (auto* a : {&f.m_taFEADist, &f.m_taFEAWidth, &f.m_taATPAmpl, &f.m_taATPDist}) Append(l, *a);
    return l;
}
// The values the device is actually working with, read apart from the settings so that they can be
// refreshed on their own as group 5.
RecordList DynamicList(frm_SpectraCurves& f) {
    return {&f.m_tUsedHoldOffDist, &f.m_tUsedInterfaceThresh, &f.m_tUsedReferenceThresh,
            &f.m_tAutoConfMeasFunc, &f.m_tMinHoldOffDist};
}
}  // namespace

void frm_SpectraCurves::s_ReadConfigParams() {
    // The answer to the dynamic read is laid out from the offset and scale end that this read
    // renews. Its callback is switched off for now, and s_ConfigParamsRead starts that read again.
    if (m_taGroups[5].Created) o_ActiveDevice->s_EnableCallBack(m_taGroups[5].GroupName, false);
    if (m_bFirstRead) {
        // 30 now and 70 in s_ConfigParamsRead make up the 100 of a whole read.
        m_iProgress += 30;
        s_SetProgress(m_iProgress);
        s_CheckProgressTimer();
    }
    // An existing group is only requested again with the records it has. The copy of the form's
    // records is needed just for the first creation.
    if (m_taGroups[0].Created)
        binding::gs_RecreateSmartControlGroup(m_taGroups[0]);
    else
        CreateGroup(0, Copy(ConfigList(*this)));
    if (!m_bFramePending && !m_bRecordToFile) {
        m_cStatusText = fc_AddReadElementToStatusBar(Text("APPID_FRMSPECTRA_CONFIGPARAMS"));
        s_RefreshStatusBar();
    }
    // A group the device object could not create (its error shown) never answers: the read
    // ends failed here, or the window would wait for it with every control off.
    if (!m_taGroups[0].Created) s_ConfigParamsRead(true);
}

void frm_SpectraCurves::s_ReadDynamicConfigParams() {
    try {
        if (m_taGroups[5].Created)
            binding::gs_RecreateSmartControlGroup(m_taGroups[5]);
        else
            CreateGroup(5, Copy(DynamicList(*this)));
    } catch (const std::exception& e) {
        Report(e, "s_ReadDynamicConfigParams", false);
    }
}

void frm_SpectraCurves::s_ProcessConfigParamsCallback(const hv::Variant& values, std::int32_t count,
                                                      const hv::Variant& items,
                                                      const hv::Variant& qualities) {
    UpdateGroup(0, values, count, items, qualities);
    // The result is noted before the callback is switched off, so that this further call to the
    // device object cannot change it.
    const bool failed = o_ActiveDevice->CFail;
    o_ActiveDevice->s_EnableCallBack(m_taGroups[0].GroupName, false);
    s_ConfigParamsRead(failed);
}

// Ends the configuration read, both for an answer from the device and for a group that could not
// be created. On either path it goes on to the echo reads during a first read and counts this read
// as done.
void frm_SpectraCurves::s_ConfigParamsRead(bool failed) {
    s_ReadDynamicConfigParams();
    if (m_bFirstRead) {
        m_iProgress += 70;
        s_SetProgress(m_iProgress);
        s_CheckProgressTimer();
    }
    auto* c = ctxKvr_ConfigViewSpectra;
    if (!failed) {
        CopyBack(m_taGroups[0], ConfigList(*this));
        for (auto* t : ConfigList(*this)) t->Modified = false;
        // The edited settings are outside the read list, so their marks are cleared separately.
        // s_ProcessDynamicConfigParamsCallback moves a line only while its setting is unmodified,
        // and would otherwise leave it at the user's value.
        for (auto* t :
             {&m_tHoldOffDist, &m_tInterfaceThresh, &m_tReferenceThresh, &m_tAutoConfMeasFunc})
            t->Modified = false;
        s_PopulateStatusBarPane2(0, false, 0, "");
        m_bConfigParamsRead = true;
        if (IsFamily("ysl", "bsk")) {
            auto* atp = c->ThreshPoints();
            atp->SetNumberPoints(0);
            // The length comes from the device and is kept within the records that were read. With
            // 8 records, a length of 12 gives 8 points and -1 gives none.
            const short n = short(
                std::clamp<long>(std::lround(m_tATPLen.DeviceValue), 0, long(m_taATPAmpl.size())));
            atp->SetNumberPoints(n);
            for (short i = 0; i < atp->GetNumberPoints(); ++i) {
                atp->SetAmpl(i, m_taATPAmpl[std::size_t(i)].DeviceValue);
                atp->SetDist(i, m_taATPDist[std::size_t(i)].DeviceValue);
            }
        }
        auto* fea = c->FalseEchoAreas();
        fea->SetNumberAreas(0);
        m_bFEAUpdating = true;
        short j = 0;
        // For these families, a device whose version compares as lower than 1B7 gets a fixed width
        // of 0.2 for each area instead of the one in the register.
        const bool narrow =
            IsFamily("klt", "vrn") && gfl_VersionComp(o_ActiveDevice->DeviceVersion(), "1B7") == -1;
        for (std::size_t k = 0; k < m_taFEADist.size(); ++k) {
            // A distance of 0 marks an unused slot. Written as a negated comparison, the test also
            // skips a value that is not a number.
            if (!(m_taFEADist[k].DeviceValue > 0)) continue;
            const short r = fea->AdjustAdd(m_taFEADist[k].DeviceValue, false);
            if (r == 0 || r == 1) {
                // The register holds half the width, so 0.15 becomes 0.3. The index j counts the
                // areas accepted so far and not the slots: distances 2, 0 and 5 fill areas 0 and
                // 1.
                fea->SetWidth(j, narrow ? 0.2 : 2 * m_taFEAWidth[k].DeviceValue);
                ++j;
            }
        }
        m_bFEAUpdating = false;
        if (IsFamily("ysl", "bsk")) c->HorizLine(0)->Value = m_tAmplThresh.DeviceValue;
        // s_ApplyConfigParams works from this member and not from the record, so the offset has to
        // be stored first.
        m_snOffsetDist = float(m_tOffsetDist.DeviceValue);
        s_ApplyConfigParams();
    } else {
        // A device whose version has none of the registers is told so, not that a read failed.
        const RecordList config = ConfigList(*this);
        const bool noneInDevice = std::all_of(config.begin(), config.end(), [](const auto* t) {
            return t->DeviceTypeNotSupported || t->DeviceVerNotSupported || t->DeviceTagNotFound;
        });
        m_cErr = noneInDevice ? Text("APPID_FRMSPECTRA_CONFIG_NOTINDEVICE") : m_cMsgReadConfigFail;
        m_lErr = noneInDevice ? 0 : Ctx().gl_LastError;
        s_PopulateStatusBarPane2(0, true, m_lErr, m_cErr);
        // Without the configuration the echo curve is given up and the peaks are read alone. The
        // curve's 100 of progress and its place in both counters are settled here, since no
        // completion will do it.
        if (m_lReadMode == 3) {
            m_lReadMode = 1;
            if (m_bFirstRead) m_iProgress += 100;
            if (!m_bLoadComplete) m_iFirstReadsLeft -= 1;
            if (m_bFirstReadSequence) m_iReadsToFinish -= 1;
            s_SetProgress(m_iProgress);
        } else if (m_lReadMode != 1) {
            // Any other mode becomes 0, for which s_StartEchoReads starts nothing.
            m_lReadMode = 0;
        }
        if (m_bFirstRead) s_StartEchoReads();
        if (m_bSequenceATPCurve) {
            bool counted = false;
            // The flag can still be set from an earlier successful read, whose distances then
            // serve for the threshold curve. Too short a range also rules the read out.
            if (m_bConfigParamsRead && m_bFirstRead && m_snEndUllage - m_snStartUllage > 0.99f) {
                m_lErr = o_ActiveDevice->fl_GetATPCurve();
                if (m_lErr == 0) {
                    s_ReadATPCurve();
                    counted = true;
                } else {
                    m_cStatusPane[2] =
                        StatusErrorLine(Text("APPID_FRMSPECTRA_READATPCURVE_FAILURE"), m_lErr);
                    s_RefreshStatusBar();
                }
            }
            // Once s_ReadATPCurve has been called, it or its completion does the counting. Only a
            // read that was never started is settled here, or it would be counted twice.
            if (!counted) {
                m_iProgress += 100;
                s_SetProgress(m_iProgress);
                s_CheckProgressTimer();
                if (!m_bLoadComplete) m_iFirstReadsLeft -= 1;
                if (m_bFirstReadSequence) m_iReadsToFinish -= 1;
            }
        }
    }
    if (!m_bFramePending && !m_bRecordToFile) {
        m_cStatusText = fc_RemoveReadElementFromStatusBar(Text("APPID_FRMSPECTRA_CONFIGPARAMS"));
        s_RefreshStatusBar();
    }
    s_RestorePlotBackground();
    c->InvalidatePlotArea();
    SequenceReadDone();
    FirstReadDone();
}

void frm_SpectraCurves::s_ApplyConfigParams() {
    auto* c = ctxKvr_ConfigViewSpectra;
    const float r = float(m_tTankHeight.DeviceValue), cOff = float(m_tBottomOffsetDist.DeviceValue),
                g = m_snOffsetDist, l = float(m_tProbeLength.DeviceValue),
                dc = float(m_tUpperProductDC.DeviceValue);
    float a = 0;
    if (m_cType == "vrn") {
        // A negative constant is raised to 0, as its square root would make each distance that
        // depends on it not a number.
        const float root = std::sqrt(std::max(dc, 0.0f));
        if (m_lMeasMode == 1 || m_lMeasMode == 3)
            a = std::max(r + 1, g + root * l + 1);
        else
            a = std::max(r + 2, g + l + 2);
        m_snATPEndDist = m_lMeasMode == 3 ? g + root * l + 1 : g + l + 2;
        m_snScaleMaxDist = g + l;
    } else {
        m_snScaleMaxDist = r + cOff;
        a = m_snScaleMaxDist + 2;
        m_snATPEndDist = a;
    }
    // The ranges are set only while the window is loading, so a later read does not throw away the
    // range and zoom chosen since.
    if (!m_bLoadComplete) {
        // An offset of -0.4 starts the range at -0.4, a positive one at 0. For vrn another 0.3 is
        // taken off, giving -0.7 and -0.3.
        m_snStartUllage = g < 0 ? g : 0;
        if (m_cType == "vrn") m_snStartUllage -= 0.3f;
        m_snEndUllage = a;
        c->SetMaxDist(a);
        c->SetMinDist(m_snStartUllage);
        c->SetZoomMaxDist(c->MaxDist());
        c->SetZoomMinDist(c->MinDist());
    }
    c->VertLine(1)->Value = m_snScaleMaxDist;
    c->VertLine(2)->Value = r;
    c->SetZeroRef(r);
    // The echo reads start here because the curve read takes its start, end and offset from the
    // members set above.
    if (m_bFirstRead) {
        s_SetSpectrumScale(c);
        s_StartEchoReads();
    }
    if (m_bSequenceATPCurve && m_bFirstRead) StartATPCurveStep(false);
}

void frm_SpectraCurves::s_ProcessDynamicConfigParamsCallback(const hv::Variant& values,
                                                             std::int32_t count,
                                                             const hv::Variant& items,
                                                             const hv::Variant& qualities) {
    try {
        UpdateGroup(5, values, count, items, qualities);
        CopyBack(m_taGroups[5], DynamicList(*this));
        if (!o_ActiveDevice->CFail) {
            auto* c = ctxKvr_ConfigViewSpectra;
            auto* hold = c->VertLine(0);
            const float g = m_snOffsetDist;
            // Hold-off distances are counted from the offset: offset 0.5 with a minimum of 0.2
            // puts the lower limit at 0.7. A device without the minimum register is limited by the
            // offset alone.
            hold->MinLimit = m_tMinHoldOffDist.Supported() ? g + m_tMinHoldOffDist.DeviceValue : g;
            hold->MaxLimit = m_snScaleMaxDist;
            // A line the user has moved but not yet written keeps its place; the others follow the
            // value in use.
            if (!m_tHoldOffDist.Modified) hold->Value = g + m_tUsedHoldOffDist.DeviceValue;
            if (m_cType == "vrn") {
                if (!m_tInterfaceThresh.Modified)
                    c->HorizLine(1)->Value = m_tUsedInterfaceThresh.DeviceValue;
                if (!m_tReferenceThresh.Modified)
                    c->HorizLine(2)->Value = m_tUsedReferenceThresh.DeviceValue;
            }
            c->InvalidatePlotArea();
        }
    } catch (const std::exception& e) {
        Report(e, "s_ProcessDynamicConfigParamsCallback", true);
    }
}

}  // namespace gdx::echo
