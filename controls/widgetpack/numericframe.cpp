/*
 * Holds what the numeric edit controls share: the range test, the starting values and the reading
 * and writing of their common properties. Starting values go through the setters, so announcements
 * and hooks run. The read methods assign members directly instead, which leaves the shown limits
 * and captions to be refreshed afterwards. The keys come in groups so that a control can place its
 * own keys between them.
 */
#include "controls/widgetpack/numericframe.h"

#include "controls/widgetpack/common.h"

namespace hv::widgetpack {

ctx_NumericFrame::ctx_NumericFrame(const QString& name, QWidget* parent)
    : NumericUnits<ctx_EditFrame>(name, parent, false) {}

void ctx_NumericFrame::TestInvalidValue(double v) {
    // The shown limits are converted back from OutputUnit, so v is compared in DeviceUnit. They
    // already contain Scale(), so v must be scaled too. A value equal to a limit is valid: with
    // limits 0 and 100 in the same unit, 100 passes and 100.5 does not.
    const double low = Convert(m_MinParamValue, m_OutputUnit, m_DeviceUnit);
    const double high = Convert(m_MaxParamValue, m_OutputUnit, m_DeviceUnit);
    // An open (NaN) limit compares false on its side.
    SetInvalidValue(v < low || v > high);
}

// This calls pure virtual hooks, so it must not run from this class's constructor. UnitType comes
// before the units because conversion depends on it. setOutputUnit may show an abbreviation, which
// the empty UnitLabelCaption set later replaces.
void ctx_NumericFrame::InitNumericProperties(int deviceUnit) {
    setDataModified(false);
    setWaitingForData(false);
    setUnitType(Length);
    SetDeviceValueZero();
    setDeviceUnit(deviceUnit);
    setOutputUnit(0);
    setDefaultUnit(0);
    setDataChanged(false);
    setDataNotAvailable(false);
    InitBindingProperties();
    setMsgCfail(default_msg::Cfail());
    setMsgDataChanged(default_msg::DataChanged());
    setMsgDataNotAvailable(default_msg::DataNotAvailable());
    setMsgInvalidValue(default_msg::InvalidEntry());
    setMsgDeviceTagNotFound(default_msg::DeviceTagNotFound());
    setMsgDefault({});
    setIconEnable(true);
    setUnitEnable(true);
    setReadOnly(false);
    setUnitLabelCaption({});
    InitClosingProperties();
}

void ctx_NumericFrame::ReadStateKeys(BagReader& r) {
    // Direct assignment restores the flag without emitting InvalidValueSetTrue.
    m_InvalidValue = r.Bool("InvalidValue", false);
    m_DataModified = r.Bool("DataModified", false);
    m_WaitingForData = r.Bool("WaitingForData", false);
    // An absent key loads as 0, whereas a new control gets Length from InitNumericProperties.
    m_UnitType = r.Long("UnitType", 0);
}

void ctx_NumericFrame::WriteStateKeys(BagWriter& w) const {
    w.Bool("InvalidValue", m_InvalidValue, false);
    w.Bool("DataModified", m_DataModified, false);
    w.Bool("WaitingForData", m_WaitingForData, false);
    w.Long("UnitType", m_UnitType, 0);
}

void ctx_NumericFrame::ReadUnitAndTextKeys(BagReader& r) {
    m_DeviceUnit = r.Long("DeviceUnit", 0);
    m_OutputUnit = r.Long("OutputUnit", 0);
    m_DataChanged = r.Bool("DataChanged", false);
    m_DataNotAvailable = r.Bool("DataNotAvailable", false);
    ReadBindingKeys(r);
    m_MsgCfail = r.String("MsgCfail", default_msg::Cfail());
    m_MsgDataChanged = r.String("MsgDataChanged", default_msg::DataChanged());
    m_MsgDataNotAvailable = r.String("MsgDataNotAvailable", default_msg::DataNotAvailable());
    m_MsgInvalidValue = r.String("MsgInvalidValue", default_msg::InvalidEntry());
    m_MsgDeviceTagNotFound = r.String("MsgDeviceTagNotFound", default_msg::DeviceTagNotFound());
    m_MsgDefault = r.String("MsgDefault");
}

// Keys and defaults mirror ReadUnitAndTextKeys; a change to one side needs the same change on the
// other.
void ctx_NumericFrame::WriteUnitAndTextKeys(BagWriter& w) const {
    w.Long("DeviceUnit", m_DeviceUnit, 0);
    w.Long("OutputUnit", m_OutputUnit, 0);
    w.Bool("DataChanged", m_DataChanged, false);
    w.Bool("DataNotAvailable", m_DataNotAvailable, false);
    WriteBindingKeys(w);
    w.String("MsgCfail", m_MsgCfail, default_msg::Cfail());
    w.String("MsgDataChanged", m_MsgDataChanged, default_msg::DataChanged());
    w.String("MsgDataNotAvailable", m_MsgDataNotAvailable, default_msg::DataNotAvailable());
    w.String("MsgInvalidValue", m_MsgInvalidValue, default_msg::InvalidEntry());
    w.String("MsgDeviceTagNotFound", m_MsgDeviceTagNotFound, default_msg::DeviceTagNotFound());
    w.String("MsgDefault", m_MsgDefault);
}

void ctx_NumericFrame::ReadNumericClosingKeys(BagReader& r, double maxDefault) {
    m_UnitEnable = r.Bool("UnitEnable", true);
    m_IconEnable = r.Bool("IconEnable", true);
    m_ReadOnly = r.Bool("ReadOnly", false);
    m_DefaultUnit = r.Long("DefaultUnit", 0);
    // A missing MinValue loads as 0, not as an open limit, and a missing MaxValue as the control's
    // own maxDefault. MinParamValue and MaxParamValue stay as they were until the limit updates
    // run.
    m_MinValue = r.Double("MinValue", 0);
    m_MaxValue = r.Double("MaxValue", maxDefault);
    m_UnitLabelCaption = r.String("UnitLabelCaption");
    ReadClosingKeys(r);
}

// The limits are not written here, so a bag filled by this method alone reads back with MinValue 0
// and MaxValue maxDefault.
void ctx_NumericFrame::WriteNumericClosingKeys(BagWriter& w) const {
    w.Bool("IconEnable", m_IconEnable, true);
    w.Bool("UnitEnable", m_UnitEnable, true);
    w.Bool("ReadOnly", m_ReadOnly, false);
    w.Long("DefaultUnit", m_DefaultUnit, 0);
    w.String("UnitLabelCaption", m_UnitLabelCaption);
    WriteClosingKeys(w);
}

}  // namespace hv::widgetpack
