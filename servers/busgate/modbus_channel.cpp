// A Modbus channel's construction, start and stop, and its TCP session.
#include "servers/busgate/modbus_channel.h"

#include <cstdio>
#include <string>

#include "platform/win/sync.h"
#include "servers/busgate/busgate_app.h"
#include "servers/common/driver_loader.h"
#include "servers/common/registry_helper.h"
#include "servers/framework/app.h"

CModbusChannel::CModbusChannel() : CChannel(1) {
    m_nProtocolKind = 1;
    m_wAddressPosition = 0;
    m_wCommandPosition = 1;
    m_dwLastPoll = GetTickCount();
    m_queryEnv.driverOf = [](WORD index) -> const CDeviceInfo* {
        return BusgateDeviceTypes().GetAt(index);
    };
    if (CProtocolMasterApp* app = GetProtocolMasterApp()) {
        m_tcp.Primary().SetDebugLog(&app->DebugLog(), app->GetDebugLevel());
        m_tcp.Secondary().SetDebugLog(&app->DebugLog(), app->GetDebugLevel());
    }
}

CModbusChannel::~CModbusChannel() {
    // The threads go before the members they use.
    StopThreads();
    CloseLine();
    ReleaseQueuedItems();
}

CHLVString CModbusChannel::RegistryKey() const {
    CHLVString key;
    key.Format("%s\\%s\\%d", "Communication", kBusgateProgId, int(m_nChannelNumber + 1));
    return key;
}

void CModbusChannel::DeleteRegistryKey() {
    const CBusgateApp* app = GetBusgateApp();
    const CHLVString key = RegistryKey();
    if ((!app || app->MayHaveStatusKey(m_nChannelNumber)) &&
        CRegistryHelper::CheckKey(HKEY_CURRENT_USER, CSuiteSubkey(key)))
        CRegistryHelper::DeleteKey(HKEY_CURRENT_USER, CSuiteSubkey(key));
    // The next status is written again, whatever it is.
    m_nRegistryStatus = -1;
}

CHLVString CModbusChannel::FirstPortName() const {
    const CHLVString device = SettingText(kMbTextCommDevice);
    if (Setting(kMbValModemModification) == 3) return CHLVString("_MCRFLX485_") + device;
    return device;
}

void CModbusChannel::CloseLine() {
    if (m_bTcpOpen.exchange(FALSE)) m_tcp.Close();
    m_redundant.GetPrimary().Close();
    m_redundant.GetSecondary().Close();
}

LONG CModbusChannel::OpenTcpSession(CHLVString address, CHLVString secondAddress, LONG port,
                                    LONG transport, LONG responseTimeout) {
    address.TrimLeft();
    address.TrimRight();
    secondAddress.TrimLeft();
    secondAddress.TrimRight();
    const std::string first = static_cast<const char*>(address);
    const std::string second = static_cast<const char*>(secondAddress);
    // An address or port that no connection can use is refused before any socket is made.
    if (!IsValidModbusTcpHost(first) || !IsValidModbusTcpPort(port)) {
        ErrorLine("OpenTcpSession: the first address or the port cannot be used");
        return KVR_E_TCP_OPEN;
    }
    if (!second.empty() && !IsValidModbusTcpHost(second)) {
        ErrorLine("OpenTcpSession: the second address cannot be used");
        return KVR_E_TCP2_OPEN;
    }
    try {
        LONG e1 = 0, e2 = 0;
        if (m_tcp.Connect(first, second, port, transport, DWORD(responseTimeout), &e1, &e2))
            return 0;
        if (!m_tcp.Primary().IsConnected()) return KVR_E_TCP_OPEN;
        return KVR_E_TCP2_OPEN;
    } catch (...) {
        return 1;
    }
}

HRESULT CModbusChannel::StartChannel() {
    CProtocolMasterApp* app = GetProtocolMasterApp();
    ReadSettings(app ? app->GetServerIniPath() : CHLVString());
    ChannelLog("Starting channel %i", int(m_nChannelNumber));
    const ChannelSettings s = GetSettings();
    if (!s.nValues[kMbValEnabled]) {
        StopAsDisabled([this] { CloseLine(); });
        DeleteRegistryKey();
        ChannelLog("Finished starting channel %x", 0u);
        return 0;
    }
    // Settings that can never open a line are refused here; the ports or the TCP session are
    // opened by the poll thread, so that no start or client waits for a line or a device.
    m_bOpenLive = IsActive() && !IsDemoMode();
    const LONG result = m_bOpenLive ? CheckLineSettings(s) : 0;
    // A serial port refused here is one that is not there.
    const bool missing =
        result == KVR_E_COMM2_OPEN || (result == KVR_E_COMM_OPEN && s.nValues[kMbValBaudrate] > 0);
    NotePortOpen(missing ? ERROR_FILE_NOT_FOUND : 0);
    SetChannelStatus(result);
    // A second port that is not there keeps the channel from running at all.
    if (result != KVR_E_COMM2_OPEN) {
        if (StartOpeningDevice())
            ChannelLog("After creating protocolthread %p", static_cast<void*>(m_hPollThread));
    }
    ChannelLog("Finished starting channel %x", unsigned(result));
    return result;
}

LONG CModbusChannel::CheckLineSettings(const ChannelSettings& s) const {
    if (s.nValues[kMbValEthernet]) {
        CHLVString first = s.strTexts[kMbTextIPAddress];
        CHLVString second =
            s.nValues[kMbValIPRedundancy] ? s.strTexts[kMbTextIPRedAddress] : CHLVString();
        first.TrimLeft();
        first.TrimRight();
        second.TrimLeft();
        second.TrimRight();
        if (!IsValidModbusTcpHost(static_cast<const char*>(first)) ||
            !IsValidModbusTcpPort(s.nValues[kMbValPort]))
            return KVR_E_TCP_OPEN;
        if (!second.IsEmpty() && !IsValidModbusTcpHost(static_cast<const char*>(second)))
            return KVR_E_TCP2_OPEN;
        return 0;
    }
    std::string why;
    const CHLVString& second = s.strTexts[kMbTextCommDevice2];
    if (!second.IsEmpty() && !IsCharacterDevice(second, &why)) return KVR_E_COMM2_OPEN;
    if (s.nValues[kMbValBaudrate] > 0 && IsCharacterDevice(s.strTexts[kMbTextCommDevice], &why))
        return 0;
    return KVR_E_COMM_OPEN;
}

LONG CModbusChannel::OpenLine() {
    std::lock_guard<std::recursive_mutex> exchange(m_csChannel);
    const ChannelSettings s = GetSettings();
    const bool live = m_bOpenLive.load();
    LONG result = 0;
    if (s.nValues[kMbValEthernet]) {
        m_redundant.GetPrimary().Close();
        m_redundant.GetSecondary().Close();
        if (m_bTcpOpen.exchange(FALSE)) m_tcp.Close();
        NotePortOpen(0);
        if (live) {
            result = OpenTcpSession(
                s.strTexts[kMbTextIPAddress],
                s.nValues[kMbValIPRedundancy] ? s.strTexts[kMbTextIPRedAddress] : CHLVString(),
                s.nValues[kMbValPort], s.nValues[kMbValTransport],
                s.nValues[kMbValResponseTimeOut]);
            if (result == 0) m_bTcpOpen = TRUE;
        }
    } else {
        if (m_bTcpOpen.exchange(FALSE)) m_tcp.Close();
        ChannelLog("Before Open Comm Device");
        const bool wasRedundant = m_redundant.IsRedundant() != FALSE;
        const bool redundant = !s.strTexts[kMbTextCommDevice2].IsEmpty();
        m_redundant.SetRedundant(redundant);
        CSerialDevice& first = m_redundant.GetPrimary();
        CSerialDevice& second = m_redundant.GetSecondary();
        if (wasRedundant || redundant) {
            first.Close();
            second.Close();
            if (WaitForSingleObject(m_hStopEvent, m_dwReopenPause) == WAIT_OBJECT_0) return 0;
        }
        if (live)
            result = OpenSerialPorts(s, redundant);
        else
            NotePortOpen(0);
        if (live && result == 0)
            m_lostLine.Opened(static_cast<const char*>(s.strTexts[kMbTextCommDevice]));
    }
    SetChannelStatus(result);
    ChannelLog("Opened the channel's line %x", unsigned(result));
    return result;
}

LONG CModbusChannel::OpenSerialPorts(const ChannelSettings& s, bool redundant) {
    CSerialDevice& first = m_redundant.GetPrimary();
    CSerialDevice& second = m_redundant.GetSecondary();
    const LONG open1 = first.Open(FirstPortName(), 512, 512, s.nValues[kMbValAsync]);
    NotePortOpen(DWORD(open1));
    LONG open2 = 0;
    if (redundant)
        open2 = second.Open(s.strTexts[kMbTextCommDevice2], 512, 512, s.nValues[kMbValAsync]);
    else
        second.Close();
    ChannelLog("Result when opened the port 0x%x", unsigned(open1));
    bool configured = false;
    const LONG baud = s.nValues[kMbValBaudrate];
    auto configure = [&](CSerialDevice& port, const CHLVString& name, const CHLVString& opened) {
        CommSettings cs =
            MakeLineSettings(port, s, baud > 4800 ? std::max<LONG>(35000 / baud, 1) : 20);
        cs.PortName = name;
        LONG r = port.SetSettings(cs);
        if (r == ERROR_DEVICE_NOT_CONNECTED) {
            // The port kept under the same name is one whose device went away: open it anew.
            port.Close();
            r = port.Open(opened, 512, 512, s.nValues[kMbValAsync]);
            if (r == 0) r = port.SetSettings(cs);
        }
        return r == 0;
    };
    bool firstRefused = false;
    if (open1 == 0) {
        if (configure(first, s.strTexts[kMbTextCommDevice], FirstPortName()))
            configured = true;
        else
            firstRefused = true;
    }
    if (redundant && open2 == 0 &&
        configure(second, s.strTexts[kMbTextCommDevice2], s.strTexts[kMbTextCommDevice2]))
        configured = true;
    if (configured) SetSerialTimeouts(baud, FALSE);
    if (firstRefused) {
        // A line the port cannot be set up for (baud rate 0, a stop-bit code it cannot make)
        // is no usable line.
        ErrorLine("Comm Device settings refused");
        first.Close();
    }
    if (redundant && open2 != 0) return KVR_E_COMM2_OPEN;
    if (open1 != 0 || firstRefused) return KVR_E_COMM_OPEN;
    return 0;
}
