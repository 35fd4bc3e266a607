// A Modbus channel's construction, start and stop, and its TCP session.
#include "servers/busgate/modbus_channel.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/win/sync.h"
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

void CModbusChannel::ChannelLog(const char* format, ...) const {
    if (m_nDebugLevel == 0) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    const_cast<CModbusChannel*>(this)->WriteLog(line);
}

CHLVString CModbusChannel::RegistryKey() const {
    CHLVString key;
    key.Format("%s\\%s\\%d", "Communication", kBusgateProgId, int(m_nChannelNumber + 1));
    return key;
}

void CModbusChannel::DeleteRegistryKey() {
    const CHLVString key = RegistryKey();
    if (CRegistryHelper::CheckKey(HKEY_CURRENT_USER, CSuiteSubkey(key)))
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
    std::unique_lock<std::recursive_mutex> exchange(m_csChannel);
    const ChannelSettings s = GetSettings();
    const bool live = IsActive() && !IsDemoMode();
    LONG result = 0;
    bool secondFailed = false;
    if (!s.nValues[kMbValEnabled]) {
        // The poll thread needs the exchange lock to reach its stop check.
        exchange.unlock();
        if (m_bStarted) {
            StopThreads();
            CloseLine();
        }
        if (m_hPollThread) {
            CloseHandle(m_hPollThread);
            m_hPollThread = nullptr;
        }
        m_bStarted = FALSE;
        SetChannelStatus(KVR_E_CHANNEL_DISABLED);
        DeleteRegistryKey();
        ChannelLog("Finished starting channel %x", 0u);
        return 0;
    }
    if (s.nValues[kMbValEthernet]) {
        m_redundant.GetPrimary().Close();
        m_redundant.GetSecondary().Close();
        if (m_bTcpOpen.exchange(FALSE)) m_tcp.Close();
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
            Sleep(m_dwReopenPause);
        }
        if (live) {
            const LONG open1 = first.Open(FirstPortName(), 512, 512, s.nValues[kMbValAsync]);
            LONG open2 = 0;
            if (redundant)
                open2 =
                    second.Open(s.strTexts[kMbTextCommDevice2], 512, 512, s.nValues[kMbValAsync]);
            else
                second.Close();
            ChannelLog("Result when opened the port 0x%x", unsigned(open1));
            bool configured = false;
            const LONG baud = s.nValues[kMbValBaudrate];
            auto configure = [&](CSerialDevice& port, const CHLVString& name) {
                CommSettings cs;
                port.GetSettings(&cs);
                cs.dwSize = COMM_SETTINGS_SIZE;
                cs.dwFlags = (cs.dwFlags & ~DWORD(0x27D6)) | DWORD(0x1829);
                cs.PortName = name;
                cs.BaudRate = DWORD(baud);
                cs.ByteSize = BYTE(s.nValues[kMbValDatabits]);
                cs.Parity = BYTE(s.nValues[kMbValParity]);
                cs.StopBits = BYTE(s.nValues[kMbValStopbits]);
                cs.ModemType = s.nValues[kMbValModemType];
                cs.RetryCount = s.nValues[kMbValNumRetry];
                cs.ShortResponseTimeout = s.nValues[kMbValResponseTimeOutShort];
                cs.Handshake = s.nValues[kMbValHandShaking];
                cs.PreSendDelay = baud > 4800 ? std::max<LONG>(35000 / baud, 1) : 20;
                cs.RecvErrorPause = 300;
                cs.DebugFlag = m_nDebugLevel != 0 ? 1 : 0;
                return port.SetSettings(cs) == 0;
            };
            bool firstRefused = false;
            if (open1 == 0) {
                if (configure(first, s.strTexts[kMbTextCommDevice]))
                    configured = true;
                else
                    firstRefused = true;
            }
            if (redundant && open2 == 0 && configure(second, s.strTexts[kMbTextCommDevice2]))
                configured = true;
            if (configured) SetSerialTimeouts(baud, FALSE);
            if (firstRefused) {
                // A line the port cannot be set up for (baud rate 0, a stop-bit code it
                // cannot make) is no usable line.
                ErrorLine("Comm Device settings refused");
                first.Close();
            }
            if (redundant && open2 != 0) {
                result = KVR_E_COMM2_OPEN;
                secondFailed = true;
            } else if (open1 != 0 || firstRefused) {
                result = KVR_E_COMM_OPEN;
            }
        }
    }
    SetChannelStatus(result);
    if (!(result != 0 && secondFailed)) {
        if (StartPollThread())
            ChannelLog("After creating protocolthread %p", static_cast<void*>(m_hPollThread));
        m_bStarted = TRUE;
        StartWatchdog();
    }
    ChannelLog("Finished starting channel %x", unsigned(result));
    return result;
}
