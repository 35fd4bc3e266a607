// The HART frame and query: framing, finding and judging answers, busy handling, value bytes.
#include "servers/loopgate/hart_query.h"

#include <gtest/gtest.h>

#include "platform/win/time.h"
#include "servers/loopgate/hart_commands.h"
#include "servers/loopgate/tests/hart_fixtures.h"

using namespace hart_test;

namespace {

// A command 3 query of the fixture device, built and ready to send.
std::unique_ptr<CHartQuery> Cmd3Query(Item& item) {
    // EXPECT_TRUE because the ASSERT macros return without a value, which a function returning a
    // pointer cannot do; after a failed CreateCmd3 the caller still gets the query back.
    auto q = std::make_unique<CHartQuery>(7, &Env());
    EXPECT_TRUE(q->CreateCmd3(item, 1, kDeviceId, kMfr, kDevType, 5));
    q->BuildRequest();
    return q;
}

}  // namespace

TEST(HartFrame, RequestCarriesPreamblesLongAddressAndCheckByte) {
    Item item = Variable(kSourceCmd3, 1, kHartSubValue);
    auto q = Cmd3Query(item);
    // Five preambles and nine frame bytes: delimiter, five address bytes, command, byte count and
    // check byte.
    EXPECT_EQ(q->GetQueryLength(), 14u);
    const BYTE* data = q->GetRequestData();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(data[i], 0xFF);
    const Bytes frame(data + 5, data + 14);
    EXPECT_EQ(frame, (Bytes{0x82, 0x26, 0x51, 0x0A, 0x0B, 0x0C, 3, 0,
                            BYTE(0x82 ^ 0x26 ^ 0x51 ^ 0x0A ^ 0x0B ^ 0x0C ^ 3)}));

    // The primary-master bit changes the address byte and the check byte with it.
    q->SetPrimaryMaster(TRUE);
    EXPECT_TRUE(q->IsChanged());
    // Sent returns the frame without its preambles, so index 1 is the first address byte: 0x26
    // with bit 0x80 set gives 0xA6. The change flag raised by SetPrimaryMaster is gone once the
    // request was taken.
    const Bytes primary = Sent(*q);
    EXPECT_EQ(primary[1], 0xA6);
    EXPECT_EQ(primary[8], CHartFrame::Checksum(primary.data(), 8));
    EXPECT_FALSE(q->IsChanged());

    // No preambles on HART-IP.
    q->SetPreambleCount(0);
    EXPECT_EQ(q->GetRequestData()[0], 0x82);
    // The preamble count is capped at 20, so 99 gives 20 + 9 = 29 bytes.
    q->SetPreambleCount(99);
    EXPECT_EQ(q->GetQueryLength(), 20u + 9u);
}

// A command number above one byte travels as command 31 with the number in the first two data
// bytes: 768 is 0x0300, hence 03 00. The byte count is 2 for the number plus 16 for four 4-byte
// values, and the frame is 8 + 18 + 1 = 27 bytes. The first value fills bytes 10 to 13 high byte
// first, so its 1 stands in byte 13.
TEST(HartFrame, ExpandedCommandsCarryTheirNumberInTheData) {
    CHartQuery q(7, &Env());
    DeviceRequest r;
    hart_command::SetUI4Array(*r.vArgument.Get(), {1, 2, 3, 4});
    ASSERT_TRUE(q.BuildTableCommand(768, &r, kDeviceId, kMfr, kDevType, 5));
    const Bytes f = Sent(q);
    EXPECT_EQ(f[6], 31);
    EXPECT_EQ(f[7], 18);
    EXPECT_EQ(f[8], 0x03);
    EXPECT_EQ(f[9], 0x00);
    EXPECT_EQ(f[13], 1);
    EXPECT_EQ(f.size(), 27u);
    EXPECT_EQ(f.back(), CHartFrame::Checksum(f.data(), 26));
}

TEST(HartFrame, ChecksumOfLongFramesIsTheByteWiseExclusiveOr) {
    Bytes b(40);
    BYTE x = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        b[i] = static_cast<BYTE>(i * 37 + 11);
        x ^= b[i];
    }
    EXPECT_EQ(CHartFrame::Checksum(b.data(), 40), x);
    EXPECT_EQ(CHartFrame::Checksum(b.data(), 0), 0);
}

// All rows share one query, so their order matters: "too long" has to run while 11 is still the
// expected byte count, because the learning row after it raises that to 16 for the rest. The later
// rows with a count of 11 also show that an answer shorter than expected is accepted.
TEST(HartQuery, CheckResponseJudgesTheAnswer) {
    Item item = Variable(kSourceCmd3, 1, kHartSubValue);
    auto q = Cmd3Query(item);
    const Bytes good = Answer(q->Frame(), 3, 0, 0, Bytes(9, 0x11));  // byte count 11
    struct Case {
        const char* what;
        Bytes bytes;
        LONG transport;
        BOOL learn;
        LONG status;
        WORD quality;
    };
    const Bytes preambled = Join(Bytes(7, 0xFF), good);
    const Bytes garbage = Join(Bytes(1, 0x00), good);
    Bytes burst = Answer(q->Frame(), 3, 0, 0, Bytes(9, 0x11));
    // The bit is clear in the address byte 0x26, so setting it and flipping the same bit in the
    // check byte leaves the frame valid. The row then tests the address comparison alone.
    burst[1] |= 0x40;
    burst.back() ^= 0x40;
    Bytes other = Answer(q->Frame(), 3, 0, 0, Bytes(9, 0x11));
    // Changes the last byte of the device id and corrects the check byte, so the answer is turned
    // down for its address and not for its checksum.
    other[5] ^= 1;
    other.back() ^= 1;
    Bytes badCheck = good;
    badCheck.back() ^= 0xFF;
    Bytes cut(good.begin(), good.end() - 3);
    const Bytes big = Answer(q->Frame(), 3, 0, 0, Bytes(14, 0x11));  // 16 > 11 expected
    // A transport status of 143 or 137 wins even over a good frame. 133 only stands when nothing
    // was received; with a cut frame in the buffer the frame is judged instead and gives
    // kHartStatusTooShort. Of the response codes, 0x82 has the top bit set and becomes 137, 8
    // counts as success, 32 and 33 become 6 and 5, and 9 becomes 135.
    const Case cases[] = {
        {"answer", good, 0, FALSE, 0, 192},
        {"behind preambles", preambled, 0, FALSE, 0, 192},
        {"behind garbage", garbage, 0, FALSE, kHartStatusNoFrame, 24},
        {"burst-mode bit", burst, 0, FALSE, 0, 192},
        {"another device", other, 0, FALSE, kHartStatusNoFrame, 24},
        {"check byte", badCheck, 0, FALSE, kHartStatusChecksum, 24},
        {"cut short", cut, 133, FALSE, kHartStatusTooShort, 24},
        {"too long", big, 0, FALSE, kHartStatusByteCountTooLarge, 24},
        {"too long, learnt", big, 0, TRUE, 0, 192},
        {"code 0x80", Answer(q->Frame(), 3, 0x82, 0, Bytes(9)), 0, FALSE, 137, 24},
        {"warning 8", Answer(q->Frame(), 3, 8, 0, Bytes(9)), 0, FALSE, 0, 192},
        {"busy", Answer(q->Frame(), 3, 32, 0, Bytes(9)), 0, FALSE, 6, 24},
        {"delayed", Answer(q->Frame(), 3, 33, 0, Bytes(9)), 0, FALSE, 5, 24},
        {"unknown code", Answer(q->Frame(), 3, 9, 0, Bytes(9)), 0, FALSE, 135, 24},
        {"not sent", good, 143, FALSE, 143, 4},
        {"line error", good, 137, FALSE, 137, 24},
        {"nothing", {}, 133, FALSE, 133, 24},
    };
    for (const Case& c : cases) {
        // Drops the bytes of the previous row, so that each answer is judged on its own.
        q->SetBytesReceived(0);
        Receive(*q, c.bytes);
        // The decoders preset 24; a good answer leaves the quality to them.
        WORD quality = 24;
        // Read anew for each row, since the learning row changes it for those that follow.
        const LONG expected = q->GetExpectedByteCount();
        const LONG status = q->CheckResponse(&quality, c.transport, FALSE, c.learn);
        EXPECT_EQ(status, c.status) << c.what;
        // Plays the decoder's part for the good rows; what CheckResponse itself writes shows in
        // the failing ones, such as 4 for "not sent".
        if (status == 0) quality = 192;
        EXPECT_EQ(quality, c.quality) << c.what;
        if (c.learn) {
            EXPECT_EQ(q->GetExpectedByteCount(), 16) << c.what;
        } else {
            EXPECT_EQ(q->GetExpectedByteCount(), expected) << c.what;
        }
    }
}

TEST(HartQuery, BusyAndDelayedAnswersAreRetriedUntilTheBusyWaitPassed) {
    for (LONG status : {kHartStatusBusy, kHartStatusDelayed}) {
        Item item = Variable(kSourceCmd3, 1, kHartSubValue);
        auto q = Cmd3Query(item);
        q->SetBusyWait(1500);  // generous: the first check must come before it passes
        q->Reset();
        q->SetStatus(status);
        // The transport reports no error, so the decision rests on the status set just before.
        q->SetCommStatus(0, FALSE);
        EXPECT_TRUE(q->EvaluateStatus());
        // Waiting for a busy device does not use up a try; the busy wait alone ends the retries.
        EXPECT_EQ(q->GetTryCount(), 0);
        // Sleeps 100 ms longer than the busy wait, so the next check falls after its end.
        Sleep(1600);
        EXPECT_FALSE(q->EvaluateStatus());
        // A delayed answer past the wait also slows the query down at once.
        EXPECT_EQ(q->GetPollInterval(),
                  status == kHartStatusDelayed ? CProtocolQuery::kDefaultSlowInterval : 1000u);
    }
    // Other failures follow the base: no answer is tried three times.
    Item item = Variable(kSourceCmd3, 1, kHartSubValue);
    // A fresh query, so that the tries start at zero: two failures ask for another try and the
    // third does not.
    auto q = Cmd3Query(item);
    q->SetCommStatus(137, FALSE);
    EXPECT_TRUE(q->EvaluateStatus());
    EXPECT_TRUE(q->EvaluateStatus());
    EXPECT_FALSE(q->EvaluateStatus());
}

TEST(HartQuery, ValueBytesAndDates) {
    CHartQuery q(7, &Env());
    const BYTE b[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(CHartFrame::Read32(b, FALSE), 0x12345678u);
    // TRUE swaps the two 16-bit words but keeps the byte order inside them: 12 34 56 78 reads as
    // 56 78 12 34. Write32 below does the same the other way round.
    EXPECT_EQ(CHartFrame::Read32(b, TRUE), 0x56781234u);
    // For Read16 the flag has another effect: 12 34 gives 0x12, the first byte alone, instead of
    // 0x1234.
    EXPECT_EQ(CHartFrame::Read16(b, TRUE), 0x12u);
    q.Write32(0x12345678, TRUE, 40);
    EXPECT_EQ(Bytes(q.Frame() + 20, q.Frame() + 24), (Bytes{0x56, 0x78, 0x12, 0x34}));

    // HART date order for command 13, register order for the register commands.
    CHartQuery cmd13(7, &Env());
    ASSERT_TRUE(cmd13.BuildTableCommand(13, nullptr, kDeviceId, kMfr, kDevType, 5));
    VARIANT v;
    v.vt = VT_DATE;
    const BYTE hart[] = {15, 7, 121};
    // The bytes are day, month and years since 1900, so 15, 7, 121 is 15 July 2021. The 18 is the
    // data type that allows a date.
    ASSERT_TRUE(cmd13.ReadValue(hart, v, FALSE, 18, FALSE));
    SYSTEMTIME st{};
    VariantTimeToSystemTime(v.date, &st);
    EXPECT_EQ(st.wYear, 2021);
    EXPECT_EQ(st.wMonth, 7);
    EXPECT_EQ(st.wDay, 15);

    Item item = Register(kSourceInp, 100, 2);
    CHartQuery read(7, &Env());
    ASSERT_TRUE(read.CreateRegisterRead(item, 1, kDeviceId, kMfr, kDevType, FALSE, 5));
    const BYTE reg[] = {12, 15, 0, 121};
    // In registers the month comes first, then the day, and the year is in the fourth byte: 12,
    // 15, 0, 121 is 15 December 2021.
    ASSERT_TRUE(read.ReadValue(reg, v, FALSE, 18, FALSE));
    VariantTimeToSystemTime(v.date, &st);
    EXPECT_EQ(st.wMonth, 12);
    EXPECT_EQ(st.wDay, 15);
    EXPECT_EQ(st.wYear, 2021);
    // A register date whose year byte is 0 was never set: it reads as 1 January 2010, the
    // device's zeros included, as busgate reads it.
    const BYTE unsetDates[][4] = {{0, 0, 0, 0}, {12, 15, 0, 0}};
    // The second row has a valid month and day, which shows that the year byte alone marks a date
    // as unset.
    for (const BYTE* unset : unsetDates) {
        ASSERT_TRUE(read.ReadValue(unset, v, FALSE, 18, FALSE));
        VariantTimeToSystemTime(v.date, &st);
        EXPECT_EQ(st.wYear, 2010);
        EXPECT_EQ(st.wMonth, 1);
        EXPECT_EQ(st.wDay, 1);
    }
    // A day no calendar has is not converted; a date needs the HART date data type.
    const BYTE bad[] = {13, 40, 0, 121};
    EXPECT_FALSE(read.ReadValue(bad, v, FALSE, 18, FALSE));
    // The same bytes were converted above with type 18; only the data type differs here.
    EXPECT_FALSE(read.ReadValue(reg, v, FALSE, 1, FALSE));
}

TEST(HartQuery, LongAddressFollowsIdentificationForEveryCommandQuery) {
    // A command query made before its device was known asks the identified device later.
    Item item = Variable(kSourceCmd3, 1, kHartSubValue);
    CHartQuery q(7, &Env());
    // A device id of 0 means not yet identified: the query is created all the same, but its
    // address is not known.
    ASSERT_TRUE(q.CreateCmd3(item, 1, 0, kMfr, kDevType, 5));
    EXPECT_FALSE(q.IsAddressKnown());
    // Built on purpose before the address is known: SetLongAddress must mark this request as
    // changed, or the frame with the old address would go out.
    q.BuildRequest();
    q.SetLongAddress(0x123456, 0x11, 0x22);
    EXPECT_TRUE(q.IsAddressKnown());
    EXPECT_TRUE(q.IsChanged());
    const Bytes f = Sent(q);
    // Manufacturer, device type, then the id with its high byte first. The check byte has to
    // follow the new address as well.
    EXPECT_EQ(Bytes(f.begin() + 1, f.begin() + 6), (Bytes{0x11, 0x22, 0x12, 0x34, 0x56}));
    EXPECT_EQ(f.back(), CHartFrame::Checksum(f.data(), 8));
}

TEST(HartQuery, LearnRevisionAndMarkAnswered) {
    CHartQuery q(5, &Env());
    ASSERT_TRUE(q.BuildCmd0(70, 70, kMfr, kDevType, 5));
    // Revision 6 is not taken over and the query stays at 5, while 7 is. With it the expected byte
    // count becomes 24, the two status bytes included.
    q.LearnRevision(6);
    EXPECT_EQ(q.GetRevision(), 5);
    q.LearnRevision(7);
    EXPECT_EQ(q.GetRevision(), 7);
    EXPECT_EQ(q.GetExpectedByteCount(), 24);

    Item ids = Variable(kSourceIds, 0, 0, VT_UI4);
    CHartQuery i(7, &Env());
    ASSERT_TRUE(i.CreateIds(ids, 1, kDeviceId, kMfr, kDevType, FALSE));
    // Nothing was sent or received here: MarkAnswered alone sets both statuses to 0, clears the
    // change flag and restarts the time since the answer. The 5000 ms leave room for a slow
    // machine.
    i.MarkAnswered();
    EXPECT_EQ(i.GetStatus(TRUE), 0);
    EXPECT_EQ(i.GetStatus(FALSE), 0);
    EXPECT_FALSE(i.IsChanged());
    EXPECT_LT(i.GetTimeSinceAnswer(), 5000u);
}
