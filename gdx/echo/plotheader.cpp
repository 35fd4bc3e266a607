/*
 * Places the child widgets of a group heading and of a plot header by hand, with offsets in twips
 * turned into pixels. In both classes a caption setter stores the text and lays the children out
 * again, and a resize runs the same layout. Each layout sets the control's own height, which can
 * bring on a further resize, so the height is set only when it differs.
 */
#include "gdx/echo/plotheader.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLayout>

#include "gdx/core/ui/windowstate.h"

namespace gdx::echo {

namespace {

// Positions are kept in twips, as the layout rules give them.
struct Twips {
    explicit Twips(const QWidget* w) : tpp(TwipsPerPixel(w)) {}
    // Rounds to the nearest pixel: at 15 twips per pixel, 50 twips are 3.33 and give 3, and 100
    // are 6.67 and give 7.
    int Px(double twips) const { return int(twips / tpp + 0.5); }
    double Tw(int px) const { return px * tpp; }
    double tpp;
};

QFrame* Line(QWidget* parent, const char* name, QFrame::Shadow shadow) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(shadow);
    f->setFixedHeight(1);
    return f;
}

}  // namespace

lbl_ctlLineLabel::lbl_ctlLineLabel(QWidget* parent) : QWidget(parent) {
    setObjectName("lbl_ctlLineLabel");
    LineUpper = Line(this, "LineUpper", QFrame::Sunken);
    LineLower = Line(this, "LineLower", QFrame::Raised);
    lblText = new QLabel(this);
    lblText->setObjectName("lblText");
    lblText->setAutoFillBackground(true);
    setFixedHeight(QFontMetrics(font()).height());
    LayOutCaption();
}

void lbl_ctlLineLabel::SetCaption(const QString& caption) {
    m_caption = caption;
    LayOutCaption();
}

void lbl_ctlLineLabel::LayOutCaption() {
    // The trailing space widens the label, whose filled background covers the lines behind it, so
    // a gap stays between caption and line. An empty caption hides the label and the lines run the
    // full width.
    const QString shown = m_caption + " ";
    lblText->setText(shown);
    lblText->setGeometry(0, 0, QFontMetrics(font()).horizontalAdvance(shown), height());
    lblText->setVisible(!m_caption.isEmpty());
    lblText->raise();
}

void lbl_ctlLineLabel::resizeEvent(QResizeEvent*) {
    const Twips t(this);
    const int textHeight = QFontMetrics(font()).height();
    if (height() != textHeight) setFixedHeight(textHeight);
    // With text 16 pixels high at 15 twips per pixel, h is 120, which puts the lines at pixels 9
    // and 10, one directly below the other.
    const double h = double(int(t.Tw(textHeight) / 2));
    LineUpper->setGeometry(0, t.Px(h + 10), width(), 1);
    LineLower->setGeometry(0, t.Px(h + 25), width(), 1);
    LayOutCaption();
}

lbl_ctlPlotHeader::lbl_ctlPlotHeader(QWidget* parent) : QWidget(parent) {
    setObjectName("lbl_ctlPlotHeader");
    // Created before the labels, so it lies beneath them in the stacking order.
    shpFrame = new QFrame(this);
    shpFrame->setObjectName("shpFrame");
    shpFrame->setFrameShape(QFrame::Box);
    const auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        return l;
    };
    lblDevice = label("lblDevice");
    lblTime = label("lblTime");
    lblDescription = label("lblDescription");
    setMinimumWidth(1);
    RefreshCaptions();
}

void lbl_ctlPlotHeader::SetCaptionDevice(const QString& text) {
    m_device = text;
    RefreshCaptions();
}

void lbl_ctlPlotHeader::SetCaptionTime(const QString& text) {
    m_time = text;
    RefreshCaptions();
}

void lbl_ctlPlotHeader::SetCaptionDescription(const QString& text) {
    m_description = text;
    RefreshCaptions();
}

// Device and time get their text widths here because LayOut reads them to place the time. The
// description goes back to its full text, which LayOut then shortens if needed.
void lbl_ctlPlotHeader::RefreshCaptions() {
    const QFontMetrics fm(font());
    lblDevice->setText(m_device);
    lblDevice->resize(fm.horizontalAdvance(m_device), fm.height());
    lblTime->setText(m_time);
    lblTime->resize(fm.horizontalAdvance(m_time), fm.height());
    lblDescription->setText(m_description);
    lblDescription->setVisible(!m_description.isEmpty());
    LayOut();
}

void lbl_ctlPlotHeader::resizeEvent(QResizeEvent*) {
    LayOut();
}

void lbl_ctlPlotHeader::LayOut() {
    const Twips t(this);
    const QFontMetrics fm(font());
    const double w = t.Tw(width());
    const double frameWidth = w <= 150 ? 150 : w - 1;
    lblDevice->move(t.Px(50), t.Px(50));
    // On a plot too narrow for both on one line the time goes below the device, not over it.
    const int timeLeft = t.Px(frameWidth - t.Tw(lblTime->width()) - 100);
    // At 300 pixels wide and 15 twips per pixel, a time of 60 pixels starts at 233; the device
    // starts at 3 and needs a gap of 7, so it shares the line up to a width of 223.
    const bool apart = m_device.isEmpty() || m_time.isEmpty() ||
                       lblDevice->x() + lblDevice->width() + t.Px(100) <= timeLeft;
    if (apart)
        lblTime->move(timeLeft, t.Px(50));
    else
        lblTime->move(t.Px(50), lblDevice->y() + lblDevice->height());
    const int descTop =
        apart ? lblDevice->y() + lblDevice->height() : lblTime->y() + lblTime->height();
    lblDescription->setGeometry(t.Px(50), descTop, std::max(0, t.Px(frameWidth - 100)),
                                fm.height());
    int h;
    // The height comes from the stored description, so an empty one takes no line. The margin is
    // at least 1 pixel, since 5 twips can round to 0.
    if (!m_description.isEmpty()) {
        h = descTop + lblDescription->height() + std::max(1, t.Px(5));
        if (w > 100) {
            const double r =
                double(lblDescription->width()) / std::max(1, fm.horizontalAdvance(m_description));
            if (r >= 1) {
                if (lblDescription->text() != m_description) lblDescription->setText(m_description);
                if (!lblDescription->toolTip().isEmpty()) lblDescription->setToolTip(QString());
            } else {
                // Estimates how many characters fit from their average width: 400 pixels for a 500
                // pixel text of 50 characters gives n = 40, so 34 characters and the dots are
                // shown. At 13 or fewer the label's text is left alone and the tooltip carries the
                // whole.
                const int n = int(r * m_description.size());
                if (n > 13) lblDescription->setText(m_description.left(n - 6) + "...");
                if (lblDescription->toolTip() != m_description)
                    lblDescription->setToolTip(m_description);
            }
        }
    } else {
        h = descTop + std::max(1, t.Px(5));
    }
    if (height() != h) {
        setFixedHeight(h);
        // The plot below moves at once, not at the next pass of the event loop.
        if (parentWidget() && parentWidget()->layout()) parentWidget()->layout()->activate();
    }
    shpFrame->setGeometry(0, 0, t.Px(frameWidth), h - 1 > 0 ? h - 1 : 1);
}

}  // namespace gdx::echo
