// ctx_GDXSlider: one numeric register on a horizontal scale, with the two limits written
// under it as prefix, number and unit, on the numeric-value frame. The scale's positions are
// whole numbers: every value and limit is held multiplied by ScaleFactor (10: steps of 0.1 of
// OutputUnit), the temperature offsets too. DeviceValue, OutputValue and ModifiedValue are
// doubles here; DeviceValue and ModifiedValue read back scaled, OutputValue unscaled. A locked
// slider (CFail, ReadOnly or an input register) puts back every move of the user; a value the
// control places itself still shows. UI thread only.
#pragma once

#include <QLabel>
#include <QSlider>

#include <array>

#include "controls/widgetpack/numericframe.h"

namespace hv::widgetpack {

class ctx_GDXSlider : public ctx_NumericFrame {
    Q_OBJECT
    Q_PROPERTY(double DeviceValue READ DeviceValue WRITE setDeviceValue)
    Q_PROPERTY(double OutputValue READ OutputValue)
    Q_PROPERTY(double ModifiedValue READ ModifiedValue WRITE setModifiedValue)
    Q_PROPERTY(QString MinPrefix READ MinPrefix WRITE setMinPrefix)
    Q_PROPERTY(QString MaxPrefix READ MaxPrefix WRITE setMaxPrefix)
    Q_PROPERTY(bool EnableValues READ EnableValues WRITE setEnableValues)
    Q_PROPERTY(short TickStyle READ TickStyle)
    Q_PROPERTY(short TickType READ TickStyle WRITE setTickType)
    Q_PROPERTY(double TickFrequency READ TickFrequency WRITE setTickFrequency)
    Q_PROPERTY(int GetNumTicks READ GetNumTicks)
    Q_PROPERTY(int ScaleFactor READ ScaleFactor WRITE setScaleFactor)

public:
    explicit ctx_GDXSlider(QWidget* parent = nullptr);

    void InitProperties() override;
    // The surface and all six captions; the scale and the icon keep their colours.
    Q_INVOKABLE void s_ChangeBackColor(int l_ColorValue);

    double DeviceValue() const { return m_Device; }
    void setDeviceValue(double v);
    double OutputValue() const { return m_Output / m_ScaleFactor; }
    double ModifiedValue() const { return m_Output; }
    void setModifiedValue(double v);
    QString MinPrefix() const { return lbl(kMinPrefix)->text(); }
    void setMinPrefix(const QString& v);
    QString MaxPrefix() const { return lbl(kMaxPrefix)->text(); }
    void setMaxPrefix(const QString& v);
    bool EnableValues() const { return m_EnableValues; }
    void setEnableValues(bool v);
    short TickStyle() const { return static_cast<short>(sld_Slider->tickPosition()); }
    void setTickType(short v) { sld_Slider->setTickPosition(QSlider::TickPosition(v)); }
    double TickFrequency() const;
    void setTickFrequency(double v);
    int GetNumTicks() const;
    int ScaleFactor() const { return m_ScaleFactor; }
    // 0 is refused (late-bound write 380): every value is divided by it.
    void setScaleFactor(int v);

signals:
    void sliderChange();
    void sliderClick();
    void sliderGotFocus();
    void sliderKeyDown(short& KeyCode, short& Shift);
    void sliderKeyPress(short& KeyAscii);
    void sliderKeyUp(short& KeyCode, short& Shift);
    void sliderLostFocus();
    void sliderMouseDown(short Button, short Shift, float X, float Y);
    void sliderMouseMove(short Button, short Shift, float X, float Y);
    void sliderMouseUp(short Button, short Shift, float X, float Y);
    void sliderScroll();
    void LabelMinUnitChange();
    void LabelMinUnitClick();
    void LabelMinUnitDblClick();
    void LabelMinUnitMouseMove(short Button, short Shift, float X, float Y);
    void LabelMaxUnitChange();
    void LabelMaxUnitClick();
    void LabelMaxUnitDblClick();
    void LabelMaxUnitMouseMove(short Button, short Shift, float X, float Y);
    void LabelMinValueChange();
    void LabelMinValueClick();
    void LabelMinValueDblClick();
    void LabelMinValueMouseMove(short Button, short Shift, float X, float Y);
    void LabelMaxValueChange();
    void LabelMaxValueClick();
    void LabelMaxValueDblClick();
    void LabelMaxValueMouseMove(short Button, short Shift, float X, float Y);
    void LabelMinPrefixChange();
    void LabelMinPrefixClick();
    void LabelMinPrefixDblClick();
    void LabelMinPrefixMouseMove(short Button, short Shift, float X, float Y);
    void LabelMaxPrefixChange();
    void LabelMaxPrefixClick();
    void LabelMaxPrefixDblClick();
    void LabelMaxPrefixMouseMove(short Button, short Shift, float X, float Y);

protected:
    double Scale() const override { return m_ScaleFactor; }
    void ApplyDeviceValue() override;
    void SetDeviceValueZero() override { setDeviceValue(0); }
    void ApplyModifiedValue(int v) override { setModifiedValue(v); }
    void UndoEdit() override;
    void s_UpdateAppearance() override { s_UpdateLockedState(); }
    bool EditMenuAllowed() const override { return m_EnableControl && !m_Locked; }
    QString DataChangedText() const override;
    void s_UpdateSupportVisibility() override;
    void s_UpdateEnabledState() override;
    void s_UpdateOutputValue() override;
    void s_ConvertOutputUnit() override;
    void MinLimitChanged() override;
    void MaxLimitChanged() override;
    void ShowUnitCaption(const QString& caption) override;
    void s_UpdateLabelVisibility() override;
    void ReadKeys(BagReader& r) override;
    void WriteKeys(BagWriter& w) const override;
    void LoadRefresh() override;
    void s_Layout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum Label { kMinPrefix, kMinValue, kMinUnit, kMaxPrefix, kMaxValue, kMaxUnit };
    QLabel* lbl(Label l) const { return m_labels[l]; }
    void SetCaption(Label l, const QString& text);
    void s_UpdateLockedState();
    // A scaled value in DeviceUnit as a position, held inside the scale's ends.
    int PositionOf(double deviceScaled) const;
    void Place(int position);
    void OnScaleChange(int position);
    void ShowLimitCaptions();

    QSlider* sld_Slider;
    std::array<QLabel*, 6> m_labels{};
    double m_Device = 0, m_Output = 0, m_RefPosition = 0, m_SecondNumber = 0;
    bool m_EnableValues = true, m_Locked = false, m_Placing = false;
    int m_ScaleFactor = 1;
};

}  // namespace hv::widgetpack
