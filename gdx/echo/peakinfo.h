// grd_ctlPeakInfo: the peak table beside an echo chart. Measured-output rows (surface,
// interface) first, then one row per echo peak: its type, distance, level and amplitude, and
// for devices that give them its level rate, match and update reliability. Values come in
// device units (metres, metres per second) and are shown in the display units set.
#pragma once

#include <QTableWidget>

#include <cstdint>
#include <optional>

#pragma GCC visibility push(hidden)

namespace gdx::echo {

class grd_ctlPeakInfo : public QTableWidget {
    Q_OBJECT
public:
    explicit grd_ctlPeakInfo(QWidget* parent = nullptr);

    // Empties the measured-output and peak rows.
    void s_Clear();
    void s_AddPeak(std::int32_t l_PeakType, double d_Dist, double d_Level, double d_Ampl,
                   std::optional<double> d_LvlRate = {}, std::optional<double> d_Match = {},
                   std::optional<double> d_UpdateRel = {});
    // l_MeasType 0 surface, 1 interface.
    void s_AddMeasOutput(std::int32_t l_MeasType, double d_Dist, double d_Level);
    void s_Update();

    std::int32_t DistOutputUnit() const { return m_distUnit; }
    void SetDistOutputUnit(std::int32_t unit);
    std::int32_t LvlRateOutputUnit() const { return m_rateUnit; }
    void SetLvlRateOutputUnit(std::int32_t unit);

private:
    struct Row {
        bool measured = false;
        std::int32_t type = 0;
        double dist = 0, level = 0, ampl = 0;
        std::optional<double> rate, match, updateRel;
    };
    std::vector<Row> m_rows;
    std::int32_t m_distUnit = 1, m_rateUnit = 8;
};

}  // namespace gdx::echo

#pragma GCC visibility pop
