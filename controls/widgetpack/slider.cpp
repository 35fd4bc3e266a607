/*
 * Carries a value between the device's unit (m_Device, m_Output), the output unit (m_RefPosition
 * and the limits) and the slider's whole positions. Values from the device or from code go through
 * Place and are then stored unrounded in m_Output, while a user's move arrives by valueChanged in
 * OnScaleChange, which derives m_Output from the position. Place sets off OnScaleChange too, and
 * m_Placing tells the two apart when the slider is locked. ReadKeys fills the fields without the
 * setters, and LoadRefresh brings the slider's range and the captions in line with them.
 */
#include "controls/widgetpack/slider.h"

#include <QMouseEvent>

#include <algorithm>
#include <climits>

#include "platform/forms/vb.h"

namespace hv::widgetpack {
namespace {

constexpr int kHeight = 770;  // twips, whatever the host asks for
constexpr int kLabelTop = 515, kLabelHeight = 195;

// A scaled number as a whole position; the scale cannot go beyond 32 bits.
int Position(double v) {
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. NaN is taken out before the
    // clamp, which would pass it on to the cast; infinities end at the limits of int.
    const double r = forms::RoundHalfEven(v);
    if (std::isnan(r)) return 0;
    return static_cast<int>(std::clamp(r, double(INT_MIN), double(INT_MAX)));
}

// A limit that is infinite or NaN shows as an empty caption.
QString NumberText(double v) {
    return std::isfinite(v) ? GeneralNumberText(v) : QString();
}

using LabelSignal = void (ctx_GDXSlider::*)();
using LabelMove = void (ctx_GDXSlider::*)(short, short, float, float);
// Ties one caption to its signals, so that SetCaption and eventFilter can serve all six labels by
// index.
struct LabelEvents {
    const char* name;
    LabelSignal change, click, dblClick;
    LabelMove move;
};
// In the order of the Label enumeration.
const LabelEvents kLabels[6] = {
    {"lbl_MinPrefix", &ctx_GDXSlider::LabelMinPrefixChange, &ctx_GDXSlider::LabelMinPrefixClick,
     &ctx_GDXSlider::LabelMinPrefixDblClick, &ctx_GDXSlider::LabelMinPrefixMouseMove},
    {"lbl_MinValue", &ctx_GDXSlider::LabelMinValueChange, &ctx_GDXSlider::LabelMinValueClick,
     &ctx_GDXSlider::LabelMinValueDblClick, &ctx_GDXSlider::LabelMinValueMouseMove},
    {"lbl_MinUnit", &ctx_GDXSlider::LabelMinUnitChange, &ctx_GDXSlider::LabelMinUnitClick,
     &ctx_GDXSlider::LabelMinUnitDblClick, &ctx_GDXSlider::LabelMinUnitMouseMove},
    {"lbl_MaxPrefix", &ctx_GDXSlider::LabelMaxPrefixChange, &ctx_GDXSlider::LabelMaxPrefixClick,
     &ctx_GDXSlider::LabelMaxPrefixDblClick, &ctx_GDXSlider::LabelMaxPrefixMouseMove},
    {"lbl_MaxValue", &ctx_GDXSlider::LabelMaxValueChange, &ctx_GDXSlider::LabelMaxValueClick,
     &ctx_GDXSlider::LabelMaxValueDblClick, &ctx_GDXSlider::LabelMaxValueMouseMove},
    {"lbl_MaxUnit", &ctx_GDXSlider::LabelMaxUnitChange, &ctx_GDXSlider::LabelMaxUnitClick,
     &ctx_GDXSlider::LabelMaxUnitDblClick, &ctx_GDXSlider::LabelMaxUnitMouseMove},
};

}  // namespace

ctx_GDXSlider::ctx_GDXSlider(QWidget* parent)
    : ctx_NumericFrame(QStringLiteral("ctx_GDXSlider"), parent) {
    sld_Slider = new QSlider(Qt::Horizontal, this);
    sld_Slider->setObjectName(QStringLiteral("sld_Slider"));
    sld_Slider->setRange(0, 10);
    sld_Slider->setTickPosition(QSlider::TicksBelow);
    sld_Slider->setTickInterval(1);
    sld_Slider->setGeometry(0, 0, Px(2585), Px(450));
    sld_Slider->installEventFilter(this);
    {
        // Its own window colour, so that s_ChangeBackColor of the surface does not reach it.
        QPalette p = sld_Slider->palette();
        // In Qt a colour set on the widget itself counts as its own, even when it is equal, and is
        // no longer taken from the parent.
        p.setColor(QPalette::Window, p.color(QPalette::Window));
        p.setColor(QPalette::Button, p.color(QPalette::Button));
        sld_Slider->setPalette(p);
    }
    const char* captions[6] = {"<", "0", "m/s", ">", "10", "m/s"};
    for (int i = 0; i < 6; ++i) {
        m_labels[i] = new QLabel(QString::fromLatin1(captions[i]), this);
        m_labels[i]->setObjectName(QString::fromLatin1(kLabels[i].name));
        m_labels[i]->adjustSize();
        m_labels[i]->move(0, Px(kLabelTop));
        m_labels[i]->installEventFilter(this);
    }
    img_State->move(img_State->x(), Px(80));
    SetMainControl(sld_Slider);
    SetEditMessageTable(true);
    connect(sld_Slider, &QSlider::valueChanged, this, &ctx_GDXSlider::OnScaleChange);
    // Qt sends actionTriggered before the new value is set, and not for setValue, so sliderScroll
    // comes ahead of sliderChange and Place does not cause it.
    connect(sld_Slider, &QSlider::actionTriggered, this, [this] { emit sliderScroll(); });
    m_MinValue = m_MinParamValue = 0;
    m_MaxValue = m_MaxParamValue = 10;
    m_PreviousOutputUnit = m_OutputUnit;
    setFixedHeight(Px(kHeight));
    SetDesignedSize(QSize(Px(3000), Px(kHeight)));
    s_Layout();
}

void ctx_GDXSlider::InitProperties() {
    setCFail(false);
    setMinValue(0);
    setMaxValue(10);
    InitNumericProperties(2);
    setEnableValues(true);
    setMinPrefix({});
    setMaxPrefix({});
}

void ctx_GDXSlider::s_ChangeBackColor(int color) {
    ctx_NumericFrame::s_ChangeBackColor(color);
    const QColor c = OleColor(color, palette());
    for (QLabel* l : m_labels) {
        QPalette p = l->palette();
        p.setColor(QPalette::Window, c);
        l->setPalette(p);
        // Without this a QLabel does not paint its Window colour.
        l->setAutoFillBackground(true);
    }
}

// ---- own properties -------------------------------------------------------------------------

void ctx_GDXSlider::setDeviceValue(double v) {
    // With m_ScaleFactor 10, writing 3.7 holds 37. setModifiedValue does not multiply: it takes a
    // number that is scaled already.
    m_Device = v * m_ScaleFactor;
    Announce("DeviceValue");
    ApplyDeviceValue();
}

void ctx_GDXSlider::setMinPrefix(const QString& v) {
    SetCaption(kMinPrefix, v);
    Announce("MinPrefix");
    s_Layout();
}

void ctx_GDXSlider::setMaxPrefix(const QString& v) {
    SetCaption(kMaxPrefix, v);
    Announce("MaxPrefix");
    s_Layout();
}

void ctx_GDXSlider::setEnableValues(bool v) {
    m_EnableValues = v;
    Announce("EnableValues");
    s_UpdateLabelVisibility();
}

double ctx_GDXSlider::TickFrequency() const {
    return static_cast<double>(sld_Slider->tickInterval()) / m_ScaleFactor;
}

void ctx_GDXSlider::setTickFrequency(double v) {
    // The interval is a whole number of positions, so a frequency may read back changed: with
    // factor 10, 0.5 gives 5 and reads 0.5, but 0.25 gives 2.5, is rounded to 2 and reads 0.2.
    sld_Slider->setTickInterval(Position(v * m_ScaleFactor));
}

int ctx_GDXSlider::GetNumTicks() const {
    const int interval = sld_Slider->tickInterval();
    if (interval <= 0) return 0;
    // Counts the tick at the minimum and drops an incomplete last interval: 0 to 10 with interval
    // 3 gives 10 / 3 + 1 = 4.
    return (sld_Slider->maximum() - sld_Slider->minimum()) / interval + 1;
}

void ctx_GDXSlider::setScaleFactor(int v) {
    if (v == 0) {
        RefusePropertyValue(this);
        return;
    }
    // Values, limits and the tick interval already held are not multiplied again; from now on they
    // are read back divided by the new factor.
    m_ScaleFactor = v;
}

void ctx_GDXSlider::SetCaption(Label l, const QString& text) {
    // An unchanged text sends no change signal. Callers run s_Layout themselves, as a new text
    // alters the label's width.
    if (lbl(l)->text() == text) return;
    lbl(l)->setText(text);
    lbl(l)->adjustSize();
    const LabelSignal change = kLabels[static_cast<int>(l)].change;
    emit(this->*change)();
}

// ---- value path -----------------------------------------------------------------------------

int ctx_GDXSlider::PositionOf(double deviceScaled) const {
    // Only the position is limited: on a scale from 0 to 100 a value of 120 stands at 100, while
    // the callers still store 120 in m_Output.
    const int p = Position(Convert(deviceScaled, m_DeviceUnit, m_OutputUnit));
    return std::clamp(p, sld_Slider->minimum(), sld_Slider->maximum());
}

void ctx_GDXSlider::Place(int position) {
    // The earlier state is restored, not simply cleared, because a listener to a signal sent from
    // setValue can lead to another Place; the outer one must still count as placing when that
    // returns.
    const bool outer = m_Placing;
    m_Placing = true;
    sld_Slider->setValue(position);
    m_Placing = outer;
}

void ctx_GDXSlider::OnScaleChange(int position) {
    if (m_Locked) {
        // The user's move goes back; what the control places itself stays.
        if (!m_Placing) Place(PositionOf(m_Output));
        return;
    }
    // The reference is rounded in the same way as a position, so a device value of 37.4 shown at
    // 37 does not count as modified.
    m_DataModified = position != Position(m_RefPosition);
    if (m_DataModified) emit DataModifiedSetTrue();
    s_UpdateLockedState();
    m_Output = Convert(position, m_OutputUnit, m_DeviceUnit);
    emit OutputValueChange();
    emit sliderChange();
}

void ctx_GDXSlider::ApplyDeviceValue() {
    TestInvalidValue(m_Device);
    // Needed before Place, since OnScaleChange compares the new position with it.
    m_RefPosition = Convert(m_Device, m_DeviceUnit, m_OutputUnit);
    Place(PositionOf(m_Device));
    // Must follow Place: in an unlocked slider OnScaleChange has just set m_Output from the
    // rounded and limited position. OutputValueChange can therefore be sent twice, the second time
    // with the exact value.
    m_Output = m_Device;
    emit OutputValueChange();
    // A device value outside the range stands at an end, which OnScaleChange takes for a
    // modification: 120 on a scale up to 100 compares 100 with 120. The flag is therefore cleared
    // after Place.
    m_DataModified = false;
    s_UpdateLockedState();
    s_UpdateStateIcon();
}

// Takes a scaled value in the device's unit. m_DataModified is left to OnScaleChange, which sets
// it if the position moves and the slider is not locked; the exact value is stored after that, so
// its fraction is kept.
void ctx_GDXSlider::setModifiedValue(double v) {
    TestInvalidValue(v);
    Place(PositionOf(v));
    m_Output = v;
    emit OutputValueChange();
    s_UpdateLockedState();
    s_UpdateStateIcon();
}

void ctx_GDXSlider::UndoEdit() {
    if (!m_DataModified) return;
    // m_DataModified is not cleared here directly: the move back to the reference runs
    // OnScaleChange, which finds the positions equal.
    Place(Position(m_RefPosition));
    m_Output = m_Device;
    emit OutputValueChange();
}

void ctx_GDXSlider::s_UpdateOutputValue() {
    // The result has the resolution of whole positions, unlike the exact value that
    // ApplyDeviceValue stores.
    m_Output = Convert(sld_Slider->value(), m_OutputUnit, m_DeviceUnit);
    emit OutputValueChange();
}

// Re-expresses what is held in the output unit. m_Device is in the device's unit and needs no
// conversion.
void ctx_GDXSlider::s_ConvertOutputUnit() {
    const int from = m_PreviousOutputUnit, to = m_OutputUnit;
    m_RefPosition = Convert(m_RefPosition, from, to);
    m_SecondNumber = Convert(m_SecondNumber, from, to);
    // Worked out before the limits change, because Qt forces the slider's value into each new
    // range. With a unit 3.6 times smaller, position 50 on a scale up to 100 becomes 180 on one up
    // to 360; read after the change, it could be a value already cut off.
    const int position = Position(Convert(sld_Slider->value(), from, to));
    m_MinParamValue = Convert(m_MinParamValue, from, to);
    m_MaxParamValue = Convert(m_MaxParamValue, from, to);
    // The ends first, so that the scale can take a position of the new range.
    MinLimitChanged();
    MaxLimitChanged();
    Place(position);
    // Stored last, so that the next change converts from the unit the numbers are now in.
    m_PreviousOutputUnit = to;
}

void ctx_GDXSlider::MinLimitChanged() {
    if (std::isfinite(m_MinParamValue)) {
        const bool outer = m_Placing;
        // Qt moves the value into the new range and sends valueChanged. Without the flag a locked
        // slider would take that for a user's move and try to put it back.
        m_Placing = true;
        sld_Slider->setMinimum(Position(m_MinParamValue));
        m_Placing = outer;
    }
    ShowLimitCaptions();
    s_Layout();
}

void ctx_GDXSlider::MaxLimitChanged() {
    // A maximum that is NaN or not above the minimum leaves the scale's end where it was, though
    // the caption still follows the number.
    if (m_MaxParamValue > m_MinParamValue) {
        const bool outer = m_Placing;
        m_Placing = true;
        sld_Slider->setMaximum(Position(m_MaxParamValue));
        m_Placing = outer;
    }
    ShowLimitCaptions();
    s_Layout();
}

void ctx_GDXSlider::ShowLimitCaptions() {
    // Limits are held scaled and shown unscaled: 100 with factor 10 reads 10.
    SetCaption(kMinValue, NumberText(m_MinParamValue / m_ScaleFactor));
    SetCaption(kMaxValue, NumberText(m_MaxParamValue / m_ScaleFactor));
}

void ctx_GDXSlider::ShowUnitCaption(const QString& caption) {
    SetCaption(kMinUnit, caption);
    SetCaption(kMaxUnit, caption);
    s_Layout();
}

// ---- state ----------------------------------------------------------------------------------

void ctx_GDXSlider::s_UpdateLockedState() {
    m_Locked = m_CFail || m_ReadOnly || m_RegisterType == InputRegister;
}

QString ctx_GDXSlider::DataChangedText() const {
    return m_MsgDataChanged + QStringLiteral(" : ") + GeneralNumberText(m_SecondNumber) +
           QStringLiteral(" , ") + GeneralNumberText(m_RefPosition);
}

void ctx_GDXSlider::s_UpdateSupportVisibility() {
    if (m_DeviceTypeNotSupported || m_DeviceVerNotSupported) {
        sld_Slider->hide();
        for (QLabel* l : m_labels) l->hide();
        img_State->hide();
        return;
    }
    // This path only shows widgets. A number or unit that is switched off is left as it is;
    // s_UpdateLabelVisibility is what hides it.
    sld_Slider->show();
    lbl(kMinPrefix)->show();
    lbl(kMaxPrefix)->show();
    if (m_UnitEnable) {
        lbl(kMinUnit)->show();
        lbl(kMaxUnit)->show();
    }
    if (m_EnableValues) {
        lbl(kMinValue)->show();
        lbl(kMaxValue)->show();
    }
}

void ctx_GDXSlider::s_UpdateLabelVisibility() {
    // Without this test, switching the numbers or units on would bring captions back under a
    // hidden scale.
    const bool supported = !m_DeviceTypeNotSupported && !m_DeviceVerNotSupported;
    for (Label l : {kMinUnit, kMaxUnit}) lbl(l)->setVisible(m_UnitEnable && supported);
    for (Label l : {kMinValue, kMaxValue}) lbl(l)->setVisible(m_EnableValues && supported);
}

void ctx_GDXSlider::s_UpdateEnabledState() {
    const bool enabled = !m_WaitingForData && !m_DeviceTagNotFound && m_EnableControl;
    sld_Slider->setEnabled(enabled);
    for (QLabel* l : m_labels) l->setEnabled(enabled);
    // While data is awaited the icon is greyed. If the control is disabled for another reason, the
    // icon keeps its present state.
    if (m_WaitingForData)
        img_State->setEnabled(false);
    else if (enabled)
        img_State->setEnabled(true);
}

// ---- layout ---------------------------------------------------------------------------------

void ctx_GDXSlider::s_Layout() {
    // m_labels starts as nulls and this label is made last, so once it is set the other child
    // pointers can be used too.
    if (!m_labels[kMaxUnit]) return;  // a resize during construction
    const int w = Twips(width());
    // The two cases meet at 700, where 700 - 415 = 285, so the scale never gets narrower than
    // that.
    const int scaleWidth = w < 700 ? 285 : w - 415;
    sld_Slider->resize(Px(scaleWidth), sld_Slider->height());
    img_State->move(Px(Twips(sld_Slider->x()) + scaleWidth + 100), img_State->y());

    auto wd = [&](Label l) { return Twips(lbl(l)->width()); };
    int left[6];
    left[kMinPrefix] = 20;
    left[kMinValue] = left[kMinPrefix] + wd(kMinPrefix) + 20;
    left[kMinUnit] = left[kMinValue] + wd(kMinValue) + 20;
    // The present places are the starting point, because a branch below may set only the prefix.
    left[kMaxPrefix] = Twips(lbl(kMaxPrefix)->x());
    left[kMaxValue] = Twips(lbl(kMaxValue)->x());
    left[kMaxUnit] = Twips(lbl(kMaxUnit)->x());
    // Here e is where the minimum's group ends, gap included. The maximum's number is to be
    // centred under x; p is where its prefix would then begin, and q where it would begin with the
    // group against the right edge.
    const int e = left[kMinUnit] + wd(kMinUnit) + 20;
    const int x = scaleWidth - 150;
    const int h = static_cast<int>(forms::RoundHalfEven(wd(kMaxValue) / 2.0));
    const int p = x - h - wd(kMaxPrefix) - 20;
    const int q = w - wd(kMaxUnit) - 20 - wd(kMaxValue) - 20 - wd(kMaxPrefix);
    bool follow = false;
    // Centred if both sides have room. With w 3000, x is 2435; for a prefix of 100, a number of
    // 200 and a unit of 300, 3000 - 300 - 100 = 2600 lies beyond x, so the number goes to 2335,
    // the prefix to 2215 and the unit to 2555.
    if (e < p && w - wd(kMaxUnit) - wd(kMaxValue) / 2.0f > x) {
        if (m_EnableValues) {
            left[kMaxValue] = x - h;
            left[kMaxPrefix] = left[kMaxValue] - wd(kMaxPrefix) - 20;
            left[kMaxUnit] = left[kMaxValue] + wd(kMaxValue) + 20;
        } else {
            left[kMaxPrefix] = w - wd(kMaxPrefix) - 20;
        }
    } else if (e < p && e < q) {
        // The unit would pass the right edge, so the group is built from that edge leftwards. With
        // a unit of 500 in the same example it starts at 2480, the number at 2260 and the prefix
        // at 2140.
        left[kMaxUnit] = w - wd(kMaxUnit) - 20;
        left[kMaxValue] = left[kMaxUnit] - wd(kMaxValue) - 20;
        left[kMaxPrefix] =
            m_EnableValues ? left[kMaxValue] - wd(kMaxPrefix) - 20 : w - wd(kMaxPrefix) - 20;
    } else {
        follow = true;
    }
    if (follow) {
        // Too little room for either: the maximum's group follows the minimum's directly and may
        // run past the right edge.
        left[kMaxPrefix] = e;
        left[kMaxValue] = left[kMaxPrefix] + wd(kMaxPrefix) + 20;
        left[kMaxUnit] = left[kMaxValue] + wd(kMaxValue) + 20;
    }
    for (int i = 0; i < 6; ++i)
        m_labels[i]->setGeometry(Px(left[i]), Px(kLabelTop), m_labels[i]->width(),
                                 Px(kLabelHeight));
}

// ---- input ----------------------------------------------------------------------------------

bool ctx_GDXSlider::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sld_Slider) {
        // Sent ahead of the forwarding below, so sliderClick comes before sliderMouseUp.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            emit sliderClick();
        // The null stands in the double-click place, as the slider has no such signal.
        static const ForwardedEvents<ctx_GDXSlider> kScale{&ctx_GDXSlider::sliderKeyDown,
                                                           &ctx_GDXSlider::sliderKeyPress,
                                                           &ctx_GDXSlider::sliderKeyUp,
                                                           &ctx_GDXSlider::sliderMouseDown,
                                                           &ctx_GDXSlider::sliderMouseMove,
                                                           &ctx_GDXSlider::sliderMouseUp,
                                                           nullptr,
                                                           &ctx_GDXSlider::sliderGotFocus,
                                                           &ctx_GDXSlider::sliderLostFocus};
        if (ForwardInputEvent(this, kScale, event)) return true;
    }
    for (int i = 0; i < 6; ++i) {
        if (watched != m_labels[i]) continue;
        const LabelEvents& ev = kLabels[i];
        switch (event->type()) {
            case QEvent::MouseButtonRelease: {
                auto* me = static_cast<QMouseEvent*>(event);
                // The right button opens the menu without a click signal. Label events are not
                // consumed: they go on to the base filter.
                if (me->button() == Qt::RightButton)
                    PopupEditMenu(me->globalPosition().toPoint());
                else if (me->button() == Qt::LeftButton)
                    emit(this->*ev.click)();
                break;
            }
            case QEvent::MouseButtonDblClick:
                emit(this->*ev.dblClick)();
                break;
            case QEvent::MouseMove: {
                auto* me = static_cast<QMouseEvent*>(event);
                emit(this->*ev.move)(MouseButton(me->buttons()), ShiftMask(me->modifiers()),
                                     static_cast<float>(Twips(me->position().x())),
                                     static_cast<float>(Twips(me->position().y())));
                break;
            }
            default:
                break;
        }
    }
    return ctx_NumericFrame::eventFilter(watched, event);
}

// ---- persistence ----------------------------------------------------------------------------

void ctx_GDXSlider::ReadKeys(BagReader& r) {
    m_CFail = r.Bool("CFail", false);
    m_MinParamValue = r.Double("MinParamValue", 0);
    m_MaxParamValue = r.Double("MaxParamValue", 10);
    ReadStateKeys(r);
    // The bag holds the scaled numbers that WriteKeys stored, so they go straight into the fields;
    // setDeviceValue would multiply them again.
    m_Device = r.Double("DeviceValue", 0);
    m_Output = r.Double("OutputValue", 0);
    ReadUnitAndTextKeys(r);
    ReadNumericClosingKeys(r, 10);
    m_EnableValues = r.Bool("EnableValues", true);
    lbl(kMinPrefix)->setText(r.String("MinPrefix"));
    lbl(kMaxPrefix)->setText(r.String("MaxPrefix"));
}

void ctx_GDXSlider::WriteKeys(BagWriter& w) const {
    w.Bool("CFail", m_CFail, false);
    w.Double("MinValue", m_MinValue, 0);
    w.Double("MaxValue", m_MaxValue, 10);
    w.Double("MinParamValue", m_MinParamValue, 0);
    w.Double("MaxParamValue", m_MaxParamValue, 10);
    WriteStateKeys(w);
    w.Double("DeviceValue", m_Device, 0);
    w.Double("OutputValue", m_Output, 0);
    WriteUnitAndTextKeys(w);
    WriteNumericClosingKeys(w);
    w.Bool("EnableValues", m_EnableValues, true);
    w.String("MinPrefix", lbl(kMinPrefix)->text());
    w.String("MaxPrefix", lbl(kMaxPrefix)->text());
}

void ctx_GDXSlider::LoadRefresh() {
    // ReadKeys set these texts without SetCaption, so the labels still have their old widths,
    // which s_Layout measures.
    for (Label l : {kMinPrefix, kMaxPrefix}) lbl(l)->adjustSize();
    // The stored ends are in the stored OutputUnit already: they are not re-expressed.
    m_PreviousOutputUnit = m_OutputUnit;
    MinLimitChanged();
    MaxLimitChanged();
    s_UpdateLabelVisibility();
    s_UpdateOutputValue();
    s_ConvertOutputUnit();
    ShowUnitCaption(gfc_GetUnitAbbreviation(m_OutputUnit));
    s_UpdateLockedState();
    s_UpdateEnabledState();
    // Runs after the texts and their widths are final, since the places of the captions depend on
    // them.
    s_Layout();
}

}  // namespace hv::widgetpack
