/*
 * Builds and reads HART frames in byte buffers that the caller owns, and formats the log lines of
 * the HART layer. A long request starts with WriteLongHeader, after which the data and the check
 * byte are still to be added, while WriteShortCmd0 writes a complete frame. LocateResponse checks
 * an answer against the request it belongs to and gives the offsets from which its parts are read.
 * The value and date functions take no buffer length, so the caller must make sure that enough
 * bytes are there.
 */
#include "servers/loopgate/hart_frame.h"

#include <cstdio>

#include "platform/win/time.h"
#include "servers/framework/debug_log.h"

BYTE CHartFrame::Checksum(const BYTE* bytes, WORD count) {
    BYTE x = 0;
    for (WORD i = 0; i < count; ++i) x ^= bytes[i];
    return x;
}

DWORD CHartFrame::Read16(const BYTE* bytes, BOOL oneByte) {
    if (oneByte) return bytes[0];
    return (DWORD(bytes[0]) << 8) | bytes[1];
}

// The bytes 12 34 56 78 give 0x12345678, or 0x56781234 with swap.
DWORD CHartFrame::Read32(const BYTE* bytes, BOOL swap) {
    const DWORD hi = (DWORD(bytes[0]) << 8) | bytes[1];
    const DWORD lo = (DWORD(bytes[2]) << 8) | bytes[3];
    return swap ? (lo << 16) | hi : (hi << 16) | lo;
}

void CHartFrame::Write16(BYTE* at, DWORD value) {
    at[0] = static_cast<BYTE>(value >> 8);
    at[1] = static_cast<BYTE>(value);
}

void CHartFrame::Write32(BYTE* at, DWORD value, BOOL swap) {
    if (swap) {
        Write16(at, value & 0xFFFF);
        Write16(at + 2, value >> 16);
    } else {
        Write16(at, value >> 16);
        Write16(at + 2, value & 0xFFFF);
    }
}

int CHartFrame::WriteLongHeader(BYTE* frame, BYTE manufacturerId, BYTE deviceType, DWORD deviceId,
                                DWORD command, BOOL primaryMaster) {
    frame[0] = kHartLongMasterDelimiter;
    // Only the low six bits of the manufacturer id fit beside the master bit. Id 0x66 from the
    // primary master gives 0x80 | 0x26 = 0xA6.
    frame[1] =
        static_cast<BYTE>((primaryMaster ? kHartPrimaryMasterBit : 0) | (manufacturerId & 0x3F));
    frame[2] = deviceType;
    frame[3] = static_cast<BYTE>(deviceId >> 16);
    frame[4] = static_cast<BYTE>(deviceId >> 8);
    frame[5] = static_cast<BYTE>(deviceId);
    const WORD cmd = static_cast<WORD>(command);
    if (cmd < 256) {
        frame[6] = static_cast<BYTE>(cmd);
        frame[7] = 0;
        return 8;
    }
    // Command 768 is written as 31, 2, 3, 0. The two command bytes count as data, so data added
    // later comes on top of the 2.
    frame[6] = static_cast<BYTE>(kHartExpandedCommand);
    frame[7] = 2;
    Write16(frame + 8, cmd);
    return 10;
}

void CHartFrame::WriteShortCmd0(BYTE* frame, BYTE pollingAddress, BOOL primaryMaster) {
    frame[0] = kHartShortMasterDelimiter;
    frame[1] =
        static_cast<BYTE>((primaryMaster ? kHartPrimaryMasterBit : 0) | (pollingAddress & 0x3F));
    frame[2] = 0;
    frame[3] = 0;
    // The check byte covers the four bytes before it: 02 80 00 00 gives 82.
    frame[4] = Checksum(frame, 4);
}

bool CHartFrame::LocateResponse(const BYTE* response, int received, const BYTE* request,
                                BOOL shortFrame, HartResponsePos* pos) {
    if (!response || !request || received <= 0) return false;
    int i = 0;
    while (i < received && response[i] == 0xFF) ++i;
    const int addressBytes = shortFrame ? 1 : 5;
    // Ensures that the delimiter and the whole address have arrived. The command position set
    // below can still equal received, so the caller must compare it with the length before reading
    // there.
    if (i + addressBytes >= received) return false;
    const BYTE delimiter = response[i];
    // The top bit of the delimiter marks a long frame, so an answer starts with 0x86 when long and
    // 0x06 when short.
    if (shortFrame ? (delimiter & 0x80) != 0 : (delimiter & 0x80) == 0) return false;
    if ((delimiter & 0x7F) != kHartSlaveDelimiterCode) return false;
    const BYTE address = response[i + 1] & static_cast<BYTE>(~kHartBurstModeBit);
    const BYTE expected =
        shortFrame ? request[1] : static_cast<BYTE>(request[1] & ~kHartBurstModeBit);
    if (address != expected) return false;
    if (!shortFrame) {
        for (int k = 2; k <= 5; ++k) {
            if (response[i + k] != request[k]) return false;
        }
    }
    if (pos) {
        pos->frame = i;
        pos->command = i + 1 + addressBytes;
    }
    return true;
}

LONG CHartFrame::MapResponseCode(BYTE code) {
    // With the top bit set the byte reports a communication error and is no response code, so its
    // other bits must not reach the switch.
    if (code & 0x80) return kHartStatusNoAnswer;
    switch (code) {
        case 0:
        case 8:
        case 14:
        case 24:
        case 25:
        case 26:
        case 27:
        case 30:
        case 31:
            return kHartStatusOk;
        case 2:
        case 3:
        case 4:
        case 11:
        case 12:
            return kHartStatusRefusedValue;
        case 5:
            return kHartStatusNoAnswer;
        case 6:
        case 64:
            return kHartStatusRefusedCommand;
        case 7:
            return kHartStatusRefusedMode;
        case 16:
            return kHartStatusRefusedWrite;
        case 32:
            return kHartStatusBusy;
        case 33:
        case 34:
            return kHartStatusDelayed;
        default:
            return kHartStatusUnrecognised;
    }
}

// The general bytes 15, 3, 124 and the register bytes 3, 15, 0, 124 both give 15 March 2024. When
// the conversion refuses the date, out is left as it was.
bool CHartFrame::ReadDate(const BYTE* bytes, bool registerOrder, DATE* out) {
    SYSTEMTIME st{};
    if (registerOrder && bytes[3] == 0) {
        // A register date the device never set (its year byte 0) reads as 1 January 2010,
        // as busgate reads it, so that a client sees one value of it on either line.
        st.wYear = 2010;
        st.wMonth = 1;
        st.wDay = 1;
    } else if (registerOrder) {
        st.wMonth = bytes[0];
        st.wDay = bytes[1];
        st.wYear = static_cast<WORD>(bytes[3] + 1900);
    } else {
        st.wDay = bytes[0];
        st.wMonth = bytes[1];
        st.wYear = static_cast<WORD>(bytes[2] + 1900);
    }
    DOUBLE d = 0;
    if (!SystemTimeToVariantTime(&st, &d)) return false;
    if (out) *out = d;
    return true;
}

int CHartFrame::WriteDate(BYTE* at, DATE value, bool registerOrder) {
    SYSTEMTIME st{};
    if (!VariantTimeToSystemTime(value, &st)) return 0;
    if (st.wYear < 1900 || st.wYear > 1900 + 255) return 0;
    const BYTE year = static_cast<BYTE>(st.wYear - 1900);
    if (registerOrder) {
        at[0] = static_cast<BYTE>(st.wMonth);
        at[1] = static_cast<BYTE>(st.wDay);
        at[2] = 0;
        at[3] = year;
        return 4;
    }
    at[0] = static_cast<BYTE>(st.wDay);
    at[1] = static_cast<BYTE>(st.wMonth);
    at[2] = year;
    return 3;
}

namespace {
void WriteLine(CDebug* log, int level, const char* format, va_list args) {
    // vsnprintf cuts a longer line to 1023 characters and still terminates it.
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    log->Write(line, level);
}
}  // namespace

void CHartLogs::Debug(int level, const char* format, ...) const {
    // Tested before formatting, so that a filtered line costs next to nothing.
    if (!pDebug || nDebugLevel < level) return;
    va_list args;
    va_start(args, format);
    WriteLine(pDebug, level, format, args);
    va_end(args);
}

void CHartLogs::Error(const char* format, ...) const {
    if (!pError) return;
    va_list args;
    va_start(args, format);
    WriteLine(pError, 1, format, args);
    va_end(args);
}
