// The wire format: every type round-trips exactly, and malformed input is refused without
// leaking or reading past the end (run under the sanitize preset to see the latter).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/rpc/wire.h"

using namespace hv::rpc;

namespace {

std::vector<BYTE> Encode(const VARIANT& v) {
    Encoder e;
    e.Variant(v);
    EXPECT_TRUE(e.ok()) << std::hex << e.status();
    return e.buffer();
}

// The bits go in through the 64-bit member and narrower types use the low bytes of the same union,
// which relies on little-endian order: -5 & 0xFF is 0xFB, which VT_I1 reads as -5. Floating-point
// cases pass 0 and set their own member afterwards.
VARIANT Scalar(VARTYPE vt, LONGLONG bits) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    v.llVal = bits;
    return v;
}

// Allocating by length keeps an embedded NUL and turns an empty string into a zero-length BSTR,
// not a null one. The result owns the BSTR, so the caller clears it.
VARIANT Text(const std::u16string& s) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return v;
}

// Builds one dimension whose indices start at lbound: -3 with three values gives -3, -2 and -1. An
// empty vector gives zero elements and an upper bound of lbound - 1.
VARIANT I4Array(LONG lbound, std::vector<LONG> values) {
    SAFEARRAYBOUND b{static_cast<ULONG>(values.size()), lbound};
    SAFEARRAY* psa = SafeArrayCreate(VT_I4, 1, &b);
    for (size_t i = 0; i < values.size(); ++i) {
        LONG idx = lbound + LONG(i);
        SafeArrayPutElement(psa, &idx, &values[i]);
    }
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_I4;
    v.parray = psa;
    return v;
}

// A 2 x 3 array of BSTR and a VARIANT array holding text, a number and that I4 array.
VARIANT BstrMatrix() {
    // A bound is a count and then a lower bound, so rows run 0 to 1 and columns 1 to 3. Swapped
    // dimensions would show.
    SAFEARRAYBOUND b[2] = {{2, 0}, {3, 1}};
    SAFEARRAY* psa = SafeArrayCreate(VT_BSTR, 2, b);
    for (LONG i = 0; i < 2; ++i)
        for (LONG j = 1; j <= 3; ++j) {
            LONG idx[2] = {i, j};
            std::u16string s = u"r" + std::u16string(1, char16_t(u'0' + i)) + u"c" +
                               std::u16string(1, char16_t(u'0' + j));
            BSTR t = SysAllocString(s.c_str());
            SafeArrayPutElement(psa, idx, t);
            SysFreeString(t);
        }
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = psa;
    return v;
}

VARIANT MixedArray() {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    VARIANT items[3] = {Text(u"zwei\0drei"), Scalar(VT_R8, 0), I4Array(-3, {7, -8, 9})};
    items[1].dblVal = 2.5;
    for (LONG i = 0; i < 3; ++i) {
        // The array takes a deep copy, inner array included, so the originals are cleared here or
        // they would leak.
        SafeArrayPutElement(psa, &i, &items[i]);
        VariantClear(&items[i]);
    }
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = psa;
    return v;
}

// Holds a maker and not a VARIANT, so that a value is created and cleared in the same turn of the
// loop.
struct Case {
    const char* name;
    std::function<VARIANT()> make;
};

}  // namespace

// Each value decodes to one that encodes to the same bytes, so nothing is lost or added.
TEST(Wire, EveryVariantTypeRoundTrips) {
    const Case cases[] = {
        {"empty", [] { return Scalar(VT_EMPTY, 0); }},
        {"null", [] { return Scalar(VT_NULL, 0); }},
        {"i1", [] { return Scalar(VT_I1, -5 & 0xFF); }},
        {"ui1", [] { return Scalar(VT_UI1, 250); }},
        {"i2", [] { return Scalar(VT_I2, 0x8001); }},
        {"ui2", [] { return Scalar(VT_UI2, 0xFFFE); }},
        {"bool", [] { return Scalar(VT_BOOL, 0xFFFF); }},
        {"i4", [] { return Scalar(VT_I4, 0x80000001); }},
        {"ui4", [] { return Scalar(VT_UI4, 0xFFFFFFFE); }},
        {"int", [] { return Scalar(VT_INT, 12345); }},
        {"uint", [] { return Scalar(VT_UINT, 54321); }},
        {"error", [] { return Scalar(VT_ERROR, 0x80020004); }},
        {"i8", [] { return Scalar(VT_I8, LONGLONG(0x8000000000000001ULL)); }},
        {"ui8", [] { return Scalar(VT_UI8, -2); }},
        {"r4",
         [] {
             VARIANT v = Scalar(VT_R4, 0);
             v.fltVal = -1.5f;
             return v;
         }},
        {"r8 nan",
         [] {
             VARIANT v = Scalar(VT_R8, 0);
             v.dblVal = std::nan("1");
             return v;
         }},
        {"cy",
         [] {
             VARIANT v = Scalar(VT_CY, 0);
             v.cyVal.int64 = -123456789;
             return v;
         }},
        {"date",
         [] {
             VARIANT v = Scalar(VT_DATE, 0);
             v.date = 45000.25;
             return v;
         }},
        {"bstr with nul", [] { return Text(std::u16string(u"a\0b\u00e9", 4)); }},
        {"empty bstr", [] { return Text(u""); }},
        {"null bstr",
         [] {
             VARIANT v = Scalar(VT_BSTR, 0);
             v.bstrVal = nullptr;
             return v;
         }},
        {"i4 array",
         [] {
             return I4Array(-3, {1, 2, 3});
         }},
        {"empty array", [] { return I4Array(5, {}); }},
        {"bstr matrix", BstrMatrix},
        {"variant array", MixedArray},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VARIANT v = c.make();
        const auto bytes = Encode(v);
        Decoder d(bytes.data(), bytes.size());
        VARIANT back;
        ASSERT_TRUE(d.Variant(&back));
        EXPECT_TRUE(d.AtEnd());
        EXPECT_EQ(back.vt, v.vt);
        // Bytes are compared and not values, because a NaN is unequal even to itself and a VARIANT
        // may hold pointers.
        EXPECT_EQ(Encode(back), bytes);
        VariantClear(&back);
        VariantClear(&v);
    }
}

TEST(Wire, ArraysKeepBoundsAndElementsInOrder) {
    VARIANT v = BstrMatrix();
    const auto bytes = Encode(v);
    Decoder d(bytes.data(), bytes.size());
    VARIANT back;
    ASSERT_TRUE(d.Variant(&back));
    LONG lo = 0, hi = 0;
    EXPECT_EQ(SafeArrayGetDim(back.parray), 2u);
    // Dimensions count from 1 here, so dimension 2 is the second bound, {3, 1}, and its upper
    // bound is 1 + 3 - 1 = 3.
    SafeArrayGetLBound(back.parray, 2, &lo);
    SafeArrayGetUBound(back.parray, 2, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 3);
    // Indices follow the order of the bounds, so this is row 1, column 2. The element comes back
    // as a copy that must be freed.
    LONG idx[2] = {1, 2};
    BSTR s = nullptr;
    ASSERT_EQ(SafeArrayGetElement(back.parray, idx, &s), S_OK);
    EXPECT_EQ(std::u16string(s, SysStringLen(s)), u"r1c2");
    SysFreeString(s);
    VariantClear(&back);
    VariantClear(&v);
}

// A by-reference argument arrives pointing at a value the receiver owns; what the callee
// leaves there goes back into the caller's own storage.
TEST(Wire, ByrefValuesArriveAndGoBack) {
    LONG callerLong = 41;
    BSTR callerText = SysAllocString(u"before");
    VARIANT callerInner = Scalar(VT_I2, 3);
    VARIANT args[3];
    for (auto& a : args) VariantInit(&a);
    args[0].vt = VT_BYREF | VT_I4;
    args[0].plVal = &callerLong;
    args[1].vt = VT_BYREF | VT_BSTR;
    args[1].pbstrVal = &callerText;
    args[2].vt = VT_BYREF | VT_VARIANT;
    args[2].pvarVal = &callerInner;

    Encoder e;
    for (auto& a : args) e.Variant(a);
    ASSERT_TRUE(e.ok());

    {
        // The store owns what got points at, so it must outlive the use of got, and got itself is
        // not cleared.
        ByrefStore store;
        Decoder d(e.buffer().data(), e.size());
        VARIANT got[3];
        for (auto& g : got) ASSERT_TRUE(d.Variant(&g, &store));
        ASSERT_EQ(*got[0].plVal, 41);
        ASSERT_EQ(std::u16string(*got[1].pbstrVal), u"before");
        ASSERT_EQ(got[2].pvarVal->vt, VT_I2);
        // The callee writes its results.
        *got[0].plVal = 42;
        SysFreeString(*got[1].pbstrVal);
        *got[1].pbstrVal = SysAllocString(u"after");
        VariantClear(got[2].pvarVal);
        *got[2].pvarVal = Text(u"now text");
        // Results travel without their outer type word. The reader takes the type from the
        // matching entry in args, so both loops must go in the same order.
        Encoder back;
        for (auto& g : got) back.ByrefValue(g);
        ASSERT_TRUE(back.ok());
        Decoder bd(back.buffer().data(), back.size());
        for (auto& a : args) ASSERT_TRUE(bd.ByrefValueInto(a));
        EXPECT_TRUE(bd.AtEnd());
    }
    EXPECT_EQ(callerLong, 42);
    EXPECT_EQ(std::u16string(callerText), u"after");
    // It went out as VT_I2. A by-reference VARIANT carries its own inner type word, so the callee
    // may change the type.
    ASSERT_EQ(callerInner.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(callerInner.bstrVal), u"now text");
    SysFreeString(callerText);
    VariantClear(&callerInner);
}

TEST(Wire, ByrefNeedsAStore) {
    LONG x = 1;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF | VT_I4;
    v.plVal = &x;
    const auto bytes = Encode(v);
    Decoder d(bytes.data(), bytes.size());
    VARIANT back;
    // Encoding a reference needs no store, but decoding one does, since the result would have
    // nothing to point at.
    EXPECT_FALSE(d.Variant(&back));
    EXPECT_EQ(back.vt, VT_EMPTY);
}

// Every cut of a valid frame fails cleanly: nothing is read past the end, nothing leaks.
TEST(Wire, EveryTruncationIsRefused) {
    VARIANT v = MixedArray();
    const auto bytes = Encode(v);
    VariantClear(&v);
    for (size_t n = 0; n < bytes.size(); ++n) {
        // A copy of exactly n bytes puts the cut at the end of the data, where a sanitizer can see
        // a read past it. A shorter length over the full buffer would hide such a read.
        std::vector<BYTE> cut(bytes.begin(), bytes.begin() + long(n));
        Decoder d(cut.data(), cut.size());
        VARIANT back;
        EXPECT_FALSE(d.Variant(&back)) << "cut at " << n;
        EXPECT_EQ(back.vt, VT_EMPTY);
    }
}

namespace {
std::vector<BYTE> Bytes(std::initializer_list<int> b) {
    std::vector<BYTE> v;
    for (int x : b) v.push_back(BYTE(x));
    return v;
}
void Put32(std::vector<BYTE>& v, DWORD x) {
    for (int i = 0; i < 4; ++i) v.push_back(BYTE(x >> (8 * i)));
}
}  // namespace

TEST(Wire, HostileCountsAndTypesAreRefused) {
    struct Bad {
        const char* name;
        std::vector<BYTE> bytes;
    };
    std::vector<Bad> bad;
    {
        // The first two bytes are the type word 0x2003, VT_ARRAY | VT_I4. Then come the presence
        // byte and a two-byte dimension count.
        auto b = Bytes({0x03, 0x20, 1, 1, 0});  // I4 array, 1 dim
        // With a lower bound of 0 the last index would be 4294967294, above the LONG maximum, so
        // the bound check already refuses it.
        Put32(b, 0xFFFFFFFF);                   // ... of 4 G elements
        Put32(b, 0);
        bad.push_back({"huge element count", b});
    }
    {
        // 65536 * 65536 is 4294967296, which a 32-bit product would wrap to 0, an empty array. The
        // decoder multiplies in 64 bits.
        auto b = Bytes({0x03, 0x20, 1, 2, 0});  // 2 dims of 64 Ki each: 4 G in all
        Put32(b, 0x10000);
        Put32(b, 0);
        Put32(b, 0x10000);
        Put32(b, 0);
        bad.push_back({"count product overflows", b});
    }
    {
        auto b = Bytes({0x03, 0x20, 1, 1, 0});
        // Two elements from 2147483647 would end at 2147483648. Both are present in the frame, so
        // counting bytes would not refuse it.
        Put32(b, 2);
        Put32(b, 0x7FFFFFFF);  // upper bound beyond LONG
        Put32(b, 1);
        Put32(b, 2);
        bad.push_back({"upper bound overflows", b});
    }
    bad.push_back({"no dimensions", Bytes({0x03, 0x20, 1, 0, 0})});
    bad.push_back({"too many dimensions", Bytes({0x03, 0x20, 1, 9, 0})});
    bad.push_back({"bad presence byte", Bytes({0x03, 0x20, 7})});
    {
        // 1000 units need 2000 bytes and one is left.
        auto b = Bytes({0x08, 0x00});  // BSTR longer than the frame
        Put32(b, 1000);
        b.push_back('x');
        bad.push_back({"string past the end", b});
    }
    bad.push_back({"record", Bytes({36, 0})});
    bad.push_back({"unknown type", Bytes({0xFF, 0x0F})});
    // 0x1003 is VT_I4 with the VT_VECTOR bit, which fits neither the array branch nor the list of
    // plain types.
    bad.push_back({"vector bit", Bytes({0x03, 0x10, 0, 0, 0, 0})});
    bad.push_back({"array of records", Bytes({36, 0x20, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0})});
    // 13 is VT_UNKNOWN and the next byte is a non-zero kind, which takes a marshaler to read; this
    // decoder has none.
    bad.push_back({"interface without a connection", Bytes({13, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8})});
    {
        // VARIANT arrays nested one deeper than allowed.
        std::vector<BYTE> b;
        // A turn wraps a one-element VARIANT array around the next, and the two zero bytes after
        // the loop are a VT_EMPTY at the core, so only the depth is wrong.
        for (int i = 0; i <= kMaxNesting; ++i) {
            for (int x : {0x0C, 0x20, 1, 1, 0}) b.push_back(BYTE(x));
            Put32(b, 1);
            Put32(b, 0);
        }
        b.push_back(0);
        b.push_back(0);
        bad.push_back({"nesting too deep", b});
    }
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        Decoder d(c.bytes.data(), c.bytes.size());
        VARIANT v;
        EXPECT_FALSE(d.Variant(&v));
        // v goes in uninitialised, so VT_EMPTY shows that the decoder itself reset it.
        EXPECT_EQ(v.vt, VT_EMPTY);
        EXPECT_FALSE(d.ok());
    }
}

TEST(Wire, EncoderRefusesWhatCannotCross) {
    VARIANT rec = Scalar(VT_RECORD, 0);
    Encoder e;
    e.Variant(rec);
    EXPECT_EQ(e.status(), DISP_E_BADVARTYPE);

    VARIANT unk = Scalar(VT_UNKNOWN, 0);
    unk.punkVal = reinterpret_cast<IUnknown*>(&rec);  // never touched: no connection to carry it
    Encoder e2;
    e2.Variant(unk);
    EXPECT_EQ(e2.status(), DISP_E_BADVARTYPE);
}

namespace {

std::vector<BYTE> Pieces(const Encoder& e) {
    std::vector<BYTE> out;
    e.ForEachPiece([&](const BYTE* p, size_t n) { out.insert(out.end(), p, p + n); });
    return out;
}

VARIANT TextArray(const std::vector<std::u16string>& texts) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = SafeArrayCreateVector(VT_BSTR, 0, ULONG(texts.size()));
    for (LONG i = 0; i < LONG(texts.size()); ++i) {
        BSTR s = SysAllocStringLen(texts[size_t(i)].data(), UINT(texts[size_t(i)].size()));
        SafeArrayPutElement(v.parray, &i, s);
        SysFreeString(s);
    }
    return v;
}

}  // namespace

// An encoding that points at large values where they lie says the same bytes as one that
// copies them, however many there are and wherever small values fall between them.
TEST(Wire, BorrowedSpansSayTheSameBytesAsCopies) {
    // An OLECHAR takes two bytes, so edge is kBorrowMin bytes long for an even threshold. Its case
    // also expects borrowing, which makes the threshold inclusive.
    const std::u16string big(5000, u'x'), edge(Encoder::kBorrowMin / 2, u'e');
    std::vector<std::u16string> many;
    // Lengths and letters differ from text to text, so a lost, repeated or misplaced span changes
    // the joined bytes.
    for (size_t i = 0; i < Encoder::kMaxBorrowed + 5; ++i)
        many.push_back(std::u16string(1200 + i, char16_t(u'a' + i % 26)));
    std::vector<LONG> numbers(3000);
    for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = LONG(i * 7);
    BSTR byrefText = SysAllocStringLen(big.data(), UINT(big.size()));
    VARIANT byref;
    VariantInit(&byref);
    byref.vt = VT_BYREF | VT_BSTR;
    byref.pbstrVal = &byrefText;

    struct Case {
        const char* name;
        std::vector<VARIANT> values;
        bool byrefValue;  // written as ByrefValue, as a callee's results go back
    };
    std::vector<Case> cases;
    cases.push_back({"one large text", {Text(big)}, false});
    cases.push_back({"at the threshold", {Text(edge), Scalar(VT_I4, 5), Text(edge)}, false});
    cases.push_back({"numbers between texts",
                     {Scalar(VT_I2, 1), Text(big), Scalar(VT_R8, 2), I4Array(3, numbers),
                      Text(u"short"), Text(big)},
                     false});
    cases.push_back({"more spans than are borrowed", {TextArray(many)}, false});
    cases.push_back({"a byref value after a span", {Text(big), byref}, true});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Encoder flat, lent;
        lent.U32(0);
        flat.U32(0);
        // Borrowing is the only difference between the two encoders. From here on lent may point
        // into c.values, which must stay alive until it is truncated below.
        lent.AllowBorrowing(true);
        for (const auto& v : c.values) {
            if (c.byrefValue && (v.vt & VT_BYREF)) {
                flat.ByrefValue(v);
                lent.ByrefValue(v);
            } else {
                flat.Variant(v);
                lent.Variant(v);
            }
        }
        ASSERT_TRUE(flat.ok());
        ASSERT_TRUE(lent.ok());
        EXPECT_TRUE(lent.borrows());
        EXPECT_FALSE(flat.borrows());
        EXPECT_EQ(lent.size(), flat.size());
        EXPECT_EQ(Pieces(lent), flat.buffer());

        // Settling without a hook copies the spans in; cutting back keeps the head.
        Encoder copy = lent;
        // The copied encoder holds the same spans into the same live values, and settling it
        // leaves lent's spans in place.
        copy.Settle();
        EXPECT_FALSE(copy.borrows());
        EXPECT_EQ(copy.buffer(), flat.buffer());
        // Six bytes are the leading U32 and the first value's type word, so the cut falls before
        // that value's payload and drops the spans with the rest.
        lent.Truncate(6);
        EXPECT_EQ(lent.size(), 6u);
        EXPECT_EQ(lent.buffer(),
                  std::vector<BYTE>(flat.buffer().begin(), flat.buffer().begin() + 6));
        for (auto& v : c.values)
            if (!(v.vt & VT_BYREF)) VariantClear(&v);
    }
    SysFreeString(byrefText);

    // With a hook, settling hands the frame to it while the spans still point at live values.
    Encoder e;
    e.AllowBorrowing(true);
    VARIANT v = Text(big);
    e.Variant(v);
    std::vector<BYTE> seen;
    // Settling with a hook empties the encoder afterwards, so the hook must take the bytes. It
    // runs before v is cleared because the spans point into v's text.
    e.OnSettle([&](Encoder& enc) { seen = Pieces(enc); });
    e.Settle();
    EXPECT_EQ(seen, Encode(v));
    VariantClear(&v);
}
