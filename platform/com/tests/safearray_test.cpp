/*
 * Checks SAFEARRAY behaviour through the plain SafeArray functions and through the hv::SafeArray
 * wrapper, often on the same array by way of Get(). Two ways of indexing run side by side: PutAt
 * and GetAt take indexes within the array's own bounds, while SetElement, Element and VariantAt
 * count from zero at the first element. Elements that own memory are copied on the way in and on
 * the way out, so a BSTR read into a raw pointer belongs to the test, which frees it. The tests
 * share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/comptr.h"
#include "platform/com/safearray.h"

namespace {

TEST(SafeArray, OneDimensionWithLowerBound) {
    hv::SafeArray a(VT_I4, 3, -1);  // indexes -1, 0, 1
    ASSERT_TRUE(a);
    EXPECT_EQ(a.Dims(), 1u);
    EXPECT_EQ(a.ElementType(), VT_I4);
    EXPECT_EQ(SafeArrayGetElemsize(a.Get()), 4u);
    EXPECT_EQ(a.LowerBound(), -1);
    // The upper bound is the lower bound plus the count minus one: -1 + 3 - 1 = 1.
    EXPECT_EQ(a.UpperBound(), 1);
    for (LONG i = -1; i <= 1; ++i) ASSERT_EQ(a.PutAt({i}, LONG(i * 10)), S_OK);
    LONG v = 0;
    ASSERT_EQ(a.GetAt({-1}, &v), S_OK);
    EXPECT_EQ(v, -10);
    // One step past either end is refused, so the bounds are checked on both sides.
    EXPECT_EQ(a.PutAt({2}, LONG(0)), DISP_E_BADINDEX);
    EXPECT_EQ(a.PutAt({-2}, LONG(0)), DISP_E_BADINDEX);
    LONG* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a.Get(), reinterpret_cast<void**>(&data)), S_OK);
    // The raw data starts at zero whatever the lower bound is: index -1 is data[0] and index 1 is
    // data[2].
    EXPECT_EQ(data[0], -10);
    EXPECT_EQ(data[2], 10);
    // Accessing the data locks the array. Destroying it now is refused and leaves it whole, so the
    // caller can still release the lock and go on using it.
    EXPECT_EQ(SafeArrayDestroy(a.Get()), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnaccessData(a.Get()), S_OK);
    // The only lock is already released, so a second release is an error and does not push the
    // count below zero.
    EXPECT_EQ(SafeArrayUnaccessData(a.Get()), E_UNEXPECTED);

    LONG lb = 0;
    // Dimensions are numbered from 1, so both 0 and 2 are out of range for a one-dimensional
    // array.
    EXPECT_EQ(SafeArrayGetLBound(a.Get(), 2, &lb), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetLBound(a.Get(), 0, &lb), DISP_E_BADINDEX);
}

TEST(SafeArray, TwoDimensionsColumnMajor) {
    // (1 to 2, 0 to 2): the first index varies fastest in memory.
    SAFEARRAYBOUND b[2] = {{2, 1}, {3, 0}};
    hv::SafeArray a(VT_I2, 2, b);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.LowerBound(1), 1);
    EXPECT_EQ(a.UpperBound(1), 2);
    EXPECT_EQ(a.LowerBound(2), 0);
    EXPECT_EQ(a.UpperBound(2), 2);
    // Stored last dimension first.
    EXPECT_EQ(a.Get()->rgsabound[0].cElements, 3u);
    EXPECT_EQ(a.Get()->rgsabound[1].lLbound, 1);
    // Each value spells its own indexes, so (2, 1) holds 21 and a misplaced element can be
    // recognised by its number.
    for (LONG i = 1; i <= 2; ++i)
        for (LONG j = 0; j <= 2; ++j) ASSERT_EQ(a.PutAt({i, j}, SHORT(i * 10 + j)), S_OK);
    SHORT* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a.Get(), reinterpret_cast<void**>(&data)), S_OK);
    // The position in memory is (i - 1) + 2 * j. For (2, 1) that is 1 + 2 = 3, and expected[3] is
    // 21.
    const SHORT expected[6] = {10, 20, 11, 21, 12, 22};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(data[k], expected[k]) << k;
    SafeArrayUnaccessData(a.Get());
    SHORT v = 0;
    ASSERT_EQ(a.GetAt({2, 1}, &v), S_OK);
    EXPECT_EQ(v, 21);
    // Each index is checked against its own dimension: 0 lies below the first one's lower bound of
    // 1, and 3 lies above the second one's upper bound of 2.
    EXPECT_EQ(a.GetAt({0, 1}, &v), DISP_E_BADINDEX);
    EXPECT_EQ(a.GetAt({1, 3}, &v), DISP_E_BADINDEX);

    // A copy keeps the shape and the values.
    hv::SafeArray c(a);
    ASSERT_NE(c.Get(), a.Get());
    EXPECT_EQ(c.Dims(), 2u);
    EXPECT_EQ(c.LowerBound(1), 1);
    ASSERT_EQ(c.GetAt({1, 2}, &v), S_OK);
    EXPECT_EQ(v, 12);
}

TEST(SafeArray, OwnedElementsAreCopiedAndFreed) {
    hv::SafeArray a(VT_BSTR, 2);
    EXPECT_EQ(a.ElementType(), VT_BSTR);
    hv::Bstr one("one");
    ASSERT_EQ(a.PutAt({0}, one.Get()), S_OK);
    // The temporary is freed at the end of this statement, yet its text is read back below, so the
    // array must hold its own copy.
    ASSERT_EQ(a.PutAt({0}, hv::Bstr("replaced").Get()), S_OK);  // the old text is freed
    BSTR got = nullptr;
    // Reading also makes a copy, which the caller has to free; the array keeps its own.
    ASSERT_EQ(a.GetAt({0}, &got), S_OK);
    EXPECT_EQ(std::u16string(got), u"replaced");
    SysFreeString(got);
    // An unset BSTR element reads as null.
    ASSERT_EQ(a.GetAt({1}, &got), S_OK);
    EXPECT_EQ(got, nullptr);

    hv::SafeArray vars(VT_VARIANT, 1);
    ASSERT_EQ(vars.PutAt({0}, *hv::Variant("v").Get()), S_OK);
    hv::SafeArray copy(vars);
    // The source is destroyed before the copy is read, so a copy that merely shared the string
    // would not survive this.
    vars.Reset();
    hv::Variant e;
    ASSERT_EQ(copy.GetAt({0}, e.Get()), S_OK);
    EXPECT_EQ(e.ToString(), "v");
}

TEST(SafeArray, EmptyArrayAndRedim) {
    hv::SafeArray a(VT_I4, 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.LowerBound(), 0);
    // With no elements the upper bound falls one below the lower: 0 + 0 - 1 = -1.
    EXPECT_EQ(a.UpperBound(), -1);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a.Get(), &data), S_OK);
    EXPECT_NE(data, nullptr);  // readable like any other array
    SafeArrayUnaccessData(a.Get());

    SAFEARRAYBOUND grow{4, 0};
    ASSERT_EQ(SafeArrayRedim(a.Get(), &grow), S_OK);
    EXPECT_EQ(a.UpperBound(), 3);
    // Starts at -1 so that the 0 read back is known to come from the array: elements added by
    // growing are zeroed.
    LONG v = -1;
    ASSERT_EQ(a.GetAt({3}, &v), S_OK);
    EXPECT_EQ(v, 0);

    hv::SafeArray s(VT_BSTR, 3);
    for (LONG i = 0; i < 3; ++i) s.PutAt({i}, hv::Bstr(std::to_string(i)).Get());
    SAFEARRAYBOUND shrink{1, 0};
    ASSERT_EQ(SafeArrayRedim(s.Get(), &shrink), S_OK);  // frees the texts that went
    BSTR b = nullptr;
    ASSERT_EQ(s.GetAt({0}, &b), S_OK);
    EXPECT_EQ(std::u16string(b), u"0");
    SysFreeString(b);
    // After shrinking to one element only index 0 is left; the old index 1 is refused even though
    // it held a text before.
    EXPECT_EQ(s.GetAt({1}, &b), DISP_E_BADINDEX);
    // Grown again, the places of the texts that went read as no text.
    SAFEARRAYBOUND regrow{3, 0};
    ASSERT_EQ(SafeArrayRedim(s.Get(), &regrow), S_OK);
    ASSERT_EQ(s.GetAt({2}, &b), S_OK);
    EXPECT_EQ(b, nullptr);
}

// A plain array starts zeroed even where the heap hands back memory an array just filled;
// one made for overwriting zeroes only what owns something, which a destroy then reads.
TEST(SafeArray, ZeroedWhereACallerCanSeeIt) {
    for (int round = 0; round < 2; ++round) {
        SAFEARRAYBOUND b{64, 0};
        SAFEARRAY* a = SafeArrayCreate(VT_I4, 1, &b);
        ASSERT_NE(a, nullptr);
        auto* data = static_cast<LONG*>(a->pvData);
        for (LONG i = 0; i < 64; ++i) ASSERT_EQ(data[i], 0) << "round " << round << " at " << i;
        for (LONG i = 0; i < 64; ++i) data[i] = -1;
        ASSERT_EQ(SafeArrayDestroy(a), S_OK);
    }
    // These types hold pointers that a destroy would release, so they must start out null even in
    // an array made for overwriting. The byte count uses cbElements because a VARIANT is larger
    // than a pointer.
    for (const VARTYPE vt : {VT_BSTR, VT_VARIANT, VT_UNKNOWN}) {
        SAFEARRAYBOUND b{8, 0};
        SAFEARRAY* a = hv::SafeArrayCreateForOverwrite(vt, 1, &b);
        ASSERT_NE(a, nullptr);
        const auto* bytes = static_cast<const unsigned char*>(a->pvData);
        for (size_t i = 0; i < 8 * a->cbElements; ++i) ASSERT_EQ(bytes[i], 0) << vt;
        EXPECT_EQ(SafeArrayDestroy(a), S_OK);
    }
    // A copy gives every plain value over, the last one as well.
    hv::SafeArray from(VT_UI1, 1000);
    // The pattern wraps at 256 and the last element is not zero: 999 * 7 = 6993, which leaves 81
    // in a byte. A copy that stopped short would therefore differ at the end.
    for (LONG i = 0; i < 1000; ++i) ASSERT_EQ(from.SetElement(i, BYTE(i * 7)), S_OK);
    hv::SafeArray copy(from);
    ASSERT_TRUE(copy);
    EXPECT_EQ(std::memcmp(copy.Get()->pvData, from.Get()->pvData, 1000), 0);
}

TEST(SafeArray, RefusesWhatItCannotHold) {
    SAFEARRAYBOUND b{1, 0};
    EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &b), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &b), nullptr);
    // 2^31 times 2^31 is 2^62 elements, and multiplied by the size of a VARIANT that no longer
    // fits in 64 bits. In 32 bits the element count alone would wrap to 0 and pass for an empty
    // array, so the size must be checked while it is multiplied.
    SAFEARRAYBOUND huge[2] = {{0x80000000u, 0}, {0x80000000u, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 2, huge), nullptr);
    // Destroying null counts as success, while reading an element from null is an invalid
    // argument.
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
    LONG ix = 0, v = 0;
    EXPECT_EQ(SafeArrayGetElement(nullptr, &ix, &v), E_INVALIDARG);
}

// Typed one-dimensional access counts from the lower bound, whatever it is, and gives
// elements of a plain type as Variants of that type.
TEST(SafeArray, OneDimensionTypedAccess) {
    const std::vector<hv::Bstr> texts{hv::Bstr("a"), hv::Bstr("bc")};
    hv::SafeArray t = hv::SafeArray::Vector(VT_BSTR, texts);
    ASSERT_TRUE(t);
    std::vector<hv::Variant> got;
    ASSERT_EQ(hv::SafeArray::Variants(t.Get(), &got), S_OK);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].Type(), VT_BSTR);
    EXPECT_EQ(got[1].ToString(), "bc");

    hv::SafeArray a(VT_I2, 3, 5);  // indexes 5, 6, 7
    // Offsets 0 to 2 land on indexes 5 to 7, so index 7 reads back 102.
    for (LONG i = 0; i < 3; ++i) ASSERT_EQ(a.SetElement(i, SHORT(100 + i)), S_OK);
    SHORT s = 0;
    ASSERT_EQ(a.GetAt({7}, &s), S_OK);
    EXPECT_EQ(s, 102);
    hv::Variant e;
    ASSERT_EQ(a.VariantAt(1, &e), S_OK);
    EXPECT_EQ(e.Type(), VT_I2);
    // Offset 1 is index 6, which holds 101, and the Variant keeps the element's type VT_I2 without
    // widening it.
    EXPECT_EQ(e.ToLong(), 101);
    // Offsets run from 0 to 2 here, so 3 and -1 are both refused whatever the array's own indexes
    // are.
    EXPECT_EQ(a.VariantAt(3, &e), DISP_E_BADINDEX);
    EXPECT_EQ(a.Element(-1, &s), DISP_E_BADINDEX);

    const std::vector<hv::Variant> mixed{hv::Variant(LONG(7)), hv::Variant("x")};
    hv::SafeArray v = hv::SafeArray::Vector(VT_VARIANT, mixed);
    // A plain VARIANT is used because it only borrows the array: v still owns it, so holder is not
    // cleared.
    VARIANT holder;
    VariantInit(&holder);
    holder.vt = VT_ARRAY | VT_VARIANT | VT_BYREF;
    SAFEARRAY* raw = v.Get();
    // By reference the VARIANT holds a pointer to the array pointer, and Of has to follow that
    // extra step.
    holder.pparray = &raw;
    EXPECT_EQ(hv::SafeArray::Of(holder), v.Get());
    ASSERT_EQ(hv::SafeArray::VariantAt(hv::SafeArray::Of(holder), 1, &e), S_OK);
    EXPECT_EQ(e.ToString(), "x");
    VARIANT plain;
    VariantInit(&plain);
    // A value that holds no array gives null. VariantAt turns a null array into E_INVALIDARG, as
    // checked below, so the two can be chained without a test in between.
    EXPECT_EQ(hv::SafeArray::Of(plain), nullptr);

    SAFEARRAYBOUND b[2] = {{2, 0}, {2, 0}};
    hv::SafeArray two(VT_I4, 2, b);
    // A single offset has no defined meaning across two dimensions, so the typed access refuses
    // the array.
    EXPECT_EQ(two.VariantAt(0, &e), E_INVALIDARG);
    EXPECT_EQ(hv::SafeArray::VariantAt(nullptr, 0, &e), E_INVALIDARG);
}

}  // namespace
