// ctx_GDXOptionButton: one value (EnumEntryValue) of an enumerated register as an option
// button. Each control holds its own button, so the buttons of one register do not switch
// each other off: the page passes a choice to the others of its group by writing EnumValue.
// The button reports a click when it is turned on, by the user or by code. UI thread only.
#pragma once

#include <QRadioButton>

#include "controls/widgetpack/frame.h"

namespace hv::widgetpack {

class ctx_GDXOptionButton : public ctx_EditFrame {
    Q_OBJECT
    Q_PROPERTY(QString OptionButtonCaption READ OptionButtonCaption WRITE setOptionButtonCaption)
    Q_PROPERTY(int EnumEntryValue READ EnumEntryValue WRITE setEnumEntryValue)
    Q_PROPERTY(bool OptionButtonValue READ OptionButtonValue WRITE setOptionButtonValue)
    Q_PROPERTY(int EnumValue READ EnumValue WRITE setEnumValue)

public:
    explicit ctx_GDXOptionButton(QWidget* parent = nullptr);

    void InitProperties() override;

    QString OptionButtonCaption() const { return opt_OptionButton->text(); }
    void setOptionButtonCaption(const QString& v);
    int EnumEntryValue() const { return m_EnumEntryValue; }
    void setEnumEntryValue(int v);
    bool OptionButtonValue() const { return opt_OptionButton->isChecked(); }
    // Accepted and ignored: only the control turns its button on or off.
    void setOptionButtonValue(bool) {}
    int EnumValue() const { return m_EnumValue; }
    void setEnumValue(int v);

signals:
    void OptionClick();
    void OptionDblClick();
    void OptionGotFocus();
    void OptionKeyDown(short& KeyCode, short& Shift);
    void OptionKeyPress(short& KeyAscii);
    void OptionKeyUp(short& KeyCode, short& Shift);
    void OptionLostFocus();
    void OptionMouseDown(short Button, short Shift, float X, float Y);
    void OptionMouseMove(short Button, short Shift, float X, float Y);
    void OptionMouseUp(short Button, short Shift, float X, float Y);

protected:
    void ApplyDeviceValue() override;
    void ApplyModifiedValue(int v) override;
    void UndoEdit() override;
    void s_UpdateAppearance() override;
    bool EditMenuAllowed() const override { return m_EnableControl && !m_Locked; }
    void ReadOwnKeys(BagReader& r) override;
    void WriteOwnKeys(BagWriter& w) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetButton(bool on) { opt_OptionButton->setChecked(on); }
    void ShowEntryState();
    void OnClick();
    void s_ApplyEnumValue();
    void s_Layout() override;

    QRadioButton* opt_OptionButton;
    std::int32_t m_EnumEntryValue = 0, m_EnumValue = 0;
    bool m_Locked = true;       // until the first appearance refresh
    bool m_ClickArmed = false;  // False while the control itself turns the button on
};

}  // namespace hv::widgetpack
