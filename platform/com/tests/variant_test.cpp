/*
 * Checks how VARIANT values are converted, copied, cleared and rounded, and how BSTRs keep their
 * length and code page. Small helpers build a Variant of an exact type, the table-driven tests run
 * it through the function under test, and Show turns the result into text with its type in front,
 * so one comparison covers both type and value. Where a failure is expected, the tests also check
 * what the failed call left behind. Raw VARIANTs appear where a value borrows memory or carries a
 * type that must be set by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/comptr.h"

using hv::Variant;

namespace {

// The helpers' parameter types decide which Variant constructor runs and so which type the value
// gets: I2(-1) is VT_I2 and I4(-1) is VT_I4, with nothing left to the type of a bare literal.
Variant I2(SHORT v) {
    return Variant(v);
}
Variant I4(LONG v) {
    return Variant(v);
}
Variant R8(double v) {
    return Variant(v);
}
Variant Str(const char* s) {
    return Variant(s);
}
Variant Bool(bool b) {
    return Variant(b);
}
// Builds types that get no constructor helper above. The callback must fill the union member that
// belongs to vt, because the Variant later uses vt to decide what it has to free.
Variant Of(VARTYPE vt, auto set) {
    Variant v;
    v->vt = vt;
    set(*v.Get());
    return v;
}
Variant R4(float f) {
    return Of(VT_R4, [f](VARIANT& x) { x.fltVal = f; });
}
// Dates count days from 1899-12-30, with the time as the fraction: 40179.75 is 1/1/2010 at 6 PM.
// Before day zero the fraction still counts forward within the day, so -1.25 is 12/29/1899 at 6
// AM.
Variant Date(double d) {
    return Of(VT_DATE, [d](VARIANT& x) { x.date = d; });
}
// Currency is stored as the value times 10000, so 2.5 is passed as 25000 and -1 stands for
// -0.0001.
Variant Cy(LONGLONG scaled) {
    return Of(VT_CY, [scaled](VARIANT& x) { x.cyVal.int64 = scaled; });
}
Variant UI1(BYTE b) {
    return Of(VT_UI1, [b](VARIANT& x) { x.bVal = b; });
}
// The new one-element array is owned by the returned Variant, which frees it when cleared.
Variant Arr() {
    return Of(VT_ARRAY | VT_I4, [](VARIANT& x) { x.parray = SafeArrayCreateVector(VT_I4, 0, 1); });
}
Variant Null() {
    return Of(VT_NULL, [](VARIANT&) {});
}

// The converted value as a comparable text, independent of VariantChangeType's own
// formatting: "I4:3", "R8:2.5", "S:abc", "B:-1".
std::string Show(const VARIANT& v) {
    char buf[64];
    switch (v.vt) {
        case VT_EMPTY:
            return "EMPTY";
        case VT_NULL:
            return "NULL";
        case VT_I1:
            // Plain char may be unsigned on some platforms; the cast makes negative values print
            // as negative everywhere.
            return "I1:" + std::to_string(static_cast<signed char>(v.cVal));
        case VT_UI1:
            return "UI1:" + std::to_string(v.bVal);
        case VT_I2:
            return "I2:" + std::to_string(v.iVal);
        case VT_UI2:
            return "UI2:" + std::to_string(v.uiVal);
        case VT_I4:
            return "I4:" + std::to_string(v.lVal);
        case VT_UI4:
            return "UI4:" + std::to_string(v.ulVal);
        case VT_I8:
            return "I8:" + std::to_string(v.llVal);
        case VT_UI8:
            return "UI8:" + std::to_string(v.ullVal);
        case VT_BOOL:
            // Prints the stored number, so a true value must be exactly -1 to match "B:-1"; 1
            // would not pass.
            return "B:" + std::to_string(v.boolVal);
        case VT_R4:
            // Nine significant digits tell any two floats apart, as seventeen do for doubles
            // below. That is why 0.1 as a double appears as 0.10000000000000001.
            std::snprintf(buf, sizeof buf, "R4:%.9g", v.fltVal);
            return buf;
        case VT_R8:
            std::snprintf(buf, sizeof buf, "R8:%.17g", v.dblVal);
            return buf;
        case VT_DATE:
            std::snprintf(buf, sizeof buf, "D:%.17g", v.date);
            return buf;
        case VT_CY:
            return "CY:" + std::to_string(v.cyVal.int64);
        case VT_BSTR: {
            std::string s = "S:";
            // Runs over the stored length, so an embedded null does not end the text, and a null
            // BSTR gives just "S:". Each unit is cut to one byte, which is enough for the plain
            // texts compared here.
            for (UINT i = 0; i < SysStringLen(v.bstrVal); ++i) s += static_cast<char>(v.bstrVal[i]);
            return s;
        }
        default:
            return "vt" + std::to_string(v.vt);
    }
}

// One conversion: the input, the target type, the expected result code and, on success, the
// expected Show text.
struct Case {
    const char* what;
    Variant in;
    VARTYPE to;
    HRESULT hr;
    std::string out;  // when hr succeeds
    // Zero for nearly all rows; VARIANT_ALPHABOOL makes a boolean convert to "False" where the
    // default is a number such as "-1".
    USHORT flags = 0;
};

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 2.5000001 is no tie and gives
// 3. The range is checked after rounding, so 32767.5 becomes 32768 and overflows VT_I2, but
// -32768.5 becomes -32768 and still fits. Currency rounds at its fourth decimal: 1.23456 is
// 12345.6 when scaled and is stored as 12346.
TEST(VariantChangeType, TableOfConversions) {
    // Doubles become text with at most 15 significant digits, so 0.1 + 0.2 reads "0.3";
    // 123456789012345 is still written out, while 1e15 switches to an exponent. Floats get 7
    // digits, which turns 16777216 into 1.677722E+07. A true boolean is -1, yet converting it to
    // VT_UI1 gives 255 where an integer -1 overflows an unsigned target. The two-digit year 29 is
    // read as 2029, which is day 47119.
    const std::vector<Case> cases = {
        // Banker's rounding to integers.
        {"2.5 to I4", R8(2.5), VT_I4, S_OK, "I4:2"},
        {"3.5 to I4", R8(3.5), VT_I4, S_OK, "I4:4"},
        {"-2.5 to I4", R8(-2.5), VT_I4, S_OK, "I4:-2"},
        {"-3.5 to I2", R8(-3.5), VT_I2, S_OK, "I2:-4"},
        {"2.5000001 rounds up", R8(2.5000001), VT_I4, S_OK, "I4:3"},
        {"0.5 to UI1", R8(0.5), VT_UI1, S_OK, "UI1:0"},
        {"1.5 to UI1", R8(1.5), VT_UI1, S_OK, "UI1:2"},
        {"text 2.5 to I4", Str("2.5"), VT_I4, S_OK, "I4:2"},
        {"R4 2.5 to I2", R4(2.5f), VT_I2, S_OK, "I2:2"},
        {"CY 2.5 to I4", Cy(25000), VT_I4, S_OK, "I4:2"},
        {"CY -3.5 to I4", Cy(-35000), VT_I4, S_OK, "I4:-4"},
        {"date noon to I4", Date(1.5), VT_I4, S_OK, "I4:2"},
        // Ranges.
        {"32767 to I2", I4(32767), VT_I2, S_OK, "I2:32767"},
        {"32768 to I2", I4(32768), VT_I2, DISP_E_OVERFLOW, ""},
        {"32767.5 to I2 rounds out", R8(32767.5), VT_I2, DISP_E_OVERFLOW, ""},
        {"-32768.5 to I2 rounds to even", R8(-32768.5), VT_I2, S_OK, "I2:-32768"},
        {"-1 to UI2", I4(-1), VT_UI2, DISP_E_OVERFLOW, ""},
        {"-1 to UI4", I2(-1), VT_UI4, DISP_E_OVERFLOW, ""},
        {"256 to UI1", I4(256), VT_UI1, DISP_E_OVERFLOW, ""},
        {"1e10 to I4", R8(1e10), VT_I4, DISP_E_OVERFLOW, ""},
        {"NaN to I4", R8(std::nan("")), VT_I4, DISP_E_OVERFLOW, ""},
        {"1e39 to R4", R8(1e39), VT_R4, DISP_E_OVERFLOW, ""},
        {"text 4294967295 to UI4", Str("4294967295"), VT_UI4, S_OK, "UI4:4294967295"},
        {"text 9223372036854775807 to I8", Str("9223372036854775807"), VT_I8, S_OK,
         "I8:9223372036854775807"},
        {"text 1e400 to R8", Str("1e400"), VT_R8, DISP_E_OVERFLOW, ""},
        {"1e20 to CY", R8(1e20), VT_CY, DISP_E_OVERFLOW, ""},
        {"1.23456 to CY", R8(1.23456), VT_CY, S_OK, "CY:12346"},
        {"date beyond 9999", R8(3e6), VT_DATE, DISP_E_OVERFLOW, ""},
        // Text to numbers.
        {"text 12", Str("12"), VT_I4, S_OK, "I4:12"},
        {"text with blanks", Str("  -42 "), VT_I4, S_OK, "I4:-42"},
        {"text thousands", Str("1,234,567"), VT_I4, S_OK, "I4:1234567"},
        {"text exponent", Str("1.5E+2"), VT_R8, S_OK, "R8:150"},
        {"text hex", Str("&HFF"), VT_I4, S_OK, "I4:255"},
        {"text in parentheses", Str("(5)"), VT_I4, S_OK, "I4:-5"},
        {"text letters", Str("abc"), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"text trailing junk", Str("12abc"), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"empty text", Str(""), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"lone sign", Str("-"), VT_R8, DISP_E_TYPEMISMATCH, ""},
        {"two points", Str("1.2.3"), VT_R8, DISP_E_TYPEMISMATCH, ""},
        {"text 0.1 to R8", Str("0.1"), VT_R8, S_OK, "R8:0.10000000000000001"},
        // Booleans.
        {"True to BOOL", Str("True"), VT_BOOL, S_OK, "B:-1"},
        {"false to BOOL", Str(" false "), VT_BOOL, S_OK, "B:0"},
        {"text 0 to BOOL", Str("0"), VT_BOOL, S_OK, "B:0"},
        {"text 7 to BOOL", Str("7"), VT_BOOL, S_OK, "B:-1"},
        {"text yes to BOOL", Str("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, ""},
        {"0.4 to BOOL", R8(0.4), VT_BOOL, S_OK, "B:-1"},
        {"BOOL true to I4", Bool(true), VT_I4, S_OK, "I4:-1"},
        {"BOOL true to UI1", Bool(true), VT_UI1, S_OK, "UI1:255"},
        {"BOOL to text", Bool(true), VT_BSTR, S_OK, "S:-1"},
        {"BOOL to text, alpha", Bool(false), VT_BSTR, S_OK, "S:False", VARIANT_ALPHABOOL},
        // Numbers to text, invariant forms.
        {"1.5", R8(1.5), VT_BSTR, S_OK, "S:1.5"},
        {"1e20", R8(1e20), VT_BSTR, S_OK, "S:1E+20"},
        {"1e15", R8(1e15), VT_BSTR, S_OK, "S:1E+15"},
        {"123456789012345", R8(123456789012345.0), VT_BSTR, S_OK, "S:123456789012345"},
        {"-0.0001", R8(-0.0001), VT_BSTR, S_OK, "S:-0.0001"},
        {"0.00001", R8(0.00001), VT_BSTR, S_OK, "S:1E-05"},
        {"1/3", R8(1.0 / 3), VT_BSTR, S_OK, "S:0.333333333333333"},
        {"0.1+0.2", R8(0.1 + 0.2), VT_BSTR, S_OK, "S:0.3"},
        {"-0.0", R8(-0.0), VT_BSTR, S_OK, "S:0"},
        {"1.5e-300", R8(1.5e-300), VT_BSTR, S_OK, "S:1.5E-300"},
        {"R4 1.1", R4(1.1f), VT_BSTR, S_OK, "S:1.1"},
        {"R4 16777216", R4(16777216.0f), VT_BSTR, S_OK, "S:1.677722E+07"},
        {"I4 -2147483648", I4(-2147483647 - 1), VT_BSTR, S_OK, "S:-2147483648"},
        {"CY 1.5", Cy(15000), VT_BSTR, S_OK, "S:1.5"},
        {"CY -0.0001", Cy(-1), VT_BSTR, S_OK, "S:-0.0001"},
        {"UI1 200", UI1(200), VT_BSTR, S_OK, "S:200"},
        // Dates.
        {"date 0 to text", Date(0), VT_BSTR, S_OK, "S:12:00:00 AM"},
        {"date 1/1/2010", Date(40179), VT_BSTR, S_OK, "S:1/1/2010"},
        {"date with time", Date(40179.75), VT_BSTR, S_OK, "S:1/1/2010 6:00:00 PM"},
        {"time alone", Date(0.5), VT_BSTR, S_OK, "S:12:00:00 PM"},
        {"before 1899-12-30", Date(-1.25), VT_BSTR, S_OK, "S:12/29/1899 6:00:00 AM"},
        {"text to date", Str("1/1/2010"), VT_DATE, S_OK, "D:40179"},
        {"text date and time", Str("1/1/2010 6:00:00 PM"), VT_DATE, S_OK, "D:40179.75"},
        {"ISO text to date", Str("2010-01-01 18:00"), VT_DATE, S_OK, "D:40179.75"},
        {"text time to date", Str("12:00:00 PM"), VT_DATE, S_OK, "D:0.5"},
        {"two-digit year", Str("1/1/29"), VT_DATE, S_OK, "D:47119"},
        {"bad month", Str("13/1/2010"), VT_DATE, DISP_E_TYPEMISMATCH, ""},
        {"not a date", Str("soon"), VT_DATE, DISP_E_TYPEMISMATCH, ""},
        {"number to date", I4(2), VT_DATE, S_OK, "D:2"},
        // Empty and Null.
        {"EMPTY to I4", Variant(), VT_I4, S_OK, "I4:0"},
        {"EMPTY to text", Variant(), VT_BSTR, S_OK, "S:"},
        {"EMPTY to BOOL", Variant(), VT_BOOL, S_OK, "B:0"},
        {"NULL to I4", Null(), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"NULL to text", Null(), VT_BSTR, DISP_E_TYPEMISMATCH, ""},
        {"NULL to NULL", Null(), VT_NULL, S_OK, "NULL"},
        {"I4 to EMPTY", I4(5), VT_EMPTY, S_OK, "EMPTY"},
        // Bad types.
        {"to VT_BYREF", I4(5), VT_BYREF | VT_I4, DISP_E_BADVARTYPE, ""},
        {"to 15", I4(5), 15, DISP_E_BADVARTYPE, ""},
        {"to VT_VARIANT", I4(5), VT_VARIANT, DISP_E_BADVARTYPE, ""},
        {"array to I4", Arr(), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"array to text", Arr(), VT_BSTR, DISP_E_TYPEMISMATCH, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh, empty destination for each row, so the type check after a failure can tell
        // whether the call wrote to it.
        Variant out;
        EXPECT_EQ(VariantChangeType(out.Get(), c.in.Get(), c.flags, c.to), c.hr);
        // The out text has a meaning only for rows that succeed; the others leave it empty and are
        // checked by type.
        if (SUCCEEDED(c.hr))
            EXPECT_EQ(Show(*out.Get()), c.out);
        else
            EXPECT_EQ(out.Type(), VT_EMPTY) << "a failed conversion leaves the destination alone";
    }
}

// Show has no form for VT_DECIMAL, so each value goes into a decimal and then on to a second type
// that can be compared. 1e20 shows the difference: by way of a decimal it is written out in full,
// while the direct conversion from a double gives "1E+20". Ties still go to even on the way out,
// so 2.5 becomes 2.
TEST(VariantChangeType, DecimalKeepsDigits) {
    struct {
        Variant in;
        VARTYPE then;
        std::string out;
    } cases[] = {
        {R8(1.25), VT_BSTR, "S:1.25"},   {R8(-0.1), VT_BSTR, "S:-0.1"},
        {Cy(15000), VT_BSTR, "S:1.5"},   {I4(-7), VT_BSTR, "S:-7"},
        {R8(2.5), VT_I4, "I4:2"},        {R8(1e20), VT_BSTR, "S:100000000000000000000"},
        {Str("3.75"), VT_R8, "R8:3.75"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.out);
        Variant d;
        ASSERT_EQ(VariantChangeType(d.Get(), c.in.Get(), 0, VT_DECIMAL), S_OK);
        EXPECT_EQ(d.Type(), VT_DECIMAL);
        Variant out;
        ASSERT_EQ(VariantChangeType(out.Get(), d.Get(), 0, c.then), S_OK);
        EXPECT_EQ(Show(*out.Get()), c.out);
    }
    Variant d;
    // A decimal has a 96-bit integer part, which ends near 7.9e28, so 1e30 cannot be held.
    EXPECT_EQ(VariantChangeType(d.Get(), R8(1e30).Get(), 0, VT_DECIMAL), DISP_E_OVERFLOW);
}

TEST(VariantChangeType, FailureInPlaceKeepsTheValue) {
    Variant v("letters");
    // Source and destination are the same Variant here, so the old string may be released only
    // after the conversion has succeeded.
    EXPECT_EQ(v.ChangeType(VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Show(*v.Get()), "S:letters");
    EXPECT_EQ(v.ChangeType(VT_I4, 0), DISP_E_TYPEMISMATCH);

    Variant n("12");
    // On success the text is replaced by the number, and the type changes with it.
    EXPECT_EQ(n.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(Show(*n.Get()), "I4:12");
}

TEST(VariantChangeType, ReadsThroughReferences) {
    // The references below point at these locals, which therefore have to outlive the loop.
    LONG l = 7;
    BSTR text = SysAllocString(u"3.5");
    VARIANT inner;
    VariantInit(&inner);
    inner.vt = VT_R8;
    inner.dblVal = 2.5;
    struct Ref {
        VARTYPE vt;
        void* p;
        std::string out;
    } refs[] = {{VT_BYREF | VT_I4, &l, "R8:7"},
                {VT_BYREF | VT_BSTR, &text, "R8:3.5"},
                {VT_BYREF | VT_VARIANT, &inner, "R8:2.5"}};
    for (const Ref& r : refs) {
        // A raw VARIANT, since it only points at memory that others own.
        VARIANT ref;
        VariantInit(&ref);
        ref.vt = r.vt;
        // byref is the untyped pointer member of the union, so one assignment serves all three
        // reference types.
        ref.byref = r.p;
        Variant out;
        ASSERT_EQ(VariantChangeType(out.Get(), &ref, 0, VT_R8), S_OK);
        EXPECT_EQ(Show(*out.Get()), r.out);
        // In place: the reference is replaced by the value; what it pointed at stays.
        ASSERT_EQ(VariantChangeType(&ref, &ref, 0, VT_I4), S_OK);
        // Now a plain integer that owns nothing, so it needs no clearing at the end of the pass.
        EXPECT_EQ(ref.vt, VT_I4);
    }
    // The string is still whole after the in-place conversion of the reference to it, so freeing
    // it once here is right.
    EXPECT_EQ(SysStringLen(text), 3u);
    SysFreeString(text);
}

TEST(VariantCopy, DeepCopiesStringsArraysAndReferences) {
    // A VARIANT array holding a BSTR and a nested BSTR array.
    hv::SafeArray inner(VT_BSTR, 2);
    ASSERT_EQ(inner.PutAt({0}, hv::Bstr("a").Get()), S_OK);
    ASSERT_EQ(inner.PutAt({1}, hv::Bstr("b").Get()), S_OK);
    // The lower bound is 1, so the two elements sit at indexes 1 and 2, while the inner array
    // counts from 0.
    hv::SafeArray outer(VT_VARIANT, 2, 1);
    ASSERT_EQ(outer.PutAt({1}, *Variant("text").Get()), S_OK);
    Variant nested;
    nested->vt = VT_ARRAY | VT_BSTR;
    // Detach hands the array over to nested, which frees it from now on; without it both objects
    // would destroy the same array. PutAt then stores a deep copy, so nested and outer do not
    // share it either.
    nested->parray = inner.Detach();
    ASSERT_EQ(outer.PutAt({2}, *nested.Get()), S_OK);
    Variant src;
    src->vt = VT_ARRAY | VT_VARIANT;
    src->parray = outer.Detach();

    // Building a Variant from a VARIANT copies deeply: the outer array, its string and the nested
    // array are all duplicated.
    Variant copy(*src.Get());
    ASSERT_EQ(copy.Type(), VT_ARRAY | VT_VARIANT);
    ASSERT_NE(copy->parray, src->parray);
    src.Clear();  // the copy must not share anything with the source

    LONG ix = 1;
    Variant e1;
    ASSERT_EQ(SafeArrayGetElement(copy->parray, &ix, e1.Get()), S_OK);
    EXPECT_EQ(e1.ToString(), "text");
    ix = 2;
    Variant e2;
    ASSERT_EQ(SafeArrayGetElement(copy->parray, &ix, e2.Get()), S_OK);
    // The second element comes back as an array of its own, and index 1 in it is its second
    // string, "b".
    ASSERT_EQ(e2.Type(), VT_ARRAY | VT_BSTR);
    BSTR b = nullptr;
    ix = 1;
    ASSERT_EQ(SafeArrayGetElement(e2->parray, &ix, &b), S_OK);
    EXPECT_EQ(std::u16string(b), u"b");
    SysFreeString(b);

    // A BSTR with an embedded null keeps its length.
    Variant s;
    s->vt = VT_BSTR;
    // The length is passed explicitly because SysAllocString would stop at the null and keep only
    // "a".
    s->bstrVal = SysAllocStringLen(u"a\0b", 3);
    Variant sc(*s.Get());
    EXPECT_EQ(SysStringLen(sc->bstrVal), 3u);
    EXPECT_NE(sc->bstrVal, s->bstrVal);

    // A reference is copied as a reference; VariantCopyInd copies the value.
    LONG l = 9;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &l;
    Variant r1;
    ASSERT_EQ(VariantCopy(r1.Get(), &ref), S_OK);
    // The copy points at the same local l, so it is valid only as long as l is.
    EXPECT_EQ(r1->plVal, &l);
    Variant r2;
    ASSERT_EQ(VariantCopyInd(r2.Get(), &ref), S_OK);
    EXPECT_EQ(Show(*r2.Get()), "I4:9");
}

TEST(VariantClear, RefusesBadTypesAndLockedArrays) {
    VARIANT v;
    VariantInit(&v);
    // 15 is not a valid type, so VariantClear refuses it: it cannot know what the value might own.
    v.vt = 15;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    // Copying a value onto itself is a no-op that succeeds before the type is looked at. With a
    // different destination, as below, the same bad type is refused.
    EXPECT_EQ(VariantCopy(&v, &v), S_OK);
    VARIANT d;
    VariantInit(&d);
    EXPECT_EQ(VariantCopy(&d, &v), DISP_E_BADVARTYPE);

    v.vt = VT_ARRAY | VT_I4;
    v.parray = SafeArrayCreateVector(VT_I4, 0, 3);
    ASSERT_EQ(SafeArrayLock(v.parray), S_OK);
    // A locked array may still be in use through a raw pointer. The refusal leaves both the type
    // and the array in place, so the caller can unlock it through v and clear it again.
    EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_I4);
    ASSERT_EQ(SafeArrayUnlock(v.parray), S_OK);
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

// Ties go to the even digit at the requested decimal: 1.25 to one place is 1.2, and currency
// 12350, or 1.2350, becomes 12400 while 12250 becomes 12200. The numeric types used here are kept,
// text comes back as a double, an empty value becomes a VT_I2 zero, and null stays null. The float
// result 0.12 prints as 0.119999997 because Show writes nine digits.
TEST(VarRound, HalfToEvenAtDecimals) {
    struct {
        Variant in;
        int decimals;
        std::string out;
    } cases[] = {
        {R8(2.5), 0, "R8:2"},
        {R8(3.5), 0, "R8:4"},
        {R8(1.25), 1, "R8:1.2"},
        {R4(0.125f), 2, "R4:0.119999997"},
        {Cy(12350), 2, "CY:12400"},
        {Cy(12250), 2, "CY:12200"},
        {Str("2.675"), 1, "R8:2.7000000000000002"},
        {I4(7), 2, "I4:7"},
        {Variant(), 0, "I2:0"},
        {Null(), 0, "NULL"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.out);
        Variant out;
        ASSERT_EQ(VarRound(c.in.Get(), c.decimals, out.Get()), S_OK);
        EXPECT_EQ(Show(*out.Get()), c.out);
    }
    Variant out;
    // A negative number of decimals is refused; it does not round to tens or hundreds.
    EXPECT_EQ(VarRound(R8(1).Get(), -1, out.Get()), E_INVALIDARG);
}

TEST(Bstr, LengthPrefixAndCodePage) {
    // The stored length is in bytes. Three bytes hold one whole 16-bit unit, so SysStringLen
    // rounds down to 1 while the byte length stays 3.
    BSTR b = SysAllocStringByteLen("abc", 3);  // odd byte length
    EXPECT_EQ(SysStringByteLen(b), 3u);
    EXPECT_EQ(SysStringLen(b), 1u);
    SysFreeString(b);

    // Narrow text is decoded by code page and not widened byte by byte: 0x80 becomes U+20AC, and
    // converting back must give the same bytes.
    hv::Bstr e("caf\xE9 \x80");  // Windows-1252: e acute, euro sign
    EXPECT_EQ(e.View(), u"caf\u00E9 \u20AC");
    EXPECT_EQ(e.ToString(), "caf\xE9 \x80");
    // A character that the code page cannot express becomes a question mark; the conversion does
    // not fail or drop it.
    EXPECT_EQ(hv::Bstr(u"\u4E2D").ToString(), "?");

    BSTR r = SysAllocString(u"hello");
    // The source lies inside the string being replaced, so its characters must be taken over
    // before the old block is freed. Three units from position 1 of "hello" are "ell".
    ASSERT_TRUE(SysReAllocStringLen(&r, r + 1, 3));  // from inside itself
    EXPECT_EQ(std::u16string(r), u"ell");
    SysFreeString(r);
    // A null BSTR counts as an empty string of length 0, and allocating from null gives null back
    // instead of an empty string.
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
}

}  // namespace
