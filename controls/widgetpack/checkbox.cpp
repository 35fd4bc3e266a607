/*
 * Shows one bit of a 32-bit register as a check box and turns changes of the box back into a
 * register value. Device values arrive through ApplyDeviceValue, which records the bit as the
 * stored state; OnClick compares the box with that state to decide whether the data counts as
 * modified. Setting the box from code can run OnClick too, so the order of assignments around
 * SetBox matters. The lock flag that OnClick obeys is refreshed by s_UpdateAppearance.
 */
#include "controls/widgetpack/checkbox.h"

#include "platform/forms/dialog.h"

namespace hv::widgetpack {

std::int32_t BitMask(int bit) {
    // A zero mask makes an invalid index harmless: tests against it give false, and setting or
    // clearing it leaves the register unchanged.
    if (bit < 0 || bit > 31) return 0;
    // The shift is done unsigned so that bit 31 does not overflow a signed int. Bit 3 gives 8, bit
    // 31 gives the most negative value.
    return static_cast<std::int32_t>(1u << bit);
}

ctx_GDXCheckBox::ctx_GDXCheckBox(QWidget* parent)
    : ctx_EditFrame(QStringLiteral("ctx_GDXCheckBox"), parent, false) {
    chk_CheckBox = new QCheckBox(QStringLiteral("check"), this);
    chk_CheckBox->setObjectName(QStringLiteral("chk_CheckBox"));
    chk_CheckBox->installEventFilter(this);
    SetMainControl(chk_CheckBox);
    m_BackColorInner = chk_CheckBox;
    SetEditMessageTable(false);
    forms::OnClick(chk_CheckBox, [this] { OnClick(); });
    SetHintFollowsContent();
    SetDesignedSize(QSize(Px(1800), Px(330)));
    s_Layout();
}

void ctx_GDXCheckBox::InitProperties() {
    InitEditProperties();
    setCheckBoxCaption(QStringLiteral("Check1"));
    setBitFieldEntryIndex(0);
}

void ctx_GDXCheckBox::setCheckBoxCaption(const QString& v) {
    chk_CheckBox->setText(v);
    Announce("CheckBoxCaption");
    s_Layout();
}

void ctx_GDXCheckBox::setBitFieldEntryIndex(short v) {
    // The setter itself does not re-evaluate the box; the new bit is read when the next device or
    // modified value is applied.
    m_BitFieldEntryIndex = v;
    Announce("BitFieldEntryIndex");
}

std::int32_t ctx_GDXCheckBox::Mask() const {
    return BitMask(m_BitFieldEntryIndex);
}

void ctx_GDXCheckBox::OnClick() {
    if (m_Locked) {
        // If this runs OnClick again, the nested call finds the box already at the stored state,
        // and setChecked with an unchanged state signals nothing, so it ends there.
        SetBox(m_StoredCheckState);  // the user's click is undone, silently
        return;
    }
    const bool checked = chk_CheckBox->isChecked();
    m_DataModified = checked != m_StoredCheckState;
    if (m_DataModified)
        emit DataModifiedSetTrue();
    else
        emit DataModifiedReset();
    // Only this control's bit changes. With index 1, checking turns 0x05 into 0x07 and unchecking
    // turns it back into 0x05.
    if (checked)
        m_OutputValue |= Mask();
    else
        m_OutputValue &= ~Mask();
    emit OutputValueChange();
    s_UpdateAppearance();
    emit CheckClick();
}

void ctx_GDXCheckBox::ApplyDeviceValue() {
    // Must precede SetBox: OnClick compares with this state, and while locked it would put the box
    // back to the old one. With index 3, a device value of 0x0A gives true.
    m_StoredCheckState = (m_DeviceValue & Mask()) != 0;
    SetBox(m_StoredCheckState);
    // Comes after SetBox, whose click handling changes just one bit of the previous output; this
    // replaces the whole register.
    SetOutputValue(m_DeviceValue);
    // Cleared explicitly because SetBox may cause no click. If the user checked the box and the
    // device then reports the bit set, the box already matches and the flag would stay true.
    m_DataModified = false;
    s_UpdateAppearance();
    s_UpdateStateIcon();
}

void ctx_GDXCheckBox::ApplyModifiedValue(int v) {
    // The stored state is left alone, so a value that differs from the device's bit is marked as
    // modified by OnClick.
    SetBox((v & Mask()) != 0);
    SetOutputValue(v);
    s_UpdateAppearance();
    s_UpdateStateIcon();
}

void ctx_GDXCheckBox::UndoEdit() {
    if (!m_DataModified) return;
    // Returning the box to the stored state lets OnClick clear m_DataModified and emit
    // DataModifiedReset.
    SetBox(m_StoredCheckState);
    SetOutputValue(m_DeviceValue);
}

QString ctx_GDXCheckBox::DataChangedText() const {
    return m_MsgDataChanged + QStringLiteral(" : False , ") +
           (m_StoredCheckState ? QStringLiteral("True") : QStringLiteral("False"));
}

void ctx_GDXCheckBox::s_UpdateAppearance() {
    // A change of lock state takes effect for OnClick and EditMenuAllowed only once this has run.
    m_Locked = ApplyCaptionAppearance(chk_CheckBox);
    s_Layout();
}

void ctx_GDXCheckBox::s_UpdateSupportVisibility() {
    const bool supported = !m_DeviceTypeNotSupported && !m_DeviceVerNotSupported;
    chk_CheckBox->setVisible(supported);
    img_State->setVisible(supported);
}

void ctx_GDXCheckBox::ReadOwnKeys(BagReader& r) {
    chk_CheckBox->setText(r.String("CheckBoxCaption", QStringLiteral("check")));
    m_BitFieldEntryIndex = r.Short("BitFieldEntryIndex", 0);
}

void ctx_GDXCheckBox::WriteOwnKeys(BagWriter& w) const {
    // Keep these defaults equal to those in ReadOwnKeys.
    w.String("CheckBoxCaption", chk_CheckBox->text(), QStringLiteral("check"));
    w.Short("BitFieldEntryIndex", m_BitFieldEntryIndex, 0);
}

void ctx_GDXCheckBox::s_Layout() {
    LayoutCaptionButton(chk_CheckBox, 330, 25);
}

bool ctx_GDXCheckBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chk_CheckBox) {
        // One table of signal pointers shared by all instances. The entries are positional, so the
        // nullptr must hold its place for the event this control has no signal for.
        static const ForwardedEvents<ctx_GDXCheckBox> kEvents{&ctx_GDXCheckBox::CheckKeyDown,
                                                              &ctx_GDXCheckBox::CheckKeyPress,
                                                              &ctx_GDXCheckBox::CheckKeyUp,
                                                              &ctx_GDXCheckBox::CheckMouseDown,
                                                              &ctx_GDXCheckBox::CheckMouseMove,
                                                              &ctx_GDXCheckBox::CheckMouseUp,
                                                              nullptr,
                                                              &ctx_GDXCheckBox::CheckGotFocus,
                                                              &ctx_GDXCheckBox::CheckLostFocus};
        // A true result consumes the event, so neither the edit menu nor the check box gets to see
        // it.
        if (ForwardInputEvent(this, kEvents, event)) return true;
        PopupEditMenuOnRightRelease(event);
    }
    return ctx_EditFrame::eventFilter(watched, event);
}

}  // namespace hv::widgetpack
