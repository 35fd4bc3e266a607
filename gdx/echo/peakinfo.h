// grd_ctlPeakInfo: the peak table beside an echo chart. Measured-output rows (surface,
// interface) first, then one row per echo peak of non-zero amplitude: its label, level,
// distance and amplitude, and for devices that give them its level rate, match and update
// reliability. Values come in device units (metres, metres per second) and are shown in the
// display units set; the optional columns that no row fills are hidden.
#pragma once

#include <QTableWidget>

#include <cstdint>
#include <vector>

#pragma GCC visibility push(hidden)

namespace gdx::echo {

// An optional peak value at or below this has none.
inline constexpr double kNoPeakValue = -99999;

class grd_ctlPeakInfo : public QTableWidget {
    Q_OBJECT
public:
    explicit grd_ctlPeakInfo(QWidget* parent = nullptr);

    // Empties the measured-output and peak rows.
    void s_Clear();
    void s_AddPeak(std::int32_t l_PeakType, double d_Dist, double d_Level, double d_Ampl,
                   double d_LvlRate = kNoPeakValue, double d_Match = kNoPeakValue,
                   double d_UpdateRel = kNoPeakValue);
    // l_MeasType 0 surface, 1 interface.
    void s_AddMeasOutput(std::int32_t l_MeasType, double d_Dist, double d_Level);
    void s_Update();

    std::int32_t DistOutputUnit() const { return m_distUnit; }
    void SetDistOutputUnit(std::int32_t unit);
    std::int32_t LvlRateOutputUnit() const { return m_rateUnit; }
    void SetLvlRateOutputUnit(std::int32_t unit);

    // The label of an echo class and of a measured output, as the rows show them.
    static QString ClassText(std::int32_t peakType);
    static QString MeasText(std::int32_t measType);

    // The width, in pixels, at which every shown column reads whole.
    int NeededWidth() const;
    // The least width, in pixels, at which no value is hidden: the description wrapped down to
    // its longest word.
    int LeastWidth() const;
    // The height, in pixels, that shows the header and every row.
    int NeededHeight() const;
    int ShownColumns() const;

signals:
    // s_Update showed or hid an optional column.
    void ShownColumnsChanged();
    // s_Update filled the table for the first time: the room it needs is known from here on.
    void FirstFilled();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    bool m_filled = false;
    struct Peak {
        std::int32_t type;
        double dist, ampl, rate, match, updateRel, level;
    };
    struct Meas {
        std::int32_t type;
        double dist, level;
    };
    enum class Kind { Distance, LevelRate, Amplitude };
    QString Value(double v, Kind kind) const;
    void FitColumns();
    int ColumnNeed(int c) const;
    int DescriptionLeast() const;

    std::vector<Peak> m_peaks;
    std::vector<Meas> m_meas;
    std::int32_t m_distUnit = 1, m_rateUnit = 8;
};

}  // namespace gdx::echo

#pragma GCC visibility pop
