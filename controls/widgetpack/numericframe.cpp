#include "controls/widgetpack/numericframe.h"

#include "controls/widgetpack/common.h"

namespace hv::widgetpack {

ctx_NumericFrame::ctx_NumericFrame(const QString& name, QWidget* parent)
    : NumericUnits<ctx_EditFrame>(name, parent, false) {}

void ctx_NumericFrame::TestInvalidValue(double v) {
    const double low = Convert(m_MinParamValue, m_OutputUnit, m_DeviceUnit);
    const double high = Convert(m_MaxParamValue, m_OutputUnit, m_DeviceUnit);
    // An open (NaN) limit compares false on its side.
    SetInvalidValue(v < low || v > high);
}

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
    setMsgCfail(QStringLiteral("Communication Failure !"));
    setMsgDataChanged(QStringLiteral("Data Changed by other user "));
    setMsgDataNotAvailable(QStringLiteral("Data Not Available"));
    setMsgInvalidValue(QStringLiteral("Invalid Entry"));
    setMsgDeviceTagNotFound(QStringLiteral("Identifier Look Up Failed"));
    setMsgDefault({});
    setIconEnable(true);
    setUnitEnable(true);
    setReadOnly(false);
    setUnitLabelCaption({});
    InitClosingProperties();
}

void ctx_NumericFrame::ReadStateKeys(BagReader& r) {
    m_InvalidValue = r.Bool("InvalidValue", false);
    m_DataModified = r.Bool("DataModified", false);
    m_WaitingForData = r.Bool("WaitingForData", false);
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
    m_MsgCfail = r.String("MsgCfail", QStringLiteral("Communication Failure !"));
    m_MsgDataChanged = r.String("MsgDataChanged", QStringLiteral("Data Changed by other user "));
    m_MsgDataNotAvailable = r.String("MsgDataNotAvailable", QStringLiteral("Data Not Available"));
    m_MsgInvalidValue = r.String("MsgInvalidValue", QStringLiteral("Invalid Entry"));
    m_MsgDeviceTagNotFound =
        r.String("MsgDeviceTagNotFound", QStringLiteral("Identifier Look Up Failed"));
    m_MsgDefault = r.String("MsgDefault");
}

void ctx_NumericFrame::WriteUnitAndTextKeys(BagWriter& w) const {
    w.Long("DeviceUnit", m_DeviceUnit, 0);
    w.Long("OutputUnit", m_OutputUnit, 0);
    w.Bool("DataChanged", m_DataChanged, false);
    w.Bool("DataNotAvailable", m_DataNotAvailable, false);
    WriteBindingKeys(w);
    w.String("MsgCfail", m_MsgCfail, QStringLiteral("Communication Failure !"));
    w.String("MsgDataChanged", m_MsgDataChanged, QStringLiteral("Data Changed by other user "));
    w.String("MsgDataNotAvailable", m_MsgDataNotAvailable, QStringLiteral("Data Not Available"));
    w.String("MsgInvalidValue", m_MsgInvalidValue, QStringLiteral("Invalid Entry"));
    w.String("MsgDeviceTagNotFound", m_MsgDeviceTagNotFound,
             QStringLiteral("Identifier Look Up Failed"));
    w.String("MsgDefault", m_MsgDefault);
}

void ctx_NumericFrame::ReadNumericClosingKeys(BagReader& r, double maxDefault) {
    m_UnitEnable = r.Bool("UnitEnable", true);
    m_IconEnable = r.Bool("IconEnable", true);
    m_ReadOnly = r.Bool("ReadOnly", false);
    m_DefaultUnit = r.Long("DefaultUnit", 0);
    m_MinValue = r.Double("MinValue", 0);
    m_MaxValue = r.Double("MaxValue", maxDefault);
    m_UnitLabelCaption = r.String("UnitLabelCaption");
    ReadClosingKeys(r);
}

void ctx_NumericFrame::WriteNumericClosingKeys(BagWriter& w) const {
    w.Bool("IconEnable", m_IconEnable, true);
    w.Bool("UnitEnable", m_UnitEnable, true);
    w.Bool("ReadOnly", m_ReadOnly, false);
    w.Long("DefaultUnit", m_DefaultUnit, 0);
    w.String("UnitLabelCaption", m_UnitLabelCaption);
    WriteClosingKeys(w);
}

}  // namespace hv::widgetpack
