/*
 * Manages the settings of a channel that talks to a device over a serial line or a HART-IP
 * gateway, and opens and closes that device. Settings exist as a current and a pending copy:
 * property writes change the pending one, while property reads, saving, checking and opening use
 * the current one. A start reads the settings, checks them without opening anything and leaves the
 * opening to the poll thread, which does it under the channel lock. The line settings a port
 * accepted are kept, so that they can be applied again later. InitChannel has to run before a
 * record is loaded, because loading fills in only the fields the record has.
 */
#include "servers/loopgate/hart_channel.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/serial/port.h"
#include "platform/win/profile.h"
#include "platform/win/sync.h"
#include "servers/common/device_types.h"
#include "servers/framework/app.h"
#include "servers/framework/channel_props.h"
#include "servers/framework/serial_ports.h"
#include "servers/loopgate/loopgate_app.h"

namespace {

// What a gateway's own line to the device may add to the device's response time.
constexpr DWORD kGatewayLineAllowanceMs = 1000;

using PropertyDef = ChannelPropertyDef;

// In the order clients get them from GetChannelProperties.
constexpr PropertyDef kProperties[CHartChannel::kPropertyCount] = {
    {"ChannelInfo", VT_BSTR, kTextChannelInfo, -1, false, 0, 0},
    {"CommDevice", VT_BSTR, kTextCommDevice, -1, false, 0, 0},
    {"Baudrate", VT_I4, -1, kValBaudrate, true, 0, 50000},
    {"Databits", VT_I4, -1, kValDatabits, true, 8, 8},
    {"Parity", VT_I4, -1, kValParity, true, 0, 5},
    {"Stopbits", VT_I4, -1, kValStopbits, true, 0, 3},
    {"ResponseTimeOut", VT_I4, -1, kValResponseTimeOut, false, 0, 0},
    {"ResponseTimeOutShort", VT_I4, -1, kValResponseTimeOutShort, false, 0, 0},
    {"NumRetry", VT_I4, -1, kValNumRetry, true, 0, 100},
    {"HandShaking", VT_I4, -1, kValHandShaking, true, 0, 4},
    {"ModemType", VT_I4, -1, kValModemType, true, 0, 3},
    {"Async", VT_BOOL, -1, kValAsync, false, 0, 0},
    {"Enabled", VT_BOOL, -1, kValEnabled, false, 0, 0},
    {"PreamblesWhenSend", VT_I4, -1, kValPreamblesWhenSend, true, 5, 20},
    {"AvailableCommDevices", VT_BSTR, -1, -1, false, 0, 0},
    {"IsPrimary", VT_BOOL, -1, kValIsPrimary, false, 0, 0},
    {"QueryLength", VT_I4, -1, kValQueryLength, false, 0, 0},
    {"ModemModification", VT_I4, -1, kValModemModification, false, 0, 0},
    {"Ethernet", VT_BOOL, -1, kValEthernet, false, 0, 0},
    {"IPAddress", VT_BSTR, kTextIPAddress, -1, false, 0, 0},
    {"IPSecure", VT_BOOL, -1, kValIPSecure, false, 0, 0},
    {"Port", VT_I4, -1, kValPort, false, 0, 0},
    {"Transport", VT_I4, -1, kValTransport, true, 0, 2},
    {"Version", VT_I4, -1, kValVersion, true, 5, 7},
    {"ScanShortAddress", VT_BOOL, -1, kValScanShortAddress, false, 0, 0},
    {"EnableVersionChange", VT_BOOL, -1, kValEnableVersionChange, false, 0, 0},
    {"SilentInBackupMode", VT_BOOL, -1, kValSilentInBackupMode, false, 0, 0},
};

// The result goes in front of the port name when OpenDevice opens the line: modification 2 on COM3
// opens "_MICROLINK_COM3". Other values leave the name bare. The check that the device exists uses
// the name without the prefix.
const char* ModemPrefix(LONG modification) {
    switch (modification) {
        case 1:
            return "_BLUETOOTH_";
        case 2:
            return "_MICROLINK_";
        case 3:
            return "_MCRFLX485_";
        default:
            return "";
    }
}

}  // namespace

CHartChannel::CHartChannel() : CChannel(TRUE) {
    m_nProtocolKind = 3;
    m_wCommandPosition = 6;
    // The client is handed the address of the log block, not its contents. The pointers in it are
    // filled in further down, and StartChannel sets its debug level again.
    m_pHartIp = std::make_unique<CHartWiGPortClient>(&m_queryEnv.logs);
    // Starts at the present tick instead of the member's initial 0, so that time measured from it
    // counts from construction and not from system start.
    m_dwLastConfirmation = GetTickCount();
    // Only whether the lookup succeeds matters to the query code; the name it yields is dropped.
    m_queryEnv.deviceTypeKnown = [](WORD index) {
        CHLVString name;
        return DeviceTypeName(index, name) != FALSE;
    };
    // Without an application object the log fields keep the values they were constructed with.
    if (CProtocolMasterApp* app = GetProtocolMasterApp()) {
        m_queryEnv.logs.pDebug = &app->DebugLog();
        m_queryEnv.logs.pError = &app->ErrorLog();
        m_queryEnv.logs.nDebugLevel = app->GetDebugLevel();
    }
}

CHartChannel::~CHartChannel() {
    // The threads go before the members they use.
    StopThreads();
    WaitForThreads(kThreadLateStopWait);
    // Comes after the wait because the poll thread is what opens the device; closed earlier, it
    // could be opened again behind this call.
    CloseDevice();
    // Items still waiting for the poll thread hold a reference of their queue entry.
    ReleaseQueuedItems();
}

// ---- settings ----

LONG CHartChannel::Setting(int index) const {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    // An index out of range reads as 0, which a caller cannot tell from a stored 0.
    return (index >= 0 && index < ChannelSettings::kValueCount) ? m_CurrentSettings.nValues[index]
                                                                : 0;
}

CHLVString CHartChannel::SettingText(int index) const {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    // The result is built while the lock is held, so a concurrent change of settings cannot alter
    // the text halfway. An index out of range gives an empty text.
    return (index >= 0 && index < ChannelSettings::kTextCount)
               ? CHLVString(static_cast<const char*>(m_CurrentSettings.strTexts[index]))
               : CHLVString();
}

// Changes the current settings only. The pending copy keeps its old value, and an index out of
// range is ignored.
void CHartChannel::SetCurrentValue(int index, LONG value) {
    if (index < 0 || index >= ChannelSettings::kValueCount) return;
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_CurrentSettings.nValues[index] = value;
}

HartServerSettings CHartChannel::GetServerSettings() const {
    std::lock_guard<std::mutex> guard(m_serverSettingsLock);
    return m_server;
}

void CHartChannel::SetServerSettings(const HartServerSettings& settings) {
    std::lock_guard<std::mutex> guard(m_serverSettingsLock);
    m_server = settings;
    // The query code reads these two from its own environment block, so they are copied there as
    // well; storing m_server alone would leave queries on the old values.
    m_queryEnv.dwLostHLVUpdates = DWORD(settings.nLostHLVUpdates);
    m_queryEnv.dwOldCmd9Value = DWORD(settings.nOldCmd9Value);
}

BOOL CHartChannel::InitChannel(LONG channelNumber) {
    CChannel::InitChannel(channelNumber);
    // Channel numbers count from 0 but the names built from them count from 1: channel 0 becomes
    // "loopgate.1", logs under "loopgateLogCh1_" and defaults to COM1.
    m_strInstanceName.Format("loopgate.%d", channelNumber + 1);
    {
        std::lock_guard<std::recursive_mutex> guard(m_logLock);
        CHLVString prefix, key;
        prefix.Format("loopgateLogCh%d_", channelNumber + 1);
        m_channelLog.SetFileName(prefix, "TXT");
        key.Format("%s\\%s\\%d", "Communication", static_cast<const char*>(GetProgID()),
                   channelNumber + 1);
        m_channelLog.SetIndexKey(key);
        // The same position the constructor puts in m_wCommandPosition; the two have to change
        // together.
        m_channelLog.SetCommandPosition(6);
        m_channelLog.SetAddressPosition(m_wAddressPosition);
    }
    // Every value slot gets a default here. Serialize reads a record over these, so a field that
    // an older record lacks keeps the value given here.
    ChannelSettings s;
    s.strTexts[kTextChannelInfo] = "";
    s.strTexts[kTextCommDevice].Format("COM%d", channelNumber + 1);
    s.strTexts[kTextIPAddress] = kHartDefaultGateway;
    s.nValues[kValRecordVersion] = kHartChannelRecordVersion;
    s.nValues[kValBaudrate] = 1200;
    s.nValues[kValDatabits] = 8;
    s.nValues[kValParity] = ODDPARITY;
    s.nValues[kValStopbits] = ONESTOPBIT;
    s.nValues[kValResponseTimeOut] = 1000;
    s.nValues[kValResponseTimeOutShort] = 200;
    s.nValues[kValNumRetry] = 3;
    s.nValues[kValHandShaking] = 1;
    s.nValues[kValModemType] = 0;
    s.nValues[kValAsync] = 1;
    // Only the first channel starts out enabled; the others wait until a client or a loaded record
    // enables them.
    s.nValues[kValEnabled] = channelNumber == 0 ? 1 : 0;
    s.nValues[kValPreamblesWhenSend] = 5;
    s.nValues[kValIsPrimary] = 0;
    s.nValues[kValQueryLength] = 30;
    s.nValues[kValModemModification] = 0;
    s.nValues[kValVersion] = 5;
    s.nValues[kValEthernet] = 0;
    s.nValues[kValPort] = kHartDefaultPort;
    s.nValues[kValTransport] = 0;
    s.nValues[kValIPSecure] = 0;
    s.nValues[kValScanShortAddress] = 1;
    s.nValues[kValEnableVersionChange] = 1;
    s.nValues[kValSilentInBackupMode] = 0;
    SetSettings(s);
    // Both copies start equal. SetChannelProperty edits the pending copy as a whole, so defaults
    // missing there would be lost with the first property a client sets.
    SetPendingSettings(s);
    m_nLoadedVersion = kHartChannelRecordVersion;

    // The saved record starts as the port's record will be set up at start.
    m_savedSettings = CommSettings{};
    // These repeat the defaults given above (1200 baud, odd parity, 3 retries, 200 ms, handshake
    // 1), so a default changed there must be changed here too. OpenDevice replaces the record once
    // a port has accepted its line settings.
    m_savedSettings.BaudRate = 1200;
    m_savedSettings.Parity = ODDPARITY;
    m_savedSettings.ModemType = 0;
    m_savedSettings.RetryCount = 3;
    m_savedSettings.ShortResponseTimeout = 200;
    m_savedSettings.Handshake = 1;
    m_savedSettings.PreSendDelay = 20;
    m_savedSettings.RecvErrorPause = 300;
    m_savedSettings.dwFlags = kChannelLineFlagsSet;
    m_savedSettings.PortName = s.strTexts[kTextCommDevice];
    m_strSavedPortName = s.strTexts[kTextCommDevice];
    return 1;
}

// The order of the fields is the file format, and the storing and loading halves must stay in
// step. Values go out by slot number, so renumbering HartValue changes the format too.
void CHartChannel::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Stores the current settings; changes that are still pending are not written.
        const ChannelSettings s = GetSettings();
        ar << LONG(kHartChannelRecordVersion);
        ar << m_strInstanceName << s.strTexts[kTextChannelInfo] << s.strTexts[kTextCommDevice];
        for (int i = kValBaudrate; i <= kValEnabled; ++i) ar << s.nValues[i];
        for (int i = kValPreamblesWhenSend; i <= kValVersion; ++i) ar << s.nValues[i];
        ar << s.strTexts[kTextIPAddress];
        for (int i = kValEthernet; i <= kValSilentInBackupMode; ++i) ar << s.nValues[i];
        return;
    }
    // Works on a copy that is published only at the end, so if a read throws, the channel keeps
    // the settings it had.
    ChannelSettings s = GetSettings();
    LONG version = 0;
    ar >> version;
    CHLVString instance;
    // The instance name is read to move past it and then dropped; the channel keeps the one
    // InitChannel built from its number.
    ar >> instance >> s.strTexts[kTextChannelInfo] >> s.strTexts[kTextCommDevice];
    for (int i = kValBaudrate; i <= kValEnabled; ++i) ar >> s.nValues[i];
    // Each later version appended one field (version 7 several).
    for (int i = kValPreamblesWhenSend; i <= kValVersion; ++i)
        if (version >= 2 + (i - kValPreamblesWhenSend)) ar >> s.nValues[i];
    // Versions 2 to 6 each brought one value of the loop above. A version 4 record has given
    // PreamblesWhenSend, IsPrimary and QueryLength by now, while ModemModification (from 5) and
    // Version (from 6) keep their earlier values. The gateway address and the values from Ethernet
    // on need version 7.
    if (version >= 7) {
        ar >> s.strTexts[kTextIPAddress];
        for (int i = kValEthernet; i <= kValSilentInBackupMode; ++i) ar >> s.nValues[i];
    }
    // Modem type 3 in a version 1 record is turned into type 0. From version 7 on, types 2 and 3
    // dictate the handshaking, overriding the value just read: type 3 gives 3, type 2 gives 1.
    // Versions 2 to 6 keep what they stored.
    if (version == 1 && s.nValues[kValModemType] == 3) {
        s.nValues[kValModemType] = 0;
        s.nValues[kValHandShaking] = 1;
    } else if (version >= 7 && s.nValues[kValModemType] == 3) {
        s.nValues[kValHandShaking] = 3;
    } else if (version >= 7 && s.nValues[kValModemType] == 2) {
        s.nValues[kValHandShaking] = 1;
    }
    // Remembers which version the file had. Saving does not use it: the storing half writes the
    // present version, so an old record is upgraded when it is next saved.
    m_nLoadedVersion = version;
    s.nValues[kValRecordVersion] = version;
    SetSettings(s);
    SetPendingSettings(s);
}

// ---- properties ----

LONG CHartChannel::GetChannelProperties(LONG* count, VARIANT* names, VARIANT* types) {
    return ListChannelProperties(kProperties, count, names, types);
}

// Reads the current settings, not the pending ones that SetChannelProperty changes.
LONG CHartChannel::GetChannelProperty(LPCSTR name, VARIANT* value) {
    // A boolean reads as the integer stored: 1 for a default, the client's value after a set.
    return ReadChannelProperty(kProperties, ChannelBoolForm::AsGiven, GetSettings(), name, value);
}

LONG CHartChannel::SetChannelProperty(LPCSTR name, const VARIANT& value) {
    ChannelSettings pending = GetPendingSettings();
    const PropertyDef* changed = nullptr;
    const LONG result = WriteChannelProperty(kProperties, ChannelBoolForm::AsGiven, name, value,
                                             &pending, &changed);
    // A refused name or value ends here, before the edited copy is published, so the pending
    // settings stay untouched. The changed entry is used only after a success.
    if (result != 0) return result;
    SetPendingSettings(pending);
    // Text properties carry -1 as their value slot and so cannot match here.
    if (changed->value == kValSilentInBackupMode) {
        // The active flag follows at once, from the value just set: the redundancy watch when
        // it is on, else always active.
        SetActive(pending.nValues[kValSilentInBackupMode] ? ReadRedundancyMode(TRUE) : TRUE);
    }
    return 0;
}

// ---- start and stop ----

LONG CHartChannel::SetTimeoutsForBaudrate(LONG baud) {
    if (baud <= 0) return ERROR_INVALID_PARAMETER;
    COMMTIMEOUTS current{};
    const LONG error = m_commDevice.GetTimeouts(&current);
    if (error != 0) return error;
    const LONG databits = Setting(kValDatabits);
    const LONG parity = Setting(kValParity);
    const LONG stopbits = Setting(kValStopbits);
    // Bits per character: start bit, data bits, parity bit if there is one, and stop bits. The
    // stop-bit codes 0, 1 and 2 count as 1, 1 and 2 in integer division. The defaults of 8 data
    // bits, odd parity and code 0 give 1 + 8 + 1 + 1 = 11.
    const LONG n = 1 + databits + (parity > 0 ? 1 : 0) + (stopbits + 2) / 2;
    // Silence of 3.5 characters ends a read: 11 bits at 1200 baud make about 32.1 ms.
    double gap = n * 3.5 * 1000.0 / baud;
    // A receive FIFO hands bytes over in lumps, which looks like silence between them, so the gap
    // is widened. At 1200 baud it is a flat 300 ms; at 9600 with a buffer value of 14 it is 4.01 +
    // 28 + 7, about 39 ms.
    if (m_nFifoEnabled != 0) gap = baud == 1200 ? 300.0 : gap + 2 * m_nFifoReceiveBuffer + 7;
    // Time for one character, 9.17 ms for 11 bits at 1200 baud. A total timeout is this times the
    // bytes asked for plus the constant, so 10 characters add about 92 ms to the response time.
    const DWORD multiplier = LineTimeoutMs(n * 1000.0 / baud);
    const DWORD constant = DWORD(Setting(kValResponseTimeOut));
    return m_commDevice.SetTimeouts(LineTimeoutMs(gap), multiplier, constant, multiplier, constant);
}

LONG CHartChannel::ConnectHartIp(CHLVString host, LONG port, LONG transport, DWORD timeout) {
    host.TrimLeft();
    host.TrimRight();
    if (host.IsEmpty() || port <= 0) return 1;
    try {
        // Over UDP a lost answer is sent again after the device's response time, with room
        // for the gateway's own line to the device.
        const LONG response = std::clamp<LONG>(Setting(kValResponseTimeOut), 0,
                                               LONG(CHartWiGPortClient::kDefaultSocketTimeoutMs));
        // The default response time of 1000 ms gives a wait of 2000 ms. A negative setting counts
        // as 0 and still leaves the allowance.
        m_pHartIp->SetAnswerWait(DWORD(response) + kGatewayLineAllowanceMs);
        LONG error = 0;
        // Transport 0 means TCP; the other values a client may set, 1 and 2, both go over UDP.
        const BOOL connected =
            m_pHartIp->Connect(static_cast<const char*>(host), port,
                               transport == 0 ? kHartIpTcp : kHartIpUdp, timeout, &error);
        // A failed connect that reported no error code still returns 1, so callers need to test
        // only for nonzero.
        return connected ? 0 : (error != 0 ? error : 1);
    } catch (...) {
        // An address the client refuses (blanks, a port above 65535) never connects.
        return 1;
    }
}

void CHartChannel::CloseDevice() {
    m_bDeviceOpen = FALSE;
    // The exchange clears the flag and reads it in one step, so of two callers only one closes the
    // session.
    if (m_bHartIpOpen.exchange(FALSE)) m_pHartIp->CloseSession();
    m_commDevice.Close();
}

HRESULT CHartChannel::StartChannel() {
    CProtocolMasterApp* app = GetProtocolMasterApp();
    const CHLVString ini = app ? app->GetServerIniPath() : CHLVString();
    // One snapshot of the INI file serves the channel settings and the statistics spans alike.
    const hv::ProfileSnapshot settings(ini);
    ReadSettings(settings);
    if (app) m_queryEnv.logs.nDebugLevel = app->GetDebugLevel();
    if (CLoopgateApp* loopgate = GetLoopgateApp()) SetServerSettings(loopgate->GetHartSettings());
    LONG ackMinutes = LONG(settings.GetInt("STATISTICS", "HartAckTimeSpan", 0));
    LONG resetMinutes = LONG(settings.GetInt("STATISTICS", "HartResetTimeSpan", 0));
    // The INI gives minutes and SetSpans takes seconds: 10 becomes 600. Missing, zero or negative
    // entries fall back to 900 and 300 seconds.
    const double ackSeconds = ackMinutes * 60 > 0 ? ackMinutes * 60.0 : 900.0;
    const double resetSeconds = resetMinutes * 60 > 0 ? resetMinutes * 60.0 : 300.0;
    m_ack.SetSpans(ackSeconds, resetSeconds);
    // Both limits are raised to at least 120000; larger values stay.
    if (m_nQueryRate < 120000) m_nQueryRate = 120000;
    if (m_nMaxTryTimeForQuery < 120000) m_nMaxTryTimeForQuery = 120000;

    ChannelLog("Starting channel");
    const ChannelSettings s = GetSettings();
    // Starting a disabled channel counts as success: the caller gets 0, and the disabled code
    // appears only in the log.
    if (!s.nValues[kValEnabled]) {
        StopAsDisabled([this] { CloseDevice(); });
        ChannelLog("Finished starting channel %x", unsigned(KVR_E_CHANNEL_DISABLED));
        return 0;
    }
    // Settings that can never open a device are refused here; the port or the gateway itself
    // is opened by the poll thread, so that no start or client waits for a line or a gateway.
    const LONG result = CheckDeviceSettings(s);
    // A serial port refused here is one that is not there.
    NotePortOpen(result == KVR_E_COMM_OPEN && s.nValues[kValBaudrate] > 0 ? ERROR_FILE_NOT_FOUND
                                                                          : 0);
    if (result == 0) {
        // An exchange with the previous device ends at once; the poll thread then opens the
        // device of these settings, serial or HART-IP, at its next pass.
        m_pHartIp->Interrupt();
        if (StartOpeningDevice())
            ChannelLog("After creating protocolthread %p", static_cast<void*>(m_hPollThread));
    }
    SetChannelStatus(result);
    ChannelLog("Finished starting channel %x", unsigned(result));
    return result;
}

LONG CHartChannel::CheckDeviceSettings(const ChannelSettings& s) const {
    if (s.nValues[kValEthernet]) {
        // Trimmed as ConnectHartIp trims it, so blanks around an address fail neither the check
        // nor the connect.
        const std::string host = net::Trim(static_cast<const char*>(s.strTexts[kTextIPAddress]));
        const LONG port = s.nValues[kValPort];
        if (host.empty() || port <= 0 || !IsValidHartIpHost(host) || !IsValidHartIpPort(port))
            return KVR_E_HARTIP_OPEN;
        return 0;
    }
    std::string why;
    // Tested before the device is looked up. StartChannel tells the two refusals apart by the baud
    // rate again: a missing device is noted as ERROR_FILE_NOT_FOUND, a bad baud rate as no port
    // error.
    if (s.nValues[kValBaudrate] <= 0)
        why = "baud rate 0";
    else if (IsCharacterDevice(s.strTexts[kTextCommDevice], &why))
        return 0;
    CHLVString reason;
    reason.Format("Comm Device refused: %s", why.c_str());
    ErrorLine(reason);
    return KVR_E_COMM_OPEN;
}

namespace {

// The device two settings open: the line, or the gateway.
bool SameDevice(const ChannelSettings& a, const ChannelSettings& b) {
    // Texts are compared exactly, so "COM1" and "com1" count as different devices.
    const auto text = [](const ChannelSettings& s, int k) {
        return std::string(static_cast<const char*>(s.strTexts[k]));
    };
    // Compared as on or off, because a client's boolean is stored as given and may be 1 or -1. For
    // a serial line only the port name then decides; a new baud rate or parity leaves it the same
    // device.
    if ((a.nValues[kValEthernet] != 0) != (b.nValues[kValEthernet] != 0)) return false;
    if (!a.nValues[kValEthernet]) return text(a, kTextCommDevice) == text(b, kTextCommDevice);
    return text(a, kTextIPAddress) == text(b, kTextIPAddress) &&
           a.nValues[kValPort] == b.nValues[kValPort] &&
           a.nValues[kValTransport] == b.nValues[kValTransport];
}

}  // namespace

LONG CHartChannel::OpenDevice() {
    // Held through closing, connecting and setting up the line, so that no exchange under this
    // lock meets a half-changed device.
    std::lock_guard<std::recursive_mutex> exchange(m_csChannel);
    // StartChannel interrupts the client to end an exchange with the previous device; that must
    // not carry over to the connect below.
    m_pHartIp->ClearInterrupt();
    m_bDeviceOpen = FALSE;
    // A loss seen on the device closed now says nothing of the one opened here.
    m_bLineLost = false;
    // The whole attempt uses this one copy. The settings may change during a slow connect, which
    // is why they are compared again before the status is set.
    const ChannelSettings s = GetSettings();
    const bool ethernet = s.nValues[kValEthernet] != 0;
    const CHLVString commDevice = s.strTexts[kTextCommDevice];
    LONG result = 0;
    ChannelLog("Before Open Comm Device");
    LONG closed = 0;
    // Whatever was open is closed in either mode, since the channel may have just been switched
    // between serial and HART-IP.
    if (m_bHartIpOpen.exchange(FALSE)) m_pHartIp->CloseSession();
    if (!ethernet)
        closed = m_commDevice.Close();
    else
        m_commDevice.Close();
    CHLVString text;
    // This text reaches the log only for HART-IP; a serial open replaces it with its own result
    // below.
    text.Format("Closed Comm Device %s %d", static_cast<const char*>(commDevice), int(closed));
    if (ethernet) NotePortOpen(0);
    if (!ethernet) {
        std::string why;
        LONG opened = 0;
        // The checks made at start are repeated because the poll thread also retries later, when
        // an adapter may be gone. A refusal here fills in the reason for the error line; a failure
        // of the open itself leaves only its code.
        if (s.nValues[kValBaudrate] <= 0) {
            why = "baud rate 0";
            opened = ERROR_INVALID_PARAMETER;
        } else if (!IsCharacterDevice(commDevice, &why)) {
            opened = ERROR_INVALID_NAME;
        } else {
            const CHLVString port =
                CHLVString(ModemPrefix(s.nValues[kValModemModification])) + commDevice;
            opened = m_commDevice.Open(port, 512, 512, s.nValues[kValAsync]);
        }
        text.Format("Opened Comm Device %s %d", static_cast<const char*>(commDevice), int(opened));
        NotePortOpen(DWORD(opened));
        if (!why.empty()) {
            CHLVString reason;
            reason.Format("Comm Device refused: %s", why.c_str());
            ErrorLine(reason);
        }
        if (opened != 0) result = KVR_E_COMM_OPEN;
    } else if (ConnectHartIp(s.strTexts[kTextIPAddress], s.nValues[kValPort],
                             s.nValues[kValTransport], kHartIpSessionTimeout) != 0) {
        result = KVR_E_HARTIP_OPEN;
    } else {
        // Set only after a successful connect; this flag is what makes a later close end the
        // session.
        m_bHartIpOpen = TRUE;
    }
    ChannelLog("%s", static_cast<const char*>(text));

    if (result == 0 && !ethernet) {
        CommSettings cs = MakeLineSettings(m_commDevice, s, 20);
        cs.XonLim = cs.XoffLim = 0;
        cs.XonChar = cs.XoffChar = cs.ErrorChar = cs.EofChar = cs.EvtChar = 0;
        // Settings are saved only once the port has accepted them, so restoring them after a burst
        // listen applies values known to work on this port.
        if (m_commDevice.SetSettings(cs) == 0) {
            SetTimeoutsForBaudrate(s.nValues[kValBaudrate]);
            m_savedSettings = cs;
            m_strSavedPortName = commDevice;
        } else {
            // Settings the port refuses (a stop-bit code it cannot make) leave no line.
            ErrorLine("Comm Device settings refused");
            m_commDevice.Close();
            result = KVR_E_COMM_OPEN;
        }
    }
    // An attempt on settings a client replaced meanwhile (a serial port tried while the channel
    // was turned to HART-IP) reports nothing: the open of the new device follows at once, and
    // until then the status is the one the start gave.
    if (SameDevice(s, GetSettings())) SetChannelStatus(result);
    // Set last, when the line settings have been accepted as well, so an opened port that refused
    // them does not count as open.
    m_bDeviceOpen = result == 0;
    ChannelLog("Opened the channel's device %x", unsigned(result));
    return result;
}

void CHartChannel::InterruptDevice() {
    // Does not take the channel lock: the exchange to be ended may be holding it, and waiting for
    // it would defeat the interrupt. Only the HART-IP client is reached this way, not the serial
    // port.
    m_pHartIp->Interrupt();
}
