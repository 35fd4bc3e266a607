// Answers of polled HART queries into item values and qualities.
#include "servers/loopgate/hart_decode.h"

#include <gtest/gtest.h>

#include "platform/win/codepage.h"

#include "servers/loopgate/tests/hart_fixtures.h"

using namespace hart_test;

namespace {

struct Decoded {
    LONG status;
    WORD quality;
    BOOL retry;
};

Decoded Decode(CHartQuery& q, const Bytes& answer, BOOL retry = FALSE, LONG transport = 0) {
    Receive(q, answer);
    Decoded d{};
    d.retry = retry;
    d.status = q.DecodePolled(&d.quality, transport, &d.retry);
    return d;
}

WORD QualityOf(CDevDef* item) {
    return item->GetValueRecord().wQuality;
}

const VARIANT& ValueOf(CDevDef* item) {
    return item->GetValueRecord().vValue;
}

}  // namespace

TEST(HartDecode, RegisterReadValuesAndFieldsTheAnswerDoesNotCarry) {
    Item a = Register(kSourceInp, 100, 2);
    Item b = Register(kSourceInp, 101, 4);
    Item c = Register(kSourceInp, 103, 2);
    CHartQuery q(7, &Env());
    ASSERT_TRUE(q.CreateRegisterRead(a, 1, kDeviceId, kMfr, kDevType, FALSE, 5));
    ASSERT_TRUE(q.MatchRegisterRead(b, 2, 30));
    ASSERT_TRUE(q.MatchRegisterRead(c, 3, 30));
    q.BuildRequest();
    // start and count, then the registers big-endian.
    Decoded d = Decode(q, Answer(q.Frame(), 200, 0, 0,
                                 {0, 100, 0, 4, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x07}));
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.quality, 192);
    EXPECT_EQ(ValueOf(a).uiVal, 0x1234);
    EXPECT_EQ(ValueOf(b).ulVal, 0xDEADBEEFu);
    EXPECT_EQ(ValueOf(c).uiVal, 7);
    EXPECT_EQ(QualityOf(c), 192);
    EXPECT_TRUE(c->IsPolled());

    // An answer that stops before an item's registers: that item is bad, not a stale 7.
    d = Decode(q, Answer(q.Frame(), 200, 0, 0, {0, 100, 0, 4, 0x00, 0x01, 0, 0, 0, 2}));
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(ValueOf(a).uiVal, 1);
    EXPECT_EQ(QualityOf(b), 192);
    EXPECT_EQ(QualityOf(c), kHartQualityConfigError);
    EXPECT_EQ(ValueOf(c).uiVal, 0);
}

TEST(HartDecode, FailedExchangesRetryOrMarkEveryItemBad) {
    Item a = Register(kSourceInp, 100, 2);
    CHartQuery q(7, &Env());
    ASSERT_TRUE(q.CreateRegisterRead(a, 1, kDeviceId, kMfr, kDevType, FALSE, 5));
    q.BuildRequest();
    a->GetValueRecord().wQuality = 192;
    q.SetCommStatus(137, FALSE);
    Decoded d = Decode(q, {}, TRUE, 137);
    EXPECT_EQ(d.status, 137);
    EXPECT_TRUE(d.retry);
    EXPECT_EQ(q.GetTryCount(), 1);
    EXPECT_EQ(QualityOf(a), 192);

    d = Decode(q, {}, FALSE, 137);
    EXPECT_FALSE(d.retry);
    EXPECT_EQ(q.GetTryCount(), 0);
    EXPECT_EQ(QualityOf(a), kHartQualityCommFailure);

    d = Decode(q, {}, FALSE, kHartStatusNotSent);
    EXPECT_EQ(QualityOf(a), kHartQualityConfigError);
}

TEST(HartDecode, Command3LearnsShorterAnswersAndDecodesOnlyWhatTheyCarry) {
    std::vector<Item> items;
    for (LONG v = 1; v <= 4; ++v) items.push_back(Variable(kSourceCmd3, v, kHartSubValue));
    Item current = Variable(kSourceCmd3, 0, kHartSubLoopCurrent);
    Item status = Variable(kSourceCmd3, 0, kHartSubDeviceStatus, VT_UI2);
    CHartQuery q(7, &Env());
    ASSERT_TRUE(q.CreateCmd3(items[0], 1, kDeviceId, kMfr, kDevType, 5));
    for (size_t i = 1; i < 4; ++i) ASSERT_TRUE(q.MatchCmd3(items[i], DWORD(i + 1)));
    ASSERT_TRUE(q.MatchCmd3(current, 8));
    ASSERT_TRUE(q.MatchCmd3(status, 9));
    EXPECT_EQ(q.GetExpectedByteCount(), 26);
    q.BuildRequest();
    // Loop current, then units and value of variables 1 and 2: byte count 16.
    Bytes data = F32(12.5f);
    data.push_back(32);
    data = Join(data, F32(1.5f));
    data.push_back(33);
    data = Join(data, F32(-2.0f));
    // Shorter than expected: only the variables it is long enough for.
    Decoded d = Decode(q, Answer(q.Frame(), 3, 0, 0x40, data));
    ASSERT_EQ(d.status, 0);
    EXPECT_FLOAT_EQ(ValueOf(items[0]).fltVal, 1.5f);
    EXPECT_FLOAT_EQ(ValueOf(items[1]).fltVal, -2.0f);
    EXPECT_EQ(QualityOf(items[1]), 192);
    EXPECT_EQ(QualityOf(items[2]), kHartQualityConfigError);
    EXPECT_EQ(QualityOf(items[3]), kHartQualityConfigError);
    EXPECT_EQ(QualityOf(current), kHartQualityConfigError);
    EXPECT_EQ(q.GetExpectedByteCount(), 16);

    // Once the shorter answer is learnt, the fields it carries decode; a variable it does
    // not carry still never reads what the buffer held before.
    d = Decode(q, Answer(q.Frame(), 3, 0, 0x40, data));
    EXPECT_FLOAT_EQ(ValueOf(current).fltVal, 12.5f);
    EXPECT_EQ(ValueOf(status).uiVal, 0x40);
    EXPECT_EQ(QualityOf(status), 192);
    EXPECT_EQ(QualityOf(items[2]), kHartQualityConfigError);
}

TEST(HartDecode, Command9SlotsAndCommand48Bytes) {
    Item value = Variable(kSourceCmd9, 3, kHartSubValue);
    Item units = Variable(kSourceCmd9, 3, kHartSubUnits, VT_UI2);
    Item odd = Variable(kSourceCmd9, 3, 7, VT_UI2);
    CHartQuery q(7, &Env());
    ASSERT_TRUE(q.CreateCmd9(value, 1, kDeviceId, kMfr, kDevType, 5));
    ASSERT_TRUE(q.MatchCmd9(units, 2));
    ASSERT_TRUE(q.MatchCmd9(odd, 3));
    q.BuildRequest();
    // Extended status, then code, classification, units, value, status; then the time stamp.
    Bytes data = {0x01, 3, 0x40, 32};
    data = Join(data, F32(7.25f));
    data = Join(data, Bytes{0xC0, 0, 0, 0x10, 0});
    Decoded d = Decode(q, Answer(q.Frame(), 9, 0, 0, data));
    ASSERT_EQ(d.status, 0);
    EXPECT_FLOAT_EQ(ValueOf(value).fltVal, 7.25f);
    EXPECT_EQ(ValueOf(units).uiVal, 32);
    EXPECT_EQ(QualityOf(odd), kHartQualityConfigError);

    // Command 48: little-endian fields; the short answer of device type 78 has no variable 10.
    for (LONG type : {LONG(kDevType), LONG(78)}) {
        Item v0 = Variable(kSourceCmd48, 0, 0, VT_UI4);
        Item v10 = Variable(kSourceCmd48, 10, 0, VT_UI4);
        CHartQuery c(7, &Env());
        ASSERT_TRUE(c.CreateCmd48(v0, 1, kDeviceId, kMfr, type, 5));
        ASSERT_TRUE(c.MatchCmd48(v10, 2));
        c.BuildRequest();
        Bytes d48(type == 78 ? 13 : 25, 0);
        d48[0] = 0x01;  // C+4
        d48[3] = 0x80;
        if (type != 78) {
            d48[14] = 0x44;  // C+18
            d48[15] = 0x33;
        }
        d = Decode(c, Answer(c.Frame(), 48, 0, 0, d48));
        ASSERT_EQ(d.status, 0);
        EXPECT_EQ(ValueOf(v0).ulVal, 0x80000001u);
        if (type == 78) {
            EXPECT_EQ(ValueOf(v10).ulVal, 0xFFFFFFFFu);
            EXPECT_EQ(QualityOf(v10), kHartQualityConfigError);
        } else {
            EXPECT_EQ(ValueOf(v10).ulVal, 0x3344u);
            EXPECT_EQ(QualityOf(v10), 192);
        }
    }
}

TEST(HartDecode, Command9UpdateTimeFromSlotZeroTimeStamps) {
    struct Step {
        DWORD stamp;
        DWORD updateTime;
    };
    const std::vector<std::vector<Step>> runs = {
        {
            {1000000, 0},                             // the first stamp only remembers
            {1000000 + 32000 * 10, 10},               // 10 s later
            {1000000 + 32000 * 13, 3},                // 3 s: a short distance lowers it
            {1000000 + 32000 * 13, 3},                // did not move: unchanged
            {1000000 + 32000 * 13 - 32000 * 17, 17},  // jumped back by 17 s
        },
        {
            {2764000000u, 0}, {800000, 50},  // the device's clock passed midnight
        },
        {
            // After an outage longer than the limit the next answers at the usual pace
            // bring the update time down again.
            {1000000, 0},
            {1000000 + 32000 * 200, 200},
            {1000000 + 32000 * 202, 2},
        },
    };
    for (const auto& run : runs) {
        Item value = Variable(kSourceCmd9, 0, kHartSubValue);
        CHartQuery q(7, &Env());
        ASSERT_TRUE(q.CreateCmd9(value, 1, kDeviceId, kMfr, kDevType, 5));
        q.BuildRequest();
        for (const Step& s : run) {
            Bytes data = {0, 0, 0, 32};
            data = Join(data, F32(1.0f));
            data = Join(data, Bytes{0xC0, BYTE(s.stamp >> 24), BYTE(s.stamp >> 16),
                                    BYTE(s.stamp >> 8), BYTE(s.stamp)});
            ASSERT_EQ(Decode(q, Answer(q.Frame(), 9, 0, 0, data)).status, 0);
            EXPECT_EQ(q.GetUpdateTime(), s.updateTime) << s.stamp;
            EXPECT_EQ(q.IsUpdateTimeExceeded(), s.updateTime > q.GetUpdateTimeLimit()) << s.stamp;
        }
    }
}

TEST(HartDecode, IdsItemsReportTheAcknowledgeCondition) {
    Item ack = Variable(kSourceIds, 0, 0, VT_UI4);
    CHartQuery q(7, &Env());
    ASSERT_TRUE(q.CreateIds(ack, 1, kDeviceId, kMfr, kDevType, FALSE));
    for (BOOL condition : {TRUE, FALSE}) {
        q.MarkAnswered();
        EXPECT_EQ(q.EvaluateIds(condition), 0);
        EXPECT_EQ(ValueOf(ack).ulVal, condition ? 1u : 0u);
        EXPECT_EQ(QualityOf(ack), 192);
    }
    // Another register, or another type, is no IDS value: every item turns bad.
    Item wrong = Variable(kSourceIds, 4, 0, VT_UI4);
    ASSERT_TRUE(q.MatchIds(wrong, 2));
    EXPECT_EQ(q.EvaluateIds(TRUE), 2);
    EXPECT_EQ(QualityOf(ack), kHartQualityCommFailure);
}

// A 12-register text is read over two windows sent one after the other; its value comes
// from both answers, and a window that fails for good starts the next pass from the first.
TEST(HartDecode, AValueLongerThanItsWindowIsReadOverTheNextWindow) {
    ItemSpec spec;
    spec.number = 7130;
    spec.vt = VT_BSTR;
    spec.dataType = 17;  // 32 packed characters in 24 bytes
    Item text = MakeItem(spec);
    Item after = Register(kSourceInp, 7142, 2);
    CHartQuery q(7, &Env());
    ASSERT_TRUE(q.CreateRegisterWindow(text, 1, kDeviceId, kMfr, kDevType, FALSE, 5));
    EXPECT_EQ(q.GetWindowCount(), 2);
    ASSERT_TRUE(q.MatchRegisterWindow(after, 2));
    Item beyond = Register(kSourceInp, 7150, 2);
    EXPECT_FALSE(q.MatchRegisterWindow(beyond, 3));

    auto window = [&](int first) {
        Bytes data{BYTE(first >> 8), BYTE(first)};
        for (int r = first; r < first + 10; ++r) {
            // Six-bit 'A' (1) in every character of the first window, 'B' (2) after it.
            const bool second = r >= 7140;
            const BYTE a = second ? 0x08 : 0x04, b = second ? 0x20 : 0x10, c = second ? 0x82 : 0x41;
            const int k = (r - 7130) * 2;
            const BYTE bytes[3] = {a, b, c};
            // A register carries two characters' bytes low byte first.
            data.push_back(bytes[(k + 1) % 3]);
            data.push_back(bytes[k % 3]);
        }
        return data;
    };
    const BYTE fc = BYTE(q.GetFunctionCode());
    // The window the query asks for next, in a frame whose check byte is right.
    auto asked = [&] {
        const Bytes f = Sent(q);
        EXPECT_EQ(f.back(), CHartFrame::Checksum(f.data(), WORD(f.size() - 1)));
        return (f[8] << 8) | f[9];
    };
    ASSERT_EQ(asked(), 7130);
    Decoded d = Decode(q, Answer(q.Frame(), fc, 0, 0, window(7130)), TRUE);
    EXPECT_EQ(d.status, 0);
    EXPECT_TRUE(d.retry) << "the second window goes out in the same exchange";
    EXPECT_FALSE(text->IsPolled());
    ASSERT_EQ(asked(), 7140);
    d = Decode(q, Answer(q.Frame(), fc, 0, 0, window(7140)), TRUE);
    EXPECT_FALSE(d.retry);
    EXPECT_EQ(QualityOf(text), 192);
    const VARIANT& v = ValueOf(text);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(hv::FromUtf16(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal))),
              std::string(26, 'A') + std::string(6, 'B'));
    EXPECT_EQ(QualityOf(after), 192);
    EXPECT_EQ(asked(), 7130);

    // The second window unanswered and no tries left: bad, and the first is asked next.
    q.BuildRequest();
    Decode(q, Answer(q.Frame(), fc, 0, 0, window(7130)), TRUE);
    ASSERT_EQ(asked(), 7140);
    q.SetCommStatus(137, FALSE);
    d = Decode(q, {}, FALSE, 137);
    EXPECT_EQ(QualityOf(text), kHartQualityCommFailure);
    EXPECT_EQ(asked(), 7130);
}
