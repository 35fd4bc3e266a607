// ctx_NumericFrame: the numeric-value frame of the up-down and the slider, on the edit frame:
// the register's unit category (UnitType), the device's unit, the unit shown and typed
// (OutputUnit), the limits MinValue/MaxValue in DefaultUnit and their shown forms
// MinParamValue/MaxParamValue (read only), the unit caption, and the invalid-value test.
//   shown  = device × factor(UnitType, DeviceUnit → OutputUnit) + offset(DeviceUnit → OutputUnit)
//   device = shown × factor(OutputUnit → DeviceUnit) + offset(OutputUnit → DeviceUnit)
// A control that keeps its values multiplied by a scale (the slider's ScaleFactor) returns it
// from Scale(); the offset is then scaled too, so scaled values convert as the unscaled ones.
// A limit that is not a number (NaN) is open: nothing is invalid or clipped on that side. Both
// limits are open until the host sets them; the host sets NaN for a register without one.
// A control implements the hooks below; the setters run them as the frame specifies.
// UI thread only.
#pragma once

#include <cmath>
#include <limits>

#include "controls/widgetpack/common.h"
#include "controls/widgetpack/frame.h"

namespace hv::widgetpack {

inline constexpr double kOpenLimit = std::numeric_limits<double>::quiet_NaN();

class ctx_NumericFrame : public ctx_EditFrame {
    Q_OBJECT
    Q_PROPERTY(int UnitType READ UnitType WRITE setUnitType)
    Q_PROPERTY(int DeviceUnit READ DeviceUnit WRITE setDeviceUnit)
    Q_PROPERTY(int OutputUnit READ OutputUnit WRITE setOutputUnit)
    Q_PROPERTY(int DefaultUnit READ DefaultUnit WRITE setDefaultUnit)
    Q_PROPERTY(double MinValue READ MinValue WRITE setMinValue)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE setMaxValue)
    Q_PROPERTY(double MinParamValue READ MinParamValue)
    Q_PROPERTY(double MaxParamValue READ MaxParamValue)
    Q_PROPERTY(bool UnitEnable READ UnitEnable WRITE setUnitEnable)
    Q_PROPERTY(QString UnitLabelCaption READ UnitLabelCaption WRITE setUnitLabelCaption)
    Q_PROPERTY(bool InvalidValue READ InvalidValue)
    Q_PROPERTY(QString MsgInvalidValue READ MsgInvalidValue WRITE setMsgInvalidValue)

public:
    // The language key of OutputUnit's caption; the host gives the text back as
    // UnitLabelCaption.
    Q_INVOKABLE QString fc_GetCaptionID() const { return gfc_GetUnitCaptionID(m_OutputUnit); }

    int UnitType() const { return m_UnitType; }
    void setUnitType(int v);
    int DeviceUnit() const { return m_DeviceUnit; }
    void setDeviceUnit(int v);
    int OutputUnit() const { return m_OutputUnit; }
    void setOutputUnit(int v);
    int DefaultUnit() const { return m_DefaultUnit; }
    void setDefaultUnit(int v);
    double MinValue() const { return m_MinValue; }
    void setMinValue(double v);
    double MaxValue() const { return m_MaxValue; }
    void setMaxValue(double v);
    double MinParamValue() const { return m_MinParamValue; }
    double MaxParamValue() const { return m_MaxParamValue; }
    bool UnitEnable() const { return m_UnitEnable; }
    void setUnitEnable(bool v);
    QString UnitLabelCaption() const { return m_UnitLabelCaption; }
    void setUnitLabelCaption(const QString& v);

signals:
    void InvalidValueSetTrue();

protected:
    ctx_NumericFrame(const QString& name, QWidget* parent);

    virtual double Scale() const { return 1; }
    // v from unit `from` to unit `to` in the control's category (scaled values stay scaled).
    double Convert(double v, int from, int to) const;
    // MinParamValue/MaxParamValue from the limits, in the limit direction, then the hooks.
    void s_UpdateMinLimit();
    void s_UpdateMaxLimit();
    // The invalid-value test of a value in DeviceUnit against both limits.
    void TestInvalidValue(double v);

    // After DeviceUnit is set, and on loading.
    virtual void s_UpdateOutputValue() = 0;
    // After OutputUnit is set (the previous output unit is kept), and on loading.
    virtual void s_ConvertOutputUnit() = 0;
    // The lower or upper stop takes MinParamValue or MaxParamValue.
    virtual void MinLimitChanged() = 0;
    virtual void MaxLimitChanged() = 0;
    // The unit caption(s) take the text, after OutputUnit or UnitLabelCaption is set.
    virtual void ShowUnitCaption(const QString& caption) = 0;
    virtual void s_UpdateLabelVisibility() = 0;

    // The new-control values common to both controls through the setters, in their order,
    // with the register's unit `deviceUnit`; SetDeviceValueZero sets DeviceValue 0.
    void InitNumericProperties(int deviceUnit);
    virtual void SetDeviceValueZero() = 0;
    // The property-bag keys common to both controls, in their order:
    // state: InvalidValue, DataModified, WaitingForData, UnitType;
    // units and texts: DeviceUnit, OutputUnit, DataChanged, DataNotAvailable, the binding
    //   keys, MsgCfail, MsgDataChanged, MsgDataNotAvailable, MsgInvalidValue,
    //   MsgDeviceTagNotFound, MsgDefault;
    // closing: UnitEnable and IconEnable (written the other way round), ReadOnly, DefaultUnit,
    //   [MinValue, MaxValue when read], UnitLabelCaption and the frame's closing keys.
    void ReadStateKeys(BagReader& r);
    void WriteStateKeys(BagWriter& w) const;
    void ReadUnitAndTextKeys(BagReader& r);
    void WriteUnitAndTextKeys(BagWriter& w) const;
    void ReadNumericClosingKeys(BagReader& r, double maxDefault);
    void WriteNumericClosingKeys(BagWriter& w) const;

    void RaiseInvalidValueSetTrue() override { emit InvalidValueSetTrue(); }
    void CFailChanged() override {
        s_UpdateAppearance();
        s_UpdateEnabledState();
    }

    int m_UnitType = 0, m_DeviceUnit = 0, m_OutputUnit = 0, m_DefaultUnit = 0;
    int m_PreviousOutputUnit = 0;
    double m_MinValue = kOpenLimit, m_MaxValue = kOpenLimit;
    double m_MinParamValue = kOpenLimit, m_MaxParamValue = kOpenLimit;
    bool m_UnitEnable = false;
    QString m_UnitLabelCaption;
};

}  // namespace hv::widgetpack
