/*
 * Runs serial transfers: it opens and configures a port, keys RTS around each frame, waits until
 * the transmitter is empty and maps line errors to status codes. Transact sends a request and
 * reads its reply under one hold of the device lock, using Send and Read, which take that lock
 * themselves unless told that the caller has it. SetSettings and SetTimeouts store the handshake,
 * character time and time-outs from which later sends work out their waits, so they belong between
 * Open and the first transfer. The redundant device routes each exchange to one of two such ports
 * by device address.
 */
#include "servers/framework/serial_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/win/sync.h"

namespace {

// A port that was just closed or reset (USB adapters above all) needs a moment before it opens
// again.
constexpr DWORD kOpenPauseMs = 500;
// Writes the port gives up on ERROR_COUNTER_TIMEOUT before the send fails.
constexpr int kWriteTries = 3;
// After a failed RTS raise or DSR check, before RTS is dropped again.
constexpr DWORD kKeyFailPauseMs = 10;
// With no write time-outs set the transmitter-empty wait still ends after the frame's line
// time plus this long (ERROR_OPERATION_ABORTED), so a line held by flow control cannot hang
// the poll thread.
constexpr DWORD kTxEmptyFallbackMs = 5000;
// Transact waits out the line time the port did not spend only for requests longer than this
// and only when the difference is more than the slack.
constexpr DWORD kShortRequestBytes = 10;
constexpr DWORD kLineTimeSlackMs = 40;

// Zero bytes that Send puts behind the frame on lines keyed by RTS; they are taken off again in
// the count reported to the caller.
constexpr DWORD kTailBytes = 2;
constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

struct PortTag {
    const char* text;
    DWORD tag;
};
constexpr PortTag kPortTags[] = {
    {"_BLUETOOTH_", PORT_TAG_BLUETOOTH},
    {"_MICROLINK_", PORT_TAG_MICROLINK},
    {"_MCRFLX485_", PORT_TAG_MCRFLX485},
};
// Length of each prefix in kPortTags. A new entry must have exactly 11 characters too, or Open
// compares and cuts at the wrong place.
constexpr int kTagLength = 11;

// Takes the device's lock unless the caller holds it already.
class DeviceLock {
public:
    DeviceLock(CLockHelper& lock, bool take) : lock_(lock), held_(take) {
        if (held_) lock_.Lock();
    }
    ~DeviceLock() {
        if (held_) lock_.Unlock();
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    CLockHelper& lock_;
    bool held_;
};

// Stops one below INFINITE (0xFFFFFFFF), so that a very large computed time never turns into a
// wait without end.
DWORD Clamp32(unsigned long long v) {
    return v > 0xFFFFFFFEull ? 0xFFFFFFFEu : DWORD(v);
}

void Stamp(DWORD* tick) {
    if (tick) *tick = GetTickCount();
}

// Only the fields that define the character format are filled, the rest stay zero; this DCB serves
// the time calculation and is not written to a port.
DCB LineFormatOf(const CommSettings& s) {
    DCB d{};
    d.DCBlength = sizeof(DCB);
    d.BaudRate = s.BaudRate;
    d.ByteSize = s.ByteSize;
    d.Parity = s.Parity;
    d.StopBits = s.StopBits;
    return d;
}

}  // namespace

// ---- settings helpers ----

bool IsValidCommSettings(const CommSettings& s) {
    // One and a half stop bits are accepted with 5 data bits only, the one character size UARTs
    // offer them for.
    return IsValidBaudRate(s.BaudRate) && IsValidDataBits(s.ByteSize) && IsValidParity(s.Parity) &&
           IsValidStopBits(s.StopBits) && IsValidHandshake(s.Handshake) &&
           (s.StopBits != ONE5STOPBITS || s.ByteSize == 5) && s.PreSendDelay >= 0 &&
           s.RecvErrorPause >= 0;
}

// The modem types listed here dictate the handshake and override the configured one; any other
// type leaves the choice to the setting. Both RTS/DSR types give the same mode and differ later,
// in whether Send adds tail bytes.
LONG ResolveHandshake(LONG modemType, LONG handshake) {
    switch (modemType) {
        case MODEM_TYPE_RTS_DSR:
        case MODEM_TYPE_RTS_DSR_TAIL:
            return HANDSHAKE_RTS_DSR;
        case MODEM_TYPE_RTS:
            return HANDSHAKE_RTS;
        case MODEM_TYPE_NONE:
            return HANDSHAKE_NONE;
        default:
            return handshake;
    }
}

// Gives 0 for settings that are not valid; waits based on it then contain no line time.
double CharacterTimeMs(const CommSettings& s) {
    if (!IsValidCommSettings(s)) return 0;
    return hv::serial::CharTimeMs(LineFormatOf(s));
}

// ---- CCommDevice ----

CCommDevice::~CCommDevice() = default;

// Does nothing and returns 0 when the port is closed already. Otherwise name, buffers and open
// flag are reset even if the port reports an error, which is passed on. Open calls this while
// holding the device lock, so that lock has to be re-entrant.
LONG CCommDevice::Close() {
    DeviceLock lock(*this, true);
    if (!m_port.IsOpen()) return 0;
    const LONG result = LONG(m_port.Close());
    m_strPortName.Empty();
    FreeBuffers();
    m_bOpen = FALSE;
    return result;
}

CHLVString CCommDevice::GetPortName() {
    DeviceLock lock(*this, true);
    return CHLVString(static_cast<const char*>(m_strPortName));
}

DWORD CCommDevice::GetReceiveQueueSize() {
    DeviceLock lock(*this, true);
    return m_nReceiveQueue;
}

DWORD CCommDevice::GetTransmitQueueSize() {
    DeviceLock lock(*this, true);
    return m_nTransmitQueue;
}

BOOL CCommDevice::IsOverlapped() {
    DeviceLock lock(*this, true);
    return m_bOverlapped;
}

LONG CCommDevice::GetDebugFlag() {
    DeviceLock lock(*this, true);
    return m_nDebug;
}

// Returns the cached record without asking the port; SetTimeouts and GetTimeouts refresh it.
COMMTIMEOUTS CCommDevice::GetTimeoutCopy() {
    DeviceLock lock(*this, true);
    return m_timeouts;
}

// Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
// From then on Purge finds an empty receive buffer and returns 1.
void CCommDevice::FreeBuffers() {
    std::lock_guard guard(m_bufferLock);
    std::vector<BYTE>().swap(m_receiveBuffer);
    std::vector<BYTE>().swap(m_transmitBuffer);
}

// ---- CSerialDevice ----

CSerialDevice::CSerialDevice() = default;

// The base destructor does not call Close, so it is done here.
CSerialDevice::~CSerialDevice() {
    Close();
}

LONG CSerialDevice::GetModemType() {
    DeviceLock lock(*this, true);
    return m_nModemType;
}

double CSerialDevice::GetCharTime() {
    DeviceLock lock(*this, true);
    return m_dCharTime;
}

LONG CSerialDevice::GetPreSendDelay() {
    DeviceLock lock(*this, true);
    return m_nPreSendDelay;
}

LONG CSerialDevice::GetRecvErrorPause() {
    DeviceLock lock(*this, true);
    return m_nRecvErrorPause;
}

DWORD CSerialDevice::GetPortTag() {
    DeviceLock lock(*this, true);
    return m_nPortTag;
}

// Splits a link prefix off the name, opens the port unless it is open already, then sets the queue
// sizes and allocates buffers to match. For example "_BLUETOOTH_COM5" sets the Bluetooth tag and
// opens "COM5". Calling it again for the same port keeps the handle and applies the new sizes.
LONG CSerialDevice::Open(CHLVString portName, DWORD receiveQueueSize, DWORD transmitQueueSize,
                         BOOL overlapped) {
    DeviceLock lock(*this, true);
    m_bOverlapped = overlapped;
    m_nPortTag = PORT_TAG_NONE;
    // Strictly longer, so a name that consists of the prefix alone is not cut down to an empty
    // one.
    if (portName.GetLength() > kTagLength) {
        for (const PortTag& t : kPortTags) {
            if (std::strncmp(portName, t.text, kTagLength) == 0) {
                m_nPortTag = t.tag;
                portName = portName.Mid(kTagLength);
                break;
            }
        }
    }
    // Both names are without prefix here, so the same port given with another prefix stays open
    // and only its tag changes.
    if (m_port.IsOpen() && m_strPortName.Compare(portName) != 0) Close();
    if (!m_port.IsOpen()) {
        // Only a port that really has to be opened costs this pause, which passes with the device
        // lock held.
        WaitTicks(kOpenPauseMs);
        // The port resolves "COMn" (also behind the device prefix) and absolute device paths.
        const DWORD r = m_port.Open(std::string_view(portName, size_t(portName.GetLength())));
        if (r != 0) return LONG(r);
    }
    // No event mask to set: the transmitter-empty wait asks the port directly.
    m_bOpen = TRUE;
    if (const DWORD r = m_port.SetupComm(receiveQueueSize, transmitQueueSize); r != 0)
        return LONG(r);
    m_strPortName = portName;
    m_nReceiveQueue = receiveQueueSize;
    m_nTransmitQueue = transmitQueueSize;
    LONG result = 0;
    {
        std::lock_guard guard(m_bufferLock);
        // The old buffers go first, so old and new ones never need memory at the same time. If
        // allocation fails both end up empty and E_OUTOFMEMORY is returned.
        std::vector<BYTE>().swap(m_receiveBuffer);
        std::vector<BYTE>().swap(m_transmitBuffer);
        try {
            m_receiveBuffer.assign(receiveQueueSize, 0);
            m_transmitBuffer.assign(transmitQueueSize, 0);
        } catch (const std::bad_alloc&) {
            std::vector<BYTE>().swap(m_receiveBuffer);
            std::vector<BYTE>().swap(m_transmitBuffer);
            result = E_OUTOFMEMORY;
        }
    }
    // Drops whatever the port held from before. It comes after the block above because Purge takes
    // the buffer lock itself.
    Purge();
    return result;
}

// Combines two sources: the line format is read from the port, the remaining values are those the
// last SetSettings stored.
LONG CSerialDevice::GetSettings(CommSettings* settings) {
    if (!IsOpen()) return ERROR_SERIAL_NO_DEVICE;
    if (!settings) return ERROR_INVALID_PARAMETER;
    DeviceLock lock(*this, true);
    DCB dcb{};
    if (const DWORD r = m_port.GetCommState(&dcb); r != 0) return LONG(r);
    settings->dwSize = COMM_SETTINGS_SIZE;
    settings->BaudRate = dcb.BaudRate;
    // The record's bits are the DCB's from fParity on; bit 0 is the parity check in force.
    const DWORD line = (hv::serial::DcbFlags(dcb) >> 1) & COMMFLAG_LINE_BITS;
    // Flag bits outside the line bits keep the caller's value, so the record must be initialised
    // before the call.
    settings->dwFlags = (settings->dwFlags & ~COMMFLAG_LINE_BITS) | line;
    settings->XonLim = dcb.XonLim;
    settings->XoffLim = dcb.XoffLim;
    settings->ByteSize = dcb.ByteSize;
    settings->Parity = dcb.Parity;
    settings->StopBits = dcb.StopBits;
    settings->XonChar = dcb.XonChar;
    settings->XoffChar = dcb.XoffChar;
    settings->ErrorChar = dcb.ErrorChar;
    settings->EofChar = dcb.EofChar;
    settings->EvtChar = dcb.EvtChar;
    settings->PortName = m_strPortName;
    settings->ModemType = m_nModemType;
    settings->RetryCount = m_nRetryCount;
    settings->ShortResponseTimeout = m_nShortTimeout;
    // This is the resolved mode, not necessarily the one passed in: settings with MODEM_TYPE_RTS
    // and HANDSHAKE_NONE read back as HANDSHAKE_RTS.
    settings->Handshake = m_nHandshake.load();
    settings->PreSendDelay = m_nPreSendDelay;
    settings->RecvErrorPause = m_nRecvErrorPause;
    settings->DebugFlag = m_nDebug;
    return 0;
}

// Translates the record into a DCB for the port and keeps the values the port knows nothing of,
// such as modem type, delays and handshake, for Send and Read.
LONG CSerialDevice::SetSettings(CommSettings settings) {
    if (!IsOpen()) return ERROR_SERIAL_NO_DEVICE;
    if (!IsValidCommSettings(settings)) return ERROR_INVALID_PARAMETER;
    DeviceLock lock(*this, true);
    DCB dcb{};
    // Starting from the port's current DCB preserves each field that is not assigned below.
    if (const DWORD r = m_port.GetCommState(&dcb); r != 0) return LONG(r);
    const LONG mode = ResolveHandshake(settings.ModemType, settings.Handshake);
    const DWORD f = settings.dwFlags;
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = settings.BaudRate;
    dcb.XonLim = settings.XonLim;
    dcb.XoffLim = settings.XoffLim;
    dcb.ByteSize = settings.ByteSize;
    dcb.Parity = settings.Parity;
    dcb.StopBits = settings.StopBits;
    dcb.ErrorChar = settings.ErrorChar;
    dcb.EofChar = settings.EofChar;
    dcb.EvtChar = settings.EvtChar;
    dcb.wReserved = 0;
    dcb.wReserved1 = 0;
    // Windows supports binary transfers only, so this flag has to be set.
    dcb.fBinary = 1;
    // Odd and mark parity are checked as before; the record's own check bit now counts too,
    // so that an even-parity line that asks for checking gets it.
    dcb.fParity = ((settings.Parity & 1) != 0 || (f & COMMFLAG_PARITY_CHECK) != 0) ? 1 : 0;
    // The driver must not hold back output on CTS or DSR; where DSR matters, Send looks at it once
    // through CheckDsr.
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    // With this set the driver discards bytes that arrive while DSR is off.
    dcb.fDsrSensitivity = (mode == HANDSHAKE_DSR || mode == HANDSHAKE_RTS_DSR) ? 1 : 0;
    dcb.fTXContinueOnXoff = (f & COMMFLAG_TX_CONTINUE_ON_XOFF) ? 1 : 0;
    dcb.fOutX = (f & COMMFLAG_OUTX) ? 1 : 0;
    dcb.fInX = (f & COMMFLAG_INX) ? 1 : 0;
    dcb.fErrorChar = (f & COMMFLAG_ERROR_CHAR) ? 1 : 0;
    dcb.fNull = (f & COMMFLAG_NULL) ? 1 : 0;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;  // Send keys RTS by hand
    dcb.fAbortOnError = (f & COMMFLAG_ABORT_ON_ERROR) ? 1 : 0;
    const LONG result = LONG(m_port.SetCommState(dcb));
    m_nModemType = settings.ModemType;
    m_nRetryCount = settings.RetryCount;
    m_nShortTimeout = settings.ShortResponseTimeout;
    m_nHandshake = mode;
    m_nPreSendDelay = settings.PreSendDelay;
    m_nRecvErrorPause = settings.RecvErrorPause;
    m_nDebug = settings.DebugFlag;
    // TxEmptyBound and Transact multiply this by a byte count, so it has to follow every change of
    // the line format.
    m_dCharTime = CharacterTimeMs(settings);
    return result;
}

// Fills three of the caller's fields; the two multipliers go into the cached m_timeouts only.
LONG CSerialDevice::GetTimeouts(COMMTIMEOUTS* timeouts) {
    if (!IsOpen()) return ERROR_SERIAL_NO_DEVICE;
    if (!timeouts) return ERROR_INVALID_PARAMETER;
    DeviceLock lock(*this, true);
    COMMTIMEOUTS current{};
    if (const DWORD r = m_port.GetCommTimeouts(&current); r != 0) return LONG(r);
    timeouts->ReadIntervalTimeout = current.ReadIntervalTimeout;
    timeouts->ReadTotalTimeoutConstant = current.ReadTotalTimeoutConstant;
    timeouts->WriteTotalTimeoutConstant = current.WriteTotalTimeoutConstant;
    m_timeouts = current;
    return 0;
}

LONG CSerialDevice::SetTimeouts(DWORD readInterval, DWORD readMultiplier, DWORD readConstant,
                                DWORD writeMultiplier, DWORD writeConstant) {
    if (!IsOpen()) return ERROR_SERIAL_NO_DEVICE;
    DeviceLock lock(*this, true);
    COMMTIMEOUTS t{};
    if (const DWORD r = m_port.GetCommTimeouts(&t); r != 0) return LONG(r);
    t.ReadIntervalTimeout = readInterval;
    t.ReadTotalTimeoutMultiplier = readMultiplier;
    t.ReadTotalTimeoutConstant = readConstant;
    t.WriteTotalTimeoutMultiplier = writeMultiplier;
    t.WriteTotalTimeoutConstant = writeConstant;
    if (const DWORD r = m_port.SetCommTimeouts(t); r != 0) return LONG(r);
    // Cached only once the port has accepted the values, because TxEmptyBound and WaitSent compute
    // their waits from this copy.
    m_timeouts = t;
    return 0;
}

// Aborts pending transfers in both directions, empties the port's queues and zeroes the receive
// buffer. Returns 1 when there is no receive buffer, which Send and Open ignore. It takes the
// buffer lock but not the device lock.
LONG CSerialDevice::Purge() {
    if (const DWORD r = m_port.Purge(kPurgeAll); r != 0) return LONG(r);
    std::lock_guard guard(m_bufferLock);
    if (m_receiveBuffer.empty()) return 1;
    std::fill(m_receiveBuffer.begin(), m_receiveBuffer.end(), BYTE(0));
    return 0;
}

// Reading the errors also resets them in the driver, so a caller that needs them must keep what
// this call returns. With abort-on-error set, the driver accepts no further transfers until it has
// been called.
LONG CSerialDevice::ClearErrors(DWORD* errors, COMSTAT* stat) {
    return LONG(m_port.ClearCommError(errors, stat));
}

// Does nothing and returns 0 in modes without RTS, so Send and Read can call it without checking
// the mode. Only the value 1 raises the line; any other drops it.
LONG CSerialDevice::SetRts(LONG on) {
    const LONG mode = m_nHandshake.load();
    if (mode != HANDSHAKE_RTS && mode != HANDSHAKE_RTS_DSR) return 0;
    return LONG(m_port.EscapeCommFunction(on == 1 ? SETRTS : CLRRTS));
}

// Succeeds in modes that do not use DSR. In the others DSR off gives ERROR_IO_DEVICE, while a
// modem status that cannot be read does not stop the send.
LONG CSerialDevice::CheckDsr() {
    const LONG mode = m_nHandshake.load();
    if (mode != HANDSHAKE_DSR && mode != HANDSHAKE_RTS_DSR) return 0;
    DWORD status = 0;
    if (m_port.GetCommModemStatus(&status) != 0) return 0;  // not known: not "off"
    return (status & MS_DSR_ON) ? 0 : LONG(ERROR_IO_DEVICE);
}

// Reports a single cause, the first that matches: CE_FRAME together with CE_OVERRUN becomes
// COMM_STATUS_FRAME. Without errors the status is left untouched, and Read relies on that to keep
// its preset value.
LONG CSerialDevice::MapLineErrors(DWORD errors, DWORD* status) {
    if (errors == 0) return 0;
    if (!status) return ERROR_INVALID_PARAMETER;
    if (errors & CE_RXPARITY)
        *status = COMM_STATUS_PARITY;
    else if (errors & CE_FRAME)
        *status = COMM_STATUS_FRAME;
    else if (errors & CE_OVERRUN)
        *status = COMM_STATUS_CHAR_OVERRUN;
    else if (errors & CE_RXOVER)
        *status = COMM_STATUS_INPUT_OVERFLOW;
    else if (errors & CE_IOE)
        *status = COMM_STATUS_IO_ERROR;
    else
        *status = COMM_STATUS_UNDEFINED;
    return 0;
}

// The return value tells whether the port call worked, the status how the data came. Asking for 8
// bytes and getting 5 without a line error returns 0 with 5 received and COMM_STATUS_TIMEOUT; all
// 8 give COMM_STATUS_OK. With alreadyLocked set the caller must hold the device lock.
LONG CSerialDevice::Read(void* buffer, DWORD count, DWORD* received, DWORD* status,
                         BOOL alreadyLocked) {
    if (!received || !status || (!buffer && count)) return ERROR_INVALID_PARAMETER;
    *status = COMM_STATUS_TIMEOUT;
    *received = 0;
    if (!IsOpen()) return ERROR_SERIAL_NO_DEVICE;
    DeviceLock lock(*this, !alreadyLocked);
    // RTS is dropped before listening. A failure here does not prevent the read, but it is
    // returned if the read itself succeeds.
    LONG result = SetRts(0);
    DWORD got = 0;
    if (const DWORD r = m_port.Read(buffer, count, &got); r != 0) {
        result = LONG(r);
        DWORD errors = 0;
        ClearErrors(&errors, nullptr);
        MapLineErrors(errors, status);
        // Pauses only if the failed read came with line errors; the device lock stays held
        // meanwhile.
        if (errors && m_nRecvErrorPause > 0) Sleep(DWORD(m_nRecvErrorPause));
    } else if (got > 0) {
        // A line error replaces the status even when every byte came.
        DWORD errors = 0;
        ClearErrors(&errors, nullptr);
        MapLineErrors(errors, status);
    }
    *received = got;
    // Only a status still at its preset is raised to OK, so a parity or framing error survives a
    // complete read.
    if (result == 0) {
        if (got == 0)
            *status = COMM_STATUS_TIMEOUT;
        else if (got == count && *status == COMM_STATUS_TIMEOUT)
            *status = COMM_STATUS_OK;
    }
    return result;
}

// Example with 1.25 ms per character and 100 bytes: the line time is 125 ms. A write multiplier of
// 2 and a constant of 50 add 250 ms, giving 375 ms; with both at 0 the fallback makes it 5125 ms.
// The products are formed in 64 bits so they cannot overflow before being clamped.
DWORD CSerialDevice::TxEmptyBound(DWORD written) const {
    // A write returns once the port has queued the bytes, so the line time is spent in the
    // transmitter-empty wait. Bound: the frame's line time plus the write time-outs' budget
    // (kTxEmptyFallbackMs when none is set).
    const COMMTIMEOUTS& t = m_timeouts;
    const unsigned long long budget =
        (unsigned long long)t.WriteTotalTimeoutMultiplier * written + t.WriteTotalTimeoutConstant;
    const unsigned long long lineTime = (unsigned long long)std::ceil(written * m_dCharTime);
    return Clamp32(lineTime + (budget ? budget : kTxEmptyFallbackMs));
}

// Returns 0 once the bytes count as being out on the line. For a tagged port that is a plain wait:
// a multiplier of 2 and 30 bytes take 60 ms, and a multiplier of 0 does not wait at all.
LONG CSerialDevice::WaitSent(DWORD written) {
    if (m_nPortTag != PORT_TAG_NONE) {
        // These links report no transmitter-empty event: allow the write budget per byte.
        WaitTicks(Clamp32((unsigned long long)m_timeouts.WriteTotalTimeoutMultiplier * written));
        return 0;
    }
    // Past the bound the wait ends with ERROR_OPERATION_ABORTED, as a cancelled wait does.
    const DWORD r = m_port.WaitTransmitterEmpty(TxEmptyBound(written));
    if (r == ERROR_TIMEOUT) return ERROR_OPERATION_ABORTED;
    return LONG(r);
}

// Delays, purges, raises RTS, checks DSR, writes, waits for the transmitter to empty and drops
// RTS, in that order. The reported count covers the caller's frame only, never the tail. With
// alreadyLocked set the caller must hold the device lock.
LONG CSerialDevice::Send(const void* data, DWORD length, DWORD* written, DWORD* status,
                         DWORD* tickSent, BOOL alreadyLocked) {
    if (!data || !written || !status || length == 0) return ERROR_INVALID_PARAMETER;
    *status = COMM_STATUS_TIMEOUT;
    *written = 0;
    if (!IsOpen()) return ERROR_SERIAL_NO_DEVICE;
    DeviceLock lock(*this, !alreadyLocked);
    m_nInUse = 0;
    // The delay precedes the purge, so bytes that arrive during it are discarded as well.
    if (m_nPortTag != PORT_TAG_MICROLINK && m_nPreSendDelay > 0) Sleep(DWORD(m_nPreSendDelay));

    // Removes late bytes of an earlier reply, which the next read would otherwise take for the
    // start of the answer to this frame.
    Purge();
    LONG r = SetRts(1);
    // DSR is looked at once, directly after RTS goes up; there is no waiting for it to follow.
    if (r == 0) r = CheckDsr();
    if (r != 0) {
        // The send tick is set although nothing went out, so the caller has a time for the failure
        // too.
        Stamp(tickSent);
        Sleep(kKeyFailPauseMs);
        SetRts(0);
        *status = COMM_STATUS_SEND_ERROR;
        return r;
    }

    // Tail bytes go out behind the frame from a copy: the caller's buffer holds the frame only.
    const LONG mode = m_nHandshake.load();
    // The tail needs an RTS mode, a modem type other than MODEM_TYPE_RTS_DSR and room in the
    // transmit queue. With a queue of 512 a frame of 510 bytes gets it and one of 511 does not.
    // The sum is taken in 64 bits so that a huge length cannot wrap around.
    const bool tail = m_nModemType != MODEM_TYPE_RTS_DSR &&
                      (mode == HANDSHAKE_RTS || mode == HANDSHAKE_RTS_DSR) &&
                      (unsigned long long)length + kTailBytes <= m_nTransmitQueue;
    const BYTE* frame = static_cast<const BYTE*>(data);
    std::vector<BYTE> withTail;
    DWORD total = length;
    if (tail) {
        try {
            withTail.reserve(size_t(length) + kTailBytes);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        withTail.assign(frame, frame + length);
        withTail.insert(withTail.end(), kTailBytes, BYTE(0));
        frame = withTail.data();
        total = length + kTailBytes;
    }
    const DWORD tailBytes = total - length;

    // Bytes a timed-out try got out count as sent; the next try sends the rest.
    DWORD sent = 0;
    DWORD wr = 0;
    // Example: of 10 bytes the first try times out after 6, so the second starts at offset 6 with
    // the remaining 4. Errors other than the time-out end the loop at once.
    for (int tries = 0; tries < kWriteTries && sent < total; ++tries) {
        DWORD n = 0;
        wr = m_port.Write(frame + sent, total - sent, &n);
        sent += n;
        if (wr == 0) break;
        // Resets the driver's error state, which could otherwise block the next try.
        ClearErrors(nullptr, nullptr);
        if (wr != ERROR_COUNTER_TIMEOUT) break;
    }
    // Taken when the port has accepted the bytes, before the wait for them to leave the line.
    Stamp(tickSent);
    // With a tail, 10 bytes sent are reported as 8; without one the count is unchanged. Counts no
    // larger than the tail give 0 instead of wrapping below zero.
    auto frameBytes = [&](DWORD n) { return n > tailBytes ? n - tailBytes : 0; };
    if (wr != 0) {
        *written = frameBytes(sent);
        SetRts(0);
        *status = COMM_STATUS_SEND_ERROR;
        return LONG(wr);
    }
    // RTS has to stay up until the transmitter is empty; dropping it earlier would cut off the end
    // of the frame on a keyed line.
    if (const LONG w = WaitSent(sent); w != 0) {
        *written = frameBytes(sent);
        SetRts(0);
        *status = COMM_STATUS_SEND_ERROR;
        return w;
    }
    r = SetRts(0);
    // A write that reports success with fewer bytes leaves the status at COMM_STATUS_TIMEOUT.
    if (sent == total) *status = COMM_STATUS_OK;
    *written = frameBytes(sent);
    return r;
}

LONG CSerialDevice::ReadTimed(void* buffer, DWORD count, DWORD* received, DWORD* status,
                              DWORD* tick, BOOL alreadyLocked) {
    const LONG r = Read(buffer, count, received, status, alreadyLocked);
    // Stamped whatever the result, so a read that timed out has an end time as well.
    Stamp(tick);
    return r;
}

// Gives two times: tickSent when the port had taken the bytes and tickAfterFlush after the final
// wait for the transmitter. Only the result of the send is returned.
LONG CSerialDevice::WriteTimed(const void* data, DWORD length, DWORD* written, DWORD* status,
                               DWORD* tickAfterFlush, DWORD* tickSent, BOOL alreadyLocked) {
    DeviceLock lock(*this, !alreadyLocked && IsOpen());
    // Passes TRUE because the lock is held by this point, either here or by the caller; on a
    // closed port Send returns before it needs one.
    const LONG r = Send(data, length, written, status, tickSent, TRUE);
    // The flush: its result does not count. A send that ended well has already seen the
    // transmitter empty.
    const bool drained = r == 0 && m_nPortTag == PORT_TAG_NONE;
    if (IsOpen() && !drained) m_port.WaitTransmitterEmpty(TxEmptyBound(written ? *written : 0));
    Stamp(tickAfterFlush);
    return r;
}

// Holds the device lock from the first byte sent to the last one read, so another thread's
// transfer through this class cannot come between request and reply. If the send fails or no reply
// is wanted it returns without reading, and the read status stays COMM_STATUS_UNDEFINED.
LONG CSerialDevice::Transact(const void* request, DWORD requestLength, DWORD* written, void* reply,
                             DWORD replyLength, DWORD* received, DWORD* readStatus,
                             DWORD* writeStatus, DWORD* tickReadEnd, DWORD* tickStart,
                             DWORD* tickSent, DWORD* tickAfterSend) {
    if (readStatus) *readStatus = COMM_STATUS_UNDEFINED;
    if (writeStatus) *writeStatus = COMM_STATUS_UNDEFINED;
    if (!IsOpen()) return ERROR_SERIAL_NO_DEVICE;
    DeviceLock lock(*this, true);
    ClearErrors(nullptr, nullptr);
    const DWORD start = GetTickCount();
    if (tickStart) *tickStart = start;
    LONG r = Send(request, requestLength, written, writeStatus, tickSent, TRUE);
    const DWORD afterSend = GetTickCount();
    if (tickAfterSend) *tickAfterSend = afterSend;
    if (r != 0 || replyLength == 0) return r;
    if (requestLength > kShortRequestBytes) {
        // A port that queues faster than the line runs would let the read's time-out start
        // while the request is still on the line.
        const DWORD expected = DWORD(std::min(requestLength * m_dCharTime, 4.0e9));
        const DWORD elapsed = TickDiff(afterSend, start);
        // Example: 100 bytes at 1.25 ms need 125 ms. If the send took 60 ms the missing 65 ms are
        // waited out; after 100 ms the missing 25 ms are within the slack and ignored.
        if (elapsed < expected && expected - elapsed > kLineTimeSlackMs)
            WaitTicks(expected - elapsed);
    }
    r = Read(reply, replyLength, received, readStatus, TRUE);
    Stamp(tickReadEnd);
    return r;
}

// ---- CRedundantCommDevice ----

CRedundantCommDevice::CRedundantCommDevice() = default;
CRedundantCommDevice::~CRedundantCommDevice() = default;

// Does not look at the data: the position is 0 and the result TRUE for any input.
BOOL CRedundantCommDevice::FindFrameEnd(const void*, DWORD, DWORD* position) {
    if (position) *position = 0;
    return TRUE;
}

// A negative channel status goes through unchanged. After that the primary port's in-use mark
// takes precedence over watched devices, and a positive channel status is not passed on.
LONG CRedundantCommDevice::ReportedStatus(LONG channelStatus) const {
    if (channelStatus < 0) return channelStatus;
    if (m_primary.GetInUseMark() != 0) return KVR_STATUS_PRIMARY_IN_USE;
    if (WatchedCount() > 0) return KVR_STATUS_SECONDARY_PORT;
    return 0;
}

void CRedundantCommDevice::WatchDevice(DWORD address) {
    std::lock_guard guard(m_watchLock);
    // emplace leaves an existing entry alone, so marking a device again does not restart its
    // counter.
    m_watched.emplace(address, 0);
}

void CRedundantCommDevice::UnwatchDevice(DWORD address) {
    std::lock_guard guard(m_watchLock);
    m_watched.erase(address);
}

void CRedundantCommDevice::ClearWatched() {
    std::lock_guard guard(m_watchLock);
    m_watched.clear();
}

size_t CRedundantCommDevice::WatchedCount() const {
    std::lock_guard guard(m_watchLock);
    return m_watched.size();
}

void CRedundantCommDevice::SetRedundant(BOOL redundant) {
    m_bRedundant = redundant ? TRUE : FALSE;
    // Marks from the previous mode are dropped, so routing starts again from the primary port.
    ClearWatched();
}

// Chooses the port, runs the exchange on it and tells the caller which one was used. It does not
// change the marks according to the outcome; that is done through MarkSecond and MarkFirst.
LONG CRedundantCommDevice::Exchange(DWORD address, const void* request, DWORD requestLength,
                                    DWORD* written, void* reply, DWORD replyLength, DWORD* received,
                                    DWORD* readStatus, DWORD* writeStatus, DWORD* tickReadEnd,
                                    DWORD* tickStart, DWORD* tickSent, DWORD* tickAfterSend,
                                    BOOL useSecond, BOOL* usedFirst) {
    bool first = true;
    if (m_bRedundant.load()) {
        // The watch lock covers only the choice of port, so a slow exchange does not hold up other
        // users of the list.
        std::lock_guard guard(m_watchLock);
        auto it = m_watched.find(address);
        if (it != m_watched.end()) {
            // A watched device uses the secondary port while its counter runs from 0 to 9, ten
            // exchanges; the eleventh finds 10, goes to the primary port as a probe and starts the
            // count again. useSecond matters only for devices that are not watched.
            if (it->second > 9) {
                it->second = 0;
            } else {
                ++it->second;
                first = false;
            }
        } else {
            first = !useSecond;
        }
    }
    if (usedFirst) *usedFirst = first ? TRUE : FALSE;
    CSerialDevice& port = first ? m_primary : m_secondary;
    // Local variables let the caller pass null for results it does not need, which Send and Read
    // would refuse.
    DWORD sent = 0, got = 0, rs = 0, ws = 0;
    const LONG result = port.Transact(request, requestLength, &sent, reply, replyLength, &got, &rs,
                                      &ws, tickReadEnd, tickStart, tickSent, tickAfterSend);
    // Negative results and a missing port replace both statuses and report no bytes received.
    // Other errors keep the statuses that Transact set.
    if (result < 0) {
        rs = ws = 143;
        got = 0;
    } else if (result == ERROR_SERIAL_NO_DEVICE) {
        rs = ws = 137;
        got = 0;
    }
    if (written) *written = sent;
    if (received) *received = got;
    if (readStatus) *readStatus = rs;
    if (writeStatus) *writeStatus = ws;
    return result;
}

// Returns 1 when the device is now routed to the secondary port, 0 without effect when the device
// is not redundant.
LONG CRedundantCommDevice::MarkSecond(DWORD address) {
    if (!m_bRedundant.load()) return 0;
    WatchDevice(address);
    return 1;
}

// Ends the secondary routing, and with it the periodic probes; it returns 1 even if the address
// was not watched.
LONG CRedundantCommDevice::MarkFirst(DWORD address) {
    if (!m_bRedundant.load()) return 0;
    UnwatchDevice(address);
    return 1;
}

// Gives -1 for an address that is not watched, otherwise its counter between 0 and 10.
LONG CRedundantCommDevice::WatchCounter(DWORD address) const {
    std::lock_guard guard(m_watchLock);
    auto it = m_watched.find(address);
    return it == m_watched.end() ? -1 : LONG(it->second);
}

// Both ports are purged even if the first one fails; the primary's error is the one reported when
// both do.
LONG CRedundantCommDevice::Purge() {
    const LONG a = m_primary.Purge();
    const LONG b = m_secondary.Purge();
    return a != 0 ? a : b;
}
