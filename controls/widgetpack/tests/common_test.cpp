/*
 * Checks the plain functions beneath the controls: unit texts and conversions, value formatting,
 * number recognition, the device type index and the version checks. No widget is created, so the
 * tests use GoogleTest and not the Qt runner of the control tests. Most of them walk a table of
 * cases with EXPECT checks, so one failing row does not hide the others. A conversion is split
 * into a factor and an offset, which the tests put together in one helper.
 */
#include "controls/widgetpack/common.h"

#include <gtest/gtest.h>

#include <cmath>

namespace hv::widgetpack {
namespace {

// The decimal sign is passed in explicitly, so the results do not hang on the locale of the
// machine.
const forms::NumberFormat kPoint{'.'}, kComma{','};

// The factor is applied first and the offset is added in the target unit. For 100 from unit 15 to
// 16 that is 100 * 1.8 + 32 = 212; adding the offset first would give 237.6.
double Show(int type, int from, int to, double v) {
    return v * gfd_GetConversionFactor(type, from, to) + gfd_GetConversionOffset(from, to);
}

TEST(WidgetpackUnits, TextsAndCaptionKeysComeFromTheSharedTable) {
    EXPECT_EQ(gfc_GetUnitCaptionID(0), "UNIT_LENGTH_MM");
    EXPECT_EQ(gfc_GetUnitCaptionID(52), "UNIT_NONE");
    EXPECT_EQ(gfc_GetUnitCaptionID(53), "UNIT_ERROR");
    EXPECT_EQ(gfc_GetUnitCaptionID(-1), "UNIT_ERROR");
    // The literal is split before the C because C is also a hex digit, and the escape \xB0 would
    // otherwise swallow it.
    EXPECT_EQ(gfc_GetUnitAbbreviation(15), QString::fromUtf8("\xC2\xB0"
                                                             "C"));
    EXPECT_EQ(gfc_GetUnitAbbreviation(52), "");
    // An empty abbreviation does not mean an unknown code: 19 and 52 are valid codes and give the
    // same empty text as 99. The caption key is what tells them apart.
    EXPECT_EQ(gfc_GetUnitAbbreviation(19), "");
    EXPECT_EQ(gfc_GetUnitAbbreviation(99), "");
}

TEST(WidgetpackUnits, ConversionsAndTheirInverses) {
    struct Case {
        int type, from, to;
        double value, shown;
    } cases[] = {
        {Length, 5, 3, 1, 256},
        {Length, 3, 5, 1, 0.00390625},
        {Length, 5, 4, 1, 16},
        {Length, 6, 3, 1, 3072},
        {TEMPERATURE, 15, 16, 100, 212},
        {TEMPERATURE, 17, 19, 0, -4596.7},
        {TEMPERATURE, 19, 17, -4596.7, 0},
        {PRESSURE, 28, 32, 1, 14.503773773020923},
        {VOLUMEE, 20, 25, 1, 1000},
        {VOLUMEE, 25, 20, 1000, 1},
        {VELOCITY, 12, 11, 1, 1097.28},
        {TIMEUNITS, 41, 38, 1, 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        const double shown = Show(c.type, c.from, c.to, c.value);
        // The tolerance grows with the expected value but does not fall below 1e-9, so that cases
        // expecting 0 or 0.00390625 still have some room.
        EXPECT_NEAR(shown, c.shown, 1e-9 * std::max(1.0, std::fabs(c.shown)));
        // Feeds the converted value back with the units swapped, so each row also tests its
        // inverse.
        EXPECT_NEAR(Show(c.type, c.to, c.from, shown), c.value,
                    1e-9 * std::max(1.0, std::fabs(c.value)));
    }
}

TEST(WidgetpackUnits, FactorOneAndOffsetZeroWhereNothingConverts) {
    for (int code = 0; code <= 52; ++code) {
        // Codes from 20 up are all asked with type 3, although 28 goes with PRESSURE and 41 with
        // TIMEUNITS in the test above. Equal codes must give 1 even when the type does not fit.
        const int type = code <= 7 ? 0 : code <= 14 ? 1 : code <= 19 ? 2 : 3;
        EXPECT_EQ(gfd_GetConversionFactor(type, code, code), 1.0) << code;
        EXPECT_EQ(gfd_GetConversionOffset(code, code), 0.0) << code;
    }
    EXPECT_EQ(gfd_GetConversionFactor(Length, 8, 11), 1.0);   // codes of another type
    EXPECT_EQ(gfd_GetConversionFactor(OTHERS, 46, 47), 1.0);  // % against ppm
    // Tenths of a decibel are the one pair of the others that converts.
    EXPECT_DOUBLE_EQ(gfd_GetConversionFactor(OTHERS, 44, 45), 0.1);
    EXPECT_EQ(gfd_GetConversionFactor(None, 52, 52), 1.0);
    EXPECT_EQ(gfd_GetConversionFactor(14, 0, 1), 1.0);
    EXPECT_EQ(gfd_GetConversionOffset(0, 15), 0.0);
}

TEST(WidgetpackUnits, FormatsByUnitPattern) {
    EXPECT_EQ(gfv_FormatValueByUnit(2.5, 52, 3, kPoint), QVariant("2.500"));
    EXPECT_EQ(gfv_FormatValueByUnit(2.5, 52, 3, kComma), QVariant("2,500"));
    // A half is rounded away from zero: 2.5 becomes 3, where rounding to even would give 2.
    EXPECT_EQ(gfv_FormatValueByUnit(2.5, 52, 0, kPoint), QVariant("3"));
    // Unit 1 shows three decimals though 0 were asked for, and unit 0 shows none though 3 were; in
    // these cases the count matters for unit 52 alone. The value may also come as text.
    EXPECT_EQ(gfv_FormatValueByUnit(QString("1.23456"), 1, 0, kPoint), QVariant("1.235"));
    EXPECT_EQ(gfv_FormatValueByUnit(12.0, 0, 3, kPoint), QVariant("12"));
    // Unit 19 has a caption key and converts, but has no format, so it returns an invalid QVariant
    // just like the codes out of range.
    EXPECT_FALSE(gfv_FormatValueByUnit(1.0, 19, 3, kPoint).isValid());
    EXPECT_FALSE(gfv_FormatValueByUnit(1.0, 53, 3, kPoint).isValid());
    EXPECT_FALSE(gfv_FormatValueByUnit(1.0, -1, 3, kPoint).isValid());
}

TEST(WidgetpackUnits, PlainNumberTest) {
    struct Case {
        const char* text;
        forms::NumberFormat format;
        bool numeric;
    } cases[] = {
        {"1,5", kComma, true},   {"1,500", kPoint, false}, {"1.5E3", kPoint, true},
        {"1.5e3", kPoint, true}, {"12.5", kPoint, true},   {"-3", kPoint, true},
        {"abc", kPoint, false},  {"", kPoint, false},      {"1.5", kComma, false},
        {"E3", kPoint, false},
    };
    // Grouping is not accepted: with a decimal point "1,500" is no number. An exponent may be
    // written E or e but needs digits in front of it.
    for (const auto& c : cases)
        EXPECT_EQ(gfv_IsNumericEntry(QString(c.text), c.format), c.numeric) << c.text;
    EXPECT_TRUE(gfv_IsNumericEntry(2.5, kPoint));
    EXPECT_FALSE(gfv_IsNumericEntry(QVariant(), kPoint));
}

// The index counts from 0, and blanks and case are ignored. A blank list or a blank type gives 0,
// the same as a match on the first entry; -1 is kept for a type the list lacks.
TEST(WidgetpackSupport, DeviceTypeIndex) {
    EXPECT_EQ(gfi_GetDeviceTypeIndex("  ", ""), 0);
    EXPECT_EQ(gfi_GetDeviceTypeIndex("", "KLT"), 0);
    EXPECT_EQ(gfi_GetDeviceTypeIndex("vrn , KLT", "KLT"), 1);
    EXPECT_EQ(gfi_GetDeviceTypeIndex("vrn , KLT", "vrn"), 0);
    EXPECT_EQ(gfi_GetDeviceTypeIndex("VRN, KLT", " klt "), 1);
    EXPECT_EQ(gfi_GetDeviceTypeIndex("VRN", "KLT"), -1);
}

// One zero is put before each side of the letter that has fewer than two digits: "2A0" becomes
// "02A00", and the empty side of "2A" becomes a single 0. Text without a letter is left alone. The
// padding lets versions compare as text, where "10A0" would otherwise sort before "2A0". The
// argument itself is changed.
TEST(WidgetpackSupport, VersionNormalising) {
    for (auto [in, out] : {std::pair{"2A0", "02A00"},
                           {"12B3", "12B03"},
                           {"2A", "02A0"},
                           {"A1", "0A01"},
                           {"", ""},
                           {"123", "123"}}) {
        QString v = in;
        EXPECT_EQ(gfl_FixVersionFormat(v), 0);
        EXPECT_EQ(v, out) << in;
    }
}

TEST(WidgetpackSupport, VersionRanges) {
    struct Case {
        const char *min, *max, *version;
        int index;
        bool notSupported;
    } cases[] = {
        {"2A0", "", "2A0", 0, false},        {"2A0", "", "1B9", 0, true},
        {"2A0", "", "10A0", 0, false},       {"2A0", "", "", 0, true},
        {"2A0", "", "5Z9", 1, true},         {"2A0,1A0", ",2C5", "2C5", 1, false},
        {"2A0,1A0", ",2C5", "2C6", 1, true}, {"2A0,1A0", ",2C5", "9Z9", 0, false},
        {"2A0,1A0", ",2C5", "1Z9", 0, true}, {"", "", "", 0, false},
        {"", "", "1A0", -1, true},           {" 2a0 ", "", "2b0", 0, false},
    };
    // True means not supported. The index picks one entry from each comma list: with ",2C5" entry
    // 0 has no upper limit, so 9Z9 passes, while entry 1 allows up to and including 2C5. An index
    // beyond the list, or -1 for an unknown device type, counts as not supported.
    for (const auto& c : cases)
        EXPECT_EQ(gfb_IsVersionNotSupported(c.min, c.max, c.version, c.index), c.notSupported)
            << c.min << " | " << c.max << " | " << c.version << " @" << c.index;
}

}  // namespace
}  // namespace hv::widgetpack
