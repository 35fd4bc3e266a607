/*
 * Shows one entry of an enumerated value as a radio button and keeps a click apart from a change
 * that the control makes itself. QAbstractButton::toggled leads to OnClick: with m_ClickArmed
 * false a call only sets the flag, with it true the call is handled as a click. s_ApplyEnumValue
 * and ApplyModifiedValue clear the flag, set the button and then call OnClick themselves, so a
 * full run follows only if the button has just come on. ShowEntryState uses the same flag to
 * change the button in silence.
 */
#include "controls/widgetpack/optionbutton.h"

namespace hv::widgetpack {
namespace {

// An option button of its own: a click on a button that is on leaves it on.
class OptionButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    // With auto-exclusion off, the inherited method would toggle the button, so a second click
    // would turn it off.
    void nextCheckState() override {
        if (!isChecked()) setChecked(true);
    }
};

}  // namespace

ctx_GDXOptionButton::ctx_GDXOptionButton(QWidget* parent)
    : ctx_EditFrame(QStringLiteral("ctx_GDXOptionButton"), parent, false) {
    opt_OptionButton = new OptionButton(QStringLiteral("option"), this);
    opt_OptionButton->setObjectName(QStringLiteral("opt_OptionButton"));
    // Qt does not let setChecked(false) turn off the checked button of an exclusive group, and
    // SetButton(false) must work.
    opt_OptionButton->setAutoExclusive(false);
    opt_OptionButton->installEventFilter(this);
    SetMainControl(opt_OptionButton);
    m_BackColorInner = opt_OptionButton;
    SetEditMessageTable(false);
    connect(opt_OptionButton, &QAbstractButton::toggled, this, [this](bool on) {
        if (on) OnClick();
    });
    SetHintFollowsContent();
    SetDesignedSize(QSize(Px(1800), Px(315)));
    s_Layout();
}

void ctx_GDXOptionButton::InitProperties() {
    InitEditProperties();
    setEnumValue(0);
    setOptionButtonCaption(QStringLiteral("option"));
    setEnumEntryValue(0);
}

void ctx_GDXOptionButton::setOptionButtonCaption(const QString& v) {
    opt_OptionButton->setText(v);
    s_Layout();
    Announce("OptionButtonCaption");
}

void ctx_GDXOptionButton::setEnumEntryValue(int v) {
    m_EnumEntryValue = v;
    Announce("EnumEntryValue");
    ShowEntryState();
}

// The button shows whether the value it now stands for is the register's, without a click: a
// button left on from the value it stood for before would never report the device's value
// when that arrives.
void ctx_GDXOptionButton::ShowEntryState() {
    // If the button comes on, OnClick runs inside SetButton and sets the flag; if not, the flag
    // stays false. Restoring the saved value covers both.
    const bool armed = m_ClickArmed;
    m_ClickArmed = false;
    SetButton(m_EnumValue == m_EnumEntryValue);
    m_ClickArmed = armed;
}

void ctx_GDXOptionButton::setEnumValue(int v) {
    m_EnumValue = v;
    Announce("EnumValue");
    s_ApplyEnumValue();
}

void ctx_GDXOptionButton::OnClick() {
    if (!m_ClickArmed) {
        m_ClickArmed = true;
        return;
    }
    // An entry that equals the device's value passes even when locked, so that its arrival is
    // still reported.
    if (m_Locked && m_EnumEntryValue != m_DeviceValue) {
        SetButton(m_OutputValue == m_EnumEntryValue);  // the user's click is undone, silently
        m_ClickArmed = true;
        return;
    }
    const bool on = opt_OptionButton->isChecked();
    m_OutputValue = on ? m_EnumEntryValue : m_EnumValue;
    // With device value 1 and entry 2, writing EnumValue 2 to an unlocked control gives output 2
    // against reference 1: modified.
    m_DataModified = m_OutputValue != m_Reference;
    if (m_DataModified) emit DataModifiedSetTrue();
    s_UpdateAppearance();
    emit OptionClick();
    if (on) emit OutputValueChange();
    m_ClickArmed = true;
}

void ctx_GDXOptionButton::s_ApplyEnumValue() {
    m_Reference = m_DeviceValue;
    m_ClickArmed = false;
    SetButton(m_EnumValue == m_EnumEntryValue);
    m_DataModified = false;
    // Set before OnClick, because a locked run compares it with the entry to decide how the button
    // stands.
    m_OutputValue = m_EnumValue;
    s_UpdateStateIcon();
    s_UpdateAppearance();
    OnClick();  // a full run only when the button has just come on
}

void ctx_GDXOptionButton::ApplyDeviceValue() {
    m_EnumValue = m_DeviceValue;
    s_ApplyEnumValue();
}

// Leaves m_EnumValue and m_Reference alone. For the entry's own value m_DataModified is left to
// OnClick; if the button was already on, that call only arms the flag and m_DataModified keeps its
// state.
void ctx_GDXOptionButton::ApplyModifiedValue(int v) {
    m_ClickArmed = false;
    if (v == m_EnumEntryValue) {
        SetButton(true);
    } else {
        SetButton(false);
        m_DataModified = false;
    }
    m_OutputValue = v;
    s_UpdateStateIcon();
    s_UpdateAppearance();
    OnClick();
}

void ctx_GDXOptionButton::UndoEdit() {
    const bool wasOn = opt_OptionButton->isChecked();
    // The flag is not cleared here, so a button that comes back on goes through OnClick as a
    // click.
    SetButton(m_Reference == m_EnumEntryValue);
    m_OutputValue = m_DeviceValue;
    // A button that goes off shows the device's value again: no modification is left.
    if (wasOn && !opt_OptionButton->isChecked()) {
        m_DataModified = false;
        s_UpdateAppearance();
    }
}

void ctx_GDXOptionButton::s_UpdateAppearance() {
    m_Locked = ApplyCaptionAppearance(opt_OptionButton);
    s_Layout();
}

void ctx_GDXOptionButton::ReadOwnKeys(BagReader& r) {
    opt_OptionButton->setText(r.String("OptionButtonCaption", QStringLiteral("option")));
    m_EnumEntryValue = r.Long("EnumEntryValue", 0);
    ShowEntryState();
}

void ctx_GDXOptionButton::WriteOwnKeys(BagWriter& w) const {
    w.String("OptionButtonCaption", opt_OptionButton->text(), QStringLiteral("option"));
    w.Long("EnumEntryValue", m_EnumEntryValue, 0);
}

void ctx_GDXOptionButton::s_Layout() {
    LayoutCaptionButton(opt_OptionButton, 315, 20);
}

bool ctx_GDXOptionButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == opt_OptionButton) {
        static const ForwardedEvents<ctx_GDXOptionButton> kEvents{
            &ctx_GDXOptionButton::OptionKeyDown,   &ctx_GDXOptionButton::OptionKeyPress,
            &ctx_GDXOptionButton::OptionKeyUp,     &ctx_GDXOptionButton::OptionMouseDown,
            &ctx_GDXOptionButton::OptionMouseMove, &ctx_GDXOptionButton::OptionMouseUp,
            &ctx_GDXOptionButton::OptionDblClick,  &ctx_GDXOptionButton::OptionGotFocus,
            &ctx_GDXOptionButton::OptionLostFocus};
        if (ForwardInputEvent(this, kEvents, event)) return true;
        PopupEditMenuOnRightRelease(event);
    }
    return ctx_EditFrame::eventFilter(watched, event);
}

}  // namespace hv::widgetpack
