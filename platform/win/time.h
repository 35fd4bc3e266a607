// Calendar times: SYSTEMTIME, FILETIME (100 ns since 1601-01-01 UTC) and the OLE DATE (days
// since 1899-12-30, the fraction being the time of day; before that day the integer part counts
// back while the fraction still counts forward: -1.25 is 1899-12-29 06:00).
#pragma once

#include "platform/win/types.h"

// SYSTEMTIME -> DATE. Milliseconds are ignored (as on Windows). Fields out of range (year
// 100-9999, month, day of that month, 0-23 h, 0-59 min and s): FALSE.
INT SystemTimeToVariantTime(const SYSTEMTIME* lpSystemTime, DOUBLE* pvtime);
// DATE -> SYSTEMTIME, rounded to the nearest second, wMilliseconds 0, wDayOfWeek set. Outside
// 100-01-01 .. 9999-12-31 23:59:59 (or NaN): FALSE.
INT VariantTimeToSystemTime(DOUBLE vtime, SYSTEMTIME* lpSystemTime);

// FILETIME values above 0x7FFFFFFFFFFFFFFF fail. SystemTimeToFileTime keeps milliseconds and
// checks the fields (year 1601-30827).
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, SYSTEMTIME* lpSystemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, FILETIME* lpFileTime);
// UTC <-> local by the time zone rules of the zone (TZ) for that instant.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, FILETIME* lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, FILETIME* lpFileTime);
// -1, 0 or 1.
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);

void GetSystemTime(SYSTEMTIME* lpSystemTime);  // UTC
void GetLocalTime(SYSTEMTIME* lpSystemTime);
void GetSystemTimeAsFileTime(FILETIME* lpSystemTimeAsFileTime);

namespace hv {
// FILETIME as one 64-bit number and back.
constexpr ULONGLONG FileTimeToU64(const FILETIME& ft) {
    return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
constexpr FILETIME U64ToFileTime(ULONGLONG v) {
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}
// 100 ns ticks between 1601-01-01 and 1970-01-01.
inline constexpr ULONGLONG kFileTimeUnixEpoch = 116444736000000000ULL;
}  // namespace hv
