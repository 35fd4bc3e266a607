// A serial port on termios with Win32 semantics where the servers depend on them: DCB settings,
// COMMTIMEOUTS timing on poll() with a monotonic clock, purge, modem lines, transmitter-empty
// waits and line-error counts. Results are Win32 error codes (0 = success).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial/comm.h"

namespace hv::serial {

// The modem control lines of a port. The port's RTS/DTR/modem-status/line-error calls all go
// through this, so a line without real modem signals (a pseudo-terminal) can be replaced by a
// fake in tests or by a simulated modem.
class Line {
public:
    virtual ~Line() = default;
    virtual DWORD SetRts(bool on) = 0;
    virtual DWORD SetDtr(bool on) = 0;
    // MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON
    virtual DWORD GetModemStatus(DWORD* status) = 0;
    // CE_* bits of the line errors seen since the previous call.
    virtual DWORD TakeErrors(DWORD* errors) = 0;
};

// "COMn" (any case, n 1..256, optionally behind the device prefix \\.\) names /dev/ttyS<n-1>;
// any other name must be an absolute path. Gives the device path, or "" with ERROR_INVALID_NAME
// in *error (and a reason in *why when given).
std::string ResolvePortName(std::string_view name, DWORD* error, std::string* why = nullptr);

// Bits on the line per character: start + data + parity + stop (1, 1.5 or 2); 0 for settings
// a port refuses. 8 data bits, odd parity, 1 stop bit give 11.
double FrameBits(const DCB& dcb);
// Milliseconds per character at the DCB's baud rate; 0 when the baud rate is 0 or the frame is
// refused (never a division by zero).
double CharTimeMs(const DCB& dcb);

// A pseudo-terminal's number is handed out again once its terminal has gone: the node of a
// path that names a pty slave itself (not through a link) and its change time tell one
// terminal from a later one at the same path. nullopt for any other path.
struct PtyNode {
    unsigned long long rdev = 0;
    long long changedNs = 0;
    bool operator==(const PtyNode&) const = default;
};
std::optional<PtyNode> PtyNodeAt(const std::string& path);
// True for a path in the pseudo-terminals' own folder, whether or not a terminal is there now.
bool IsPtyFolderPath(const std::string& path);

// Open and Close belong to the port's owner; transfers, Purge, CancelIo and the line calls may
// run on other threads meanwhile (one read and one write at a time).
class Port {
public:
    Port();
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Opens the port exclusively (a second open of the same device, from this or another
    // process, fails with ERROR_SHARING_VIOLATION; a node this user may not open fails with
    // ERROR_ACCESS_DENIED) in raw mode, 9600 8N1, DTR and RTS raised, no flow control,
    // time-outs all 0. A port already open is closed first. Refuses relative names
    // (ERROR_INVALID_NAME), missing nodes (ERROR_FILE_NOT_FOUND) and anything that is not a
    // terminal character device (ERROR_NOT_SUPPORTED); LastErrorText() says why.
    DWORD Open(std::string_view name);
    // Wakes any wait of this port (ERROR_OPERATION_ABORTED), waits for it to leave and closes.
    DWORD Close();
    bool IsOpen() const;
    std::string Path() const;  // the device path while open, else ""
    // The reason of the last failed Open, with the name.
    std::string LastErrorText() const;

    // The settings as last applied (fields without a termios counterpart are kept and given
    // back as set). Refused settings (ERROR_INVALID_PARAMETER): baud 0 or one the line cannot
    // run, ByteSize outside 5..8, Parity above 4, StopBits above 2, 1.5 stop bits with more
    // than 5 data bits; the port then keeps its previous settings.
    DWORD GetCommState(DCB* dcb) const;
    DWORD SetCommState(const DCB& dcb);
    DWORD GetCommTimeouts(COMMTIMEOUTS* t) const;
    DWORD SetCommTimeouts(const COMMTIMEOUTS& t);
    // Queue sizes are kept for callers that ask; the kernel's tty queues are fixed.
    DWORD SetupComm(DWORD inQueue, DWORD outQueue);

    // Reads up to count bytes into buffer (never more) under the read time-outs. A time-out is
    // not an error: the result is 0 with fewer bytes. ERROR_OPERATION_ABORTED after CancelIo,
    // Purge(PURGE_RXABORT) or Close from another thread; ERROR_DEVICE_NOT_CONNECTED when the
    // device went away (bytes read before stay counted).
    DWORD Read(void* buffer, DWORD count, DWORD* read);
    // Writes length bytes under the write time-outs; ERROR_COUNTER_TIMEOUT when they end it,
    // with *written the bytes that went into the port.
    DWORD Write(const void* data, DWORD length, DWORD* written);
    // Waits until every written byte has left the transmitter (tcdrain), at most timeoutMs:
    // ERROR_TIMEOUT then, ERROR_OPERATION_ABORTED when cancelled.
    DWORD WaitTransmitterEmpty(DWORD timeoutMs);
    // Waits until at least one byte can be read, at most timeoutMs: 0 or ERROR_TIMEOUT.
    DWORD WaitReadable(DWORD timeoutMs);

    // PURGE_* flags: the clear flags discard queued bytes, the abort flags end waits of that
    // direction in other threads with ERROR_OPERATION_ABORTED. Safe from any thread.
    DWORD Purge(DWORD flags);
    // Ends every wait in flight (both directions). A CancelIo with no wait in flight does
    // nothing. Safe from any thread.
    DWORD CancelIo();

    // SETRTS, CLRRTS, SETDTR, CLRDTR through the line; SETXOFF/SETXON suspend and resume
    // output; SETBREAK/CLRBREAK. Unknown functions: ERROR_INVALID_PARAMETER.
    DWORD EscapeCommFunction(DWORD func);
    DWORD GetCommModemStatus(DWORD* status);
    // The line errors since the last call (CE_*) and the queue counts.
    DWORD ClearCommError(DWORD* errors, COMSTAT* stat);
    // Bytes received and not yet read.
    DWORD BytesWaiting(DWORD* count);

    // Replaces the port's own modem lines (null: back to the device's own). Kept across Close
    // and Open.
    void UseLine(std::shared_ptr<Line> line);

private:
    enum Dir : unsigned { kRx = 1, kTx = 2 };
    class Op;

    DWORD ApplyState(int fd, bool pty, const DCB& dcb);
    // The bytes a read took from the device beyond its count, for the next read; *drained
    // tells whether the device's queue was empty after the last read from it.
    DWORD TakeAhead(unsigned char* into, DWORD count, bool* drained);
    void KeepAhead(const unsigned char* from, size_t n, bool drained);
    size_t Ahead() const {
        std::lock_guard lock(mu_);
        return ahead_end_ - ahead_at_;
    }
    std::shared_ptr<Line> CurrentLineOf(const std::shared_ptr<Line>& own) const;
    // ppoll() on the port for events (0: none, a plain pause) and on the cancel event.
    int WaitFd(const Op& op, short events, long long remainingNs);

    // Guards every field below. Transfers copy what they need and never call out under it.
    mutable std::mutex mu_;
    std::condition_variable idle_;  // signalled when the last operation in flight leaves
    int fd_ = -1;
    int cancel_fd_ = -1;          // eventfd, readable while a cancel is pending
    bool cancel_posted_ = false;  // cancel_fd_ may be readable: the last operation drains it
    std::string path_;
    bool pty_ = false;  // a pseudo-terminal: no modem lines, no character framing
    std::string error_text_;
    DCB dcb_{};
    COMMTIMEOUTS timeouts_{};
    DWORD in_queue_ = 0;
    DWORD out_queue_ = 0;
    int in_flight_ = 0;
    bool closing_ = false;                  // Close waits for the operations it cancelled
    std::uint64_t cancel_gen_[2] = {0, 0};  // per direction (rx, tx)
    std::shared_ptr<Line> custom_line_;
    std::shared_ptr<Line> tty_line_;
    // A short read asks the device for a block and keeps the rest here, so that a caller
    // reading a frame byte by byte costs no system call per byte that has already come.
    static constexpr size_t kReadAhead = 256;
    unsigned char ahead_[kReadAhead] = {};
    size_t ahead_at_ = 0, ahead_end_ = 0;
    // The device's queue was empty after the last read from it: the next wait comes first.
    bool rx_drained_ = false;
};

}  // namespace hv::serial
