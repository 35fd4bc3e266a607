#include "servers/busgate/modbus_tcp.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/win/sync.h"
#include "servers/busgate/modbus_query.h"
#include "servers/common/app_utils.h"
#include "servers/framework/debug_log.h"
#include "servers/framework/net_socket.h"

namespace {

void Kick(HANDLE watchdog) {
    if (watchdog) SetEvent(watchdog);
}

void Put16(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v >> 8);
    p[1] = static_cast<BYTE>(v);
}

void Put32(BYTE* p, DWORD v) {
    Put16(p, v >> 16);
    Put16(p + 2, v & 0xFFFF);
}

}  // namespace

DWORD ModbusTcpPasswordAnswer(DWORD challenge, DWORD base, DWORD count, DWORD unitId,
                              DWORD versionWord) {
    DWORD h = 2166136261u;
    for (DWORD v : {challenge, base, count, unitId, versionWord}) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 16777619u;
        }
    }
    return h;
}

bool IsValidModbusTcpHost(const std::string& host) {
    return net::IsValidHost(host);
}

bool IsValidModbusTcpPort(LONG port) {
    return net::IsValidPort(port);
}

// ---- single connection ----

CModbusTCPPortClient::CModbusTCPPortClient() : m_dwPasswordTime(GetTickCount()) {}

CModbusTCPPortClient::~CModbusTCPPortClient() {
    Close();
}

void CModbusTCPPortClient::Log(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    m_strLastError = line;
    if (m_pDebug) m_pDebug->Write(line, 1);
}

void CModbusTCPPortClient::LogDetail(const char* format, ...) {
    if (m_nDebugLevel <= 1) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    m_strLastError = line;
    if (m_pDebug) m_pDebug->Write(line, 2);
}

WORD CModbusTCPPortClient::NextTransactionId() {
    m_wTransaction = static_cast<WORD>((m_wTransaction + 1) % (kModbusTcpMaxTransaction + 1));
    return m_wTransaction;
}

void CModbusTCPPortClient::Close() {
    m_bConnected = FALSE;
    m_bNewConnection = FALSE;
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

void CModbusTCPPortClient::CloseIfConnected() {
    if (m_bConnected) Close();
}

BOOL CModbusTCPPortClient::Connect(const std::string& addressText, LONG port, LONG transport,
                                   DWORD responseTimeout, LONG* error) {
    LONG dummy = 0;
    if (!error) error = &dummy;
    const std::string host = net::Trim(addressText);
    *error = 0;
    m_nTransport = transport == kModbusUdp ? kModbusUdp : kModbusTcp;
    m_nPort = m_nPeerPort = port;
    // A time-out of 0 would make every send and receive wait for ever.
    m_dwResponseTimeout = responseTimeout ? responseTimeout : kDefaultResponseTimeout;

    if (!IsValidModbusTcpHost(host) || !IsValidModbusTcpPort(port)) {
        *error = kModbusWsaEFault;
        Log("Invalid argument in CModbusTCPPortClient.Connect.\n");
        return FALSE;
    }
    if (m_bConnected) Close();
    if (m_socket >= 0) {
        *error = -1;
        Log("A socket is opened.\n");
        return FALSE;
    }

    in_addr address{};
    if (!net::ResolveIpv4(host, &address, &m_strPeerAddress)) {
        *error = kModbusWsaEFault;
        Log("Invalid Ip Address.\n");
        return FALSE;
    }
    std::memcpy(m_address, &address, sizeof m_address);

    const bool udp = m_nTransport == kModbusUdp;
    int socketError = 0;
    const char* failure = nullptr;
    m_socket = net::OpenIpSocket(udp, m_dwResponseTimeout, true, &socketError, &failure);
    if (m_socket < 0) {
        *error = net::WsaError(socketError);
        Log(failure, static_cast<int>(*error));
        return FALSE;
    }
    // UDP stays unconnected so that replies from another port of the peer are taken.
    if (!udp) {
        const net::ConnectStep step = net::ConnectWithin(
            m_socket, net::Ipv4Endpoint(address, m_nPort), m_dwConnectTimeout, &socketError);
        const char* line = nullptr;
        LONG code = net::WsaError(socketError);
        switch (step) {
            case net::ConnectStep::kConnected:
                break;
            case net::ConnectStep::kNonBlocking:
                line = "Failed to set Non_Blocking TCP socket. Socket Error: %d";
                break;
            case net::ConnectStep::kConnect:
                line = "Failed connecting TCP socket. Socket Error: %d";
                break;
            case net::ConnectStep::kBlocking:
                line = "Failed to set Blocking TCP socket. Socket Error: %d";
                break;
            case net::ConnectStep::kWait:
                line = "Failed select TCP socket. Socket Error: %d";
                break;
            case net::ConnectStep::kWaitTimedOut:
                line = "Failed select timeout. Socket Error: %d";
                code = kModbusWsaETimedOut;
                break;
            case net::ConnectStep::kNotConnected:
                line = "Failed TCP socket select not connected. Socket Error: %d";
                code = kModbusWsaETimedOut;
                break;
        }
        if (line) {
            *error = code;
            Log(line, static_cast<int>(code));
            Close();
            return FALSE;
        }
    }
    m_bClosedByGateway = false;
    m_dwClosedSince = 0;
    m_bPasswordBaseDrawn = false;
    *error = 0;
    m_bConnected = TRUE;
    m_bNewConnection = TRUE;
    return TRUE;
}

BOOL CModbusTCPPortClient::Reconnect(LONG* error) {
    LONG dummy = 0;
    if (!error) error = &dummy;
    if (m_strPeerAddress.empty()) {
        *error = kModbusWsaEFault;
        Log("Reconnect Error: Host IP is emtpy.");
        return FALSE;
    }
    if (m_nPort == 0) {
        *error = kModbusWsaEFault;
        Log("Reconnect Error: Uninitialize Port value.");
        return FALSE;
    }
    if (m_socket >= 0) {
        *error = -1;
        Log("Reconnect Error: Connection is opened.");
        return FALSE;
    }
    const std::string host = m_strPeerAddress;
    return Connect(host, m_nPort, m_nTransport, m_dwResponseTimeout, error);
}

LONG CModbusTCPPortClient::PauseAndReconnect(HANDLE watchdog) {
    Close();
    Kick(watchdog);
    Sleep(m_dwReconnectPause);
    Kick(watchdog);
    LONG error = 0;
    Reconnect(&error);
    Kick(watchdog);
    return error;
}

bool CModbusTCPPortClient::SendFrame(LONG* error) {
    if (m_socket < 0) {
        ++m_dwSendErrors;
        Log("Send Modbus Request failed. Socket is closed, No of send errors: %d.",
            static_cast<int>(m_dwSendErrors));
        *error = kModbusWsaENotConn;
        return false;
    }
    const int length = m_nRequestFrameLength;
    bool sent = false;
    if (m_nTransport == kModbusUdp)
        sent = net::SendDatagram(m_socket,
                                 net::Ipv4Endpoint(net::Ipv4FromBytes(m_address), m_nPeerPort),
                                 m_requestFrame, length);
    else
        sent = net::SendAll(m_socket, m_requestFrame, length);
    if (sent) {
        m_dwSendErrors = 0;
        return true;
    }
    ++m_dwSendErrors;
    *error = net::WsaError(errno);
    if (*error == kModbusWsaEConnAborted)
        Log("Send Modbus Request failed. Error code: WSAECONNABORTED, No of send errors: %d.",
            static_cast<int>(m_dwSendErrors));
    else
        Log("Send Modbus Request failed. Error code: %d, No of send errors: %d.",
            static_cast<int>(*error), static_cast<int>(m_dwSendErrors));
    return false;
}

bool CModbusTCPPortClient::ReceiveTcp(BYTE* buffer, int* length, LONG* error) {
    // A stream has no frame boundaries: the length field says where a frame ends. What
    // arrives within the time-out is taken, a cut frame included.
    const DWORD start = GetTickCount();
    int have = 0;
    int want = kMbapHeaderSize;
    int declared = 0;
    while (have < want) {
        if (!net::WaitReadable(m_socket, start, m_dwResponseTimeout)) {
            if (have > 0) break;
            *error = net::WsaError(errno);
            return false;
        }
        const ssize_t n = ::recv(m_socket, buffer + have, static_cast<size_t>(want - have), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (have > 0) break;
            *error = net::WsaError(errno);
            return false;
        }
        if (n == 0) {
            if (have > 0) break;
            *error = 0;
            return false;
        }
        have += static_cast<int>(n);
        if (want == kMbapHeaderSize && have == kMbapHeaderSize) {
            declared = kMbapHeaderSize + ((buffer[4] << 8) | buffer[5]);
            want = std::min(declared, kModbusTcpMaxReceive);
        }
    }
    // The tail of a frame longer than we keep is read away, so that the next frame starts
    // where it should.
    if (have == want) net::Discard(m_socket, declared - have, start, m_dwResponseTimeout);
    *length = have;
    return true;
}

bool CModbusTCPPortClient::ReceiveUdp(BYTE* buffer, int* length, LONG* error) {
    // Only the device's own address and port answer; a datagram from anywhere else is
    // dropped, all within the one response time-out.
    const DWORD start = GetTickCount();
    for (;;) {
        LONG from = 0;
        if (!net::ReceiveDatagramFrom(m_socket, net::Ipv4FromBytes(m_address), start,
                                      m_dwResponseTimeout, buffer, kModbusTcpMaxReceive, length,
                                      &from, error))
            return false;
        if (from == m_nPort) return true;
    }
}

BOOL CModbusTCPPortClient::GetModbusResponse(BYTE* buffer, int* length) {
    int dummy = 0;
    if (!length) length = &dummy;
    *length = 0;
    if (!buffer) return FALSE;
    LONG error = kModbusWsaENotConn;
    int n = 0;
    BYTE frame[kModbusTcpBufferSize];
    const bool ok = m_socket >= 0 && (m_nTransport == kModbusUdp ? ReceiveUdp(frame, &n, &error)
                                                                 : ReceiveTcp(frame, &n, &error));
    if (ok) {
        m_dwReceiveErrors = 0;
        std::memcpy(m_replyFrame, frame, static_cast<size_t>(n));
        m_nReplyFrameLength = n;
        if (buffer != m_replyFrame) std::memcpy(buffer, frame, static_cast<size_t>(n));
        *length = n;
        return TRUE;
    }
    ++m_dwReceiveErrors;
    if (error != 0) {
        Log("Get Modbus Response failed. Error code: %d, Number of rec errors: %d.",
            static_cast<int>(error), static_cast<int>(m_dwReceiveErrors));
        return FALSE;
    }
    Log("Get Modbus Response failed. The connection has been gracefully closed, Number of rec "
        "errors: %d.",
        static_cast<int>(m_dwReceiveErrors));
    if (!m_bClosedByGateway) {
        m_bClosedByGateway = true;
        m_dwClosedSince = GetTickCount();
    } else if (m_dwReceiveErrors > kReceiveErrorsBeforeReconnect ||
               HasTimeElapsed(GetTickCount(), m_dwClosedSince, m_dwReconnectWait)) {
        Log("Get Modbus Response failed, no answer from device try to reconnect. Number of rec "
            "errors: %d. Close the connection to try to recover.",
            static_cast<int>(m_dwReceiveErrors));
        const LONG e = PauseAndReconnect(m_hWatchdog);
        if (!m_bConnected)
            Log("Get Modbus Response failed, Reconnection failed [Error: %d].",
                static_cast<int>(e));
        m_dwReceiveErrors = 0;
    }
    return FALSE;
}

int CModbusTCPPortClient::SendModbusRequest(const BYTE* request, DWORD requestLength,
                                            DWORD* bytesSent, BYTE* reply, DWORD expectedLength,
                                            DWORD* bytesRead, DWORD* answerTick, DWORD* sendTick,
                                            DWORD* receiveTick, LONG* commStatus,
                                            LONG* transportStatus, BOOL* repeat, HANDLE watchdog) {
    DWORD d1 = 0, d2 = 0, d3 = 0, d4 = 0, d5 = 0;
    LONG l1 = 0, l2 = 0;
    BOOL b1 = TRUE;
    if (!bytesSent) bytesSent = &d1;
    if (!bytesRead) bytesRead = &d2;
    if (!answerTick) answerTick = &d3;
    if (!sendTick) sendTick = &d4;
    if (!receiveTick) receiveTick = &d5;
    if (!commStatus) commStatus = &l1;
    if (!transportStatus) transportStatus = &l2;
    if (!repeat) repeat = &b1;
    m_hWatchdog = watchdog;

    const WORD transaction = NextTransactionId();
    *transportStatus = *commStatus = kModbusTcpTimeout;
    *bytesRead = *bytesSent = 0;
    std::memset(m_requestFrame, 0, sizeof m_requestFrame);
    std::memset(m_replyFrame, 0, sizeof m_replyFrame);
    m_nRequestFrameLength = m_nReplyFrameLength = 0;

    // Unit id and function at least, and no more than one frame holds.
    if (!request || requestLength < 4 || requestLength - 2 > DWORD(kMbapMaxUnitAndPdu)) {
        Log("Send Modbus Request failed. Invalid request length: %u.",
            static_cast<unsigned>(requestLength));
        *commStatus = kModbusTcpNotSent;
        *answerTick = *sendTick = *receiveTick = GetTickCount();
        return 1;
    }
    const DWORD pdu = requestLength - 2;
    Put16(m_requestFrame, transaction);
    Put16(m_requestFrame + 2, 0);
    Put16(m_requestFrame + 4, pdu);
    std::memcpy(m_requestFrame + kMbapHeaderSize, request, pdu);
    m_nRequestFrameLength = kMbapHeaderSize + static_cast<int>(pdu);

    const bool broadcast = expectedLength == 0;
    m_dwSendTick = GetTickCount();
    LONG error = 0;
    const bool sent = SendFrame(&error);
    m_dwSentTick = m_dwReceiveTick = m_dwReceivedTick = GetTickCount();
    bool answered = false;
    if (sent) {
        *commStatus = kModbusTcpSent;
        *bytesSent = requestLength;
        if (broadcast) {
            *transportStatus = 0;
        } else {
            // Frames of other transactions are dropped; the wait as a whole stays bounded
            // however many of them come.
            for (;;) {
                if (HasTimeElapsed(GetTickCount(), m_dwReceiveTick, m_dwResponseTimeout)) break;
                int n = 0;
                if (!GetModbusResponse(m_replyFrame, &n)) break;
                if (n >= 2 && ((m_replyFrame[0] << 8) | m_replyFrame[1]) == transaction) {
                    *transportStatus = 0;
                    answered = true;
                    break;
                }
            }
            m_dwReceivedTick = GetTickCount();
        }
    }

    if (!sent || broadcast) {
        *commStatus = m_bClosedByGateway ? kModbusTcpGatewayClosed : kModbusTcpNotSent;
        const bool aborted = !sent && error == kModbusWsaEConnAborted;
        const bool tooMany = m_dwSendErrors > kSendErrorsBeforeReconnect;
        const bool closedLong = m_bClosedByGateway &&
                                HasTimeElapsed(GetTickCount(), m_dwClosedSince, m_dwReconnectWait);
        if (broadcast || aborted || tooMany || closedLong) {
            if (aborted)
                Log("CModbusTCPPortClient::SendModbusRequest, Socket aborted try to reconnect!!");
            else if (m_bClosedByGateway || !tooMany)
                Log(broadcast ? "CModbusTCPPortClient::SendModbusRequest, Broadcast request, try "
                                "to reconnect!!"
                              : "CModbusTCPPortClient::SendModbusRequest, Socket has been "
                                "gracefully closed by Gateway try to reconnect!!");
            else
                Log("CModbusTCPPortClient::SendModbusRequest, Socket error try to reconnect!!");
            if (broadcast) {
                // The devices act on a broadcast before the gateway takes the next request.
                Kick(watchdog);
                Sleep(m_dwBroadcastPause);
            }
            PauseAndReconnect(watchdog);
            if (m_bConnected)
                *commStatus = kModbusTcpSent;
            else
                *repeat = FALSE;
        }
    }

    *sendTick = m_dwSendTick;
    *receiveTick = m_dwReceiveTick;
    if (!answered) {
        *answerTick = GetTickCount();
        return broadcast && sent && *commStatus == kModbusTcpSent ? 0 : 1;
    }
    *answerTick = m_dwReceivedTick;
    // Unit id and PDU, cut to what arrived and to what the reply buffer holds with the CRC.
    const int n = m_nReplyFrameLength;
    const int declared = n >= kMbapHeaderSize ? (m_replyFrame[4] << 8) | m_replyFrame[5] : 0;
    const int copy =
        std::min({declared, std::max(0, n - kMbapHeaderSize), kModbusTcpReplyCapacity - 2});
    if (reply) {
        std::memcpy(reply, m_replyFrame + kMbapHeaderSize, static_cast<size_t>(copy));
        const WORD crc = CModbusQuery::ModbusCrc16(reply, copy);
        reply[copy] = static_cast<BYTE>(crc & 0xFF);
        reply[copy + 1] = static_cast<BYTE>(crc >> 8);
    }
    *bytesRead = static_cast<DWORD>(copy + 2);
    return 0;
}

// ---- password handshake ----

int CModbusTCPPortClient::Exchange(const BYTE* pdu, DWORD length, BYTE* reply, DWORD expected,
                                   DWORD* bytesRead, LONG* commStatus, LONG* transportStatus,
                                   HANDLE watchdog) {
    BYTE rtu[kModbusTcpBufferSize];
    std::memcpy(rtu, pdu, length);
    const WORD crc = CModbusQuery::ModbusCrc16(rtu, static_cast<int>(length));
    rtu[length] = static_cast<BYTE>(crc & 0xFF);
    rtu[length + 1] = static_cast<BYTE>(crc >> 8);
    DWORD sent = 0, answer = 0, send = 0, receive = 0;
    BOOL repeat = TRUE;
    return SendModbusRequest(rtu, length + 2, &sent, reply, expected, bytesRead, &answer, &send,
                             &receive, commStatus, transportStatus, &repeat, watchdog);
}

BOOL CModbusTCPPortClient::ReadIdentity(HANDLE watchdog) {
    const BYTE pdu[] = {255, 17};
    BYTE reply[kModbusTcpReplyCapacity] = {};
    DWORD n = 0;
    LONG comm = 0, transport = 0;
    const int result = Exchange(pdu, sizeof pdu, reply, 15, &n, &comm, &transport, watchdog);
    // A short identity (13 bytes) carries the unit id in one register.
    if (result != 0 || n < 13 || reply[1] != 17) {
        LogDetail(
            "Function Code 17 request failure - Error: %d   Write Status: %d   Read "
            "Status: %d ",
            result, static_cast<int>(comm), static_cast<int>(transport));
        return FALSE;
    }
    m_nDeviceKind = reply[3];
    if (m_nDeviceKind == kPasswordSlaveType) {
        m_nVersionWord = reply[6] * 256 + reply[7];
        const DWORD low = static_cast<DWORD>((reply[9] << 8) | reply[10]);
        const DWORD high = n >= 15 ? static_cast<DWORD>((reply[11] << 8) | reply[12]) : 0;
        m_dwUnitId = (high << 16) | low;
    }
    return TRUE;
}

bool CModbusTCPPortClient::IsPasswordDue() const {
    return HasTimeElapsed(GetTickCount(), m_dwPasswordTime, m_dwPasswordInterval);
}

BOOL CModbusTCPPortClient::RefreshPassword(HANDLE watchdog) {
    if (!ReadIdentity(watchdog)) return FALSE;
    Kick(watchdog);
    m_random.seed(static_cast<std::mt19937::result_type>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    if (m_nDeviceKind != kPasswordSlaveType || m_nVersionWord < kPasswordMinVersionWord) {
        m_dwPasswordTime = GetTickCount();
        return TRUE;
    }
    const DWORD challenge = static_cast<DWORD>(m_random());
    if (!m_bPasswordBaseDrawn) {
        m_bPasswordBaseDrawn = true;
        m_dwPasswordBase = challenge;
        m_dwPasswordCount = 0;
        m_dwPasswordTime = GetTickCount();
    }
    const DWORD answer = ModbusTcpPasswordAnswer(challenge, m_dwPasswordBase, m_dwPasswordCount,
                                                 m_dwUnitId, static_cast<DWORD>(m_nVersionWord));
    Kick(watchdog);
    const BOOL ok = WritePasswordToDevice(answer, challenge);
    Kick(watchdog);
    return ok;
}

BOOL CModbusTCPPortClient::WritePasswordToDevice(DWORD answer, DWORD challenge) {
    BYTE pdu[7 + 2 * kPasswordRegisterCount] = {255, 16};
    Put16(pdu + 2, kPasswordRegister);
    Put16(pdu + 4, kPasswordRegisterCount);
    pdu[6] = 2 * kPasswordRegisterCount;
    Put32(pdu + 7, challenge);
    Put32(pdu + 11, answer);
    Put32(pdu + 15, m_dwPasswordCount * kPasswordCountScale);
    // The last two registers stay 0.
    BYTE reply[kModbusTcpReplyCapacity] = {};
    DWORD n = 0;
    LONG comm = 0, transport = 0;
    const int result = Exchange(pdu, sizeof pdu, reply, 8, &n, &comm, &transport, m_hWatchdog);
    if (result == 0 && n >= 2 && reply[1] == 16) {
        ++m_dwPasswordCount;
        m_dwPasswordTime = GetTickCount();
        return TRUE;
    }
    if (result == 0)
        LogDetail(
            "WritePasswordToDevice - Error wrong response Function Code: %d   Bytecnt: %d, "
            "Exception: %d ",
            reply[1], static_cast<int>(n), reply[2]);
    else
        LogDetail(
            "WritePasswordToDevice - Password Error - hRet: %d    Write Status: %d    Read "
            "Status: %d ",
            result, static_cast<int>(comm), static_cast<int>(transport));
    return FALSE;
}

// ---- redundant pair ----

BOOL CModbusRedundantTCPPortClient::Connect(const std::string& primary,
                                            const std::string& secondary, LONG port, LONG transport,
                                            DWORD responseTimeout, LONG* primaryError,
                                            LONG* secondaryError) {
    LONG d1 = 0, d2 = 0;
    if (!primaryError) primaryError = &d1;
    if (!secondaryError) secondaryError = &d2;
    *secondaryError = 0;
    m_nActiveSide = m_nLastActiveSide = kSideNone;
    m_bRedundant = !net::Trim(secondary).empty();
    const BOOL first = m_primary.Connect(primary, port, transport, responseTimeout, primaryError);
    BOOL second = TRUE;
    if (m_bRedundant)
        second = m_secondary.Connect(secondary, port, transport, responseTimeout, secondaryError);
    return first && second;
}

bool CModbusRedundantTCPPortClient::ReportsActive(LONG side) {
    CModbusTCPPortClient& client = side == kSideSecondary ? m_secondary : m_primary;
    BYTE rtu[8] = {255, 4};
    rtu[2] = static_cast<BYTE>(kStateRegister >> 8);
    rtu[3] = static_cast<BYTE>(kStateRegister & 0xFF);
    rtu[4] = 0;
    rtu[5] = 2;
    const WORD crc = CModbusQuery::ModbusCrc16(rtu, 6);
    rtu[6] = static_cast<BYTE>(crc & 0xFF);
    rtu[7] = static_cast<BYTE>(crc >> 8);
    BYTE reply[kModbusTcpReplyCapacity] = {};
    DWORD sent = 0, n = 0, t1 = 0, t2 = 0, t3 = 0;
    LONG comm = 0, transport = 0;
    BOOL repeat = TRUE;
    const int result = client.SendModbusRequest(rtu, sizeof rtu, &sent, reply, 9, &n, &t1, &t2, &t3,
                                                &comm, &transport, &repeat, nullptr);
    if (result != 0 || n < 7 || reply[1] != 4 || reply[2] < 4) return false;
    const WORD state = static_cast<WORD>(((reply[3] << 8) | reply[4]) & kStateMask);
    // A gateway counts only when it reports its own side as the active one.
    return state == (side == kSidePrimary ? kPrimaryActive : kSecondaryActive);
}

LONG CModbusRedundantTCPPortClient::FindActiveSide(HANDLE watchdog) {
    const LONG first = m_nLastActiveSide == kSideSecondary ? kSideSecondary : kSidePrimary;
    const LONG other = first == kSidePrimary ? kSideSecondary : kSidePrimary;
    if (ReportsActive(first)) return first;
    Kick(watchdog);
    if (ReportsActive(other)) return other;
    return kSideNone;
}

int CModbusRedundantTCPPortClient::SendModbusRequest(
    const BYTE* request, DWORD requestLength, DWORD* bytesSent, BYTE* reply, DWORD expectedLength,
    DWORD* bytesRead, DWORD* answerTick, DWORD* sendTick, DWORD* receiveTick, LONG* commStatus,
    LONG* transportStatus, BOOL* repeat, HANDLE watchdog) {
    CModbusTCPPortClient* client = &m_primary;
    if (m_bRedundant) {
        if (m_nActiveSide == kSideNone ||
            HasTimeElapsed(GetTickCount(), m_dwLastSideCheck, m_dwSideCheckInterval)) {
            m_nActiveSide = FindActiveSide(watchdog);
            m_dwLastSideCheck = GetTickCount();
            if (m_nActiveSide != kSideNone) m_nLastActiveSide = m_nActiveSide;
        }
        if (m_nActiveSide == kSideNone) {
            if (commStatus) *commStatus = kModbusTcpNotSent;
            if (transportStatus) *transportStatus = kModbusTcpTimeout;
            if (bytesRead) *bytesRead = 0;
            if (bytesSent) *bytesSent = 0;
            const DWORD now = GetTickCount();
            if (answerTick) *answerTick = now;
            if (sendTick) *sendTick = now;
            if (receiveTick) *receiveTick = now;
            return 1;
        }
        client = m_nActiveSide == kSideSecondary ? &m_secondary : &m_primary;
    }
    if (client->IsNewConnection()) {
        if (!client->RefreshPassword(watchdog)) client->RefreshPassword(watchdog);
        client->ClearNewConnection();
    } else if (client->IsConnected() && client->IsPasswordDue()) {
        if (!client->RefreshPassword(watchdog)) client->RefreshPassword(watchdog);
    }
    const int result = client->SendModbusRequest(
        request, requestLength, bytesSent, reply, expectedLength, bytesRead, answerTick, sendTick,
        receiveTick, commStatus, transportStatus, repeat, watchdog);
    if (!client->IsConnected()) m_nActiveSide = kSideNone;
    return result;
}

BOOL CModbusRedundantTCPPortClient::IsConnected() const {
    if (!m_bRedundant) return m_primary.IsConnected();
    if (m_nActiveSide == kSidePrimary) return m_primary.IsConnected();
    if (m_nActiveSide == kSideSecondary) return m_secondary.IsConnected();
    return FALSE;
}

void CModbusRedundantTCPPortClient::Close() {
    m_primary.Close();
    if (m_bRedundant) m_secondary.Close();
    m_nActiveSide = kSideNone;
}
