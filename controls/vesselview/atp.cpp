/*
 * Keeps an amplitude threshold as a short list of freely placed points, in two parallel arrays of
 * which the first NumberPoints entries count. Points may be out of order while one is dragged;
 * EndDrag and the dialog commands call SortPoints, which restores the order by distance and moves
 * the control's ActivePoint along with its point. Edits made by the user are limited first, then
 * stored, then reported to the host through the control's Fire calls. Draw joins the points with
 * hatched lines, curved on a logarithmic axis, and hands the distance to the next tick from
 * segment to segment.
 */
#include "controls/vesselview/atp.h"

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

namespace hv::vesselview {

double LimitThresholdAmpl(const CVesselViewCtrl& c, double minAmpl, double maxAmpl, double a) {
    // The element's own range counts only when its maximum lies above its minimum, so equal values
    // switch it off.
    if (maxAmpl > minAmpl) a = std::clamp(a, minAmpl, maxAmpl);
    if (a < c.MinAmpl()) a = c.MinAmpl();
    if (a < c.MinAmplLogMode()) a = c.MinAmplLogMode();
    // The control's maximum is applied last and wins: with an element range of 20 to 80 and a
    // control maximum of 60, 90 becomes 80 and then 60.
    if (a > c.MaxAmpl()) a = c.MaxAmpl();
    return a;
}

CElemATP::CElemATP(CVesselViewCtrl* control) : CGraphElement(control, OT_THRESH_POINTS, 190) {
    Color = 0xC08000;
}

double CElemATP::LimitAmpl(double a) const {
    return LimitThresholdAmpl(*Control, MinAmpl, MaxAmpl, a);
}

double CElemATP::LimitDist(double d) const {
    // Same rule as for amplitudes: the element's range first, if it is set, then the control's.
    if (MaxDist > MinDist) d = std::clamp(d, MinDist, MaxDist);
    if (d < Control->MinDist()) d = Control->MinDist();
    if (d > Control->MaxDist()) d = Control->MaxDist();
    return d;
}

void CElemATP::SetNumberPoints(short n) {
    // A count out of range removes all points, so callers that add one must check the maximum
    // first.
    if (n < 0 || n > kMaxArray) n = 0;
    if (IsActive() && n <= Control->ActivePoint) Control->SetActiveElement(nullptr, 0);
    if (n <= NumberPoints) {
        if (n == 0) {
            PointDist.clear();
            PointAmpl.clear();
        }
        // Shrinking to a count above zero leaves the arrays longer than NumberPoints.
        NumberPoints = n;
        return;
    }
    // Cuts off the entries left by an earlier shrink before the arrays grow. After 5, 3 and then 4
    // points, the fourth is a new one at the maximum distance and amplitude, not the old fourth.
    PointDist.resize(static_cast<std::size_t>(NumberPoints));
    PointAmpl.resize(static_cast<std::size_t>(NumberPoints));
    PointDist.resize(static_cast<std::size_t>(n), Control->MaxDist());
    PointAmpl.resize(static_cast<std::size_t>(n), Control->MaxAmpl());
    NumberPoints = n;
}

double CElemATP::GetDist(short i) const {
    return i >= 0 && i < NumberPoints ? PointDist[static_cast<std::size_t>(i)] : 0.0;
}

void CElemATP::SetDist(short i, double v) {
    if (i < 0 || i >= NumberPoints) return;
    // Neither limited nor sorted here, so the host's numbering of the points holds while it fills
    // them in one after another.
    PointDist[static_cast<std::size_t>(i)] = v;
    Control->SetModifiedFlag();
    InvalidatePlotArea();
}

double CElemATP::GetAmpl(short i) const {
    return i >= 0 && i < NumberPoints ? PointAmpl[static_cast<std::size_t>(i)] : 0.0;
}

void CElemATP::SetAmpl(short i, double v) {
    if (i < 0 || i >= NumberPoints) return;
    PointAmpl[static_cast<std::size_t>(i)] = LimitAmpl(v);
    Control->SetModifiedFlag();
    InvalidatePlotArea();
}

bool CElemATP::SortPoints() {
    std::vector<int> order(static_cast<std::size_t>(NumberPoints));
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions instead of values, so that both arrays can be rearranged alike. Distances 3,
    // 1, 2 give the order 1, 2, 0, and an active point 0 becomes point 2.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (PointDist[a] != PointDist[b]) return PointDist[a] < PointDist[b];
        return PointAmpl[a] < PointAmpl[b];
    });
    bool changed = false;
    // Taken before the loop, which overwrites ActivePoint; comparing with the live value could
    // match a second time.
    const int oldActive = Control->ActivePoint;
    std::vector<double> dist(order.size()), ampl(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        dist[k] = PointDist[order[k]];
        ampl[k] = PointAmpl[order[k]];
        if (order[k] != static_cast<int>(k)) changed = true;
        if (IsActive() && oldActive == order[k]) Control->ActivePoint = static_cast<short>(k);
    }
    // Copied back over the front, since the arrays may be longer than the sorted part.
    std::copy(dist.begin(), dist.end(), PointDist.begin());
    std::copy(ampl.begin(), ampl.end(), PointAmpl.begin());
    return changed;
}

bool CElemATP::LoadTexts(CKVRResources& res) {
    bool ok = LoadResText(res, ATP_MENUITM_NEW, "ZQKS_ATP_MENUITM_NEW");
    // The load stands before "&& ok" so that it runs even after an earlier text has failed.
    ok = LoadResText(res, ATP_MENUITM_DEL, "ZQKS_ATP_MENUITM_DEL") && ok;
    ok = LoadResText(res, ATP_PROPDLG_TITLE, "ZQKS_ATP_PROPDLG_TITLE") && ok;
    ok = LoadResText(res, Tooltip, "ZQKS_ATP_TOOLTIP") && ok;
    return ok;
}

void CElemATP::CreateSampleData() {
    SetNumberPoints(6);
    const CVesselViewCtrl& c = *Control;
    for (int i = 0; i < 6; ++i) {
        // Evenly spread with both ends included: a range of 0 to 10 gives 0, 2, 4, 6, 8 and 10.
        PointDist[i] = c.MinDist() + i * (c.MaxDist() - c.MinDist()) / 5;
        PointAmpl[i] = SampleRand() * c.MaxAmpl() / 32767.0;
    }
}

namespace {
// More ticks than a plot's width in pixels can hold are never drawn.
constexpr int kMaxLogTicks = 100000;
}  // namespace

QPoint CElemATP::GetPointPos(short i) {
    return {Control->DistToX(GetDist(i)), Control->AmplToY(GetAmpl(i))};
}

void CElemATP::DrawLogSegment(QPainter& dc, double x0, double a0, double x1, double a1, int ix1,
                              int y1, double& r) {
    // A straight line in amplitude is a curve on the log axis: drawn in steps of 5 pixels of
    // arc length, a tick at every step.
    LineCursor pen{dc};
    pen.MoveTo(ToPixel(x0 + 0.5), Control->AmplToY(a0));
    const double s = (a1 - a0) / (x1 - x0);
    // k is the curve's slope on screen at amplitude a0, pixels up per pixel across, and f the arc
    // length per pixel across. With k = 0.75, f is 1.25, and a tick 5 pixels along the curve lies
    // 4 pixels to the right.
    double k = s * Control->AmplScale / a0;
    double f = std::sqrt(k * k + 1);
    double xc = x0;
    double tick = xc + r / f;
    // Bounded: a slope of NaN or near infinity must not hold the paint.
    for (int guard = 0; tick <= x1 && std::isfinite(f) && guard < kMaxLogTicks; ++guard) {
        xc = tick;
        const double a = a0 + (xc - x0) * s;
        // The slope changes with the amplitude along the curve, so it is worked out again at each
        // tick.
        k = s * Control->AmplScale / a;
        f = std::sqrt(k * k + 1);
        const int px = ToPixel(xc + 0.5), py = Control->AmplToY(a);
        pen.LineTo(px, py);
        // The tick leans 45 degrees from the curve: a level stretch gives (4, 4).
        pen.LineTo(px + ToPixel((k + 1) * 4 / f), py + ToPixel((1 - k) * 4 / f));
        pen.MoveTo(px, py);
        r = 5.0;
        tick = xc + 5 / f;
    }
    // Ends on the pixel the caller worked out for the segment's end, whatever remains after the
    // last tick.
    pen.LineTo(ix1, y1);
    r = r - (x1 - xc) / f;
}

void CElemATP::DrawStraightSegment(QPainter& dc, double x0, double x1, int ix0, int y0, int ix1,
                                   int y1, double& r) {
    LineCursor pen{dc};
    pen.MoveTo(ix0, y0);
    pen.LineTo(ix1, y1);
    // A reversed segment (points out of order during a drag) gets no ticks.
    if (x1 < x0) return;
    const double dx = x1 - ix0, dy = y1 - y0;
    const double len = std::sqrt(dx * dx + dy * dy);
    double p = r;
    if (len > 0) {
        const int tx = ToPixel((dx - dy) * 5 / len);
        const int ty = ToPixel((dy + dx) * 5 / len);
        // p is the distance along the line at which the next tick stands, starting with what the
        // previous segment left over.
        for (; p < len; p += 5) {
            const int fx = ToPixel(double(ix1 - ix0) * p / len + ix0 + 0.5);
            const int fy = ToPixel(0.5 + p * dy / len + y0);
            pen.MoveTo(fx, fy);
            pen.LineTo(fx + tx, fy + ty);
        }
    }
    // With r = 0 and a length of 12, ticks stand at 0, 5 and 10, p ends at 15, and the next
    // segment starts its ticks 3 pixels in.
    r = p - len;
}

void CElemATP::Draw(QPainter& dc, bool) {
    if (NumberPoints <= 0) return;
    const CVesselViewCtrl& c = *Control;
    const QPen oldPen = dc.pen();
    dc.setPen(QPen(ToQColor(Color), 1));
    auto xOf = [&](double d) { return (d - c.ZoomMinDist()) * c.DistScale + c.PlotLeft; };
    double x0 = xOf(PointDist[0]);
    double a0 = LimitAmpl(PointAmpl[0]);
    double r = 0.0;
    // Segments are cut 10 pixels outside the plot, which keeps far-away points from producing huge
    // coordinates and long tick loops.
    const double L = c.PlotLeft - 10, R = c.PlotLeft + c.PlotWidth + 10;
    for (int i = 1; i < NumberPoints; ++i) {
        double x1 = xOf(PointDist[i]);
        double a1 = LimitAmpl(PointAmpl[i]);
        if (x0 < R && x1 > L) {
            if (x0 < L) {
                // Amplitude at the cut, by proportion: from 100 at x = 0 to 200 at x = 100, a cut
                // at 40 gives 200 - 0.6 * 100 = 140.
                a0 = a1 - (x1 - L) / (x1 - x0) * (a1 - a0);
                x0 = L;
            }
            if (x1 > R) {
                a1 = a0 + (R - x0) / (x1 - x0) * (a1 - a0);
                x1 = R;
            }
            const int ix0 = ToPixel(x0 + 0.5), y0 = c.AmplToY(a0);
            const int ix1 = ToPixel(x1 + 0.5), y1 = c.AmplToY(a1);
            if (c.LogarithmMode() && c.DistScale * (x1 - x0) > 1.0)
                DrawLogSegment(dc, x0, a0, x1, a1, ix1, y1, r);
            else
                DrawStraightSegment(dc, x0, x1, ix0, y0, ix1, y1, r);
        }
        x0 = x1;
        a0 = a1;
    }
    if (Editable)
        for (short i = 0; i < NumberPoints; ++i) {
            const QPoint h = GetPointPos(i);
            DrawPointHandle(dc, i, h.x(), h.y());
        }
    dc.setPen(oldPen);
}

void CElemATP::DragActivePointTo(double dist, double ampl) {
    const short i = Control->ActivePoint;
    if (i < 0 || i >= NumberPoints) return;
    const double a = LimitAmpl(ampl), d = LimitDist(dist);
    const QPoint h = GetPointPos(i);
    // At least 8 pixels, because ticks reach up to about 7 pixels away from the line.
    const int grow = std::max(Control->CircleRadius() + 1, 8);
    PixelRect rect{h.x() - grow, h.y() - grow, h.x() + grow, h.y() + grow};
    // Both segments that meet at the point change, so the area reaches to its neighbours, with
    // room for the ticks there.
    for (const int j : {i - 1, i + 1}) {
        if (j < 0 || j >= NumberPoints) continue;
        const QPoint n = GetPointPos(static_cast<short>(j));
        ExtendRectToPoint(rect, n.x(), n.y());
        ExtendRectToPoint(rect, n.x(), n.y() + 8);
        ExtendRectToPoint(rect, n.x() - 8, n.y());
        ExtendRectToPoint(rect, n.x() + 8, n.y());
    }
    // Not sorted yet: the point keeps its number for the whole drag, even when it passes a
    // neighbour.
    PointDist[i] = d;
    PointAmpl[i] = a;
    // The new place is repainted too, or the point would show only at the next move.
    const QPoint moved = GetPointPos(i);
    ExtendRectToPoint(rect, moved.x() - grow, moved.y() - grow);
    ExtendRectToPoint(rect, moved.x() + grow, moved.y() + grow);
    Control->update(rect.ToQRect());
    Control->FireObjPosChanged(OT_THRESH_POINTS, i, d, a);
}

void CElemATP::EndDrag() {
    // The order is reported only when a point really changed its number.
    if (SortPoints()) Control->FireObjOrderChanged(OT_THRESH_POINTS);
}

void CElemATP::AddMenuItems(QMenu* menu, bool onElement) {
    AddPointMenuItems(menu, onElement, ID_ELEM_PROPERTIES, ATP_MENUITM_DEL, ID_ATP_DELETE,
                      ATP_MENUITM_NEW, ID_ATP_NEW);
}

bool CElemATP::OnUpdateCommand(int id, bool& enabled) {
    if (id != ID_ATP_NEW) return false;
    // The arrays hold at most 100 points, whatever MaxPoints says.
    enabled = NumberPoints < MaxPoints && NumberPoints < kMaxArray;
    return true;
}

bool CElemATP::OnCommand(int id) {
    switch (id) {
        case ID_ATP_NEW:
            OnNewPoint();
            return true;
        case ID_ATP_DELETE:
            OnDeletePoint();
            return true;
        case ID_ELEM_PROPERTIES:
            OnPointProperties();
            return true;
        default:
            // False tells the caller that the command does not belong to this element.
            return false;
    }
}

bool CElemATP::RunDialog(double& dist, double& ampl) {
    CVesselViewCtrl& c = *Control;
    const ControlTexts& t = c.Texts();
    const double f = c.DistUnitFactor();
    // Passing the control's ends through the limits gives the overlap of both ranges: an element
    // range of 2 to 8 in a control range of 0 to 10 yields 2 and 8.
    const double minD = LimitDist(c.MinDist()), maxD = LimitDist(c.MaxDist());
    const double minA = LimitAmpl(c.MinAmplLogMode()), maxA = LimitAmpl(c.MaxAmpl());
    CElemDialog dialog(&c, ATP_PROPDLG_TITLE,
                       {{216, t.CTL_DISTANCE + ":", 215, c.FormatDistText(dist, false), 218,
                         c.ShownDistUnit(), minD * f, maxD * f},
                        {217, t.CTL_AMPLITUDE + ":", 214, c.FormatAmplText(ampl, false), 219,
                         t.CTL_AMPL_UNITS, minA, maxA}},
                       t);
    // On cancel the caller's values stay untouched.
    if (dialog.exec() != QDialog::Accepted) return false;
    // The dialog works in the shown unit: with a factor of 100 a limit of 2 is passed as 200, and
    // an entry of 250 comes back as 2.5. Amplitudes have no factor.
    dist = dialog.Values()[0] / f;
    ampl = dialog.Values()[1];
    return true;
}

void CElemATP::OnNewPoint() {
    // Needed here as well as in the menu state: one point too many would make SetNumberPoints
    // clear the list.
    if (NumberPoints >= kMaxArray) return;
    double dist = Control->XToDist(Control->DragStart.x());
    double ampl = Control->YToAmpl(Control->DragStart.y());
    if (!RunDialog(dist, ampl)) return;
    const short last = NumberPoints;
    Control->ActiveElement = this;
    // The new point is made active before the sort, so that ActivePoint follows it to its final
    // place. SetNumberPoints leaves the selection alone, as the new count is above this number.
    Control->ActivePoint = last;
    SetNumberPoints(static_cast<short>(last + 1));
    PointDist[last] = dist;
    PointAmpl[last] = ampl;
    SortPoints();
    // Reports the number the point has after sorting.
    Control->FireObjAdded(OT_THRESH_POINTS, Control->ActivePoint, dist, ampl);
    InvalidatePlotArea();
}

void CElemATP::OnDeletePoint() {
    const short i = Control->ActivePoint;
    if (!IsActive() || i < 0 || i >= NumberPoints) return;
    // Both arrays lose the same entry, or distances and amplitudes would no longer belong
    // together.
    PointDist.erase(PointDist.begin() + i);
    PointAmpl.erase(PointAmpl.begin() + i);
    --NumberPoints;
    // The selection goes before the host is told, since its number would now mean the next point.
    // The event uses the copy in i.
    Control->SetActiveElement(nullptr, 0);
    Control->FireObjDeleted(OT_THRESH_POINTS, i);
    InvalidatePlotArea();
}

void CElemATP::OnPointProperties() {
    const short i = Control->ActivePoint;
    if (!IsActive() || i < 0 || i >= NumberPoints) return;
    double dist = PointDist[i], ampl = PointAmpl[i];
    if (!RunDialog(dist, ampl)) return;
    PointDist[i] = dist;
    PointAmpl[i] = ampl;
    // Sent before the sort, while i is still this point's number; a change of order follows as its
    // own event.
    Control->FireObjPosChanged(OT_THRESH_POINTS, i, dist, ampl);
    if (SortPoints()) Control->FireObjOrderChanged(OT_THRESH_POINTS);
    InvalidatePlotArea();
}

bool CElemATP::GetTooltipText(const QPoint& at, QString& text) {
    QPoint pt = at;
    short i = 0;
    if (!HitTestPoints(pt, i)) return false;
    text = Tooltip;
    // Users count the points from 1, the arrays from 0.
    text.replace("%num%", QString::number(i + 1));
    text.replace("%dist%", Control->FormatDistText(PointDist[i], true));
    text.replace("%lvl%", Control->FormatDistText(Control->ZeroRef() - PointDist[i], true));
    text.replace("%ampl%", Control->FormatAmplText(PointAmpl[i], true));
    return true;
}

std::span<const hv::com::Member<CElemATP>> CElemATP::DispatchTable() {
    using T = CElemATP;
    using namespace dispatch;
    // Static, as the returned span refers to this array and must not outlive it.
    static const hv::com::Member<T> table[] = {
        VV_ELEMENT_ROWS(T),
        VV_EDITABLE_ROWS(T),
        VV_PROP(T, "MaxPoints", 6, &T::MaxPoints),
        VV_PROP_FN(T, short, "NumberPoints", 7, &T::GetNumberPoints, &T::SetNumberPoints),
        VV_INDEXED(T, double, "Dist", 8, &T::GetDist, &T::SetDist),
        VV_INDEXED(T, double, "Ampl", 9, &T::GetAmpl, &T::SetAmpl),
        VV_PROP(T, "MinAmpl", 10, &T::MinAmpl),
        VV_PROP(T, "MaxAmpl", 11, &T::MaxAmpl),
        VV_PROP(T, "MinDist", 12, &T::MinDist),
        VV_PROP(T, "MaxDist", 13, &T::MaxDist),
        VV_PROP(T, "Tooltip", 14, &T::Tooltip),
        VV_PROP(T, "PropDlgTitle", 15, &T::PropDlgTitle),
    };
    return table;
}

}  // namespace hv::vesselview
