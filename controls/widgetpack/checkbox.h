// ctx_GDXCheckBox: one bit (BitFieldEntryIndex) of a bit-field register as a check box.
// DeviceValue and OutputValue hold the whole register; a user's check changes that one bit
// of OutputValue. Every change of the box, by the user or by code, runs the click handling.
// Bit 31 is the sign bit of the 32-bit value; other indexes outside 0-31 stand for no bit.
// UI thread only.
#pragma once

#include <QCheckBox>

#include "controls/widgetpack/frame.h"

namespace hv::widgetpack {

class ctx_GDXCheckBox : public ctx_EditFrame {
    Q_OBJECT
    Q_PROPERTY(QString CheckBoxCaption READ CheckBoxCaption WRITE setCheckBoxCaption)
    Q_PROPERTY(short BitFieldEntryIndex READ BitFieldEntryIndex WRITE setBitFieldEntryIndex)
    Q_PROPERTY(bool CheckBoxValue READ CheckBoxValue)

public:
    explicit ctx_GDXCheckBox(QWidget* parent = nullptr);

    void InitProperties() override;

    QString CheckBoxCaption() const { return chk_CheckBox->text(); }
    void setCheckBoxCaption(const QString& v);
    short BitFieldEntryIndex() const { return m_BitFieldEntryIndex; }
    void setBitFieldEntryIndex(short v);
    bool CheckBoxValue() const { return chk_CheckBox->isChecked(); }

signals:
    void DataModifiedReset();
    void CheckClick();
    void CheckGotFocus();
    void CheckKeyDown(short& KeyCode, short& Shift);
    void CheckKeyPress(short& KeyAscii);
    void CheckKeyUp(short& KeyCode, short& Shift);
    void CheckLostFocus();
    void CheckMouseDown(short Button, short Shift, float X, float Y);
    void CheckMouseMove(short Button, short Shift, float X, float Y);
    void CheckMouseUp(short Button, short Shift, float X, float Y);

protected:
    void ApplyDeviceValue() override;
    void ApplyModifiedValue(int v) override;
    void UndoEdit() override;
    void s_UpdateAppearance() override;
    bool EditMenuAllowed() const override { return m_EnableControl && !m_Locked; }
    QString DataChangedText() const override;
    void s_UpdateSupportVisibility() override;
    void ReadOwnKeys(BagReader& r) override;
    void WriteOwnKeys(BagWriter& w) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::int32_t Mask() const;
    void SetBox(bool checked) { chk_CheckBox->setChecked(checked); }
    void OnClick();
    void s_Layout() override;

    QCheckBox* chk_CheckBox;
    short m_BitFieldEntryIndex = 0;
    bool m_StoredCheckState = false;
    bool m_Locked = false;
};

// The 32-bit mask of bit number `bit`: bit 31 is the sign bit; no bit outside 0-31.
std::int32_t BitMask(int bit);

}  // namespace hv::widgetpack
