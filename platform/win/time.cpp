#include "platform/win/time.h"

#include <time.h>

#include <cmath>

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
constexpr long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

struct Civil {
    long long y;
    unsigned m, d;
};
constexpr Civil CivilFromDays(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

constexpr bool IsLeap(long long y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
constexpr unsigned DaysInMonth(long long y, unsigned m) {
    constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

constexpr long long kOleEpoch = DaysFromCivil(1899, 12, 30);
constexpr long long kFileEpoch = DaysFromCivil(1601, 1, 1);
constexpr long long kTicksPerDay = 864000000000LL;
static_assert(DaysFromCivil(1970, 1, 1) == 0);

bool ValidTimeOfDay(const SYSTEMTIME& st) {
    return st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
}

bool ValidDate(const SYSTEMTIME& st, int minYear, int maxYear) {
    return st.wYear >= minYear && st.wYear <= maxYear && st.wMonth >= 1 && st.wMonth <= 12 &&
           st.wDay >= 1 && st.wDay <= DaysInMonth(st.wYear, st.wMonth);
}

// Fills date fields and the day of the week from days since 1970.
void SetDate(SYSTEMTIME& st, long long days) {
    const Civil c = CivilFromDays(days);
    st.wYear = static_cast<WORD>(c.y);
    st.wMonth = static_cast<WORD>(c.m);
    st.wDay = static_cast<WORD>(c.d);
    st.wDayOfWeek = static_cast<WORD>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
}

long long LocalOffsetSeconds(long long unixSeconds) {
    const time_t t = static_cast<time_t>(unixSeconds);
    tm local{};
    if (!::localtime_r(&t, &local)) return 0;
    return local.tm_gmtoff;
}

}  // namespace

INT SystemTimeToVariantTime(const SYSTEMTIME* st, DOUBLE* pvtime) {
    if (!st || !pvtime) return FALSE;
    SYSTEMTIME s = *st;
    s.wMilliseconds = 0;  // ignored, as on Windows
    if (!ValidDate(s, 100, 9999) || !ValidTimeOfDay(s)) return FALSE;
    const long long days = DaysFromCivil(s.wYear, s.wMonth, s.wDay) - kOleEpoch;
    const double frac = (s.wHour * 3600.0 + s.wMinute * 60.0 + s.wSecond) / 86400.0;
    // Before the epoch the fraction still counts forward from the start of the day.
    *pvtime = days >= 0 ? double(days) + frac : double(days) - frac;
    return TRUE;
}

INT VariantTimeToSystemTime(DOUBLE vtime, SYSTEMTIME* st) {
    constexpr double kMin = -657434.0;  // 100-01-01
    constexpr double kMax = 2958466.0;  // 10000-01-01, exclusive
    if (!st || std::isnan(vtime) || vtime < kMin || vtime >= kMax) return FALSE;
    const double whole = std::trunc(vtime);
    const double frac = std::fabs(vtime - whole);
    long long days = static_cast<long long>(whole);
    long long secs = std::llround(frac * 86400.0);
    if (secs >= 86400) {
        secs -= 86400;
        ++days;
    }
    days += kOleEpoch;
    if (days > DaysFromCivil(9999, 12, 31)) return FALSE;
    SYSTEMTIME out{};
    SetDate(out, days);
    out.wHour = static_cast<WORD>(secs / 3600);
    out.wMinute = static_cast<WORD>(secs / 60 % 60);
    out.wSecond = static_cast<WORD>(secs % 60);
    out.wMilliseconds = 0;
    *st = out;
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
    if (!ft || !st) return FALSE;
    const ULONGLONG v = hv::FileTimeToU64(*ft);
    if (v > 0x7FFFFFFFFFFFFFFFULL) return FALSE;
    const long long ticks = static_cast<long long>(v);
    const long long days = ticks / kTicksPerDay + kFileEpoch;
    const long long inDay = ticks % kTicksPerDay;
    SYSTEMTIME out{};
    SetDate(out, days);
    const long long ms = inDay / 10000;
    out.wHour = static_cast<WORD>(ms / 3600000);
    out.wMinute = static_cast<WORD>(ms / 60000 % 60);
    out.wSecond = static_cast<WORD>(ms / 1000 % 60);
    out.wMilliseconds = static_cast<WORD>(ms % 1000);
    *st = out;
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
    if (!st || !ft || !ValidDate(*st, 1601, 30827) || !ValidTimeOfDay(*st)) return FALSE;
    const long long days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) - kFileEpoch;
    const long long ms =
        ((st->wHour * 60LL + st->wMinute) * 60 + st->wSecond) * 1000 + st->wMilliseconds;
    *ft = hv::U64ToFileTime(static_cast<ULONGLONG>(days * kTicksPerDay + ms * 10000));
    return TRUE;
}

// File times beyond this (a day short of the signed 64-bit range) are refused, as Windows
// refuses those of the top bit: the zone offset must not overflow the arithmetic.
constexpr ULONGLONG kLastConvertibleFileTime = 0x7FFFFFFFFFFFFFFFULL - 2ULL * kTicksPerDay;

BOOL FileTimeToLocalFileTime(const FILETIME* ft, FILETIME* local) {
    if (!ft || !local || hv::FileTimeToU64(*ft) > kLastConvertibleFileTime) return FALSE;
    const long long v = static_cast<long long>(hv::FileTimeToU64(*ft));
    const long long unix = (v - static_cast<long long>(hv::kFileTimeUnixEpoch)) / 10000000;
    const long long r = v + LocalOffsetSeconds(unix) * 10000000;
    if (r < 0) return FALSE;
    *local = hv::U64ToFileTime(static_cast<ULONGLONG>(r));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* ft) {
    if (!local || !ft || hv::FileTimeToU64(*local) > kLastConvertibleFileTime) return FALSE;
    const long long v = static_cast<long long>(hv::FileTimeToU64(*local));
    const long long unixLocal = (v - static_cast<long long>(hv::kFileTimeUnixEpoch)) / 10000000;
    // The offset that applies at the UTC instant this local time names.
    long long off = LocalOffsetSeconds(unixLocal);
    off = LocalOffsetSeconds(unixLocal - off);
    const long long r = v - off * 10000000;
    if (r < 0) return FALSE;
    *ft = hv::U64ToFileTime(static_cast<ULONGLONG>(r));
    return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
    const ULONGLONG x = hv::FileTimeToU64(*a), y = hv::FileTimeToU64(*b);
    return x < y ? -1 : x > y ? 1 : 0;
}

void GetSystemTimeAsFileTime(FILETIME* ft) {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    const long long ticks = static_cast<long long>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
    *ft = hv::U64ToFileTime(static_cast<ULONGLONG>(ticks) + hv::kFileTimeUnixEpoch);
}

void GetSystemTime(SYSTEMTIME* st) {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    FileTimeToSystemTime(&ft, st);
}

void GetLocalTime(SYSTEMTIME* st) {
    FILETIME ft, local;
    GetSystemTimeAsFileTime(&ft);
    if (!FileTimeToLocalFileTime(&ft, &local)) local = ft;
    FileTimeToSystemTime(&local, st);
}
