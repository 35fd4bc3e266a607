// The Modbus query: request frames byte by byte, block merging within the driver's limits,
// reply checks and evaluations, and the value codec.
#include "servers/busgate/modbus_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "platform/win/time.h"
#include "servers/busgate/tests/modbus_fixtures.h"
#include "servers/framework/transaction.h"

using namespace modbus_test;

namespace {

// Copies the frame as the builder left it, CRC included. Unlike Sent it does not build the
// request, so the changed flag stays as it was.
Bytes RequestOf(CModbusQuery& q) {
    return Bytes(q.GetRequestData(), q.GetRequestData() + q.GetQueryLength());
}

WORD QualityOf(CDevDef* item) {
    return item->GetValueRecord().wQuality;
}

}  // namespace

// ---- frames ----

TEST(ModbusFrames, CrcMatchesTheWellKnownReadFrame) {
    const BYTE frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
    // The value is compared as a number; on the line its low byte 0xC5 would go first.
    EXPECT_EQ(CModbusQuery::ModbusCrc16(frame, 6), 0xCDC5);
    // With no bytes, or a null pointer whatever the length, the result is the start value 0xFFFF.
    EXPECT_EQ(CModbusQuery::ModbusCrc16(frame, 0), 0xFFFF);
    EXPECT_EQ(CModbusQuery::ModbusCrc16(nullptr, 5), 0xFFFF);
}

TEST(ModbusFrames, EveryBuilderWritesItsFrameWithCrc) {
    Item discrete = Discrete(0x11);
    Item input = Input(100, VT_R4, 14);
    hv::Variant f;
    f->vt = VT_R4;
    f->fltVal = 1.5f;
    Item writable = Writable(200, *f.Get(), VT_R4, 14, 0, 0x5A5A);
    const BYTE data[] = {0xAA, 0xBB, 0xCC, 0xDD};
    Bytes protocolSwitch = {0x3C, 4, 0x1C, 0,  0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 8,    0xFD, 0xE8,
                            0,    6, 0,    15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2C, 0x29};
    Bytes deviceCommand = {7, 0x10, 0x60, 0, 0, 0x10, 0x20};
    // The byte count 0x20 announces 32 data bytes: 28 zeros here and the first four of the loop
    // below. The loop's last two bytes are the CRC.
    deviceCommand.resize(7 + 28, 0);
    for (BYTE b : {0x00, 0x53, 0x00, 0x01, 0x4F, 0x41}) deviceCommand.push_back(b);

    struct Case {
        const char* name;
        std::function<BOOL(CModbusQuery&)> build;
        Bytes frame;
        // Length of the normal reply with its CRC, for example 5 + 4 = 9 for a read of two
        // registers. It is 0 where no reply is awaited, as with address 0.
        DWORD expected;
        LONG logClass;
    } cases[] = {
        {"bit read",
         [&](CModbusQuery& q) { return q.InitBitRead(discrete); },
         {7, 2, 0, 0x11, 0, 1, 0xE9, 0xA9},
         6,
         1},
        {"register read",
         [&](CModbusQuery& q) { return q.InitRegisterRead(input); },
         {7, 4, 0, 0x64, 0, 2, 0x30, 0x72},
         9,
         1},
        {"write single",
         [](CModbusQuery& q) { return q.InitWriteSingle(7, 0x10, 0x1234, 22); },
         {7, 6, 0, 0x10, 0x12, 0x34, 0x85, 0x1E},
         8,
         12},
        {"diagnostics",
         [](CModbusQuery& q) { return q.InitDiagnostics(255, 0, 0); },
         {0xFF, 8, 0, 0, 0, 0, 0xF5, 0xD5},
         8,
         6},
        {"program start",
         [](CModbusQuery& q) { return q.InitProgramCommand(7, 1, 0, nullptr); },
         {7, 0x0D, 1, 1, 0x50, 0xC3},
         7,
         7},
        {"program stop",
         [](CModbusQuery& q) { return q.InitProgramCommand(7, 2, 0, nullptr); },
         {7, 0x0D, 1, 2, 0x10, 0xC2},
         7,
         8},
        {"program block",
         [&](CModbusQuery& q) { return q.InitProgramCommand(7, 4, 4, data); },
         {7, 0x0D, 7, 4, 1, 0, 0xAA, 0xBB, 0xCC, 0xDD, 0x58, 0x1E},
         7,
         9},
        {"program poll",
         [](CModbusQuery& q) { return q.InitProgramPoll(7); },
         {7, 0x0E, 0x82, 0x44},
         7,
         3},
        {"block write",
         [&](CModbusQuery& q) { return q.InitBlockWrite(writable); },
         {7, 0x10, 0, 0xC8, 0, 2, 4, 0x3F, 0xC0, 0, 0, 0xEC, 0xF9},
         8,
         2},
        {"report slave id",
         [](CModbusQuery& q) { return q.InitReportSlaveId(7, 22); },
         {7, 0x11, 0xC3, 0x8C},
         15,
         11},
        {"address by id",
         [](CModbusQuery& q) { return q.InitAddressChangeById(0, 0x1234, 9); },
         {0, 0x41, 0x12, 0x34, 9, 0x46, 0xFF},
         0,
         14},
        {"address by serial",
         [](CModbusQuery& q) { return q.InitAddressChangeBySerial(0, 0x100, 0xABCDEF, 9); },
         {0, 0x48, 1, 0, 0xCD, 0xEF, 0, 0xAB, 9, 0xB9, 0x94},
         0,
         14},
        {"protocol switch", [](CModbusQuery& q) { return q.InitProtocolSwitch(60, 15); },
         protocolSwitch, 0, 0},
        {"device command", [](CModbusQuery& q) { return q.InitDeviceCommand(7, 3, 0); },
         deviceCommand, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh query for each case, because a builder can leave state from an earlier call in
        // place, such as the log class.
        CModbusQuery q;
        ASSERT_TRUE(c.build(q));
        // The CRC is there at once, before the channel builds the request.
        EXPECT_EQ(RequestOf(q), c.frame);
        EXPECT_EQ(q.GetExpectedLength(), c.expected);
        EXPECT_EQ(q.GetLogClass(), c.logClass);
        EXPECT_EQ(q.GetLogFunction(), LONG(c.frame[1]));
        EXPECT_TRUE(q.IsChanged());
        // 138 is the status of a query that has been built but not yet evaluated.
        EXPECT_EQ(q.GetStatus(TRUE), 138);
        // Sent builds the request as the channel would, which clears the changed flag without
        // altering a byte of the frame.
        EXPECT_EQ(Sent(q), c.frame);
        EXPECT_FALSE(q.IsChanged());
    }
}

TEST(ModbusFrames, BuilderDetails) {
    CModbusQuery q;
    // The last argument influences the log class: 27 gives 13, where 22 gave 12 in the table
    // above.
    ASSERT_TRUE(q.InitWriteSingle(7, 0, 0, 27));
    EXPECT_EQ(q.GetLogClass(), 13);  // the session close
    // Only the low byte of the sub-function reaches the frame, so 0x0101 goes out as 00 01. The
    // data is a signed 16-bit value, high byte first: -2 becomes FF FE.
    ASSERT_TRUE(q.InitDiagnostics(7, 0x0101, -2));
    EXPECT_EQ(RequestOf(q)[3], 0x01);
    EXPECT_EQ(RequestOf(q)[2], 0x00);
    EXPECT_EQ(RequestOf(q)[4], 0xFF);
    EXPECT_EQ(RequestOf(q)[5], 0xFE);
    EXPECT_EQ(q.GetLogClass(), 13);  // an unknown sub-function keeps the class
    ASSERT_TRUE(q.InitDiagnostics(7, 1, 0));
    EXPECT_EQ(q.GetLogClass(), 10);
    // The same command sent to address 5 instead of 0 is no broadcast, so a reply of 5 bytes is
    // expected.
    ASSERT_TRUE(q.InitAddressChangeById(5, 1, 2));
    EXPECT_FALSE(q.IsBroadcast());
    EXPECT_EQ(q.GetExpectedLength(), 5u);
    ASSERT_TRUE(q.InitProtocolSwitch(60, 16));
    EXPECT_TRUE(q.IsBroadcast());
    EXPECT_EQ(RequestOf(q)[20], 16);
    // Each accepted command number with the letter it puts into the frame; 5 and 6 share one
    // letter.
    const BYTE letters[][2] = {{3, 'S'}, {4, 'F'}, {5, 'U'}, {6, 'U'}, {8, 'T'}, {9, 'W'}};
    for (const auto& l : letters) {
        ASSERT_TRUE(q.InitDeviceCommand(7, l[0], 2));
        const Bytes f = RequestOf(q);
        // The start register is derived from the third argument: (2 + 1536) * 16 = 24608, sent as
        // 0x60 0x20.
        EXPECT_EQ((f[2] << 8) | f[3], (2 + 1536) * 16);
        EXPECT_EQ(f[36], l[1]);
    }
    Item write = WritableWord(3, 0xBEEF);
    ASSERT_TRUE(q.InitBlockWrite(write));
    // An item made without a write enable value reports -1, which differs from the 0x5A5A given to
    // the writable item in the frame table.
    EXPECT_EQ(q.GetWriteEnableValue(), -1);
    EXPECT_EQ(q.GetRequestLength(), 11u);
}

TEST(ModbusFrames, UnusableArgumentsAreRefused) {
    Item holding = Holding(1);
    Item discrete = Discrete(1);
    Item unwritable = Holding(2);
    ItemSpec far;
    // The value would take registers 65535 and 65536, and the second does not fit a 16-bit
    // register number.
    far.number = 0xFFFF;
    far.vt = VT_UI4;
    Item beyond = MakeItem(far);
    const BYTE data[300] = {};
    CModbusQuery q;
    EXPECT_FALSE(q.InitBitRead(nullptr));
    EXPECT_FALSE(q.InitBitRead(holding));
    EXPECT_FALSE(q.InitRegisterRead(discrete));
    EXPECT_FALSE(q.InitRegisterRead(beyond));  // its second register would be 65536
    EXPECT_FALSE(q.InitBlockWrite(unwritable));
    EXPECT_FALSE(q.InitProgramCommand(7, 3, 0, nullptr));
    EXPECT_FALSE(q.InitProgramCommand(7, 4, 4, nullptr));
    // The length byte counts three bytes besides the data, as 4 data bytes gave 7 in the frame
    // table. So 252 gives 255, the largest value a byte holds, and 253 would give 256.
    EXPECT_FALSE(q.InitProgramCommand(7, 4, 253, data));  // its length byte would wrap
    EXPECT_TRUE(q.InitProgramCommand(7, 4, 252, data));
    // Six bytes of header, 252 of data and two of CRC.
    EXPECT_EQ(q.GetQueryLength(), 260u);
    EXPECT_FALSE(q.InitDeviceCommand(7, 7, 0));
    // (2600 + 1536) * 16 = 66176 exceeds the largest register number, 65535.
    EXPECT_FALSE(q.InitDeviceCommand(7, 3, 2600));
    // A slave address is a single byte in the frame, so 300 cannot be sent.
    EXPECT_FALSE(q.InitWriteSingle(300, 0, 0, 0));
}

// ---- blocks ----

TEST(ModbusMerge, DiscreteBlockExpectsItsByteCount) {
    FakeDriverEnv drv;
    // The reply holds one byte for every eight inputs begun, plus 5 bytes of framing: 8 inputs
    // give 6, 9 give 7 and 2000 give 255.
    for (auto [inputs, expected] : {std::pair{8, 6u}, {9, 7u}, {16, 7u}, {2000, 255u}}) {
        SCOPED_TRACE(inputs);
        std::vector<Item> items;
        items.push_back(Discrete(0));
        CModbusQuery q(&drv.env);
        ASSERT_TRUE(q.InitBitRead(items[0]));
        for (int i = 1; i < inputs; ++i) {
            items.push_back(Discrete(i));
            ASSERT_TRUE(q.MergeBitItem(items.back(), WORD(i)));
        }
        EXPECT_EQ(q.GetExpectedLength(), expected);
        EXPECT_EQ(q.GetRegisterCount(), inputs);
        Item over = Discrete(inputs);
        // A further adjoining input is taken while the block is below 2000 inputs, and refused at
        // that maximum.
        EXPECT_EQ(q.MergeBitItem(over, 0), inputs < 2000);
    }
}

TEST(ModbusMerge, RegisterBlockStaysWithinTheDriverMaximum) {
    FakeDriverEnv drv;
    Item first = Input(10);
    CModbusQuery q(&drv.env);
    ASSERT_TRUE(q.InitRegisterRead(first));
    Item pair = Input(133, VT_R4, 14);  // registers 133 and 134: 125 from 10
    // Ending at 135 it would make 126 registers from 10, one more than allowed.
    Item tooFar = Input(134, VT_R4, 14);
    EXPECT_FALSE(q.MergeRegisterItem(tooFar, 0));
    ASSERT_TRUE(q.MergeRegisterItem(pair, 0));
    EXPECT_EQ(q.GetRegisterCount(), 125);
    // 125 registers are 250 data bytes, plus 5 of framing.
    EXPECT_EQ(q.GetExpectedLength(), 255u);
    const Bytes f = Sent(q);
    EXPECT_EQ(f, WithCrc({7, 4, 0, 10, 0, 125}));
    Item below = Input(9);  // the block already holds the maximum
    EXPECT_FALSE(q.MergeRegisterItem(below, 0));
    // An item inside the present range fits even a full block, because start and quantity stay as
    // they are.
    Item inside = Input(50);
    EXPECT_TRUE(q.MergeRegisterItem(inside, 0));
    EXPECT_EQ(q.GetRegisterCount(), 125);
}

TEST(ModbusMerge, DownwardMergeMovesTheStart) {
    FakeDriverEnv drv;
    Item a = Holding(100, VT_R4, 14);
    Item b = Holding(90);
    CModbusQuery q(&drv.env);
    ASSERT_TRUE(q.InitRegisterRead(a));
    // The second argument is the slot kept with the item; GetItemValue gives it back further down.
    ASSERT_TRUE(q.MergeRegisterItem(b, 3));
    EXPECT_EQ(q.GetStartRegister(), 90);
    EXPECT_EQ(q.GetEndRegister(), 101);
    // The block now runs from 90 to 101, which is 12 registers and so 24 + 5 = 29 reply bytes. The
    // ten registers between the two items are simply read along.
    EXPECT_EQ(Sent(q), WithCrc({7, 3, 0, 90, 0, 12}));
    EXPECT_EQ(q.GetExpectedLength(), 29u);
    DWORD slot = 0;
    EXPECT_TRUE(q.GetItemValue(90, slot));
    EXPECT_EQ(slot, 3u);
}

TEST(ModbusMerge, ItemsOfAnotherDeviceOrRateAreRefused) {
    FakeDriverEnv drv;
    Item base = Input(10);
    ItemSpec other;
    // Register 11 adjoins the block at 10, so each refusal below must come from the one property
    // in which the item differs and not from its position.
    other.number = 11;
    ItemSpec address = other, rate = other, type = other;
    address.address = 8;
    rate.period = 60000;
    type.typeIndex = 2;
    Item a = MakeItem(address), r = MakeItem(rate), t = MakeItem(type);
    Item holding = Holding(11), discrete = Discrete(11);
    CModbusQuery q(&drv.env);
    ASSERT_TRUE(q.InitRegisterRead(base));
    for (CDevDef* item : {a.p, r.p, t.p, holding.p, discrete.p})
        EXPECT_FALSE(q.MergeRegisterItem(item, 0));
    EXPECT_FALSE(q.MergeBitItem(discrete, 0));  // not a discrete-input block
    // Without boundaries from the driver nothing is merged.
    Limits().boundariesFail = true;
    Item next = Input(11);
    EXPECT_FALSE(q.MergeRegisterItem(next, 0));
    // A query without a driver environment can still be initialised for one item. It has nowhere
    // to get block limits from, so it refuses to merge.
    CModbusQuery noDriver;
    ASSERT_TRUE(noDriver.InitRegisterRead(base));
    EXPECT_FALSE(noDriver.MergeRegisterItem(next, 0));
    // None of the refused merges may have changed the block.
    EXPECT_EQ(q.GetRegisterCount(), 1);
}

TEST(ModbusMerge, ARegisterAlreadyPolledOnlyMarksTheQueryChanged) {
    FakeDriverEnv drv;
    Item a = Input(10);
    // A second item object for the same register. The query goes on holding the first one only,
    // although the merge reports success.
    Item twin = Input(10);
    CModbusQuery q(&drv.env);
    ASSERT_TRUE(q.InitRegisterRead(a));
    // Building clears the changed flag, so the check after the merge shows that the merge set it
    // again.
    q.BuildRequest();
    EXPECT_TRUE(q.MergeRegisterItem(twin, 0));
    EXPECT_TRUE(q.IsChanged());
    EXPECT_EQ(q.GetItem(10), a.p);
    EXPECT_EQ(q.GetItemCount(), 1u);
    // The twin going does not take the held item's reference with it.
    BOOL empty = TRUE;
    // FALSE because the twin was never held; empty is written all the same, since the block still
    // has its item.
    EXPECT_FALSE(q.RemoveRegisterItem(twin, &empty));
    EXPECT_FALSE(empty);
    EXPECT_EQ(q.GetItem(10), a.p);
    // One reference belongs to the test's own handle and one to the query.
    EXPECT_EQ(a->GetRefCount(), 2);
}

TEST(ModbusMerge, ExtendedMatchKeepsTheDriverBounds) {
    FakeDriverEnv drv;
    // With the extended match on, the driver's lower and upper registers bound the block. Both
    // ends are inclusive.
    Limits().extended = 1;
    Limits().lower = 10;
    Limits().upper = 20;
    Item a = Holding(12);
    CModbusQuery q(&drv.env);
    ASSERT_TRUE(q.InitRegisterRead(a));
    Item above = Holding(20, VT_R4, 14);  // would end at 21
    // Registers 19 and 20 just reach the upper bound. The unused registers 13 to 18 do not prevent
    // the merge.
    Item top = Holding(19, VT_R4, 14);
    Item low = Holding(9);
    EXPECT_FALSE(q.MergeRegisterItem(above, 0));
    EXPECT_TRUE(q.MergeRegisterItem(top, 0));
    EXPECT_FALSE(q.MergeRegisterItem(low, 0));
    Item bottom = Holding(10);
    EXPECT_TRUE(q.MergeRegisterItem(bottom, 0));
    EXPECT_EQ(q.GetStartRegister(), 10);
    EXPECT_EQ(q.GetEndRegister(), 20);

    // Discrete inputs join only right beside the block's start.
    Item d = Discrete(50), plus1 = Discrete(51), plus2 = Discrete(53), minus1 = Discrete(49);
    CModbusQuery bits(&drv.env);
    ASSERT_TRUE(bits.InitBitRead(d));
    EXPECT_TRUE(bits.MergeBitItem(plus1, 0));
    EXPECT_FALSE(bits.MergeBitItem(plus2, 0));
    EXPECT_TRUE(bits.MergeBitItem(minus1, 0));
    EXPECT_EQ(bits.GetStartRegister(), 49);
    EXPECT_EQ(bits.GetEndRegister(), 51);
}

TEST(ModbusMerge, RemovalShrinksTheBlockAndReportsEmpty) {
    FakeDriverEnv drv;
    // The VT_R8 item takes four registers, 20 to 23, and the VT_R4 item takes 40 and 41. With
    // register 10 the block spans 10 to 41, which is 32 registers.
    Item a = Input(10), b = Input(20, VT_R8), c = Input(40, VT_R4, 14);
    CModbusQuery q(&drv.env);
    ASSERT_TRUE(q.InitRegisterRead(a));
    ASSERT_TRUE(q.MergeRegisterItem(b, 0));
    ASSERT_TRUE(q.MergeRegisterItem(c, 0));
    EXPECT_EQ(q.GetRegisterCount(), 32);
    BOOL empty = TRUE;
    ASSERT_TRUE(q.RemoveRegisterItem(c, &empty));
    EXPECT_FALSE(empty);
    // Without the item at 40 the end falls back to 23, the last register of the item before it.
    // That leaves 14 registers and 28 + 5 = 33 reply bytes.
    EXPECT_EQ(q.GetEndRegister(), 23);
    EXPECT_EQ(Sent(q), WithCrc({7, 4, 0, 10, 0, 14}));
    EXPECT_EQ(q.GetExpectedLength(), 33u);
    EXPECT_EQ(c->GetRefCount(), 1);  // the query let go of it
    // Removal goes by the item object and not by its register: this one shares register 10 with a
    // held item but was never merged.
    Item stranger = Input(10);
    EXPECT_FALSE(q.RemoveRegisterItem(stranger, &empty));
    ASSERT_TRUE(q.RemoveRegisterItem(a, &empty));
    ASSERT_TRUE(q.RemoveRegisterItem(b, &empty));
    // The block counts as empty only once the last of its items has gone.
    EXPECT_TRUE(empty);
}

TEST(ModbusMerge, RemovingFromALargeDiscreteBlockKeepsTheFullQuantity) {
    FakeDriverEnv drv;
    Item a = Discrete(0), b = Discrete(150), c = Discrete(299);
    CModbusQuery q(&drv.env);
    ASSERT_TRUE(q.InitBitRead(a));
    // The far end is merged first, so the block already spans 0 to 299 when the middle item joins.
    // Its later removal must leave both ends alone.
    ASSERT_TRUE(q.MergeBitItem(c, 0));
    ASSERT_TRUE(q.MergeBitItem(b, 0));
    BOOL empty = TRUE;
    ASSERT_TRUE(q.RemoveBitItem(b, &empty));
    // 300 inputs are 0x012C, so the quantity needs its high byte too. The reply carries 38 data
    // bytes, since 300 / 8 rounds up from 37.5.
    EXPECT_EQ(Sent(q), WithCrc({7, 2, 0, 0, 0x01, 0x2C}));
    EXPECT_EQ(q.GetExpectedLength(), 5u + 38u);
}

TEST(ModbusMerge, WriteBlocksGrowOnlyWithoutGaps) {
    FakeDriverEnv drv;
    Item a = WritableWord(10, 0x0102);
    Item below = WritableWord(9, 0x0304);
    // A write sends a value for every register in its range, so a block from 10 to 12 would need
    // one for 11 that no item supplies. A read block can span such a gap.
    Item gap = WritableWord(12, 0x0506);
    hv::Variant v;
    v->vt = VT_UI4;
    v->ulVal = 0x11223344;
    // A swapped double word for registers 11 and 12: 0x11223344 is sent as 0x3344 and then 0x1122.
    Item after = Writable(11, *v.Get(), VT_UI4, 8, 1);
    CModbusQuery q(&drv.env);
    ASSERT_TRUE(q.InitBlockWrite(a));
    EXPECT_FALSE(q.MergeWriteItem(gap));
    EXPECT_TRUE(q.MergeWriteItem(below));
    EXPECT_TRUE(q.MergeWriteItem(after));
    // Merging an item that is already held succeeds and adds nothing; the frame below still has
    // four registers.
    EXPECT_TRUE(q.MergeWriteItem(a));
    EXPECT_EQ(Sent(q),
              WithCrc({7, 0x10, 0, 9, 0, 4, 8, 0x03, 0x04, 0x01, 0x02, 0x33, 0x44, 0x11, 0x22}));
    // Seven bytes of header, eight of data and two of CRC.
    EXPECT_EQ(q.GetQueryLength(), 17u);
    Item ahead = WritableWord(14, 1);
    EXPECT_FALSE(q.MergeWriteItem(ahead));  // 13 lies between

    // A block of two registers is now full, so the third word is refused although it adjoins.
    Limits().maxRegisters = 2;
    Item c = WritableWord(20, 1), d = WritableWord(21, 2), e = WritableWord(22, 3);
    CModbusQuery small(&drv.env);
    ASSERT_TRUE(small.InitBlockWrite(c));
    EXPECT_TRUE(small.MergeWriteItem(d));
    EXPECT_FALSE(small.MergeWriteItem(e));
}

TEST(ModbusMerge, AWriteBlockStopsAt123RegistersWhateverTheDriverAllows) {
    FakeDriverEnv drv;  // 125 registers, as the shipped drivers give for reads and writes
    std::vector<Item> items;
    for (LONG r = 0; r < 124; ++r) items.push_back(WritableWord(100 + r, WORD(r)));
    CModbusQuery q(&drv.env);
    ASSERT_TRUE(q.InitBlockWrite(items[0]));
    for (LONG r = 1; r < 123; ++r) ASSERT_TRUE(q.MergeWriteItem(items[r])) << r;
    // The 124th register is refused although the driver would allow 125, so the write limit is the
    // query's own.
    EXPECT_FALSE(q.MergeWriteItem(items[123]));
    EXPECT_EQ(q.GetRegisterCount(), 123);
    EXPECT_EQ(q.GetQueryLength(), 9u + 2 * 123);  // 256 bytes with the check sum
}

TEST(ModbusMerge, AWriteValueThatCannotBeEncodedBuildsNoBlock) {
    FakeDriverEnv drv;
    Item a = WritableWord(10, 1);
    // 70000 does not fit VT_UI2, whose largest value is 65535.
    hv::Variant large(LONG(70000));
    Item tooLarge = Writable(11, *large.Get(), VT_UI2);
    CModbusQuery q(&drv.env);
    ASSERT_TRUE(q.InitBlockWrite(a));
    // The refused merge must leave the existing block as it was, still ready to be sent with its
    // one register.
    EXPECT_FALSE(q.MergeWriteItem(tooLarge));
    EXPECT_EQ(q.GetRegisterCount(), 1);
    CModbusQuery alone(&drv.env);
    EXPECT_FALSE(alone.InitBlockWrite(tooLarge));
    BYTE out[2] = {};
    // The builders only report failure; the encoder's return code tells why the value was refused.
    EXPECT_EQ(CModbusQuery::EncodeWriteValue(tooLarge, out, 2), KVR_E_WRITE_VALUE_ABOVE);
}

// ---- replies ----

namespace {

// A query built for two registers, 100 as an unsigned and 101 as a signed word, so its normal
// reply is 9 bytes. The query takes the address of the driver environment, which is therefore
// declared first and destroyed last.
struct ReadRig {
    FakeDriverEnv drv;
    Item a = Input(100);
    Item b = Input(101, VT_I2);
    CModbusQuery q{&drv.env};
    ReadRig() {
        q.InitRegisterRead(a);
        q.MergeRegisterItem(b, 0);
        q.BuildRequest();
    }
};

}  // namespace

TEST(ModbusReply, ReadOutcomesGiveStatusAndQuality) {
    const Bytes good = ReadReply(7, 4, {0x12, 0x34, 0xFF, 0xFE});
    Bytes badCrc = good;
    // One flipped bit in the last byte spoils the CRC and leaves address, function and length
    // right, so only the CRC check can reject this reply.
    badCrc.back() ^= 1;
    const Bytes otherAddress = ReadReply(8, 4, {0x12, 0x34, 0xFF, 0xFE});  // its CRC is right
    Bytes longer = good;
    longer.push_back(0);
    struct Case {
        const char* name;
        Bytes reply;
        // The result the channel passes to the evaluation. It does not settle the outcome alone: a
        // valid 5-byte exception takes precedence over time-out 133, and 4 bytes received with 133
        // give 136, while no bytes at all leave 133.
        LONG transport;
        LONG status;
        // Expected both in the caller's variable and in the item. In this table 192 goes with
        // status 0, 4 with status 143 and 24 with the other failures.
        WORD quality;
    } cases[] = {
        {"good", good, 0, 0, 192},
        {"exception", ExceptionReply(7, 4, 2), 0, 2, 24},
        {"exception after time-out", ExceptionReply(7, 4, 3), 133, 3, 24},
        {"exception with a bad crc", {7, 0x84, 2, 0, 0}, 0, 136, 24},
        {"exception code 0", ExceptionReply(7, 4, 0), 0, 136, 24},
        {"short", Bytes(good.begin(), good.begin() + 4), 133, 136, 24},
        {"long", longer, 0, 132, 24},
        {"other address", otherAddress, 0, 139, 24},
        {"five bytes from another address", ExceptionReply(8, 4, 2), 0, 139, 24},
        {"bad crc", badCrc, 0, 134, 24},
        {"nothing", {}, 133, 133, 24},
        {"fatal", {}, 143, 143, 4},
        {"port error", {}, 31, 31, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so that no value, quality or status carries over from the one
        // before.
        ReadRig rig;
        Receive(rig.q, c.reply, c.transport);
        BOOL repeat = FALSE;
        WORD quality = 0;
        EXPECT_EQ(rig.q.EvaluateRegisters(c.transport, &repeat, &quality), c.status);
        EXPECT_EQ(quality, c.quality);
        EXPECT_EQ(rig.q.GetStatus(TRUE), c.status);
        EXPECT_EQ(QualityOf(rig.a), c.quality);
        const VARIANT& v = rig.a->GetValueRecord().vValue;
        if (c.status == 0) {
            EXPECT_EQ(v.uiVal, 0x1234);
            // 0xFFFE read as a signed word is -2.
            EXPECT_EQ(rig.b->GetValueRecord().vValue.iVal, -2);
            EXPECT_TRUE(rig.a->IsPolled());
        } else {
            EXPECT_NE(v.uiVal, 0x1234);  // a failed read changes no value
            EXPECT_FALSE(rig.a->IsPolled());
        }
    }
}

TEST(ModbusReply, NoAnswerRepeatsUpToTheTriesThenMarksTheItems) {
    ReadRig rig;
    rig.q.SetMaxTries(3);
    // The item's quality must stay at this value while tries remain, so one lost answer does not
    // disturb a good value.
    const WORD before = QualityOf(rig.a);
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        Receive(rig.q, {}, 137);
        BOOL repeat = TRUE;
        // The quality pointer may be null when the caller wants only the status.
        EXPECT_EQ(rig.q.EvaluateRegisters(137, &repeat, nullptr), 137);
        // Passes 1 and 2 ask for a repeat. Pass 3 uses up the last try, marks the item and sets
        // the count back to 0 for the next poll.
        EXPECT_EQ(repeat, pass < 3);
        EXPECT_EQ(QualityOf(rig.a), pass < 3 ? before : WORD(24));
    }
    EXPECT_EQ(rig.q.GetTryCount(), 0);
}

TEST(ModbusReply, TwoFailedPassesSlowThePollAndEndRepeating) {
    ReadRig rig;
    rig.q.SetSlowPolling(30000, TRUE);
    // Records a failed pass before this one, so the evaluation below is the second failure in a
    // row. That ends repeating and brings in the slow interval of 30000.
    rig.q.SetBuildState(137);
    Receive(rig.q, {}, 137);
    BOOL repeat = TRUE;
    rig.q.EvaluateRegisters(137, &repeat, nullptr);
    EXPECT_FALSE(repeat);
    EXPECT_EQ(rig.q.GetPollInterval(), 30000u);
    // Busy devices are still asked again.
    rig.q.Reset();
    Receive(rig.q, ExceptionReply(7, 4, 6));
    repeat = TRUE;
    EXPECT_EQ(rig.q.EvaluateRegisters(0, &repeat, nullptr), 6);
    EXPECT_TRUE(repeat);
    // A good state ends slow polling and brings back the interval of 2000.
    rig.q.SetBuildState(0);
    EXPECT_EQ(rig.q.GetPollInterval(), 2000u);
}

TEST(ModbusReply, DiscreteInputsDecodeTheirBits) {
    FakeDriverEnv drv;
    std::vector<Item> items;
    CModbusQuery q(&drv.env);
    for (int i = 0; i < 10; ++i) {
        // The tenth item is a float on purpose, to show what happens to a type that cannot take a
        // bit.
        items.push_back(Discrete(20 + i, i == 9 ? VT_R4 : VT_UI2));
        ASSERT_TRUE(i == 0 ? q.InitBitRead(items[0]) : q.MergeBitItem(items.back(), 0));
    }
    EXPECT_EQ(q.GetExpectedLength(), 7u);
    Receive(q, ReadReply(7, 2, {0b10100101, 0b00000011}));
    WORD quality = 0;
    BOOL repeat = FALSE;
    ASSERT_EQ(q.EvaluateBits(0, &repeat, &quality), 0);
    // The lowest bit of each byte is the first input, so 0b10100101 reads 1, 0, 1, 0, 0, 1, 0, 1
    // from input 20 on. The ninth value is bit 0 of the second byte.
    const int bits[] = {1, 0, 1, 0, 0, 1, 0, 1, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(items[i]->GetValueRecord().vValue.uiVal, bits[i]) << i;
    EXPECT_EQ(items[9]->GetValueRecord().vValue.vt, VT_R4);  // only 16-bit items take a bit
    EXPECT_EQ(QualityOf(items[9]), 192);
}

TEST(ModbusReply, WritesTurnANegativeAcknowledgeIntoWriteProtection) {
    CModbusQuery single;
    single.InitWriteSingle(7, 1, 5, 0);
    Receive(single, ExceptionReply(7, 6, 7));
    BOOL repeat = TRUE;
    WORD quality = 0;
    // Exception 7 becomes status 60 for a write and ends repeating, since the same write would be
    // refused again.
    EXPECT_EQ(single.EvaluateWriteSingle(0, &repeat, &quality), 60);
    EXPECT_FALSE(repeat);
    // A successful single write is answered with an echo of the request.
    Receive(single, WithCrc({7, 6, 0, 1, 0, 5}));
    EXPECT_EQ(single.EvaluateWriteSingle(0, &repeat, &quality), 0);
    EXPECT_EQ(quality, 192);

    Item item = WritableWord(3, 1);
    CModbusQuery block;
    block.InitBlockWrite(item);
    Receive(block, ExceptionReply(7, 16, 7));
    repeat = TRUE;
    EXPECT_EQ(block.EvaluateBlockWrite(0, &repeat, &quality), 60);
    EXPECT_FALSE(repeat);
    EXPECT_EQ(quality, 24);
    // The reply to a block write repeats the start register and the quantity but not the data.
    Receive(block, WithCrc({7, 16, 0, 3, 0, 1}));
    EXPECT_EQ(block.EvaluateBlockWrite(0, &repeat, &quality), 0);
    EXPECT_EQ(quality, 192);
    // Without the first-pass flag a failed block write is not repeated.
    Receive(block, {}, 137);
    repeat = FALSE;
    EXPECT_EQ(block.EvaluateBlockWrite(137, &repeat, &quality), 137);
    EXPECT_FALSE(repeat);
}

TEST(ModbusReply, CommandEvaluations) {
    BOOL repeat = TRUE;
    CModbusQuery q;
    q.InitDiagnostics(7, 0, 0x1234);
    Receive(q, WithCrc({7, 8, 0, 0, 0, 0}));  // the echoed data is not compared
    EXPECT_EQ(q.EvaluateDiagnostics(0, &repeat), 0);
    Receive(q, ExceptionReply(7, 8, 7));
    repeat = TRUE;
    // Here exception 7 keeps its own number; the change to 60 belongs to the register writes.
    EXPECT_EQ(q.EvaluateDiagnostics(0, &repeat), 7);
    EXPECT_FALSE(repeat);

    q.InitProgramCommand(7, 1, 0, nullptr);
    Receive(q, WithCrc({7, 13, 1, 1, 0}));
    EXPECT_EQ(q.EvaluateProgramCommand(0, &repeat), 0);
    // These exceptions come back as the status unchanged, and none of them asks for the command to
    // be sent again.
    for (BYTE code : {5, 2, 7}) {
        Receive(q, ExceptionReply(7, 13, code));
        repeat = TRUE;
        EXPECT_EQ(q.EvaluateProgramCommand(0, &repeat), code);
        EXPECT_FALSE(repeat) << int(code);
    }
    Receive(q, ExceptionReply(7, 13, 6));  // busy within the busy time: asked again
    repeat = FALSE;
    EXPECT_EQ(q.EvaluateProgramCommand(0, &repeat), 6);
    EXPECT_TRUE(repeat);
    Receive(q, {}, 137);
    // A missing answer to a program command has its own status: 137 becomes 57, without a repeat.
    EXPECT_EQ(q.EvaluateProgramCommand(137, &repeat), 57);
    EXPECT_FALSE(repeat);

    q.InitProgramPoll(7);
    // The fourth byte decides the outcome. With 0x01 the poll succeeds; with 0x80 the byte after
    // it is an error code, as in the loop below.
    Receive(q, WithCrc({7, 14, 2, 0x01, 0}));
    EXPECT_EQ(q.EvaluateProgramPoll(0, &repeat), 0);
    // Pairs of error code and resulting status. Codes 1 and 2 share status 54, and a code without
    // an entry of its own, such as 99, gives 145.
    for (auto [code, status] :
         {std::pair{1, 54}, {2, 54}, {3, 53}, {16, 51}, {17, 50}, {18, 52}, {99, 145}}) {
        Receive(q, WithCrc({7, 14, 2, 0x80, BYTE(code)}));
        repeat = TRUE;
        EXPECT_EQ(q.EvaluateProgramPoll(0, &repeat), status) << code;
        EXPECT_FALSE(repeat);
    }
    Receive(q, ExceptionReply(7, 14, 4));
    repeat = TRUE;
    // A Modbus exception is reported by its own number and does not go through the table of poll
    // error codes.
    EXPECT_EQ(q.EvaluateProgramPoll(0, &repeat), 4);
    EXPECT_FALSE(repeat);
}

TEST(ModbusReply, ReportSlaveIdFillsTheRecord) {
    CModbusQuery q;
    q.InitReportSlaveId(7, 22);
    CIdentityRecord record;
    BOOL repeat = TRUE;
    // Version 3.B5: the function of a version is a letter.
    const Bytes full = WithCrc({7, 17, 10, 0x16, 0x01, 0x02, 3, 'B', 5, 0x56, 0x78, 0x00, 0x12});
    Receive(q, full);
    ASSERT_EQ(q.EvaluateReportSlaveId(0, &repeat, &record, FALSE), 0);
    EXPECT_EQ(record.m_nDeviceType, 0x16);
    EXPECT_EQ(record.m_nConfigurationCode, 0x0102);
    EXPECT_EQ(record.m_nProgramVersion, 3);
    EXPECT_EQ(record.m_nProgramFunction, 'B');
    EXPECT_EQ(record.m_nProgramRevision, 5);
    // The unit id is two registers, low word first: 0x5678 and 0x0012 give 0x00125678.
    EXPECT_EQ(record.m_nUnitId, 0x125678);

    // Over TCP a 14-byte reply is taken as the 13-byte form with a one-register unit id.
    Bytes shortForm = WithCrc({7, 17, 8, 0x16, 0x01, 0x02, 3, 'B', 5, 0x00, 0x2A});
    shortForm.push_back(0);
    q.InitReportSlaveId(7, 22);
    Receive(q, shortForm);
    ASSERT_EQ(q.EvaluateReportSlaveId(0, &repeat, &record, TRUE), 0);
    EXPECT_EQ(record.m_nUnitId, 0x2A);
    // Over a serial line that answered in time the short form is too short.
    q.InitReportSlaveId(7, 22);
    Receive(q, Bytes(shortForm.begin(), shortForm.end() - 1));
    // 13 bytes are fewer than the 15 expected, so the reply counts as short although its CRC is
    // right.
    EXPECT_EQ(q.EvaluateReportSlaveId(0, &repeat, &record, FALSE), 136);
    // Without a record to fill, the evaluation returns 143 even though a reply is there.
    EXPECT_EQ(q.EvaluateReportSlaveId(0, &repeat, nullptr, FALSE), 143);
}

TEST(ModbusReply, BroadcastsAndAddressChanges) {
    CModbusQuery q;
    BOOL repeat = TRUE;
    q.InitAddressChangeById(0, 1, 9);
    // Nothing answers a request sent to address 0, so an empty reply is the successful outcome
    // here.
    Receive(q, {});
    EXPECT_EQ(q.EvaluateBroadcast(0, &repeat), 0);
    EXPECT_FALSE(repeat);
    q.InitProtocolSwitch(60, 15);
    Receive(q, {}, 31);
    repeat = TRUE;
    // A failed transmission must still be reported, even though no reply was awaited.
    EXPECT_EQ(q.EvaluateProtocolSwitch(31, &repeat), 31);

    CIdentityRecord record;
    // The evaluation compares the address in the reply with this field, so it has to hold the new
    // address beforehand.
    record.m_nAddress = 9;
    q.InitAddressChangeBySerial(0, 0x100, 77, 9);
    Receive(q, {});
    EXPECT_EQ(q.EvaluateAddressChangeBySerial(0, &repeat, &record), 0);
    EXPECT_EQ(q.EvaluateAddressChangeBySerial(0, &repeat, nullptr), 143);
    q.InitAddressChangeBySerial(5, 0x100, 77, 9);
    // 72 is function 0x48, and the data byte 9 confirms the new address held in the record.
    Receive(q, WithCrc({5, 72, 9}));
    EXPECT_EQ(q.EvaluateAddressChangeBySerial(0, &repeat, &record), 0);
    Receive(q, WithCrc({5, 72, 8}));
    // The reply is well formed but confirms address 8 instead of 9, so the change must not count
    // as done.
    EXPECT_NE(q.EvaluateAddressChangeBySerial(0, &repeat, &record), 0);
    Receive(q, ExceptionReply(5, 72, 1));
    EXPECT_EQ(q.EvaluateAddressChangeBySerial(0, &repeat, &record), 1);
}

// ---- values ----

TEST(ModbusValues, DecodingByType) {
    struct Case {
        const char* name;
        VARTYPE vt;
        // Selects the rule where the variant type is not enough: text has type 20 with one
        // character per byte and type 15 with packed characters.
        LONG dataType;
        // Reverses the order of the registers, not of the bytes within one. For a double all four
        // registers are turned round, so 0x4009 comes last.
        BOOL swap;
        Bytes bytes;
        // Checks the field of the variant that belongs to the type; the type itself is checked in
        // the loop.
        std::function<void(const VARIANT&)> check;
    } cases[] = {
        {"word",
         VT_UI2,
         1,
         FALSE,
         {0xAB, 0xCD},
         [](const VARIANT& v) { EXPECT_EQ(v.uiVal, 0xABCD); }},
        {"signed word",
         VT_I2,
         2,
         FALSE,
         {0xFF, 0x85},
         [](const VARIANT& v) { EXPECT_EQ(v.iVal, -123); }},
        {"dword",
         VT_UI4,
         8,
         FALSE,
         {0x12, 0x34, 0x56, 0x78},
         [](const VARIANT& v) { EXPECT_EQ(v.ulVal, 0x12345678u); }},
        {"swapped dword",
         VT_UI4,
         8,
         TRUE,
         {0x12, 0x34, 0x56, 0x78},
         [](const VARIANT& v) { EXPECT_EQ(v.ulVal, 0x56781234u); }},
        {"float",
         VT_R4,
         14,
         FALSE,
         {0x3F, 0xC0, 0, 0},
         [](const VARIANT& v) { EXPECT_EQ(v.fltVal, 1.5f); }},
        {"swapped float",
         VT_R4,
         14,
         TRUE,
         {0, 0, 0xC1, 0x20},
         [](const VARIANT& v) { EXPECT_EQ(v.fltVal, -10.0f); }},
        {"double",
         VT_R8,
         0,
         FALSE,
         {0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18},
         [](const VARIANT& v) { EXPECT_DOUBLE_EQ(v.dblVal, 3.141592653589793); }},
        {"swapped double",
         VT_R8,
         0,
         TRUE,
         {0x2D, 0x18, 0x54, 0x44, 0x21, 0xFB, 0x40, 0x09},
         [](const VARIANT& v) { EXPECT_DOUBLE_EQ(v.dblVal, 3.141592653589793); }},
        {"hart date",
         VT_DATE,
         18,
         FALSE,
         {3, 15, 0, 124},
         [](const VARIANT& v) {
             SYSTEMTIME st{};
             ASSERT_TRUE(VariantTimeToSystemTime(v.date, &st));
             // The last byte counts years from 1900: 124 gives 2024. Month and day are the first
             // two bytes.
             EXPECT_EQ(st.wYear, 2024);
             EXPECT_EQ(st.wMonth, 3);
             EXPECT_EQ(st.wDay, 15);
         }},
        {"hart date year 0",
         VT_DATE,
         18,
         FALSE,
         {9, 9, 0, 0},
         [](const VARIANT& v) {
             SYSTEMTIME st{};
             ASSERT_TRUE(VariantTimeToSystemTime(v.date, &st));
             // A year byte of 0 gives 1 January 2010 whatever month and day are sent, here 9 and
             // 9.
             EXPECT_EQ(st.wYear, 2010);
             EXPECT_EQ(st.wMonth, 1);
             EXPECT_EQ(st.wDay, 1);
         }},
        {"impossible date",
         VT_DATE,
         18,
         FALSE,
         {2, 30, 0, 100},
         [](const VARIANT& v) { EXPECT_EQ(v.date, 0.0); }},
        {"text 16 (bytes of each register exchanged)",
         VT_BSTR,
         20,
         FALSE,
         {'E', 'L', 'E', 'V', ' ', 'L', ' ', '1', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
         [](const VARIANT& v) {
             // Each register carries its two characters exchanged, so 'E', 'L' reads "LE".
             // Trailing spaces stay part of the text.
             EXPECT_EQ(std::u16string(v.bstrVal, SysStringLen(v.bstrVal)), u"LEVEL 1         ");
         }},
        {"packed text",
         VT_BSTR,
         15,
         FALSE,
         {0x30, 0x55, 0x85, 0x32, 0x0C, 0x72},
         [](const VARIANT& v) {
             // Four characters of six bits fit into three bytes: 0x30 0x55 0x85 splits into 12, 5,
             // 22 and 5, which is "LEVE".
             EXPECT_EQ(std::u16string(v.bstrVal, SysStringLen(v.bstrVal)), u"LEVEL 12");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hv::Variant v;
        ASSERT_TRUE(CModbusQuery::DecodeValue(c.bytes.data(), *v.Get(), c.vt, c.dataType, c.swap));
        EXPECT_EQ(v->vt, c.vt);
        c.check(*v.Get());
        // Encoding gives the same bytes back.
        BYTE out[32] = {};
        const LONG n = CModbusQuery::EncodeValue(out, *v.Get(), c.vt, c.dataType, c.swap);
        // These two dates were replaced while decoding, so their original bytes cannot be
        // recovered from the value and the round trip is left out.
        if (std::string(c.name) != "impossible date" && std::string(c.name) != "hart date year 0") {
            ASSERT_EQ(n, LONG(c.bytes.size()));
            EXPECT_EQ(Bytes(out, out + n), c.bytes);
        }
    }
    hv::Variant untouched;
    EXPECT_FALSE(
        CModbusQuery::DecodeValue((const BYTE*)"\1\2", *untouched.Get(), VT_BOOL, 0, FALSE));
    // Decoding a type without a rule fails before it touches the variant, so the caller's old
    // value survives.
    EXPECT_EQ(untouched->vt, VT_EMPTY);
}

TEST(ModbusValues, AnItemOfATypeWithoutARuleKeepsItsValueButGetsGood) {
    FakeDriverEnv drv;
    ItemSpec s;
    s.number = 5;
    s.vt = VT_BOOL;
    Item flag = MakeItem(s);
    Item word = Input(6);
    // The reply below carries zeros for this register. If they were decoded the flag would turn
    // false, so a value still true proves that it was left alone.
    flag->GetValueRecord().vValue.boolVal = VARIANT_TRUE;
    CModbusQuery q(&drv.env);
    ASSERT_TRUE(q.InitRegisterRead(flag));
    ASSERT_TRUE(q.MergeRegisterItem(word, 0));
    // An item without a decoding rule still takes one register in the block. The word behind it
    // must therefore be read from the second register of the reply.
    EXPECT_EQ(q.GetRegisterCount(), 2);
    Receive(q, ReadReply(7, 4, {0, 0, 0x00, 0x2A}));
    WORD quality = 0;
    ASSERT_EQ(q.EvaluateRegisters(0, nullptr, &quality), 0);
    EXPECT_EQ(flag->GetValueRecord().vValue.boolVal, VARIANT_TRUE);
    EXPECT_EQ(QualityOf(flag), 192);
    EXPECT_EQ(word->GetValueRecord().vValue.uiVal, 42);
}

TEST(ModbusValues, BlockWriteEncodesEveryType) {
    hv::Variant d;
    d->vt = VT_R8;
    d->dblVal = -2.5;
    // The last argument asks for the swapped order, as in the decoding table: the four registers
    // are reversed and each keeps its own byte order.
    Item item = Writable(50, *d.Get(), VT_R8, 0, 1);
    CModbusQuery q;
    ASSERT_TRUE(q.InitBlockWrite(item));
    // -2.5 is C004000000000000; swapped, the last register goes first.
    EXPECT_EQ(Sent(q), WithCrc({7, 16, 0, 50, 0, 4, 8, 0, 0, 0, 0, 0, 0, 0xC0, 0x04}));
    // The packed form has no lower case and a fixed length, so "tank" comes back in capitals,
    // padded with spaces to eight characters.
    hv::Variant text(std::string_view("tank"));
    Item packed = Writable(60, *text.Get(), VT_BSTR, 15);
    // Made again, the query holds the new block's item only.
    ASSERT_TRUE(q.InitBlockWrite(packed));
    EXPECT_EQ(q.GetItemCount(), 1u);
    const Bytes f = Sent(q);
    hv::Variant back;
    // The data of a block write starts at byte 7, after address, function, start, quantity and
    // byte count.
    ASSERT_TRUE(CModbusQuery::DecodeValue(f.data() + 7, *back.Get(), VT_BSTR, 15, FALSE));
    EXPECT_EQ(std::u16string(back->bstrVal, SysStringLen(back->bstrVal)), u"TANK    ");
}

// ---- identity and answer time ----

TEST(ModbusQueryState, DeviceIdTextIsMadeOnceAndFollowsTheAddress) {
    CModbusQuery q;
    CHLVString text;
    ASSERT_TRUE(q.InitReportSlaveId(7, 0));
    // With 0 as the second argument there is no name for the device, so no text can be made. The
    // 22 used below yields "vrn".
    EXPECT_FALSE(q.GetDeviceIdText(1, text));
    ASSERT_TRUE(q.InitReportSlaveId(7, 22));
    ASSERT_TRUE(q.GetDeviceIdText(1, text));
    EXPECT_STREQ(text, "1.7.vrn");
    // The text is kept after the first call, so a different first argument no longer changes it.
    ASSERT_TRUE(q.GetDeviceIdText(2, text));
    EXPECT_STREQ(text, "1.7.vrn");
    // A command query reused for another device names that device.
    ASSERT_TRUE(q.InitWriteSingle(9, 0, 0, 22));
    ASSERT_TRUE(q.GetDeviceIdText(1, text));
    EXPECT_STREQ(text, "1.9.vrn");
    // The same query changes kind with each builder: a write is no read query, the identification
    // request after it is one.
    EXPECT_FALSE(q.IsReadQuery());
    q.InitReportSlaveId(9, 22);
    EXPECT_TRUE(q.IsReadQuery());
}

TEST(ModbusQueryState, AnswerTimeOutsideTheOleRangeIsInvalid) {
    CModbusQuery q;
    SYSTEMTIME st{};
    st.wYear = 2024;
    st.wMonth = 5;
    st.wDay = 6;
    st.wHour = 7;
    q.RecordAnswer(0, 8, GetTickCount(), st);
    EXPECT_TRUE(q.IsAnswerTimeValid());
    EXPECT_EQ(q.GetBytesReceived(), 8u);
    // Month 14 cannot be converted to a date. The earlier valid time must not linger, so the same
    // query is used for both answers.
    st.wMonth = 14;
    q.RecordAnswer(0, 8, GetTickCount(), st);
    EXPECT_FALSE(q.IsAnswerTimeValid());
}
