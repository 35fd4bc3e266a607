// frm_SpectraCurves: the user's edits of the echo settings on the configuration chart, marked
// on the register records behind them and written with Store, and the automatic thresholds of
// the vrn family, cleared in the device (with the user's word) before a threshold is changed.
#include <QApplication>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <cmath>
#include <thread>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/atp.h"
#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/fea.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/objecttypes.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "gdx/binding/binding.h"
#include "gdx/core/busy.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/echo/echowindow.h"
#include "gdx/model/versions.h"
#include "gdx/model/videvice.h"

namespace gdx::echo {

using namespace hv::vesselview;

namespace {

// Edits on the configuration chart become register writes here. The chart's events set Modified on
// the records behind the moved object, or m_bThreshEdited for the threshold curve, and colour the
// graph background. Store copies the chart's values into OutputValue, then writes the curve, the
// false echo areas and the remaining records in that order, and queues a fresh read when none of
// them failed. For the vrn family the automatic bits of the edited thresholds are checked before
// that, since a refusal there must stop the store before its first write. The peak menu works
// beside this: it either adds a false echo area, which comes back as an edit, or sends a peak's
// distance straight to the device.
constexpr const char* kStoreFailed = "APPID_FRMSPECTRA_STSCONFIGSTOREFAILED";
constexpr std::int32_t kStyleOKCancel = 1, kStyleQuestion = 32;
// Where a declined area behind the surface is put before the count drops it.
constexpr double kDroppedAreaDist = 200;

// One automatic threshold: entry is the name by which fi_GetBitIndex finds its bit in the
// m_tAutoConfMeasFunc word, textKey the name the user sees in the question.
struct AutoThresh {
    const char* entry;
    const char* textKey;
};
// The position is the index used below as a plain number: 0 goes with m_bThreshEdited, 1 with
// m_tReferenceThresh, 2 with m_tInterfaceThresh. Reordering the rows without
// fb_AreThreshAutoSettingsOK would clear the bit of the wrong threshold.
constexpr AutoThresh kAutoThresh[] = {
    {"Auto_Surface_Thresh", "APPID_COMMON_ATPCURVE"},
    {"Auto_Reference_Thresh", "APPID_FRMSPECTRA_LBLREFERENCETHRESH"},
    {"Auto_Interface_Thresh", "APPID_FRMSPECTRA_LBLINTERFACETHRESH"},
};

// Qt keeps override cursors on a stack, so each set needs one restore. Tying the pair to a scope
// holds that balance on early returns and exceptions, and lets fb_StoreAutoConf and the store use
// it independently.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Result codes count as success when 0. An empty list has no failure in it and gives false.
bool AnyFailed(const std::vector<std::int32_t>& codes) {
    for (std::int32_t c : codes)
        if (c != 0) return true;
    return false;
}

}  // namespace

// Runs after BuildControls, as it connects the chart, the Store button and the tabs made there.
// The chart's events also carry two positions, which the lambdas drop: the handlers only mark what
// changed, and Store reads the values from the chart later.
void frm_SpectraCurves::BuildTuning() {
    cmd_Store->setToolTip(AppQ("TOOLTIP_FRMSPECTRA_CMDSTORE"));
    auto* c = ctxKvr_ConfigViewSpectra;
    connect(c, &CVesselViewCtrl::ObjPosChanged, this, [this](qint32 e, short p, double, double) {
        ctxKvr_ConfigViewSpectra_ObjPosChanged(e, p);
    });
    connect(c, &CVesselViewCtrl::ObjAdded, this,
            [this](qint32 e, short p, double, double) { ctxKvr_ConfigViewSpectra_ObjAdded(e, p); });
    connect(c, &CVesselViewCtrl::ObjDeleted, this,
            [this](qint32 e, short p) { ctxKvr_ConfigViewSpectra_ObjDeleted(e, p); });
    // The row of cmd_Store in kButtons has no handler, so this is its connection. A handler in the
    // row as well would run the store twice for one click.
    ConnectClicks(this, {{cmd_Store, &frm_SpectraCurves::cmd_Store_Click}});
    connect(c, &CVesselViewCtrl::RightClick, this, [this](qint32 e, short p, qint32* handled) {
        ctxKvr_ConfigViewSpectra_RightClick(e, p, handled);
    });
    mnu_Spectra = new QMenu(this);
    mnu_Spectra->setObjectName("mnu_Spectra");
    Mnu_SetAsSurface = mnu_Spectra->addAction(AppQ("APPID_COMMON_SETASSURFACE"));
    Mnu_SetAsSurface->setObjectName("Mnu_SetAsSurface");
    Mnu_RegisterAsFalseEcho = mnu_Spectra->addAction(AppQ("APPID_MDIGDX_REGISTERFALSEECHO"));
    Mnu_RegisterAsFalseEcho->setObjectName("Mnu_RegisterAsFalseEcho");
    connect(Mnu_SetAsSurface, &QAction::triggered, this, [this] { s_SetAsSurface(); });
    connect(Mnu_RegisterAsFalseEcho, &QAction::triggered, this,
            [this] { s_RegisterAsFalseEcho(); });
    // Store belongs to the configuration tab.
    const auto follow = [this] { cmd_Store->setVisible(tab_SpectraCurves->currentIndex() == 0); };
    connect(tab_SpectraCurves, &QTabWidget::currentChanged, this, follow);
    // currentChanged comes only with a change, so the button's first visibility has to be set by a
    // direct call.
    follow();
    BuildLearn();
}

// ---- marking the edits ----

void frm_SpectraCurves::MarkEdit() {
    ctxKvr_ConfigViewSpectra->SetGraphBkColor(kUnstoredEditColor);
}

// An area's distance and width are marked together, and the width is indexed on the strength of
// the distance's range check, so both lists must have the same length. A negative point or one
// past the records is ignored.
void frm_SpectraCurves::MarkFEA(std::int16_t point) {
    if (point < 0 || std::size_t(point) >= m_taFEADist.size()) return;
    m_taFEADist[std::size_t(point)].Modified = true;
    m_taFEAWidth[std::size_t(point)].Modified = true;
}

// Devices that keep one width for all their areas: those whose read shows every area at the
// fixed width (the klt and vrn families before 1B7).
void frm_SpectraCurves::s_ApplyWidthRule() {
    // The rule applies only where the comparison gives -1, a version before 1B7; a klt or vrn at
    // 1B7 or later keeps the widths the user set.
    if (!IsFamily("klt", "vrn") || gfl_VersionComp(o_ActiveDevice->DeviceVersion(), "1B7") != -1)
        return;
    auto* fea = ctxKvr_ConfigViewSpectra->FalseEchoAreas();
    // Areas already at 0.2 are left alone, so running the rule again on a chart that follows it
    // sets nothing.
    for (short i = 0; i < fea->GetNumberAreas(); ++i)
        if (fea->GetWidth(i) != 0.2) fea->SetWidth(i, 0.2);
}

// A case that breaks goes on to MarkEdit and colours the background. A case that returns is no
// edit and leaves both the records and the colour as they were.
void frm_SpectraCurves::ctxKvr_ConfigViewSpectra_ObjPosChanged(std::int32_t Element,
                                                               std::int16_t Point) {
    try {
        switch (Element) {
            case OT_GENERAL_THRESH:
                m_tAmplThresh.Modified = true;
                break;
            case OT_HOLDOFF_DIST:
                m_tHoldOffDist.Modified = true;
                break;
            case OT_THRESH_POINTS:
                if (!IsFamily("ysl", "bsk")) return;
                // The range check guards the two lists only; the length below is marked even for a
                // point that has no record.
                if (Point >= 0 && std::size_t(Point) < m_taATPAmpl.size()) {
                    m_taATPAmpl[std::size_t(Point)].Modified = true;
                    m_taATPDist[std::size_t(Point)].Modified = true;
                }
                // A mere move marks the length too, and Store then marks every point in use. With
                // four points on the chart, moving point 2 leads to four distances and four
                // amplitudes being marked.
                m_tATPLen.Modified = true;
                break;
            case OT_THRESH_CURVE:
                // The curve has no mark per point. Store finds the changed ones itself by
                // comparing the chart with m_snaATPCurve.
                m_bThreshEdited = true;
                break;
            case OT_FALSE_ECHO_AREAS:
                // While m_bFEAUpdating is set, an area event is not taken as the user's edit, so
                // neither the marks nor the background change.
                if (m_bFEAUpdating) return;
                s_ApplyWidthRule();
                MarkFEA(Point);
                break;
            case OT_INTERFACE_THRESH:
                m_tInterfaceThresh.Modified = true;
                break;
            case OT_REFERENCE_THRESH:
                m_tReferenceThresh.Modified = true;
                break;
            default:
                return;
        }
        MarkEdit();
    } catch (const std::exception& e) {
        Report(e, "ctxKvr_ConfigViewSpectra_ObjPosChanged", false);
    }
}

void frm_SpectraCurves::ctxKvr_ConfigViewSpectra_ObjAdded(std::int32_t Element,
                                                          std::int16_t Point) {
    try {
        switch (Element) {
            case OT_GENERAL_THRESH:
            case OT_HOLDOFF_DIST:
            case OT_THRESH_CURVE:
                // For these three a new object needs the same marks as a moved one, so the move
                // handler does the work, MarkEdit included.
                return ctxKvr_ConfigViewSpectra_ObjPosChanged(Element, Point);
            case OT_THRESH_POINTS:
                if (!IsFamily("ysl", "bsk")) return;
                // The length alone is marked here; because of it, Store marks the distance and
                // amplitude of each point on the chart that has a record.
                m_tATPLen.Modified = true;
                break;
            case OT_FALSE_ECHO_AREAS: {
                if (m_bFEAUpdating) return;
                s_ApplyWidthRule();
                MarkFEA(Point);
                // This case returns instead of breaking, so it marks the edit itself. It does so
                // before the question, and the mark therefore stands whichever way the user
                // answers.
                MarkEdit();
                // An area behind the surface echo would hide the surface once it falls there.
                auto* peaks = ctxKvr_ConfigViewSpectra->EchoPeaks();
                auto* fea = ctxKvr_ConfigViewSpectra->FalseEchoAreas();
                for (short i = 0; i < peaks->GetNumberPeaks(); ++i) {
                    const auto* p = peaks->PeakAt(i);
                    // Peaks without a valid distance and those of a type other than 2 are passed
                    // over; the first one left is taken as the surface.
                    if (!p || p->PeakType != 2 || !p->PeakDistValid) continue;
                    // The box appears only when the surface is nearer than the area: with the
                    // surface at 5 an area at 7.5 asks, one at 3 does not. Any answer but Yes,
                    // Cancel included, drops the area.
                    if (p->PeakDist < fea->GetDist(Point) &&
                        gfl_ShellMsgBox(Text("APPID_FRMSPECTRA_FEABELOWSURFACE"),
                                        kStyleYesNoCancel | kStyleExclamation | kStyleDefault2,
                                        "") != kAnswerYes) {
                        // The order matters: the area is first moved out to 200 and only then is
                        // the count lowered by one, say from 3 to 2.
                        fea->SetDist(Point, kDroppedAreaDist);
                        fea->SetNumberAreas(short(fea->GetNumberAreas() - 1));
                    }
                    break;
                }
                return;
            }
            default:
                return;
        }
        MarkEdit();
    } catch (const std::exception& e) {
        Report(e, "ctxKvr_ConfigViewSpectra_ObjAdded", false);
    }
}

// One mark on the deleted area's index is enough, because s_StoreFEAs rewrites the whole set once
// it finds a mark, and so clears the record that is no longer used.
void frm_SpectraCurves::ctxKvr_ConfigViewSpectra_ObjDeleted(std::int32_t Element,
                                                            std::int16_t Point) {
    try {
        if (Element == OT_THRESH_POINTS)
            m_tATPLen.Modified = true;
        else if (Element == OT_FALSE_ECHO_AREAS)
            MarkFEA(Point);
        else
            return;
        MarkEdit();
    } catch (const std::exception& e) {
        Report(e, "ctxKvr_ConfigViewSpectra_ObjDeleted", false);
    }
}

// ---- Store ----

void frm_SpectraCurves::cmd_Store_Click() {
    if (!o_ActiveDevice || o_ActiveDevice->DeviceReadOnly) return;
    binding::StoreNotice notice;
    // Becomes true when the curve's automatic bit was cleared; the store then sends the whole
    // curve instead of its changed points.
    bool allPoints = false;
    // Asked before the busy section and the wait cursor begin. On false the method ends with the
    // edits still marked, so Store can be pressed again.
    if (!fb_AreThreshAutoSettingsOK(allPoints)) return;
    BusyScope busy(bsEchoStore);
    WaitCursor cursor;
    try {
        auto* c = ctxKvr_ConfigViewSpectra;
        s_ClearStatusBar(0);
        // The read controls come back on here only if something fails. After a full success they
        // stay off for the read that task 8 starts.
        s_EnableReadControls(false);
        const bool curve = IsFamily("klt", "vrn") && m_bThreshEdited;
        m_iProgress = 0;
        pg_ReadCurve->setMinimum(0);
        // Each of the two stages adds 30 and then 70 to the progress, so a store with a curve ends
        // at 200 and one without at 100.
        pg_ReadCurve->setMaximum(curve ? 200 : 100);
        s_SetProgress(0);
        s_CheckProgressTimer();
        const float g = m_snOffsetDist;
        // The chart's line includes the offset, the register does not. With an offset of 0.2 a
        // line at 0.5 gives 0.3, and a line at 0.1 would give -0.1 and is stored as 0.
        m_tHoldOffDist.OutputValue = std::max(0.0, c->VertLine(0)->Value - double(g));
        if (IsFamily("ysl", "bsk")) {
            auto* atp = c->ThreshPoints();
            m_tAmplThresh.OutputValue = c->HorizLine(0)->Value;
            m_tATPLen.OutputValue = atp->GetNumberPoints();
            // Bounded by the chart's points and by the records, so a chart with more points than
            // the device has records does not run past the lists.
            for (short i = 0; i < atp->GetNumberPoints() && std::size_t(i) < m_taATPDist.size();
                 ++i) {
                m_taATPDist[std::size_t(i)].OutputValue = atp->GetDist(i);
                m_taATPAmpl[std::size_t(i)].OutputValue = atp->GetAmpl(i);
                if (m_tATPLen.Modified) {
                    m_taATPDist[std::size_t(i)].Modified = true;
                    m_taATPAmpl[std::size_t(i)].Modified = true;
                }
            }
        }
        // isVisibleTo asks whether the box is hidden inside the window, whether or not the window
        // itself is on screen. HideFamilyOptions hides the boxes of thresholds the device lacks,
        // and their records then take no value from the chart.
        const auto shown = [this](EchoViewFlag f) {
            return chk_CVMode[std::size_t(f)]->isVisibleTo(this);
        };
        // The horizontal lines of the chart go by number: 0 is the amplitude threshold, 1 the
        // interface and 2 the reference.
        if (shown(EchoViewFlag::ReferenceThresh))
            m_tReferenceThresh.OutputValue = c->HorizLine(2)->Value;
        if (shown(EchoViewFlag::InterfaceThresh))
            m_tInterfaceThresh.OutputValue = c->HorizLine(1)->Value;

        bool curveFailed = false;
        if (curve) {
            std::vector<float> amplitudes;
            std::vector<std::int32_t> indexes, codes;
            auto* tc = c->ThreshCurve();
            for (short i = 0; i < tc->GetNumberPoints(); ++i) {
                // Narrowed to float so that it is compared in the precision of the kept curve.
                // With 100, 100, 100 kept and 100, 120, 100, 90 on the chart, points 1 and 3 are
                // sent: one differs, the other has no kept value.
                const float a = float(tc->GetAmpl(i));
                if (allPoints || std::size_t(i) >= m_snaATPCurve.size() ||
                    a != m_snaATPCurve[std::size_t(i)]) {
                    amplitudes.push_back(a);
                    indexes.push_back(i);
                    // One code for each point sent, starting at 0. The three lists run in parallel
                    // and must stay of equal length.
                    codes.push_back(0);
                }
            }
            m_iProgress += 30;
            s_SetProgress(m_iProgress);
            m_cStatusText =
                Text("APPID_FRMSPECTRA_STORE") + ": " + Text("APPID_FRMSPECTRA_ATPCURVE");
            s_RefreshStatusBar();
            // With no point to send, the curve is neither stored nor set, and the store goes on to
            // the next stage.
            if (!amplitudes.empty()) {
                // A curve failure is noted and shown but does not end the store: the areas and
                // records still follow, and curveFailed decides at the end whether a read is
                // queued.
                const auto fail = [this, &curveFailed](std::int32_t rc) {
                    m_lErr = rc;
                    m_cErr = Text("APPID_FRMSPECTRA_STOREATPFAILURE");
                    m_cStatusPane[2] = std::to_string(rc) + " : " + m_cErr;
                    s_RefreshStatusBar();
                    curveFailed = true;
                };
                // A curve the device did not take in full is not put into use.
                if (const std::int32_t rc =
                        o_ActiveDevice->fl_StoreATPCurve(amplitudes, indexes, codes);
                    rc != 0 || AnyFailed(codes))
                    fail(rc != 0 ? rc : kErrUnknown);
                else if (const std::int32_t set = o_ActiveDevice->fl_SetATPCurve(); set != 0)
                    fail(set);
                else
                    m_bThreshEdited = false;
            }
            m_iProgress += 70;
            s_SetProgress(m_iProgress);
        }
        m_iProgress += 30;
        s_SetProgress(m_iProgress);
        m_cStatusText =
            Text("APPID_FRMSPECTRA_STORE") + ": " + Text("APPID_FRMSPECTRA_CONFIGPARAMS");
        s_RefreshStatusBar();
        // True means failure here, as for the other two flags.
        const bool areasFailed = s_StoreFEAs();

        std::vector<MultiControlTag*> list{&m_tHoldOffDist};
        if (IsFamily("ysl", "bsk")) {
            list.push_back(&m_tAmplThresh);
            list.push_back(&m_tATPLen);
            // The list takes in every point record, not just those on the chart; Modified tells
            // the points to be written from the rest.
            for (std::size_t i = 0; i < m_taATPDist.size(); ++i) {
                list.push_back(&m_taATPDist[i]);
                list.push_back(&m_taATPAmpl[i]);
            }
        } else {
            list.push_back(&m_tReferenceThresh);
            list.push_back(&m_tInterfaceThresh);
        }
        // The store works on copies, so what it changes in them does not come back to the members.
        std::vector<MultiControlTag> records;
        for (auto* t : list) records.push_back(*t);
        const bool recordsFailed = AnyFailed(binding::gfla_StoreSmartControls({}, {}, records));
        if (recordsFailed) {
            m_cStatusPane[2] = Text(kStoreFailed);
            s_RefreshStatusBar();
        }
        m_iProgress += 70;
        s_SetProgress(m_iProgress);
        s_CheckProgressTimer();
        s_RestorePlotBackground();
        // One failure of the three is enough to leave out the read. The error stays in its own
        // pane while the progress text is cleared, and the controls are released because no read
        // will do it.
        if (recordsFailed || areasFailed || curveFailed) {
            m_cStatusText.clear();
            s_RefreshStatusBar();
            s_EnableReadControls(true);
        } else {
            // Task 8 reads the configuration again with m_bReadSync set, so the chart shows what
            // the device took.
            s_THAddTask(8);
        }
    } catch (const std::exception& e) {
        Report(e, "cmd_Store_Click", false);
        // An exception can come at any step above, so both the controls and the background are put
        // back here.
        s_EnableReadControls(true);
        s_RestorePlotBackground();
    }
}

// Gives true on failure; false also stands for nothing to do, as when no area is marked.
bool frm_SpectraCurves::s_StoreFEAs() {
    try {
        if (!o_ActiveDevice->EchoFixerEnabled()) return false;
        bool any = false;
        for (std::size_t i = 0; i < m_taFEADist.size(); ++i)
            any = any || m_taFEADist[i].Modified || m_taFEAWidth[i].Modified;
        if (!any) return false;
        auto* fea = ctxKvr_ConfigViewSpectra->FalseEchoAreas();
        std::vector<MultiControlTag> records;
        for (std::size_t i = 0; i < m_taFEADist.size(); ++i) {
            // A record past the chart's areas is written as distance 0 and half width 0.1. With
            // three records and one area left, records 1 and 2 are cleared this way.
            const bool used = short(i) < fea->GetNumberAreas();
            // One edit marks the whole set, because deleting or adding an area can change which
            // record the others belong to.
            m_taFEADist[i].Modified = m_taFEAWidth[i].Modified = true;
            m_taFEADist[i].OutputValue = used ? fea->GetDist(short(i)) : 0.0;
            // The chart holds full widths, the register half of them: 0.2 on the chart is stored
            // as 0.1.
            m_taFEAWidth[i].OutputValue = used ? fea->GetWidth(short(i)) / 2 : 0.1;
            records.push_back(m_taFEADist[i]);
            records.push_back(m_taFEAWidth[i]);
        }
        if (!AnyFailed(binding::gfla_StoreSmartControls({}, {}, records))) return false;
        m_cStatusPane[2] = Text(kStoreFailed) + " (FEA)";
        s_RefreshStatusBar();
        return true;
    } catch (const std::exception& e) {
        Report(e, "s_StoreFEAs", false);
        // Counted as a failure, so the store does not go on to a fresh read.
        return true;
    }
}

// ---- the echo peak menu ----

void frm_SpectraCurves::ctxKvr_ConfigViewSpectra_RightClick(std::int32_t Element,
                                                            std::int16_t Point,
                                                            std::int32_t* Handled) {
    try {
        if (Element != OT_ECHO_PEAKS) return;
        // The click is claimed as soon as it is on a peak, even when the checks below leave the
        // menu closed.
        if (Handled) *Handled = 1;
        const auto* peak = ctxKvr_ConfigViewSpectra->EchoPeaks()->PeakAt(Point);
        if (!peak || !o_ActiveDevice) return;
        // The two entries use different memories of the click: setting the surface sends this
        // distance, registering a false echo looks the peak up again by its index.
        m_snSelectedPeakDist = float(peak->PeakDist);
        m_iSelectedPeak = Point;
        // Only the window the user works in opens its menu.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            if (sub->mdiArea() && sub->mdiArea()->activeSubWindow() != sub) return;
        // A device without false echo areas of its own could not keep one.
        const bool keepsAreas = !m_taFEADist.empty() && !m_taFEADist[0].DeviceTypeNotSupported &&
                                !m_taFEADist[0].DeviceVerNotSupported &&
                                !m_taFEADist[0].DeviceTagNotFound;
        // Offered on the configuration tab only, where Store is visible; the new area reaches the
        // device through Store.
        Mnu_RegisterAsFalseEcho->setVisible(tab_SpectraCurves->currentIndex() == 0 &&
                                            o_ActiveDevice->EchoFixerEnabled() && keepsAreas);
        // A device without the command is not offered it.
        Mnu_SetAsSurface->setVisible(o_ActiveDevice->CapabilitySetAsSurface);
        // With both entries hidden there is nothing to choose, and no menu opens.
        if (Mnu_RegisterAsFalseEcho->isVisible() || o_ActiveDevice->CapabilitySetAsSurface)
            mnu_Spectra->popup(QCursor::pos());
    } catch (const std::exception& e) {
        Report(e, "ctxKvr_ConfigViewSpectra_RightClick", false);
    }
}

void frm_SpectraCurves::s_RegisterAsFalseEcho() {
    try {
        if (gfb_RefusedWhileBusy(S(Mnu_RegisterAsFalseEcho->text()))) return;
        const auto* peak = ctxKvr_ConfigViewSpectra->EchoPeaks()->PeakAt(m_iSelectedPeak);
        // The peaks may have been read again while the menu was open; an index that no longer has
        // a peak does nothing.
        if (!peak) return;
        // The chart raises its own add or move event, which marks the areas for Store.
        ctxKvr_ConfigViewSpectra->FalseEchoAreas()->AdjustAdd(peak->PeakDist, false);
    } catch (const std::exception& e) {
        Report(e, "s_RegisterAsFalseEcho", false);
    }
}

void frm_SpectraCurves::s_SetAsSurface() {
    if (gfb_RefusedWhileBusy(S(Mnu_SetAsSurface->text())) || !o_ActiveDevice) return;
    // A read in progress blocks the command without a message, except while playing or recording,
    // when reads run all the time.
    if ((m_iProgress > 0 || m_iReadsToFinish > 0) && !m_bPlayOnline && !m_bRecordMovie) return;
    s_ClearStatusBar(1);
    {
        WaitCursor cursor;
        try {
            if (const std::int32_t rc = o_ActiveDevice->fl_SetSurfaceEcho(m_snSelectedPeakDist);
                rc != 0)
                throw GdxError(rc, Text("APPID_FRMSPECTRA_SETASSURFACE_FAILURE"));
            // While playing or recording, the running reads go on by themselves, so no extra one
            // is queued. Task 7 differs from task 8 in leaving m_bReadSync false.
            if (!m_bPlayOnline && !m_bRecordMovie) {
                // The device takes a moment before its echo list shows the new surface.
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                s_THAddTask(7);
            }
            m_cStatusPane[2] = Text("APPID_FRMSPECTRA_SURFACEECHOCHANGED");
            m_bPane2Notice = true;
        } catch (const GdxError& e) {
            m_cStatusPane[2] = std::to_string(e.Number()) + ": " + e.what();
            Report(e, "s_SetAsSurface", false);
        }
    }
    s_RefreshStatusBar();
}

// ---- automatic thresholds (vrn) ----

std::int32_t frm_SpectraCurves::fl_ThreshIsInAutoMode(std::int16_t index) {
    try {
        const MultiControlTag& t = m_tAutoConfMeasFunc;
        // 255 stands for a mode that is not known, apart from 0 for manual and 1 for automatic.
        // Callers must test for it and not treat the result as a truth value.
        if (t.CFail || t.DataNotAvailable) return 255;
        std::string entry = kAutoThresh[index].entry;
        const std::int16_t bit = o_ActiveDevice->fi_GetBitIndex(t.DeviceTag, t.RegisterType, entry);
        // An entry the device has no bit for counts as manual. With a word of 5, bits 0 and 2 set,
        // bit 2 gives 1 and bit 1 gives 0.
        return bit >= 0 && o_ActiveDevice->fb_CheckBit(std::int32_t(t.DeviceValue), bit) ? 1 : 0;
    } catch (const std::exception& e) {
        Report(e, "fl_ThreshIsInAutoMode", true);
        return 255;
    }
}

// Changes the word in place, so calls for several thresholds add up to one value to write.
// Clearing bit 1 in 7 gives 5; a bit the device does not know leaves the word as it was.
void frm_SpectraCurves::s_GetNewAutoConfVal(std::int32_t& word, std::int16_t index,
                                            bool automatic) {
    try {
        std::string entry = kAutoThresh[index].entry;
        const std::int16_t bit = o_ActiveDevice->fi_GetBitIndex(
            m_tAutoConfMeasFunc.DeviceTag, m_tAutoConfMeasFunc.RegisterType, entry);
        if (bit < 0) return;
        // The shift is done unsigned so that bit 31 is within range too.
        const std::int32_t mask = std::int32_t(1u << unsigned(bit));
        word = automatic ? (word | mask) : (word & ~mask);
    } catch (const std::exception& e) {
        Report(e, "s_GetNewAutoConfVal", false);
    }
}

bool frm_SpectraCurves::fb_StoreAutoConf(std::int32_t word) {
    WaitCursor cursor;
    try {
        // DeviceValue is not touched here, so fl_ThreshIsInAutoMode goes on judging by the word it
        // had before.
        m_tAutoConfMeasFunc.OutputValue = word;
        m_tAutoConfMeasFunc.Modified = true;
        std::vector<MultiControlTag> records{m_tAutoConfMeasFunc};
        if (AnyFailed(binding::gfla_StoreSmartControls({}, {}, records))) {
            m_cStatusPane[2] = Text(kStoreFailed) + " (AutoConf)";
            s_RefreshStatusBar();
            return false;
        }
        // The device needs the time to switch its thresholds over.
        std::this_thread::sleep_for(m_autoConfSettle);
        return true;
    } catch (const std::exception& e) {
        Report(e, "fb_StoreAutoConf", false);
        return false;
    }
}

// True means the threshold may be changed now: the family has no automatic mode, the threshold is
// manual, or its bit has just been cleared with the user's consent.
bool frm_SpectraCurves::fb_IsThreshAutoSettingOK(std::int16_t index) {
    try {
        if (m_cType != "vrn") return true;
        const std::int32_t mode = fl_ThreshIsInAutoMode(index);
        if (mode == 0) return true;
        std::int32_t word = mode == 1 ? std::int32_t(m_tAutoConfMeasFunc.DeviceValue) : 0;
        s_GetNewAutoConfVal(word, index, false);
        // A bit can be cleared only in a known word; writing a guessed one would overwrite the
        // other settings it holds. The change is refused.
        if (mode == 255) {
            gfl_ShellMsgBox(Text("APPID_FRMSPECTRA_MSG_AUTOCONFVALUNKNOWN"),
                            kStyleOKCancel | kStyleExclamation, "");
            return false;
        }
        const std::string text = Text("APPID_FRMSPECTRA_MSG_AUTOCONFSTOREREQUIREDST") + "\r\n- " +
                                 Text(kAutoThresh[index].textKey) + "\r\n\r\n" +
                                 Text("APPID_FRMSPECTRA_MSG_AUTOCONFSTOREREQUIRED2");
        if (gfl_ShellMsgBox(text, kStyleYesNoCancel | kStyleQuestion, "") != kAnswerYes)
            return false;
        const bool ok = fb_StoreAutoConf(word);
        // Comes on top of the settle time in fb_StoreAutoConf, and is spent after a failed write
        // as well.
        std::this_thread::sleep_for(m_autoConfPause);
        return ok;
    } catch (const std::exception& e) {
        Report(e, "fb_IsThreshAutoSettingOK", false);
        return false;
    }
}

// Gathers the thresholds that are both edited and automatic, so that the user gets one question
// and the device one write for all of them.
bool frm_SpectraCurves::fb_AreThreshAutoSettingsOK(bool& curveBitCleared) {
    // Set first, so that every way out leaves the caller a defined value.
    curveBitCleared = false;
    try {
        if (m_cType != "vrn") return true;
        std::array<bool, 3> automatic{};
        bool undetermined = false;
        for (std::int16_t i = 0; i < 3; ++i) {
            const std::int32_t mode = fl_ThreshIsInAutoMode(i);
            // An unknown mode counts as automatic, so an edit of such a threshold ends in the
            // message below instead of being written unchecked.
            automatic[std::size_t(i)] = mode == 1 || mode == 255;
            undetermined = undetermined || mode == 255;
        }
        // The 0 for an unknown word is not written: with an edit in the list the undetermined
        // branch returns first, and without one there is nothing to do.
        std::int32_t word = undetermined ? 0 : std::int32_t(m_tAutoConfMeasFunc.DeviceValue);
        std::string list;
        // Clearing the bit and naming the threshold happen together, so the list the user confirms
        // is the list of bits that change.
        const auto add = [&](std::int16_t i) {
            s_GetNewAutoConfVal(word, i, false);
            list += "- " + Text(kAutoThresh[i].textKey) + "\r\n";
        };
        if (automatic[0] && m_bThreshEdited) {
            add(0);
            // Set before the user has answered, which does no harm to the store: it uses the value
            // only when the result is true.
            curveBitCleared = true;
        }
        if (automatic[2] && m_tInterfaceThresh.Modified) add(2);
        if (automatic[1] && m_tReferenceThresh.Modified) add(1);
        // With the surface and reference thresholds automatic and only the interface edited, the
        // list stays empty and the store goes on without a question.
        if (list.empty()) return true;
        if (undetermined) {
            gfl_ShellMsgBox(Text("APPID_FRMSPECTRA_MSG_AUTOCONFVALUNKNOWN"),
                            kStyleOKCancel | kStyleExclamation, "");
            return false;
        }
        const std::string text = Text("APPID_FRMSPECTRA_MSG_AUTOCONFSTOREREQUIRED1") + "\r\n" +
                                 list + "\r\n" +
                                 Text("APPID_FRMSPECTRA_MSG_AUTOCONFSTOREREQUIRED2");
        if (gfl_ShellMsgBox(text, kStyleYesNoCancel | kStyleQuestion, "") != kAnswerYes)
            return false;
        const bool ok = fb_StoreAutoConf(word);
        std::this_thread::sleep_for(m_autoConfPause);
        return ok;
    } catch (const std::exception& e) {
        Report(e, "fb_AreThreshAutoSettingsOK", false);
        return false;
    }
}

}  // namespace gdx::echo
