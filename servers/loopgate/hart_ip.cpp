/*
 * Carries HART frames to a gateway over HART-IP, on TCP or UDP, and brings back the answers.
 * Connect opens the socket and initiates a session; PassThrough then wraps a frame in a request,
 * which SendHartRequest sends before it waits for the matching answer. Sending and receiving share
 * error counts, a count of unanswered requests and a mark that the gateway closed the connection,
 * and these decide when the session is initiated again or the socket reopened. The response parser
 * throws on a malformed message, and the client's receive loops catch that and end the wait.
 */
#include "servers/loopgate/hart_ip.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/win/sync.h"
#include "servers/common/app_utils.h"
#include "servers/framework/net_socket.h"

bool IsValidHartIpHost(const std::string& host) {
    return net::IsValidHost(host);
}

bool IsValidHartIpPort(LONG port) {
    return net::IsValidPort(port);
}

// ---- messages ----

CHartCommon::CHartCommon() : m_pHeader(std::make_unique<CHartMessageHeader>()) {
    std::memset(m_body, 0, sizeof m_body);
}

// The length field counts the header as well as the body. The buffer must have room for both; a
// buffer of kHartIpMaxMessage bytes is what SendRequest passes.
int CHartCommon::ToBytes(BYTE* buffer) const {
    const WORD length = static_cast<WORD>(kHartIpHeaderSize + m_wBodyLength);
    buffer[0] = kHartIpVersion;
    buffer[1] = static_cast<BYTE>(m_pHeader->m_nMessageType);
    buffer[2] = static_cast<BYTE>(m_pHeader->m_nMessageId);
    buffer[3] = static_cast<BYTE>(m_pHeader->m_nStatus);
    CHartFrame::Write16(buffer + 4, m_wSequenceNumber);
    CHartFrame::Write16(buffer + 6, length);
    std::memcpy(buffer + kHartIpHeaderSize, m_body, m_wBodyLength);
    return length;
}

// Clamps the length to 0..kHartIpMaxBody instead of failing, so a caller that must not lose bytes
// checks the length first, as CreatePduRequest does. A null pointer with a positive length gives a
// body of that many zero bytes.
void CHartRequest::SetBody(const BYTE* bytes, int length) {
    std::memset(m_body, 0, sizeof m_body);
    if (length < 0) length = 0;
    if (length > kHartIpMaxBody) length = kHartIpMaxBody;
    if (bytes && length) std::memcpy(m_body, bytes, static_cast<size_t>(length));
    m_wBodyLength = static_cast<WORD>(length);
}

CHartResponse::CHartResponse(const BYTE* bytes, int count) {
    if (!bytes || count < kHartIpHeaderSize)
        throw CHartIpException("CHartResponse Error: Invalid arguments.");
    char text[80];
    if (bytes[0] != kHartIpVersion) {
        std::snprintf(text, sizeof text, "Unsupported Response Message Version: %d.", bytes[0]);
        throw CHartIpException(text);
    }
    // Only the version, the id and the length are judged here. The message type is stored as it
    // came, and the receive loops test it with IsResponse.
    if (bytes[2] > kHartIpIdPdu) {
        std::snprintf(text, sizeof text, "Unsupported Response Message Id: %d.", bytes[2]);
        throw CHartIpException(text);
    }
    const int byteCount = static_cast<int>(CHartFrame::Read16(bytes + 6, FALSE));
    if (byteCount < kHartIpHeaderSize)
        throw CHartIpException("CHartResponse Error: Invalid arguments.");
    m_pHeader->m_nMessageType = bytes[1];
    m_pHeader->m_nMessageId = bytes[2];
    m_pHeader->m_nStatus = bytes[3];
    m_wSequenceNumber = static_cast<WORD>(CHartFrame::Read16(bytes + 4, FALSE));
    int body = byteCount - kHartIpHeaderSize;
    // The body is the smallest of what the header claims, what arrived and what m_body holds. A
    // header claiming 40 body bytes when 10 arrived gives a body of 10, so the copy never reads
    // past the received bytes.
    if (body > count - kHartIpHeaderSize) body = count - kHartIpHeaderSize;
    if (body > kHartIpMaxBody) body = kHartIpMaxBody;
    std::memcpy(m_body, bytes + kHartIpHeaderSize, static_cast<size_t>(body));
    m_wBodyLength = static_cast<WORD>(body);
}

// With a null buffer nothing is copied and the length alone is returned. Otherwise the buffer must
// have room for m_wBodyLength bytes, as its size is not passed.
int CHartResponse::CopyBody(BYTE* buffer) const {
    if (buffer) std::memcpy(buffer, m_body, m_wBodyLength);
    return m_wBodyLength;
}

namespace {
std::unique_ptr<CHartRequest> MakeRequest(BYTE id, WORD sequence) {
    auto r = std::make_unique<CHartRequest>();
    r->m_pHeader->m_nMessageType = kHartIpTypeRequest;
    r->m_pHeader->m_nMessageId = id;
    r->m_pHeader->m_nStatus = 0;
    r->m_wSequenceNumber = sequence;
    return r;
}
}  // namespace

std::unique_ptr<CHartRequest> CreateInitiateSessionRequest(WORD sequence, DWORD inactivityMs,
                                                           BYTE masterType) {
    auto r = MakeRequest(kHartIpIdSessionInitiate, sequence);
    // One byte of master type, then the inactivity time in big-endian order: 60000 ms is written
    // as 00 00 EA 60.
    BYTE body[5];
    body[0] = masterType;
    CHartFrame::Write32(body + 1, inactivityMs, FALSE);
    r->SetBody(body, sizeof body);
    return r;
}

std::unique_ptr<CHartRequest> CreateCloseSessionRequest(WORD sequence) {
    return MakeRequest(kHartIpIdSessionClose, sequence);
}

std::unique_ptr<CHartRequest> CreatePduRequest(WORD sequence, const BYTE* frame, int length) {
    // An oversized frame is refused here because SetBody would cut it silently and the device
    // would get a broken frame.
    if (!frame || length <= 0 || length > kHartIpMaxBody) return nullptr;
    auto r = MakeRequest(kHartIpIdPdu, sequence);
    r->SetBody(frame, length);
    return r;
}

// ---- client ----

CHartWiGPortClient::CHartWiGPortClient(const CHartLogs* logs) : m_pLogs(logs) {}

// Sends no close message to the gateway; only CloseSession does that.
CHartWiGPortClient::~CHartWiGPortClient() {
    CloseSocket();
}

void CHartWiGPortClient::Log(const char* format, ...) const {
    if (!m_pLogs || !m_pLogs->pDebug || m_pLogs->nDebugLevel < 1) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The finished text goes through "%s", so that a percent sign in it is not taken for a format.
    m_pLogs->Debug(1, "%s", line);
}

WORD CHartWiGPortClient::NextSequenceNumber() {
    // After 9999 comes 0. Numbers therefore repeat, which is one reason why an answer is matched
    // by its message id as well.
    m_wSequence = static_cast<WORD>((m_wSequence + 1) % 10000);
    return m_wSequence;
}

// Can be called repeatedly: m_socket is -1 once closed, so the same descriptor is not closed
// twice.
void CHartWiGPortClient::CloseSocket() {
    m_bConnected = FALSE;
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

// Throws on invalid arguments but returns FALSE for a failed lookup, socket, connection or
// session. An existing connection is closed first and replaced. The host, port, transport and
// inactivity time are kept in members for Reconnect.
BOOL CHartWiGPortClient::Connect(const std::string& hostText, LONG port, LONG transport,
                                 DWORD inactivityMs, LONG* error) {
    const std::string host = net::Trim(hostText);
    if (host.empty() || port <= 0 || !IsValidHartIpHost(host) || !IsValidHartIpPort(port))
        throw CHartIpException("Invalid argument in CHartWiGPortClient.Connect.");
    LONG dummy = 0;
    if (!error) error = &dummy;
    *error = 0;
    if (m_bConnected) CloseSocket();
    // Reached with an open socket only when the client is not marked connected. That socket is
    // kept and the call gives up with error -1.
    if (m_socket >= 0) {
        *error = -1;
        return m_bConnected;
    }
    m_dwInactivityClose = inactivityMs;
    m_nTransport = transport == kHartIpUdp ? kHartIpUdp : kHartIpTcp;
    m_nPort = port;
    m_nRemotePort = port;

    in_addr address{};
    if (!net::ResolveIpv4(host, &address, &m_strHost)) {
        *error = kWsaEFault;
        return FALSE;
    }
    std::memcpy(m_address, &address, sizeof address);

    const bool udp = m_nTransport == kHartIpUdp;
    int socketError = 0;
    const char* failure = nullptr;
    m_socket = net::OpenIpSocket(udp, m_dwSocketTimeout, false, &socketError, &failure);
    if (m_socket < 0) {
        *error = net::WsaError(socketError);
        Log(failure, static_cast<int>(*error));
        return FALSE;
    }
    if (!udp) {
        // The socket time-out also bounds the TCP connect.
        const sockaddr_in to = net::Ipv4Endpoint(address, m_nPort);
        if (net::ConnectWithin(m_socket, to, m_dwSocketTimeout, &socketError, &m_cancel) !=
            net::ConnectStep::kConnected) {
            *error = net::WsaError(socketError);
            Log("Failed connecting TCP socket. Socket Error: %d", static_cast<int>(*error));
            CloseSocket();
            return FALSE;
        }
    }
    LONG mark = 0;
    // InitiateSession closes the socket itself when it fails, so there is nothing to clean up
    // here.
    if (!InitiateSession(inactivityMs, &mark)) return FALSE;
    m_bConnected = TRUE;
    *error = 0;
    // The mark is cleared only once the new session stands. Until then SendHartRequest goes on
    // reporting the gateway as closed.
    m_bGatewayClosed = false;
    m_dwGatewayClosedTick = 0;
    return TRUE;
}

// Repeats Connect with the values it stored. It throws when they are missing or the socket is
// still open, so callers close the socket beforehand and catch CHartIpException.
BOOL CHartWiGPortClient::Reconnect(LONG* error) {
    if (m_strHost.empty()) throw CHartIpException("Reconnect Error: Host IP is emtpy.");
    if (m_nPort == 0) throw CHartIpException("Reconnect Error: Uninitialize Port value.");
    if (m_socket >= 0) throw CHartIpException("Reconnect Error: Connection is opened.");
    return Connect(m_strHost, m_nPort, m_nTransport, m_dwInactivityClose, error);
}

// Sends the initiate request on the open socket and waits for its answer. On failure the socket is
// closed. m_bConnected is not set here on success, so a caller that cleared it must set it again.
// failureMark stays at 128 until an answer has come.
bool CHartWiGPortClient::InitiateSession(DWORD inactivityMs, LONG* failureMark) {
    LONG dummy = 0;
    if (!failureMark) failureMark = &dummy;
    *failureMark = 128;
    auto request =
        CreateInitiateSessionRequest(NextSequenceNumber(), inactivityMs, kHartIpPrimaryMaster);
    LONG error = 0;
    // A new session starts at the gateway's own port.
    m_nRemotePort = m_nPort;
    if (SendRequest(*request, &error)) {
        const DWORD start = GetTickCount();
        bool answered = false, refused = false;
        // While this is set, ReceiveUdp accepts a datagram from any port of the gateway's host and
        // moves the session to that port. It must be cleared again before ordinary requests, or a
        // stray datagram could move the session.
        m_bInitiating = true;
        // The time runs from the one start tick, so unrelated messages do not prolong the wait. A
        // failed receive or a malformed message ends it early.
        while (!answered && !refused && !HasTimeElapsed(GetTickCount(), start, AnswerWait())) {
            BYTE buffer[kHartIpMaxMessage];
            int length = 0;
            if (!ReceiveResponse(buffer, &length)) break;
            try {
                CHartResponse response(buffer, length);
                // The status byte is not examined: a gateway that answers at all serves. A
                // late answer to a request of the session before, or a burst it published,
                // is no answer to this.
                answered = response.IsResponse() &&
                           response.m_pHeader->m_nMessageId == kHartIpIdSessionInitiate;
            } catch (const CHartIpException& e) {
                Log("%s", e.what());
                refused = true;
            }
        }
        m_bInitiating = false;
        if (answered) {
            *failureMark = 0;
            return true;
        }
    }
    CloseSocket();
    return false;
}

// Returns true once the message has been handed to the socket, which says nothing about its
// arrival.
bool CHartWiGPortClient::SendRequest(const CHartCommon& message, LONG* error) {
    LONG dummy = 0;
    if (!error) error = &dummy;
    if (m_socket < 0) {
        ++m_dwSendErrors;
        Log("Send HART Request failed. Socket is closed, No of send errors: %d.",
            static_cast<int>(m_dwSendErrors));
        *error = kWsaENotConn;
        return false;
    }
    BYTE bytes[kHartIpMaxMessage];
    const int length = message.ToBytes(bytes);
    // The ticks around the send are stored in the message itself, although it is passed as const.
    // PassThrough reports the second one as the time of sending.
    const_cast<CHartCommon&>(message).m_dwFirstTick = GetTickCount();
    bool sent = false;
    // Each datagram names its destination, since the gateway may have answered the initiate from
    // another port. On TCP the connection fixes it.
    if (m_nTransport == kHartIpUdp)
        sent = net::SendDatagram(m_socket,
                                 net::Ipv4Endpoint(net::Ipv4FromBytes(m_address), m_nRemotePort),
                                 bytes, length);
    else
        sent = net::SendAll(m_socket, bytes, length);
    const_cast<CHartCommon&>(message).m_dwSecondTick = GetTickCount();
    if (sent) {
        // The count is of failures in a row. PassThrough compares it with
        // kSendErrorsBeforeReconnect, so one successful send puts the reconnect off.
        m_dwSendErrors = 0;
        return true;
    }
    ++m_dwSendErrors;
    *error = net::WsaError(errno);
    if (*error == kWsaEConnAborted) {
        Log("Send HART Request failed. Error code: WSAECONNABORTED, No of send errors: %d.",
            static_cast<int>(m_dwSendErrors));
    } else {
        Log("Send HART Request failed. Error code: %d, No of send errors: %d.",
            static_cast<int>(*error), static_cast<int>(m_dwSendErrors));
    }
    return false;
}

bool CHartWiGPortClient::ReceiveTcp(BYTE* buffer, int* length, LONG* error) {
    // A TCP stream has no message boundaries: the header says how long the message is. The
    // whole message must arrive within one socket time-out.
    const DWORD start = GetTickCount();
    int have = 0;
    // The first reads ask for the header alone, so no byte of a following message is taken. The
    // header then raises want to the full message: a byte count of 30 makes the loop go on until
    // 30 bytes are there.
    int want = kHartIpHeaderSize;
    while (have < want) {
        if (!net::WaitReadable(m_socket, start, m_dwSocketTimeout, &m_cancel)) {
            *error = net::WsaError(errno);
            return false;
        }
        const ssize_t n = ::recv(m_socket, buffer + have, static_cast<size_t>(want - have), 0);
        if (n < 0) {
            // A signal interrupted the call and nothing was lost. The next wait still counts from
            // start.
            if (errno == EINTR) continue;
            *error = net::WsaError(errno);
            return false;
        }
        // recv gives 0 when the peer has closed the stream. Error 0 together with a false return
        // is how ReceiveResponse tells this from a real socket error.
        if (n == 0) {
            *error = 0;
            *length = 0;
            return false;
        }
        have += static_cast<int>(n);
        if (have == kHartIpHeaderSize && want == kHartIpHeaderSize) {
            const int byteCount = static_cast<int>(CHartFrame::Read16(buffer + 6, FALSE));
            // A byte count below the header gives what arrived; the parse refuses it.
            if (byteCount > kHartIpHeaderSize) want = std::min(byteCount, kHartIpMaxMessage);
        }
    }
    // A message longer than the body we keep is read to its end, so that the next one starts
    // where it should.
    net::Discard(m_socket, static_cast<int>(CHartFrame::Read16(buffer + 6, FALSE)) - have, start,
                 m_dwSocketTimeout, &m_cancel);
    *length = have;
    return true;
}

bool CHartWiGPortClient::ReceiveUdp(BYTE* buffer, int* length, LONG* error) {
    // Only the gateway's host answers. The answer to a session initiate may come from another
    // of its ports, which serves the session from then on; within a session a datagram from
    // any other port is not the gateway's and must not move the session.
    return net::ReceiveDatagramFrom(m_socket, net::Ipv4FromBytes(m_address), GetTickCount(),
                                    AnswerWait(), buffer, kHartIpMaxMessage, length, &m_nRemotePort,
                                    error, &m_cancel, m_bInitiating ? 0 : m_nRemotePort);
}

// Receives one message by either transport and keeps the receive statistics. On failure length is
// 0, and the caller cannot see whether it was a time-out, an error or a closed connection;
// m_bGatewayClosed records the last of these.
bool CHartWiGPortClient::ReceiveResponse(BYTE* buffer, int* length) {
    int dummy = 0;
    if (!length) length = &dummy;
    *length = 0;
    if (m_socket < 0 || !buffer) return false;
    LONG error = 0;
    const bool ok = m_nTransport == kHartIpUdp ? ReceiveUdp(buffer, length, &error)
                                               : ReceiveTcp(buffer, length, &error);
    if (ok) {
        m_dwReceiveErrors = 0;
        m_dwLastReceiveTick = GetTickCount();
        return true;
    }
    ++m_dwReceiveErrors;
    if (error == 0) {
        Log("Get HART Response failed. The connection has been gracefully closed, Number of rec "
            "errors: %d.",
            static_cast<int>(m_dwReceiveErrors));
        // The tick is taken only when the closing is first noticed. Taking it at each failed
        // receive would push the reconnect in SendHartRequest back again and again.
        if (!m_bGatewayClosed) {
            m_bGatewayClosed = true;
            m_dwGatewayClosedTick = GetTickCount();
        }
    } else {
        Log("Get HART Response failed. Error code: %d, Number of rec errors: %d.",
            static_cast<int>(error), static_cast<int>(m_dwReceiveErrors));
    }
    *length = 0;
    return false;
}

// The separate answer wait applies to UDP only, where a lost datagram leaves no other sign, and
// never exceeds the socket time-out. With a wait of 2000 ms and a time-out of 5000 ms, UDP waits
// 2000 and TCP 5000. A wait of 0 means the socket time-out.
DWORD CHartWiGPortClient::AnswerWait() const {
    if (m_nTransport != kHartIpUdp || m_dwAnswerWait == 0) return m_dwSocketTimeout;
    return std::min(m_dwAnswerWait, m_dwSocketTimeout);
}

// Initiates the session anew, on the same socket for UDP and over a new connection for TCP. If the
// UDP initiate fails the socket is closed, so the next attempt takes the reconnect path below.
bool CHartWiGPortClient::RestartSession() {
    Log("The gateway answered none of the last %d requests: the session is initiated again.",
        static_cast<int>(m_dwUnanswered));
    m_bConnected = FALSE;
    if (m_nTransport == kHartIpUdp && m_socket >= 0) {
        // The same socket: a gateway that still has the session takes the initiate for it,
        // and none of its sessions is left behind for the inactivity time.
        if (!InitiateSession(m_dwInactivityClose, nullptr)) return false;
        m_bConnected = TRUE;
        m_bGatewayClosed = false;
        return true;
    }
    CloseSocket();
    LONG error = 0;
    try {
        return Reconnect(&error) != FALSE;
    } catch (const CHartIpException& e) {
        Log("%s", e.what());
        return false;
    }
}

// Only a failed restart delays the next one. The tick of the last failure is kept in
// m_dwLastRestart, and 0 means that there was none.
bool CHartWiGPortClient::RestartSessionPaced() {
    // A gateway that refuses connections at once is not asked again in every pass: the
    // pause ends early when the channel stops.
    if (m_dwLastRestart != 0) {
        const DWORD since = TickDiff(GetTickCount(), m_dwLastRestart);
        if (since < m_dwReconnectPause) {
            // Waits only for the rest of the pause: 1200 ms after a failure, a pause of 5000 ms
            // leaves 3800. A positive poll result means the cancel descriptor became readable, and
            // then no restart is tried.
            pollfd p{m_cancel.Fd(), POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(m_dwReconnectPause - since)) > 0) return false;
        }
    }
    const bool restarted = RestartSession();
    // A tick count of 0 is stored as 1, because 0 would read as no failure and skip the pause.
    m_dwLastRestart = restarted ? 0 : std::max<DWORD>(GetTickCount(), 1);
    return restarted;
}

// Returns no result: callers look at m_bConnected afterwards. When the pause is cut short the
// socket stays closed.
void CHartWiGPortClient::PauseAndReconnect() {
    CloseSocket();
    // The pause ends early when the channel stops.
    pollfd p{m_cancel.Fd(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(m_dwReconnectPause)) > 0) return;
    LONG error = 0;
    try {
        Reconnect(&error);
    } catch (const CHartIpException& e) {
        Log("%s", e.what());
    }
}

// Sends one request and waits for its answer. The transport result tells whether the request went
// out and the status whether it was answered, so a request that was sent but not answered gives
// null with transport 0 and a status other than kHartStatusOk. A null request throws.
std::unique_ptr<CHartResponse> CHartWiGPortClient::SendHartRequest(const CHartRequest* request,
                                                                   LONG* transport, LONG* status) {
    LONG t = 0, s = 0;
    if (!transport) transport = &t;
    if (!status) status = &s;
    *status = kHartStatusNoResponse;
    *transport = kHartStatusNoResponse;
    if (!request)
        throw CHartIpException("CHartWiGPortClient.SendHartRequest Error: Invalid arguments.");
    std::unique_ptr<CHartResponse> kept;
    LONG error = 0;
    if (SendRequest(*request, &error)) {
        *transport = 0;
        const DWORD tick = GetTickCount();
        for (;;) {
            // Other messages are dropped; the wait as a whole is bounded
            // by the socket time-out, however many of them come.
            if (HasTimeElapsed(GetTickCount(), tick, AnswerWait())) {
                *status = kHartStatusNoResponse;
                break;
            }
            BYTE buffer[kHartIpMaxMessage];
            int length = 0;
            if (!ReceiveResponse(buffer, &length)) {
                *status = kHartStatusNoResponse;
                break;
            }
            std::unique_ptr<CHartResponse> response;
            try {
                response = std::make_unique<CHartResponse>(buffer, length);
            } catch (const CHartIpException& e) {
                // A message that cannot be parsed ends the wait, unlike a well-formed one that
                // belongs to something else, which is skipped.
                Log("%s", e.what());
                *status = kHartStatusUnrecognised;
                break;
            } catch (const std::bad_alloc&) {
                *status = kHartStatusNotSent;
                break;
            }
            response->m_dwFirstTick = tick;
            // Only a response to this very request is its answer: a publish message or a
            // keep-alive reply may carry the same sequence number.
            if (response->m_wSequenceNumber == request->m_wSequenceNumber &&
                response->IsResponse() &&
                response->m_pHeader->m_nMessageId == request->m_pHeader->m_nMessageId) {
                *status = kHartStatusOk;
                response->m_dwSecondTick = GetTickCount();
                kept = std::move(response);
                break;
            }
        }
        return kept;
    }
    *transport = m_bGatewayClosed ? kHartStatusGatewayClosed : kHartStatusNoAnswer;
    const bool aborted = error == kWsaEConnAborted;
    // An aborted connection is reopened at once. One that the gateway closed in an orderly way is
    // reopened only when m_dwReconnectWait has passed since the closing was noticed.
    if (aborted || (m_bGatewayClosed &&
                    HasTimeElapsed(GetTickCount(), m_dwGatewayClosedTick, m_dwReconnectWait))) {
        Log(aborted ? "CHartWiGPortClient::SendHartRequest, Socket aborted try to reconnect!!"
                    : "CHartWiGPortClient::SendHartRequest, Socket has been gracefully closed "
                      "by Gateway try to reconnect!!");
        PauseAndReconnect();
        // Transport 0 reports that the link is up again. It also keeps PassThrough from pausing
        // and reconnecting a second time for the same request.
        if (m_bConnected) *transport = 0;
    }
    return nullptr;
}

// Sends one HART frame and copies the body of the answer to response. Returns 0 when there is an
// answer, whatever its HART-IP status, and 1 otherwise. No size is passed for response, so it must
// have room for kHartIpMaxBody bytes.
int CHartWiGPortClient::PassThrough(const BYTE* frame, int frameLength, BYTE* response,
                                    int* responseLength, DWORD* sentTick, DWORD* receivedTick,
                                    LONG* transport, LONG* status) {
    LONG t = 0, s = 0;
    int rl = 0;
    DWORD st = 0, rt = 0;
    if (!transport) transport = &t;
    if (!status) status = &s;
    if (!responseLength) responseLength = &rl;
    if (!sentTick) sentTick = &st;
    if (!receivedTick) receivedTick = &rt;
    *status = *transport = kHartStatusNoResponse;
    *responseLength = 0;
    if (!frame || frameLength <= 0 || frameLength > kHartIpMaxBody) return 1;
    // A connection the gateway closed is left out here because SendHartRequest reconnects it after
    // a wait of its own.
    if (IsGatewaySilent() && !m_bGatewayClosed && !RestartSessionPaced()) {
        // Nothing goes out on a session the gateway may no longer know.
        ++m_dwUnanswered;
        *transport = kHartStatusNoAnswer;
        *sentTick = *receivedTick = GetTickCount();
        return 1;
    }
    auto request = CreatePduRequest(NextSequenceNumber(), frame, frameLength);
    if (!request) return 1;
    auto answer = SendHartRequest(request.get(), transport, status);
    if (answer && m_nTransport == kHartIpUdp && answer->GetStatus() == kHartIpStatusNoSession) {
        // The gateway lost our session (it restarted, or its inactivity time ran out): a new
        // one is initiated and the request goes again once.
        Log("The gateway has no session of this client: a new session is initiated.");
        answer = nullptr;
        if (InitiateSession(m_dwInactivityClose, nullptr)) {
            // The repeat carries a new sequence number, so a late answer to the first request is
            // not taken for its answer. If the gateway again reports no session, that answer goes
            // to the caller and nothing more is sent.
            request = CreatePduRequest(NextSequenceNumber(), frame, frameLength);
            answer = SendHartRequest(request.get(), transport, status);
        } else {
            m_bConnected = FALSE;
            *transport = kHartStatusNoAnswer;
            *status = kHartStatusNoResponse;
        }
    }
    // Any answer ends the run of unanswered requests, even one with an error status, since it
    // shows that the gateway is there.
    m_dwUnanswered = answer ? 0 : m_dwUnanswered + 1;
    *sentTick = request->m_dwSecondTick;
    if (answer) {
        *receivedTick = answer->m_dwSecondTick;
        *responseLength = answer->m_wBodyLength;
        if (response) answer->CopyBody(response);
        return 0;
    }
    // Applies to requests that could not be sent. A request that was sent and stayed unanswered
    // has transport 0 and is dealt with by the silence test at the start of a later call.
    if (*transport == kHartStatusNoAnswer && m_dwSendErrors > kSendErrorsBeforeReconnect)
        PauseAndReconnect();
    return 1;
}

// Returns 0 only when the gateway confirms the close with status 0. The socket is closed in either
// case, including one that SendHartRequest may have reopened while trying to send the close
// request.
int CHartWiGPortClient::CloseSession() {
    auto request = CreateCloseSessionRequest(NextSequenceNumber());
    LONG transport = 0, status = 0;
    int result = 1;
    if (m_socket >= 0) {
        auto answer = SendHartRequest(request.get(), &transport, &status);
        if (answer && answer->IsResponse() && answer->GetStatus() == 0 && transport == 0 &&
            status == 0)
            result = 0;
    }
    CloseSocket();
    return result;
}
