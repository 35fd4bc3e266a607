// The scrolling trend chart of the register log window: a time axis (0, seconds) and a value
// axis (1, linear or logarithmic), one trace whose points stand at the times of their samples.
#pragma once

#include <QLocale>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

namespace gdx::logs {

class TrendChart : public QWidget {
    Q_OBJECT
public:
    explicit TrendChart(QWidget* parent = nullptr);

    double AxisMin(int axis) const { return m_axes.at(std::size_t(axis)).min; }
    double AxisMax(int axis) const { return m_axes.at(std::size_t(axis)).max; }
    double AxisDivision(int axis) const { return m_axes.at(std::size_t(axis)).division; }
    const QString& AxisTitle(int axis) const { return m_axes.at(std::size_t(axis)).title; }
    void SetAxisMin(int axis, double v) { m_axes.at(std::size_t(axis)).min = v; }
    void SetAxisMax(int axis, double v) { m_axes.at(std::size_t(axis)).max = v; }
    void SetAxisDivision(int axis, double v) { m_axes.at(std::size_t(axis)).division = v; }
    void SetAxisTitle(int axis, const QString& t) { m_axes.at(std::size_t(axis)).title = t; }
    // The font of the axis labels, the titles and the legend.
    void SetFontName(const QString& family);
    // 0 linear, 1 logarithmic (value axis only).
    std::int32_t ValueScale() const { return m_logarithmic ? 1 : 0; }
    void SetValueScale(std::int32_t scale) { m_logarithmic = scale == 1; }
    double PointInterval() const { return m_interval; }
    void SetPointInterval(double seconds) { m_interval = seconds; }
    // The point of the sample taken `t` seconds after the start of the log.
    void AppendPoint(double v, double t);
    void ClearTrace(int trace);
    const std::vector<double>& Points() const { return m_points; }
    const std::vector<double>& PointTimes() const { return m_times; }
    void SetTraceCaption(int trace, const QString& caption);
    const QString& TraceCaption() const { return m_caption; }
    // Option 1 shows the legend.
    void SetOption(int index, bool on);
    void Redraw() { update(); }

    // At most this many points are kept; older ones scroll out.
    static constexpr std::size_t kMaxPoints = 100000;

signals:
    void Clicked();
    // The button (1 left, 2 right, 4 middle) and the position in the chart.
    void MouseButton(int button, int x, int y);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    struct Axis {
        double min = 0, max = 100, division = 10;
        QString title;
    };
    std::array<Axis, 2> m_axes;
    std::vector<double> m_points, m_times;
    double m_interval = 1;
    bool m_logarithmic = false, m_legend = false;
    QString m_caption;
};

// A grid line's label on an axis whose lines stand `step` apart, in the user's decimal sign.
QString AxisLabel(double value, double step, const QLocale& locale);

}  // namespace gdx::logs
