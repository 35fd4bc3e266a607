// Win32-shaped records and constants of the serial communications API, declared for this
// platform: line settings (DCB), time-outs (COMMTIMEOUTS), queue state (COMSTAT) and the codes
// of PurgeComm, EscapeCommFunction, GetCommModemStatus and ClearCommError.
#pragma once

#include "platform/win/types.h"

// MAXDWORD as the time-outs use it; the shared header does not carry it (yet). Kept in this
// namespace so that it cannot clash with a later global declaration.
namespace hv::serial {
inline constexpr DWORD MAXDWORD = 0xFFFFFFFF;
}  // namespace hv::serial

// Line settings. The flag bits keep the Win32 order (fBinary is bit 0, fAbortOnError bit 14),
// so code that moves the flag word as a number sees the same bits.
struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;  // check parity on input
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;  // DTR_CONTROL_*
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;  // RTS_CONTROL_*
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;  // 5..8
    BYTE Parity;    // NOPARITY .. SPACEPARITY
    BYTE StopBits;  // ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};
static_assert(sizeof(DCB) == 28, "DCB keeps the Win32 layout");

namespace hv::serial {
// The flag word of a DCB as one number and back (bit 0 = fBinary).
DWORD DcbFlags(const DCB& dcb);
void SetDcbFlags(DCB& dcb, DWORD flags);
}  // namespace hv::serial

inline constexpr BYTE NOPARITY = 0;
inline constexpr BYTE ODDPARITY = 1;
inline constexpr BYTE EVENPARITY = 2;
inline constexpr BYTE MARKPARITY = 3;
inline constexpr BYTE SPACEPARITY = 4;
inline constexpr BYTE ONESTOPBIT = 0;
inline constexpr BYTE ONE5STOPBITS = 1;
inline constexpr BYTE TWOSTOPBITS = 2;
inline constexpr DWORD DTR_CONTROL_DISABLE = 0;
inline constexpr DWORD DTR_CONTROL_ENABLE = 1;
inline constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
inline constexpr DWORD RTS_CONTROL_DISABLE = 0;
inline constexpr DWORD RTS_CONTROL_ENABLE = 1;
inline constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
inline constexpr DWORD RTS_CONTROL_TOGGLE = 3;

// Time-outs in milliseconds, with the Win32 meaning:
// - ReadIntervalTimeout MAXDWORD with both read totals 0: a read returns at once with what has
//   arrived.
// - ReadIntervalTimeout and ReadTotalTimeoutMultiplier MAXDWORD, constant between 1 and
//   MAXDWORD-1: a read returns at once with what has arrived; with nothing, it waits up to the
//   constant for the first byte and then returns with what is there.
// - otherwise a read ends when count bytes arrived, when multiplier x count + constant has
//   passed (both 0: no total limit), or when more than the interval (0: none) passed between
//   two bytes after the first one.
// - a write ends when all bytes went out or multiplier x length + constant passed (both 0: no
//   total limit), the latter with ERROR_COUNTER_TIMEOUT.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};

struct COMSTAT {
    DWORD fCtsHold : 1;
    DWORD fDsrHold : 1;
    DWORD fRlsdHold : 1;
    DWORD fXoffHold : 1;
    DWORD fXoffSent : 1;
    DWORD fEof : 1;
    DWORD fTxim : 1;
    DWORD fReserved : 25;
    DWORD cbInQue;   // bytes received and not yet read
    DWORD cbOutQue;  // bytes written and not yet sent
};

// PurgeComm
inline constexpr DWORD PURGE_TXABORT = 0x0001;
inline constexpr DWORD PURGE_RXABORT = 0x0002;
inline constexpr DWORD PURGE_TXCLEAR = 0x0004;
inline constexpr DWORD PURGE_RXCLEAR = 0x0008;

// EscapeCommFunction
inline constexpr DWORD SETXOFF = 1;
inline constexpr DWORD SETXON = 2;
inline constexpr DWORD SETRTS = 3;
inline constexpr DWORD CLRRTS = 4;
inline constexpr DWORD SETDTR = 5;
inline constexpr DWORD CLRDTR = 6;
inline constexpr DWORD SETBREAK = 8;
inline constexpr DWORD CLRBREAK = 9;

// GetCommModemStatus
inline constexpr DWORD MS_CTS_ON = 0x0010;
inline constexpr DWORD MS_DSR_ON = 0x0020;
inline constexpr DWORD MS_RING_ON = 0x0040;
inline constexpr DWORD MS_RLSD_ON = 0x0080;

// ClearCommError
inline constexpr DWORD CE_RXOVER = 0x0001;  // input queue overflow
inline constexpr DWORD CE_OVERRUN = 0x0002;
inline constexpr DWORD CE_RXPARITY = 0x0004;
inline constexpr DWORD CE_FRAME = 0x0008;
inline constexpr DWORD CE_BREAK = 0x0010;
inline constexpr DWORD CE_IOE = 0x0400;

// SetCommMask / WaitCommEvent
inline constexpr DWORD EV_RXCHAR = 0x0001;
inline constexpr DWORD EV_TXEMPTY = 0x0004;
