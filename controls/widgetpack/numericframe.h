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

// The unit and limit logic of a numeric control on the frame F it stands on (the edit frame
// for the up-down and the slider, the display frame for the text box): the members behind
// UnitType, DeviceUnit, OutputUnit, DefaultUnit, MinValue, MaxValue, MinParamValue,
// MaxParamValue, UnitEnable and UnitLabelCaption, their setters and the conversion. Each
// control declares the Q_PROPERTYs itself and implements the hooks; the setters run them.
template <class F>
class NumericUnits : public F {
public:
    int UnitType() const { return m_UnitType; }
    void setUnitType(int v) {
        m_UnitType = v;
        this->Announce("UnitType");
    }
    int DeviceUnit() const { return m_DeviceUnit; }
    void setDeviceUnit(int v) {
        m_DeviceUnit = v;
        this->Announce("DeviceUnit");
        s_UpdateOutputValue();
    }
    int OutputUnit() const { return m_OutputUnit; }
    void setOutputUnit(int v) {
        m_PreviousOutputUnit = m_OutputUnit;
        m_OutputUnit = v;
        this->Announce("OutputUnit");
        s_ConvertOutputUnit();
        OutputUnitShown();
    }
    int DefaultUnit() const { return m_DefaultUnit; }
    void setDefaultUnit(int v) {
        m_DefaultUnit = v;
        this->Announce("DefaultUnit");
        s_UpdateMinLimit();
        s_UpdateMaxLimit();
    }
    double MinValue() const { return m_MinValue; }
    void setMinValue(double v) {
        m_MinValue = v;
        this->Announce("MinValue");
        s_UpdateMinLimit();
    }
    double MaxValue() const { return m_MaxValue; }
    void setMaxValue(double v) {
        m_MaxValue = v;
        this->Announce("MaxValue");
        s_UpdateMaxLimit();
    }
    double MinParamValue() const { return m_MinParamValue; }
    double MaxParamValue() const { return m_MaxParamValue; }
    bool UnitEnable() const { return m_UnitEnable; }
    void setUnitEnable(bool v) {
        m_UnitEnable = v;
        this->Announce("UnitEnable");
        s_UpdateLabelVisibility();
        this->s_Layout();
    }
    QString UnitLabelCaption() const { return m_UnitLabelCaption; }
    void setUnitLabelCaption(const QString& v) {
        m_UnitLabelCaption = v;
        this->Announce("UnitLabelCaption");
        ShowUnitCaption(v);
        UnitCaptionSet();
    }

protected:
    // The frame's own constructors.
    NumericUnits(const QString& name, QWidget* parent) : F(name, parent) {}
    NumericUnits(const QString& name, QWidget* parent, bool hasInvalidValue)
        : F(name, parent, hasInvalidValue) {}

    virtual double Scale() const { return 1; }
    // v from unit `from` to unit `to` in the control's category (scaled values stay scaled).
    double Convert(double v, int from, int to) const {
        return v * gfd_GetConversionFactor(m_UnitType, from, to) +
               gfd_GetConversionOffset(from, to) * Scale();
    }
    // MinParamValue/MaxParamValue from the limits, in the limit direction, then the hooks.
    void s_UpdateMinLimit() {
        m_MinParamValue = Convert(m_MinValue * Scale(), m_DefaultUnit, m_OutputUnit);
        MinLimitChanged();
    }
    void s_UpdateMaxLimit() {
        m_MaxParamValue = Convert(m_MaxValue * Scale(), m_DefaultUnit, m_OutputUnit);
        MaxLimitChanged();
    }

    // After DeviceUnit is set, and on loading.
    virtual void s_UpdateOutputValue() = 0;
    // After OutputUnit is set (the previous output unit is kept), and on loading.
    virtual void s_ConvertOutputUnit() = 0;
    // After those: the unit caption shows OutputUnit's abbreviation.
    virtual void OutputUnitShown() { ShowUnitCaption(gfc_GetUnitAbbreviation(m_OutputUnit)); }
    // The lower or upper stop takes MinParamValue or MaxParamValue.
    virtual void MinLimitChanged() = 0;
    virtual void MaxLimitChanged() = 0;
    // The unit caption(s) take the text, after OutputUnit or UnitLabelCaption is set.
    virtual void ShowUnitCaption(const QString& caption) = 0;
    // After UnitLabelCaption is set and shown.
    virtual void UnitCaptionSet() {}
    virtual void s_UpdateLabelVisibility() = 0;

    int m_UnitType = 0, m_DeviceUnit = 0, m_OutputUnit = 0, m_DefaultUnit = 0;
    int m_PreviousOutputUnit = 0;
    double m_MinValue = kOpenLimit, m_MaxValue = kOpenLimit;
    double m_MinParamValue = kOpenLimit, m_MaxParamValue = kOpenLimit;
    bool m_UnitEnable = false;
    QString m_UnitLabelCaption;
};

class ctx_NumericFrame : public NumericUnits<ctx_EditFrame> {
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

signals:
    void InvalidValueSetTrue();

protected:
    ctx_NumericFrame(const QString& name, QWidget* parent);

    // The invalid-value test of a value in DeviceUnit against both limits.
    void TestInvalidValue(double v);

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
};

}  // namespace hv::widgetpack
