// The HART wire format as loopgate speaks it: request frames (preambles, delimiter, long or
// short address, command, byte count, data, check byte), finding and judging the response
// frame, the device status a response code stands for, and the byte orders of values. The
// functions work on plain byte buffers; CHartQuery applies them to its own buffers.
#pragma once

#include <cstdarg>

#include "platform/win/types.h"

class CDebug;

// ---- frame layout ----
inline constexpr BYTE kHartLongMasterDelimiter = 0x82;   // long frame, master to device
inline constexpr BYTE kHartShortMasterDelimiter = 0x02;  // short frame, master to device
inline constexpr BYTE kHartSlaveDelimiterCode = 0x06;    // low 7 bits of a device's answer
inline constexpr BYTE kHartPrimaryMasterBit = 0x80;
inline constexpr BYTE kHartBurstModeBit = 0x40;
// The most preambles a device puts before an answer (its preamble setting runs from 5 to 20).
inline constexpr int kHartMaxAnswerPreambles = 20;
inline constexpr WORD kHartExpandedCommand = 31;  // command byte of commands 256 and above
// The request buffer keeps this many bytes before the frame for the preambles.
inline constexpr int kHartPreambleArea = 20;
inline constexpr int kHartMaxPreambles = 20;
inline constexpr int kHartShortCmd0Length = 5;

// ---- device statuses of a HART exchange ----
enum : LONG {
    kHartStatusOk = 0,
    kHartStatusRefusedCommand = 1,
    kHartStatusRefusedValue = 3,
    kHartStatusDelayed = 5,
    kHartStatusBusy = 6,
    kHartStatusRefusedWrite = 7,
    kHartStatusRefusedMode = 68,
    kHartStatusPollAddressMismatch = 129,
    kHartStatusByteCountTooLarge = 132,
    kHartStatusNoResponse = 133,
    kHartStatusChecksum = 134,
    kHartStatusUnrecognised = 135,
    kHartStatusTooShort = 136,
    kHartStatusNoAnswer = 137,
    kHartStatusNoFrame = 140,
    kHartStatusNotSent = 143,
    kHartStatusGatewayClosed = 168,
    kHartStatusSubDeviceRefused = 177,
};

// OPC qualities of the HART decoders.
inline constexpr WORD kHartQualityGood = 192;
inline constexpr WORD kHartQualityCommFailure = 24;
inline constexpr WORD kHartQualityConfigError = 4;

// Where a located response lies in the response buffer.
struct HartResponsePos {
    int frame = -1;    // the delimiter
    int command = -1;  // C: C+1 byte count, C+2 response code, C+3 device status, C+4 data
};

class CHartFrame {
public:
    // Exclusive-or of count bytes (0 for none).
    static BYTE Checksum(const BYTE* bytes, WORD count);

    // Big-endian values. Read16 with oneByte gives the first byte alone. Read32/Write32 with
    // swap exchange the two 16-bit halves, each half still big-endian.
    static DWORD Read16(const BYTE* bytes, BOOL oneByte);
    static DWORD Read32(const BYTE* bytes, BOOL swap);
    static void Write16(BYTE* at, DWORD value);
    static void Write32(BYTE* at, DWORD value, BOOL swap);

    // Frame bytes 0-7 (and 8-9 for commands 256 and above) of a long frame; returns the bytes
    // written. The data's byte count starts as 0 (2 for an expanded command).
    static int WriteLongHeader(BYTE* frame, BYTE manufacturerId, BYTE deviceType, DWORD deviceId,
                               DWORD command, BOOL primaryMaster);
    // The five bytes of command 0 to a polling address.
    static void WriteShortCmd0(BYTE* frame, BYTE pollingAddress, BOOL primaryMaster);

    // Finds a device's answer to the request frame in received bytes: leading 0xFF bytes are
    // skipped, the delimiter must be a device's of the right length, and the address must be
    // the request's (burst-mode bit ignored). False when there is none.
    static bool LocateResponse(const BYTE* response, int received, const BYTE* request,
                               BOOL shortFrame, HartResponsePos* pos);

    // The device status a response code (first status byte) stands for.
    static LONG MapResponseCode(BYTE code);

    // HART dates: day, month, year - 1900 in general; the register commands (133 to 202)
    // carry month, day, 0, year - 1900, and a year byte 0 there is the unset date, 1 January
    // 2010. False for a day or month that no calendar has.
    static bool ReadDate(const BYTE* bytes, bool registerOrder, DATE* out);
    // Returns the bytes written (3 or 4); 0 when the date is outside 1900-2155.
    static int WriteDate(BYTE* at, DATE value, bool registerOrder);

    static bool IsRegisterCommand(DWORD functionCode) {
        return functionCode >= 133 && functionCode <= 202;
    }
};

// Where the HART layer writes its lines: the server's debug log, filtered by the server's
// debug level, and its error log. The channel points these at the application's logs; lines
// go nowhere while they are null.
struct CHartLogs {
    CDebug* pDebug = nullptr;
    CDebug* pError = nullptr;
    int nDebugLevel = 0;

    // A line for the debug log when the debug level is at least level.
    void Debug(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    void Error(const char* format, ...) const __attribute__((format(printf, 2, 3)));
};
