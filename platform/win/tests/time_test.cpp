/*
 * Checks the conversions between calendar times, OLE dates and file times against fixed values.
 * The tables run each row in both directions from the expected value, not from the other
 * conversion's result, so two matching errors cannot cancel out. Separate cases probe rounding,
 * the ends of the ranges and local time. The local-time test changes the TZ variable of the whole
 * process and has to put it back before other tests run.
 */
#include "platform/win/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Does no checking, so impossible dates can be built for the refusal cases. wDayOfWeek stays 0.
SYSTEMTIME St(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
    SYSTEMTIME st{};
    st.wYear = y;
    st.wMonth = mo;
    st.wDay = d;
    st.wHour = h;
    st.wMinute = mi;
    st.wSecond = s;
    st.wMilliseconds = ms;
    return st;
}

// Leaves out wDayOfWeek, which St does not fill in; the OLE table checks it on its own.
bool SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds;
}

TEST(OleDate, ExactValuesBothWays) {
    struct Case {
        double date;
        SYSTEMTIME st;
        WORD dayOfWeek;
    };
    // For negative dates the whole part picks the day and the size of the fraction the time: -1.25
    // is day -1, 29 December 1899, plus a quarter of a day, so 06:00 and not 18:00 of the day
    // before.
    const Case cases[] = {
        {0.0, St(1899, 12, 30), 6},
        {1.0, St(1899, 12, 31), 0},
        {2.5, St(1900, 1, 1, 12), 1},
        {-1.25, St(1899, 12, 29, 6), 5},  // the fraction counts forward before the epoch
        {-1.0, St(1899, 12, 29), 5},
        {36526.0, St(2000, 1, 1), 6},
        {36585.75, St(2000, 2, 29, 18), 2},
        {2958465.0 + 86399.0 / 86400.0, St(9999, 12, 31, 23, 59, 59), 5},
        {-657434.0, St(100, 1, 1), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        // Starts far outside the valid range, so a call that reports success without writing a
        // result still fails the comparison.
        double d = 1e9;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.st, &d));
        EXPECT_NEAR(d, c.date, 1e-9);
        SYSTEMTIME st{};
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st));
        EXPECT_TRUE(SameTime(st, c.st)) << st.wYear << "-" << st.wMonth << "-" << st.wDay << " "
                                        << st.wHour << ":" << st.wMinute << ":" << st.wSecond;
        EXPECT_EQ(st.wDayOfWeek, c.dayOfWeek);
    }
}

TEST(OleDate, RoundsToTheSecondAndRefusesOutOfRange) {
    SYSTEMTIME st{};
    // 59.6 seconds round to 60, which must carry into the minute and give 00:01:00.
    ASSERT_TRUE(VariantTimeToSystemTime(1.0 + 59.6 / 86400.0, &st));
    EXPECT_TRUE(SameTime(st, St(1899, 12, 31, 0, 1, 0)));
    ASSERT_TRUE(VariantTimeToSystemTime(1.0 + 86399.7 / 86400.0, &st));  // carries into the day
    EXPECT_TRUE(SameTime(st, St(1900, 1, 1)));
    // Milliseconds are ignored on the way in.
    double d = 0;
    const SYSTEMTIME withMs = St(1900, 1, 1, 12, 0, 0, 999);
    ASSERT_TRUE(SystemTimeToVariantTime(&withMs, &d));
    EXPECT_DOUBLE_EQ(d, 2.5);

    // The numbers lie one day past 31 December 9999 and one day before 1 January 100. NaN compares
    // false with everything, so a range check that only looks for values too low or too high would
    // let it through.
    for (double bad : {2958466.0, -657435.0, std::nan("")})
        EXPECT_FALSE(VariantTimeToSystemTime(bad, &st));
    // In order: a year below 100, 29 February outside a leap year, month 13, hour 24 and day 0.
    for (const SYSTEMTIME& bad :
         {St(99, 12, 31), St(2001, 2, 29), St(2000, 13, 1), St(2000, 1, 1, 24), St(2000, 1, 0)})
        EXPECT_FALSE(SystemTimeToVariantTime(&bad, &d));
}

TEST(FileTimes, ExactValuesBothWays) {
    struct Case {
        ULONGLONG ticks;
        SYSTEMTIME st;
    };
    // A tick is 100 ns, so 10000000 make a second and 10000 a millisecond. The third row adds the
    // 365 days of 1970 and 1234 ms, giving 00:00:01.234 on 1 January 1971.
    const Case cases[] = {
        {0, St(1601, 1, 1)},
        {hv::kFileTimeUnixEpoch, St(1970, 1, 1)},
        {hv::kFileTimeUnixEpoch + 10000000ULL * 86400 * 365 + 1234 * 10000ULL,
         St(1971, 1, 1, 0, 0, 1, 234)},
        {125911584000000000ULL, St(2000, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks);
        SYSTEMTIME st{};
        const FILETIME ft = hv::U64ToFileTime(c.ticks);
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        EXPECT_TRUE(SameTime(st, c.st));
        FILETIME back{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &back));
        EXPECT_EQ(hv::FileTimeToU64(back), c.ticks);
    }
    const FILETIME tooBig = hv::U64ToFileTime(0x8000000000000000ULL);
    SYSTEMTIME st{};
    EXPECT_FALSE(FileTimeToSystemTime(&tooBig, &st));
}

TEST(FileTimes, LocalTimeFollowsTheZoneOfThatInstant) {
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv; afterwards old only tells
    // whether the variable was set.
    const std::string saved = old ? old : "";
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);  // no zone files needed
    ::tzset();
    SYSTEMTIME winter = St(2021, 1, 15, 12), summer = St(2021, 7, 15, 12);
    // The zone is one hour ahead of UTC in January and two in July, whatever the date of the run.
    // One hour is 3600 times 10000000 ticks.
    for (auto [utc, hours] : {std::pair{winter, 1}, std::pair{summer, 2}}) {
        FILETIME ft{}, local{}, back{};
        ASSERT_TRUE(SystemTimeToFileTime(&utc, &ft));
        ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
        EXPECT_EQ(hv::FileTimeToU64(local) - hv::FileTimeToU64(ft),
                  ULONGLONG(hours) * 36000000000ULL);
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
        EXPECT_EQ(hv::FileTimeToU64(back), hv::FileTimeToU64(ft));
    }
    // File times at the top of the range are refused both ways, never wrapped.
    for (ULONGLONG top : {0x7FFFFFFFFFFFFFFFULL, 0x8000000000000000ULL, ~0ULL}) {
        // The first value is the largest signed 64-bit number, where adding even one hour would
        // overflow; the others are already beyond it.
        const FILETIME ft = hv::U64ToFileTime(top);
        FILETIME out{};
        EXPECT_FALSE(FileTimeToLocalFileTime(&ft, &out)) << top;
        EXPECT_FALSE(LocalFileTimeToFileTime(&ft, &out)) << top;
    }
    // An unset TZ must go back to unset, since an empty one selects UTC instead of the system's
    // zone.
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// The clock is read twice, so finer fields may differ between the readings; only year and month
// are compared.
TEST(FileTimes, SystemTimeAgreesWithFileTimeNow) {
    FILETIME ft{};
    SYSTEMTIME st{}, fromFt{};
    GetSystemTimeAsFileTime(&ft);
    GetSystemTime(&st);
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &fromFt));
    EXPECT_GE(st.wYear, 2024);
    EXPECT_EQ(st.wYear, fromFt.wYear);
    EXPECT_EQ(st.wMonth, fromFt.wMonth);
}

}  // namespace
