/*
 * Keeps the current echo curve and a number of earlier ones, and draws them over the distance
 * axis. All curves lie in one flat array, row after row, with the current one in row 0 and older
 * ones behind it. NewEcho shifts the rows down and frees row 0, which SetAmpl then fills point by
 * point. ValidCurves counts the rows that hold an echo, and Draw goes no further than that.
 */
#include "controls/vesselview/tankecho.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "controls/vesselview/vesselviewctrl.h"
#include "controls/vesselview/vvdispatch.h"

namespace hv::vesselview {

CElemTankEcho::CElemTankEcho(CVesselViewCtrl* control) : CGraphElement(control, OT_TANK_ECHO, 20) {
    Editable = false;
}

double CElemTankEcho::GetAmpl(short index) const {
    if (Amplitudes.empty() || index < 0 || index >= NumberPoints) return 0.0;
    return Amplitudes[static_cast<std::size_t>(index)];
}

void CElemTankEcho::SetAmpl(short index, double value) {
    if (Amplitudes.empty() || index < 0 || index >= NumberPoints) return;
    Amplitudes[static_cast<std::size_t>(index)] = value;
    Control->SetModifiedFlag();
    InvalidatePlotArea();
}

// Row r starts at r * NumberPoints: with 100 points, row 2 and index 5 is element 205. Without
// points each index is out of range, so the empty array is never read.
double CElemTankEcho::Value(int row, int index) const {
    if (row < 0 || row > OldEchoGraphs || index < 0 || index >= NumberPoints) return 0.0;
    return Amplitudes[static_cast<std::size_t>(row) * NumberPoints + index];
}

// A count outside 0 to kMaxPoints becomes 0, which frees the curves. Any real change discards all
// stored echoes and fills the new rows with -1; an unchanged count keeps them.
void CElemTankEcho::SetNumberPoints(short n) {
    if (n < 0 || n > kMaxPoints) n = 0;
    if (n == NumberPoints) return;
    Amplitudes.clear();
    Amplitudes.shrink_to_fit();
    if (n > 0) Amplitudes.assign(static_cast<std::size_t>(OldEchoGraphs + 1) * n, -1.0);
    NumberPoints = n;
    ValidCurves = 1;
    InvalidatePlotArea();
}

void CElemTankEcho::SetOldEchoGraphs(short n) {
    if (n < 0 || n > kMaxOldGraphs) n = 0;
    if (n == OldEchoGraphs) return;
    const short kept = NumberPoints;
    // The array's size depends on both counts, and SetNumberPoints ignores an unchanged value.
    // Going through 0 forces it to allocate again with the new number of rows, so all stored
    // echoes are lost.
    SetNumberPoints(0);
    OldEchoGraphs = n;
    SetNumberPoints(kept);
}

void CElemTankEcho::NewEcho() {
    if (NumberPoints > 0 && !Amplitudes.empty()) {
        // The ranges overlap and the data moves towards the end, so it must be copied from the
        // back. With 3 rows of 100, elements 0 to 199 go to 100 to 299 and the oldest row drops
        // out.
        const std::size_t row = static_cast<std::size_t>(NumberPoints);
        // One block move: rows 0 .. OldEchoGraphs - 1 go one row down.
        std::move_backward(Amplitudes.begin(), Amplitudes.end() - static_cast<long>(row),
                           Amplitudes.end());
        std::fill(Amplitudes.begin(), Amplitudes.begin() + static_cast<long>(row), -1.0);
    }
    // Stops at OldEchoGraphs + 1, the number of rows: with 2 old graphs it runs 1, 2, 3 and stays
    // at 3.
    if (ValidCurves <= OldEchoGraphs) ++ValidCurves;
}

void CElemTankEcho::CreateSampleData() {
    DistFirstPoint = Control->MinDist();
    DistStep = (Control->MaxDist() - Control->MinDist()) / 500;
    const short n = static_cast<short>(std::ceil((Control->MaxDist() - DistFirstPoint) / DistStep));
    SetNumberPoints(static_cast<short>(n + 1));
    double f = 0.0;
    int s = -200;
    for (int k = 0; k <= OldEchoGraphs; ++k) {
        NewEcho();
        for (int i = 0; i < NumberPoints; ++i) {
            // The peak of 900 lies where s + i is 0: at point 200 for the first curve, and 5
            // points further on for each later one.
            const double t = (s + i) / 5.0;
            double y = 900 * std::exp(-t * t);
            double sum = 0;
            for (int j = 0; j < 4; ++j) sum += SampleRand() - 16383;
            // Mixes 5 percent new noise with 95 percent of the previous value, which makes the
            // disturbance drift smoothly. f is carried over from curve to curve.
            const double r = sum / 65534.0 * 0.05 + f * 0.95;
            f = r;
            y = y + std::fabs(r) * 500 * (y / 200 + 1);
            Amplitudes[static_cast<std::size_t>(i)] = y;
        }
        s -= 5;
    }
    ValidCurves = static_cast<short>(OldEchoGraphs + 1);
}

void CElemTankEcho::Draw(QPainter& dc, bool offscreen) {
    if (NumberPoints < 2 || Amplitudes.empty()) return;
    const QPen current(offscreen ? ToQColor(Color) : QColor(Qt::black), 1);
    const QPen earlier(offscreen ? ToQColor(OldEchoColor) : QColor(Qt::black), 0);
    const int curves = OldGraphsVisible ? ValidCurves : 1;
    const QPen oldPen = dc.pen();
    dc.setPen(curves > 1 ? earlier : current);
    // Oldest first, so that the current curve ends up on top.
    for (int row = curves - 1; row >= 0; --row) {
        const double* values = &Amplitudes[static_cast<std::size_t>(row) * NumberPoints];
        QPoint last(Control->DistToX(DistFirstPoint), Control->AmplToY(values[0]));
        double x = DistFirstPoint;
        for (int j = 1; j < NumberPoints; ++j) {
            x += DistStep;
            const QPoint next(Control->DistToX(x), Control->AmplToY(values[j]));
            dc.drawLine(last, next);
            last = next;
        }
        // After row 1 only the current curve is left, so its pen is chosen now; with a single
        // curve it was set before the loop.
        if (row == 1) dc.setPen(current);
    }
    dc.setPen(oldPen);
}

std::span<const hv::com::Member<CElemTankEcho>> CElemTankEcho::DispatchTable() {
    using T = CElemTankEcho;
    using namespace dispatch;
    // NumberPoints and OldEchoGraphs are bound to setter functions because a new value must
    // reallocate the curves. The table is static, so the returned span stays valid after the call.
    static const hv::com::Member<T> table[] = {
        VV_ELEMENT_ROWS(T),
        VV_PROP(T, "OldGraphsVisible", 4, &T::OldGraphsVisible, &T::InvalidatePlotArea),
        VV_PROP(T, "Color", 5, &T::Color, &T::InvalidatePlotArea),
        VV_PROP(T, "DistFirstPoint", 6, &T::DistFirstPoint, &T::InvalidatePlotArea),
        VV_PROP(T, "DistStep", 7, &T::DistStep, &T::InvalidatePlotArea),
        VV_PROP_FN(T, short, "NumberPoints", 8, &T::GetNumberPoints, &T::SetNumberPoints),
        VV_INDEXED(T, double, "Ampl", 9, &T::GetAmpl, &T::SetAmpl),
        VV_PROP(T, "OldEchoColor", 10, &T::OldEchoColor, &T::InvalidatePlotArea),
        VV_PROP_FN(T, short, "OldEchoGraphs", 11, &T::GetOldEchoGraphs, &T::SetOldEchoGraphs),
        {"NewEcho", 12, DISPATCH_METHOD, &Method<T, &T::NewEcho>},
    };
    return table;
}

}  // namespace hv::vesselview
