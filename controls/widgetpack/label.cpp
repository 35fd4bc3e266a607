/*
 * Shows one text value in a QLabel and keeps the status icon just to its right. Text set as
 * DeviceValue or as LabelCaption goes through SetCaption, which resizes the label and signals a
 * change only when the text differs. Loading fills the members directly, and LoadRefresh brings
 * style, enabled state and icon position in line with them. Mouse input on the label passes
 * through the event filter, which turns it into the control's own signals.
 */
#include "controls/widgetpack/label.h"

#include <QMouseEvent>

namespace hv::widgetpack {

ctx_GDXLabel::ctx_GDXLabel(QWidget* parent)
    : ctx_BoundFrame(QStringLiteral("ctx_GDXLabel"), parent) {
    // The label must exist before the calls below, because the frame registration and s_Layout use
    // the pointer. The widget parent owns it.
    lbl_Label = new QLabel(QStringLiteral("Label"), this);
    lbl_Label->setObjectName(QStringLiteral("lbl_Label"));
    lbl_Label->adjustSize();
    lbl_Label->installEventFilter(this);
    SetMainControl(lbl_Label);
    m_BackColorInner = lbl_Label;
    // The table takes the addresses of the text members, so these must live as long as the
    // control.
    SetMessageTable({{"MSG_CFAIL", &m_MsgCfail},
                     {"MSG_DEVICETAGNOTFOUND", &m_MsgDeviceTagNotFound},
                     {"MSG_DATANOTAVAILABLE", &m_MsgDataNotAvailable},
                     {"MSG_DEFAULT", &m_MsgDefault}});
    SetHintFollowsContent();
    SetDesignedSize(QSize(Px(1800), Px(285)));
    s_Layout();
}

// The order matters at the end: the empty device value also empties the caption, so the caption
// "Label" is set afterwards.
void ctx_GDXLabel::InitProperties() {
    setCFail(false);
    setDeviceValue({});
    setWaitingForData(false);
    setDataNotAvailable(false);
    InitBindingProperties();
    setMsgCfail(default_msg::Cfail());
    setMsgDataNotAvailable(default_msg::DataNotAvailable());
    setMsgDeviceTagNotFound(default_msg::DeviceTagNotFound());
    setMsgDefault({});
    setIconEnable(true);
    InitClosingProperties();
    setLabelCaption(QStringLiteral("Label"));
    setLabelFontItalic(false);
}

void ctx_GDXLabel::SetCaption(const QString& text) {
    if (lbl_Label->text() == text) return;
    lbl_Label->setText(text);
    lbl_Label->adjustSize();
    updateGeometry();
    emit labelChange();
}

// The value is stored and announced even when the caption already shows the same text; only
// labelChange depends on a difference.
void ctx_GDXLabel::setDeviceValue(const QString& v) {
    m_DeviceValue = v;
    Announce("DeviceValue");
    SetCaption(v);  // the icon stays where it is until the next layout
}

void ctx_GDXLabel::setLabelCaption(const QString& v) {
    SetCaption(v);
    Announce("LabelCaption");
    s_Layout();
}

// No member holds the italic flag. The label's font is the only store, and LabelFontItalic and
// WriteKeys read it back from there.
void ctx_GDXLabel::setLabelFontItalic(bool v) {
    QFont f = lbl_Label->font();
    f.setItalic(v);
    lbl_Label->setFont(f);
}

// s_SetCFailStyle also sets bold, so a value set by the host lasts only until the failure style is
// next applied. Bold is not persisted.
void ctx_GDXLabel::setLabelFontBold(bool v) {
    QFont f = lbl_Label->font();
    f.setBold(v);
    lbl_Label->setFont(f);
}

// Bold text is usually wider, so the font is set before adjustSize, and the icon is moved only
// once the new width is known.
void ctx_GDXLabel::s_SetCFailStyle() {
    QPalette p = lbl_Label->palette();
    p.setColor(QPalette::WindowText, OleColor(m_CFail ? kRed : kButtonText, palette()));
    lbl_Label->setPalette(p);
    setLabelFontBold(m_CFail);
    lbl_Label->adjustSize();
    s_Layout();
}

void ctx_GDXLabel::s_Layout() {
    // Positions are computed in twips and converted back to pixels. A label at x 0 that is 600
    // twips wide puts the icon at 700; its vertical position is kept.
    const int left = Twips(lbl_Label->x()) + Twips(lbl_Label->width()) + 100;
    img_State->move(Px(left), img_State->y());
    updateGeometry();
}

void ctx_GDXLabel::ReadKeys(BagReader& r) {
    m_CFail = r.Bool("CFail", false);
    m_WaitingForData = r.Bool("WaitingForData", false);
    m_DeviceValue = r.String("DeviceValue");
    m_DataNotAvailable = r.Bool("DataNotAvailable", false);
    ReadBindingKeys(r);
    m_MsgCfail = r.String("MsgCfail", default_msg::Cfail());
    m_MsgDataNotAvailable = r.String("MsgDataNotAvailable", default_msg::DataNotAvailable());
    m_MsgDeviceTagNotFound = r.String("MsgDeviceTagNotFound", default_msg::DeviceTagNotFound());
    m_MsgDefault = r.String("MsgDefault");
    m_IconEnable = r.Bool("IconEnable", true);
    ReadClosingKeys(r);
    // The caption has its own key because setLabelCaption can make it differ from DeviceValue; on
    // loading, the stored caption is the one shown.
    const QString caption = r.String("LabelCaption", QStringLiteral("Label"));
    const bool italic = r.Bool("LabelFontItalic", false);
    SetCaption(caption);
    setLabelFontItalic(italic);
}

// Each default equals the one ReadKeys uses for the same key. Change them in pairs, or a missing
// key loads as something other than the default assumed here.
void ctx_GDXLabel::WriteKeys(BagWriter& w) const {
    w.Bool("CFail", m_CFail, false);
    w.Bool("WaitingForData", m_WaitingForData, false);
    w.String("DeviceValue", m_DeviceValue);
    w.Bool("DataNotAvailable", m_DataNotAvailable, false);
    WriteBindingKeys(w);
    w.String("MsgCfail", m_MsgCfail, default_msg::Cfail());
    w.String("MsgDataNotAvailable", m_MsgDataNotAvailable, default_msg::DataNotAvailable());
    w.String("MsgDeviceTagNotFound", m_MsgDeviceTagNotFound, default_msg::DeviceTagNotFound());
    w.String("MsgDefault", m_MsgDefault);
    w.Bool("IconEnable", m_IconEnable, true);
    WriteClosingKeys(w);
    w.String("LabelCaption", lbl_Label->text(), QStringLiteral("Label"));
    w.Bool("LabelFontItalic", LabelFontItalic(), false);
}

void ctx_GDXLabel::LoadRefresh() {
    s_SetCFailStyle();
    s_UpdateEnabledState();
    s_Layout();
}

bool ctx_GDXLabel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lbl_Label) {
        const QEvent::Type t = event->type();
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease ||
            t == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(event);
            // For a move event Qt reports no single causing button, so the set of held buttons is
            // used instead.
            const short button =
                t == QEvent::MouseMove ? MouseButton(me->buttons()) : MouseButton(me->button());
            const short shift = ShiftMask(me->modifiers());
            const auto x = static_cast<float>(Twips(me->position().x()));
            const auto y = static_cast<float>(Twips(me->position().y()));
            if (t == QEvent::MouseButtonPress) emit labelMouseDown(button, shift, x, y);
            if (t == QEvent::MouseMove) emit labelMouseMove(button, shift, x, y);
            if (t == QEvent::MouseButtonRelease) {
                emit labelMouseUp(button, shift, x, y);
                // The click follows the mouse-up signal. A left double click arrives in Qt as
                // press, release, double click, release, so it gives one labelMouseDown, two
                // labelMouseUp, two labelClick and one labelDblClick.
                if (me->button() == Qt::LeftButton) emit labelClick();
            }
        } else if (t == QEvent::MouseButtonDblClick) {
            emit labelDblClick();
        }
    }
    // The signals above consume nothing; the base class alone decides whether the event stops
    // here.
    return ctx_BoundFrame::eventFilter(watched, event);
}

}  // namespace hv::widgetpack
