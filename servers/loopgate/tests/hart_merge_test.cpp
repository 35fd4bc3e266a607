// Merging items into polled HART queries and taking them out again.
#include "servers/loopgate/hart_merge.h"

#include <gtest/gtest.h>

#include "servers/loopgate/tests/hart_fixtures.h"

using namespace hart_test;

namespace {
std::unique_ptr<CHartQuery> NewQuery(WORD revision = 7) {
    return std::make_unique<CHartQuery>(revision, &Env());
}
}  // namespace

TEST(HartMerge, RegisterWindowCoversTenRegistersFromAMultipleOfTen) {
    Item first = Register(kSourceInp, 23, 4);
    auto q = NewQuery();
    ASSERT_TRUE(q->CreateRegisterWindow(first, 1, kDeviceId, kMfr, kDevType, FALSE, 5));
    EXPECT_EQ(q->GetFunctionCode(), 134);
    EXPECT_EQ(q->GetStartRegister(), 20);
    const Bytes f = Sent(*q);
    EXPECT_EQ(f.size(), 11u);
    EXPECT_EQ(Bytes(f.begin() + 6, f.end() - 1), (Bytes{134, 2, 0, 20}));

    Item fits = Register(kSourceInp, 28, 4);
    Item past = Register(kSourceInp, 29, 4);
    Item holding = Register(kSourceDb, 24, 2);
    Item slower = Register(kSourceInp, 25, 2, 5000);
    EXPECT_TRUE(q->MatchRegisterWindow(fits, 2));
    EXPECT_FALSE(q->MatchRegisterWindow(past, 3));
    EXPECT_FALSE(q->MatchRegisterWindow(holding, 4));
    EXPECT_FALSE(q->MatchRegisterWindow(slower, 5));
    EXPECT_EQ(q->GetItemCount(), 2u);

    // Holding registers of class 1 go into a command 133 window.
    auto h = NewQuery();
    ASSERT_TRUE(h->CreateRegisterWindow(holding, 4, kDeviceId, kMfr, kDevType, FALSE, 5));
    EXPECT_EQ(h->GetFunctionCode(), 133);

    // A device type the driver list does not know is never merged.
    ItemSpec s;
    s.number = 21;
    s.typeIndex = 9;
    Item unknown = MakeItem(s);
    auto u = NewQuery();
    ASSERT_TRUE(u->CreateRegisterWindow(unknown, 6, kDeviceId, kMfr, kDevType, FALSE, 5));
    s.number = 22;
    Item other = MakeItem(s);
    EXPECT_FALSE(u->MatchRegisterWindow(other, 7));

    BOOL empty = FALSE;
    EXPECT_TRUE(q->RemoveRegisterWindowItem(first, &empty));
    EXPECT_FALSE(empty);
    EXPECT_EQ(q->GetStartRegister(), 20);
    EXPECT_TRUE(q->RemoveRegisterWindowItem(fits, &empty));
    EXPECT_TRUE(empty);
}

// The register kind picks the bank whatever the item's direction, so that a read-only
// holding register is read from the holding registers and the later items of its bank join.
TEST(HartMerge, TheRegisterKindPicksTheBankOfANewQuery) {
    struct Case {
        LONG kind;
        LONG sourceClass;
        LONG window, read;
    };
    const Case cases[] = {
        {kSourceDb, kSourceClassFast, 133, 201},
        {kSourceDb, kSourceClassSlow, 133, 201},
        {kSourceInp, kSourceClassSlow, 134, 200},
        {kSourceInp, kSourceClassFast, 134, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " class " << c.sourceClass);
        ItemSpec s;
        s.kind = c.kind;
        s.sourceClass = c.sourceClass;
        s.number = 41;
        Item first = MakeItem(s);
        s.number = 42;
        s.sourceClass = c.kind == kSourceDb ? kSourceClassSlow : kSourceClassFast;
        Item next = MakeItem(s);
        auto w = NewQuery();
        ASSERT_TRUE(w->CreateRegisterWindow(first, 1, kDeviceId, kMfr, kDevType, FALSE, 5));
        EXPECT_EQ(w->GetFunctionCode(), c.window);
        EXPECT_TRUE(w->MatchRegisterWindow(next, 2));
        auto r = NewQuery();
        ASSERT_TRUE(r->CreateRegisterRead(first, 1, kDeviceId, kMfr, kDevType, FALSE, 5));
        EXPECT_EQ(r->GetFunctionCode(), c.read);
        EXPECT_TRUE(r->MatchRegisterRead(next, 2, 30));
    }
}

TEST(HartMerge, RegisterReadGrowsWithinQueryLengthAndShrinksOnRemoval) {
    Item a = Register(kSourceInp, 100, 2);
    auto q = NewQuery();
    ASSERT_TRUE(q->CreateRegisterRead(a, 1, kDeviceId, kMfr, kDevType, FALSE, 5));
    EXPECT_EQ(q->GetFunctionCode(), 200);
    EXPECT_EQ(q->GetCount(), 1);
    EXPECT_EQ(q->GetStopRegister(), 101);

    Item b = Register(kSourceInp, 101, 2);
    ASSERT_TRUE(q->MatchRegisterRead(b, 2, 30));
    EXPECT_EQ(q->GetCount(), 2);
    EXPECT_EQ(q->GetStopRegister(), 101);

    Item edge = Register(kSourceInp, 129, 2);
    Item beyond = Register(kSourceInp, 129, 4);  // last register 130
    EXPECT_FALSE(q->MatchRegisterRead(beyond, 3, 30));
    ASSERT_TRUE(q->MatchRegisterRead(edge, 4, 30));
    EXPECT_EQ(q->GetCount(), 30);
    const Bytes f = Sent(*q);
    EXPECT_EQ(Bytes(f.begin() + 6, f.begin() + 12), (Bytes{200, 4, 0, 100, 0, 30}));
    EXPECT_EQ(q->GetExpectedByteCount(), 66);

    // An item below the start that reaches past the end still gets all its registers read.
    Item low = Register(kSourceInp, 98, 2);
    ASSERT_TRUE(q->MatchRegisterRead(low, 5, 40));
    EXPECT_EQ(q->GetStartRegister(), 98);
    EXPECT_EQ(q->GetCount(), 32);

    BOOL empty = FALSE;
    EXPECT_TRUE(q->RemoveRegisterReadItem(edge, &empty));
    EXPECT_EQ(q->GetStartRegister(), 98);
    EXPECT_EQ(q->GetStopRegister(), 101);
    EXPECT_EQ(q->GetCount(), 4);
    EXPECT_FALSE(q->RemoveRegisterReadItem(edge, &empty));

    // A read never asks for more registers than one answer's byte count can carry.
    Item start = Register(kSourceInp, 0, 2);
    auto big = NewQuery();
    ASSERT_TRUE(big->CreateRegisterRead(start, 9, kDeviceId, kMfr, kDevType, FALSE, 5));
    Item far = Register(kSourceInp, 200, 2);
    EXPECT_FALSE(big->MatchRegisterRead(far, 10, 1000));
}

TEST(HartMerge, Command3CountsValueItemsUpToFourVariables) {
    Item v1 = Variable(kSourceCmd3, 1, kHartSubValue);
    auto q = NewQuery(5);
    ASSERT_TRUE(q->CreateCmd3(v1, 1, kDeviceId, kMfr, kDevType, 5));
    EXPECT_EQ(q->GetExpectedByteCount(), 11);
    Item units = Variable(kSourceCmd3, 1, kHartSubUnits, VT_UI2);
    ASSERT_TRUE(q->MatchCmd3(units, 2));
    EXPECT_EQ(q->GetExpectedByteCount(), 11);
    std::vector<Item> more;
    for (LONG v = 2; v <= 5; ++v) {
        more.push_back(Variable(kSourceCmd3, v, kHartSubValue));
        ASSERT_TRUE(q->MatchCmd3(more.back(), 10 + DWORD(v)));
    }
    EXPECT_EQ(q->GetExpectedByteCount(), 26);
    EXPECT_EQ(q->GetCount(), 6);
    EXPECT_EQ(Sent(*q).size(), 9u);

    // Command 3 needs revision 5.
    auto old = NewQuery(4);
    EXPECT_FALSE(old->CreateCmd3(v1, 1, kDeviceId, kMfr, kDevType, 5));
}

TEST(HartMerge, Command33SlotsFillAndFreeWithoutShorteningTheRequest) {
    auto q = NewQuery();
    std::vector<Item> values;
    for (LONG v = 0; v < 4; ++v) values.push_back(Variable(kSourceCmd33, 10 + v, kHartSubValue));
    ASSERT_TRUE(q->CreateCmd33(values[0], 1, kDeviceId, kMfr, kDevType, 5));
    for (int i = 1; i < 4; ++i) ASSERT_TRUE(q->MatchCmd33(values[size_t(i)], DWORD(i + 1)));
    Item fifth = Variable(kSourceCmd33, 20, kHartSubValue);
    EXPECT_FALSE(q->MatchCmd33(fifth, 9));
    Bytes f = Sent(*q);
    EXPECT_EQ(Bytes(f.begin() + 6, f.end() - 1), (Bytes{33, 4, 10, 11, 12, 13}));
    EXPECT_EQ(q->GetExpectedByteCount(), 26);

    // The units of variable 12 share its slot; taking the value out keeps the slot for them.
    Item units = Variable(kSourceCmd33, 12, kHartSubUnits, VT_UI2);
    ASSERT_TRUE(q->MatchCmd33(units, 7));
    BOOL empty = FALSE;
    ASSERT_TRUE(q->RemoveCmd33Item(values[2], &empty));
    EXPECT_EQ(Sent(*q)[10], 12);
    ASSERT_TRUE(q->RemoveCmd33Item(units, &empty));
    f = Sent(*q);
    EXPECT_EQ(f.size(), 13u);
    EXPECT_EQ(f[10], kHartUnusedSlot);
    // The freed slot serves the next variable.
    EXPECT_TRUE(q->MatchCmd33(fifth, 9));
    EXPECT_EQ(Sent(*q)[10], 20);
}

TEST(HartMerge, Command9FramesEverySlotItAsksFor) {
    // A first item that shows only a variable's units still makes a well-formed request and
    // an expected answer of one slot.
    Item units = Variable(kSourceCmd9, 3, kHartSubUnits, VT_UI2);
    auto q = NewQuery();
    ASSERT_TRUE(q->CreateCmd9(units, 1, kDeviceId, kMfr, kDevType, 5));
    Bytes f = Sent(*q);
    EXPECT_EQ(Bytes(f.begin() + 6, f.end() - 1), (Bytes{9, 1, 3}));
    EXPECT_EQ(q->GetExpectedByteCount(), 15);

    Item value = Variable(kSourceCmd9, 3, kHartSubValue);
    ASSERT_TRUE(q->MatchCmd9(value, 2));
    EXPECT_EQ(Sent(*q).size(), 10u);
    Item second = Variable(kSourceCmd9, 7, kHartSubValue);
    ASSERT_TRUE(q->MatchCmd9(second, 3));
    f = Sent(*q);
    EXPECT_EQ(Bytes(f.begin() + 6, f.end() - 1), (Bytes{9, 2, 3, 7}));
    EXPECT_EQ(q->GetExpectedByteCount(), 23);

    // Command 9 needs revision 7.
    auto older = NewQuery(6);
    EXPECT_FALSE(older->CreateCmd9(value, 1, kDeviceId, kMfr, kDevType, 5));
}

TEST(HartMerge, ItemsOfAnotherDeviceOrPeriodStayOut) {
    Item a = Variable(kSourceCmd3, 1, kHartSubValue);
    auto q = NewQuery();
    ASSERT_TRUE(q->CreateCmd3(a, 1, kDeviceId, kMfr, kDevType, 5));
    ItemSpec s;
    s.kind = kSourceCmd3;
    s.number = 2;
    s.sub = kHartSubValue;
    s.vt = VT_R4;
    s.address = kAddress + 1;
    Item otherDevice = MakeItem(s);
    s.address = kAddress;
    s.period = 2000;
    Item otherPeriod = MakeItem(s);
    EXPECT_FALSE(q->MatchCmd3(otherDevice, 2));
    EXPECT_FALSE(q->MatchCmd3(otherPeriod, 3));
    EXPECT_FALSE(q->MatchCmd9(a, 4));
}

TEST(HartMerge, RemovingTheLastItemEmptiesEveryKind) {
    struct Case {
        const char* what;
        Item item;
        std::function<BOOL(CHartQuery&, CDevDef*)> create;
        std::function<BOOL(CHartQuery&, CDevDef*, BOOL*)> remove;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"window", Register(kSourceInp, 3, 2),
         [](CHartQuery& q, CDevDef* i) {
             return q.CreateRegisterWindow(i, 1, kDeviceId, kMfr, kDevType, 0, 5);
         },
         [](CHartQuery& q, CDevDef* i, BOOL* e) { return q.RemoveRegisterWindowItem(i, e); }});
    cases.push_back(
        {"read", Register(kSourceInp, 3, 2),
         [](CHartQuery& q, CDevDef* i) {
             return q.CreateRegisterRead(i, 1, kDeviceId, kMfr, kDevType, 0, 5);
         },
         [](CHartQuery& q, CDevDef* i, BOOL* e) { return q.RemoveRegisterReadItem(i, e); }});
    cases.push_back(
        {"cmd3", Variable(kSourceCmd3, 1, kHartSubValue),
         [](CHartQuery& q, CDevDef* i) { return q.CreateCmd3(i, 1, kDeviceId, kMfr, kDevType, 5); },
         [](CHartQuery& q, CDevDef* i, BOOL* e) { return q.RemoveCmd3Item(i, e); }});
    cases.push_back(
        {"cmd9", Variable(kSourceCmd9, 1, kHartSubValue),
         [](CHartQuery& q, CDevDef* i) { return q.CreateCmd9(i, 1, kDeviceId, kMfr, kDevType, 5); },
         [](CHartQuery& q, CDevDef* i, BOOL* e) { return q.RemoveCmd9Item(i, e); }});
    cases.push_back({"cmd33", Variable(kSourceCmd33, 1, kHartSubValue),
                     [](CHartQuery& q, CDevDef* i) {
                         return q.CreateCmd33(i, 1, kDeviceId, kMfr, kDevType, 5);
                     },
                     [](CHartQuery& q, CDevDef* i, BOOL* e) { return q.RemoveCmd33Item(i, e); }});
    cases.push_back({"cmd48", Variable(kSourceCmd48, 2, 0, VT_UI4),
                     [](CHartQuery& q, CDevDef* i) {
                         return q.CreateCmd48(i, 1, kDeviceId, kMfr, kDevType, 5);
                     },
                     [](CHartQuery& q, CDevDef* i, BOOL* e) { return q.RemoveCmd48Item(i, e); }});
    cases.push_back({"ids", Variable(kSourceIds, 0, 0, VT_UI4),
                     [](CHartQuery& q, CDevDef* i) {
                         return q.CreateIds(i, 1, kDeviceId, kMfr, kDevType, FALSE);
                     },
                     [](CHartQuery& q, CDevDef* i, BOOL* e) { return q.RemoveIdsItem(i, e); }});
    for (Case& c : cases) {
        CHartQuery q(7, &Env());
        ASSERT_TRUE(c.create(q, c.item)) << c.what;
        EXPECT_EQ(c.item->GetRefCount(), 2) << c.what;
        BOOL empty = FALSE;
        EXPECT_TRUE(c.remove(q, c.item, &empty)) << c.what;
        EXPECT_TRUE(empty) << c.what;
        EXPECT_EQ(c.item->GetRefCount(), 1) << c.what;
    }
}
