#include "controls/widgetpack/numericframe.h"

#include "controls/widgetpack/common.h"

namespace hv::widgetpack {

ctx_NumericFrame::ctx_NumericFrame(const QString& name, QWidget* parent)
    : ctx_EditFrame(name, parent, false) {}

double ctx_NumericFrame::Convert(double v, int from, int to) const {
    return v * gfd_GetConversionFactor(m_UnitType, from, to) +
           gfd_GetConversionOffset(from, to) * Scale();
}

void ctx_NumericFrame::setUnitType(int v) {
    m_UnitType = v;
    Announce("UnitType");
}

void ctx_NumericFrame::setDeviceUnit(int v) {
    m_DeviceUnit = v;
    Announce("DeviceUnit");
    s_UpdateOutputValue();
}

void ctx_NumericFrame::setOutputUnit(int v) {
    m_PreviousOutputUnit = m_OutputUnit;
    m_OutputUnit = v;
    Announce("OutputUnit");
    s_ConvertOutputUnit();
    ShowUnitCaption(gfc_GetUnitAbbreviation(m_OutputUnit));
}

void ctx_NumericFrame::setDefaultUnit(int v) {
    m_DefaultUnit = v;
    Announce("DefaultUnit");
    s_UpdateMinLimit();
    s_UpdateMaxLimit();
}

void ctx_NumericFrame::setMinValue(double v) {
    m_MinValue = v;
    Announce("MinValue");
    s_UpdateMinLimit();
}

void ctx_NumericFrame::setMaxValue(double v) {
    m_MaxValue = v;
    Announce("MaxValue");
    s_UpdateMaxLimit();
}

void ctx_NumericFrame::setUnitEnable(bool v) {
    m_UnitEnable = v;
    Announce("UnitEnable");
    s_UpdateLabelVisibility();
    s_Layout();
}

void ctx_NumericFrame::setUnitLabelCaption(const QString& v) {
    m_UnitLabelCaption = v;
    Announce("UnitLabelCaption");
    ShowUnitCaption(v);
}

void ctx_NumericFrame::s_UpdateMinLimit() {
    m_MinParamValue = Convert(m_MinValue * Scale(), m_DefaultUnit, m_OutputUnit);
    MinLimitChanged();
}

void ctx_NumericFrame::s_UpdateMaxLimit() {
    m_MaxParamValue = Convert(m_MaxValue * Scale(), m_DefaultUnit, m_OutputUnit);
    MaxLimitChanged();
}

void ctx_NumericFrame::TestInvalidValue(double v) {
    const double low = Convert(m_MinParamValue, m_OutputUnit, m_DeviceUnit);
    const double high = Convert(m_MaxParamValue, m_OutputUnit, m_DeviceUnit);
    // An open (NaN) limit compares false on its side.
    SetInvalidValue(v < low || v > high);
}

}  // namespace hv::widgetpack
