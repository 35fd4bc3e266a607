/*
 * Keeps up to 19 echoes and 20 type records, which a host fills through the dispatch table at the
 * end, and paints them over a trail of earlier echoes. Put handlers write one member and ask for a
 * repaint. NewPeaks copies the current peaks into the trail, so it has to run before they are
 * overwritten with new ones. Draw remixes the shades when they are out of date, then paints trail,
 * markers, peaks and labels, later layers covering earlier ones. Tooltips use the same scale
 * functions as the painting, so hit areas follow the pixels.
 */
#include "controls/vesselview/echopeaks.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cstdlib>

#include "controls/vesselview/module.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "controls/vesselview/vvdispatch.h"

namespace hv::vesselview {

CElemEchoPeaks::CElemEchoPeaks(CVesselViewCtrl* control)
    : CGraphElement(control, OT_ECHO_PEAKS, 210) {
    // An OLE_COLOR has red in its lowest byte: 0x0000FF is red, 0x00FFFF yellow, 0xFFFF00 cyan.
    // Types 4 to 19 keep the record's defaults, green and one pixel wide.
    Color = 0x00FFFF;
    Types[0].TypeColor = 0x000000;
    Types[0].TypeWidth = 3;
    Types[1].TypeColor = 0x00C000;
    Types[2].TypeColor = 0x0000FF;
    Types[3].TypeColor = 0xFFFF00;
}

// The bound is NumberPeaks, not the array's size, so the count has to be set before the peaks are
// filled: with a count of 5, index 5 gives null although the array has 20 places.
CElemEchoPeaks::Peak* CElemEchoPeaks::PeakAt(short index) {
    return index >= 0 && index < NumberPeaks ? &Peaks[static_cast<std::size_t>(index)] : nullptr;
}

// The bound is the fixed table, so types can be set up before there are any peaks. Drawing goes
// through TypeOf instead, which clamps.
CElemEchoPeaks::TypeRecord* CElemEchoPeaks::TypeAt(short type) {
    return type >= 0 && type < kRecords ? &Types[static_cast<std::size_t>(type)] : nullptr;
}

void CElemEchoPeaks::SetNumberPeaks(short n) {
    // A count out of range becomes 0, not the nearest limit: 19 is kept, 20 and -1 leave no peaks.
    // The records stay as they are, so a higher count later shows their old values.
    NumberPeaks = n < 0 || n > kMaxPeaks ? 0 : n;
    InvalidatePlotArea();
}

void CElemEchoPeaks::SetMaxTrailLength(short m) {
    if (m < 0 || m > kMaxTrail) return;
    // Entries run from newest to oldest, so cutting the deque's end drops the oldest; 0 empties
    // it. Raising the limit changes nothing on screen and needs no repaint.
    if (static_cast<short>(Trail.size()) > m) {
        Trail.resize(static_cast<std::size_t>(m));
        InvalidatePlotArea();
    }
    MaxTrailLength = m;
}

void CElemEchoPeaks::NewPeaks() {
    if (MaxTrailLength <= 0) return;
    // SetMaxTrailLength keeps the trail within the limit, so removing one entry is enough to make
    // room.
    if (static_cast<short>(Trail.size()) >= MaxTrailLength) Trail.pop_back();
    TrailEntry entry;
    entry.reserve(static_cast<std::size_t>(NumberPeaks));
    // An entry stores the type's number, not its colour, so a later change of TypeColor recolours
    // the old crosses too.
    for (short i = 0; i < NumberPeaks; ++i) {
        const Peak& p = Peaks[static_cast<std::size_t>(i)];
        entry.push_back(
            {static_cast<float>(p.PeakDist), static_cast<float>(p.PeakAmpl), p.PeakType});
    }
    Trail.push_front(std::move(entry));
}

void CElemEchoPeaks::UpdateShades() {
    const OLE_COLOR bk = static_cast<OLE_COLOR>(Control->GraphBkColor());
    ShadesBkColor = bk;
    const QColor B = ToQColor(bk);
    const bool dark = B.red() + B.green() + B.blue() < 385;
    for (TypeRecord& t : Types) {
        t.ShadeColor = ToQColor(t.TypeColor);
        for (int k = 0; k < 20; ++k) {
            // p is the type colour's share in percent. It falls from 100 for the newest shade (k =
            // 0) to 30 on a dark background or 15 on a light one (k = 19). On black at k = 19, a
            // channel of 255 becomes 255 * 30 / 100 = 76.
            const int p = dark ? (1330 - 70 * k) / 19 + 30 : (1615 - 85 * k) / 19 + 15;
            auto mix = [&](int c, int b) { return (c * p + b * (100 - p)) / 100; };
            t.TrailShades[k] =
                QColor(mix(t.ShadeColor.red(), B.red()), mix(t.ShadeColor.green(), B.green()),
                       mix(t.ShadeColor.blue(), B.blue()));
        }
    }
}

bool CElemEchoPeaks::LoadTexts(CKVRResources& res) {
    QString peak, meas;
    bool ok = LoadResText(res, peak, "ZQKS_EP_PEAK_TOOLTIP");
    // The call stands before "&& ok" so that the second text is loaded even when the first one
    // failed.
    ok = LoadResText(res, meas, "ZQKS_EP_MEAS_TOOLTIP") && ok;
    for (TypeRecord& t : Types) {
        t.TypePeakTooltip = peak;
        t.TypeMeasTooltip = meas;
    }
    return ok;
}

void CElemEchoPeaks::CreateSampleData() {
    // Both limits come first: NewPeaks stores nothing while the trail length is 0 and copies only
    // NumberPeaks peaks.
    SetMaxTrailLength(50);
    SetNumberPeaks(5);
    double dist[kRecords], ampl[kRecords];
    for (int k = 0; k < kRecords; ++k) {
        dist[k] = 2 * k + 2;
        ampl[k] = 180 * (k + 1);
    }
    // A random walk: each pass moves a distance by at most about 0.25 and an amplitude by about
    // 25. The first 54 passes go to the trail, which keeps the last 50 of them; pass 55 stays as
    // the current peaks. All 20 records are filled although only 5 are shown.
    for (int pass = 0; pass < 55; ++pass) {
        for (int k = 0; k < kRecords; ++k) {
            dist[k] += (SampleRand() - 16383) * 0.5 / 32767;
            ampl[k] += (SampleRand() - 16383) * 50.0 / 32767;
            Peak& p = Peaks[static_cast<std::size_t>(k)];
            p.PeakType = static_cast<short>(k);
            p.PeakDist = dist[k];
            p.PeakAmpl = ampl[k];
            p.MeasDist = dist[k] + (SampleRand() - 16383) / 32767.0;
            p.PeakDistValid = p.MeasDistValid = true;
            p.PeakLabel = QString("P%1").arg(k + 1);
        }
        if (pass < 54) NewPeaks();
    }
}

QPoint CElemEchoPeaks::GetPointPos(short i) {
    const Peak* p = PeakAt(i);
    if (!p) return {0, 0};
    return {Control->DistToX(p->PeakDist), Control->AmplToY(p->PeakAmpl)};
}

void CElemEchoPeaks::DrawMarker(QPainter& dc, const TypeRecord& t, int x) {
    const CVesselViewCtrl& c = *Control;
    const int top = c.PlotBottom - c.PlotHeight, r = c.CircleRadius();
    // The marker hangs from the plot's top edge: a line TypeMeasBorderOffs long, a filled triangle
    // r high with its tip down, then dashes to the plot's bottom.
    const int yM = top + t.TypeMeasBorderOffs;
    dc.setPen(QPen(t.ShadeColor, std::max<int>(t.TypeWidth, 1)));
    dc.drawLine(x, top, x, yM);
    dc.setPen(QPen(t.ShadeColor, 1));
    dc.setBrush(t.ShadeColor);
    dc.drawPolygon(QPolygon({QPoint(x - r, yM), QPoint(x + r, yM), QPoint(x, yM + r)}));
    dc.setBrush(Qt::NoBrush);
    // Dashes are two pixels in every five. drawLine paints both end points, hence the -1: from y =
    // 100 it paints 100 and 101, then 105 and 106. The min cuts the last dash at the plot's
    // bottom.
    for (int y = yM + r; y < c.PlotBottom; y += 5)
        dc.drawLine(x, y, x, std::min(y + 2, c.PlotBottom) - 1);
}

void CElemEchoPeaks::DrawLink(QPainter& dc, const TypeRecord& t, int xM, int xP, int yP) {
    const CVesselViewCtrl& c = *Control;
    const int top = c.PlotBottom - c.PlotHeight, r = c.CircleRadius();
    // Half the pen width keeps the line inside the plot: a width of 3 gives top + 2, and the pen
    // covers top + 1 to top + 3.
    const int yL = top + t.TypeWidth / 2 + 1;
    const int yE = yP - 2 * r;
    // The drop to the peak is solid for TypeMeasBorderOffs pixels, then dashed, and ends r above
    // the peak's square. For a peak near the top yE is the smaller, so the solid part is shortened
    // or left out.
    const int yS = std::min(yE, yL + t.TypeMeasBorderOffs);
    dc.setPen(QPen(t.ShadeColor, std::max<int>(t.TypeWidth, 1)));
    dc.drawLine(xM, yL, xP, yL);
    if (yS > yL) dc.drawLine(xP, yL, xP, yS);
    if (yE > yS) {
        dc.setPen(QPen(t.ShadeColor, 1));
        for (int y = yS; y < yE; y += 5) dc.drawLine(xP, y, xP, std::min(y + 2, yE) - 1);
    }
}

void CElemEchoPeaks::DrawLabel(QPainter& dc, const Peak& p, int xP, int yP,
                               std::vector<QRect>& taken) {
    const CVesselViewCtrl& c = *Control;
    const int top = c.PlotBottom - c.PlotHeight;
    const QFontMetrics fm(dc.font());
    const int cx = fm.horizontalAdvance(p.PeakLabel), cy = fm.height();
    // d is about the text height, positive for a flag above the peak and negative for one below.
    // Negative amplitudes prefer below, others above, and either changes sides when the plot's
    // edge is too near. With cy = 13, yP = 100 and top = 0, 100 - 19 > 0 gives d = 12 and a flag
    // from y = 83 to 95.
    int d = yP - 3 * cy / 2 > top ? cy - 1 : 1 - cy;
    if (p.PeakAmpl < 0) d = yP + 3 * cy / 2 < c.PlotBottom ? -cy - 1 : cy + 1;
    const int xa = xP + 5 * cy / 12, xb = xa + cx + 4;
    // The flag points right of its peak; where the plot's right edge would cut it, it points
    // left, mirrored about the peak, when that side has more room.
    const int right = c.PlotLeft + c.PlotWidth;
    const bool left = xb >= right && xP - c.PlotLeft > right - xP;
    const auto X = [&](int x) { return left ? 2 * xP - x : x; };
    // Mirroring swaps which of xa and xb is further left, so they are sorted here; the text then
    // starts at x0 + 2 in both directions.
    const int x0 = std::min(X(xa), X(xb)), x1 = std::max(X(xa), X(xb));
    const auto body = [&](int shift) {
        const int near = yP - 5 * d / 12 - shift, far = yP - 17 * d / 12 - shift;
        return QRect(QPoint(x0, std::min(near, far)), QPoint(x1, std::max(near, far)));
    };
    // Peaks close together (a surface set where a false echo was) would print their labels
    // over each other: a later label stands off, away from its peak, on a leader line.
    const auto free = [&](const QRect& r) {
        // Growing a taken place by one pixel demands at least one free pixel between two flags.
        return std::none_of(taken.begin(), taken.end(),
                            [&](const QRect& t) { return t.adjusted(-1, -1, 1, 1).intersects(r); });
    };
    int shift = 0;
    // Each step is a flag's height and a gap, away from the peak: d = 12 moves the flag up by 15,
    // from 83..95 to 68..80. The limit on tries ends the search.
    for (std::size_t tries = 0; tries <= taken.size() && !free(body(shift)); ++tries)
        shift += d > 0 ? std::abs(d) + 3 : -(std::abs(d) + 3);
    const QRect flag = body(shift);
    // The final place is stored, after any shift, because later labels are tested against it.
    taken.push_back(flag);
    const QColor label = ToQColor(Color);
    dc.setPen(QPen(label, 1));
    dc.setBrush(label);
    // An unshifted flag and its pointer are one outline with the tip on the peak.
    if (shift == 0) {
        dc.drawPolygon(QPolygon(
            {QPoint(X(xP), yP), QPoint(X(xa), yP - 5 * d / 6), QPoint(X(xa), yP - 17 * d / 12),
             QPoint(X(xb), yP - 17 * d / 12), QPoint(X(xb), yP - 5 * d / 12),
             QPoint(X(xP + 5 * cy / 6 + 1), yP - 5 * d / 12), QPoint(X(xP + 1), yP)}));
    } else {
        // The leader ends at the flag's corner nearest the peak: its bottom when the flag is
        // above, its top when below.
        dc.drawLine(xP, yP, X(xa), d > 0 ? flag.bottom() : flag.top());
        dc.drawRect(flag);
    }
    dc.setBrush(Qt::NoBrush);
    dc.setPen(c.palette().color(QPalette::WindowText));
    const int xText = x0 + 2;
    // drawText takes the baseline, which lies one pixel over the lower edge of a flag above the
    // peak, or one ascent under the upper edge of a flag below it.
    if (d > 0)
        dc.drawText(xText, yP - 5 * d / 12 - 1 - shift, p.PeakLabel);
    else
        dc.drawText(xText, yP - 5 * d / 12 + fm.ascent() - shift, p.PeakLabel);
}

void CElemEchoPeaks::Draw(QPainter& dc, bool) {
    const CVesselViewCtrl& c = *Control;
    // ShadesBkColor starts at 0xFFFFFFFF, and TypePut writes that value again after a colour
    // change, so that the shades are mixed here before anything uses them.
    if (static_cast<OLE_COLOR>(c.GraphBkColor()) != ShadesBkColor) UpdateShades();
    const QPen oldPen = dc.pen();
    const int r = c.CircleRadius();
    if (TrailVisible) {
        const int count = TrailCount();
        // Oldest first, so that newer crosses cover older ones. The shade spreads any trail length
        // over the 20 shades: of 50 entries the newest gets 0 and the oldest 49 * 20 / 50 = 19. As
        // a stays below count, the index can't reach 20.
        for (int a = count - 1; a >= 0; --a) {
            const int shade = a * 20 / count;
            for (const TrailPoint& t : Trail[static_cast<std::size_t>(a)]) {
                if (t.ampl < c.ZoomMinAmpl() || t.ampl > c.ZoomMaxAmpl()) continue;
                const int x = c.DistToX(t.dist), y = c.AmplToY(t.ampl);
                dc.setPen(QPen(TypeOf(t.type).TrailShades[shade], 1));
                dc.drawLine(x - 1, y - 1, x + 1, y + 1);
                dc.drawLine(x + 1, y - 1, x - 1, y + 1);
            }
        }
    }
    auto peakShown = [&](const Peak& p) {
        return PeaksVisible && TypeOf(p.PeakType).TypePeakVisible && p.PeakDistValid;
    };
    for (short i = 0; i < NumberPeaks; ++i) {
        const Peak& p = Peaks[i];
        const TypeRecord& t = TypeOf(p.PeakType);
        const int xP = c.DistToX(p.PeakDist), xM = c.DistToX(p.MeasDist);
        if (MeasValuesVisible && t.TypeMeasVisible && p.MeasDistValid) {
            DrawMarker(dc, t, xM);
            if (peakShown(p) && std::abs(xP - xM) >= 8)
                DrawLink(dc, t, xM, xP, c.AmplToY(p.PeakAmpl));
        }
    }
    // Peaks have a loop of their own so that no marker or link of a later peak covers them.
    for (short i = 0; i < NumberPeaks; ++i) {
        const Peak& p = Peaks[i];
        if (!peakShown(p)) continue;
        const TypeRecord& t = TypeOf(p.PeakType);
        const int xP = c.DistToX(p.PeakDist), yP = c.AmplToY(p.PeakAmpl);
        dc.setPen(QPen(t.ShadeColor, std::max<int>(t.TypeWidth, 1)));
        dc.drawLine(xP, c.AmplToY(0.0), xP, yP);
        dc.setPen(QPen(t.ShadeColor, 1));
        // The polyline repeats its first point to close the square and, unlike a polygon, is not
        // filled, so the stem stays visible inside it.
        dc.drawPolyline(
            QPolygon({QPoint(xP - r, yP + r), QPoint(xP - r, yP - r), QPoint(xP + r, yP - r),
                      QPoint(xP + r, yP + r), QPoint(xP - r, yP + r)}));
    }
    // Labels are placed in index order: a lower index keeps its spot and later ones give way.
    if (LabelsVisible) {
        std::vector<QRect> taken;
        for (short i = 0; i < NumberPeaks; ++i)
            if (peakShown(Peaks[i]))
                DrawLabel(dc, Peaks[i], c.DistToX(Peaks[i].PeakDist), c.AmplToY(Peaks[i].PeakAmpl),
                          taken);
    }
    dc.setPen(oldPen);
}

bool CElemEchoPeaks::GetTooltipText(const QPoint& pt, QString& text) {
    const CVesselViewCtrl& c = *Control;
    const int top = c.PlotBottom - c.PlotHeight, r = c.CircleRadius();
    for (short i = 0; i < NumberPeaks; ++i) {
        const Peak& p = Peaks[i];
        const TypeRecord& t = TypeOf(p.PeakType);
        const int xP = c.DistToX(p.PeakDist), yP = c.AmplToY(p.PeakAmpl);
        const int xM = c.DistToX(p.MeasDist), yM = top + t.TypeMeasBorderOffs;
        double v = 0;
        bool peakHit = false;
        // The first hit in index order wins, and a peak is tried before its own marker. A marker
        // reacts only on the rows of its triangle, not along its line or dashes.
        if (PeaksVisible && t.TypePeakVisible && p.PeakDistValid && std::abs(pt.x() - xP) < r &&
            std::abs(pt.y() - yP) < r) {
            text = t.TypePeakTooltip;
            v = p.PeakDist;
            peakHit = true;
        } else if (MeasValuesVisible && t.TypeMeasVisible && p.MeasDistValid &&
                   std::abs(pt.x() - xM) < r && yM <= pt.y() && pt.y() < yM + r) {
            text = t.TypeMeasTooltip;
            v = p.MeasDist;
        } else {
            continue;
        }
        text.replace("%dist%", c.FormatDistText(v, true));
        // The level is what remains of ZeroRef after the distance: a ZeroRef of 10 and a distance
        // of 7.5 give 2.5.
        text.replace("%lvl%", c.FormatDistText(c.ZeroRef() - v, true));
        text.replace("%lbl%", p.PeakLabel);
        if (peakHit) text.replace("%ampl%", c.FormatAmplText(p.PeakAmpl, true));
        return true;
    }
    return false;
}

namespace {

using dispatch::DispatchCall;
using T = CElemEchoPeaks;

// A member of a peak record (by Index) or of a type record (by Type).
template <auto M>
HRESULT PeakGet(T& self, DispatchCall& c) {
    short i = 0;
    if (HRESULT hr = dispatch::Index(c, &i); FAILED(hr)) return hr;
    using V = std::remove_cvref_t<decltype(T::Peak{}.*M)>;
    const T::Peak* p = self.PeakAt(i);
    return dispatch::Result(c, p ? p->*M : V{});
}

template <auto M, bool ClampType = false>
HRESULT PeakPut(T& self, DispatchCall& c) {
    short i = 0;
    if (HRESULT hr = dispatch::Index(c, &i); FAILED(hr)) return hr;
    std::remove_cvref_t<decltype(T::Peak{}.*M)> v{};
    // The value is converted before the index is checked, so a value that PutValue refuses is an
    // error even for a bad index, while a good value for a bad index is dropped with S_OK.
    if (HRESULT hr = dispatch::PutValue(c, &v); FAILED(hr)) return hr;
    if (T::Peak* p = self.PeakAt(i)) {
        // Types 1 to 19 pass unchanged; 512 becomes 19 and -3 becomes 0, so the stored type fits
        // the type table.
        if constexpr (ClampType) v = static_cast<short>(v < 1 ? 0 : v > 19 ? 19 : v);
        p->*M = v;
        self.InvalidatePlotArea();
    }
    return S_OK;
}

template <auto M>
HRESULT TypeGet(T& self, DispatchCall& c) {
    short i = 0;
    if (HRESULT hr = dispatch::Index(c, &i); FAILED(hr)) return hr;
    using V = std::remove_cvref_t<decltype(T::TypeRecord{}.*M)>;
    const T::TypeRecord* t = self.TypeAt(i);
    return dispatch::Result(c, t ? t->*M : V{});
}

template <auto M, bool ResetShades = false>
HRESULT TypePut(T& self, DispatchCall& c) {
    short i = 0;
    if (HRESULT hr = dispatch::Index(c, &i); FAILED(hr)) return hr;
    std::remove_cvref_t<decltype(T::TypeRecord{}.*M)> v{};
    if (HRESULT hr = dispatch::PutValue(c, &v); FAILED(hr)) return hr;
    if (T::TypeRecord* t = self.TypeAt(i)) {
        t->*M = v;
        // Only TypeColor asks for this, since the mixed shades depend on no other member. The next
        // Draw then remixes those of every type.
        if constexpr (ResetShades) self.ShadesBkColor = 0xFFFFFFFF;
        self.InvalidatePlotArea();
    }
    return S_OK;
}

// Expands to two table rows, get and put, under one name and id. The optional last argument goes
// to the put handler alone: clamping for PeakType, the shade reset for TypeColor.
#define VV_PEAK(name, id, member, ...)                                                         \
    hv::com::Member<T>{name, id, DISPATCH_PROPERTYGET, &PeakGet<member>}, hv::com::Member<T> { \
        name, id, DISPATCH_PROPERTYPUT, &PeakPut<member, ##__VA_ARGS__>                        \
    }
#define VV_TYPE(name, id, member, ...)                                                         \
    hv::com::Member<T>{name, id, DISPATCH_PROPERTYGET, &TypeGet<member>}, hv::com::Member<T> { \
        name, id, DISPATCH_PROPERTYPUT, &TypePut<member, ##__VA_ARGS__>                        \
    }

}  // namespace

std::span<const hv::com::Member<CElemEchoPeaks>> CElemEchoPeaks::DispatchTable() {
    using namespace dispatch;
    // Static, because the returned span only refers to the rows. Hosts bind by these numbers, so
    // an id has to keep its meaning.
    static const hv::com::Member<T> table[] = {
        VV_ELEMENT_ROWS(T),
        VV_PROP(T, "LabelsVisible", 4, &T::LabelsVisible, &T::InvalidatePlotArea),
        VV_PROP(T, "TrailVisible", 5, &T::TrailVisible, &T::InvalidatePlotArea),
        VV_PROP(T, "PeaksVisible", 6, &T::PeaksVisible, &T::InvalidatePlotArea),
        VV_PROP(T, "MeasValuesVisible", 7, &T::MeasValuesVisible, &T::InvalidatePlotArea),
        VV_PROP(T, "LabelsColor", 8, &T::Color, &T::InvalidatePlotArea),
        VV_PROP_FN(T, short, "NumberPeaks", 9, &T::GetNumberPeaks, &T::SetNumberPeaks),
        VV_PROP_FN(T, short, "MaxTrailLength", 10, &T::GetMaxTrailLength, &T::SetMaxTrailLength),
        {"NewPeaks", 11, DISPATCH_METHOD, &Method<T, &T::NewPeaks>},
        VV_TYPE("TypeColor", 21, &T::TypeRecord::TypeColor, true),
        VV_TYPE("TypeWidth", 22, &T::TypeRecord::TypeWidth),
        VV_TYPE("TypeMeasBorderOffs", 23, &T::TypeRecord::TypeMeasBorderOffs),
        VV_TYPE("TypePeakVisible", 24, &T::TypeRecord::TypePeakVisible),
        VV_TYPE("TypeMeasVisible", 25, &T::TypeRecord::TypeMeasVisible),
        VV_TYPE("TypePeakTooltip", 26, &T::TypeRecord::TypePeakTooltip),
        VV_TYPE("TypeMeasTooltip", 27, &T::TypeRecord::TypeMeasTooltip),
        VV_TYPE("TypeDescription", 28, &T::TypeRecord::TypeDescription),
        VV_PEAK("PeakType", 41, &T::Peak::PeakType, true),
        VV_PEAK("PeakDist", 42, &T::Peak::PeakDist),
        VV_PEAK("MeasDist", 43, &T::Peak::MeasDist),
        VV_PEAK("PeakAmpl", 44, &T::Peak::PeakAmpl),
        VV_PEAK("PeakLabel", 45, &T::Peak::PeakLabel),
        VV_PEAK("PeakDistValid", 46, &T::Peak::PeakDistValid),
        VV_PEAK("MeasDistValid", 47, &T::Peak::MeasDistValid),
    };
    return table;
}

}  // namespace hv::vesselview
