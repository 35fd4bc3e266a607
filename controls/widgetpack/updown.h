// ctx_GDXUpDown: one numeric register in a text box with spin buttons beside it, a unit label
// and the status icon, on the numeric-value frame. The text is drawn unclipped: a device value
// outside the limits is shown as it is, while the spin stands at its nearest stop. Values are
// shown in OutputUnit rounded once, to NumberOfDigits decimals (1500 mm in m is 1.5); a spin
// click moves the shown value by one unit within the limits; OutputValue is the shown value
// converted into DeviceUnit and rounded to a whole number. A typed value counts when the user
// leaves the text box. UI thread only.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <optional>

#include "controls/widgetpack/numericframe.h"

namespace hv::widgetpack {

// The spin buttons: Value moves by one per click and stops at Min or Max (no wrap); an open
// (NaN) stop does not hold it. Change follows a move, UpClick/DownClick every click.
class UpDownSpin : public QWidget {
    Q_OBJECT
public:
    explicit UpDownSpin(QWidget* parent);
    double Value() const { return m_value; }
    void setValue(double v);
    double Min() const { return m_min; }
    void setMin(double v) { m_min = v; }
    double Max() const { return m_max; }
    void setMax(double v) { m_max = v; }
    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

signals:
    void Change();
    void UpClick();
    void DownClick();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Step(double by);
    QToolButton *m_up, *m_down;
    double m_value = 0, m_min = kOpenLimit, m_max = kOpenLimit;
};

class ctx_GDXUpDown : public ctx_NumericFrame {
    Q_OBJECT
    Q_PROPERTY(short NumberOfDigits READ NumberOfDigits WRITE setNumberOfDigits)
    Q_PROPERTY(short WidthDifference READ WidthDifference WRITE setWidthDifference)

public:
    explicit ctx_GDXUpDown(QWidget* parent = nullptr);

    void InitProperties() override;

    short NumberOfDigits() const { return m_NumberOfDigits; }
    void setNumberOfDigits(short v);
    short WidthDifference() const { return m_WidthDifference; }
    void setWidthDifference(short v);

    Q_INVOKABLE double fd_GetConversionFactor(int i_UnitType, int i_FromUnit, int i_ToUnit) const {
        return gfd_GetConversionFactor(i_UnitType, i_FromUnit, i_ToUnit);
    }
    Q_INVOKABLE double fd_GetOffset(int i_FromUnit, int i_ToUnit) const {
        return gfd_GetConversionOffset(i_FromUnit, i_ToUnit);
    }

signals:
    void textChange();
    void textClick();
    void textDblClick();
    void textGotFocus();
    void textKeyDown(short& KeyCode, short& Shift);
    void textKeyPress(short& KeyAscii);
    void textKeyUp(short& KeyCode, short& Shift);
    void textLostFocus();
    void textMouseDown(short Button, short Shift, float X, float Y);
    void textMouseMove(short Button, short Shift, float X, float Y);
    void textMouseUp(short Button, short Shift, float X, float Y);
    void unitsChange();
    void unitsClick();
    void unitsDblClick();
    void unitsMouseMove(short Button, short Shift, float X, float Y);
    void upDownChange();
    void upDownDownClick();
    void upDownUpClick();

protected:
    void ApplyDeviceValue() override;
    void SetDeviceValueZero() override { setDeviceValue(0); }
    void ApplyModifiedValue(int v) override;
    void UndoEdit() override;
    void s_UpdateAppearance() override;
    bool EditMenuAllowed() const override { return m_EnableControl && !m_Locked; }
    QString DataChangedText() const override;
    void s_UpdateSupportVisibility() override;
    void s_UpdateEnabledState() override;
    void s_UpdateOutputValue() override;
    void s_ConvertOutputUnit() override;
    void MinLimitChanged() override { spn()->setMin(Shown(m_MinParamValue)); }
    void MaxLimitChanged() override { spn()->setMax(Shown(m_MaxParamValue)); }
    void ShowUnitCaption(const QString& caption) override;
    void s_UpdateLabelVisibility() override;
    void ReadKeys(BagReader& r) override;
    void WriteKeys(BagWriter& w) const override;
    void LoadRefresh() override;
    void s_Layout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UpDownSpin* spn() const { return upd_UpDown; }
    // A value in OutputUnit rounded to the shown decimals, and its text.
    double Shown(double v) const;
    QString Text(double shown) const;
    bool TextIsNumber() const;
    double TextNumber() const;
    // The shown value in DeviceUnit as a whole number; nothing when it does not fit.
    std::optional<std::int32_t> ToDevice(double shown) const;
    void SetText(double shown);
    void ShowValue(double shown);
    void SyncSpin();
    void OnTextChanged();
    void OnLostFocus();
    void OnSpinClick();
    void PlaceIcon();

    QLineEdit* txt_TextBox = nullptr;
    UpDownSpin* upd_UpDown = nullptr;
    QLabel* lbl_Units = nullptr;

    short m_NumberOfDigits = 0, m_WidthDifference = 0;
    double m_ReferenceShown = 0, m_SecondNumber = 0;
    bool m_TextEdited = false, m_Locked = false;
    int m_HeightMargin = 0;  // twips
};

}  // namespace hv::widgetpack
