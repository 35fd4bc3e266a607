// The settings of a Modbus channel: defaults, the properties clients read and set, the
// channel-file record and the serial time-outs that follow from the line settings.
#include <strings.h>
#include <cstring>
#include <string>

#include "platform/com/comptr.h"
#include "servers/busgate/modbus_channel.h"
#include "servers/framework/channel_props.h"
#include "servers/framework/serial_ports.h"

namespace {

using PropertyDef = ChannelPropertyDef;

// In the order clients get them from GetChannelProperties.
constexpr PropertyDef kProperties[CModbusChannel::kPropertyCount] = {
    {"ChannelInfo", VT_BSTR, kMbTextChannelInfo, -1, false, 0, 0},
    {"CommDevice", VT_BSTR, kMbTextCommDevice, -1, false, 0, 0},
    {"CommDevice2", VT_BSTR, kMbTextCommDevice2, -1, false, 0, 0},
    {"Baudrate", VT_I4, -1, kMbValBaudrate, true, 0, 50000},
    {"Databits", VT_I4, -1, kMbValDatabits, true, 8, 8},
    {"Parity", VT_I4, -1, kMbValParity, true, 0, 5},
    {"Stopbits", VT_I4, -1, kMbValStopbits, true, 0, 3},
    {"ResponseTimeOut", VT_I4, -1, kMbValResponseTimeOut, false, 0, 0},
    {"ResponseTimeOutShort", VT_I4, -1, kMbValResponseTimeOutShort, false, 0, 0},
    {"NumRetry", VT_I4, -1, kMbValNumRetry, true, 0, 100},
    {"HandShaking", VT_I4, -1, kMbValHandShaking, true, 0, 4},
    // Modem type 3 is not one the serial port class knows.
    {"ModemType", VT_I4, -1, kMbValModemType, true, 0, 4, 3},
    {"Async", VT_BOOL, -1, kMbValAsync, false, 0, 0},
    {"Enabled", VT_BOOL, -1, kMbValEnabled, false, 0, 0},
    {"AvailableCommDevices", VT_BSTR, -1, -1, false, 0, 0},
    {"SilentInBackupMode", VT_BOOL, -1, kMbValSilentInBackupMode, false, 0, 0},
    {"ModemModification", VT_I4, -1, kMbValModemModification, false, 0, 0},
    {"Ethernet", VT_BOOL, -1, kMbValEthernet, false, 0, 0},
    {"IPAddress", VT_BSTR, kMbTextIPAddress, -1, false, 0, 0},
    {"IPSecure", VT_BOOL, -1, kMbValIPSecure, false, 0, 0},
    // A port outside 1 to 65535 can never be connected; refused here rather than at start.
    {"Port", VT_I4, -1, kMbValPort, true, 1, 65535},
    {"Transport", VT_I4, -1, kMbValTransport, true, 0, 2},
    {"IPRedAddress", VT_BSTR, kMbTextIPRedAddress, -1, false, 0, 0},
    {"IPRedundancy", VT_BOOL, -1, kMbValIPRedundancy, false, 0, 0},
};

// The eleven values every record version has, in record order.
constexpr int kBaseValues[] = {kMbValBaudrate, kMbValDatabits,        kMbValParity,
                               kMbValStopbits, kMbValResponseTimeOut, kMbValResponseTimeOutShort,
                               kMbValNumRetry, kMbValHandShaking,     kMbValModemType,
                               kMbValAsync,    kMbValEnabled};

}  // namespace

// Takes m_settingsLock, which is not recursive, so it must not be called with that lock held. An
// index out of range gives 0.
LONG CModbusChannel::Setting(int index) const {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return (index >= 0 && index < ChannelSettings::kValueCount) ? m_CurrentSettings.nValues[index]
                                                                : 0;
}

// Builds a new string from the characters while the lock is held, so the caller's text does not
// change with later settings. An index out of range gives an empty string.
CHLVString CModbusChannel::SettingText(int index) const {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    return (index >= 0 && index < ChannelSettings::kTextCount)
               ? CHLVString(static_cast<const char*>(m_CurrentSettings.strTexts[index]))
               : CHLVString();
}

// Gives the channel its name, log and default settings. Channel numbers count from 0 but names
// from 1: channel 0 becomes busgate.1 with COM1.
BOOL CModbusChannel::InitChannel(LONG channelNumber) {
    CChannel::InitChannel(channelNumber);
    m_strInstanceName.Format("busgate.%d", int(channelNumber + 1));
    {
        // The log lock covers the log's set-up only and is released before the settings are
        // stored.
        std::lock_guard<std::recursive_mutex> guard(m_logLock);
        CHLVString prefix;
        prefix.Format("busgateLogCh%d_", int(channelNumber + 1));
        m_channelLog.SetFileName(prefix, "TXT");
        m_channelLog.SetIndexKey(RegistryKey());
        // The log is told the same positions that the members keep: address in byte 0 of a
        // telegram, function in byte 1. Both pairs have to agree.
        m_wAddressPosition = 0;
        m_wCommandPosition = 1;
        m_channelLog.SetAddressPosition(0);
        m_channelLog.SetCommandPosition(1);
    }
    ChannelSettings s;
    s.strTexts[kMbTextChannelInfo] = "";
    s.strTexts[kMbTextCommDevice].Format("COM%d", int(channelNumber + 1));
    s.strTexts[kMbTextCommDevice2] = "";
    s.strTexts[kMbTextIPAddress] = kModbusDefaultGateway;
    s.strTexts[kMbTextIPRedAddress] = "";
    s.nValues[kMbValRecordVersion] = kModbusChannelRecordVersion;
    s.nValues[kMbValBaudrate] = 4800;
    s.nValues[kMbValDatabits] = 8;
    s.nValues[kMbValParity] = 0;
    s.nValues[kMbValStopbits] = 0;
    s.nValues[kMbValResponseTimeOut] = 1000;
    s.nValues[kMbValResponseTimeOutShort] = 200;
    s.nValues[kMbValNumRetry] = 3;
    s.nValues[kMbValHandShaking] = 0;
    s.nValues[kMbValModemType] = 4;
    s.nValues[kMbValAsync] = 1;
    // Only the first channel starts enabled; the others wait until a client or a channel file
    // enables them.
    s.nValues[kMbValEnabled] = channelNumber == 0 ? 1 : 0;
    s.nValues[kMbValSilentInBackupMode] = 0;
    s.nValues[kMbValModemModification] = 0;
    s.nValues[kMbValEthernet] = 0;
    s.nValues[kMbValPort] = kModbusDefaultPort;
    s.nValues[kMbValTransport] = 0;
    s.nValues[kMbValIPSecure] = 0;
    s.nValues[kMbValIPRedundancy] = 0;
    // Current and pending settings start out equal. SetChannelProperty builds on the pending ones,
    // so without the second call its first change would start from something other than these
    // defaults.
    SetSettings(s);
    SetPendingSettings(s);
    return 1;
}

// Stores and loads the channel's record. The order of the fields is the file format: both branches
// must name them in the same order, and a new field can only go at the end, under a higher
// version.
void CModbusChannel::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        const ChannelSettings s = GetSettings();
        ar << LONG(kModbusChannelRecordVersion);
        ar << m_strInstanceName << s.strTexts[kMbTextChannelInfo] << s.strTexts[kMbTextCommDevice];
        // The order of kBaseValues is part of the format too; reordering that table would make
        // existing channel files load wrongly.
        for (int i : kBaseValues) ar << s.nValues[i];
        ar << s.strTexts[kMbTextCommDevice2];
        ar << s.nValues[kMbValSilentInBackupMode] << s.nValues[kMbValModemModification];
        ar << s.strTexts[kMbTextIPAddress];
        ar << s.nValues[kMbValEthernet] << s.nValues[kMbValPort] << s.nValues[kMbValTransport]
           << s.nValues[kMbValIPSecure];
        ar << s.strTexts[kMbTextIPRedAddress] << s.nValues[kMbValIPRedundancy];
        return;
    }
    // Read into a copy, so that a record cut short leaves the settings as they were.
    ChannelSettings s = GetSettings();
    LONG version = 0;
    CHLVString instance;
    // The stored instance name is read to get past it and then dropped; the channel keeps the one
    // InitChannel made.
    ar >> version >> instance;
    if (version >= 1) {
        ar >> s.strTexts[kMbTextChannelInfo] >> s.strTexts[kMbTextCommDevice];
        for (int i : kBaseValues) ar >> s.nValues[i];
    }
    // Each step reads what its version added, and fields an older record lacks keep the current
    // settings. A version 3 record, for example, brings the second device and the silent flag but
    // no modem modification or network values. Version 6 added no field, so it reads like version
    // 5.
    if (version >= 2) ar >> s.strTexts[kMbTextCommDevice2];
    if (version >= 3) ar >> s.nValues[kMbValSilentInBackupMode];
    if (version >= 4) ar >> s.nValues[kMbValModemModification];
    if (version >= 5) {
        ar >> s.strTexts[kMbTextIPAddress];
        ar >> s.nValues[kMbValEthernet] >> s.nValues[kMbValPort] >> s.nValues[kMbValTransport] >>
            s.nValues[kMbValIPSecure];
    }
    if (version >= 7) ar >> s.strTexts[kMbTextIPRedAddress] >> s.nValues[kMbValIPRedundancy];
    // The settings now have the current layout whatever version they came from, and the next store
    // writes them as such.
    s.nValues[kMbValRecordVersion] = kModbusChannelRecordVersion;
    SetSettings(s);
    SetPendingSettings(s);
}

LONG CModbusChannel::GetChannelProperties(LONG* count, VARIANT* names, VARIANT* types) {
    return ListChannelProperties(kProperties, count, names, types);
}

// Reads the current settings, while SetChannelProperty changes the pending ones, so a client may
// not see a value it has just set until that has become current.
LONG CModbusChannel::GetChannelProperty(LPCSTR name, VARIANT* value) {
    return ReadChannelProperty(kProperties, ChannelBoolForm::OneOrZero, GetSettings(), name, value);
}

// Works on a copy of the pending settings, which is put back only if the value was accepted; a
// refused one changes nothing.
LONG CModbusChannel::SetChannelProperty(LPCSTR name, const VARIANT& value) {
    ChannelSettings pending = GetPendingSettings();
    const PropertyDef* changed = nullptr;
    const LONG result = WriteChannelProperty(kProperties, ChannelBoolForm::OneOrZero, name, value,
                                             &pending, &changed);
    // Has to come before changed is used, which is null until a property has been written.
    if (result != 0) return result;
    SetPendingSettings(pending);
    // This property does not wait for the pending settings to be taken over: the channel's active
    // state follows at once.
    if (changed->value == kMbValSilentInBackupMode)
        SetActive(ReadRedundancyMode(pending.nValues[kMbValSilentInBackupMode]));
    return 0;
}

DWORD CModbusChannel::ReadIntervalLimit(LONG baud, LONG fifoEnabled, LONG fifoBuffer) {
    if (baud <= 0) return 0;
    double limit = 0;
    if (fifoEnabled)
        limit = baud < 4800 ? 85.0 : 2.0 * fifoBuffer + 35000.0 / baud + 7.0;
    else
        limit = 35000.0 / baud;
    return LineTimeoutMs(limit);
}

// Derives the time-outs from the baud rate and the response time-out and sets them on the first
// port, and on the second if the channel is redundant and firstOnly is not set.
LONG CModbusChannel::SetSerialTimeouts(LONG baud, BOOL firstOnly) {
    // Every time-out below divides by the baud rate.
    if (baud <= 0) return ERROR_INVALID_PARAMETER;
    CSerialDevice& first = m_redundant.GetPrimary();
    CSerialDevice& second = m_redundant.GetSecondary();
    const BOOL redundant = m_redundant.IsRedundant();
    COMMTIMEOUTS current{};
    // The values read are not used; the call shows whether a port responds. On a redundant channel
    // it is enough that one of the two does, otherwise the error is returned before anything is
    // set.
    LONG error = first.GetTimeouts(&current);
    if (error != 0 && redundant) error = second.GetTimeouts(&current);
    if (error != 0) return error;
    const DWORD interval = ReadIntervalLimit(baud, m_nFifoEnabled, m_nFifoReceiveBuffer);
    // Time for one character of 10 bits in milliseconds, about 1.04 at 9600 baud. It scales with
    // the number of bytes, while the response time-out is added once as the constant part.
    const DWORD perByte = LineTimeoutMs(10000.0 / baud);
    const DWORD constant = DWORD(Setting(kMbValResponseTimeOut));
    const LONG r1 = first.SetTimeouts(interval, perByte, constant, perByte, constant);
    if (redundant && !firstOnly)
        return second.SetTimeouts(interval, perByte, constant, perByte, constant);
    return r1;
}
