/*
 * Checks CVariantHelper's conversion of a variant in place and its helpers for creating, counting
 * and filling arrays. The conversion tests look at the variant after a refusal as well as after a
 * success, and the array tests read elements back through the SafeArray API.
 */
#include "servers/framework/variant_helper.h"

#include <gtest/gtest.h>

#include "platform/com/comptr.h"

namespace {

TEST(VariantHelperChangeType, ConvertsOnlyToTheThreeNumberTypes) {
    CVariantHelper h;
    hv::Variant text("12");
    EXPECT_EQ(h.ChangeType(VT_BSTR, *text.Get()), DISP_E_BADVARTYPE);
    // A refused conversion must leave the value as it was.
    EXPECT_EQ(text.Type(), VT_BSTR);
    EXPECT_EQ(h.ChangeType(VT_R8, *text.Get()), DISP_E_BADVARTYPE);

    EXPECT_EQ(h.ChangeType(VT_I4, *text.Get()), S_OK);
    ASSERT_EQ(text.Type(), VT_I4);
    EXPECT_EQ(text->lVal, 12);

    hv::Variant letters("abc");
    EXPECT_LT(h.ChangeType(VT_I2, *letters.Get()), 0);
    EXPECT_EQ(letters.Type(), VT_BSTR);
    EXPECT_EQ(letters.ToString(), "abc");

    // 100000 is above 32767, the largest 16-bit value.
    hv::Variant big(LONG{100000});
    EXPECT_EQ(h.ChangeType(VT_I2, *big.Get()), DISP_E_OVERFLOW);
    EXPECT_EQ(big->lVal, 100000);

    hv::Variant real(2.5);
    EXPECT_EQ(h.ChangeType(VT_R4, *real.Get()), S_OK);
    EXPECT_EQ(real.Type(), VT_R4);
    EXPECT_FLOAT_EQ(real->fltVal, 2.5f);
}

TEST(VariantHelperArrays, CreateCountAndPut) {
    CVariantHelper h;
    hv::Variant empty;
    ASSERT_EQ(h.CreateArray(*empty.Get(), 0, VT_I4), 0);
    EXPECT_EQ(empty.Type(), VT_ARRAY | VT_I4);
    // Starting from 7 shows that the call itself writes the 0.
    LONG count = 7;
    EXPECT_EQ(h.GetArrayCount(*empty.Get(), count), 1);  // upper bound below lower bound
    EXPECT_EQ(count, 0);

    hv::Variant plain(LONG{5});
    count = 7;
    EXPECT_EQ(h.GetArrayCount(*plain.Get(), count), 1);
    EXPECT_EQ(count, 0);

    hv::Variant arr;
    ASSERT_EQ(h.CreateArray(*arr.Get(), 3, VT_I4), 0);
    EXPECT_EQ(h.GetArrayCount(*arr.Get(), count), 0);
    EXPECT_EQ(count, 3);

    // The value's data bytes count, whatever its own tag says.
    VARIANT v;
    VariantInit(&v);
    // The tag says float but the bytes hold the integer 42; converting by the tag would store
    // something else.
    v.vt = VT_R4;
    v.lVal = 42;
    EXPECT_EQ(h.PutArrayElement(*arr.Get(), 2, v), S_OK);
    LONG idx[1] = {2};
    LONG out = 0;
    ASSERT_EQ(SafeArrayGetElement(arr->parray, idx, &out), S_OK);
    EXPECT_EQ(out, 42);
    EXPECT_EQ(h.PutArrayElement(*arr.Get(), 3, v), DISP_E_BADINDEX);

    hv::Variant shorts;
    ASSERT_EQ(h.CreateArray(*shorts.Get(), 1, VT_I2), 0);
    // The tag is still VT_R4; the array's element type decides that the two bytes of iVal are
    // stored.
    v.iVal = -3;
    EXPECT_EQ(h.PutArrayElement(*shorts.Get(), 0, v), S_OK);
    SHORT s = 0;
    idx[0] = 0;
    ASSERT_EQ(SafeArrayGetElement(shorts->parray, idx, &s), S_OK);
    EXPECT_EQ(s, -3);

    hv::Variant names;
    ASSERT_EQ(h.CreateArray(*names.Get(), 1, VT_BSTR), 0);
    // Text arrays are refused with 1, while a value that is no array gives 0.
    EXPECT_EQ(h.PutArrayElement(*names.Get(), 0, v), 1);
    EXPECT_EQ(h.PutArrayElement(*plain.Get(), 0, v), 0);  // no array: nothing to do
}

}  // namespace
