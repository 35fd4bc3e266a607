#include "gdx/echo/peakinfo.h"

#include <QHeaderView>

#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/units.h"

namespace gdx::echo {

namespace {
QString Number(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}
}  // namespace

grd_ctlPeakInfo::grd_ctlPeakInfo(QWidget* parent) : QTableWidget(parent) {
    setColumnCount(7);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setVisible(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    s_Update();
}

void grd_ctlPeakInfo::s_Clear() {
    m_rows.clear();
    s_Update();
}

void grd_ctlPeakInfo::s_AddPeak(std::int32_t l_PeakType, double d_Dist, double d_Level,
                                double d_Ampl, std::optional<double> d_LvlRate,
                                std::optional<double> d_Match, std::optional<double> d_UpdateRel) {
    m_rows.push_back({false, l_PeakType, d_Dist, d_Level, d_Ampl, d_LvlRate, d_Match, d_UpdateRel});
}

void grd_ctlPeakInfo::s_AddMeasOutput(std::int32_t l_MeasType, double d_Dist, double d_Level) {
    m_rows.push_back({true, l_MeasType, d_Dist, d_Level, 0, {}, {}, {}});
}

void grd_ctlPeakInfo::SetDistOutputUnit(std::int32_t unit) {
    m_distUnit = unit;
    s_Update();
}

void grd_ctlPeakInfo::SetLvlRateOutputUnit(std::int32_t unit) {
    m_rateUnit = unit;
    s_Update();
}

void grd_ctlPeakInfo::s_Update() {
    const QString dUnit = Q(gfc_GetDeviceUnitText(m_distUnit));
    const QString rUnit = Q(gfc_GetDeviceUnitText(m_rateUnit));
    setHorizontalHeaderLabels(
        {AppQ("APPID_COMMON_ECHO"), AppQ("APPID_COMMON_DISTANCE") + " [" + dUnit + "]",
         AppQ("APPID_COMMON_LEVEL") + " [" + dUnit + "]", AppQ("APPID_COMMON_AMPLITUDE"),
         AppQ("APPID_COMMON_LEVELRATE") + " [" + rUnit + "]", AppQ("APPID_COMMON_MATCH"),
         AppQ("APPID_COMMON_UPDATEREL")});
    const double df = gfd_GetUnitFactor(0, 1, m_distUnit);
    const double rf = gfd_GetUnitFactor(1, 8, m_rateUnit);
    setRowCount(int(m_rows.size()));
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const Row& row = m_rows[std::size_t(r)];
        const QString what = row.measured
                                 ? AppQ(row.type == 0 ? "APPID_FRMSPECTRA_SURFACEECHO_SHORT"
                                                      : "APPID_FRMSPECTRA_INTERFACEECHO_SHORT") +
                                       " " + AppQ("APPID_COMMON_MEAS_OUTPUT")
                                 : QString::number(row.type);
        const QString cells[7] = {
            what,
            Number(row.dist * df, 3),
            Number(row.level * df, 3),
            row.measured ? QString() : Number(row.ampl, 0),
            row.rate ? Number(*row.rate * rf, 3) : QString(),
            row.match ? Number(*row.match, 0) : QString(),
            row.updateRel ? Number(*row.updateRel, 0) : QString(),
        };
        for (int c = 0; c < 7; ++c) setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

}  // namespace gdx::echo
