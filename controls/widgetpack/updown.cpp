/*
 * Keeps a text, a spin and a whole-number output value in step while unit, limits or device value
 * change. A device value is converted and rounded by Shown, then written to the text, and SyncSpin
 * sets the spin from it. In the other direction OnLostFocus takes a typed entry and OnSpinClick a
 * click, and both store the result through ToDevice. m_ReferenceShown holds the device's value as
 * shown; comparing texts with it decides m_DataModified. Setting the text from code also runs
 * OnTextChanged, so m_TextEdited has to be put right afterwards wherever the text is not a user's
 * entry.
 */
#include "controls/widgetpack/updown.h"

#include <QFontMetrics>
#include <QMouseEvent>

#include <algorithm>

#include "platform/forms/units.h"
#include "platform/forms/vb.h"

namespace hv::widgetpack {
namespace {

constexpr int kSpinWidth = 255;  // twips
// A double carries about 15 significant decimal digits, so more decimals would show noise.
constexpr int kMaxDecimals = 15;

}  // namespace

// ---- spin buttons ---------------------------------------------------------------------------

UpDownSpin::UpDownSpin(QWidget* parent) : QWidget(parent) {
    m_up = new QToolButton(this);
    m_up->setObjectName(QStringLiteral("Up"));
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setObjectName(QStringLiteral("Down"));
    m_down->setArrowType(Qt::DownArrow);
    // A click on an arrow leaves the focus in the text box. OnLostFocus therefore does not run
    // first, and an entry still being typed is replaced by the spin's own next value.
    for (QToolButton* b : {m_up, m_down}) b->setFocusPolicy(Qt::NoFocus);
    // The step comes before the signal: OnSpinClick, connected to UpClick, reads the value already
    // moved. At a stop the value stays and Change is not raised, but UpClick still is.
    connect(m_up, &QToolButton::clicked, this, [this] {
        Step(1);
        emit UpClick();
    });
    connect(m_down, &QToolButton::clicked, this, [this] {
        Step(-1);
        emit DownClick();
    });
}

// Does not test the limits; Step does that for clicks, and other callers pass what they want held.
// An equal value raises no Change.
void UpDownSpin::setValue(double v) {
    if (v == m_value) return;
    m_value = v;
    emit Change();
}

void UpDownSpin::Step(double by) {
    double v = m_value + by;
    // An open (NaN) stop compares false and holds nothing.
    if (v > m_max) v = m_max;
    // Tested last, so the minimum wins if the limits are crossed. With a maximum of 10, a step up
    // from 9.5 gives 10.5 and ends at 10; a further click changes nothing.
    if (v < m_min) v = m_min;
    setValue(v);
}

void UpDownSpin::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    // The lower button takes the odd pixel: a height of 21 is split into 10 and 11.
    m_down->setGeometry(0, half, width(), height() - half);
}

// ---- the control ----------------------------------------------------------------------------

ctx_GDXUpDown::ctx_GDXUpDown(QWidget* parent)
    : ctx_NumericFrame(QStringLiteral("ctx_GDXUpDown"), parent) {
    SetDesignedSize(QSize(Px(2640), Px(330)));
    // s_Layout tests this pointer alone before it uses the spin and the label too, so nothing may
    // resize the control until lbl_Units exists.
    txt_TextBox = new QLineEdit(QStringLiteral("0"), this);
    txt_TextBox->setObjectName(QStringLiteral("txt_TextBox"));
    txt_TextBox->setGeometry(0, 0, Px(1335), Px(300));
    txt_TextBox->installEventFilter(this);
    upd_UpDown = new UpDownSpin(this);
    upd_UpDown->setObjectName(QStringLiteral("upd_UpDown"));
    upd_UpDown->setGeometry(Px(1335), 0, Px(kSpinWidth), Px(300));
    lbl_Units = new QLabel(QStringLiteral("mm"), this);
    lbl_Units->setObjectName(QStringLiteral("lbl_Units"));
    lbl_Units->adjustSize();
    lbl_Units->installEventFilter(this);
    m_BackColorInner = lbl_Units;
    SetMainControl(txt_TextBox);
    SetEditMessageTable(true);
    // Connected after the initial "0" is in place, so that text does not count as an edit.
    connect(txt_TextBox, &QLineEdit::textChanged, this, &ctx_GDXUpDown::OnTextChanged);
    connect(upd_UpDown, &UpDownSpin::Change, this, &ctx_GDXUpDown::upDownChange);
    connect(upd_UpDown, &UpDownSpin::UpClick, this, [this] {
        OnSpinClick();
        emit upDownUpClick();
    });
    connect(upd_UpDown, &UpDownSpin::DownClick, this, [this] {
        OnSpinClick();
        emit upDownDownClick();
    });
    m_NumberOfDigits = 3;
    m_PreviousOutputUnit = m_OutputUnit;
    // The designed height less that of the text box, about 330 - 300 = 30 twips. s_Layout takes it
    // off the current height to get the height of the text.
    m_HeightMargin = Twips(height()) - Twips(txt_TextBox->height());
    PlaceIcon();
}

void ctx_GDXUpDown::InitProperties() {
    setCFail(false);
    InitNumericProperties(0);
    setNumberOfDigits(3);
    // 1305 is the designed width less that of the text box, 2640 - 1335 twips, so the default
    // reproduces the designed layout.
    setWidthDifference(1305);
}

void ctx_GDXUpDown::setNumberOfDigits(short v) {
    m_NumberOfDigits = v;
    Announce("NumberOfDigits");
}

void ctx_GDXUpDown::setWidthDifference(short v) {
    m_WidthDifference = v;
    Announce("WidthDifference");
    s_Layout();
}

// ---- numbers and texts ----------------------------------------------------------------------

double ctx_GDXUpDown::Shown(double v) const {
    // An open limit is NaN and has to reach the spin as NaN, or it would become a stop.
    if (!std::isfinite(v)) return v;
    // A digit count of 20 is taken as 15 and a negative one as 0. Ties go to the even digit: 0.125
    // with two decimals is 0.12.
    const int digits = std::clamp<int>(m_NumberOfDigits, 0, kMaxDecimals);
    const double r = forms::RoundHalfEven(v, digits);
    return r == 0 ? 0 : r;  // no "-0"
}

QString ctx_GDXUpDown::Text(double shown) const {
    return GeneralNumberText(shown);
}

bool ctx_GDXUpDown::TextIsNumber() const {
    return gfv_IsNumericEntry(QVariant(txt_TextBox->text()));
}

// Callers test TextIsNumber first, except SyncSpin, which reads a text the control has just
// written.
double ctx_GDXUpDown::TextNumber() const {
    return NumericValue(QVariant(txt_TextBox->text()));
}

std::optional<std::int32_t> ctx_GDXUpDown::ToDevice(double shown) const {
    return forms::CLng(Convert(shown, m_OutputUnit, m_DeviceUnit));
}

void ctx_GDXUpDown::SetText(double shown) {
    txt_TextBox->setText(Text(shown));
}

void ctx_GDXUpDown::ShowValue(double shown) {
    // The control's own text replaces the entry and is none: leaving the box stores nothing
    // of it, so the exact value to store is not replaced by its rounded picture.
    SetText(shown);
    m_TextEdited = false;
}

// Reads the number back from the text, so the text has to be set first. It moves the spin and not
// the text: with a maximum of 100 and a text of 120 the spin stands at 100, and a click down gives
// 99. Open limits fail both comparisons.
void ctx_GDXUpDown::SyncSpin() {
    const double n = TextNumber();
    if (n > spn()->Max())
        spn()->setValue(spn()->Max());
    else if (n < spn()->Min())
        spn()->setValue(spn()->Min());
    else
        spn()->setValue(Shown(n));
}

// ---- value path -----------------------------------------------------------------------------

void ctx_GDXUpDown::ApplyDeviceValue() {
    TestInvalidValue(m_DeviceValue);
    // Set before ShowValue, because the text change runs OnTextChanged at once, and that would
    // otherwise compare with the previous device value and report a modification.
    m_ReferenceShown = Shown(Convert(m_DeviceValue, m_DeviceUnit, m_OutputUnit));
    ShowValue(m_ReferenceShown);
    SyncSpin();
    // Stores the device's whole number itself, not the text converted back: 1234 mm shown in m
    // with one decimal is 1.2, which would return as 1200.
    if (TextIsNumber()) SetOutputValue(m_DeviceValue);
    m_DataModified = false;
    s_UpdateAppearance();
    s_UpdateStateIcon();
}

// Shows a value other than the device's. m_ReferenceShown stays, so OnTextChanged finds the
// difference and marks the data as modified.
void ctx_GDXUpDown::ApplyModifiedValue(int v) {
    TestInvalidValue(v);
    ShowValue(Shown(Convert(v, m_DeviceUnit, m_OutputUnit)));
    SyncSpin();
    if (TextIsNumber()) SetOutputValue(v);
    s_UpdateAppearance();
    s_UpdateStateIcon();
}

void ctx_GDXUpDown::OnTextChanged() {
    // Raised before the number test, so that OnLostFocus also deals with an entry that is no
    // number.
    m_TextEdited = true;
    if (!TextIsNumber()) return;
    // Both sides are compared as rounded texts: "1.50" against a reference of 1.5 is no
    // modification. The output value is left alone until the entry is finished.
    m_DataModified = Text(Shown(TextNumber())) != Text(m_ReferenceShown);
    if (m_DataModified) emit DataModifiedSetTrue();
    s_UpdateAppearance();
    emit textChange();
}

// Finishes a typed entry. With limits 0 to 10, an entry of 12 becomes 10 in the text and the spin,
// and 10 is converted for the output value. An open limit corrects nothing.
void ctx_GDXUpDown::OnLostFocus() {
    if (!m_TextEdited) return;
    if (TextIsNumber()) {
        const double n = TextNumber();
        double shown = Shown(n);
        if (n > spn()->Max()) {
            shown = spn()->Max();
            SetText(shown);
        } else if (n < spn()->Min()) {
            shown = spn()->Min();
            SetText(shown);
        }
        spn()->setValue(shown);
        if (const auto out = ToDevice(shown)) {
            SetOutputValue(*out);
        } else {
            // Beyond a 32-bit device value: the value to store comes back into the text.
            const double kept = Shown(Convert(m_OutputValue, m_DeviceUnit, m_OutputUnit));
            SetText(kept);
            spn()->setValue(kept);
        }
    } else {
        // No number was typed: the spin's value returns to the text and the output value stays.
        SetText(spn()->Value());
    }
    // Has to come last, because the SetText calls above raise the flag again through
    // OnTextChanged.
    m_TextEdited = false;
}

void ctx_GDXUpDown::OnSpinClick() {
    if (m_Locked) return;
    const double v = spn()->Value();
    SetText(v);
    if (const auto out = ToDevice(v)) SetOutputValue(*out);
    // Worked out here as well, since setting an equal text raises no signal. With a reference of
    // 5, a click up to 6 marks the data and a click back down clears the mark.
    m_DataModified = Text(v) != Text(m_ReferenceShown);
    if (m_DataModified) emit DataModifiedSetTrue();
    s_UpdateAppearance();
}

void ctx_GDXUpDown::UndoEdit() {
    if (!m_DataModified) return;
    // Also clears m_DataModified: the new text runs OnTextChanged, which finds it equal to the
    // reference. The output value then gets the exact device value, not the rounded one.
    ShowValue(m_ReferenceShown);
    spn()->setValue(m_ReferenceShown);
    SetOutputValue(m_DeviceValue);
}

// A text that is no number, or one beyond 32 bits in the device unit, leaves the output value as
// it was.
void ctx_GDXUpDown::s_UpdateOutputValue() {
    if (!TextIsNumber()) return;
    if (const auto out = ToDevice(TextNumber())) SetOutputValue(*out);
}

void ctx_GDXUpDown::s_ConvertOutputUnit() {
    // The numbers below are still in the previous unit when this runs. The reference is converted
    // before the text, so that OnTextChanged compares two numbers in one unit. m_OutputValue is
    // not touched, being in the device unit.
    const int from = m_PreviousOutputUnit, to = m_OutputUnit;
    // The reference, the limits and the spin are numbers whatever the text holds, so they
    // always follow the unit; a text that is no number is left for the spin to replace.
    m_ReferenceShown = Shown(Convert(m_ReferenceShown, from, to));
    m_SecondNumber = Shown(Convert(m_SecondNumber, from, to));
    m_MinParamValue = Convert(m_MinParamValue, from, to);
    m_MaxParamValue = Convert(m_MaxParamValue, from, to);
    spn()->setMin(Shown(m_MinParamValue));
    spn()->setMax(Shown(m_MaxParamValue));
    if (TextIsNumber()) {
        const bool edited = m_TextEdited;  // a pending entry stays one, in the new unit
        SetText(Shown(Convert(TextNumber(), from, to)));
        m_TextEdited = edited;
        spn()->setValue(Shown(TextNumber()));
    } else {
        spn()->setValue(Shown(Convert(spn()->Value(), from, to)));
    }
    // Without this a second call would convert the same numbers again.
    m_PreviousOutputUnit = to;
}

// ---- appearance and state -------------------------------------------------------------------

void ctx_GDXUpDown::s_UpdateAppearance() {
    m_Locked = ApplyEntryAppearance(txt_TextBox);
    txt_TextBox->setReadOnly(m_Locked);
}

QString ctx_GDXUpDown::DataChangedText() const {
    return m_MsgDataChanged + QStringLiteral(" : ") + Text(m_SecondNumber) + QStringLiteral(" , ") +
           Text(m_ReferenceShown);
}

void ctx_GDXUpDown::s_UpdateSupportVisibility() {
    if (m_DeviceTypeNotSupported || m_DeviceVerNotSupported) {
        txt_TextBox->hide();
        lbl_Units->hide();
        img_State->hide();
        upd_UpDown->hide();
        return;
    }
    txt_TextBox->show();
    upd_UpDown->show();
    if (m_UnitEnable) lbl_Units->show();
}

void ctx_GDXUpDown::s_UpdateLabelVisibility() {
    // Repeats the support tests, so switching the unit on does not bring the label back for an
    // unsupported device.
    lbl_Units->setVisible(m_UnitEnable && !m_DeviceTypeNotSupported && !m_DeviceVerNotSupported);
}

void ctx_GDXUpDown::s_UpdateEnabledState() {
    const bool waiting = m_WaitingForData;
    const bool enabled = !waiting && !m_DeviceTagNotFound && m_EnableControl;
    for (QWidget* w : {static_cast<QWidget*>(txt_TextBox), static_cast<QWidget*>(lbl_Units),
                       static_cast<QWidget*>(upd_UpDown)})
        w->setEnabled(enabled);
    // When the control is disabled for a reason other than waiting, such as a tag not found, the
    // icon keeps the state it had.
    if (waiting)
        img_State->setEnabled(false);
    else if (enabled)
        img_State->setEnabled(true);
}

void ctx_GDXUpDown::ShowUnitCaption(const QString& caption) {
    if (lbl_Units->text() != caption) {
        lbl_Units->setText(caption);
        lbl_Units->adjustSize();
        emit unitsChange();
    }
    // Runs for an unchanged caption too, because m_UnitEnable or the unit also decides which
    // neighbour the icon stands beside.
    if (m_UnitEnable && m_OutputUnit != forms::units::kNoneUnit) PlaceIcon();
}

// ---- layout ---------------------------------------------------------------------------------

void ctx_GDXUpDown::PlaceIcon() {
    const int spinRight = Twips(upd_UpDown->x()) + Twips(upd_UpDown->width());
    const int left = m_UnitEnable && m_OutputUnit != forms::units::kNoneUnit
                         ? Twips(lbl_Units->x()) + Twips(lbl_Units->width()) + 100
                         : spinRight + 100;
    img_State->move(Px(left), img_State->y());
}

void ctx_GDXUpDown::s_Layout() {
    if (!txt_TextBox) return;  // a resize during construction
    // At least 100 twips remain for the text, however narrow the control. At the designed width
    // the text gets 2640 - 1305 = 1335, and the label starts at 1335 + 255 + 100 = 1690.
    const int textWidth = std::max(Twips(width()) - m_WidthDifference, 100);
    int textHeight = Twips(height()) - m_HeightMargin;
    int spinHeight = textHeight;
    if (textHeight < 30) textHeight = spinHeight = 30;
    txt_TextBox->resize(Px(textWidth), Px(textHeight));
    const int spinLeft = Twips(txt_TextBox->x()) + textWidth;
    const int centre = Twips(txt_TextBox->y()) + textHeight / 2;
    upd_UpDown->setGeometry(Px(spinLeft), Px(centre - spinHeight / 2), Px(kSpinWidth),
                            Px(spinHeight));
    lbl_Units->move(Px(spinLeft + kSpinWidth + 100), Px(centre - Twips(lbl_Units->height()) / 2));
    PlaceIcon();
    img_State->move(img_State->x(), Px(centre - Twips(img_State->height()) / 2));
}

// ---- input ----------------------------------------------------------------------------------

bool ctx_GDXUpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txt_TextBox) {
        // Runs before the event is forwarded, so a listener to textLostFocus finds the entry
        // already stored.
        if (event->type() == QEvent::FocusOut) OnLostFocus();
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            emit textClick();
        static const ForwardedEvents<ctx_GDXUpDown> kText{
            &ctx_GDXUpDown::textKeyDown,   &ctx_GDXUpDown::textKeyPress,
            &ctx_GDXUpDown::textKeyUp,     &ctx_GDXUpDown::textMouseDown,
            &ctx_GDXUpDown::textMouseMove, &ctx_GDXUpDown::textMouseUp,
            &ctx_GDXUpDown::textDblClick,  &ctx_GDXUpDown::textGotFocus,
            &ctx_GDXUpDown::textLostFocus};
        // A true result ends the event here and the text box does not receive it. For the label
        // below, the result is ignored.
        if (ForwardInputEvent(this, kText, event)) return true;
    } else if (watched == lbl_Units) {
        // The entries go by position, in the order of kText; a null one stands for an event the
        // label has no signal for.
        static const ForwardedEvents<ctx_GDXUpDown> kUnits{nullptr,
                                                           nullptr,
                                                           nullptr,
                                                           nullptr,
                                                           &ctx_GDXUpDown::unitsMouseMove,
                                                           nullptr,
                                                           &ctx_GDXUpDown::unitsDblClick};
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::RightButton)
                PopupEditMenu(me->globalPosition().toPoint());
            else if (me->button() == Qt::LeftButton)
                emit unitsClick();
        }
        ForwardInputEvent(this, kUnits, event);
    }
    return ctx_NumericFrame::eventFilter(watched, event);
}

// ---- persistence ----------------------------------------------------------------------------

void ctx_GDXUpDown::ReadKeys(BagReader& r) {
    m_CFail = r.Bool("CFail", false);
    ReadStateKeys(r);
    m_DeviceValue = r.Long("DeviceValue", 0);
    m_OutputValue = r.Long("OutputValue", 0);
    ReadUnitAndTextKeys(r);
    m_NumberOfDigits = r.Short("NumberofDigits", 3);
    ReadNumericClosingKeys(r, 0);
    m_WidthDifference = r.Short("WidthDifference", 1305);
}

void ctx_GDXUpDown::WriteKeys(BagWriter& w) const {
    w.Bool("CFail", m_CFail, false);
    w.Double("MinValue", m_MinValue, 0);
    w.Double("MaxValue", m_MaxValue, 0);
    WriteStateKeys(w);
    w.Long("DeviceValue", m_DeviceValue, 0);
    w.Long("OutputValue", m_OutputValue, 0);
    WriteUnitAndTextKeys(w);
    w.Short("NumberofDigits", m_NumberOfDigits, 3);
    WriteNumericClosingKeys(w);
    w.Short("WidthDifference", m_WidthDifference, 1305);
}

void ctx_GDXUpDown::LoadRefresh() {
    // The stored limits and texts are in the stored OutputUnit: nothing to re-express.
    m_PreviousOutputUnit = m_OutputUnit;
    // The limits come first and the layout last, when the label has its final width. The stored
    // text, if it is a number, decides the output value. With both units equal,
    // s_ConvertOutputUnit serves to hand the limits and the text's number to the spin.
    s_UpdateMinLimit();
    s_UpdateMaxLimit();
    s_UpdateLabelVisibility();
    s_UpdateOutputValue();
    s_ConvertOutputUnit();
    ShowUnitCaption(gfc_GetUnitAbbreviation(m_OutputUnit));
    s_UpdateAppearance();
    s_UpdateEnabledState();
    s_Layout();
}

}  // namespace hv::widgetpack
