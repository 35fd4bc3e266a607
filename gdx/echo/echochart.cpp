// The echo-curve window's charts: their set-up, editability and unstored-edit marker, the
// fitting of their ranges to the data, the view options, the tabs and the read controls.
#include <algorithm>
#include <cmath>

#include <QFileInfo>
#include <QLayout>
#include <QScopedValueRollback>

#include "controls/splitbar/splitter.h"
#include "controls/vesselview/atc.h"
#include "controls/vesselview/atp.h"
#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/fea.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/echo/echowindow.h"
#include "gdx/echo/peakinfo.h"
#include "gdx/echo/plotheader.h"
#include "gdx/model/videvice.h"
#include "platform/forms/vb.h"
#include "platform/win/paths.h"

namespace gdx::echo {

using hv::vesselview::CVesselViewCtrl;

namespace {

// The split a peak table is shown at when no sound one of the user's is kept.
constexpr std::int32_t kTableShownSplit = 70;

// Red sits in the lowest byte and blue in the highest of the three, the order Windows uses for
// colours: Rgb(0, 79, 117) gives 79 * 256 + 117 * 65536 = 7687936. A part above 255 would carry
// into the next one.
constexpr std::int32_t Rgb(int r, int g, int b) {
    return r + 256 * g + 65536 * b;
}

// A type's name is the peak table's class text (grd_ctlPeakInfo::ClassText).
struct PeakType {
    std::int32_t color;
    short width;
    bool measVisible;
    // Besides the offset, a value here gives the type a tooltip for its measured value in
    // s_InitSpectrumPlot. Entries 2 and 11 have one.
    short borderOffs;  // 0: not set
};
// The position is the type number: s_InitSpectrumPlot passes the same index to TypeAt, ClassText
// and this table, so an entry moved or inserted would put its colour on another class.
constexpr PeakType kPeakTypes[16] = {
    {Rgb(255, 0, 0), 3, false, 0},    // 0 unknown
    {Rgb(0, 192, 0), 1, false, 0},    // 1 irrelevant
    {Rgb(0, 79, 117), 3, true, 9},    // 2 surface
    {Rgb(224, 0, 0), 1, false, 0},    // 3 registered false echo
    {Rgb(255, 128, 0), 1, false, 0},  // 4 double bounce
    {Rgb(0, 128, 255), 3, false, 0},  // 5 second surface
    {Rgb(0, 0, 128), 1, false, 0},    // 6 tank bottom
    {Rgb(224, 0, 0), 1, false, 0},    // 7 beam below
    {Rgb(224, 0, 0), 1, false, 0},    // 8 beam above
    {Rgb(0, 128, 0), 1, false, 0},    // 9 other
    {Rgb(0, 128, 0), 1, false, 0},    // 10 other
    {Rgb(213, 0, 213), 3, true, 6},   // 11 interface
    {Rgb(0, 128, 0), 1, false, 0},    // 12 reference
    {Rgb(0, 0, 128), 1, false, 0},    // 13 probe end
    {Rgb(0, 0, 128), 1, false, 0},    // 14 reference reflector
    {Rgb(0, 128, 0), 1, false, 0},    // 15 other
};

// The range a chart has before there is data to fit. It sets the limits but not the zoom window,
// so both callers follow it with ZoomToFullRange.
void FullRange(CVesselViewCtrl* c) {
    c->SetMinDist(0);
    c->SetMaxDist(15);
    c->SetMinAmpl(0);
    c->SetMaxAmpl(1000);
    c->SetMaxZoomFactorDist(32);
    c->SetMaxZoomFactorAmpl(32);
}

// Copies the present limits into the zoom window, so it must run after the limits are set; called
// earlier it would keep the window of the old range.
void ZoomToFullRange(CVesselViewCtrl* c) {
    c->SetZoomMaxDist(c->MaxDist());
    c->SetZoomMaxAmpl(c->MaxAmpl());
    c->SetZoomMinDist(c->MinDist());
    c->SetZoomMinAmpl(c->MinAmpl());
}

// The zoom window after a change of the amplitude range.
void FitAmplZoom(CVesselViewCtrl* c, bool zoomed, bool clipOnly) {
    // `zoomed` is the state from before the range changed: both callers read IsZoomed before they
    // set new limits. A user's zoom is left alone, or with clipOnly cut back to the new range.
    if (zoomed) {
        if (!clipOnly) return;
        // The window is pulled in, not widened: with a zoom maximum of 5000, a new range maximum
        // of 4400 brings it to 4400, while one of 6000 leaves it at 5000.
        if (c->MaxAmpl() < c->ZoomMaxAmpl()) c->SetZoomMaxAmpl(c->MaxAmpl());
        if (c->MinAmpl() > c->ZoomMinAmpl()) c->SetZoomMinAmpl(c->MinAmpl());
    } else {
        // Without a zoom the window follows the range in both directions.
        c->SetZoomMaxAmpl(c->MaxAmpl());
        c->SetZoomMinAmpl(c->MinAmpl());
    }
}

// Lowest and highest amplitude per source (thresholds, curves, peaks), from which the scaling
// methods take the overall extremes. A slot not set stays 0 and still counts: with 200 to 4000 in
// one slot and the others unset, Max gives 4000 and Min gives 0.
struct Slots {
    std::array<double, 7> lo{}, hi{};
    void Set(std::size_t k, const std::vector<double>& v) {
        // The minimum of an empty list has no element to read, so the slot keeps what it had.
        if (v.empty()) return;
        lo[k] = *std::min_element(v.begin(), v.end());
        hi[k] = *std::max_element(v.begin(), v.end());
    }
    void Set(std::size_t k, double v) { lo[k] = hi[k] = v; }
    // Looks at the first n slots; n must lie between 1 and 7, as with 0 there is no element to
    // return.
    double Max(std::size_t n) const { return *std::max_element(hi.begin(), hi.begin() + long(n)); }
    double Min(std::size_t n) const { return *std::min_element(lo.begin(), lo.begin() + long(n)); }
};

}  // namespace

// ---- set-up ----

void frm_SpectraCurves::s_InitSpectrumPlot(CVesselViewCtrl* o_Plot) {
    // Both charts are set up here. The configuration chart's elements depend on the device family
    // and can be editable; the file chart shows recordings and follows its check boxes alone.
    const bool cv = o_Plot == ctxKvr_ConfigViewSpectra;
    o_Plot->SetDataFileName(
        Q(hv::JoinPath(Ctx().o_AppSettings->SpectraPlotFilePath(), "DevicePlots.dat")));
    // The limits come first because ZoomToFullRange, further down, copies them.
    FullRange(o_Plot);
    for (short i = 0; i < 3; ++i) o_Plot->HorizLine(i)->Value = 0;
    o_Plot->VertLine(1)->Value = 0;
    o_Plot->VertLine(2)->Value = 0;
    o_Plot->SetZeroRef(0);
    auto* hold = o_Plot->VertLine(0);
    hold->Value = hold->MinLimit = hold->MaxLimit = 0;
    o_Plot->VertLine(3)->Visible = false;
    ZoomToFullRange(o_Plot);
    o_Plot->SetGraphBkColor(kWhite);
    o_Plot->SetGridLinesColor(Rgb(220, 220, 220));
    o_Plot->SetGridZeroLinesColor(Rgb(128, 128, 128));
    auto* echo = o_Plot->TankEcho();
    // The count goes through 0 first, so that the final 3 arrives as a change even on a chart set
    // up before. The peak trail's length below is set in the same way.
    echo->SetOldEchoGraphs(0);
    echo->SetOldEchoGraphs(3);
    echo->Color = 0;
    echo->OldEchoColor = Rgb(192, 192, 192);
    auto* peaks = o_Plot->EchoPeaks();
    peaks->Color = hv::vesselview::OLE_COLOR(0x80000018);
    o_Plot->SetCircleRadius(5);

    // Visibilities by the view's options.
    const auto& boxes = cv ? chk_CVMode : chk_FileMode;
    // Visibility is read from the check boxes, not from the settings, so the boxes must already
    // hold the loaded options when this runs.
    const auto on = [&](EchoViewFlag f) { return IsSet(boxes[std::size_t(f)]); };
    using F = EchoViewFlag;
    echo->Visible = on(F::EchoCurve);
    peaks->PeaksVisible = on(F::EchoPeaks);
    peaks->MeasValuesVisible = on(F::MeasOutput);
    o_Plot->VertLine(2)->Visible = on(F::ZeroReference);
    if (!cv) {
        // One option governs both forms of the threshold curve, since the file view can show
        // recordings of either kind of device.
        o_Plot->ThreshPoints()->Visible = on(F::ATPCurve);
        o_Plot->ThreshCurve()->Visible = on(F::ATPCurve);
        o_Plot->FalseEchoAreas()->Visible = on(F::FalseEchoAreas);
        o_Plot->HorizLine(0)->Visible = on(F::AmplThresh);
        o_Plot->HorizLine(1)->Visible = on(F::InterfaceThresh);
        o_Plot->HorizLine(2)->Visible = on(F::ReferenceThresh);
    } else if (IsFamily("ysl", "bsk") || IsFamily("klt", "vrn")) {
        // The families ysl and bsk have their threshold as single points, klt and vrn as a curve,
        // so at most one of the two forms is shown. For another family neither branch runs and
        // these elements keep the visibility they had.
        const bool points = IsFamily("ysl", "bsk");
        o_Plot->ThreshPoints()->Visible = points && on(F::ATPCurve);
        // isVisibleTo asks whether the colour patch would show once this window does. isVisible
        // would say no while the window is still hidden, and the curve would then be hidden too.
        o_Plot->ThreshCurve()->Visible =
            !points && on(F::ATPCurve) &&
            (m_cType == "klt" || shp_CVModeATPCurve->isVisibleTo(this));
        o_Plot->FalseEchoAreas()->Visible = m_cType != "vrn" && on(F::FalseEchoAreas);
        o_Plot->HorizLine(0)->Visible = points && on(F::AmplThresh);
        // Of modes 0 to 3 this leaves mode 1, the one in which s_SetSpectrumScale lets the
        // interface threshold widen the amplitude range.
        o_Plot->HorizLine(1)->Visible = m_cType == "vrn" && on(F::InterfaceThresh) &&
                                        m_lMeasMode != 0 && m_lMeasMode != 2 && m_lMeasMode != 3;
        o_Plot->HorizLine(2)->Visible = m_cType == "vrn" && on(F::ReferenceThresh);
    }
    o_Plot->VertLine(0)->Visible = on(F::HoldOffDist);
    o_Plot->VertLine(1)->Visible = on(F::MaxMeasDist);
    echo->OldGraphsVisible = on(F::PreviousEchoCurves);
    peaks->TrailVisible = on(F::EchoPeakTrail);
    peaks->LabelsVisible = on(F::EchoPeakLabels);
    peaks->SetNumberPeaks(0);
    peaks->SetMaxTrailLength(0);
    peaks->SetMaxTrailLength(m_iMaxTrailLength);
    if (cv) o_Plot->ThreshPoints()->MaxPoints = 10;

    auto* fea = o_Plot->FalseEchoAreas();
    fea->Color = Rgb(192, 192, 192);
    fea->SetNumberAreas(0);
    // The chart takes no more areas than m_iFEACount, the count s_RestorePlotBackground also goes
    // by when it looks for edited areas.
    fea->MaxAreas = m_iFEACount;
    o_Plot->VertLine(2)->Color = Rgb(192, 128, 0);
    o_Plot->VertLine(1)->Color = Rgb(255, 0, 0);
    auto* atc = o_Plot->ThreshCurve();
    atc->Color = Rgb(0, 128, 192);
    atc->IdealStepInPixels = 25;
    atc->SetNumberPoints(0);
    auto* atp = o_Plot->ThreshPoints();
    atp->Color = Rgb(0, 128, 192);
    atp->SetNumberPoints(0);
    atp->MaxPoints = 10;
    o_Plot->HorizLine(0)->Color = Rgb(0, 0, 255);
    o_Plot->HorizLine(1)->Color = Rgb(255, 0, 255);
    o_Plot->HorizLine(2)->Color = Rgb(0, 192, 0);
    o_Plot->VertLine(0)->Color = Rgb(255, 0, 0);

    // The sixteen peak types. A peak's label already names its class ("P2 Registered false
    // echo"): a word after it would double the class's own "echo".
    const std::string crlf = "\r\n";
    // The labels are translated here, but the marks between percent signs pass through as they
    // stand and must keep their spelling in any change of this text.
    const std::string peakTip = "%lbl%" + crlf + Text("APPID_COMMON_LEVEL") + ": %lvl%, " +
                                Text("APPID_COMMON_DISTANCE") + ": %dist%, " +
                                Text("APPID_COMMON_AMPLITUDE") + ": %ampl%";
    for (short t = 0; t < 16; ++t) {
        auto* r = peaks->TypeAt(t);
        const PeakType& p = kPeakTypes[t];
        r->TypeDescription = grd_ctlPeakInfo::ClassText(t);
        r->TypeColor = hv::vesselview::OLE_COLOR(p.color);
        r->TypeWidth = p.width;
        r->TypeMeasVisible = p.measVisible;
        // Types without an offset keep the measured-value border and tooltip they had.
        if (p.borderOffs) {
            r->TypeMeasBorderOffs = p.borderOffs;
            r->TypeMeasTooltip = r->TypeDescription + " " + AppQ("APPID_COMMON_MEAS_OUTPUT") +
                                 Q(crlf + Text("APPID_COMMON_LEVEL") + ": %lvl%, " +
                                   Text("APPID_COMMON_DISTANCE") + ": %dist%");
        }
        r->TypePeakVisible = true;
        // Type 0 gets the text and the later types copy it from there, so the loop has to start at
        // 0.
        r->TypePeakTooltip = t == 0 ? Q(peakTip) : peaks->TypeAt(0)->TypePeakTooltip;
    }
    // Called after the loop, when the sixteen types have their final colours.
    peaks->UpdateShades();

    // Editability.
    if (cv && o_ActiveDevice && o_ActiveDevice->DeviceReadOnly) {
        // Nothing on the chart can be dragged for a read-only device, because s_EnableReadControls
        // also keeps its Store button off.
        for (auto* e : std::initializer_list<hv::vesselview::CGraphElement*>{
                 o_Plot->FalseEchoAreas(), o_Plot->HorizLine(0), o_Plot->HorizLine(2),
                 o_Plot->HorizLine(1), o_Plot->VertLine(0), o_Plot->ThreshCurve(),
                 o_Plot->ThreshPoints()})
            e->Editable = false;
    } else if (cv && o_ActiveDevice) {
        // The form that the family uses is opened for editing and the other one closed. The lines
        // are not touched here; s_SetPlotEditable opens them on tab 0.
        if (IsFamily("ysl", "bsk")) {
            o_Plot->ThreshPoints()->Editable = true;
            o_Plot->ThreshCurve()->Editable = false;
        } else if (IsFamily("klt", "vrn")) {
            o_Plot->ThreshPoints()->Editable = false;
            o_Plot->ThreshCurve()->Editable = true;
        }
        // False echo areas can be edited if the device's echo fixer is enabled, whatever the
        // family.
        o_Plot->FalseEchoAreas()->Editable = o_ActiveDevice->EchoFixerEnabled();
    } else if (!cv) {
        // Recorded curves are for viewing. The configuration chart without a device matches none
        // of these branches and keeps its editability.
        for (auto* e : std::initializer_list<hv::vesselview::CGraphElement*>{
                 o_Plot->FalseEchoAreas(), o_Plot->HorizLine(0), o_Plot->HorizLine(2),
                 o_Plot->HorizLine(1), o_Plot->VertLine(0), o_Plot->ThreshCurve(),
                 o_Plot->ThreshPoints()})
            e->Editable = false;
    }
    if (cv) {
        // The legend's patch repeats the colour given to the threshold points and curve above,
        // Rgb(0, 128, 192); change them together or the legend no longer matches the chart.
        QPalette pal = shp_CVModeATPCurve->palette();
        pal.setColor(QPalette::Window, QColor(0, 128, 192));
        shp_CVModeATPCurve->setPalette(pal);
    }
    o_Plot->InvalidatePlotArea();
}

// Returns values, ranges and data to the start but leaves colours, visibility and editability, so
// s_InitSpectrumPlot need not run again before the next data set.
void frm_SpectraCurves::s_ClearFileSpectrumPlot(CVesselViewCtrl* o_Plot) {
    FullRange(o_Plot);
    for (short i : {0, 2, 1}) o_Plot->HorizLine(i)->Value = 0;
    o_Plot->VertLine(1)->Value = 0;
    o_Plot->VertLine(2)->Value = 0;
    o_Plot->SetZeroRef(0);
    o_Plot->VertLine(0)->Value = 0;
    ZoomToFullRange(o_Plot);
    // The echo goes down to one point, while the areas and both threshold forms go to 0.
    o_Plot->TankEcho()->SetNumberPoints(1);
    // Peaks and their trail are dropped for the file chart; another chart passed in would keep
    // them.
    if (o_Plot == ctxKvr_FileSpectra) {
        o_Plot->EchoPeaks()->SetMaxTrailLength(0);
        o_Plot->EchoPeaks()->SetMaxTrailLength(m_iMaxTrailLength);
        o_Plot->EchoPeaks()->SetNumberPeaks(0);
    }
    o_Plot->FalseEchoAreas()->SetNumberAreas(0);
    o_Plot->ThreshCurve()->SetNumberPoints(0);
    o_Plot->ThreshPoints()->SetNumberPoints(0);
}

// Tabs 0 and 1 share one chart, so its editability has to change with the tab: open on tab 0,
// closed on tab 1. Tab 2 shows another chart and changes nothing here. The tab is read from the
// widget, so this must run after the switch.
void frm_SpectraCurves::s_SetPlotEditable() {
    auto* c = ctxKvr_ConfigViewSpectra;
    const int tab = tab_SpectraCurves->currentIndex();
    if (tab == 0) {
        splitter_CVMode->setVisible(true);
        for (auto* e : std::initializer_list<hv::vesselview::CGraphElement*>{
                 c->HorizLine(0), c->VertLine(0), c->HorizLine(2), c->HorizLine(1)})
            e->Editable = true;
        if (IsFamily("klt", "vrn")) {
            c->ThreshCurve()->Editable = true;
            c->ThreshPoints()->Editable = false;
        } else if (IsFamily("ysl", "bsk")) {
            c->ThreshCurve()->Editable = false;
            c->ThreshPoints()->Editable = true;
        }
        if (o_ActiveDevice) c->FalseEchoAreas()->Editable = o_ActiveDevice->EchoFixerEnabled();
    } else if (tab == 1) {
        splitter_CVMode->setVisible(true);
        for (auto* e : std::initializer_list<hv::vesselview::CGraphElement*>{
                 c->FalseEchoAreas(), c->HorizLine(0), c->VertLine(0), c->HorizLine(2),
                 c->HorizLine(1), c->ThreshCurve(), c->ThreshPoints()})
            e->Editable = false;
    }
}

// Takes the unstored-edit marker away once no value is marked as modified; it does not set the
// marker. The background colour is state and not just looks: tab_SpectraCurves_Click compares it
// to decide whether to ask about unstored edits.
void frm_SpectraCurves::s_RestorePlotBackground() {
    bool edit = false;
    // Bounded by the count and by the distance list, which may be shorter. The width list is read
    // at the same index and must be at least as long as the distance list.
    for (int i = 0; i < m_iFEACount && std::size_t(i) < m_taFEADist.size(); ++i)
        edit =
            edit || m_taFEADist[std::size_t(i)].Modified || m_taFEAWidth[std::size_t(i)].Modified;
    if (IsFamily("ysl", "bsk")) {
        // The length is tested on its own, as the loop below sees just the points now on the
        // chart.
        edit = edit || m_tATPLen.Modified;
        const short n = ctxKvr_ConfigViewSpectra->ThreshPoints()->GetNumberPoints();
        for (short j = 0; j < n && std::size_t(j) < m_taATPAmpl.size(); ++j)
            edit = edit || m_taATPAmpl[std::size_t(j)].Modified ||
                   m_taATPDist[std::size_t(j)].Modified;
    } else if (IsFamily("klt", "vrn")) {
        // The curve families keep one flag for the whole curve instead of one per point.
        edit = edit || m_bThreshEdited;
    }
    edit = edit || m_tAmplThresh.Modified || m_tHoldOffDist.Modified ||
           m_tReferenceThresh.Modified || m_tInterfaceThresh.Modified;
    if (!edit) ctxKvr_ConfigViewSpectra->SetGraphBkColor(kWhite);
}

// ---- scaling ----

std::int16_t frm_SpectraCurves::fi_SetSpectrumDistScale(std::int32_t l_Reason) {
    // The result tells which limits were set: 1 the lower, 2 the upper, 3 both, 0 none. The two
    // blocks ask for different reasons and cannot both run, so the sum stays within 3.
    // s_UpdateDistRange uses it to choose the zoom edges to adjust.
    auto* c = ctxKvr_ConfigViewSpectra;
    std::int16_t result = 0;
    if (m_lReadMode == 1 && (l_Reason == 2 || l_Reason == 3)) {
        double upper, lower;
        // The tenth has to lead away from the data, so the factors swap with the sign. Peaks from
        // 2 to 10 give 1.8 to 11; peaks from -10 to -2 give -11 to -1.8, where a factor of 1.1 on
        // -2 would have cut the peak off.
        if (m_snPeakDistMax >= 0) {
            upper = double(m_snPeakDistMax) * 1.1;
            lower = double(m_snPeakDistMin) * 0.9;
        } else {
            upper = double(m_snPeakDistMax) * 0.9;
            lower = double(m_snPeakDistMin) * 1.1;
        }
        // The range is widened, not narrowed: with a maximum of 15 an upper value of 11 changes
        // nothing, so the axis does not jump with moving peaks.
        if (c->MaxDist() < upper) {
            c->SetMaxDist(upper);
            result += 2;
        }
        if (c->MinDist() > lower) {
            c->SetMinDist(lower);
            result += 1;
        }
    }
    // The read range is taken over as it is, so it can also narrow the axis. Reason 1 is held back
    // while a frame is pending or a recording runs, which keeps the axis steady from frame to
    // frame; reason 5 applies regardless.
    if ((!m_bFramePending && !m_bRecordToFile && m_lReadMode == 3 && l_Reason == 1) ||
        l_Reason == 5) {
        c->SetMaxDist(m_snEndUllage);
        c->SetMinDist(m_snStartUllage);
        result += 3;
    }
    return result;
}

void frm_SpectraCurves::s_UpdateDistRange(std::int32_t l_Reason) {
    if (!m_bLoadComplete) return;
    auto* c = ctxKvr_ConfigViewSpectra;
    // Asked before the limits change, since the answer decides whether the zoom window follows the
    // new range or is a user's choice to keep.
    const bool zoomed = c->IsZoomed();
    const std::int16_t r = fi_SetSpectrumDistScale(l_Reason);
    // The limits may have been widened by now, but while a frame is pending or a recording runs
    // the visible window stays where it is.
    if (m_bFramePending || m_bRecordToFile) return;
    // An unzoomed window takes the new upper limit, even a larger one; a zoomed one is merely cut
    // back where it reaches past it. The lower limit below is handled the same way.
    if (r == 2 || r == 3) {
        if (!zoomed)
            c->SetZoomMaxDist(c->MaxDist());
        else if (c->MaxDist() < c->ZoomMaxDist())
            c->SetZoomMaxDist(c->MaxDist());
    }
    if (r == 1 || r == 3) {
        if (!zoomed)
            c->SetZoomMinDist(c->MinDist());
        else if (c->MinDist() > c->ZoomMinDist())
            c->SetZoomMinDist(c->MinDist());
    }
}

void frm_SpectraCurves::s_SetSpectrumScale(CVesselViewCtrl* o_Plot) {
    try {
        // Slots here: 0 threshold points or curve, 1 peaks, 2 echo curve, 3 amplitude threshold, 4
        // reference threshold, 5 interface threshold. No family fills slots 3 to 5 together, so 0
        // is part of the range: maxAll is not below 0 and minAll not above it.
        Slots s;
        if (IsFamily("ysl", "bsk")) {
            auto* atp = o_Plot->ThreshPoints();
            // The points count once the parameters have been read; before that, whatever the chart
            // holds is not taken as the device's.
            if (m_bConfigParamsRead && atp->GetNumberPoints() > 0) {
                std::vector<double> v;
                for (short i = 0; i < atp->GetNumberPoints(); ++i) v.push_back(atp->GetAmpl(i));
                s.Set(0, v);
            }
        } else if (IsFamily("klt", "vrn")) {
            auto* atc = o_Plot->ThreshCurve();
            if (atc->GetNumberPoints() > 0) {
                std::vector<double> v;
                for (short i = 0; i < atc->GetNumberPoints(); ++i) v.push_back(atc->GetAmpl(i));
                s.Set(0, v);
            }
        }
        auto* peaks = o_Plot->EchoPeaks();
        if (m_bPeaksRead && peaks->GetNumberPeaks() > 0) {
            // Peaks nearer than the chart's least distance are off the plot and keep the 0 from
            // this line. As 0 is in the range anyway, they cannot stretch the scale.
            std::vector<double> v(std::size_t(peaks->GetNumberPeaks()), 0.0);
            for (short i = 0; i < peaks->GetNumberPeaks(); ++i) {
                const auto* p = peaks->PeakAt(i);
                if (p && !(p->PeakDist < o_Plot->MinDist())) v[std::size_t(i)] = p->PeakAmpl;
            }
            s.Set(1, v);
        }
        auto* echo = o_Plot->TankEcho();
        if (m_bEchoCurveRead && echo->GetNumberPoints() > 0) {
            std::vector<double> v(std::size_t(echo->GetNumberPoints()), 0.0);
            // Point i lies at DistFirstPoint + i * DistStep: with a first point of 0.5 and a step
            // of 0.1, point 10 is at 1.5. Points at or before the least distance count as 0, so a
            // strong echo there does not flatten the visible curve.
            for (short i = 0; i < echo->GetNumberPoints(); ++i)
                if (echo->DistStep * i + echo->DistFirstPoint > o_Plot->MinDist())
                    v[std::size_t(i)] = echo->GetAmpl(i);
            s.Set(2, v);
        }
        if (IsFamily("ysl", "bsk")) {
            s.Set(3, o_Plot->HorizLine(0)->Value);
        } else if (m_cType == "vrn") {
            s.Set(4, o_Plot->HorizLine(2)->Value);
            // Outside mode 1 the interface threshold has no part in the scale, so its stored value
            // cannot stretch it.
            if (m_lMeasMode == 1) s.Set(5, o_Plot->HorizLine(1)->Value);
        }
        const double maxAll = s.Max(6), minAll = s.Min(6);
        const bool zoomed = o_Plot->IsZoomed();
        // With nothing below 0 the axis starts at exactly 0. Otherwise the margin is a tenth but
        // at least 1000: -200 leads to -1200, and -50000 to -55000.
        double lower = minAll >= 0 ? 0.0 : std::max(std::fabs(minAll) * 0.1, 1000.0);
        // The upper margin is a 16-bit whole number: a larger one is an overflow.
        const double tenth = hv::forms::RoundHalfEven(maxAll * 0.1);
        // A highest amplitude of 400000 would need a margin of 40000 and ends here. The handler
        // below reports it, and since no limit has been set yet, the chart keeps its range and
        // zoom.
        if (tenth > 32767 || tenth < -32768) throw GdxError(6, "Overflow");
        // At least 1000 keeps small signals off the upper edge: a maximum of 4000 gives an axis to
        // 5000, one of 25000 an axis to 27500.
        const double upper = std::max(tenth, 1000.0);
        // With no frame pending the axis is fitted afresh and may shrink. With one pending it
        // grows once the data come within about a tenth of the edge: at a limit of 5000, a maximum
        // of 4600 asks for 5060 and moves the limit to 5600, while 4500 changes nothing.
        if (!m_bFramePending) {
            o_Plot->SetMaxAmpl(float(maxAll + upper));
            o_Plot->SetMinAmpl(minAll - lower);
        } else {
            if (o_Plot->MaxAmpl() < maxAll * 1.1) o_Plot->SetMaxAmpl(float(maxAll + upper));
            if (o_Plot->MinAmpl() > minAll * 1.1) o_Plot->SetMinAmpl(minAll - lower);
        }
        // A zoom is cut back to the new range when no frame is pending and nothing is recorded;
        // otherwise it is left as it is.
        FitAmplZoom(o_Plot, zoomed, !m_bFramePending && !m_bRecordToFile);
    } catch (const std::exception& e) {
        Report(e, "s_SetSpectrumScale", false);
    }
}

// Fits the file chart frame by frame. Frame 0 sets the scale from thresholds, peaks and echo;
// later frames can widen it, so a played recording does not pump up and down. The values are read
// from the chart, which must hold the frame before this is called.
void frm_SpectraCurves::s_SetFileSpectrumScale(std::int32_t l_Elements, std::int32_t l_FrameNo) {
    try {
        auto* c = ctxKvr_FileSpectra;
        Slots s;
        const bool zoomed = c->IsZoomed();
        // The thresholds enter with frame 0. In later frames slots 0 to 4 stay 0, as the limits
        // already take these values into account.
        if (l_FrameNo == 0 && l_Elements != 0) {
            s.Set(0, c->HorizLine(0)->Value);
            s.Set(1, c->HorizLine(2)->Value);
            s.Set(2, c->HorizLine(1)->Value);
            std::vector<double> v;
            for (short i = 0; i < c->ThreshPoints()->GetNumberPoints(); ++i)
                v.push_back(c->ThreshPoints()->GetAmpl(i));
            // A data set without threshold points or without a curve leaves its slot at 0.
            s.Set(3, v);
            v.clear();
            for (short i = 0; i < c->ThreshCurve()->GetNumberPoints(); ++i)
                v.push_back(c->ThreshCurve()->GetAmpl(i));
            s.Set(4, v);
        }
        if (l_Elements != 0) {
            std::vector<double> v;
            for (short i = 0; i < c->EchoPeaks()->GetNumberPeaks(); ++i)
                v.push_back(c->EchoPeaks()->PeakAt(i)->PeakAmpl);
            s.Set(5, v);
            v.clear();
            for (short i = 0; i < c->TankEcho()->GetNumberPoints(); ++i)
                v.push_back(c->TankEcho()->GetAmpl(i));
            s.Set(6, v);
        }
        const double maxAll = s.Max(7), minAll = s.Min(7);
        // If frame 0 peaks at 8000 the limit becomes 8800. A later maximum of 7900 asks for 8690
        // and changes nothing; one of 9000 raises it to 9900.
        if (l_FrameNo == 0) {
            c->SetMaxAmpl(maxAll * 1.1);
            c->SetMinAmpl(minAll * 1.1);
        } else {
            if (c->MaxAmpl() < maxAll * 1.1) c->SetMaxAmpl(maxAll * 1.1);
            if (c->MinAmpl() > minAll * 1.1) c->SetMinAmpl(minAll * 1.1);
        }
        // A zoom made during playback survives the next frame, except where it reaches outside the
        // range.
        FitAmplZoom(c, zoomed, true);
    } catch (const std::exception& e) {
        Report(e, "s_SetFileSpectrumScale", false);
    }
}

// ---- view options ----

void frm_SpectraCurves::s_LoadViewOptions() {
    const auto& settings = *Ctx().o_AppSettings;
    // A box's position in the array is its EchoViewFlag. s_ApplyViewOption turns the position back
    // into the flag, so both arrays must keep that order.
    for (int i = 0; i < 14; ++i)
        chk_CVMode[std::size_t(i)]->setChecked(settings.SpectrumCVMode(EchoViewFlag(i)));
    for (int i = 0; i < 14; ++i)
        chk_FileMode[std::size_t(i)]->setChecked(settings.SpectrumFileMode(EchoViewFlag(i)));
    // Which threshold rows the file view shows follows the recorded device of a data set.
    for (EchoViewFlag f : {EchoViewFlag::AmplThresh, EchoViewFlag::InterfaceThresh,
                           EchoViewFlag::ReferenceThresh, EchoViewFlag::FalseEchoAreas})
        chk_FileMode[std::size_t(f)]->setVisible(false);
}

// The split that leaves the peak table the room its columns need, but the plot at least half
// of the view (a third beside the Kelt's seven columns): a table pane that shows only its
// descriptions tells the user nothing. Where even the table's least width does not fit beside
// that, the table goes below the plot, across the plot's whole width, so that no value hides
// behind a sideways scroll; the plot then keeps at least half of the height.
std::int32_t frm_SpectraCurves::fl_SplitFittingPeakTable(bool cv) const {
    // The result is the plot's share in percent. Height or width is measured according to the
    // splitter's present direction, so a turn has to be made before this is called.
    const auto* splitter = cv ? splitter_CVMode : splitter_FileMode;
    const auto* table = cv ? grd_CVPeakInfo : grd_FilePeakInfo;
    const bool below = splitter->HorizontalSplit();
    const int total = below ? splitter->height() : splitter->width();
    // A splitter not laid out yet sets no bound: s_SplitForPeakTable takes the lesser of this and
    // the kept split, and 100 leaves the kept one.
    if (total <= 0) return 100;
    // The bar between the panes takes its few pixels of the table's side.
    const int bar = below ? splitter->Bar()->height() : splitter->Bar()->width();
    const int need = (below ? table->NeededHeight() : table->NeededWidth()) + bar;
    // The table's share is rounded up so that it does not end a pixel short: 333 needed of 1000
    // gives 34 percent for the table and 66 for the plot.
    const int percent = 100 - (need * 100 + total - 1) / total;
    // A table that needs more than the whole view makes the percentage negative; the lower bound
    // then keeps the plot's share.
    return std::clamp(percent, below ? 50 : PlotFloorBeside(cv), 100);
}

// The Kelt's seven columns need more than half of a 1280-pixel screen's view.
std::int32_t frm_SpectraCurves::PlotFloorBeside(bool cv) const {
    const auto* table = cv ? grd_CVPeakInfo : grd_FilePeakInfo;
    // With fewer than three columns hidden the table counts as wide, and the plot's floor drops to
    // 35 percent.
    return table->columnCount() - table->ShownColumns() < 3 ? 35 : 50;
}

bool frm_SpectraCurves::fb_PeakTableBelowPlot(bool cv) const {
    const auto* splitter = cv ? splitter_CVMode : splitter_FileMode;
    const auto* table = cv ? grd_CVPeakInfo : grd_FilePeakInfo;
    // A splitter not on the screen has no width to judge by.
    if (!splitter->isVisible()) return splitter->HorizontalSplit();
    // The room left for the table at the plot's floor: 1000 pixels at a floor of 50 and a 6-pixel
    // bar leave 494. It is compared with the least width, not the needed one, so a somewhat tight
    // table stays beside the plot.
    const int beside =
        splitter->width() * (100 - PlotFloorBeside(cv)) / 100 - splitter->Bar()->width();
    return table->LeastWidth() > beside;
}

void frm_SpectraCurves::s_PlacePeakTable(bool cv) {
    const QCheckBox* box = cv ? chk_CVModeEchoPeakTable : chk_FileModeEchoPeakTable;
    // With the table switched off the split stays as it is, so a change of columns does not bring
    // the table back.
    if (box->checkState() != Qt::Checked) return;
    // New columns may need another side, and on either side more room.
    s_SplitForPeakTable(cv, fb_PeakTableBelowPlot(cv));
}

// Turns the splitter if needed and sets the split, without changing the split kept for the user.
// Both the option's tick and a change of columns come through here.
void frm_SpectraCurves::s_SplitForPeakTable(bool cv, bool below) {
    auto* splitter = cv ? splitter_CVMode : splitter_FileMode;
    {
        // The turn lays the panes out at the split before the new one: that is no user's
        // choice to keep, nor a drag that hides the table.
        const QScopedValueRollback placing(m_placingPeakTable, true);
        // A split kept in the other direction means nothing in this one: the table comes back
        // at the split it is first shown at.
        const bool turning = splitter->HorizontalSplit() != below;
        // The turn comes before the split is worked out, because fl_SplitFittingPeakTable measures
        // along the splitter's current direction.
        if (turning) splitter->setHorizontalSplit(below);
        const std::int32_t stored = turning ? kTableShownSplit
                                    : cv    ? m_lCVSplitter
                                            : m_lFileSplitter;
        // The smaller share wins, so the table gets at least its room where the floor permits: a
        // kept 70 with a fitting 62 becomes 62, while a kept 55 stays, as the user already gave
        // the table more.
        splitter->setSplitPercent(uchar(std::min(stored, fl_SplitFittingPeakTable(cv))));
    }
    // Runs after the block, when m_placingPeakTable has its former value back and the panes have
    // their final sizes.
    pic_PeakInfo_Resize(cv);
}

void frm_SpectraCurves::s_ApplyViewOption(QCheckBox* box) {
    // The table's box works on the splitter rather than on a chart element, so it is dealt with
    // first and returns.
    if (box == chk_CVModeEchoPeakTable || box == chk_FileModeEchoPeakTable) {
        try {
            const bool cv = box == chk_CVModeEchoPeakTable;
            auto* splitter = cv ? splitter_CVMode : splitter_FileMode;
            // A reference, so that the split written below goes to the member of the view
            // concerned.
            std::int32_t& stored = cv ? m_lCVSplitter : m_lFileSplitter;
            if (box->checkState() == Qt::Checked) {
                // Beyond 95 the table would be a sliver, and below 20 the plot would be; such a
                // kept value is replaced by 70 for good, not just for this showing.
                if (stored > 95 || stored < 20) stored = kTableShownSplit;
                // A window too narrow for the table beside half a plot grows, where it has room.
                const auto* table = cv ? grd_CVPeakInfo : grd_FilePeakInfo;
                // Twice the table and its bar, less the present width, gives the pixels lacking
                // for an even split: a table of 400 with a bar of 6 in a splitter of 700 lacks
                // 112.
                const int short_ =
                    2 * (table->NeededWidth() + splitter->Bar()->width()) - splitter->width();
                if (short_ > 0) {
                    GrowTo(size() + QSize(short_, 0));
                    // The layout is worked out at once; otherwise the splitter would still report
                    // its old width to the test below, and the table could go under the plot
                    // although there is now room beside it.
                    if (layout()) layout()->activate();
                }
                s_SplitForPeakTable(cv, fb_PeakTableBelowPlot(cv));
            } else {
                // The split is kept before the plot takes the whole view, so that the next tick
                // brings the table back at the user's size.
                stored = splitter->SplitPercent();
                splitter->setSplitPercent(100);
            }
        } catch (const std::exception& e) {
            Report(e,
                   box == chk_CVModeEchoPeakTable ? "chk_CVModeEchoPeakTable_Click"
                                                  : "chk_FileModeEchoPeakTable_Click",
                   false);
        }
        return;
    }
    // The array that holds the box tells which chart it belongs to. A box in neither array ends at
    // the check below without effect.
    const bool cv = std::find(chk_CVMode.begin(), chk_CVMode.end(), box) != chk_CVMode.end();
    const auto& boxes = cv ? chk_CVMode : chk_FileMode;
    const auto it = std::find(boxes.begin(), boxes.end(), box);
    if (it == boxes.end()) return;
    const auto f = EchoViewFlag(it - boxes.begin());
    auto* c = cv ? ctxKvr_ConfigViewSpectra : ctxKvr_FileSpectra;
    if (!c) return;
    const bool on = IsSet(box);
    using F = EchoViewFlag;
    switch (f) {
        case F::EchoCurve:
            c->TankEcho()->Visible = on;
            break;
        case F::EchoPeaks:
            c->EchoPeaks()->PeaksVisible = on;
            break;
        case F::MeasOutput:
            c->EchoPeaks()->MeasValuesVisible = on;
            break;
        case F::AmplThresh:
            c->HorizLine(0)->Visible = on;
            break;
        case F::InterfaceThresh:
            c->HorizLine(1)->Visible = on;
            break;
        case F::ReferenceThresh:
            c->HorizLine(2)->Visible = on;
            break;
        case F::FalseEchoAreas:
            c->FalseEchoAreas()->Visible = on;
            break;
        case F::HoldOffDist:
            c->VertLine(0)->Visible = on;
            break;
        case F::ZeroReference:
            c->VertLine(2)->Visible = on;
            break;
        case F::MaxMeasDist:
            c->VertLine(1)->Visible = on;
            break;
        case F::PreviousEchoCurves:
            c->TankEcho()->OldGraphsVisible = on;
            break;
        case F::EchoPeakTrail:
            c->EchoPeaks()->TrailVisible = on;
            break;
        case F::EchoPeakLabels:
            c->EchoPeaks()->LabelsVisible = on;
            break;
        case F::ATPCurve:
            // The file view has no active family to choose by and switches both forms; the
            // configuration view needs a device and switches the form of its family.
            if (!cv) {
                c->ThreshCurve()->Visible = on;
                c->ThreshPoints()->Visible = on;
            } else if (o_ActiveDevice && IsFamily("ysl", "bsk")) {
                c->ThreshPoints()->Visible = on;
            } else if (o_ActiveDevice && IsFamily("klt", "vrn")) {
                c->ThreshCurve()->Visible = on;
                // The curve is read from the device when it is first wanted: the box has been
                // ticked, no curve has been read, loading is over and no such read is under way.
                // Without the last test a second tick would start a read on top of the first.
                if (on && !m_bATPCurveRead && m_bLoadComplete && !m_bATPReadBusy) {
                    // Old points go before the read, so that a failure or a range too short does
                    // not leave an outdated curve on show.
                    c->ThreshCurve()->SetNumberPoints(0);
                    // A range of 0.2 to 1.0 spans 0.8: nothing is read and the curve stays empty,
                    // although it is set visible.
                    if (m_snEndUllage - m_snStartUllage > 0.99f) {
                        m_iProgress = 0;
                        s_ClearStatusBar(0);
                        m_bATPCurveChanged = true;
                        // The failure branch switches these controls on again. The success branch
                        // goes on to s_ReadATPCurve with them still off.
                        s_EnableReadControls(false);
                        pg_ReadCurve->setMaximum(100);
                        s_SetProgress(m_iProgress);
                        s_CheckProgressTimer();
                        m_lErr = o_ActiveDevice->fl_GetATPCurve();
                        if (m_lErr == 0) {
                            s_ReadATPCurve();
                        } else {
                            m_cErr = Text("APPID_FRMSPECTRA_READATPCURVE_FAILURE");
                            m_cStatusPane[2] = StatusErrorLine(m_cErr, m_lErr);
                            s_RefreshStatusBar();
                            // The progress started at 0 with a maximum of 100, so a failed read
                            // fills the bar instead of leaving it standing.
                            m_iProgress += 100;
                            s_SetProgress(m_iProgress);
                            // With the busy flag cleared and m_bATPCurveRead untouched, ticking
                            // the box again makes a new attempt.
                            m_bATPReadBusy = false;
                            s_CheckProgressTimer();
                            s_EnableReadControls(true);
                        }
                    }
                }
            }
            break;
    }
    c->InvalidatePlotArea();
}

// ---- tabs and the read controls ----

void frm_SpectraCurves::tab_SpectraCurves_Click(int previousTab) {
    // Runs after the tab has changed: the widget gives the new tab and previousTab the one left. A
    // negative previousTab stands for no earlier tab and forces the status bar's refresh.
    const int tab = tab_SpectraCurves->currentIndex();
    // The configuration view's chart and legend serve tabs 0 and 1.
    if (tab == 0 || tab == 1) {
        QWidget* area = findChild<QWidget*>("fm_CVArea");
        // Adding the area to the other page's layout also gives it that page as parent, so one
        // chart serves both tabs. If it is already there, nothing moves.
        if (area && area->parentWidget() != tab_SpectraCurves->widget(tab))
            tab_SpectraCurves->widget(tab)->layout()->addWidget(area);
        s_SetPlotEditable();
    }
    // Only one chart holds its echo data file open at a time.
    if (tab == 0 || tab == 1) {
        // The file chart gives up its name before the configuration chart gets one; the branch for
        // tab 2 keeps the same order the other way round.
        ctxKvr_FileSpectra->SetDataFileName(QString());
        ctxKvr_ConfigViewSpectra->SetDataFileName(
            Q(hv::JoinPath(m_cPlotFilePath, m_cPlotFileName)));
        if (o_ActiveDevice)
            lbl_ctlPlotHeaderCV->SetCaptionDevice(
                Q(o_ActiveDevice->LogicalDeviceName() + " [" + o_ActiveDevice->DeviceTypeName() +
                  " " + o_ActiveDevice->DeviceVersion() + " #" +
                  std::to_string(o_ActiveDevice->DeviceUnitID()) + "]"));
        setWindowTitle(Q(gfc_GetFormCaption("APPID_FRMSPECTRA_CAPTION")));
    } else if (tab == 2) {
        // The file view shows recorded curves of any device: no device in its caption.
        setWindowTitle(AppQ("APPID_FRMSPECTRA_CAPTION"));
        ctxKvr_ConfigViewSpectra->SetDataFileName(QString());
        const std::string path = hv::JoinPath(m_cFileModePath, m_cFileModeFileName);
        // The file chart gets a name once the tree is set up, the file exists and data sets are
        // known; otherwise it keeps what it had.
        if (m_bTreeInitialised && QFileInfo(Q(path)).isFile() && !m_taDataSets.empty())
            ctxKvr_FileSpectra->SetDataFileName(Q(path));
        if (!m_bTreeInitialised) m_iDataSet = -1;
        // With no data set chosen there is nothing to play, so the playback controls go off. They
        // are not switched on here when one is chosen.
        if (m_iDataSet < 0)
            for (QWidget* w : std::initializer_list<QWidget*>{cmd_PlayFromFile, sld_FrameSelector,
                                                              cmd_StopPlayFromFile})
                w->setEnabled(false);
    }
    const bool wasFile = previousTab == 2, isFile = tab == 2;
    m_iCurrentTab = tab;
    // Tabs 0 and 1 share the device's status, so going from 0 to 1 refreshes nothing; entering or
    // leaving the file view does. m_iCurrentTab is set first, so the refresh finds the new tab.
    if (wasFile != isFile || previousTab < 0) s_RefreshStatusBar();
    s_ArrangeLegend(0);
    // Edits on the chart that were not stored: the view tab cannot store them.
    if (tab == 1 && previousTab == 0 &&
        ctxKvr_ConfigViewSpectra->GraphBkColor() == kUnstoredEditColor) {
        // The second button, Cancel, is the default: pressing Enter by reflex goes back to the
        // edits.
        constexpr std::int32_t kOkCancelQuestionDefault2 = 1 + 32 + 256;
        // The switch has already happened when the question comes, so Cancel must go back to tab 0
        // rather than stop the change.
        if (gfl_ShellMsgBox(
                Text("APPID_FRMSPECTRA_DATAMODIFIEDCONTINUE_MSGTEXT"), kOkCancelQuestionDefault2,
                Text("APPID_FRMSPECTRA_DATAMODIFIEDCONTINUE_MSGHEAD")) == kAnswerCancel) {
            tab_SpectraCurves->setCurrentIndex(0);  // runs the configuration tab's path
            // The way back has run this method for tab 0, tab order included; going on would
            // repeat that step.
            return;
        }
    }
    s_SetTabOrder();
}

// Called with false while a read is under way and with true when it ends. The tab on show stays
// enabled and the others are locked, so the user cannot leave the view that the read is filling.
void frm_SpectraCurves::s_EnableReadControls(bool b) {
    for (auto* w : {cmd_PlayOnline, cmd_Record}) w->setEnabled(b);
    // Without the range dialog the Read button has nothing to ask.
    cmd_Read->setEnabled(b && GetReadSpectrumParams);
    if (auto* fm = findChild<QWidget*>("fm_CVLegend")) fm->setEnabled(b);
    const bool readOnly = o_ActiveDevice && o_ActiveDevice->DeviceReadOnly;
    // A read-only device keeps Store off even when the other controls come back.
    if (cmd_Store) cmd_Store->setEnabled(b && !readOnly);
    for (QAction* a : {Mnu_SetAsSurface, Mnu_RegisterAsFalseEcho})
        if (a) a->setEnabled(b);
    switch (tab_SpectraCurves->currentIndex()) {
        case 0:
            tab_SpectraCurves->setTabEnabled(1, b);
            tab_SpectraCurves->setTabEnabled(2, b);
            break;
        case 1:
            // From the view tab, a read-only device gives no way to the configuration tab, whether
            // or not a read is running.
            tab_SpectraCurves->setTabEnabled(0, readOnly ? false : b);
            tab_SpectraCurves->setTabEnabled(2, b);
            break;
        default:
            break;
    }
}

// Narrows the legend to what can be switched during play. It mostly disables, so boxes it has
// turned off stay off until s_EnableCVLegend opens the whole legend again.
void frm_SpectraCurves::s_SetCVLegendForPlay() {
    using F = EchoViewFlag;
    const auto box = [this](F f) { return chk_CVMode[std::size_t(f)]; };
    // If the echo curve was not ticked when play began, neither it nor the previous curves can be
    // switched during play.
    const bool curve = chk_CVModeEchoCurve()->checkState() == Qt::Checked;
    box(F::EchoCurve)->setEnabled(curve);
    box(F::PreviousEchoCurves)->setEnabled(curve);
    for (F f : {F::EchoPeaks, F::EchoPeakTrail, F::EchoPeakLabels}) box(f)->setEnabled(true);
    // Ticking this box without a curve would start a device read in s_ApplyViewOption, in the
    // middle of play.
    if (IsFamily("klt", "vrn") && !m_bATPCurveRead) box(F::ATPCurve)->setEnabled(false);
    // Without the parameters these elements have no values from the device to show, so their boxes
    // are closed. The threshold boxes are closed for the families that have threshold points.
    if (!m_bConfigParamsRead) {
        box(F::FalseEchoAreas)->setEnabled(false);
        if (IsFamily("ysl", "bsk")) {
            box(F::AmplThresh)->setEnabled(false);
            box(F::ATPCurve)->setEnabled(false);
        }
        for (F f : {F::HoldOffDist, F::ZeroReference, F::MaxMeasDist}) box(f)->setEnabled(false);
    }
}

// The counterpart of s_SetCVLegendForPlay: it opens the boxes without regard to what has been
// read, and leaves their ticks unchanged.
void frm_SpectraCurves::s_EnableCVLegend() {
    for (QCheckBox* c : chk_CVMode) c->setEnabled(true);
}

}  // namespace gdx::echo
