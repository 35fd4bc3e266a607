// HART register write requests: the 202 block and the fixed writes 135, 136 and 137.
#include "servers/loopgate/hart_writes.h"

#include <gtest/gtest.h>

#include "servers/loopgate/tests/hart_fixtures.h"

using namespace hart_test;

namespace {

// Copies the pointers as they are now. An entry replaced afterwards is not seen, so the tests
// below call this again after each change to a vector.
std::vector<CDevDef*> Raw(const std::vector<Item>& items) {
    std::vector<CDevDef*> out;
    for (const Item& i : items) out.push_back(i.p);
    return out;
}

// Entries of 2-byte registers from..to with the value 0x0100 + register.
std::vector<Item> Run2(LONG from, LONG to) {
    // Both ends are included. Only the low byte of the register number goes into the value, so 100
    // gives 0x0164 and 65000 (0xFDE8) gives 0x01E8.
    std::vector<Item> items;
    for (LONG r = from; r <= to; ++r) items.push_back(Writable(r, 2, 0x0100 + DWORD(r & 0xFF)));
    return items;
}

}  // namespace

// The block starts at register 10 and grows at both ends: 11-12, then 13, then 8-9 in front.
// Register 15 is refused because 14 is not in the block. The values go out in register order, not
// in the order in which they were added.
TEST(HartWrites, Block202GrowsByAdjacentRegistersWithinQueryLength) {
    Item first = Writable(10, 2, 0xAAAA);
    CHartQuery q(7, &Env());
    ASSERT_TRUE(q.CreateRegisterWrite(first, kDeviceId, kMfr, kDevType, 5));
    Item mid = Writable(11, 4, 0x11223344);  // 11-12
    ASSERT_TRUE(q.MatchRegisterWrite(mid, 30));
    Item after = Writable(13, 2, 0xBBBB);
    Item before = Writable(8, 4, 0x55667788);  // ends at 9
    Item gap = Writable(15, 2, 0xCCCC);
    EXPECT_TRUE(q.MatchRegisterWrite(after, 30));
    EXPECT_TRUE(q.MatchRegisterWrite(before, 30));
    EXPECT_FALSE(q.MatchRegisterWrite(gap, 30));
    // A second write of an item already in the block changes nothing.
    const Bytes once = Sent(q);
    EXPECT_TRUE(q.MatchRegisterWrite(after, 30));
    EXPECT_EQ(Sent(q), once);

    EXPECT_EQ(q.GetStartRegister(), 8);
    EXPECT_EQ(q.GetStopRegister(), 13);
    // Two bytes for each of the six registers, and 13 around them: delimiter, five address bytes,
    // command, byte count, start register, register count and check byte. The byte count of 16 is
    // the 4 bytes of start and count plus 12 of values.
    EXPECT_EQ(once.size(), 2u * 6 + 13);
    EXPECT_EQ(Bytes(once.begin() + 6, once.end() - 1),
              (Bytes{202, 16, 0, 8, 0, 6, 0x55, 0x66, 0x77, 0x88, 0xAA, 0xAA, 0x11, 0x22, 0x33,
                     0x44, 0xBB, 0xBB}));

    // The block never grows past QueryLength registers.
    Item far = Writable(14, 2, 1);
    // Register 14 is adjacent, so only the limit refuses it: it would be the seventh register
    // where 6 are allowed.
    EXPECT_FALSE(q.MatchRegisterWrite(far, 6));
}

TEST(HartWrites, Command137OnlyForTenCoveredRegisters) {
    int n = 0;
    std::vector<Item> ten = Run2(100, 109);
    std::vector<CDevDef*> e = Raw(ten);
    ASSERT_TRUE(CHartQuery::FindRegisterBlock(e.data(), int(e.size()), &n));
    EXPECT_EQ(n, 10);
    CHartQuery q(7, &Env());
    ASSERT_TRUE(q.CreateWriteRegisterBlock(kAddress, kDeviceId, e.data(), n, kMfr, kDevType, 5));
    const Bytes f = Sent(q);
    // Checked with ASSERT because the lines below index up to byte 29. The 31 bytes are 8 of
    // header, 2 for the start register, 20 of values and the check byte.
    ASSERT_EQ(f.size(), 31u);
    EXPECT_EQ(Bytes(f.begin() + 6, f.begin() + 12), (Bytes{137, 22, 0, 100, 0x01, 100}));
    // The low byte of the last value, which Run2 took from register 109.
    EXPECT_EQ(f[29], 109);
    EXPECT_EQ(q.GetStopRegister(), 109);

    std::vector<Item> nine = Run2(100, 108);
    e = Raw(nine);
    // One register short of ten, although the run has no gap.
    EXPECT_FALSE(CHartQuery::FindRegisterBlock(e.data(), int(e.size()), &n));

    // The device block from 65000 is six registers: a 137 request would overwrite the four
    // behind it, so neither a partial nor a full six-register block is written with 137.
    std::vector<Item> partial;
    partial.push_back(Writable(65000, 2, 1));
    partial.push_back(Writable(65001, 2, 2));
    partial.push_back(Writable(65002, 4, 3));
    e = Raw(partial);
    EXPECT_FALSE(CHartQuery::FindRegisterBlock(e.data(), int(e.size()), &n));
    std::vector<Item> six = Run2(65000, 65005);
    e = Raw(six);
    EXPECT_FALSE(CHartQuery::FindRegisterBlock(e.data(), int(e.size()), &n));
    CHartQuery refused(7, &Env());
    // The creating call refuses the six registers itself, so a caller that skips FindRegisterBlock
    // cannot send them with 137 either.
    EXPECT_FALSE(refused.CreateWriteRegisterBlock(kAddress, kDeviceId, e.data(), int(e.size()),
                                                  kMfr, kDevType, 5));

    // A gap or another device ends the block.
    std::vector<Item> gap = Run2(100, 109);
    // Replaces register 104 by a second 105. There are still ten entries, so the block fails for
    // the missing register and not for the count.
    gap[4] = Writable(105, 2, 0);
    e = Raw(gap);
    EXPECT_FALSE(CHartQuery::FindRegisterBlock(e.data(), int(e.size()), &n));
    std::vector<Item> mixed = Run2(100, 109);
    // The register still fits the run; only the device address differs.
    mixed[3] = Writable(103, 2, 0, kAddress + 1);
    e = Raw(mixed);
    EXPECT_FALSE(CHartQuery::FindRegisterBlock(e.data(), int(e.size()), &n));
}

TEST(HartWrites, PairsAndSingleRegisters) {
    int n = 0;
    // A 4-byte value is a pair of its own.
    std::vector<Item> wide;
    wide.push_back(Writable(20, 4, 0xDEADBEEF));
    wide.push_back(Writable(22, 2, 5));
    std::vector<CDevDef*> e = Raw(wide);
    ASSERT_TRUE(CHartQuery::FindRegisterPair(e.data(), int(e.size()), &n));
    // The count is in entries, not registers: the 4-byte value at 20 fills both registers of the
    // pair, and the entry at 22 is left for a later request.
    EXPECT_EQ(n, 1);
    CHartQuery p1(7, &Env());
    ASSERT_TRUE(p1.CreateWriteRegisterPair(kAddress, kDeviceId, e.data(), n, kMfr, kDevType, 5));
    Bytes f = Sent(p1);
    // The byte count of 6 is the start register plus four value bytes, high byte first.
    EXPECT_EQ(Bytes(f.begin() + 6, f.end() - 1), (Bytes{136, 6, 0, 20, 0xDE, 0xAD, 0xBE, 0xEF}));

    // Two adjacent 2-byte registers of one device.
    std::vector<Item> two;
    two.push_back(Writable(5, 2, 0x0102));
    two.push_back(Writable(6, 2, 0x0304));
    e = Raw(two);
    ASSERT_TRUE(CHartQuery::FindRegisterPair(e.data(), int(e.size()), &n));
    EXPECT_EQ(n, 2);
    CHartQuery p2(7, &Env());
    ASSERT_TRUE(p2.CreateWriteRegisterPair(kAddress, kDeviceId, e.data(), n, kMfr, kDevType, 5));
    f = Sent(p2);
    EXPECT_EQ(Bytes(f.begin() + 6, f.end() - 1), (Bytes{136, 6, 0, 5, 1, 2, 3, 4}));
    EXPECT_EQ(p2.GetStopRegister(), 6);

    // Otherwise one register with 135.
    std::vector<Item> apart;
    apart.push_back(Writable(5, 2, 0x0A0B));
    apart.push_back(Writable(7, 2, 0));
    e = Raw(apart);
    // Registers 5 and 7 are not adjacent, so no pair is found.
    EXPECT_FALSE(CHartQuery::FindRegisterPair(e.data(), int(e.size()), &n));
    CHartQuery one(7, &Env());
    // No count is passed: the request takes the first entry alone, and register 7 stays out of it.
    ASSERT_TRUE(one.CreateWriteRegister(kAddress, kDeviceId, e.data(), kMfr, kDevType, 5));
    f = Sent(one);
    EXPECT_EQ(Bytes(f.begin() + 6, f.end() - 1), (Bytes{135, 4, 0, 5, 0x0A, 0x0B}));
    EXPECT_EQ(one.GetItemCount(), 1u);

    // 135 takes exactly one register.
    CHartQuery wrong(7, &Env());
    e = Raw(wide);
    // The first entry is the 4-byte value at 20, which spans two registers.
    EXPECT_FALSE(wrong.CreateWriteRegister(kAddress, kDeviceId, e.data(), kMfr, kDevType, 5));
}

TEST(HartWrites, WriteAcknowledgements) {
    std::vector<Item> two = Run2(5, 6);
    std::vector<CDevDef*> e = Raw(two);
    CHartQuery q(7, &Env());
    ASSERT_TRUE(q.CreateWriteRegisterPair(kAddress, kDeviceId, e.data(), 2, kMfr, kDevType, 5));
    // The request has to be built first, because the answers below are made from its frame.
    q.BuildRequest();
    Receive(q, Answer(q.Frame(), 136, 0, 0, {0, 5}));
    WORD quality = 0;
    // Quality and retry start with values that a good answer must overwrite, so the checks show
    // that DecodeWriteAck sets both.
    BOOL retry = TRUE;
    EXPECT_EQ(q.DecodeWriteAck(&quality, 0, &retry), 0);
    EXPECT_EQ(quality, 192);
    EXPECT_FALSE(retry);
    // Refused: no retry, and the items are left to the write job.
    two[0]->GetValueRecord().wQuality = 28;
    Receive(q, Answer(q.Frame(), 136, 3, 0, {}));
    // Set again because the first answer cleared it. The quality of 28 put into the item must
    // survive: the failure is reported through the return value and the quality argument only.
    retry = TRUE;
    EXPECT_EQ(q.DecodeWriteAck(&quality, 0, &retry), kHartStatusRefusedValue);
    EXPECT_EQ(quality, kHartQualityCommFailure);
    EXPECT_FALSE(retry);
    EXPECT_EQ(two[0]->GetValueRecord().wQuality, 28);
}
