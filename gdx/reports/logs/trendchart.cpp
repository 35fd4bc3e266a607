/*
 * Keeps a bounded trace of timed values and paints it over a labelled grid. AppendPoint fills two
 * parallel vectors, values and times, which share an index and so must grow, shrink and empty
 * together. Painting reads only stored state: it takes the margins from the font, maps times and
 * values to pixels, then draws grid, titles and trace in that order. Appending or clearing points
 * does not request a repaint; Redraw does that.
 */
#include "gdx/reports/logs/trendchart.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace gdx::logs {

namespace {

// Grid lines per axis at most; a division finer than that is drawn coarser.
constexpr int kMaxGridLines = 50;

// Widens the division so that a span needs at most fifty steps: span 1000 with division 10 gives
// 20. Zero means no grid, and the negated tests catch NaN as well.
double Step(double span, double division) {
    if (!(division > 0) || !(span > 0)) return 0;
    return std::max(division, span / kMaxGridLines);
}

}  // namespace

QString AxisLabel(double value, double step, const QLocale& locale) {
    // The decimals that tell two neighbouring grid lines apart, and no more than the step has.
    int decimals = 0;
    if (step > 0) {
        // Caps the decimals at two significant digits of the step, and at six in total. A step of
        // 0.5 has floor(log10) = -1 and may use 2, but the loop stops at 1 because 5 is whole.
        const int enough = std::clamp(1 - int(std::floor(std::log10(step))), 0, 6);
        while (decimals < enough) {
            const double scaled = step * std::pow(10.0, decimals);
            if (std::fabs(scaled - std::round(scaled)) < 1e-9 * std::max(1.0, scaled)) break;
            ++decimals;
        }
    }
    if (std::fabs(value) < step * 1e-9) value = 0;  // no "-0"
    return locale.toString(value, 'f', decimals);
}

TrendChart::TrendChart(QWidget* parent) : QWidget(parent) {
    setObjectName("ctx_srlRegLog");
    setMinimumSize(200, 120);
    m_axes[1].division = 20;
}

void TrendChart::SetFontName(const QString& family) {
    QFont f = font();
    f.setFamily(family);
    setFont(f);
}

void TrendChart::AppendPoint(double v, double t) {
    // At the limit the oldest sample leaves both vectors, so that value and time at one index
    // still belong together.
    if (m_points.size() == kMaxPoints) {
        m_points.erase(m_points.begin());
        m_times.erase(m_times.begin());
    }
    m_points.push_back(v);
    m_times.push_back(t);
}

void TrendChart::ClearTrace(int trace) {
    if (trace != 0) return;
    m_points.clear();
    m_times.clear();
}

void TrendChart::SetTraceCaption(int trace, const QString& caption) {
    if (trace == 0) m_caption = caption;
}

void TrendChart::SetOption(int index, bool on) {
    if (index == 1) m_legend = on;
}

void TrendChart::mousePressEvent(QMouseEvent* e) {
    const int button = e->button() == Qt::RightButton ? 2 : e->button() == Qt::MiddleButton ? 4 : 1;
    emit MouseButton(button, int(e->position().x()), int(e->position().y()));
}

void TrendChart::mouseReleaseEvent(QMouseEvent* e) {
    // Dragging off the chart before letting go of the left button gives no click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit Clicked();
}

void TrendChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QFontMetrics fm = p.fontMetrics();
    const QRectF plot = QRectF(rect()).adjusted(fm.horizontalAdvance("-100000.0") + fm.height() + 8,
                                                fm.height() + 6, -12, -(2 * fm.height() + 10));
    if (plot.width() <= 0 || plot.height() <= 0) return;
    const Axis& tx = m_axes[0];
    const Axis& vy = m_axes[1];
    // A logarithmic axis needs a positive minimum below its maximum; otherwise the values are
    // drawn linearly.
    const bool log = m_logarithmic && vy.min > 0 && vy.max > vy.min;
    // Maps a value to a pixel row, with y growing downwards. On a logarithmic axis from 1 to 100,
    // the value 10 lands halfway up. Values without a logarithm, and an empty range, go to the
    // bottom edge.
    auto yOf = [&](double v) {
        double lo = vy.min, hi = vy.max;
        if (log) {
            if (v <= 0) return plot.bottom();
            v = std::log10(v), lo = std::log10(lo), hi = std::log10(hi);
        }
        if (!(hi > lo)) return plot.bottom();
        return plot.bottom() - (v - lo) / (hi - lo) * plot.height();
    };
    auto xOf = [&](double t) {
        if (!(tx.max > tx.min)) return plot.left();
        return plot.left() + (t - tx.min) / (tx.max - tx.min) * plot.width();
    };

    p.setPen(QPen(palette().mid().color(), 0, Qt::DotLine));
    if (const double s = Step(tx.max - tx.min, tx.division); s > 0)
        for (int k = 0; k <= kMaxGridLines; ++k) {
            const double t = tx.min + k * s;
            // The thousandth of a step absorbs rounding in k * s, so the line at the maximum
            // itself is not lost.
            if (t > tx.max + s / 1000) break;
            p.drawLine(QPointF(xOf(t), plot.top()), QPointF(xOf(t), plot.bottom()));
            const QString label = AxisLabel(t, s, locale());
            p.drawText(
                QPointF(xOf(t) - fm.horizontalAdvance(label) / 2.0, plot.bottom() + fm.height()),
                label);
        }
    if (const double s = Step(vy.max - vy.min, vy.division); s > 0 && !log)
        for (int k = 0; k <= kMaxGridLines; ++k) {
            const double v = vy.min + k * s;
            if (v > vy.max + s / 1000) break;
            p.drawLine(QPointF(plot.left(), yOf(v)), QPointF(plot.right(), yOf(v)));
            const QString label = AxisLabel(v, s, locale());
            p.drawText(
                QPointF(plot.left() - fm.horizontalAdvance(label) - 4, yOf(v) + fm.ascent() / 2.0),
                label);
        }
    p.setPen(palette().text().color());
    p.drawRect(plot);
    p.drawText(QRectF(plot.left(), plot.bottom() + fm.height() + 2, plot.width(), fm.height()),
               Qt::AlignCenter, tx.title);
    // The saved state confines the shift and rotation to the value title; the legend and trace
    // need the plain coordinates.
    p.save();
    p.translate(fm.height() / 2.0 + 2, plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-plot.height() / 2, -fm.height() / 2.0, plot.height(), fm.height()),
               Qt::AlignCenter, vy.title);
    p.restore();
    if (m_legend && !m_caption.isEmpty())
        p.drawText(QRectF(plot.left(), 2, plot.width(), fm.height()), Qt::AlignRight, m_caption);

    if (m_points.empty()) return;
    p.setClipRect(plot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::blue, 1.5));
    QPainterPath path;
    const std::size_t n = m_points.size();
    bool gap = false;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = m_times[i];
        // Samples up to one interval outside the axis stay, so the line runs on to the plot's
        // edge, where the clip cuts it: with interval 1 and axis 10 to 20, times 9 to 21 count.
        if (!std::isfinite(t) || t < tx.min - m_interval || t > tx.max + m_interval) continue;
        // A point without a value (a failed read) breaks the line.
        if (std::isnan(m_points[i])) {
            gap = true;
            continue;
        }
        const QPointF pt(xOf(t), yOf(m_points[i]));
        path.elementCount() == 0 || gap ? path.moveTo(pt) : path.lineTo(pt);
        gap = false;
    }
    p.drawPath(path);
}

}  // namespace gdx::logs
