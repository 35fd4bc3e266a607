/*
 * Holds the division as one fraction and derives the geometry from it. The setters for direction,
 * percent and controls, like a resize, end in Layout, which works out twips rectangles for both
 * controls and the bar, records the bar's place and emits Resize. The bar is a plain child widget
 * whose mouse events arrive through eventFilter: a press recolours it, a move with the left button
 * goes to Drag, which shifts the bar and updates the fraction, and the release calls Layout so
 * that the controls follow. The property bag stores the rounded percent, not the fraction.
 */
#include "controls/splitbar/splitter.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QResizeEvent>

#include "controls/widgetpack/controlkit.h"
#include "platform/forms/vb.h"

namespace hv::splitbar {
namespace {

using widgetpack::kTwipsPerPixel;

// OLE system colours of the bar: at rest and while it is dragged.
constexpr int kButtonFace = widgetpack::kButtonFace;
// The high bit marks an OLE system colour index instead of an RGB value. It does not fit a
// positive int, hence the cast from unsigned.
constexpr int kAppWorkspace = static_cast<int>(0x8000000Cu);

// The fraction is kept off the very edges by a drag, so both controls keep some extent.
constexpr float kMinDragFraction = 0.001f;
constexpr float kMaxDragFraction = 0.999f;

// These names are the stored format: a bag saved under an old name would no longer be found after
// a rename.
constexpr char kKeyHorizontalSplit[] = "HorizontalSplit";
constexpr char kKeySplitPercent[] = "SplitPercent";
constexpr char kKeySplitWidth[] = "SplitWidth";

// The version texts shown by the about box.
constexpr char kCompanyName[] = "Brindsel Controls";
constexpr char kComments[] = "Splitter control for dividing a window between two panes.";
constexpr char kFileDescription[] = "splitbar splitter control";
constexpr char kLegalCopyright[] = " Brindsel Controls. All rights reserved.";

float ToTwips(double pixels) {
    // Takes a double because pointer positions can carry parts of a pixel.
    return static_cast<float>(pixels * kTwipsPerPixel);
}

// A byte key of the bag; nothing when the value does not convert or does not fit a byte.
std::optional<uchar> ReadByte(const widgetpack::PropertyBag& bag, const char* key, uchar def) {
    widgetpack::BagReader reader{bag};
    const std::int32_t value = reader.Long(key, def);
    // The range is checked before the cast, which would otherwise turn 300 into 44.
    if (reader.error || value < 0 || value > 255) return std::nullopt;
    return static_cast<uchar>(value);
}

}  // namespace

Splitter::Splitter(QWidget* parent) : QWidget(parent), m_bar(new QWidget(this)) {
    m_bar->setObjectName(QStringLiteral("SplitterBar"));
    m_bar->setAutoFillBackground(true);
    // The bar has no class of its own, so without this filter its mouse events would never reach
    // Drag.
    m_bar->installEventFilter(this);
    SetBarColour(kButtonFace);
    m_bar->setCursor(Qt::SizeHorCursor);
}

void Splitter::AboutBox() {
    widgetpack::ShowMessageBox(this, QStringLiteral("About Brindsel Controls"), AboutText(),
                               QMessageBox::NoIcon);
}

void Splitter::setHorizontalSplit(bool horizontal) {
    m_horizontal = horizontal;
    m_bar->setCursor(horizontal ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    Layout();
}

void Splitter::setControl1(QWidget* control) {
    SetControl(m_control1, control);
}

void Splitter::setControl2(QWidget* control) {
    SetControl(m_control2, control);
}

void Splitter::SetControl(QPointer<QWidget>& slot, QWidget* control) {
    // The control that leaves the slot is neither hidden nor deleted; it just stops being laid
    // out. Null empties the slot.
    slot = control;
    // A control handed over from elsewhere is shown inside the splitter, under the bar.
    if (control && control->parentWidget() != this) {
        // Qt hides a widget when its parent changes, so show has to follow setParent.
        control->setParent(this);
        control->show();
    }
    // Also needed for a control that was a child already: one created after the bar lies above it
    // and could cover it.
    if (control) m_bar->raise();
    Layout();
}

uchar Splitter::SplitPercent() const {
    // A fraction of 0.125 gives 12.5 and reads as 12. Puts reach at most 2.55 and drags stay below
    // 1, so the result fits a byte.
    return static_cast<uchar>(forms::RoundHalfEven(static_cast<double>(m_fraction * 100.0f)));
}

void Splitter::setSplitPercent(uchar percent) {
    m_fraction = static_cast<float>(percent) / 100.0f;
    Layout();
}

void Splitter::ReadProperties(const widgetpack::PropertyBag& bag) {
    {
        // This reader lives in its own scope and ReadByte makes a new one per call, so an error on
        // one key does not block the next.
        widgetpack::BagReader reader{bag};
        const bool horizontal = reader.Bool(kKeyHorizontalSplit, kDefaultHorizontalSplit);
        if (!reader.error) setHorizontalSplit(horizontal);
    }
    if (auto percent = ReadByte(bag, kKeySplitPercent, kDefaultSplitPercent))
        setSplitPercent(*percent);
    // Read last, and its setter does not lay out: the loaded thickness shows from the next layout
    // on.
    if (auto width = ReadByte(bag, kKeySplitWidth, kDefaultSplitWidth)) setSplitWidth(*width);
}

void Splitter::WriteProperties(widgetpack::PropertyBag& bag) const {
    if (m_horizontal != kDefaultHorizontalSplit)
        bag.WriteProperty(kKeyHorizontalSplit, widgetpack::BagBool(m_horizontal),
                          widgetpack::BagBool(kDefaultHorizontalSplit));
    // The rounded percent is compared, so a bar dragged to 0.502 counts as 50 and is not stored.
    if (const uchar percent = SplitPercent(); percent != kDefaultSplitPercent)
        bag.WriteProperty(kKeySplitPercent, QVariant::fromValue(percent),
                          QVariant::fromValue(kDefaultSplitPercent));
    if (m_splitWidth != kDefaultSplitWidth)
        bag.WriteProperty(kKeySplitWidth, QVariant::fromValue(m_splitWidth),
                          QVariant::fromValue(kDefaultSplitWidth));
}

void Splitter::MoveTwips(QWidget* w, float left, float top, float width, float height) {
    if (!w || width < 0 || height < 0) return;
    w->setGeometry(widgetpack::Px(left), widgetpack::Px(top), widgetpack::Px(width),
                   widgetpack::Px(height));
}

void Splitter::Layout() {
    // With 100 pixels (1500 twips), the default bar of 80 and a fraction of 0.25, the free 1420
    // twips split into 355 and 1065, and the second control starts at 435.
    const float w = ToTwips(width()), h = ToTwips(height());
    const float bar = m_splitWidth;
    if (m_horizontal) {
        const float h1 = (h - bar) * m_fraction, h2 = (h - bar) * (1.0f - m_fraction);
        MoveTwips(m_control1, 0, 0, w, h1);
        MoveTwips(m_control2, 0, h1 + bar, w, h2);
        m_barLeft = 0, m_barTop = h1;
        MoveTwips(m_bar, 0, h1, w, bar);
    } else {
        const float w1 = (w - bar) * m_fraction, w2 = (w - bar) * (1.0f - m_fraction);
        MoveTwips(m_control1, 0, 0, w1, h);
        MoveTwips(m_control2, w1 + bar, 0, w2, h);
        // Recorded unrounded as the starting point of the next drag.
        m_barLeft = w1, m_barTop = 0;
        MoveTwips(m_bar, w1, 0, bar, h);
    }
    if (m_control1) m_control1->update();
    if (m_control2) m_control2->update();
    emit Resize();
}

void Splitter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void Splitter::SetBarColour(int oleColour) {
    QPalette palette = m_bar->palette();
    palette.setColor(QPalette::Window, widgetpack::OleColor(oleColour, palette));
    m_bar->setPalette(palette);
}

// The far edge of the bar comes to lie under the pointer; only the bar moves until the button
// is released.
void Splitter::Drag(float x, float y) {
    const float bar = m_splitWidth;
    const float extent = ToTwips(m_horizontal ? height() : width());
    if (m_horizontal) {
        // The pointer position is relative to the bar, so the bar's own place is added first: a
        // bar at 1000 with the pointer 200 into it and a thickness of 80 moves to 1120.
        m_barTop = m_barTop + y - bar;
        if (extent > 0) m_fraction = m_barTop / extent;
    } else {
        m_barLeft = m_barLeft + x - bar;
        if (extent > 0) m_fraction = m_barLeft / extent;
    }
    m_bar->move(widgetpack::Px(m_barLeft), widgetpack::Px(m_barTop));
    // Only the fraction is limited. The bar itself can follow the pointer past an edge until the
    // release lays it out again.
    m_fraction = std::clamp(m_fraction, kMinDragFraction, kMaxDragFraction);
}

bool Splitter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_bar) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            SetBarColour(kAppWorkspace);
            m_bar->raise();
            return true;
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // An equality, not a flag test: with a second button held as well, the move does not
            // drag.
            if (mouse->buttons() == Qt::LeftButton)
                Drag(ToTwips(mouse->position().x()), ToTwips(mouse->position().y()));
            return true;
        }
        case QEvent::MouseButtonRelease:
            SetBarColour(kButtonFace);
            Layout();
            return true;
        default:
            // Everything else, such as painting, goes on to the bar.
            return false;
    }
}

QString AboutText() {
    QString text = QString::fromLatin1(kCompanyName) + "\r\n\r\n" + kComments + "\r\n\r\n" +
                   kFileDescription + "\r\n\r\n" + QChar(0xA9) + kLegalCopyright + "\r\n";
    // The comments text itself ends in a full stop, so three line breaks follow it instead of two.
    return text.replace(QLatin1Char('.'), QStringLiteral(".\r\n"));
}

}  // namespace hv::splitbar
