/*
 * Checks item definitions and channel items directly, mostly with no channel or server around
 * them. A definition built by MakeDef goes into Init, values reach the item through UpdateValue or
 * a completed write, and GetState reads back what the item holds. The write tests keep one order:
 * SetWriteRequest takes a token and a reference, CompleteWrite stores the result, ClearWriteToken
 * sets the token back to 0, and the test itself releases the write's reference. Items that accept
 * a write are therefore made on the heap, while the others can live on the stack.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

#include "platform/com/comptr.h"
#include "platform/win/codepage.h"
#include "servers/framework/tests/core_fixtures.h"

using namespace fwcore;
using hv::Variant;

// Each row gives the class, access and kind of a source and the three answers expected from the
// definition. In these rows the rights repeat the access value, class 1 gives direction 1 while
// classes 2 and 3 give 2, and the kind comes back as it is except for 12, which becomes register
// kind 0.
TEST(ItemDef, FlagsFromTheDefinition) {
    struct Case {
        LONG sourceClass, access, kind;
        LONG rights, registerKind, direction;
    };
    const Case cases[] = {
        {1, 3, 2, 3, 2, 1}, {2, 1, 1, 1, 1, 2}, {1, 2, 3, 2, 3, 1},  {2, 1, 4, 1, 4, 2},
        {2, 1, 7, 1, 7, 2}, {2, 1, 9, 1, 9, 2}, {2, 1, 12, 1, 0, 2}, {3, 0, 5, 0, 5, 2},
    };
    for (const Case& c : cases) {
        DataSourceDef d = MakeDef(5, VT_I4, c.sourceClass, c.access, c.kind);
        // Set in each row, so that IsSigned staying false shows the two flags are kept apart.
        d.wordSwap = 1;
        CItemDef def;
        ASSERT_TRUE(def.Init(&d));
        EXPECT_EQ(def.GetAccessRights(), c.rights) << c.kind;
        EXPECT_EQ(def.GetRegisterKind(), c.registerKind) << c.kind;
        EXPECT_EQ(def.GetDirection(), c.direction) << c.kind;
        EXPECT_TRUE(def.IsWordSwapped());
        EXPECT_FALSE(def.IsSigned());
    }
    // A null definition is reported through the result, not read.
    CItemDef none;
    EXPECT_FALSE(none.Init(nullptr));
}

// Signed and floating types take their lowest value as the marker and unsigned ones their highest,
// so VT_I2 shows -32768 and VT_UI2 shows 65535.
TEST(DevDef, NewItemsShowTheUnreadMarkerUntilAGoodValue) {
    struct Case {
        VARTYPE vt;
        double marker;
    };
    // The floating markers are -FLT_MAX and -DBL_MAX because FLT_MIN and DBL_MIN are the smallest
    // positive normal numbers, not the lowest values.
    const Case cases[] = {{VT_I2, SHRT_MIN}, {VT_I4, INT_MIN},    {VT_R4, -FLT_MAX},
                          {VT_R8, -DBL_MAX}, {VT_UI2, USHRT_MAX}, {VT_UI4, UINT_MAX}};
    for (const Case& c : cases) {
        CDevDef item;
        const DataSourceDef d = MakeDef(1, c.vt, 2, 1);
        ASSERT_TRUE(item.Init(u"1.1.vrn", 9, nullptr, 0, 1, &d));
        EXPECT_FALSE(item.HasWriteRequest());  // class 2 is read only
        EXPECT_EQ(item.GetWriteResult(), OPC_E_BADRIGHTS);
        CItemState s;
        item.GetState(s);
        // Reading the value as a double lets one comparison serve the six types; a double holds
        // each of these markers exactly.
        Variant asDouble(s.vValue);
        ASSERT_EQ(asDouble.ChangeType(VT_R8), S_OK);
        EXPECT_EQ(asDouble->dblVal, c.marker) << c.vt;
        EXPECT_EQ(s.wQuality, OPC_QUALITY_OUT_OF_SERVICE);
        EXPECT_EQ(item.GetStatus(), kItemStatusNotAnswered);

        // A class 1 item never written has no write pending: its value to write is the
        // marker, its last write did not fail.
        CDevDef writable;
        const DataSourceDef w = MakeDef(1, c.vt, 1, 3);
        ASSERT_TRUE(writable.Init(u"1.1.vrn", 9, nullptr, 0, 1, &w));
        // True although the token is still 0: for this item the call says that it can take a
        // write, not that one is waiting.
        EXPECT_TRUE(writable.HasWriteRequest());
        EXPECT_EQ(writable.GetWriteResult(), S_OK);
        EXPECT_EQ(writable.GetWriteToken(), 0u);
        Variant pending;
        ASSERT_EQ(writable.GetWriteValue(*pending.Put()), S_OK);
        ASSERT_EQ(pending.ChangeType(VT_R8), S_OK);
        EXPECT_EQ(pending->dblVal, c.marker) << c.vt;
        Variant none;
        // The read-only item from above answers with the same code that it gives as its write
        // result.
        EXPECT_EQ(item.GetWriteValue(*none.Put()), OPC_E_BADRIGHTS);
    }
}

TEST(DevDef, UpdateValueTakesOnlyRealChanges) {
    CDevDef item;
    const DataSourceDef d = MakeDef(1, VT_R4);
    item.Init(u"1.1.vrn", 1, nullptr, 0, 1, &d);
    EXPECT_EQ(item.UpdateValue(nullptr, FALSE, nullptr, 0, FALSE), E_INVALIDARG);

    // This is the item's own record, filled in place and handed back to UpdateValue, so the
    // reference serves for the whole test.
    CItemValue& rec = item.GetValueRecord();
    EXPECT_EQ(rec.vValue.vt, VT_R4);
    rec.wQuality = OPC_QUALITY_GOOD;
    rec.vValue.fltVal = 2.5f;
    ASSERT_EQ(item.UpdateValue(&rec, FALSE, nullptr, 0, FALSE), S_OK);
    EXPECT_FALSE(item.GetStateFlags() & CDevDef::stateNeverUpdated);
    EXPECT_EQ(rec.vValue.vt, VT_R4);  // emptied for the next decode, type kept
    EXPECT_EQ(rec.vValue.fltVal, 0.0f);

    CItemState s;
    item.GetState(s);
    EXPECT_EQ(s.vValue.fltVal, 2.5f);
    EXPECT_EQ(s.wQuality, OPC_QUALITY_GOOD);

    // A value of another type changes only the quality.
    rec.vValue.vt = VT_I4;
    rec.vValue.lVal = 7;
    // The quality differs from the stored GOOD, which shows that a wrong type drops only the value
    // and not the whole update.
    rec.wQuality = OPC_QUALITY_COMM_FAILURE;
    item.UpdateValue(&rec, FALSE, nullptr, 0, FALSE);
    CItemState s2;
    item.GetState(s2);
    EXPECT_EQ(s2.vValue.vt, VT_R4);
    EXPECT_EQ(s2.vValue.fltVal, 2.5f);
    EXPECT_EQ(s2.wQuality, OPC_QUALITY_COMM_FAILURE);

    // A good value that only the quality-only flag carries does not change the value.
    rec.vValue.vt = VT_R4;
    rec.vValue.fltVal = 9.0f;
    rec.wQuality = OPC_QUALITY_GOOD;
    item.UpdateValue(&rec, FALSE, nullptr, 0, TRUE);
    CItemState s3;
    item.GetState(s3);
    EXPECT_EQ(s3.vValue.fltVal, 2.5f);
    EXPECT_EQ(s3.wQuality, OPC_QUALITY_GOOD);
    // The record is emptied although its 9.0 never reached the item; the unchanged update below
    // leaves it filled.
    EXPECT_EQ(rec.vValue.fltVal, 0.0f);

    // The same good value again leaves everything as it is, the record included.
    rec.vValue.fltVal = 2.5f;
    item.UpdateValue(&rec, FALSE, nullptr, 0, FALSE);
    // An emptied record would read 0.0 here, so the 2.5 still in place is the sign that nothing
    // was done.
    EXPECT_EQ(rec.vValue.fltVal, 2.5f);

    // NaN always differs.
    Variant nan;
    nan->vt = VT_R4;
    nan->fltVal = std::nanf("");
    EXPECT_TRUE(item.ValueDiffers(*nan.Get()));
}

TEST(DevDef, TextValuesCompareByBytes) {
    CDevDef item;
    DataSourceDef d = MakeDef(1, VT_BSTR);
    item.Init(u"1.1.vrn", 1, nullptr, 0, 1, &d);
    Variant a("TANK");
    EXPECT_TRUE(item.ValueDiffers(*a.Get()));  // no text yet
    CItemValue& rec = item.GetValueRecord();
    // VariantCopy gives the record a string of its own, so emptying the record does not free the
    // text that a still holds.
    VariantCopy(&rec.vValue, a.Get());
    rec.wQuality = OPC_QUALITY_GOOD;
    item.UpdateValue(&rec, FALSE, nullptr, 0, FALSE);
    EXPECT_FALSE(item.ValueDiffers(*a.Get()));
    // Same length as TANK, so only the characters can tell them apart.
    Variant b("TANX");
    EXPECT_TRUE(item.ValueDiffers(*b.Get()));
    // Begins with the whole of TANK, so the length has to count as well.
    Variant c("TANKS");
    EXPECT_TRUE(item.ValueDiffers(*c.Get()));
}

TEST(DevDef, WritesAreOneAtATimeAndCompleteIntoTheValue) {
    CDevDef* item = new CDevDef;
    const DataSourceDef d = MakeDef(1, VT_I4, 1, 3);
    ASSERT_TRUE(item->Init(u"1.1.vrn", 1, nullptr, 0, 1, &d));
    // The count starts at 0; this reference is the test's own and makes it 1.
    item->AddRef();
    Variant v(LONG(12));
    EXPECT_EQ(item->SetWriteRequest(0, *v.Get()), S_OK);  // token 0 does nothing
    EXPECT_EQ(item->GetRefCount(), 1);
    ASSERT_EQ(item->SetWriteRequest(3, *v.Get()), S_OK);
    EXPECT_EQ(item->GetRefCount(), 2);  // the pending write holds the item
    // The refused request takes no reference: the two releases at the end bring the count from 2
    // to 0.
    EXPECT_EQ(item->SetWriteRequest(4, *v.Get()), KVR_E_WRITE_PENDING);

    // A failed write stores its result and leaves the value.
    EXPECT_EQ(item->CompleteWrite(3, COMM_ERROR_FATAL, nullptr), S_OK);
    EXPECT_EQ(item->GetWriteResult(), COMM_ERROR_FATAL);
    EXPECT_EQ(item->GetQuality(), OPC_QUALITY_OUT_OF_SERVICE);

    // The same token can be completed again because CompleteWrite leaves it set. On success the
    // pending value itself, 12, becomes the item's value with good quality.
    EXPECT_EQ(item->CompleteWrite(3, S_OK, nullptr), S_OK);
    EXPECT_EQ(item->GetWriteResult(), S_OK);
    CItemState s;
    item->GetState(s);
    EXPECT_EQ(s.vValue.lVal, 12);
    EXPECT_EQ(s.wQuality, OPC_QUALITY_GOOD);

    item->ClearWriteToken(99);  // another token does not clear it
    EXPECT_EQ(item->GetWriteToken(), 3u);
    item->ClearWriteToken(3);
    EXPECT_EQ(item->GetWriteToken(), 0u);
    // Neither CompleteWrite nor ClearWriteToken gave back the write's reference, so it is released
    // here and the test's own after it.
    item->Release();
    EXPECT_EQ(item->Release(), 0);
}

TEST(DevDef, ActivationCountsAndPolledMark) {
    TestApp app;
    auto* ch = new TestChannel;
    app.GetChannels().SetAt(0, ch);
    CDevDef* item = NewItem(ch, "1.4.vrn", 4);
    // SetActive returns whether the item was active before the call, so the first activation
    // answers false and the second true.
    EXPECT_FALSE(item->SetActive(TRUE));
    EXPECT_TRUE(item->SetActive(TRUE));
    EXPECT_EQ(item->GetActivationCount(), 2);
    EXPECT_TRUE(item->SetActive(FALSE));
    EXPECT_EQ(item->GetActivationCount(), 1);
    item->SetActive(FALSE);
    EXPECT_FALSE(item->IsActive());
    item->SetActive(FALSE);  // one too many does not go below zero
    EXPECT_EQ(item->GetActivationCount(), 0);

    // Unlike activation this is a plain mark with no count: one SetPolled(FALSE) clears it, and
    // the result is again the earlier state.
    EXPECT_FALSE(item->SetPolled(TRUE));
    EXPECT_TRUE(item->SetPolled(FALSE));
    EXPECT_FALSE(item->IsPolled());
    item->Release();
}

TEST(DevDef, IdsOfEveryLengthReadBackWhole) {
    // Seven characters are the most kept in place; longer ones have their own memory.
    const std::u16string ids[] = {u"",         u"1.1.5",
                                  u"1.1.50",   u"1.10.50",
                                  u"1.10.505", u"12.100.99.bstr and some more words after it"};
    // The lengths run 0, 5, 6, 7, 8 and then far beyond, so both sides of the limit of seven are
    // read back.
    for (const std::u16string& id : ids) {
        CDevDef item;
        const DataSourceDef d = MakeDef(1, VT_I4, 2, 1);
        ASSERT_TRUE(item.Init(id.c_str(), 1, nullptr, 0, 1, &d));
        EXPECT_EQ(std::u16string(item.GetItemIdWide()), id);
        EXPECT_EQ(std::u16string(item.GetItemIdWideZ()), id);
        EXPECT_EQ(std::string(static_cast<const char*>(item.GetItemId())), hv::FromUtf16(id));
    }
}

namespace {
// Reads lVal without looking at the type, so it fits VT_I4 items only.
struct CountingListener final : CDevDefListener {
    void OnChannelItemChanged(const VARIANT& value, WORD, const FILETIME&) override {
        ++notices;
        last = value.lVal;
    }
    int notices = 0;
    LONG last = 0;
};

// Goes through UpdateValue with a record of its own. The callers pass a new number each time,
// since an equal good value is no change.
void Set(CDevDef& item, LONG value) {
    CItemValue rec;
    rec.wQuality = OPC_QUALITY_GOOD;
    rec.vValue.vt = VT_I4;
    rec.vValue.lVal = value;
    item.UpdateValue(&rec, FALSE, nullptr, 0, FALSE);
}
}  // namespace

TEST(DevDef, ListenersHearEveryChangeWhileRegisteredBesideAWrite) {
    CDevDef* item = new CDevDef;
    const DataSourceDef d = MakeDef(1, VT_I4, 1, 3);
    ASSERT_TRUE(item->Init(u"1.1.vrn", 1, nullptr, 0, 1, &d));
    item->AddRef();
    CountingListener a, b, c;
    item->AddListener(&a);
    Set(*item, 1);
    item->AddListener(&b);
    item->AddListener(&c);
    Set(*item, 2);
    // Listener a was there for both values and b only for the second; the single notice of b also
    // shows that registering sends none.
    EXPECT_EQ(a.notices, 2);
    EXPECT_EQ(b.notices, 1);
    EXPECT_EQ(c.last, 2);

    // The first one leaves, then a write comes while two listen, then one more leaves.
    item->RemoveListener(&a);
    Variant v(LONG(7));
    ASSERT_EQ(item->SetWriteRequest(5, *v.Get()), S_OK);
    // Taking a listener away while write 5 is pending must not lose the write: its 7 still reaches
    // b, and token 5 stays until it is cleared.
    item->RemoveListener(&c);
    ASSERT_EQ(item->CompleteWrite(5, S_OK, nullptr), S_OK);
    EXPECT_EQ(a.notices, 2);
    EXPECT_EQ(b.last, 7);
    EXPECT_EQ(c.last, 2);
    EXPECT_EQ(item->GetWriteToken(), 5u);
    item->ClearWriteToken(5);

    // Down to none and back to one: only the one registered hears.
    item->RemoveListener(&b);
    item->RemoveListener(&b);  // not registered: nothing happens
    item->AddListener(&a);
    Set(*item, 9);
    EXPECT_EQ(a.last, 9);
    EXPECT_EQ(b.last, 7);
    // The two notices are for the values 2 and 7.
    EXPECT_EQ(b.notices, 2);
    item->Release();  // the write's reference
    EXPECT_EQ(item->Release(), 0);
}

TEST(DevDef, ReadOnlyItemWithManyListenersStillRefusesWrites) {
    CDevDef item;
    const DataSourceDef d = MakeDef(1, VT_I4, 2, 1);
    ASSERT_TRUE(item.Init(u"1.1.vrn", 1, nullptr, 0, 1, &d));
    CountingListener a, b;
    item.AddListener(&a);
    item.AddListener(&b);
    Variant v(LONG(7));
    EXPECT_EQ(item.SetWriteRequest(5, *v.Get()), OPC_E_BADRIGHTS);
    EXPECT_EQ(item.GetWriteResult(), OPC_E_BADRIGHTS);
    Variant none;
    EXPECT_EQ(item.GetWriteValue(*none.Put()), OPC_E_BADRIGHTS);
    Set(item, 3);
    EXPECT_EQ(a.last + b.last, 6);
    // The listeners are declared after the item and so are destroyed before it; removing them
    // keeps the item from holding pointers to dead objects.
    item.RemoveListener(&a);
    item.RemoveListener(&b);
}
