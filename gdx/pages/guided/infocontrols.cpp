/*
 * Draws a percentage bar, a warning box and a framed info text, each laid out in twips. Every
 * control keeps its geometry in rectangles that are recomputed when it is resized, and Put hands
 * them to the child widgets in whole pixels. A control that gets too small keeps its last usable
 * measures instead of computing negative ones. The bar and the info text's frame are painted by
 * hand, while the warning consists of child widgets only.
 */
#include "gdx/pages/guided/infocontrols.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>

#include <cstring>
#include <limits>

#include "controls/widgetpack/common.h"
#include "platform/forms/vb.h"

namespace gdx::pages {

namespace {

constexpr int kTpp = 15;

std::int32_t Nearest(double x) {
    return std::int32_t(hv::forms::RoundHalfEven(x));
}
// Rounds to whole pixels, since child widgets can't stand between them: 100 twips give 7 pixels.
int Px(double twips) {
    return int(hv::forms::RoundHalfEven(twips / kTpp));
}
// Also sets the visibility, so a child hidden earlier appears if its rectangle says Visible.
void Put(QWidget* w, const TwipRect& r) {
    w->setGeometry(Px(r.Left), Px(r.Top), Px(r.Width), Px(r.Height));
    w->setVisible(r.Visible);
}
QLabel* Child(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}
// The warning's frames are the ground its header and text stand on: plain frames, not labels.
QFrame* Ground(QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    return f;
}
void Fill(QFrame* l, const QColor& back, bool border) {
    // Without this a child widget would not paint its Window colour, and what lies behind would
    // show through.
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, back);
    l->setPalette(p);
    if (border) l->setFrameStyle(QFrame::Box | QFrame::Plain);
}
const QColor kOrange(255, 128, 0);

}  // namespace

// ---- ctl_AOutBargraph ----

ctl_AOutBargraph::ctl_AOutBargraph(QWidget* parent) : QWidget(parent) {
    setObjectName("ctl_AOutBargraph");
    m_percentLabel = Child(this, "lbl_Percent");
    m_percentLabel->setAlignment(Qt::AlignCenter);
    QFont f = font();
    f.setPointSizeF(8.25);
    f.setBold(true);
    setFont(f);
    m_percentLabel->setFont(f);
    // Stays hidden until the first s_DoRepaint, whose Put gives it a place and shows it.
    m_percentLabel->hide();
}

void ctl_AOutBargraph::setPercentValue(float percent) {
    if (percent == m_percent) return;
    m_percent = percent;
    s_DoRepaint();
}

void ctl_AOutBargraph::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // 500 twips or less leaves the last measure in force: 33 pixels (495) are ignored, 34 (510)
    // are taken.
    if (width() * kTpp > 500) m_w = Nearest(width() * kTpp);
    if (height() * kTpp > 500) m_h = Nearest(height() * kTpp);
    s_DoRepaint();
}

void ctl_AOutBargraph::s_DoRepaint() {
    m_frame = {10, 10, m_w - 270, m_h - 20, true};
    m_fill.Left = 30;
    m_fill.Width = m_w - 300;
    // Only the bar is limited to 0 to 100; the text below uses the value as given, so 120 shows a
    // full bar and still reads 120.
    const float p = m_percent > 100 ? 100.0f : m_percent < 0 ? 0.0f : m_percent;
    // With m_h at 1550 and 50 percent, f is 750, the top 780 and the height 760. The lower edge is
    // always m_h - 10, on the frame's lower edge, and at 0 percent a strip of 10 twips remains.
    const std::int32_t f = Nearest(double(p) / 100 * (m_h - 50));
    m_fill.Top = m_h - f - 20;
    m_fill.Height = f + 10;
    // Two short marks to the right of the frame, level with its upper and lower edges.
    m_top = {double(m_w - 270), 10, double(m_w), 10, true};
    m_bottom = {double(m_w - 270), double(m_h - 10), double(m_w), double(m_h - 10), true};
    const int t = QFontMetrics(m_percentLabel->font()).height() * kTpp;
    Put(m_percentLabel, {0, Nearest(m_h / 2.0 - t / 2.0), m_w - 250, t, true});
    m_percentLabel->setText(QString::fromStdString(hv::forms::FormatFixed(
                                double(m_percent), 2, hv::widgetpack::UserNumberFormat())) +
                            "%");
    update();
}

void ctl_AOutBargraph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto rect = [](const TwipRect& r) {
        return QRectF(r.Left / double(kTpp), r.Top / double(kTpp), r.Width / double(kTpp),
                      r.Height / double(kTpp));
    };
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::white);
    p.drawRect(rect(m_frame));
    // Filled after the frame, whose white brush would cover it otherwise. fillRect leaves the pen
    // alone, so the marks use the frame's pen.
    p.fillRect(rect(m_fill), QColor(140, 196, 252));
    for (const TwipLine* l : {&m_top, &m_bottom})
        p.drawLine(QPointF(l->X1 / kTpp, l->Y1 / kTpp), QPointF(l->X2 / kTpp, l->Y2 / kTpp));
}

// ---- lbl_ctlWarning ----

lbl_ctlWarning::lbl_ctlWarning(QWidget* parent) : QWidget(parent) {
    setObjectName("lbl_ctlWarning");
    // Created bottom first, so that each element stacks above the one before.
    lbl_WhiteFrame = Ground(this, "lbl_WhiteFrame");
    lbl_WarningText = Child(this, "lbl_WarningText");
    lbl_OrangeFrame = Ground(this, "lbl_OrangeFrame");
    img_Warning = Child(this, "img_Warning");
    lbl_WarningHeader = Child(this, "lbl_WarningHeader");
    Fill(lbl_WhiteFrame, palette().color(QPalette::Base), true);
    Fill(lbl_WarningText, palette().color(QPalette::Base), false);
    lbl_WarningText->setWordWrap(true);
    lbl_WarningText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Fill(lbl_OrangeFrame, kOrange, true);
    Fill(lbl_WarningHeader, kOrange, false);
    lbl_WarningHeader->setText("WARNING");
    QFont f = font();
    f.setPointSizeF(9.75);
    f.setBold(true);
    lbl_WarningHeader->setFont(f);
    // The warning triangle.
    QPixmap icon(16, 16);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(255, 220, 0));
        p.drawPolygon(QPolygonF{{8, 1}, {15, 15}, {1, 15}});
        p.drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
        p.drawPoint(QPointF(8, 13));
    }
    img_Warning->setPixmap(icon);
    img_Warning->setScaledContents(true);
    // The width is measured in the header's own bold font, with two pixels to spare, so it depends
    // on the fonts present. resizeEvent builds on it to centre the header.
    m_header = {480, 80, QFontMetrics(f).horizontalAdvance("WARNING") * kTpp + 2 * kTpp, 240, true};
    m_image = {120, 80, 240, 240, true};
    m_orange = {0, 0, 3015, 375, true};
    m_text = {105, 480, 2775, 615, true};
    // Begins 15 twips above the lower edge of the orange frame (375), so the two borders share one
    // pixel row. Its end, 360 + 855, gives the control's height of 1215.
    m_white = {0, 360, 3015, 855, true};
    resize(3015 / kTpp, 1215 / kTpp);
    setCaption("Warning!!!");
    // Needed because Qt holds back the resize event of a widget that is not yet shown; the
    // children would have no place until then.
    Apply();
}

void lbl_ctlWarning::setCaption(const QString& caption) {
    m_caption = caption;
    lbl_WarningText->setText(caption);
}

// The default here and in WriteProperties must stay the same, or a caption left at its default
// would come back changed.
void lbl_ctlWarning::ReadProperties(const hv::widgetpack::PropertyBag& bag) {
    setCaption(bag.ReadProperty("Caption", "Warning!!!").toString());
}

void lbl_ctlWarning::WriteProperties(hv::widgetpack::PropertyBag& bag) const {
    bag.WriteProperty("Caption", m_caption, "Warning!!!");
}

// An unknown element name gives the white frame's rectangle. The reference points into the control
// and follows later resizes.
const TwipRect& lbl_ctlWarning::Geometry(const char* element) const {
    const std::pair<const char*, const TwipRect*> all[] = {{"lbl_WarningHeader", &m_header},
                                                           {"img_Warning", &m_image},
                                                           {"lbl_OrangeFrame", &m_orange},
                                                           {"lbl_WarningText", &m_text},
                                                           {"lbl_WhiteFrame", &m_white}};
    for (const auto& [name, r] : all)
        if (std::strcmp(name, element) == 0) return *r;
    return m_white;
}

void lbl_ctlWarning::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int w = width() * kTpp, h = height() * kTpp;
    // The space that icon, gap and header need together. At this width or less the horizontal
    // layout stays as it was.
    const std::int32_t g = Nearest(m_image.Width + m_header.Width + 100);
    if (w > g) {
        m_orange.Width = m_white.Width = w;
        m_text.Width = w - 200;
        // Centres icon and header as one group. With a header of 900 twips g is 1240, so a width
        // of 3015 puts the icon at 1508 - 620 = 888 and the header at 1228.
        m_image.Left = Nearest(w / 2.0) - Nearest(g / 2.0);
        m_header.Left = m_image.Left + m_image.Width + 100;
    }
    // Only heights over 100 pixels stretch the lower part; the orange frame keeps its height. At
    // 1800 the white frame becomes 1425 high and the text 1225.
    if (h > 1500) {
        m_white.Height = h - m_orange.Height;
        m_text.Height = m_white.Height - 200;
    }
    Apply();
}

void lbl_ctlWarning::Apply() {
    Put(lbl_WhiteFrame, m_white);
    Put(lbl_WarningText, m_text);
    Put(lbl_OrangeFrame, m_orange);
    Put(img_Warning, m_image);
    Put(lbl_WarningHeader, m_header);
}

// ---- lbl_ctlInfoText ----

lbl_ctlInfoText::lbl_ctlInfoText(QWidget* parent) : QWidget(parent) {
    setObjectName("lbl_ctlInfoText");
    m_text = Child(this, "lblText");
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Base));
    setPalette(p);
    // The text has no size until the first resizeEvent; only its offset is fixed here.
    m_textBox = {50, 50, 0, 0, true};
    s_ApplyInfoText();
}

void lbl_ctlInfoText::setCaption(const QString& caption) {
    m_caption = caption;
    s_ApplyInfoText();
}

void lbl_ctlInfoText::setBorderWidth(std::int32_t pixels) {
    m_borderWidth = pixels;
    s_ApplyInfoText();
}

// Sets both fields directly and applies them once, where the setters would apply twice.
void lbl_ctlInfoText::ReadProperties(const hv::widgetpack::PropertyBag& bag) {
    m_caption = bag.ReadProperty("Caption", "Label").toString();
    m_borderWidth = bag.ReadProperty("BorderWidth", 1).toInt();
    s_ApplyInfoText();
}

void lbl_ctlInfoText::WriteProperties(hv::widgetpack::PropertyBag& bag) const {
    bag.WriteProperty("Caption", m_caption, "Label");
    bag.WriteProperty("BorderWidth", m_borderWidth, 1);
}

void lbl_ctlInfoText::s_ApplyInfoText() {
    m_text->setText(m_caption);
    // m_borderWidth keeps the number asked for, which WriteProperties saves, while m_framePixels
    // is the width painted. They differ for 0 or less, which paints no frame, and above 32767,
    // where the last width remains.
    if (m_borderWidth > 0) {
        // The frame's width is a 16-bit number: a wider one fails and leaves the frame.
        if (m_borderWidth <= std::numeric_limits<std::int16_t>::max())
            m_framePixels = m_borderWidth;
    } else {
        m_framePixels = 0;
    }
    update();
}

void lbl_ctlInfoText::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int w = width() * kTpp, h = height() * kTpp;
    m_frame = {0, 0, w - 1, h - 1, true};
    // Both directions are checked apart, so a wide but flat control still gets its new text width.
    // At 200 pixels the frame is 2999 twips wide and the text 2899; at 10 pixels (149) the old
    // width stays.
    if (m_frame.Width > 150) {
        m_textBox.Left = 50;
        m_textBox.Width = m_frame.Width - 100;
    }
    if (m_frame.Height > 150) {
        m_textBox.Top = 50;
        m_textBox.Height = m_frame.Height - 100;
    }
    Put(m_text, m_textBox);
}

void lbl_ctlInfoText::paintEvent(QPaintEvent*) {
    if (m_framePixels <= 0) return;
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::WindowText), m_framePixels));
    // A pen paints half its width to either side of the path, so the path moves in by that half: a
    // frame of 4 pixels runs 2 pixels inside the edge and is not clipped.
    const double half = m_framePixels / 2.0;
    p.drawRect(QRectF(half, half, m_frame.Width / double(kTpp) - m_framePixels,
                      m_frame.Height / double(kTpp) - m_framePixels));
}

}  // namespace gdx::pages
