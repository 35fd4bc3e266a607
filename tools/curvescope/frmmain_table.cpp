// frmMain's echo peak table, display units and automatic amplitude range.
#include <cmath>
#include <vector>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/atp.h"
#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "platform/forms/vb.h"
#include "tools/curvescope/frmmain.h"
#include "tools/curvescope/modglobal.h"
#include "tools/curvescope/texts.h"

namespace curvescope {

using namespace hv::vesselview;

namespace {

// factor turns metres into the unit, and decimals is how many places are shown for it.
struct Unit {
    const char* label;
    float factor;
    int decimals;
};
// The position in this table is the number kept in m_lUnit and stored in the registry as "Unit". A
// new order would change what stored settings mean.
constexpr Unit kUnits[4] = {{"m", 1.0f, 3},
                            {texts::kMm, 1000.0f, 0},
                            {texts::kIn2, 39.37008f, 2},
                            {texts::kFt, 3.28084f, 3}};

// Gives null for an index outside 0 to 3, which a stored setting can hold. The label and converted
// texts are then empty, and SetPlotUnits leaves the chart's factor and decimals alone.
const Unit* UnitOf(std::int32_t index) {
    return index >= 0 && index < 4 ? &kUnits[index] : nullptr;
}

// Starts from the first value and not from 0, so a list of negative values gives its own maximum.
// An empty list throws out_of_range at at(0); SetAmplitudeRange skips empty lists before calling.
float MaxOfValues(const std::vector<float>& v) {
    float m = v.at(0);
    for (float x : v)
        if (x > m) m = x;
    return m;
}

float MinOfValues(const std::vector<float>& v) {
    float m = v.at(0);
    for (float x : v)
        if (x < m) m = x;
    return m;
}

}  // namespace

QString frmMain::GetUnitLabel() const {
    const Unit* u = UnitOf(m_lUnit);
    return u ? u->label : "";
}

// Multiplies metres by the unit's factor and formats with its decimals: 1.25 gives 1250 in
// millimetres and 4.101 in feet. The unit's label is not part of the text.
QString frmMain::ConvertToUnit(float value) {
    QString text;
    try {
        const Unit* u = UnitOf(m_lUnit);
        if (!u) return {};
        const float shown = value * u->factor;
        // An infinite or NaN result is reported as an overflow, and the handler below shows the
        // unconverted value with three decimals instead.
        if (!std::isfinite(shown)) throw std::overflow_error(texts::kOverflow);
        text = QString::fromStdString(hv::forms::FormatFixed(double(shown), u->decimals));
    } catch (const std::exception& e) {
        ReportTrapped(objectName(), "ConvertToUnit", e);
        text = QString::fromStdString(hv::forms::FormatFixed(double(value), 3));
    }
    return text;
}

void frmMain::SetPlotUnits() {
    Trapped(objectName(), "SetPlotUnits", [&] {
        if (const Unit* u = UnitOf(m_lUnit)) {
            ctxPlot->SetDistUnitFactor(double(u->factor));
            ctxPlot->SetDistUnitNumberDecimals(short(u->decimals));
        }
        ctxPlot->SetDistUnitText(GetUnitLabel());
    });
}

// A cell that was never filled has no item and reads as empty, so PrintPlot can ask for any
// column.
QString frmMain::Cell(int row, int column) const {
    const QTableWidgetItem* item = flxEPTable->item(row, column);
    return item ? item->text() : QString();
}

// Refreshes what hangs on the current frame. The table is filled first because its surface index,
// a position in the chart's peak list, is what CheckForFastForward looks up.
void frmMain::UpdateStatusBarSurface() {
    Trapped(objectName(), "UpdateStatusBarSurface", [&] {
        std::int32_t surface = -1;
        const bool found = FillEchoPeakTable(surface);
        Form_Resize();
        CheckForFastForward(found, surface);
    });
}

// Rebuilds the rows below the headings: first the measured distances of types 2 and 11, then the
// peaks with a valid distance. Returns whether a type 2 peak was among the latter. surface is
// written just in that case, so callers preset it to -1.
bool frmMain::FillEchoPeakTable(std::int32_t& surface) {
    bool found = false;
    CVesselViewCtrl& c = *ctxPlot;
    CElemEchoPeaks& ep = *c.EchoPeaks();
    // Holds back repainting until the rows are complete; it has to be switched on again before
    // returning.
    flxEPTable->setUpdatesEnabled(false);
    // Drops the rows of the previous frame, with their items, and keeps the heading row 0.
    flxEPTable->setRowCount(1);
    int r = 0;
    // Writes into row r, captured by reference, so r must be advanced and the row count raised
    // before the first put. The table takes ownership of the item.
    auto put = [&](int column, const QString& text) {
        auto* item = new QTableWidgetItem(text);
        if (column > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        flxEPTable->setItem(r, column, item);
    };
    const QString unit = " " + GetUnitLabel();
    auto level = [&](double dist) {
        // A level needs a positive zero reference: with 20 and a distance of 4.5 it is 15.5.
        // Written as a negated comparison, the test also catches NaN.
        if (!(c.ZeroRef() > 0)) return QString("N/A");
        return ConvertToUnit(float(c.ZeroRef() - dist)) + unit;
    };
    const short peaks = ep.NumberPeaks;
    for (short i = 0; i < peaks; ++i) {
        const CElemEchoPeaks::Peak& p = *ep.PeakAt(i);
        const CElemEchoPeaks::TypeRecord* t = ep.TypeAt(p.PeakType);
        if (!p.MeasDistValid || !t || !t->TypeMeasVisible) continue;
        const char* label = p.PeakType == 2    ? texts::kSurfaceMeasurement
                            : p.PeakType == 11 ? texts::kInterfaceMeasurement
                                               : nullptr;
        if (!label) continue;
        // r moves to the new row and the count is one more: the first entry makes r 1 and the
        // count 2.
        flxEPTable->setRowCount(++r + 1);
        put(0, label);
        put(2, ConvertToUnit(float(p.MeasDist)) + unit);
        put(1, level(p.MeasDist));
        put(3, QString());
    }
    for (short i = 0; i < peaks; ++i) {
        const CElemEchoPeaks::Peak& p = *ep.PeakAt(i);
        if (!p.PeakDistValid) continue;
        flxEPTable->setRowCount(++r + 1);
        put(0, p.PeakLabel);
        put(2, ConvertToUnit(float(p.PeakDist)) + unit);
        put(1, level(p.PeakDist));
        put(3, QString::fromStdString(hv::forms::FormatFixed(p.PeakAmpl, 0)) + texts::kMV);
        // With several type 2 peaks, the last one's index is reported.
        if (p.PeakType == 2) {
            found = true;
            surface = i;
        }
    }
    flxEPTable->setUpdatesEnabled(true);
    return found;
}

// Collects the largest and smallest amplitude of the chart's elements, widens the range by a
// margin and resets the zoom to it.
void frmMain::SetAmplitudeRange() {
    try {
        CVesselViewCtrl& c = *ctxPlot;
        // A source without values keeps its 0, which then takes part in the range.
        std::vector<float> maxima(6, 0.0f), minima(6, 0.0f);
        auto slot = [&](int k, const std::vector<float>& values) {
            if (values.empty()) return;
            maxima[size_t(k)] = MaxOfValues(values);
            minima[size_t(k)] = MinOfValues(values);
        };
        std::vector<float> v;
        const CElemATP& atp = *c.ThreshPoints();
        for (short i = 0; i < atp.NumberPoints; ++i) v.push_back(float(atp.GetAmpl(i)));
        slot(0, v);
        v.clear();
        const CElemATC& atc = *c.ThreshCurve();
        for (short i = 0; i < atc.NumberPoints; ++i) v.push_back(float(atc.GetAmpl(i)));
        slot(0, v);
        v.clear();
        const CElemEchoPeaks& ep = *c.EchoPeaks();
        for (short i = 0; i < ep.NumberPeaks; ++i) {
            const auto& p = ep.Peaks[size_t(i)];
            // A peak nearer than the minimum distance counts as 0, so its amplitude can't stretch
            // the range. The echo curve below is treated alike, with a point's distance worked out
            // from the first point and the step.
            v.push_back(p.PeakDist >= c.MinDist() ? float(p.PeakAmpl) : 0.0f);
        }
        slot(1, v);
        v.clear();
        const CElemTankEcho& te = *c.TankEcho();
        for (short i = 0; i < te.NumberPoints; ++i)
            v.push_back(te.DistFirstPoint + te.DistStep * i > c.MinDist() ? float(te.GetAmpl(i))
                                                                          : 0.0f);
        slot(2, v);
        slot(3, {float(c.HorizLine(0)->Value)});
        slot(4, {float(c.HorizLine(2)->Value)});
        slot(5, {float(c.HorizLine(1)->Value)});

        const float max = MaxOfValues(maxima), min = MinOfValues(minima);
        // The margin is a tenth of the maximum but at least 1000: 5000 becomes 6000, and 20000
        // becomes 22000.
        if (max * 0.1f <= 1000.0f)
            c.SetMaxAmpl(double(max + 1000.0f));
        else
            c.SetMaxAmpl(double(max) * 1.1);
        // A negative minimum gets the same margin downwards, so -3000 becomes -4000. A minimum of
        // 0 or more is taken without one.
        if (min < 0) {
            if (std::fabs(min * 0.1f) <= 1000.0f)
                c.SetMinAmpl(double(min - 1000.0f));
            else
                c.SetMinAmpl(double(min) - std::fabs(double(min)) * 0.1);
        } else {
            c.SetMinAmpl(double(min));
        }
        // Comes after both limits are set, because the zoom is read back from them.
        c.SetZoomMaxAmpl(c.MaxAmpl());
        c.SetZoomMinAmpl(c.MinAmpl());
    } catch (...) {
        // The range stays as far as it was set.
    }
}

}  // namespace curvescope
