// The conversions between register values and their file texts, and the device's bit and
// number helpers, as tables of cases.
#include "linkhub/value_conv.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "linkhub/linkhub_interfaces.h"
#include "platform/win/codepage.h"

namespace {

using hv::Variant;
using hv::linkhub::TextToVariant;
using hv::linkhub::VariantToText;

std::string Text(const VARIANT& v) {
    return hv::FromUtf16(VariantToText(v));
}

TEST(ValueToText, EachCarriedTypeHasItsFileForm) {
    struct Case {
        const char* what;
        Variant value;
        const char* text;
    };
    auto typed = [](VARTYPE vt, auto set) {
        Variant v;
        v->vt = vt;
        set(*v.Get());
        return v;
    };
    const Case cases[] = {
        {"negative I2", Variant(SHORT(-12)), "-12"},
        {"I4", Variant(LONG(2147483647)), "2147483647"},
        {"R4 keeps six decimals", typed(VT_R4, [](VARIANT& v) { v.fltVal = 1.5f; }), "1.500000"},
        {"R8", Variant(-0.125), "-0.125000"},
        {"text as it is", Variant(std::string_view("Tank 7")), "Tank 7"},
        {"bool -1", typed(VT_BOOL, [](VARIANT& v) { v.boolVal = -1; }), "True"},
        {"bool 1", typed(VT_BOOL, [](VARIANT& v) { v.boolVal = 1; }), "True"},
        {"bool 0", typed(VT_BOOL, [](VARIANT& v) { v.boolVal = 0; }), "False"},
        {"UI2", typed(VT_UI2, [](VARIANT& v) { v.uiVal = 65535; }), "65535"},
        {"UI4 above the signed range", typed(VT_UI4, [](VARIANT& v) { v.ulVal = 4000000000u; }),
         "4000000000"},
        {"UI1", typed(VT_UI1, [](VARIANT& v) { v.bVal = 200; }), "200"},
        {"I1", typed(VT_I1, [](VARIANT& v) { v.cVal = -3; }), "-3"},
        {"error", typed(VT_ERROR, [](VARIANT& v) { v.scode = E_FAIL; }), ""},
        {"empty", Variant(), ""},
        {"null text", typed(VT_BSTR, [](VARIANT& v) { v.bstrVal = nullptr; }), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(*c.value.Get()), c.text) << c.what;
}

// A backup written and uploaded must give the device back the very bits it held.
TEST(ValueToText, FloatsComeBackBitForBit) {
    auto r4 = [](float f) {
        Variant v;
        v->vt = VT_R4;
        v->fltVal = f;
        return v;
    };
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {3.14159265f, "3.1415927"},  // six decimals give back 3.1415930
        {1.5f, "1.500000"},
        {0.1f, "0.100000"},
        {1e-7f, "0.0000001"},
        {-0.0f, "-0.000000"},
        {std::numeric_limits<float>::denorm_min(),
         "0.000000000000000000000000000000000000000000001"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(*r4(c.value).Get()), c.text) << c.value;

    // Any float's text, as an upload reads it: the same bits, and only the characters the
    // upload takes for a number.
    std::uint32_t bits = 12345;
    for (int k = 0; k < 200000; ++k) {
        bits = bits * 1664525u + 1013904223u;
        const float f = std::bit_cast<float>(bits);
        if (!std::isfinite(f)) continue;
        const std::u16string text = VariantToText(*r4(f).Get());
        ASSERT_EQ(text.find_first_not_of(u"0123456789.-"), std::u16string::npos)
            << hv::FromUtf16(text);
        const Variant back = TextToVariant(text, VT_R4);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back->fltVal), bits) << hv::FromUtf16(text);
    }
    for (double d : {0.1, 1.0 / 3, 1e300, -2.5e-300, 6.02214076e23}) {
        const Variant back = TextToVariant(VariantToText(*Variant(d).Get()), VT_R8);
        EXPECT_EQ(back->dblVal, d) << d;
    }
}

TEST(TextToValue, ParsesLenientlyIntoTheRequestedType) {
    struct Case {
        const char16_t* text;
        VARTYPE type;
        double number;  // the value read back as a number
    };
    const Case cases[] = {
        {u"12abc", VT_I4, 12},
        {u"  -42", VT_I4, -42},
        {u"abc", VT_I4, 0},
        {u"", VT_I4, 0},
        {u"99999999999", VT_I4, 2147483647},  // a 32-bit long saturates
        {u"-99999999999", VT_I4, -2147483647.0 - 1},
        {u"70000", VT_I2, 4464},  // kept in 16 bits
        {u"-5", VT_I2, -5},
        {u"1.25xyz", VT_R8, 1.25},
        {u"1e3", VT_R8, 1000},
        {u"nonsense", VT_R8, 0},
        {u"0.1", VT_R4, double(0.1f)},
    };
    for (const Case& c : cases) {
        Variant v = TextToVariant(c.text, c.type);
        ASSERT_EQ(v.Type(), c.type) << hv::FromUtf16(c.text);
        Variant n;
        ASSERT_EQ(VariantChangeType(n.Get(), v.Get(), 0, VT_R8), S_OK);
        EXPECT_EQ(n->dblVal, c.number) << hv::FromUtf16(c.text);
    }
}

TEST(TextToValue, NumbersAreReadFromTheFirstFiftyBytesOnly) {
    std::u16string text(49, u'0');
    text += u"7";  // the 50th byte
    EXPECT_EQ(TextToVariant(text, VT_I4)->lVal, 7);
    text += u"3";  // the 51st is not read
    EXPECT_EQ(TextToVariant(text, VT_I4)->lVal, 7);
}

TEST(TextToValue, TextsBoolsDatesAndTypesTheFilesDoNotCarry) {
    Variant s = TextToVariant(u"Ünit 5", VT_BSTR);
    ASSERT_EQ(s.Type(), VT_BSTR);
    EXPECT_EQ(std::u16string(s->bstrVal), u"Ünit 5");

    // Only the exact text counts, and true is stored as 1.
    struct BoolCase {
        const char16_t* text;
        VARIANT_BOOL value;
    };
    for (const BoolCase& c : {BoolCase{u"True", 1}, BoolCase{u"true", 0}, BoolCase{u"False", 0},
                              BoolCase{u"1", 0}, BoolCase{u"True ", 0}}) {
        Variant b = TextToVariant(c.text, VT_BOOL);
        ASSERT_EQ(b.Type(), VT_BOOL);
        EXPECT_EQ(b->boolVal, c.value) << hv::FromUtf16(c.text);
    }

    // A date goes to text and back.
    Variant date;
    date->vt = VT_DATE;
    date->date = 45000.5;  // 2023-03-15 12:00
    const std::u16string dateText = VariantToText(*date.Get());
    ASSERT_FALSE(dateText.empty());
    Variant back = TextToVariant(dateText, VT_DATE);
    ASSERT_EQ(back.Type(), VT_DATE);
    EXPECT_NEAR(back->date, 45000.5, 1e-6);

    // A date text that is no date is an error value, not a silent 0.
    Variant bad = TextToVariant(u"no date", VT_DATE);
    ASSERT_EQ(bad.Type(), VT_ERROR);
    EXPECT_TRUE(FAILED(bad->scode));

    for (VARTYPE vt : {VARTYPE(VT_UI2), VARTYPE(VT_CY), VARTYPE(VT_DISPATCH), VARTYPE(VT_UI4)}) {
        Variant other = TextToVariant(u"5", vt);
        ASSERT_EQ(other.Type(), VT_ERROR) << vt;
        EXPECT_EQ(other->scode, DISP_E_PARAMNOTFOUND);
    }
}

TEST(DecimalPlaces, CountsDigitsAfterThePoint) {
    struct Case {
        const char* text;
        LONG places;
    };
    for (const Case& c : {Case{"0.125", 3}, Case{"25", 0}, Case{"1.5E+02", 6}, Case{"2e-3", 6},
                          Case{"-3.", 0}, Case{"1.2.3", 3}, Case{"", 0}, Case{".5", 1}})
        EXPECT_EQ(hv::linkhub::DecimalPlaces(c.text), c.places) << c.text;
}

TEST(BitAndNumberHelpers, CheckBitConvertLongToHexAndConvertFloatToDword) {
    struct BitCase {
        LONG value, index;
        HRESULT hr;
        LONG set;  // 99: left as it was
    };
    const BitCase bits[] = {
        {5, 0, S_OK, 1},
        {5, 1, S_OK, 0},
        {LONG(0x80000000), 31, S_OK, 1},
        {-1, 31, S_OK, 1},
        {1, 32, E_SM_OUT_OF_LIMIT, 99},
        {1, -1, E_SM_OUT_OF_LIMIT, 99},
    };
    for (const BitCase& c : bits) {
        LONG set = 99;
        EXPECT_EQ(hv::linkhub::CheckBit(c.value, c.index, &set), c.hr) << c.index;
        EXPECT_EQ(set, c.set) << c.value << " bit " << c.index;
    }

    struct HexCase {
        LONG value;
        const char* hex;
    };
    for (const HexCase& c : {HexCase{-1, "ffffffff"}, HexCase{255, "ff"}, HexCase{0, "0"},
                             HexCase{LONG(0x80000000), "80000000"}, HexCase{0x1A2B, "1a2b"}})
        EXPECT_EQ(hv::linkhub::ConvertLongToHex(c.value), c.hex) << c.value;

    EXPECT_EQ(hv::linkhub::ConvertFloatToDword(1.0f), 1065353216);
    EXPECT_EQ(hv::linkhub::ConvertFloatToDword(-2.0f), LONG(0xC0000000));
    EXPECT_EQ(hv::linkhub::ConvertFloatToDword(0.0f), 0);
}

}  // namespace
