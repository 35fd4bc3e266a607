/*
 * Keeps a tank drawing as ready-made rectangles and lines, and paints them over a background. The
 * setters for mode, height, level and interface level store a corrected value and run s_DoRepaint,
 * which works out the geometry and the connectors afresh; paintEvent only draws the result. The
 * level rate takes its own path: it picks an arrow, which a timer then holds, while s_DoRepaint
 * merely moves the arrow with the product surface. Geometry stays in twips until Px turns it into
 * pixels at painting.
 */
#include "gdx/pages/guided/ctl_tank.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

#include "platform/forms/vb.h"

namespace gdx::pages {

namespace {

constexpr int kTwipsPerPixel = 15;
// With 15 twips to a pixel the control measures 281 by 361 pixels.
constexpr int kBackgroundWidth = 4215;
constexpr int kBackgroundHeight = 5415;
constexpr int kTop = 920;      // the reference line distance is measured from
constexpr int kBottom = 5085;  // the tank bottom
// Must stay equal to kBottom - kTop: 5085 - 920 = 4165.
constexpr int kSpan = 4165;    // the twips a whole tank height spans
// Caps the product's height. The highest top is then 5085 - 3685 + 15 = 1415, one pixel below
// kUpperLimit, so these constants have to change together.
constexpr int kMaxProduct = 3685;
constexpr int kUpperLimit = 1400;
constexpr int kPixel = 15;  // one pixel of overlap at picture edges
constexpr int kProductLeft = 800;
constexpr int kProductWidth = 2630;
constexpr int kArrowLeft = 1860;
constexpr int kArrowSize = 480;

// Halves go to the even neighbour: 2082.5 becomes 2082.
std::int32_t Nearest(double x) {
    return std::int32_t(hv::forms::RoundHalfEven(x));
}

void Place(TwipLine& l, double x1, double y1, double x2, double y2) {
    l.X1 = x1;
    l.Y1 = y1;
    l.X2 = x2;
    l.Y2 = y2;
}

// Keeps the fraction of a pixel, unlike a whole-number division.
double Px(double twips) {
    return twips / kTwipsPerPixel;
}

}  // namespace

ctl_Tank::ctl_Tank(QWidget* parent) : QWidget(parent) {
    setObjectName("ctl_Tank");
    setFixedSize(kBackgroundWidth / kTwipsPerPixel, kBackgroundHeight / kTwipsPerPixel);
    m_product.Left = m_productUpper.Left = kProductLeft;
    m_product.Width = m_productUpper.Width = kProductWidth;
    // The arrow starts hidden; its top is set by s_DoRepaint and its visibility by the level rate.
    m_levelRateImage = {kArrowLeft, 0, kArrowSize, kArrowSize, false};
    tmrLevelRateTimeout.setInterval(10000);
    connect(&tmrLevelRateTimeout, &QTimer::timeout, this, [this] { tmrLevelRateTimeout_Timer(); });
    s_DoRepaint();
}

// A mode other than 1 or 2 becomes 1. Mode 1 shows a single product, mode 2 a lower and an upper
// one.
void ctl_Tank::setMeasurementMode(std::int32_t mode) {
    m_mode = mode < 1 || mode > 2 ? 1 : mode;
    s_DoRepaint();
}

void ctl_Tank::setTankHeight(float v) {
    m_tankHeight = v < 0 ? 0 : v;
    s_DoRepaint();
}

void ctl_Tank::setLevel(float v) {
    m_level = v < 0 ? 0 : v;
    s_DoRepaint();
}

void ctl_Tank::setInterfaceLevel(float v) {
    m_interfaceLevel = v < 0 ? 0 : v;
    s_DoRepaint();
}

void ctl_Tank::s_SetPicture(const QPixmap& picture) {
    m_background = picture;
}

// Stores the rate in mm/min, so 0.001 m/s becomes 60. The value is stored even while an arrow is
// held, so LevelRate_m_per_s gives the latest rate although the arrow may still show an older one.
void ctl_Tank::setLevelRate_m_per_s(float v) {
    m_levelRate = float(double(v) * 1000 * 60);
    if (!m_arrowFree) return;
    // Compared at a thousandth of a mm/min, so that a rate given in m/s meets the limits
    // exactly where they are stated in mm/min.
    const double r = hv::forms::RoundHalfEven(double(m_levelRate), 3);
    // 1 and 2 point up, 4 and 5 down, and 3 means no arrow. The limits themselves fall to the
    // smaller class: 100 gives 2, 10 and -10 give 3, -100 gives 4.
    const std::int32_t index = r > 100 ? 1 : r > 10 ? 2 : r >= -10 ? 3 : r >= -100 ? 4 : 5;
    // An unchanged choice does not start the hold, so the next different rate is shown at once.
    if (index == m_shownArrow) return;
    m_shownArrow = index;
    // A first rate near zero also counts as a change, from -1 to 3, and starts the hold with the
    // arrow hidden.
    m_levelRateImage.Visible = index != 3;
    m_arrowFree = false;
    tmrLevelRateTimeout.start();
    update();
}

// Stopping the timer makes it fire once per change. The stored rate is not looked at again here;
// the arrow waits for the next call of setLevelRate_m_per_s.
void ctl_Tank::tmrLevelRateTimeout_Timer() {
    m_arrowFree = true;
    tmrLevelRateTimeout.stop();
}

// The result is in twips: 2.5 in a tank of height 5 gives 2082. A height of 0 gives 0, which
// avoids the division.
std::int32_t ctl_Tank::fl_ConvertDistToPixel(float v) const {
    if (m_tankHeight <= 0) return 0;
    return Nearest(double(v / m_tankHeight * float(kSpan)));
}

// Sets only the Y values and the visibility; the caller sets X. The bar ends 57.5 twips short of
// either line, so a gap under 115 twips hides it, yet a middle is still returned for the
// connector. From 3018 to 5085 the bar runs from 3075.5 to 5027.5 and the middle is 4052.
std::int32_t ctl_Tank::s_DrawVerticalLine(TwipLine& line, double top, double bottom) {
    const double y1 = top + 57.5;
    const double y2 = bottom - 57.5;
    line.Y1 = y1;
    line.Y2 = y2;
    line.Visible = !(y1 > y2);
    return Nearest(y1 + Nearest((y2 - y1) / 2));
}

// Derives all geometry from the stored values. In mode 2, with height 5, level 3 and interface
// level 2, the lower product is 1666 high with its top at 3434, the upper one 833 high with its
// top at 2616. ys is the top surface and yi the boundary between the products.
void ctl_Tank::s_DoRepaint() {
    const float v = m_mode == 2 ? m_interfaceLevel : m_level;
    const int h = std::min(fl_ConvertDistToPixel(v), kMaxProduct);
    m_product.Height = h;
    m_product.Top = kBottom - h + kPixel;
    std::int32_t ys = m_product.Top;
    std::int32_t yi = 0;
    m_product.Visible = v > 0;
    if (m_mode == 2) {
        float t = m_level - m_interfaceLevel;
        // Written as a negation so that a NaN difference becomes 0 too, as does an interface level
        // above the level.
        if (!(t >= 0)) t = 0;
        // The upper product gets at most the room left up to kUpperLimit, so a stacked pair ends
        // no higher than a single full product.
        const int hu = std::min(fl_ConvertDistToPixel(t), std::abs(kUpperLimit - m_product.Top));
        m_productUpper.Height = hu;
        m_productUpper.Top = m_product.Top - hu + kPixel;
        ys = m_productUpper.Top;
        yi = m_product.Top;
        if (t > 0) {
            m_productUpper.Visible = true;
            // The lower rectangle is stretched up behind the upper one, which paintEvent draws
            // later and so on top. Its Top no longer marks the boundary, hence yi is worked out
            // again from the upper rectangle.
            m_product.Top = m_productUpper.Top;
            m_product.Height = std::abs(kBottom - m_product.Top);
            yi = Nearest(m_productUpper.Top + m_productUpper.Height - kPixel);
        } else {
            m_productUpper.Visible = false;
        }
    }
    const double w = kBackgroundWidth;
    Place(m_lines[LineHLTop], 350, kTop, 1120, kTop);
    Place(m_lines[LineHLProduct], 350, ys, 720, ys);
    Place(m_lines[LineHLBottom], 350, kBottom, 720, kBottom);
    m_lines[LineVLevel].X1 = m_lines[LineVLevel].X2 = 470;
    m_levelConnector = s_DrawVerticalLine(m_lines[LineVLevel], ys, kBottom);
    Place(m_lines[LineHLevelConnector], 0, m_levelConnector, 470, m_levelConnector);
    m_lines[LineVDistance].X1 = m_lines[LineVDistance].X2 = 470;
    m_distanceConnector = s_DrawVerticalLine(m_lines[LineVDistance], kTop, ys);
    Place(m_lines[LineHDistanceConnector], 0, m_distanceConnector, 470, m_distanceConnector);
    const bool right = m_mode == 2;
    // Has to come before the bars on the right are placed: s_DrawVerticalLine may hide a bar that
    // is too short, and this loop would show it again.
    for (Line l : {LineHRUpperProduct, LineHRLowerProduct, LineHRBottom, LineVInterfaceLevel,
                   LineVThickness, LineHInterfaceLevelConnector, LineHThicknessConnector})
        m_lines[l].Visible = right;
    // In mode 1 the two connectors on the right keep their last values.
    if (!right) {
        m_productUpper.Visible = false;
    } else {
        Place(m_lines[LineHRUpperProduct], 3460, ys, w - 350, ys);
        Place(m_lines[LineHRLowerProduct], 3460, yi, w - 350, yi);
        Place(m_lines[LineHRBottom], 3460, kBottom, w - 350, kBottom);
        m_lines[LineVInterfaceLevel].X1 = m_lines[LineVInterfaceLevel].X2 = 3710;
        m_interfaceConnector = s_DrawVerticalLine(m_lines[LineVInterfaceLevel], yi, kBottom);
        Place(m_lines[LineHInterfaceLevelConnector], 3710, m_interfaceConnector, w,
              m_interfaceConnector);
        m_lines[LineVThickness].X1 = m_lines[LineVThickness].X2 = 3710;
        m_thicknessConnector = s_DrawVerticalLine(m_lines[LineVThickness], ys, yi);
        Place(m_lines[LineHThicknessConnector], 3710, m_thicknessConnector, w,
              m_thicknessConnector);
    }
    // The arrow floats 100 twips above the product surface: with ys at 3018 its top is 2438.
    m_levelRateImage.Top = ys - m_levelRateImage.Height - 100;
    update();
}

void ctl_Tank::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The control keeps the size of its background picture.
    const QSize fixed(kBackgroundWidth / kTwipsPerPixel, kBackgroundHeight / kTwipsPerPixel);
    // The resize brings a second event, in which the sizes agree, so this does not recurse.
    if (size() != fixed) resize(fixed);
}

void ctl_Tank::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF all(0, 0, Px(kBackgroundWidth), Px(kBackgroundHeight));
    if (!m_background.isNull())
        p.drawPixmap(all, m_background, QRectF(m_background.rect()));
    else
        p.fillRect(all, Qt::white);
    // The picture's frame closed on all four sides: the pictures draw only its top and left
    // edges, which read as a picture cut at its bottom.
    p.setPen(QPen(Qt::black, 1));
    // Inset by half a pixel so that the one-pixel pen falls inside the control.
    p.drawRect(QRectF(0.5, 0.5, Px(kBackgroundWidth) - 1, Px(kBackgroundHeight) - 1));
    const auto product = [&p](const TwipRect& r, const QColor& light, const QColor& dark) {
        if (!r.Visible || r.Height <= 0) return;
        const QRectF box(Px(r.Left), Px(r.Top), Px(r.Width), Px(r.Height));
        // Shaded like a cylinder: dark at the walls, light in the middle.
        QLinearGradient g(box.topLeft(), box.topRight());
        g.setColorAt(0, dark);
        g.setColorAt(0.45, light);
        g.setColorAt(1, dark);
        p.fillRect(box, g);
    };
    product(m_product, QColor(150, 190, 255), QColor(20, 60, 160));
    product(m_productUpper, QColor(255, 215, 120), QColor(190, 120, 10));
    const auto colourOf = [](int l) {
        switch (l) {
            case LineVLevel:
            case LineVInterfaceLevel:
                return QColor(0, 0, 255);
            case LineVDistance:
                return QColor(0, 128, 0);
            case LineVThickness:
                return QColor(192, 192, 0);
            default:
                return QColor(Qt::black);
        }
    };
    for (int l = 0; l < LineCount; ++l) {
        const TwipLine& line = m_lines[std::size_t(l)];
        if (!line.Visible) continue;
        const bool bar = l == LineVLevel || l == LineVDistance || l == LineVInterfaceLevel ||
                         l == LineVThickness;
        p.setPen(QPen(colourOf(l), bar ? 2 : 1));
        p.drawLine(QPointF(Px(line.X1), Px(line.Y1)), QPointF(Px(line.X2), Px(line.Y2)));
    }
    if (m_levelRateImage.Visible && m_shownArrow > 0 && m_shownArrow != 3) {
        const QRectF r(Px(m_levelRateImage.Left), Px(m_levelRateImage.Top),
                       Px(m_levelRateImage.Width), Px(m_levelRateImage.Height));
        // For a 32-pixel box, half the head's width is 12.8 pixels for the large arrows 1 and 5,
        // and 8 for the small ones. Downward arrows use the same shape with tip, base and tail
        // mirrored.
        const bool up = m_shownArrow < 3;
        const bool large = m_shownArrow == 1 || m_shownArrow == 5;
        const double half = r.width() * (large ? 0.4 : 0.25);
        const double cx = r.center().x();
        const double tip = up ? r.top() : r.bottom();
        const double base = up ? r.top() + r.height() * 0.45 : r.bottom() - r.height() * 0.45;
        const double tail = up ? r.bottom() : r.top();
        const double shaft = half / 2.5;
        QPolygonF arrow{{cx, tip},          {cx + half, base},  {cx + shaft, base},
                        {cx + shaft, tail}, {cx - shaft, tail}, {cx - shaft, base},
                        {cx - half, base}};
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 128, 0));
        p.drawPolygon(arrow);
    }
}

}  // namespace gdx::pages
