// The Modbus TCP link of a channel configured for Ethernet: CModbusTCPPortClient carries the
// channel's RTU requests in MBAP frames over TCP or UDP and hands the replies back in RTU form
// (CRC appended), reconnecting after errors, closures and broadcasts and writing the password
// block that some devices require. CModbusRedundantTCPPortClient sends each request over the
// active gateway of a redundant pair.
//
// Neither class has a lock: the channel's poll thread uses them one exchange at a time under
// the channel's critical section.
#pragma once

#include <random>
#include <string>

#include "platform/win/types.h"

class CDebug;

// Transports of the channel setting.
enum : LONG { kModbusTcp = 0, kModbusUdp = 1 };

// Socket errors as the channel and the logs report them (the Windows Sockets numbers).
enum : LONG {
    kModbusWsaEFault = 10014,
    kModbusWsaEConnAborted = 10053,
    kModbusWsaEConnReset = 10054,
    kModbusWsaENotConn = 10057,
    kModbusWsaETimedOut = 10060,
    kModbusWsaEConnRefused = 10061,
};

// Communication statuses of an exchange.
enum : LONG {
    kModbusTcpSent = 0,
    kModbusTcpTimeout = 133,
    kModbusTcpNotSent = 137,
    kModbusTcpGatewayClosed = 168,
};

// MBAP framing.
inline constexpr int kMbapHeaderSize = 6;       // transaction, protocol, length
inline constexpr int kMbapMaxUnitAndPdu = 506;  // unit id and PDU of one frame
inline constexpr int kModbusTcpBufferSize = 512;
inline constexpr int kModbusTcpMaxReceive = 511;
// The caller's reply buffer (a query's) holds this many bytes.
inline constexpr int kModbusTcpReplyCapacity = 512;
inline constexpr WORD kModbusTcpMaxTransaction = 9999;

// The device kind that wants a password block, and the block itself.
inline constexpr LONG kPasswordSlaveType = 27;
// Program versions from this one on (version word = version * 256 + function) need it.
inline constexpr LONG kPasswordMinVersionWord = 2 * 256;
inline constexpr WORD kPasswordRegister = 9000;
inline constexpr WORD kPasswordRegisterCount = 8;
// The password count goes into the block multiplied by this.
inline constexpr DWORD kPasswordCountScale = 100;

// The device's password function: FNV-1a over challenge, base, count, unit id and version
// word, each as four bytes, low byte first.
DWORD ModbusTcpPasswordAnswer(DWORD challenge, DWORD base, DWORD count, DWORD unitId,
                              DWORD versionWord);

// A host as the channel settings give it: a host name or dotted address without blanks or
// control characters, at most 255 characters; a port of 1 to 65535.
bool IsValidModbusTcpHost(const std::string& host);
bool IsValidModbusTcpPort(LONG port);

class CModbusTCPPortClient {
public:
    static constexpr DWORD kDefaultResponseTimeout = 5000;
    static constexpr DWORD kDefaultConnectTimeout = 5000;   // TCPConnectionTimeout
    static constexpr DWORD kDefaultReconnectWait = 120000;  // WaitBeforeReConnection
    static constexpr DWORD kDefaultReconnectPause = 4000;
    static constexpr DWORD kDefaultBroadcastPause = 3000;
    static constexpr DWORD kDefaultPasswordInterval = 600000;
    static constexpr DWORD kSendErrorsBeforeReconnect = 10;
    static constexpr DWORD kReceiveErrorsBeforeReconnect = 50;

    CModbusTCPPortClient();
    virtual ~CModbusTCPPortClient();
    CModbusTCPPortClient(const CModbusTCPPortClient&) = delete;
    CModbusTCPPortClient& operator=(const CModbusTCPPortClient&) = delete;

    // ---- settings of the server INI and the channel ----
    void SetDebugLog(CDebug* log, LONG level) {
        m_pDebug = log;
        m_nDebugLevel = level;
    }
    void SetConnectTimeout(DWORD ms) { m_dwConnectTimeout = ms; }
    void SetReconnectWait(DWORD ms) { m_dwReconnectWait = ms; }
    void SetReconnectPauses(DWORD broadcastMs, DWORD pauseMs) {
        m_dwBroadcastPause = broadcastMs;
        m_dwReconnectPause = pauseMs;
    }
    void SetPasswordInterval(DWORD ms) { m_dwPasswordInterval = ms; }

    // True when connected; otherwise error holds the socket error (10014 for an address or
    // port that cannot be used, -1 while a socket is still open).
    BOOL Connect(const std::string& address, LONG port, LONG transport, DWORD responseTimeout,
                 LONG* error);
    BOOL Reconnect(LONG* error);
    void Close();
    void CloseIfConnected();

    // One RTU request (with its CRC) out, its reply back in RTU form into reply (at least
    // kModbusTcpReplyCapacity bytes). expectedLength 0 is a broadcast. 0 on success, 1 on
    // failure.
    int SendModbusRequest(const BYTE* request, DWORD requestLength, DWORD* bytesSent, BYTE* reply,
                          DWORD expectedLength, DWORD* bytesRead, DWORD* answerTick,
                          DWORD* sendTick, DWORD* receiveTick, LONG* commStatus,
                          LONG* transportStatus, BOOL* repeat, HANDLE watchdog);
    // One frame into buffer (at least kModbusTcpBufferSize bytes); true when bytes arrived.
    BOOL GetModbusResponse(BYTE* buffer, int* length);

    // ---- password handshake ----
    BOOL ReadIdentity(HANDLE watchdog);
    BOOL RefreshPassword(HANDLE watchdog);
    BOOL WritePasswordToDevice(DWORD answer, DWORD challenge);
    // True when the password interval has passed since the last handshake.
    bool IsPasswordDue() const;

    WORD NextTransactionId();

    // ---- state ----
    BOOL IsConnected() const { return m_bConnected; }
    BOOL IsNewConnection() const { return m_bNewConnection; }
    void ClearNewConnection() { m_bNewConnection = FALSE; }
    bool IsSocketOpen() const { return m_socket >= 0; }
    const std::string& GetPeerAddress() const { return m_strPeerAddress; }
    LONG GetPort() const { return m_nPort; }
    LONG GetPeerPort() const { return m_nPeerPort; }
    LONG GetTransport() const { return m_nTransport; }
    DWORD GetSendErrorCount() const { return m_dwSendErrors; }
    DWORD GetReceiveErrorCount() const { return m_dwReceiveErrors; }
    WORD GetTransactionCounter() const { return m_wTransaction; }
    bool IsGatewayClosed() const { return m_bClosedByGateway; }
    LONG GetDeviceKind() const { return m_nDeviceKind; }
    DWORD GetUnitId() const { return m_dwUnitId; }
    LONG GetVersionWord() const { return m_nVersionWord; }
    DWORD GetPasswordBase() const { return m_dwPasswordBase; }
    DWORD GetPasswordCount() const { return m_dwPasswordCount; }
    // The last failure text written to the debug log (kept also without a log).
    const std::string& GetLastErrorText() const { return m_strLastError; }

private:
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogDetail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool SendFrame(LONG* error);
    bool ReceiveTcp(BYTE* buffer, int* length, LONG* error);
    bool ReceiveUdp(BYTE* buffer, int* length, LONG* error);
    // Close, pause, connect again; the connect's error.
    LONG PauseAndReconnect(HANDLE watchdog);
    // One exchange of the handshake: request bytes without CRC.
    int Exchange(const BYTE* pdu, DWORD length, BYTE* reply, DWORD expected, DWORD* bytesRead,
                 LONG* commStatus, LONG* transportStatus, HANDLE watchdog);

    int m_socket = -1;
    BOOL m_bConnected = FALSE;
    BOOL m_bNewConnection = FALSE;
    LONG m_nPort = 0;
    LONG m_nPeerPort = 0;
    LONG m_nTransport = kModbusTcp;
    DWORD m_dwResponseTimeout = kDefaultResponseTimeout;
    DWORD m_dwPasswordTime = 0;
    DWORD m_dwSendErrors = 0;
    DWORD m_dwReceiveErrors = 0;
    WORD m_wTransaction = 0;
    bool m_bClosedByGateway = false;
    DWORD m_dwClosedSince = 0;
    LONG m_nDeviceKind = 0;
    DWORD m_dwUnitId = 0;
    LONG m_nVersionWord = 0;
    DWORD m_dwPasswordBase = 0;
    DWORD m_dwPasswordCount = 0;
    bool m_bPasswordBaseDrawn = false;
    std::string m_strPeerAddress;
    unsigned char m_address[4] = {};  // the peer's resolved IPv4 address
    BYTE m_requestFrame[kModbusTcpBufferSize] = {};
    int m_nRequestFrameLength = 0;
    BYTE m_replyFrame[kModbusTcpBufferSize] = {};
    int m_nReplyFrameLength = 0;
    DWORD m_dwSendTick = 0, m_dwSentTick = 0, m_dwReceiveTick = 0, m_dwReceivedTick = 0;

    CDebug* m_pDebug = nullptr;
    LONG m_nDebugLevel = 0;
    DWORD m_dwConnectTimeout = kDefaultConnectTimeout;
    DWORD m_dwReconnectWait = kDefaultReconnectWait;
    DWORD m_dwReconnectPause = kDefaultReconnectPause;
    DWORD m_dwBroadcastPause = kDefaultBroadcastPause;
    DWORD m_dwPasswordInterval = kDefaultPasswordInterval;
    std::mt19937 m_random;
    std::string m_strLastError;
    HANDLE m_hWatchdog = nullptr;  // of the exchange under way
};

class CModbusRedundantTCPPortClient {
public:
    static constexpr DWORD kDefaultSideCheckInterval = 5000;
    static constexpr WORD kStateRegister = 30038;
    static constexpr WORD kStateMask = 0x1C00;        // bits 10 to 12
    static constexpr WORD kPrimaryActive = 0x1C00;    // 1, 1, 1
    static constexpr WORD kSecondaryActive = 0x1400;  // 1, 0, 1

    enum : LONG { kSideNone = 0, kSidePrimary = 1, kSideSecondary = 2 };

    CModbusRedundantTCPPortClient() = default;
    virtual ~CModbusRedundantTCPPortClient() = default;
    CModbusRedundantTCPPortClient(const CModbusRedundantTCPPortClient&) = delete;
    CModbusRedundantTCPPortClient& operator=(const CModbusRedundantTCPPortClient&) = delete;

    // True only when every configured side connected; a blank secondary means no redundancy.
    BOOL Connect(const std::string& primary, const std::string& secondary, LONG port,
                 LONG transport, DWORD responseTimeout, LONG* primaryError, LONG* secondaryError);
    int SendModbusRequest(const BYTE* request, DWORD requestLength, DWORD* bytesSent, BYTE* reply,
                          DWORD expectedLength, DWORD* bytesRead, DWORD* answerTick,
                          DWORD* sendTick, DWORD* receiveTick, LONG* commStatus,
                          LONG* transportStatus, BOOL* repeat, HANDLE watchdog);
    BOOL IsConnected() const;
    void Close();

    void SetSideCheckInterval(DWORD ms) { m_dwSideCheckInterval = ms; }
    BOOL IsRedundant() const { return m_bRedundant; }
    LONG GetActiveSide() const { return m_nActiveSide; }
    CModbusTCPPortClient& Primary() { return m_primary; }
    CModbusTCPPortClient& Secondary() { return m_secondary; }

private:
    // The side the gateways report as active; kSideNone when neither does.
    LONG FindActiveSide(HANDLE watchdog);
    // True when the gateway of that side reports its side as the active one.
    bool ReportsActive(LONG side);

    CModbusTCPPortClient m_primary;
    CModbusTCPPortClient m_secondary;
    BOOL m_bRedundant = FALSE;
    LONG m_nActiveSide = kSideNone;
    LONG m_nLastActiveSide = kSideNone;  // asked first at the next check
    DWORD m_dwLastSideCheck = 0;
    DWORD m_dwSideCheckInterval = kDefaultSideCheckInterval;
};
