// The HART-IP client of a HART channel configured for Ethernet: a TCP or UDP socket to a
// gateway, a session (initiate, keep, close), HART request frames wrapped into HART-IP
// messages and matched to their answers by sequence number, message type and id, and
// reconnection after the gateway dropped the connection.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/win/types.h"
#include "servers/framework/net_socket.h"
#include "servers/loopgate/hart_frame.h"

// ---- message layout ----
inline constexpr int kHartIpHeaderSize = 8;
inline constexpr int kHartIpMaxBody = 512;
inline constexpr int kHartIpMaxMessage = kHartIpHeaderSize + kHartIpMaxBody;
inline constexpr BYTE kHartIpVersion = 1;
enum : BYTE { kHartIpTypeRequest = 0, kHartIpTypeResponse = 1 };
enum : BYTE {
    kHartIpIdSessionInitiate = 0,
    kHartIpIdSessionClose = 1,
    kHartIpIdKeepAlive = 2,
    kHartIpIdPdu = 3,
};
inline constexpr BYTE kHartIpPrimaryMaster = 1;
// The status of an answer to a request outside any session the gateway knows.
inline constexpr LONG kHartIpStatusNoSession = 16;

// Transports of the channel setting.
enum : LONG { kHartIpTcp = 0, kHartIpUdp = 1 };

// Socket errors as the channel reports them (the Windows Sockets numbers).
enum : LONG {
    kWsaEFault = 10014,
    kWsaEConnAborted = 10053,
    kWsaEConnReset = 10054,
    kWsaENotConn = 10057,
    kWsaETimedOut = 10060,
    kWsaEConnRefused = 10061,
};

// What the client raises for a call it cannot make sense of.
class CHartIpException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A gateway address as the channel settings give it: a host name or dotted address without
// blanks or control characters, at most 255 characters, and a port of 1 to 65535.
bool IsValidHartIpHost(const std::string& host);
bool IsValidHartIpPort(LONG port);

class CHartMessageHeader {
public:
    LONG m_nMessageType = kHartIpTypeRequest;
    LONG m_nMessageId = 0;
    LONG m_nStatus = 0;
};

class CHartCommon {
public:
    CHartCommon();
    virtual ~CHartCommon() = default;
    CHartCommon(const CHartCommon&) = delete;
    CHartCommon& operator=(const CHartCommon&) = delete;

    // The wire form into a buffer of at least kHartIpMaxMessage bytes; returns its length.
    int ToBytes(BYTE* buffer) const;

    BYTE m_body[kHartIpMaxBody];
    WORD m_wBodyLength = 0;
    WORD m_wSequenceNumber = 0;
    DWORD m_dwFirstTick = 0;   // request: send start; response: waiting began
    DWORD m_dwSecondTick = 0;  // request: sent; response: complete
    std::unique_ptr<CHartMessageHeader> m_pHeader;
};

class CHartRequest : public CHartCommon {
public:
    // Zeroes the body and copies at most 512 bytes into it.
    virtual void SetBody(const BYTE* bytes, int length);
};

class CHartResponse : public CHartCommon {
public:
    // Parses received bytes; raises CHartIpException for what is no supported response.
    CHartResponse(const BYTE* bytes, int count);

    bool IsResponse() const { return m_pHeader->m_nMessageType == kHartIpTypeResponse; }
    LONG GetStatus() const { return m_pHeader->m_nStatus; }
    // Copies the body; returns its length.
    int CopyBody(BYTE* buffer) const;
};

std::unique_ptr<CHartRequest> CreateInitiateSessionRequest(WORD sequence, DWORD inactivityMs,
                                                           BYTE masterType);
std::unique_ptr<CHartRequest> CreateCloseSessionRequest(WORD sequence);
std::unique_ptr<CHartRequest> CreatePduRequest(WORD sequence, const BYTE* frame, int length);

class CHartWiGPortClient {
public:
    // The bound of each send and each receive, and of the wait for an answer as a whole.
    static constexpr DWORD kDefaultSocketTimeoutMs = 30000;
    // The pause before a reconnect.
    static constexpr DWORD kDefaultReconnectPauseMs = 4000;
    // Consecutive failed sends after which a pass-through reconnects.
    static constexpr DWORD kSendErrorsBeforeReconnect = 10;

    explicit CHartWiGPortClient(const CHartLogs* logs = nullptr);
    ~CHartWiGPortClient();
    CHartWiGPortClient(const CHartWiGPortClient&) = delete;
    CHartWiGPortClient& operator=(const CHartWiGPortClient&) = delete;

    // Opens the socket and the session. Raises CHartIpException for an invalid host or port;
    // otherwise the connected flag, with the socket error (or -1, 10014) in error.
    BOOL Connect(const std::string& host, LONG port, LONG transport, DWORD inactivityMs,
                 LONG* error);
    BOOL Reconnect(LONG* error);

    // Sends one HART-IP request and waits for the response of its sequence number and id. The
    // transport result: 0 sent, 137 not sent, 168 not sent because the gateway closed; the
    // status: 0 answered, 133 none, 135 an answer that does not parse.
    std::unique_ptr<CHartResponse> SendHartRequest(const CHartRequest* request, LONG* transport,
                                                   LONG* status);
    // One HART frame through the gateway into a response buffer of at least 512 bytes.
    // 0 when an answer came, 1 otherwise.
    int PassThrough(const BYTE* frame, int frameLength, BYTE* response, int* responseLength,
                    DWORD* sentTick, DWORD* receivedTick, LONG* transport, LONG* status);
    // 0 when the gateway confirmed the close; the socket is closed in every case.
    int CloseSession();
    void CloseSocket();

    bool InitiateSession(DWORD inactivityMs, LONG* failureMark);
    bool SendRequest(const CHartCommon& message, LONG* error);
    // One message into a buffer of at least kHartIpMaxMessage bytes.
    bool ReceiveResponse(BYTE* buffer, int* length);
    WORD NextSequenceNumber();

    BOOL IsConnected() const { return m_bConnected; }
    bool IsSocketOpen() const { return m_socket >= 0; }
    const std::string& GetHost() const { return m_strHost; }
    LONG GetPort() const { return m_nPort; }
    LONG GetRemotePort() const { return m_nRemotePort; }
    LONG GetTransport() const { return m_nTransport; }
    DWORD GetSendErrorCount() const { return m_dwSendErrors; }
    DWORD GetReceiveErrorCount() const { return m_dwReceiveErrors; }
    bool IsGatewayClosed() const { return m_bGatewayClosed; }
    // Pass-throughs in a row that the gateway did not answer at all (a field device that is
    // silent is still answered by its gateway). From then on each pass-through first
    // initiates the session again (over TCP on a new connection): a gateway that restarted
    // knows the old session no more and may answer nothing on it.
    static constexpr DWORD kUnansweredBeforeSilent = 3;
    bool IsGatewaySilent() const { return m_dwUnanswered >= kUnansweredBeforeSilent; }
    // The wait for an answer datagram over UDP, after which the request counts as unanswered
    // and the channel's tries send it again: a datagram may be lost, which a TCP stream
    // repairs by itself. 0: the socket time-out.
    void SetAnswerWait(DWORD ms) { m_dwAnswerWait = ms; }

    // Time a closed gateway is left alone before a send reconnects (the server's
    // WaitBeforeReConnection when the channel sets it; 0 reconnects at the first failed send).
    void SetReconnectWait(DWORD ms) { m_dwReconnectWait = ms; }
    // Ends a connect, a receive or a reconnect pause of the client at once, from any thread,
    // and keeps them failing until ClearInterrupt.
    void Interrupt() { m_cancel.Set(); }
    void ClearInterrupt() { m_cancel.Clear(); }
    bool IsInterrupted() const { return m_cancel.IsSet(); }
    void SetSocketTimeout(DWORD ms) { m_dwSocketTimeout = ms; }
    void SetReconnectPause(DWORD ms) { m_dwReconnectPause = ms; }

private:
    void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    bool ReceiveTcp(BYTE* buffer, int* length, LONG* error);
    bool ReceiveUdp(BYTE* buffer, int* length, LONG* error);
    void PauseAndReconnect();
    // A new session after the gateway fell silent; true when it answered the initiate.
    bool RestartSession();
    // The same, at most once a reconnect pause while it fails.
    bool RestartSessionPaced();
    // The bound of one wait for an answer.
    DWORD AnswerWait() const;

    const CHartLogs* m_pLogs;
    std::string m_strHost;
    int m_socket = -1;
    BOOL m_bConnected = FALSE;
    LONG m_nPort = 0;
    LONG m_nRemotePort = 0;
    LONG m_nTransport = kHartIpTcp;
    DWORD m_dwInactivityClose = 0;
    DWORD m_dwLastReceiveTick = 0;
    DWORD m_dwSendErrors = 0;
    DWORD m_dwReceiveErrors = 0;
    WORD m_wSequence = 0;
    bool m_bGatewayClosed = false;
    DWORD m_dwGatewayClosedTick = 0;
    bool m_bInitiating = false;  // a session initiate waits for its answer
    DWORD m_dwUnanswered = 0;

    DWORD m_dwReconnectWait = 0;
    DWORD m_dwAnswerWait = 0;
    DWORD m_dwLastRestart = 0;  // tick of the last failed restart; 0: none
    DWORD m_dwSocketTimeout = kDefaultSocketTimeoutMs;
    DWORD m_dwReconnectPause = kDefaultReconnectPauseMs;
    unsigned char m_address[16] = {};  // the gateway's resolved IPv4 address
    net::CancelSignal m_cancel;
};
