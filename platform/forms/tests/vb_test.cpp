/*
 * Checks the number, date and version helpers that follow Visual Basic's rules. Val reads what it
 * can and gives 0 for the rest, while CDbl refuses a text it cannot take whole. Rounding differs
 * by purpose: RoundHalfEven takes halves to the even digit, FormatFixed away from zero.
 */
#include "platform/forms/vb.h"
#include "platform/forms/version.h"

#include <gtest/gtest.h>

#include <clocale>

namespace hv::forms {
namespace {

TEST(Val, ReadsTheLongestLeadingNumberWithAPoint) {
    // Blanks inside a number are skipped ("1 2 3" is 123), D is an exponent like E, and an
    // exponent without digits is dropped. Four hex digits are read as a signed 16-bit value, so
    // &HFFFF is -1 while &HFF is 255.
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"12.5abc", 12.5}, {"  -3", -3},  {"1 2 3", 123}, {"0,1", 0},     {"", 0},
        {"abc", 0},        {"1e3", 1000}, {"2D2", 200},   {"1e", 1},      {"&HFF", 255},
        {"&HFFFF", -1},    {"&O17", 15},  {".5", 0.5},    {"1.2.3", 1.2}, {"+7x", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(Val(c.text), c.value);
    }
}

TEST(CDbl, TakesOnlyTheFormatsDecimalSeparatorAndNoThousands) {
    // The other separator is not skipped as a thousands mark: "1,000" with a point format is
    // refused, not read as 1 or 1000.
    const NumberFormat point{'.'}, comma{','};
    struct Case {
        const char* text;
        NumberFormat format;
        std::optional<double> value;
    } cases[] = {
        {"1.5", point, 1.5},
        {"1,5", comma, 1.5},
        {"0,1", point, std::nullopt},
        {"1,000", point, std::nullopt},
        {"1.000", comma, std::nullopt},
        {" 12 ", point, 12.0},
        {"1E5", point, 1e5},
        {"&HE", point, 14.0},
        {"", point, std::nullopt},
        {"word", point, std::nullopt},
        {"-", point, std::nullopt},
        {"1 2", point, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A refusal is an empty optional, which does not equal 0, so the two cannot be confused.
        EXPECT_EQ(CDbl(c.text, c.format), c.value);
    }
}

TEST(Rounding, HalvesGoToEvenAndFormatRoundsAwayFromZero) {
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_DOUBLE_EQ(RoundHalfEven(2.675, 2), 2.68);  // 267.5 is a half in decimal: to even
    // 12.5 goes to the even 12; rounding away from zero would give 0.13.
    EXPECT_DOUBLE_EQ(RoundHalfEven(0.125, 2), 0.12);
    // The range is checked after rounding: this value rounds down to the largest 32-bit number and
    // fits, the next one does not.
    EXPECT_EQ(CLng(2147483647.4), 2147483647);
    EXPECT_EQ(CLng(2147483648.0), std::nullopt);
    EXPECT_EQ(CLng(-2147483648.0), -2147483647 - 1);

    EXPECT_EQ(FormatFixed(2.0005, 3), "2.001");
    // A negative value that rounds to zero loses its minus sign.
    EXPECT_EQ(FormatFixed(-0.0004, 3), "0.000");
    EXPECT_EQ(FormatFixed(1.5, 3, {','}), "1,500");
    EXPECT_EQ(FormatFixed(12, 0), "12");
}

// The process's locale (a widget application takes the user's) changes nothing: a point
// stays the decimal point of Val, and CDbl and FormatFixed use the separator they are given.
TEST(Numbers, ReadAndWriteAlikeInADecimalCommaLocale) {
    // Without this locale the checks would run under a decimal point and prove nothing, so the
    // test stops here.
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8")) << "run scripts/setup.sh (de_DE.UTF-8)";
    EXPECT_EQ(hv::forms::Val("2.5"), 2.5);
    // Val stops at the comma even though the C library's own parsing would now take it as the
    // decimal separator.
    EXPECT_EQ(hv::forms::Val("2,5"), 2.0);
    EXPECT_EQ(hv::forms::CDbl("2,5", {','}), 2.5);
    EXPECT_EQ(hv::forms::CDbl("2.5"), 2.5);
    EXPECT_EQ(hv::forms::FormatFixed(2.345, 2), "2.35");
    EXPECT_EQ(hv::forms::FormatFixed(2.345, 2, {','}), "2,35");
    EXPECT_EQ(hv::forms::RoundHalfEven(2.675, 2), 2.68);
    // The locale belongs to the whole process, so it is put back for later tests. The checks above
    // are EXPECTs, which let a failing run reach this line.
    std::setlocale(LC_ALL, "C");
}

TEST(FormatDateTime, WritesDayMonthNameYearAndTime) {
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 1;
    tm.tm_mday = 3;
    tm.tm_hour = 7;
    tm.tm_min = 5;
    tm.tm_sec = 9;
    // Lets mktime work out whether summer time applies. It reads the fields as local time, so the
    // expected text holds in any time zone.
    tm.tm_isdst = -1;
    EXPECT_EQ(FormatDateTime(std::mktime(&tm)), "03-Feb-2024 07:05:09");
}

}  // namespace
}  // namespace hv::forms

TEST(Versions, MajorDecidesBeforeLetterAndLetterBeforeMinor) {
    struct Case {
        const char* a;
        const char* b;
        int order;
        bool majorDiffers;
    };
    // Numbers compare by value, not as text: 10 is above 9, and "2A0" equals "02A00". Letter case
    // is ignored, and an empty version is below 2A0 with a different major.
    const Case cases[] = {
        {"2B0", "2A9", 1, false}, {"10A0", "9Z9", 1, true},   {"2A10", "2A9", 1, false},
        {"2a0", "2A0", 0, false}, {"2A0", "02A00", 0, false}, {"1A0", "2A0", -1, true},
        {"", "2A0", -1, true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a call that leaves it unset fails.
        bool major = !c.majorDiffers;
        EXPECT_EQ(hv::forms::CompareVersions(c.a, c.b, &major), c.order) << c.a << " " << c.b;
        EXPECT_EQ(major, c.majorDiffers) << c.a << " " << c.b;
    }
    std::string v = "A1";
    hv::forms::NormaliseVersion(v);
    // A missing major becomes 0 and the minor gets two digits; "123", which has no letter, stays
    // as it is.
    EXPECT_EQ(v, "0A01");
    v = "123";
    hv::forms::NormaliseVersion(v);
    EXPECT_EQ(v, "123");
}
