// The chart's geometry, scales, zoom window and painting.
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "controls/vesselview/vesselviewctrl.h"

namespace hv::vesselview {

namespace {

// More lines than any plot has pixels for are never drawn.
constexpr int kMaxGridLines = 2000;

// The format must take a precision and a double, as "%.*f" does. Results longer than 63 characters
// are cut to fit the buffer.
QString Printf(const char* format, int decimals, double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), format, decimals, v);
    return QString::fromLatin1(buffer);
}

}  // namespace

// Rounds the smallest wanted line distance a up to 0.2, 0.25, 0.5 or 1 times a power of ten, and
// gives the decimals a label needs. For a = 3, P is 10 and the step 5 with 0 decimals; for a =
// 0.022, P is 0.1 and the step 0.025 with 3 decimals.
void GridStep(double a, double& step, int& decimals) {
    // Ranges of nothing, of everything or of NaN get one plain step.
    if (!(a > 0) || !std::isfinite(a)) {
        step = 1, decimals = 0;
        return;
    }
    const int e = static_cast<int>(std::ceil(std::log10(a)));
    const double P = std::pow(10.0, e);
    if (a <= 0.2 * P) {
        step = 0.2 * P, decimals = 1 - e;
    } else if (a <= 0.25 * P) {
        step = 0.25 * P, decimals = 2 - e;
    } else if (a <= 0.5 * P) {
        step = 0.5 * P, decimals = 1 - e;
    } else {
        step = P, decimals = -e;
    }
    // Large steps give a negative count, such as -2 for a step of 500, and printf would take a
    // negative precision as none given and print six decimals.
    if (decimals < 0) decimals = 0;
}

namespace {

// Fits a zoom window into min..max: the ends are put in order, the width is limited, then the
// window is shifted with its width kept. In a range of 0..30 with factor 100 the width is at least
// 0.3, so 5..5.1 becomes 4.9..5.2, and 28..33 becomes 25..30.
void ClampZoomRange(double& lo, double& hi, double min, double max, double factor) {
    if (hi < lo) std::swap(lo, hi);
    auto centre = [&](double width) {
        const double mid = (lo + hi) / 2;
        lo = mid - width / 2;
        hi = mid + width / 2;
    };
    // The width has to be limited before the shifts below. Once it is no larger than the range,
    // moving one end to its limit cannot push the other end out.
    if (hi - lo > max - min) centre(max - min);
    if (hi - lo < (max - min) / factor) centre((max - min) / factor);
    if (lo < min) {
        hi += min - lo;
        lo = min;
    }
    if (hi > max) {
        lo -= hi - max;
        hi = max;
    }
    // Rounding residue is removed here because UpdateCommand compares the ends exactly; a tiny
    // difference would keep "zoom out" enabled on the full range.
    if (std::fabs(lo - min) < 1e-9) lo = min;
    if (std::fabs(hi - max) < 1e-9) hi = max;
}

enum class HAlign { Left, Centre, Right };
enum class VAlign { Top, Bottom, Baseline };

// Text placed the way GDI's text alignment places it at (x, y).
void TextAt(QPainter& p, int x, int y, const QString& text, HAlign h, VAlign v) {
    // drawText expects the left end of the baseline, so other alignments are converted to it: a 40
    // pixel wide text centred at x = 100 starts at 80, and with an ascent of 12 a top at y = 50
    // puts the baseline at 62.
    const QFontMetrics fm(p.font());
    const int w = fm.horizontalAdvance(text);
    if (h == HAlign::Centre) x -= w / 2;
    if (h == HAlign::Right) x -= w;
    if (v == VAlign::Top) y += fm.ascent();
    if (v == VAlign::Bottom) y -= fm.descent();
    p.drawText(x, y, text);
}

}  // namespace

// ---- transforms and formats ----

int CVesselViewCtrl::DistToX(double dist) const {
    return ToPixel((dist - m_ZoomMinDist) * DistScale + PlotLeft + 0.5);
}

// Inverse of DistToX. With PlotLeft 50, a scale of 10 pixels per unit and a window starting at 2,
// x = 100 gives distance 7.
double CVesselViewCtrl::XToDist(int x) const {
    return (x - PlotLeft) / DistScale + m_ZoomMinDist;
}

int CVesselViewCtrl::AmplToY(double ampl) const {
    if (!m_LogarithmMode) return ToPixel(PlotBottom - (ampl - m_ZoomMinAmpl) * AmplScale + 0.5);
    // Zero and negative values have no logarithm; they are placed 100 pixels below the plot, where
    // the clip hides them.
    if (ampl <= 0) return PlotBottom + 100;
    return ToPixel(PlotBottom - (std::log(ampl) - LogZoomMinAmpl) * AmplScale + 0.5);
}

double CVesselViewCtrl::YToAmpl(int y) const {
    if (!m_LogarithmMode) return (PlotBottom - y) / AmplScale + m_ZoomMinAmpl;
    return std::exp((PlotBottom - y) / AmplScale + LogZoomMinAmpl);
}

QString CVesselViewCtrl::FormatDistText(double dist, bool withUnit) const {
    QString s = Printf("%.*f", m_DistUnitNumberDecimals, dist * m_DistUnitFactor);
    if (withUnit) s += " " + m_Texts.CTL_DIST_UNITS;
    return s;
}

QString CVesselViewCtrl::FormatAmplText(double ampl, bool withUnit) const {
    QString s = Printf("%.*f", 0, ampl);
    if (withUnit) s += " " + m_Texts.CTL_AMPL_UNITS;
    return s;
}

// ---- ranges and zoom ----

double CVesselViewCtrl::GetLowestAmpl() const {
    // The lower end of the amplitude range depends on the mode. With m_MinAmpl at -50 it is
    // m_MinAmplLogMode in log mode, -50 when negative amplitudes are shown, and 0 otherwise.
    if (m_LogarithmMode) return m_MinAmplLogMode;
    if (m_ShowNegAmpl) return m_MinAmpl;
    return std::max(m_MinAmpl, 0.0);
}

void CVesselViewCtrl::ApplyZoomLimits() {
    // A factor of 1 makes the smallest window as wide as the whole range, which rules out zooming
    // on that axis.
    m_MaxZoomFactorDist = std::clamp(m_MaxZoomFactorDist, 1.0, 100.0);
    m_MaxZoomFactorAmpl = std::clamp(m_MaxZoomFactorAmpl, 1.0, 100.0);
    ClampZoomRange(m_ZoomMinDist, m_ZoomMaxDist, m_MinDist, m_MaxDist, m_MaxZoomFactorDist);
    ClampZoomRange(m_ZoomMinAmpl, m_ZoomMaxAmpl, GetLowestAmpl(), m_MaxAmpl, m_MaxZoomFactorAmpl);
    LayoutChange();
}

// Keeps both ranges wider than zero, because RecalcScales divides by the window's span, and the
// log limit above zero, because its logarithm is taken. The window is then fitted into the
// corrected ranges.
void CVesselViewCtrl::OnRangeChanged() {
    if (m_MinDist + 0.001 >= m_MaxDist) m_MaxDist = m_MinDist + 0.001;
    if (m_MinAmpl + 1.0 >= m_MaxAmpl) m_MaxAmpl = m_MinAmpl + 1.0;
    if (m_MinAmplLogMode < 0.01) m_MinAmplLogMode = 0.01;
    ApplyZoomLimits();
}

void CVesselViewCtrl::OnLogModeChanged() {
    if (m_LogarithmMode) {
        m_ShowNegAmpl = false;
        // The window must start above zero in log mode. On the way back, an edge still sitting on
        // the log limit counts as not zoomed and returns to the normal lower end: 0 becomes 1 for
        // a limit of 1, and later 0 again.
        if (m_MinAmplLogMode > m_ZoomMinAmpl) m_ZoomMinAmpl = m_MinAmplLogMode;
    } else if (m_ZoomMinAmpl == m_MinAmplLogMode) {
        m_ZoomMinAmpl = std::max(m_MinAmpl, 0.0);
    }
    LayoutChange();
}

void CVesselViewCtrl::ZoomOut() {
    m_ZoomMinDist = m_MinDist;
    m_ZoomMaxDist = m_MaxDist;
    // This may lie below what the mode shows; ApplyZoomLimits moves the window up to
    // GetLowestAmpl.
    m_ZoomMinAmpl = m_MinAmpl;
    m_ZoomMaxAmpl = m_MaxAmpl;
    ApplyZoomLimits();
}

void CVesselViewCtrl::ZoomToDragRect() {
    // Both upper ends must be computed first, since XToDist and YToAmpl read the lower ends being
    // replaced. With PlotLeft 50, scale 10 and a window from 2, a drag from x = 100 to 150 gives
    // 7..12; setting the lower end first would give 17 as the upper one. The drag may run in
    // either direction, as ClampZoomRange swaps the ends.
    m_ZoomMaxDist = XToDist(DragCurrent.x());
    m_ZoomMaxAmpl = YToAmpl(DragCurrent.y());
    m_ZoomMinDist = XToDist(DragStart.x());
    m_ZoomMinAmpl = YToAmpl(DragStart.y());
    ApplyZoomLimits();
}

bool CVesselViewCtrl::IsZoomed() const {
    return std::fabs(m_ZoomMinDist - m_MinDist) > 0.0001 ||
           std::fabs(m_ZoomMaxDist - m_MaxDist) > 0.0001 ||
           std::fabs(m_ZoomMinAmpl - GetLowestAmpl()) > 0.1 ||
           std::fabs(m_ZoomMaxAmpl - m_MaxAmpl) > 0.1;
}

// ---- invalidation ----

QRect CVesselViewCtrl::PlotRect() const {
    return QRect(PlotLeft, PlotBottom - PlotHeight, PlotWidth, PlotHeight);
}

void CVesselViewCtrl::InvalidatePlotArea() {
    update(PlotRect());
}

void CVesselViewCtrl::RequestResort() {
    // Sorting waits for the next paint that touches the plot, so several requests in a row cost
    // one sort.
    DrawOrderDirty = true;
    InvalidatePlotArea();
}

// ---- layout and scales ----

void CVesselViewCtrl::CalcLayout(bool frame) {
    const QFontMetrics fm(font());
    TextHeight = fm.height();
    char buffer[64];
    // The distance labels are measured by the right end of the window but take at least the width
    // of " 30.00 "; RecalcScales uses this width to space the grid lines.
    std::snprintf(buffer, sizeof(buffer), " %.0f ", m_ZoomMaxDist * m_DistUnitFactor);
    DistLabelWidth = std::max(fm.horizontalAdvance(QString::fromLatin1(buffer)),
                              fm.horizontalAdvance(" 30.00 "));
    const int w = fm.horizontalAdvance(" 1000.0 ");
    PlotLeft = ClientRect.left() + w;
    PlotWidth = ClientRect.width() - w;
    // Both early returns leave LayoutDirty set, which tells PaintChart that the area is too small
    // to draw in.
    if (PlotWidth < 15) return;
    // ClientRect holds GDI's exclusive bottom.
    const int bottom = ClientRect.top() + ClientRect.height();
    // Two text lines stay free below the plot and one above. For a height of 300 from top 0 and a
    // TextHeight of 15, PlotBottom is 270 and PlotHeight 255; a frame then takes one pixel from
    // each side.
    PlotBottom = bottom - 2 * TextHeight;
    PlotHeight = bottom - 3 * TextHeight - ClientRect.top();
    if (PlotHeight < 5) return;
    if (frame) {
        PlotHeight -= 2;
        PlotLeft += 1;
        PlotBottom -= 1;
        PlotWidth -= 2;
    }
    LayoutDirty = false;
}

void CVesselViewCtrl::RecalcScales() {
    // One less than the width, so that the window's upper end falls on the last pixel column; the
    // amplitude scales do the same with rows.
    DistScale = (PlotWidth - 1) / (m_ZoomMaxDist - m_ZoomMinDist);
    // Displayed units per pixel times the label width give the smallest step at which labels do
    // not overlap. A span of 20 over 400 pixels with 40 pixel labels asks for 2.
    GridStep((m_ZoomMaxDist - m_ZoomMinDist) * m_DistUnitFactor / PlotWidth * DistLabelWidth,
             DistGridStep, DistGridDecimals);
    if (m_LogarithmMode) {
        LogZoomMinAmpl = std::log(m_ZoomMinAmpl);
        AmplScale = (PlotHeight - 1) / (std::log(m_ZoomMaxAmpl) - LogZoomMinAmpl);
    } else {
        AmplScale = (PlotHeight - 1) / (m_ZoomMaxAmpl - m_ZoomMinAmpl);
    }
    // A window such as 100..250 covers too little of a decade for the decade steps, so even log
    // mode then uses evenly spaced values.
    LogGrid = m_LogarithmMode && m_ZoomMaxAmpl / m_ZoomMinAmpl > 3.0;
    if (LogGrid) {
        const int perDecade = ToPixel(PlotHeight / std::log10(m_ZoomMaxAmpl / m_ZoomMinAmpl));
        // Each line gets at least two text heights. With 300 pixels for 1..1000 a decade has 100
        // pixels, and a TextHeight of 15 gives n = 3 and lines at 1, 2 and 5.
        const int n = perDecade / std::max(2 * TextHeight, 1);
        if (n >= 10) {
            GridLinesPerDecade = 10, LogGridSteps = {1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 8};
        } else if (n >= 6) {
            GridLinesPerDecade = 6, LogGridSteps = {1, 1.5, 2, 3, 5, 7};
        } else if (n >= 4) {
            GridLinesPerDecade = 4, LogGridSteps = {1, 2, 3, 5};
        } else if (n == 3) {
            GridLinesPerDecade = 3, LogGridSteps = {1, 2, 5};
        } else if (n == 2) {
            GridLinesPerDecade = 2, LogGridSteps = {1, 3};
        } else {
            GridLinesPerDecade = 1, LogGridSteps = {1};
        }
        // Enough decimals for the lowest decade: a window starting at 0.05 gives 2. From 10 upward
        // the value is negative and is raised to 0 below.
        AmplGridDecimals = std::min(ToPixel(-std::floor(std::log10(m_ZoomMinAmpl))), 20);
    } else {
        GridStep((m_ZoomMaxAmpl - m_ZoomMinAmpl) / PlotHeight * 25, AmplGridStep, AmplGridDecimals);
    }
    if (AmplGridDecimals < 0) AmplGridDecimals = 0;
    // Elements are told last, when all scales and grid values are in place; hidden ones are left
    // out.
    for (CGraphElement* e : m_Elements)
        if (e->Visible) e->OnScalesChanged();
}

// ---- painting ----

void CVesselViewCtrl::paintEvent(QPaintEvent* event) {
    const QRect bounds = rect();
    // The bitmap grows but never shrinks.
    if (m_Bitmap.width() < bounds.width() || m_Bitmap.height() < bounds.height())
        m_Bitmap = QImage(std::max(bounds.width(), m_Bitmap.width()),
                          std::max(bounds.height(), m_Bitmap.height()), QImage::Format_RGB32);
    if (m_Bitmap.isNull()) return;
    {
        // The inner block ends this painter before the bitmap is copied to the screen. The clip
        // leaves the rest of the bitmap as earlier paints drew it.
        QPainter memory(&m_Bitmap);
        memory.setClipRect(event->rect());
        PaintChart(memory, bounds, event->rect(), true);
    }
    QPainter screen(this);
    screen.drawImage(event->rect(), m_Bitmap, event->rect());
}

void CVesselViewCtrl::PrintTo(QPainter& painter, const QRect& bounds) {
    PaintChart(painter, bounds, bounds, false);
}

void CVesselViewCtrl::PaintChart(QPainter& p, const QRect& bounds, const QRect& invalid,
                                 bool offscreen) {
    const bool frame = !offscreen || m_GraphBkColor != m_GraphBorderColor;
    // The layout is brought up to date on demand here, for a new size or after it was marked
    // dirty. Scales depend on the layout and follow it.
    if (LayoutDirty || bounds != ClientRect) {
        ClientRect = bounds;
        LayoutDirty = true;
        CalcLayout(frame);
        if (LayoutDirty) return;
        RecalcScales();
    }
    const QColor ambientBack = palette().color(QPalette::Window);
    const QColor ambientFore = palette().color(QPalette::WindowText);
    const int top = PlotBottom - PlotHeight;
    if (offscreen) {
        p.fillRect(
            QRect(QPoint(bounds.left(), bounds.top()), QPoint(PlotLeft - 1, bounds.bottom())),
            ambientBack);
        p.fillRect(QRect(QPoint(PlotLeft, PlotBottom), QPoint(bounds.right(), bounds.bottom())),
                   ambientBack);
        p.fillRect(QRect(QPoint(PlotLeft, bounds.top()), QPoint(bounds.right(), top - 1)),
                   ambientBack);
        p.fillRect(QRect(PlotLeft, top + 1, PlotWidth, PlotHeight), ToQColor(m_GraphBkColor));
    }
    if (frame) {
        p.setPen(QPen(offscreen ? ToQColor(m_GraphBorderColor) : QColor(Qt::black), 1));
        p.setBrush(Qt::NoBrush);
        // Qt's outline of a w x h rectangle covers w + 1 x h + 1 pixels.
        p.drawRect(QRect(PlotLeft - 1, top, PlotWidth + 1, PlotHeight + 1));
    }
    p.setFont(font());
    p.setBackgroundMode(Qt::TransparentMode);
    p.setPen(QPen(ambientFore, 1));
    DrawGridAndLabels(p, frame);
    DrawTitles(p);
    if (invalid.intersects(QRect(QPoint(PlotLeft, top), QPoint(bounds.right(), PlotBottom - 1)))) {
        // The list must be in ascending DrawOrder before drawing, so that later elements cover
        // earlier ones; HitTestElements relies on the same order.
        if (DrawOrderDirty) {
            std::sort(m_DrawList.begin(), m_DrawList.end(),
                      [](const CGraphElement* a, const CGraphElement* b) {
                          return a->DrawOrder < b->DrawOrder;
                      });
            DrawOrderDirty = false;
        }
        p.save();
        p.setBrush(Qt::NoBrush);
        // Intersecting keeps the clip paintEvent has set; elements stay inside the plot, and
        // restore() lifts this clip again for the band.
        p.setClipRect(QRect(PlotLeft, top + 1, PlotWidth, PlotHeight), Qt::IntersectClip);
        p.setPen(QPen(ambientFore, 1));
        for (CGraphElement* e : m_DrawList)
            if (e->Visible) e->Draw(p, offscreen);
        p.restore();
    }
    if (DragState == DRAG_ZOOM && std::abs(DragCurrent.x() - DragStart.x()) >= 16 &&
        std::abs(DragCurrent.y() - DragStart.y()) >= 16) {
        // Inverts an RGB value channel by channel, so the band stands out: a white 0xFFFFFF
        // background gives black.
        const OLE_COLOR band = 0xFFFFFF - m_GraphBkColor;
        p.setPen(QPen(ToQColor(band), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(DragStart, DragCurrent).normalized());
    }
}

void CVesselViewCtrl::DrawGridAndLabels(QPainter& p, bool frame) {
    const QPen text = p.pen();
    const QPen grid(ToQColor(m_GridLinesColor), 1);
    const QPen zero(ToQColor(m_GridZeroLinesColor), 1);
    const int top = PlotBottom - PlotHeight;
    // The loop runs in displayed units, so lines fall on round displayed values, and v / f leads
    // back to a stored distance. It starts at the first multiple of the step in the window: step 2
    // and a lower end of 3.1 start at 4.
    const double f = m_DistUnitFactor;
    // Counted, not summed: a step too small to move a huge value must not loop for good.
    const double firstDist = std::ceil(f * m_ZoomMinDist / DistGridStep) * DistGridStep;
    for (int n = 0; n < kMaxGridLines; ++n) {
        const double v = firstDist + n * DistGridStep;
        // Written as a negated comparison so that a NaN ends the loop too.
        if (!(f * m_ZoomMaxDist >= v)) break;
        const int x = DistToX(v / f);
        if (m_GridLinesVisible) {
            const bool isZero =
                m_ZoomMinDist < -0.001 && m_ZoomMaxDist > 0.001 && std::fabs(v) < 0.001;
            p.setPen(isZero ? zero : grid);
            p.drawLine(x, PlotBottom, x, top);
        }
        // Close to the right edge the line is drawn without its label: with PlotLeft 50 and
        // PlotWidth 400 this applies from x = 445.
        if (x < PlotLeft + PlotWidth - 5) {
            p.setPen(text);
            TextAt(p, x, PlotBottom + (frame ? 2 : 1), Printf("%.*f", DistGridDecimals, v),
                   HAlign::Centre, VAlign::Top);
        }
    }
    if (!LogGrid) {
        const double firstAmpl = std::ceil(m_ZoomMinAmpl / AmplGridStep) * AmplGridStep;
        for (int n = 0; n < kMaxGridLines; ++n) {
            const double v = firstAmpl + n * AmplGridStep;
            if (!(v <= m_ZoomMaxAmpl)) break;
            p.setPen(text);
            DrawAmplLine(p, v, frame);
        }
    } else {
        // Starts at the decade at or below the window's lower end; the range test below drops what
        // lies outside. From 30 with steps 1, 2 and 5, d starts at 10 and the first line is at 50.
        double d = std::pow(10.0, std::floor(std::log10(m_ZoomMinAmpl)));
        for (int n = 0; n < kMaxGridLines && d <= m_ZoomMaxAmpl; ++n, d *= 10) {
            for (double m : LogGridSteps) {
                const double a = m * d;
                if (a >= m_ZoomMinAmpl && a <= m_ZoomMaxAmpl) DrawAmplLine(p, a, frame);
            }
        }
    }
    p.setPen(text);
}

void CVesselViewCtrl::DrawAmplLine(QPainter& p, double a, bool frame) {
    const QPen text(palette().color(QPalette::WindowText), 1);
    const int y = AmplToY(a);
    if (m_GridLinesVisible && y > PlotBottom - PlotHeight) {
        // Zero gets its own colour only when it lies inside the window. The tolerance is needed
        // because a value summed from steps may miss zero by a rounding error.
        const bool isZero = m_ZoomMinAmpl < -0.05 && m_ZoomMaxAmpl > 0.05 && std::fabs(a) < 0.05;
        p.setPen(QPen(ToQColor(isZero ? m_GridZeroLinesColor : m_GridLinesColor), 1));
        p.drawLine(PlotLeft, y, PlotLeft + PlotWidth, y);
    }
    p.setPen(text);
    // Half a text height below the line as the text's bottom centres the label on it.
    TextAt(p, PlotLeft - (frame ? 5 : 4), y + TextHeight / 2, Printf("%.*f", AmplGridDecimals, a),
           HAlign::Right, VAlign::Bottom);
}

void CVesselViewCtrl::DrawTitles(QPainter& p) {
    const QColor fore = palette().color(QPalette::WindowText);
    p.setPen(QPen(fore, 1));
    const int t = TextHeight / 3;
    const int h = TextHeight / 2;
    const int right = ClientRect.left() + ClientRect.width();
    const int bottom = ClientRect.top() + ClientRect.height();
    TextAt(p, right - TextHeight - 2, bottom, m_Texts.CTL_DISTANCE + ", " + m_Texts.CTL_DIST_UNITS,
           HAlign::Right, VAlign::Bottom);
    const int xR = right - 2, yA = bottom - h;
    // Each arrow is drawn twice, shifted by one pixel, for a thicker stroke.
    for (int up = 0; up < 2; ++up) {
        const int y = yA - up;
        p.drawLine(xR - t, y - t, xR, y);
        p.drawLine(xR, y, xR - t - 1, y + t + 1);
        p.drawLine(xR, y, xR - 2 * t, y);
    }
    const int yT = ClientRect.top() + 2;
    for (int right1 = 0; right1 < 2; ++right1) {
        const int x = PlotLeft + right1;
        p.drawLine(x - t, yT + t, x, yT);
        p.drawLine(x, yT, x + t + 1, yT + t + 1);
        p.drawLine(x, yT, x, yT + 2 * t);
    }
    TextAt(p, PlotLeft + TextHeight, ClientRect.top(),
           m_Texts.CTL_AMPLITUDE + ", " + m_Texts.CTL_AMPL_UNITS, HAlign::Left, VAlign::Top);
}

}  // namespace hv::vesselview
