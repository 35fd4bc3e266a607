/*
 * Keeps a threshold curve as evenly spaced samples and lets a user bend it through a few handles.
 * OnScalesChanged picks the handles for the current zoom: handle k stands for sample FirstHandle +
 * k * HandleStep, and GetPointPos, dragging and the tooltip all use that mapping. It must run
 * again whenever the samples' number or spacing, the scale or the zoom changes, and it drops the
 * selection because the handle numbers then mean other samples. Stored amplitudes may lie outside
 * the limits; LimitAmpl is applied when they are drawn or dragged.
 */
#include "controls/vesselview/atc.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "controls/vesselview/atp.h"
#include "controls/vesselview/module.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "controls/vesselview/vvdispatch.h"

namespace hv::vesselview {

CElemATC::CElemATC(CVesselViewCtrl* control) : CGraphElement(control, OT_THRESH_CURVE, 200) {
    Color = 0x0000FF;
}

double CElemATC::LimitAmpl(double a) const {
    return LimitThresholdAmpl(*Control, MinAmpl, MaxAmpl, a);
}

void CElemATC::SetNumberPoints(short n) {
    // A count out of range empties the curve; it is not cut to the maximum.
    if (n < 0 || n > kMaxPoints) n = 0;
    if (n == NumberPoints) return;
    if (IsActive() && Control->ActivePoint >= n) Control->SetActiveElement(nullptr, 0);
    // Samples that are kept hold their values, and added ones start at -1.
    Ampl.resize(static_cast<std::size_t>(n), -1.0);
    if (n == 0) Ampl.shrink_to_fit();
    NumberPoints = n;
    InvalidatePlotArea();
    if (Visible) OnScalesChanged();
}

double CElemATC::GetAmpl(short i) const {
    return i >= 0 && i < NumberPoints ? Ampl[static_cast<std::size_t>(i)] : 0.0;
}

void CElemATC::SetAmpl(short i, double v) {
    if (i < 0 || i >= NumberPoints) return;
    // Stored as given. The handles need no new choice, since they depend on distances and not on
    // amplitudes.
    Ampl[static_cast<std::size_t>(i)] = v;
    Control->SetModifiedFlag();
    InvalidatePlotArea();
}

void CElemATC::OnGeometryChanged() {
    InvalidatePlotArea();
    if (Visible) OnScalesChanged();
}

bool CElemATC::LoadTexts(CKVRResources& res) {
    return LoadResText(res, Tooltip, "ZQKS_ATC_TOOLTIP");
}

void CElemATC::CreateSampleData() {
    DistFirstPoint = 0.2;
    DistStep = 0.01;
    // One sample per 0.01 from 0.2 to the end of the range: a MaxDist of 5.205 gives 500.5 steps,
    // rounded up to 501, and so 502 samples.
    SetNumberPoints(
        static_cast<short>(static_cast<int>(std::ceil((Control->MaxDist() - 0.2) / 0.01)) + 1));
    static constexpr double P[] = {5, 30, 35, 60, 90}, W[] = {4, 25, 30, 5, 20},
                            H[] = {50, 300, 85, 210, 90};
    const double n = NumberPoints;
    for (int i = 0; i < NumberPoints; ++i) {
        double y = 120;
        for (int k = 0; k < 5; ++k) {
            // Five bell curves on a base of 120, with centre and width in percent of the sample
            // count. For 500 samples the first is centred on sample 25 and has fallen to 1/e of
            // its height of 50 at sample 45.
            const double t = (i - n * P[k] / 100) / (n * W[k] / 100);
            y += H[k] * std::exp(-t * t);
        }
        Ampl[static_cast<std::size_t>(i)] = y;
    }
}

void CElemATC::OnScalesChanged() {
    HandleCount = 0;
    FirstHandle = 0;
    HandleStep = 1;
    // A step or scale a file gives as NaN or infinite places no handle either.
    if (NumberPoints == 0 || !(DistStep > 0) || !std::isfinite(DistStep) ||
        !(Control->DistScale > 0)) {
        if (IsActive()) Control->SetActiveElement(nullptr, 0);
        return;
    }
    const double d = Control->XToDist(Control->PlotLeft);
    // When the curve starts to the right of the plot's left edge, sample 0 stays the first handle.
    if (d >= DistFirstPoint)
        FirstHandle = ToPixel(std::min((d - DistFirstPoint) / DistStep + 0.5, double(kMaxPoints)));
    // Bounded before the conversion: a tiny step or scale must not overflow the int.
    HandleStep = static_cast<int>(
        std::min(IdealStepInPixels / Control->DistScale / DistStep + 0.8, double(kMaxPoints)));
    // Also catches zero and negative results, so the divisions by HandleStep below are defined.
    if (HandleStep < 2) HandleStep = 1;
    const double e = Control->ZoomMaxDist() - DistFirstPoint;
    if (e > 0) {
        const int last = static_cast<short>(
            static_cast<int>(std::min(std::ceil(e / DistStep), double(kMaxPoints))));
        HandleCount = (last - FirstHandle + 1) / HandleStep + 1;
        // Handles that still fall on a sample: with 100 samples, a first handle of 10 and a step
        // of 20 there are 89 / 20 + 1 = 5, at 10, 30, 50, 70 and 90.
        const int limit =
            FirstHandle > NumberPoints - 1 ? 0 : (NumberPoints - 1 - FirstHandle) / HandleStep + 1;
        HandleCount = std::clamp(HandleCount, 0, limit);
    }
    if (IsActive()) Control->SetActiveElement(nullptr, 0);
}

QPoint CElemATC::GetPointPos(short k) {
    const int s = FirstHandle + k * HandleStep;
    if (s < 0 || s >= NumberPoints) return {0, 0};
    return {Control->DistToX(s * DistStep + DistFirstPoint),
            Control->AmplToY(LimitAmpl(Ampl[static_cast<std::size_t>(s)]))};
}

void CElemATC::Draw(QPainter& dc, bool offscreen) {
    if (NumberPoints <= 0) return;
    const CVesselViewCtrl& c = *Control;
    const QPen oldPen = dc.pen();
    dc.setPen(QPen(offscreen ? ToQColor(Color) : QColor(Qt::black), 1));
    LineCursor pen{dc};
    double prevA = LimitAmpl(Ampl[0]);
    int px = c.DistToX(DistFirstPoint), py = c.AmplToY(prevA);
    pen.MoveTo(px, py);
    // Starting at a full 5 puts the first hatch line right at the start of the curve.
    double acc = 5.0;
    double dist = DistFirstPoint;
    for (int i = 1; i < NumberPoints; ++i) {
        dist += DistStep;
        const double a = LimitAmpl(Ampl[static_cast<std::size_t>(i)]);
        const int x = c.DistToX(dist), y = c.AmplToY(a);
        const int dx = x - px, dy = y - py;
        // Samples that fall on the same pixel are passed over, which also keeps len above zero for
        // the division below.
        if (dx > 0 || dy != 0) {
            pen.LineTo(x, y);
            if (Style == LINE_DIAG_DASHED1) {
                const double len = std::sqrt(double(dx) * dx + double(dy) * dy);
                acc += len;
                const double w = c.DistScale * DistStep;
                double h = c.AmplScale * (a - prevA);
                // On a logarithmic axis the slope depends on the relative change of the amplitude.
                if (c.LogarithmMode()) h /= prevA;
                const double m = std::sqrt(w * w + h * h);
                // The curve's direction turned by 45 degrees: a flat stretch gives (5, 5), down
                // and to the right.
                const int ox = m > 0 ? ToPixel((h + w) * 5 / m) : 0;
                const int oy = m > 0 ? ToPixel((w - h) * 5 / m) : 0;
                // acc is the path length since the last hatch line and carries over between
                // samples. A first stretch of 12 pixels gets lines at 0, 5 and 10 and leaves 2, so
                // the next comes 3 pixels into the following stretch.
                while (acc >= 5.0) {
                    acc -= 5.0;
                    const double t = 1 - acc / len;
                    const int fx = px + ToPixel(t * dx + 0.5);
                    const int fy = py + ToPixel(t * dy + 0.5);
                    pen.MoveTo(fx, fy);
                    pen.LineTo(fx + ox, fy + oy);
                    pen.MoveTo(x, y);
                }
            }
        }
        // The sample becomes the previous one whether or not it was drawn.
        px = x;
        py = y;
        prevA = a;
    }
    if (Editable)
        for (short k = 0; k < HandleCount; ++k) {
            const QPoint h = GetPointPos(k);
            DrawPointHandle(dc, k, h.x(), h.y());
        }
    dc.setPen(oldPen);
}

void CElemATC::DragActivePointTo(double, double ampl) {
    const short k = Control->ActivePoint;
    const int s = k * HandleStep + FirstHandle;
    if (k < 0 || k >= HandleCount || s >= NumberPoints) return;
    const double a = LimitAmpl(ampl);
    const double D = s * DistStep + DistFirstPoint;
    const int lo = std::max(s - HandleStep, 0);
    const int hi = std::min(s + HandleStep, NumberPoints - 1);
    auto limited = [&](int j) { return LimitAmpl(Ampl[static_cast<std::size_t>(j)]); };
    const QPoint old = GetPointPos(k);
    const int grow = Control->CircleRadius() + 1;
    // Collected before the samples change: it spans the old handle, both neighbours and the
    // amplitudes from low to high, so it covers the old ramps and the new ones.
    PixelRect rect{old.x() - grow, old.y() - grow, old.x() + grow, old.y() + grow};
    double low = a, high = a;
    for (int j = lo; j <= hi; ++j) {
        low = std::min(low, limited(j));
        high = std::max(high, limited(j));
    }
    for (const double dd : {lo * DistStep + DistFirstPoint, hi * DistStep + DistFirstPoint})
        for (const double aa : {low, high})
            ExtendRectToPoint(rect, Control->DistToX(dd), Control->AmplToY(aa));
    // Both neighbours are read before the loop overwrites samples. Where there is no neighbouring
    // handle the ramp becomes level at the new amplitude.
    const double after = s + HandleStep < NumberPoints ? limited(s + HandleStep) : a;
    const double before = s - HandleStep >= 0 ? limited(s - HandleStep) : a;
    for (int j = lo; j <= hi; ++j) {
        const int o = j - s;
        const double v = o >= 0 ? after : before;
        // With a step of 4, a new amplitude of 100 and a neighbour at 200, the samples after the
        // handle become 125, 150, 175 and 200.
        const double w = std::abs(o) / static_cast<double>(HandleStep);
        Ampl[static_cast<std::size_t>(j)] = (1 - w) * a + w * v;
    }
    Control->update(rect.ToQRect());
    // Reports the handle number, not the sample number, and the handle's own distance: a drag
    // changes the amplitude alone.
    Control->FireObjPosChanged(OT_THRESH_CURVE, k, D, a);
}

bool CElemATC::GetTooltipText(const QPoint& at, QString& text) {
    if (Style != LINE_DIAG_DASHED1) return false;
    QPoint pt = at;
    short k = 0;
    if (!HitTestPoints(pt, k)) return false;
    const int s = FirstHandle + k * HandleStep;
    const double D = s * DistStep + DistFirstPoint;
    text = Tooltip;
    text.replace("%dist%", Control->FormatDistText(D, true));
    // The level counts back from the zero reference: with ZeroRef at 12.5, a distance of 4 shows
    // as 8.5.
    text.replace("%lvl%", Control->FormatDistText(Control->ZeroRef() - D, true));
    text.replace("%ampl%", Control->FormatAmplText(Ampl[static_cast<std::size_t>(s)], true));
    return true;
}

std::span<const hv::com::Member<CElemATC>> CElemATC::DispatchTable() {
    using T = CElemATC;
    using namespace dispatch;
    // Static because the returned span only refers to the array.
    static const hv::com::Member<T> table[] = {
        VV_ELEMENT_ROWS(T),
        VV_EDITABLE_ROWS(T),
        VV_PROP(T, "DistFirstPoint", 6, &T::DistFirstPoint, &T::OnGeometryChanged),
        VV_PROP(T, "DistStep", 7, &T::DistStep, &T::OnGeometryChanged),
        VV_PROP_FN(T, short, "NumberPoints", 8, &T::GetNumberPoints, &T::SetNumberPoints),
        VV_INDEXED(T, double, "Ampl", 9, &T::GetAmpl, &T::SetAmpl),
        VV_PROP(T, "IdealStepInPixels", 10, &T::IdealStepInPixels, &T::OnGeometryChanged),
        VV_PROP(T, "MinAmpl", 11, &T::MinAmpl),
        VV_PROP(T, "MaxAmpl", 12, &T::MaxAmpl),
        VV_PROP(T, "Tooltip", 13, &T::Tooltip),
        VV_PROP(T, "Style", 14, &T::Style, &T::InvalidatePlotArea),
    };
    return table;
}

}  // namespace hv::vesselview
