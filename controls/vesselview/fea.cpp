/*
 * Keeps distance ranges as two parallel arrays, centres and widths, and changes them through
 * drags, menu commands, a dialog and the dispatch interface. NumberAreas is the real length; after
 * a shrink the arrays can be longer. FindFreePosition expects the centres in ascending order, so
 * SetDist, AddArea, EndDrag and OnAreaProperties finish with SortAreas. The selection lives in the
 * control as ActiveElement and ActivePoint, and SortAreas moves that index along with its area.
 * After a change the control is told through its Fire calls and the plot area is repainted.
 */
#include "controls/vesselview/fea.h"

#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "controls/vesselview/elemdialog.h"
#include "controls/vesselview/module.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "controls/vesselview/vvdispatch.h"
#include "textres/message.h"

namespace hv::vesselview {

CElemFEA::CElemFEA(CVesselViewCtrl* control) : CGraphElement(control, OT_FALSE_ECHO_AREAS, 10) {
    Color = 0xC0C0C0;
}

// The element's own limits count only when MaxDist is above MinDist. With both at their default of
// 0, the control's range applies instead. MaxD makes the same test, so the two limits come from
// the same source.
double CElemFEA::MinD() const {
    return MaxDist > MinDist ? MinDist : Control->MinDist();
}

double CElemFEA::MaxD() const {
    return MaxDist > MinDist ? MaxDist : Control->MaxDist();
}

// A count outside 0 to kMaxArray is taken as 0 and empties the list. Shrinking to a count above 0
// only lowers NumberAreas and leaves the old tail in the arrays.
void CElemFEA::SetNumberAreas(short n) {
    if (n < 0 || n > kMaxArray) n = 0;
    // The selection is dropped when its index would no longer exist. AddArea selects index n - 1
    // before it grows the list to n, so its selection survives this test.
    if (IsActive() && n <= Control->ActivePoint) Control->SetActiveElement(nullptr, 0);
    if (n <= NumberAreas) {
        if (n == 0) {
            AreaDist.clear();
            AreaWidth.clear();
        }
    } else {
        // Cutting back to the current count first throws away values left by an earlier shrink.
        // Going from 5 to 2 and then to 4 thus gives two fresh entries instead of bringing back
        // old areas 2 and 3.
        AreaDist.resize(static_cast<std::size_t>(NumberAreas));
        AreaWidth.resize(static_cast<std::size_t>(NumberAreas));
        AreaDist.resize(static_cast<std::size_t>(n), Control->MaxDist());
        AreaWidth.resize(static_cast<std::size_t>(n), DefaultWidth);
    }
    NumberAreas = n;
    InvalidatePlotArea();
}

// An index outside the list reads as 0, and SetDist ignores it. GetWidth and SetWidth treat
// indexes the same way.
double CElemFEA::GetDist(short i) const {
    return i >= 0 && i < NumberAreas ? AreaDist[static_cast<std::size_t>(i)] : 0.0;
}

void CElemFEA::SetDist(short i, double v) {
    if (i < 0 || i >= NumberAreas) return;
    AreaDist[static_cast<std::size_t>(i)] = v;
    // A new centre can change the order, so after this call index i may stand for another area.
    // The order event is fired only if something really moved.
    if (SortAreas()) Control->FireObjOrderChanged(OT_FALSE_ECHO_AREAS);
    Control->SetModifiedFlag();
    InvalidatePlotArea();
}

double CElemFEA::GetWidth(short i) const {
    return i >= 0 && i < NumberAreas ? AreaWidth[static_cast<std::size_t>(i)] : 0.0;
}

void CElemFEA::SetWidth(short i, double v) {
    if (i < 0 || i >= NumberAreas) return;
    // Width is not part of the sort key, so no sort is needed here.
    AreaWidth[static_cast<std::size_t>(i)] = v;
    Control->SetModifiedFlag();
    InvalidatePlotArea();
}

// Sorts both arrays by centre through a list of old indexes, so that a width stays with its
// centre. Returns true if an area changed its index. With centres 5 and 2 the order becomes 1, 0,
// and an active index of 0 becomes 1.
bool CElemFEA::SortAreas() {
    std::vector<int> order(static_cast<std::size_t>(NumberAreas));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return AreaDist[a] < AreaDist[b]; });
    bool changed = false;
    std::vector<double> dist(order.size()), width(order.size());
    // The active index is read once before the loop, because the loop writes ActivePoint.
    // Comparing with the live value could match again at a later step and move the selection
    // twice.
    const int oldActive = Control->ActivePoint;
    for (std::size_t k = 0; k < order.size(); ++k) {
        dist[k] = AreaDist[order[k]];
        width[k] = AreaWidth[order[k]];
        if (order[k] != static_cast<int>(k)) changed = true;
        if (IsActive() && oldActive == order[k]) Control->ActivePoint = static_cast<short>(k);
    }
    std::copy(dist.begin(), dist.end(), AreaDist.begin());
    std::copy(width.begin(), width.end(), AreaWidth.begin());
    return changed;
}

// Turns the areas into blocked stretches for the new centre and, if pos lies inside one, moves it
// to an end of that stretch. The upper limit is applied last, so it wins when width exceeds the
// whole span.
bool CElemFEA::FindFreePosition(double& pos, double width, int exclude) const {
    const double minD = MinD(), maxD = MaxD();
    if (pos < minD + width / 2) pos = minD + width / 2;
    if (pos > maxD - width / 2) pos = maxD - width / 2;
    struct Range {
        double L, H;
    };
    std::vector<Range> ranges;
    for (int j = 0; j < NumberAreas; ++j) {
        if (j == exclude) continue;
        // Two areas touch when their centres are half of both widths apart. For an area at 5 of
        // width 1 and a new width of 0.2, e is 0.6 and centres between 4.4 and 5.6 are blocked.
        const double e = (AreaWidth[j] + width) / 2;
        const double L = AreaDist[j] - e, H = AreaDist[j] + e;
        // Stretches that meet or overlap leave no room between them and become one. Only the last
        // stretch is compared, which is why the centres must be in ascending order.
        if (!ranges.empty() && L <= ranges.back().H)
            ranges.back().H = H;
        else
            ranges.push_back({L, H});
    }
    for (const Range& r : ranges) {
        // The ends themselves are free, so areas may touch without counting as overlapping.
        if (!(r.L < pos && pos < r.H)) continue;
        // A stretch that passes one limit can only be left at its other end. Otherwise the nearer
        // end is taken: in the stretch from 4.4 to 5.6, a pos of 4.9 lies below the middle of 5.0
        // and goes to 4.4.
        if (r.L < minD)
            pos = r.H;
        else if (r.H > maxD)
            pos = r.L;
        else
            pos = (r.L + r.H) / 2 <= pos ? r.H : r.L;
        return true;
    }
    return false;
}

// Callers must make sure that NumberAreas is below kMaxArray. At 100, SetNumberAreas would take
// 101 as 0 and clear the arrays before the writes below.
void CElemFEA::AddArea(double centre, double width) {
    const short last = NumberAreas;
    Control->ActiveElement = this;
    Control->ActivePoint = last;
    SetNumberAreas(static_cast<short>(last + 1));
    AreaDist[last] = centre;
    AreaWidth[last] = width;
    SortAreas();
    // After the sort ActivePoint holds the final index of the new area, so the event reports that
    // one and not the slot at the end where it was first put.
    Control->FireObjAdded(OT_FALSE_ECHO_AREAS, Control->ActivePoint, centre, 0.0);
    InvalidatePlotArea();
}

// First looks for an area that already covers Distance and tries to centre it there; only if there
// is none does it add one. With JustTest it gives the same result code but shows no message and
// changes nothing.
short CElemFEA::AdjustAdd(double Distance, bool JustTest) {
    for (int i = 0; i < NumberAreas; ++i) {
        if (!(AreaDist[i] - AreaWidth[i] / 2 < Distance &&
              Distance < AreaDist[i] + AreaWidth[i] / 2))
            continue;
        double d = Distance;
        // A true result means that the area would overlap a neighbour when centred here, so the
        // move is refused instead of settling for a nearby place.
        if (FindFreePosition(d, AreaWidth[i], i)) {
            if (!JustTest) ShowMessageText(MB_OK | MB_ICONEXCLAMATION, FEA_ERROR_CANNOT_MOVE);
            return FEA_ADJUST_CANNOT_MOVE;
        }
        if (!JustTest) {
            Control->ActiveElement = this;
            Control->ActivePoint = static_cast<short>(i);
            AreaDist[i] = d;
            Control->FireActiveObjChanged(OT_FALSE_ECHO_AREAS, static_cast<short>(i));
            Control->FireObjPosChanged(OT_FALSE_ECHO_AREAS, static_cast<short>(i), d, 0.0);
            InvalidatePlotArea();
        }
        return FEA_ADJUST_MOVED_EXISTING;
    }
    // The arrays hold at most 100 areas, whatever MaxAreas says.
    if (NumberAreas >= MaxAreas || NumberAreas >= kMaxArray) {
        if (!JustTest) ShowMessageText(MB_OK | MB_ICONEXCLAMATION, FEA_ERROR_CANNOT_ADD1);
        return FEA_ADJUST_CANNOT_ADD1;
    }
    double p = Distance;
    const bool moved = FindFreePosition(p, DefaultWidth, -1);
    // A shift of half the width or more would leave Distance outside the new area. Beside an area
    // at 5 of width 1, a Distance of 5.55 goes to 5.6, and the new area of width 0.2 still covers
    // it. With a further area at 6.1 of width 1, a Distance of 5.58 would go to 6.7 and is
    // refused.
    if (moved && std::fabs(p - Distance) >= DefaultWidth / 2) {
        if (!JustTest) ShowMessageText(MB_OK | MB_ICONEXCLAMATION, FEA_ERROR_CANNOT_ADD2);
        return FEA_ADJUST_CANNOT_ADD2;
    }
    if (!JustTest) AddArea(p, DefaultWidth);
    return moved ? FEA_ADJUST_ADDED_AND_FIXED : FEA_ADJUST_ADDED_OK;
}

bool CElemFEA::LoadTexts(CKVRResources& res) {
    struct Key {
        QString CElemFEA::*text;
        const char* key;
    };
    static const Key keys[] = {
        {&CElemFEA::FEA_MENUITM_NEW, "ZQKS_FEA_MENUITM_NEW"},
        {&CElemFEA::FEA_MENUITM_DEL, "ZQKS_FEA_MENUITM_DEL"},
        {&CElemFEA::FEA_PROPDLG_TITLE, "ZQKS_FEA_PROPDLG_TITLE"},
        {&CElemFEA::FEA_WIDTH, "ZQKS_FEA_WIDTH"},
        {&CElemFEA::FEA_ERROR_OVERLAP, "ZQKS_FEA_ERROR_OVERLAP"},
        {&CElemFEA::FEA_ERROR_CANNOT_MOVE, "ZQKS_FEA_ERROR_CANNOT_MOVE"},
        {&CElemFEA::FEA_ERROR_CANNOT_ADD1, "ZQKS_FEA_ERROR_CANNOT_ADD1"},
        {&CElemFEA::FEA_ERROR_CANNOT_ADD2, "ZQKS_FEA_ERROR_CANNOT_ADD2"},
        {&CElemFEA::Tooltip, "ZQKS_FEA_TOOLTIP"},
    };
    bool ok = true;
    // The load stands before && ok so that one missing text does not keep the later ones from
    // being loaded.
    for (const Key& k : keys) ok = LoadResText(res, this->*(k.text), k.key) && ok;
    return ok;
}

void CElemFEA::CreateSampleData() {
    SetNumberAreas(4);
    const CVesselViewCtrl& c = *Control;
    // s is a tenth of the span, and the centres start 2 * s apart. For a span of 15, s is 1.5; if
    // SampleRand gives 0 to 32767, area 0 lies 0.75 to 2.25 above the minimum and area 1 lies 3.75
    // to 5.25 above it. The centres therefore come out in order without a sort.
    const double s = (c.MaxDist() - c.MinDist()) * 0.5 / 5;
    for (int i = 0; i < 4; ++i) {
        AreaDist[i] = (SampleRand() / 32767.0 + 2 * i + 0.5) * s + c.MinDist();
        AreaWidth[i] = DefaultWidth;
    }
}

QPoint CElemFEA::GetPointPos(short i) {
    return {Control->DistToX(GetDist(i)),
            Control->PlotBottom - Control->PlotHeight + Control->CircleRadius()};
}

void CElemFEA::Draw(QPainter& dc, bool) {
    const CVesselViewCtrl& c = *Control;
    const QPen oldPen = dc.pen();
    dc.setPen(QPen(ToQColor(Color), 1));
    const int top = c.PlotBottom - c.PlotHeight;
    for (short i = 0; i < NumberAreas; ++i) {
        const double centre = AreaDist[i], width = AreaWidth[i];
        const int xl = c.DistToX(centre - width / 2), xr = c.DistToX(centre + width / 2);
        dc.drawLine(xl, top, xl, c.PlotBottom);
        dc.drawLine(xr, top, xr, c.PlotBottom);
        const int w = xr - xl;
        // Only the hatch lines that can cross the plot: an area a file puts far outside it
        // (or makes millions of pixels wide) costs nothing more than one that fits.
        const int L = c.PlotLeft - 1, R = c.PlotLeft + c.PlotWidth + 1;
        // Jumps from first to the first value not below lowest in whole steps of 4, so the hatch
        // keeps its pattern when lines are skipped. From -100 with a lowest of -10 it adds 92 and
        // starts at -8.
        auto from = [](int first, int lowest) {
            return first >= lowest ? first : first + (lowest - first + 3) / 4 * 4;
        };
        // These lines fall to the right at 45 degrees. The start value drops those still above the
        // plot at its right edge R, and the loop ends once they are below the plot at its left
        // edge L. The second loop mirrors this from xr.
        for (int y = from(top + 4 - w, top - (R - xl));
             y < c.PlotBottom && y <= c.PlotBottom - (L - xl); y += 4)
            dc.drawLine(xl, y, xr, y + w);
        for (int y = from(top - w + 4 - (w % 2 != 0 ? 1 : 0), top - (xr - L));
             y < c.PlotBottom && y <= c.PlotBottom - (xr - R); y += 4)
            dc.drawLine(xr, y, xl, y + w);
        if (Editable) DrawPointHandle(dc, i, c.DistToX(centre), top + c.CircleRadius());
    }
    dc.setPen(oldPen);
}

void CElemFEA::DragActivePointTo(double dist, double) {
    const short i = Control->ActivePoint;
    if (i < 0 || i >= NumberAreas) return;
    // Changes dist itself to an allowed centre, so the result is not needed. The dragged area is
    // left out of the search and the others stay sorted, which lets the search work although the
    // list is not sorted during a drag.
    FindFreePosition(dist, AreaWidth[i], i);
    const double lo = std::min(dist, AreaDist[i]), hi = std::max(dist, AreaDist[i]);
    const double hw = AreaWidth[i] / 2;
    const CVesselViewCtrl& c = *Control;
    const int grow = c.CircleRadius() + 1;
    const int left = std::min(c.DistToX(lo) - grow, c.DistToX(lo - hw));
    const int right = std::max(c.DistToX(hi) + grow, c.DistToX(hi + hw) + 1);
    // The repaint covers the old and the new place, with the handle as well as the column, so it
    // must be worked out before AreaDist[i] is overwritten.
    Control->update(PixelRect{left, c.PlotBottom - c.PlotHeight, right, c.PlotBottom}.ToQRect());
    AreaDist[i] = dist;
    Control->FireObjPosChanged(OT_FALSE_ECHO_AREAS, i, dist, 0.0);
}

// Sorting waits until the drag ends, so the dragged area keeps its index and the position events
// of one drag name the same area.
void CElemFEA::EndDrag() {
    if (SortAreas()) Control->FireObjOrderChanged(OT_FALSE_ECHO_AREAS);
}

void CElemFEA::AddMenuItems(QMenu* menu, bool onElement) {
    AddPointMenuItems(menu, onElement, ID_FEA_PROPERTIES, FEA_MENUITM_DEL, ID_FEA_DELETE,
                      FEA_MENUITM_NEW, ID_FEA_NEW);
}

bool CElemFEA::OnUpdateCommand(int id, bool& enabled) {
    if (id != ID_FEA_NEW) return false;
    // Both limits must leave room. With the default MaxAreas of 10, enabled turns false at the
    // tenth area.
    enabled = NumberAreas < MaxAreas && NumberAreas < kMaxArray;
    return true;
}

bool CElemFEA::OnCommand(int id) {
    switch (id) {
        case ID_FEA_NEW:
            OnNewArea();
            return true;
        case ID_FEA_DELETE:
            OnDeleteArea();
            return true;
        case ID_FEA_PROPERTIES:
            OnAreaProperties();
            return true;
        default:
            return false;
    }
}

// The dialog works in the shown unit, so limits are multiplied by f and entries divided by it.
// With a factor of 100, a MinWidth of 0.1 becomes 10 and an entry of 20 comes back as 0.2. The
// arguments are changed only when the dialog is accepted.
bool CElemFEA::RunDialog(double& centre, double& width, int index) {
    CVesselViewCtrl& c = *Control;
    const ControlTexts& t = c.Texts();
    const double f = c.DistUnitFactor();
    CElemDialog dialog(&c, FEA_PROPDLG_TITLE,
                       {{223, t.CTL_DISTANCE + ":", 224, c.FormatDistText(centre, false), 225,
                         c.ShownDistUnit(), MinD() * f, MaxD() * f},
                        {220, FEA_WIDTH, 221, c.FormatDistText(width, false), 222,
                         c.ShownDistUnit(), MinWidth * f, MaxWidth * f, MaxWidth == MinWidth}},
                       t);
    dialog.ExtraCheck = [&](const std::vector<double>& v) {
        // The search works on a copy, so an overlap is reported to the user and the entered centre
        // is not shifted. Leaving out index lets an edited area overlap its own old place.
        double probe = v[0] / f;
        if (!FindFreePosition(probe, v[1] / f, index)) return true;
        ShowMessageText(MB_OK | MB_ICONEXCLAMATION, FEA_ERROR_OVERLAP);
        return false;
    };
    if (dialog.exec() != QDialog::Accepted) return false;
    centre = dialog.Values()[0] / f;
    width = dialog.Values()[1] / f;
    return true;
}

void CElemFEA::OnNewArea() {
    if (NumberAreas >= kMaxArray) return;
    double centre = Control->XToDist(Control->DragStart.x());
    double width = DefaultWidth;
    if (!RunDialog(centre, width, -1)) return;
    AddArea(centre, width);
}

void CElemFEA::OnDeleteArea() {
    // The index is kept in i because SetActiveElement resets the selection before the event
    // reports which area went. By then the arrays and the count already match the new list.
    const short i = Control->ActivePoint;
    if (!IsActive() || i < 0 || i >= NumberAreas) return;
    AreaDist.erase(AreaDist.begin() + i);
    AreaWidth.erase(AreaWidth.begin() + i);
    --NumberAreas;
    Control->SetActiveElement(nullptr, 0);
    Control->FireObjDeleted(OT_FALSE_ECHO_AREAS, i);
    InvalidatePlotArea();
}

void CElemFEA::OnAreaProperties() {
    const short i = Control->ActivePoint;
    if (!IsActive() || i < 0 || i >= NumberAreas) return;
    double centre = AreaDist[i], width = AreaWidth[i];
    if (!RunDialog(centre, width, i)) return;
    AreaDist[i] = centre;
    AreaWidth[i] = width;
    // Fired before the sort, while i is still the index of the edited area. A change of index is
    // reported afterwards as a separate event.
    Control->FireObjPosChanged(OT_FALSE_ECHO_AREAS, i, centre, width);
    // The overlap search joins ranges in index order, so the areas stay sorted here too.
    if (SortAreas()) Control->FireObjOrderChanged(OT_FALSE_ECHO_AREAS);
    InvalidatePlotArea();
}

// Handles are tried first, then the columns. For a column only the x position counts, both edges
// included, and the lowest matching index wins.
bool CElemFEA::GetTooltipText(const QPoint& at, QString& text) {
    QPoint pt = at;
    short i = 0;
    bool found = HitTestPoints(pt, i);
    for (short j = 0; !found && j < NumberAreas; ++j) {
        if (Control->DistToX(AreaDist[j] - AreaWidth[j] / 2) <= at.x() &&
            at.x() <= Control->DistToX(AreaDist[j] + AreaWidth[j] / 2)) {
            i = j;
            found = true;
        }
    }
    if (!found) return false;
    text = Tooltip;
    // The shown number starts at 1. The level is measured back from the control's zero reference:
    // with a reference of 15 and a centre at 5 it is 10.
    text.replace("%num%", QString::number(i + 1));
    text.replace("%dist%", Control->FormatDistText(AreaDist[i], true));
    text.replace("%lvl%", Control->FormatDistText(Control->ZeroRef() - AreaDist[i], true));
    text.replace("%width%", Control->FormatDistText(AreaWidth[i], true));
    return true;
}

std::span<const hv::com::Member<CElemFEA>> CElemFEA::DispatchTable() {
    using T = CElemFEA;
    using namespace dispatch;
    // The table is static because the returned span only points to it.
    static const hv::com::Member<T> table[] = {
        VV_ELEMENT_ROWS(T),
        VV_EDITABLE_ROWS(T),
        VV_PROP_FN(T, short, "NumberAreas", 6, &T::GetNumberAreas, &T::SetNumberAreas),
        VV_PROP(T, "MaxAreas", 7, &T::MaxAreas),
        VV_INDEXED(T, double, "Dist", 8, &T::GetDist, &T::SetDist),
        VV_INDEXED(T, double, "Width", 9, &T::GetWidth, &T::SetWidth),
        VV_PROP(T, "MinWidth", 10, &T::MinWidth),
        VV_PROP(T, "DefaultWidth", 11, &T::DefaultWidth),
        VV_PROP(T, "MaxWidth", 12, &T::MaxWidth),
        {"AdjustAdd", 13, DISPATCH_METHOD,
         [](T& self, DispatchCall& c) {
             // The argument count is checked before the arguments are read, and the first failing
             // HRESULT goes back to the caller without AdjustAdd being run.
             if (HRESULT hr = c.Expect(2); FAILED(hr)) return hr;
             double distance = 0;
             bool justTest = false;
             if (HRESULT hr = c.GetDouble(0, &distance); FAILED(hr)) return hr;
             if (HRESULT hr = c.GetBool(1, &justTest); FAILED(hr)) return hr;
             c.SetResult(hv::Variant(static_cast<SHORT>(self.AdjustAdd(distance, justTest))));
             return S_OK;
         }},
        VV_PROP(T, "MinDist", 14, &T::MinDist),
        VV_PROP(T, "MaxDist", 15, &T::MaxDist),
        VV_PROP(T, "Tooltip", 16, &T::Tooltip),
        VV_PROP(T, "PropDlgTitle", 17, &T::PropDlgTitle),
    };
    return table;
}

}  // namespace hv::vesselview
