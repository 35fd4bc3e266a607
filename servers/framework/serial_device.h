// The servers' serial port: request/response exchanges with the half-duplex work HART modems
// and RS-485 converters need (RTS keyed around the frame, DSR check, tail bytes), each transfer
// reported with a communication status and tick stamps. The redundant pair of two such ports
// sits at the end.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/serial/comm.h"
#include "platform/serial/port.h"
#include "platform/win/types.h"
#include "servers/common/app_utils.h"
#include "servers/common/hlv_string.h"

// Communication status codes a transfer reports (the log prints them by these names).
inline constexpr DWORD COMM_STATUS_OK = 0;                // "OK"
inline constexpr DWORD COMM_STATUS_TIMEOUT = 133;         // "TimeOut Err"
inline constexpr DWORD COMM_STATUS_UNDEFINED = 135;       // "Undefined Err"
inline constexpr DWORD COMM_STATUS_SEND_ERROR = 137;      // "Send Err"
inline constexpr DWORD COMM_STATUS_PARITY = 141;          // "Parity Err"
inline constexpr DWORD COMM_STATUS_FRAME = 142;           // "Frame Err"
inline constexpr DWORD COMM_STATUS_CHAR_OVERRUN = 152;    // "Char Buffer Overrun"
inline constexpr DWORD COMM_STATUS_INPUT_OVERFLOW = 153;  // "Input Buffer Overflow"
inline constexpr DWORD COMM_STATUS_IO_ERROR = 154;        // "IO Err"

// Channel statuses a redundant pair reports in place of 0.
inline constexpr LONG KVR_STATUS_PRIMARY_IN_USE = LONG(0xC004109B);
inline constexpr LONG KVR_STATUS_SECONDARY_PORT = LONG(0xC0041099);

// Modem types and the handshake modes they force.
inline constexpr LONG MODEM_TYPE_RTS_DSR = 1;       // mode 3, never tail bytes
inline constexpr LONG MODEM_TYPE_RTS = 2;           // mode 1
inline constexpr LONG MODEM_TYPE_RTS_DSR_TAIL = 3;  // mode 3
inline constexpr LONG MODEM_TYPE_NONE = 4;          // mode 0
inline constexpr LONG HANDSHAKE_NONE = 0;
inline constexpr LONG HANDSHAKE_RTS = 1;
inline constexpr LONG HANDSHAKE_DSR = 2;
inline constexpr LONG HANDSHAKE_RTS_DSR = 3;

// Port tags in front of a port name: the link behind them reports no transmitter-empty event.
inline constexpr DWORD PORT_TAG_NONE = 0;
inline constexpr DWORD PORT_TAG_BLUETOOTH = 1;  // "_BLUETOOTH_"
inline constexpr DWORD PORT_TAG_MICROLINK = 2;  // "_MICROLINK_"
inline constexpr DWORD PORT_TAG_MCRFLX485 = 3;  // "_MCRFLX485_"

// Bits of CommSettings::dwFlags. They are the DCB's flag bits from fParity on, one place lower
// (the record has no fBinary).
// Parity is checked for odd and mark parity, and for any parity when this bit asks for it.
inline constexpr DWORD COMMFLAG_PARITY_CHECK = 1u << 0;
inline constexpr DWORD COMMFLAG_OUTX_CTS_FLOW = 1u << 1;
inline constexpr DWORD COMMFLAG_OUTX_DSR_FLOW = 1u << 2;
inline constexpr DWORD COMMFLAG_DTR_CONTROL_SHIFT = 3;  // two bits: DTR_CONTROL_*
inline constexpr DWORD COMMFLAG_DTR_CONTROL_MASK = 3u << 3;
inline constexpr DWORD COMMFLAG_DSR_SENSITIVITY = 1u << 5;
inline constexpr DWORD COMMFLAG_TX_CONTINUE_ON_XOFF = 1u << 6;
inline constexpr DWORD COMMFLAG_OUTX = 1u << 7;
inline constexpr DWORD COMMFLAG_INX = 1u << 8;
inline constexpr DWORD COMMFLAG_ERROR_CHAR = 1u << 9;
inline constexpr DWORD COMMFLAG_NULL = 1u << 10;
inline constexpr DWORD COMMFLAG_RTS_CONTROL_SHIFT = 11;  // two bits: RTS_CONTROL_*
inline constexpr DWORD COMMFLAG_RTS_CONTROL_MASK = 3u << 11;
inline constexpr DWORD COMMFLAG_ABORT_ON_ERROR = 1u << 13;
inline constexpr DWORD COMMFLAG_LINE_BITS = (1u << 14) - 1;  // bits 14-31 are the caller's

inline constexpr DWORD COMM_SETTINGS_SIZE = 64;  // what dwSize always holds

// The line settings a channel hands its port and reads back.
struct CommSettings {
    DWORD dwSize = COMM_SETTINGS_SIZE;
    DWORD BaudRate = 0;
    DWORD dwFlags = 0;  // COMMFLAG_*
    WORD wReserved = 0;
    WORD XonLim = 0;
    WORD XoffLim = 0;
    BYTE ByteSize = 8;
    BYTE Parity = NOPARITY;
    BYTE StopBits = ONESTOPBIT;
    char XonChar = 0;
    char XoffChar = 0;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
    CHLVString PortName;
    LONG ModemType = 0;
    LONG RetryCount = 0;
    LONG ShortResponseTimeout = 0;  // ms
    LONG Handshake = HANDSHAKE_NONE;
    LONG PreSendDelay = 0;    // ms
    LONG RecvErrorPause = 0;  // ms
    LONG DebugFlag = 0;
};

// The checks the settings setters apply: a baud rate of 0 would divide by zero, the others
// would misconfigure the port.
inline bool IsValidBaudRate(DWORD baud) {
    return baud != 0;
}
inline bool IsValidDataBits(LONG bits) {
    return bits >= 5 && bits <= 8;
}
inline bool IsValidParity(LONG parity) {
    return parity >= NOPARITY && parity <= SPACEPARITY;
}
inline bool IsValidStopBits(LONG stopBits) {
    return stopBits >= ONESTOPBIT && stopBits <= TWOSTOPBITS;
}
inline bool IsValidHandshake(LONG mode) {
    return mode >= HANDSHAKE_NONE && mode <= HANDSHAKE_RTS_DSR;
}
// All of the above, and 1.5 stop bits only with 5 data bits (the one frame a UART has them in).
bool IsValidCommSettings(const CommSettings& settings);

// The handshake mode a modem type forces; any other type keeps the record's own mode.
LONG ResolveHandshake(LONG modemType, LONG handshake);
// Milliseconds one character takes on the line: (start + data + parity + stop bits) x
// 1000 / baud, so 8 data bits with odd parity and 1 stop bit take 11 bits. 0 for settings
// IsValidCommSettings refuses.
double CharacterTimeMs(const CommSettings& settings);
// A computed line time-out in whole milliseconds: truncated, but never 0, which the port
// takes as "no bound" (an interval) or "no wait" (a multiplier) at fast baud rates.
inline DWORD LineTimeoutMs(double ms) {
    return ms >= 1.0 ? (ms < 4.0e9 ? DWORD(ms) : DWORD(4000000000u)) : 1;
}

// The abstract communication device of a channel. Result codes are Win32 errors (0 success),
// ERROR_SERIAL_NO_DEVICE (1118) when the device is not open, ERROR_IO_DEVICE (1117) when DSR
// is off, ERROR_INVALID_PARAMETER (87), ERROR_OPERATION_ABORTED (995) after a bounded wait
// ran out, or E_OUTOFMEMORY.
class CCommDevice : public CLockHelper {
public:
    CCommDevice() = default;
    virtual ~CCommDevice();

    virtual LONG ReadTimed(void* buffer, DWORD count, DWORD* received, DWORD* status, DWORD* tick,
                           BOOL alreadyLocked) = 0;
    virtual LONG Transact(const void* request, DWORD requestLength, DWORD* written, void* reply,
                          DWORD replyLength, DWORD* received, DWORD* readStatus, DWORD* writeStatus,
                          DWORD* tickReadEnd, DWORD* tickStart, DWORD* tickSent,
                          DWORD* tickAfterSend) = 0;
    virtual LONG WriteTimed(const void* data, DWORD length, DWORD* written, DWORD* status,
                            DWORD* tickAfterFlush, DWORD* tickSent, BOOL alreadyLocked) = 0;
    virtual LONG Close();
    virtual LONG GetSettings(CommSettings* settings) = 0;
    virtual LONG Open(CHLVString portName, DWORD receiveQueueSize, DWORD transmitQueueSize,
                      BOOL overlapped) = 0;
    virtual LONG SetSettings(CommSettings settings) = 0;

    BOOL IsOpen() const { return m_bOpen.load(); }
    // The name as opened, without a port tag; empty while closed. The getters take the lock.
    CHLVString GetPortName();
    DWORD GetReceiveQueueSize();
    DWORD GetTransmitQueueSize();
    BOOL IsOverlapped();
    LONG GetDebugFlag();
    // The time-outs as last read or written.
    COMMTIMEOUTS GetTimeoutCopy();

protected:
    // Frees both buffers (Close, the destructor).
    void FreeBuffers();

    // Fields below are written under the device's lock; the port and the buffers guard
    // themselves so that the lock-free calls (Purge ...) stay safe from any thread.
    CHLVString m_strPortName;
    DWORD m_nReceiveQueue = 0;
    DWORD m_nTransmitQueue = 0;
    BOOL m_bOverlapped = FALSE;
    hv::serial::Port m_port;  // the port handle: closed while no port is held
    std::mutex m_bufferLock;  // guards both buffers (a leaf lock)
    std::vector<BYTE> m_receiveBuffer;
    std::vector<BYTE> m_transmitBuffer;
    std::atomic<BOOL> m_bOpen{FALSE};
    LONG m_nDebug = 0;
    COMMTIMEOUTS m_timeouts{};
};

class CSerialDevice : public CCommDevice {
public:
    CSerialDevice();
    ~CSerialDevice() override;

    // Read, then the tick of its end.
    LONG ReadTimed(void* buffer, DWORD count, DWORD* received, DWORD* status, DWORD* tick,
                   BOOL alreadyLocked) override;
    // One exchange under one lock: send the request, wait out the line time the port did not
    // (more than 40 ms short of requestLength x the character time, for requests over 10
    // bytes), then read replyLength bytes. A replyLength of 0 only sends.
    LONG Transact(const void* request, DWORD requestLength, DWORD* written, void* reply,
                  DWORD replyLength, DWORD* received, DWORD* readStatus, DWORD* writeStatus,
                  DWORD* tickReadEnd, DWORD* tickStart, DWORD* tickSent,
                  DWORD* tickAfterSend) override;
    // Send, then wait for the transmitter (its result ignored), then the tick.
    LONG WriteTimed(const void* data, DWORD length, DWORD* written, DWORD* status,
                    DWORD* tickAfterFlush, DWORD* tickSent, BOOL alreadyLocked) override;
    LONG GetSettings(CommSettings* settings) override;
    // A name longer than a tag that starts with one ("_MICROLINK_COM4") opens the rest. The
    // same name again keeps the port; another name closes it first. Each new open waits 500 ms
    // before it (adapters that were just reset need it).
    LONG Open(CHLVString portName, DWORD receiveQueueSize, DWORD transmitQueueSize,
              BOOL overlapped) override;
    // Refuses (ERROR_INVALID_PARAMETER, nothing stored) what IsValidCommSettings refuses.
    LONG SetSettings(CommSettings settings) override;

    // Read interval, read total constant and write total constant into the caller's record
    // (its multipliers stay as they were).
    LONG GetTimeouts(COMMTIMEOUTS* timeouts);
    LONG SetTimeouts(DWORD readInterval, DWORD readMultiplier, DWORD readConstant,
                     DWORD writeMultiplier, DWORD writeConstant);

    // Reads up to count bytes (never more) under the port's read time-outs. status: 0 when
    // count bytes came, 133 for fewer or none, a line-error code when the line reported one.
    LONG Read(void* buffer, DWORD count, DWORD* received, DWORD* status, BOOL alreadyLocked);
    // Sends one frame with the handshake of the modem type. status: 0 when the whole frame
    // left, 133 when only part did, 137 when the send failed. A zero length or a null pointer
    // gives ERROR_INVALID_PARAMETER and touches nothing. The caller's data is never written.
    LONG Send(const void* data, DWORD length, DWORD* written, DWORD* status, DWORD* tickSent,
              BOOL alreadyLocked);

    // These take no lock: they are for callers inside a locked sequence, and safe from any
    // thread.
    LONG Purge();
    LONG ClearErrors(DWORD* errors, COMSTAT* stat);
    LONG SetRts(LONG on);
    // ERROR_IO_DEVICE only when DSR is known to be off: a line that cannot report its modem
    // status (a pseudo-terminal) does not stop the send.
    LONG CheckDsr();
    LONG MapLineErrors(DWORD errors, DWORD* status);

    LONG GetHandshake() const { return m_nHandshake.load(); }
    // These take the lock.
    LONG GetModemType();
    double GetCharTime();
    LONG GetPreSendDelay();
    LONG GetRecvErrorPause();
    DWORD GetPortTag();

    // The in-use mark of a redundant pair's primary port; Send clears it.
    DWORD GetInUseMark() const { return m_nInUse.load(); }
    void SetInUseMark(DWORD mark) { m_nInUse.store(mark); }

    // Replaces the port's modem lines (a fake line in tests, null for the device's own).
    void UseLine(std::shared_ptr<hv::serial::Line> line) { m_port.UseLine(std::move(line)); }

private:
    // The transmitter-empty wait of a send of written bytes, and its bound.
    LONG WaitSent(DWORD written);
    DWORD TxEmptyBound(DWORD written) const;

    LONG m_nModemType = 0;
    std::atomic<LONG> m_nHandshake{HANDSHAKE_NONE};
    LONG m_nRetryCount = 0;
    LONG m_nShortTimeout = 0;
    double m_dCharTime = 2.08;
    LONG m_nPreSendDelay = 15;
    LONG m_nRecvErrorPause = 300;
    DWORD m_nPortTag = PORT_TAG_NONE;
    std::atomic<DWORD> m_nInUse{0};
};

// The two serial ports of a channel that talks to redundant equipment, and the devices that
// currently talk over the second one.
class CRedundantCommDevice {
public:
    CRedundantCommDevice();
    virtual ~CRedundantCommDevice();
    CRedundantCommDevice(const CRedundantCommDevice&) = delete;
    CRedundantCommDevice& operator=(const CRedundantCommDevice&) = delete;

    // Where a frame ends in a reply: always at 0, found.
    virtual BOOL FindFrameEnd(const void* data, DWORD length, DWORD* position);

    CSerialDevice& GetPrimary() { return m_primary; }
    CSerialDevice& GetSecondary() { return m_secondary; }

    // What a channel reports for its status: an error (negative) as it is; otherwise
    // 0xC004109B while the primary port carries its in-use mark, else 0xC0041099 while any
    // device is watched, else 0.
    LONG ReportedStatus(LONG channelStatus) const;

    // The watched devices, by address, with a use counter each.
    void WatchDevice(DWORD address);
    void UnwatchDevice(DWORD address);
    void ClearWatched();
    size_t WatchedCount() const;

    // ---- the Modbus channel's use of the pair ----
    // Stores the flag and forgets every watched device.
    void SetRedundant(BOOL redundant);
    BOOL IsRedundant() const { return m_bRedundant.load(); }
    // One request and its reply over the port the rule picks: a watched address goes over the
    // second port, except every eleventh exchange, which probes the first; an unwatched one
    // over the first unless useSecond asks for the second. A fatal port error reports 143 in
    // both statuses, a port that is not open 137; *usedFirst tells which port carried it.
    LONG Exchange(DWORD address, const void* request, DWORD requestLength, DWORD* written,
                  void* reply, DWORD replyLength, DWORD* received, DWORD* readStatus,
                  DWORD* writeStatus, DWORD* tickReadEnd, DWORD* tickStart, DWORD* tickSent,
                  DWORD* tickAfterSend, BOOL useSecond, BOOL* usedFirst);
    // After a good answer on the second or the first port: 1, or 0 when not redundant.
    LONG MarkSecond(DWORD address);
    LONG MarkFirst(DWORD address);
    // The use counter of a watched address; -1 when it is not watched.
    LONG WatchCounter(DWORD address) const;
    LONG Purge();

protected:
    mutable std::mutex m_watchLock;    // guards m_watched
    std::map<DWORD, DWORD> m_watched;  // address -> use counter
    CSerialDevice m_primary;
    CSerialDevice m_secondary;
    DWORD m_nValue = 0;
    std::atomic<BOOL> m_bRedundant{FALSE};
};
