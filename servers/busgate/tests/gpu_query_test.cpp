// The GPU record request and the judgement of the gauge's echo.
#include "servers/busgate/gpu_query.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

Bytes Request(CEnrafGPUQuery& q) {
    const BYTE* p = q.GetRequestData();
    return Bytes(p, p + q.GetQueryLength());
}

// Puts a reply into the query as the channel does after the port read.
void Answer(CEnrafGPUQuery& q, const Bytes& reply) {
    // The bytes go in before SetResult records their count, which is all that tells Evaluate how
    // much of the buffer is reply. An empty reply copies nothing and reports length 0.
    if (!reply.empty()) std::memcpy(q.GetResponseData(), reply.data(), reply.size());
    q.SetResult(0, static_cast<DWORD>(reply.size()), 0);
}

TEST(GpuQuery, RecordRequestForAddressFive) {
    CEnrafGPUQuery q;
    EXPECT_TRUE(q.InitRecordRequest(0, FALSE, 5));
    // Address 5 travels as the two ASCII digits 0x30 0x35 right after the start byte; the last two
    // bytes are the end mark and the block check.
    EXPECT_EQ(Request(q),
              (Bytes{0x02, 0x30, 0x35, 0x3D, 0x3D, 0x3F, 0x3F, 0x3F, 0x3F, 0x03, 0x79}));
    EXPECT_EQ(q.GetExpectedLength(), 11u);
    EXPECT_EQ(q.GetFunctionCode(), '=');
    EXPECT_EQ(q.GetAddress(), 5u);
    EXPECT_TRUE(q.IsChanged());
    // No reply has been judged yet, so the status is still the initial 138.
    EXPECT_EQ(q.GetStatus(TRUE), 138);
    EXPECT_TRUE(q.BuildRequest());
    EXPECT_FALSE(q.IsChanged());
    EXPECT_EQ(Request(q).size(), 11u);  // building leaves the frame as it is
}

TEST(GpuQuery, AddressFieldForms) {
    struct Case {
        LONG unit;
        BOOL withUnit;
        LONG address;
        std::string field;
    };
    // An address is padded to two digits and -1 leaves it out; the unit digit goes in front only
    // when withUnit is set, so unit 3 with address 7 gives "307".
    const Case cases[] = {
        {0, FALSE, 5, "05"}, {0, FALSE, 42, "42"}, {0, FALSE, -1, ""},
        {3, TRUE, 7, "307"}, {3, TRUE, -1, "3"},
    };
    for (const Case& c : cases) {
        CEnrafGPUQuery q;
        q.InitRecordRequest(c.unit, c.withUnit, c.address);
        const Bytes r = Request(q);
        SCOPED_TRACE(c.field);
        // Nine bytes surround the field: start byte, two '=', four '?', end mark and block check.
        // "307" therefore makes a frame of 12.
        ASSERT_EQ(r.size(), c.field.size() + 9);
        EXPECT_EQ(std::string(r.begin() + 1, r.begin() + 1 + c.field.size()), c.field);
        EXPECT_EQ(r[r.size() - 2], kGpuEtx);
        EXPECT_EQ(r.back(), CEnrafGPUQuery::BlockCheck(r.data(), static_cast<DWORD>(r.size())));
        EXPECT_EQ(q.GetExpectedLength(), r.size());
    }
}

TEST(GpuQuery, EchoPassesAndClearsRepeat) {
    CEnrafGPUQuery q;
    q.InitRecordRequest(0, FALSE, 5);
    // A correct reply repeats the request byte for byte.
    Answer(q, Request(q));
    WORD quality = 192;
    BOOL repeat = TRUE;
    q.Evaluate(&quality, 0, &repeat);
    EXPECT_EQ(q.GetStatus(TRUE), 0);
    EXPECT_FALSE(repeat);
    EXPECT_EQ(q.GetTryCount(), 0);
}

TEST(GpuQuery, FaultyRepliesGetTheirStatus) {
    CEnrafGPUQuery q0;
    q0.InitRecordRequest(0, FALSE, 5);
    const Bytes echo = Request(q0);
    Bytes otherRecord = echo;
    otherRecord[5] = 'A';
    // The block check is computed anew so that the changed record byte is the only fault;
    // otherwise the reply could not tell 135 from the 134 of a bad check.
    otherRecord.back() = CEnrafGPUQuery::BlockCheck(otherRecord.data(), 11);
    Bytes badBcc = echo;
    badBcc.back() ^= 0x01;
    struct Case {
        const char* name;
        Bytes reply;
        LONG transport;
        LONG status;
        WORD quality;
    };
    // The last case carries a perfect echo, yet the transport status 143 wins and also gives
    // quality 4 instead of 24.
    const Case cases[] = {
        {"other record", otherRecord, 0, 135, 24},
        {"bad block check", badBcc, 0, 134, 24},
        {"nothing", {}, 0, 133, 24},
        {"too long", Bytes(12, 0x30), 0, 132, 24},
        {"ack", {0x06}, 0, 5, 24},
        {"empty byte", {0x00}, 0, 5, 24},
        {"short frame", {0x02, 0x30, 0x35, 0x3D, 0x03, 0x11}, 0, 2, 24},
        {"no etx", {0x02, 0x30, 0x35, 0x3D, 0x3D, 0x3F}, 0, 136, 24},
        {"no frame", {0x41, 0x42}, 0, 139, 24},
        {"fatal transport", echo, 143, 143, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEnrafGPUQuery q;
        q.InitRecordRequest(0, FALSE, 5);
        Answer(q, c.reply);
        WORD quality = 192;
        BOOL repeat = FALSE;
        q.Evaluate(&quality, c.transport, &repeat);
        EXPECT_EQ(q.GetStatus(TRUE), c.status);
        EXPECT_EQ(quality, c.quality);
        EXPECT_FALSE(repeat);
        // Only the low codes count as failed here: 2 and 5 do, 132 to 143 do not.
        EXPECT_TRUE(q.IsFailedStatus() == (c.status <= 85));
    }
}

TEST(GpuQuery, FailureWithRepeatFollowsTheRepeatRule) {
    CEnrafGPUQuery q;
    q.InitRecordRequest(0, FALSE, 5);
    q.SetMaxTries(3);
    // No answer at all: the framework repeats up to the maximum tries.
    q.SetCommStatus(137, FALSE);
    // Three tries include the first one: two evaluations leave repeat set, the third clears it and
    // resets the try count. The bound of 5 ends the loop even if repeat is never cleared.
    int repeats = 0;
    for (int i = 0; i < 5; ++i) {
        Answer(q, {});
        BOOL repeat = TRUE;
        q.Evaluate(nullptr, 0, &repeat);
        EXPECT_EQ(q.GetStatus(TRUE), 133);
        if (!repeat) break;
        ++repeats;
    }
    EXPECT_EQ(repeats, 2);
    EXPECT_EQ(q.GetTryCount(), 0);
}

}  // namespace
