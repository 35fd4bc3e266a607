#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/win/codepage.h"
#include "servers/framework/tests/core_fixtures.h"

using namespace fwcore;
using hv::Variant;

namespace {

std::string Text(const VARIANT& v) {
    return v.vt == VT_BSTR && v.bstrVal ? hv::FromUtf16(v.bstrVal) : std::string();
}

}  // namespace

TEST(QueryStatus, RetriesByStatus) {
    struct Case {
        LONG comm;
        LONG device;
        std::vector<BOOL> answers;  // successive EvaluateStatus results
    };
    const Case cases[] = {
        {QUERY_STATUS_NO_ANSWER, 0, {TRUE, TRUE, FALSE, TRUE}},  // counted, then starts over
        {0, 4, {FALSE}},                                         // refused by the device
        {0, 86, {FALSE}},
        {0, 8, {FALSE}},
        {0, 87, {TRUE, TRUE, FALSE}},  // counted like no answer
        {138, 6, {TRUE, TRUE, FALSE}},
        {0, 0, {TRUE, TRUE, FALSE}},
        {141, 0, {FALSE}},  // a line error is not retried
    };
    for (const Case& c : cases) {
        TestQuery q;
        q.SetCommStatus(c.comm, FALSE);
        q.SetStatus(c.device);
        for (size_t i = 0; i < c.answers.size(); ++i)
            EXPECT_EQ(q.EvaluateStatus(), c.answers[i]) << c.comm << "/" << c.device << " #" << i;
        if (c.answers.back() == FALSE) {
            EXPECT_EQ(q.GetTryCount(), 0) << c.comm << "/" << c.device;
        }
    }
}

TEST(QueryStatus, BusyIsRetriedWithinTheBusyWaitOnly) {
    TestQuery q;
    q.SetBusyWait(150);
    q.Reset();
    q.SetCommStatus(0, FALSE);
    q.SetStatus(QUERY_STATUS_BUSY);
    EXPECT_TRUE(q.EvaluateStatus());
    EXPECT_TRUE(q.EvaluateStatus());
    EXPECT_EQ(q.GetTryCount(), 0);
    ASSERT_TRUE(WaitUntil([&] { return !q.EvaluateStatus(); }));

    // Busy repetitions: the limit counts them, then they stop.
    q.EnableBusyRetry();
    q.SetBusyRetryLimit(2);
    EXPECT_TRUE(q.BusyRetryPending());
    EXPECT_TRUE(q.NextBusyRetry());
    EXPECT_TRUE(q.NextBusyRetry());
    EXPECT_TRUE(q.BusyLimitExceeded());
    EXPECT_FALSE(q.NextBusyRetry());
    EXPECT_FALSE(q.BusyRetryPending());
    q.SetStatus(0);
    EXPECT_FALSE(q.NextBusyRetry());
}

TEST(QueryTiming, SilentDevicesAreSlowedAndComeBack) {
    TestQuery q;
    q.SetPollInterval(1000);
    for (int i = 0; i < 3; ++i) {
        q.NoteNoAnswer(1, TRUE);
        EXPECT_EQ(q.GetPollInterval(), 1000u) << i;
    }
    q.NoteNoAnswer(1, TRUE);
    EXPECT_EQ(q.GetPollInterval(), 30000u);
    q.RestoreInterval(0);  // a lower level does not undo a higher one's slowing
    EXPECT_EQ(q.GetPollInterval(), 30000u);
    q.SetBuildState(0);  // a good pass
    EXPECT_EQ(q.GetPollInterval(), 1000u);
    EXPECT_EQ(q.GetNoAnswerCount(), 0);

    q.SetSlowPolling(5000, FALSE);
    for (int i = 0; i < 5; ++i) q.NoteNoAnswer(1, TRUE);
    EXPECT_EQ(q.GetPollInterval(), 1000u);
    EXPECT_EQ(q.IntervalDifference(1000), 0);
}

// The device at an address answers again: its queries that went unanswered (slowed or at a
// long interval of their own) are due at once, an answered one and other addresses' are not.
TEST(QueryList, AnAnswerBringsBackTheAddressesFailedQueries) {
    CProtocolQueryList list;
    TestQuery* q[4];
    for (int i = 0; i < 4; ++i) {
        q[i] = new TestQuery;
        q[i]->SetAddress(i == 3 ? 9 : 7);
        q[i]->SetPollInterval(3600000);
        q[i]->SetResult(i == 1 ? 0 : QUERY_STATUS_NO_ANSWER, 0, GetTickCount());
        list.AddToFreeSlot(q[i]);
    }
    for (int i = 0; i < 4; ++i) q[2]->NoteNoAnswer(1, TRUE);  // q[2] slowed
    ASSERT_TRUE(q[2]->IsSlowed());
    EXPECT_EQ(list.GetNextQuery(FALSE, 0), nullptr);
    list.ResumeAddress(7);
    EXPECT_FALSE(q[2]->IsSlowed());
    std::vector<CProtocolQuery*> due;
    while (CProtocolQuery* got = list.GetNextQuery(FALSE, 0)) {
        due.push_back(got);
        static_cast<TestQuery*>(got)->SetResult(0, 0, GetTickCount());
        got->Unlock();
    }
    EXPECT_EQ(due, (std::vector<CProtocolQuery*>{q[0], q[2]}));
}

TEST(QueryList, ChangedQueriesFirstThenDueOnesInTurn) {
    CProtocolQueryList list;
    TestQuery* q[3];
    for (int i = 0; i < 3; ++i) {
        q[i] = new TestQuery;
        q[i]->SetPollInterval(i == 1 ? 3600000 : 0);  // the second is never due
        list.AddToFreeSlot(q[i]);
    }
    q[2]->SetQueryChanged();
    CProtocolQuery* got = list.GetNextQuery(FALSE, 0);
    EXPECT_EQ(got, q[2]);  // changed, although the rotation would give the first
    static_cast<TestQuery*>(got)->BuildRequest();
    got->Unlock();

    EXPECT_EQ(list.GetNextQuery(FALSE, 0), q[0]);
    q[0]->Unlock();
    EXPECT_EQ(list.GetNextQuery(FALSE, 0), q[2]);
    q[2]->Unlock();
    EXPECT_EQ(list.GetNextQuery(FALSE, 0), nullptr);  // end of the list: the cursor wraps
    EXPECT_EQ(list.GetNextQuery(FALSE, 0), q[0]);
    q[0]->Unlock();

    // A changed query that is not due comes first too; the limit skips slow queries.
    q[1]->SetQueryChanged();
    EXPECT_EQ(list.GetNextQuery(TRUE, 1000), q[2]);
    q[2]->Unlock();
    EXPECT_EQ(list.GetNextQuery(FALSE, 0), q[1]);
    q[1]->Unlock();

    // A freed slot is reused.
    CProtocolQuery* gone = q[0];
    list.DeleteQuery(gone);
    EXPECT_EQ(gone, nullptr);
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_EQ(list.AddToFreeSlot(new TestQuery), 0);
}

TEST(QueryItems, SlotsHoldReferencesAndQualities) {
    TestApp app;
    auto* ch = new TestChannel;
    app.GetChannels().SetAt(0, ch);
    CDevDef* a = NewItem(ch, "1.1.vrn", 1);
    CDevDef* b = NewItem(ch, "1.2.vrn", 2);
    {
        TestQuery q;
        q.AddItem(77, 1, a);
        q.AddItem(0, 2, b);
        q.AddItem(0, 2, b);  // the same slot again holds one reference
        EXPECT_EQ(a->GetRefCount(), 3);
        EXPECT_EQ(b->GetRefCount(), 3);
        DWORD value = 0;
        EXPECT_TRUE(q.GetItemValue(1, value));
        EXPECT_EQ(value, 77u);
        EXPECT_FALSE(q.GetItemValue(2, value));

        q.SetItemsStatus(OPC_QUALITY_COMM_FAILURE);
        EXPECT_EQ(a->GetValueRecord().wQuality, OPC_QUALITY_COMM_FAILURE);
        // Not while a busy answer waits for its repetition; any other failure is shown then
        // too, as no repetition follows it.
        q.EnableBusyRetry();
        q.SetStatus(QUERY_STATUS_BUSY);
        q.SetItemsStatus(OPC_QUALITY_GOOD);
        EXPECT_EQ(a->GetValueRecord().wQuality, OPC_QUALITY_COMM_FAILURE);
        q.SetStatus(QUERY_STATUS_NO_ANSWER);
        q.SetItemsStatus(OPC_QUALITY_BAD);
        EXPECT_EQ(a->GetValueRecord().wQuality, OPC_QUALITY_BAD);

        CDevDef* out = a;
        q.RemoveItem(1, &out);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(a->GetRefCount(), 2);
    }
    EXPECT_EQ(b->GetRefCount(), 2);  // the query's destructor let go
    a->Release();
    b->Release();
    EXPECT_EQ(ch->GetItemCount(), 0u);
}

TEST(QueryLog, RecordMarksFollowTheStatuses) {
    struct Case {
        LONG comm;
        LONG device;
        bool timeout, checksum, undefined, noResponse, commError;
        SHORT deviceError;
    };
    const Case cases[] = {
        {0, 0, false, false, false, false, false, 0},
        {0, 133, true, false, false, true, false, 0},
        {0, 134, false, true, false, true, false, 0},
        {0, 16, false, false, false, false, false, 16},
        {0, 86, false, false, true, false, false, 0},
        {137, 138, false, false, true, true, true, 0},
    };
    for (const Case& c : cases) {
        TestQuery q;
        q.BuildRequest();
        q.SetTransferResult(c.comm, 3, 1000);
        q.SetResult(c.device, 5, 1100);
        q.FillLogRecord();
        const CCommLogRecord& r = q.GetLogRecord();
        EXPECT_EQ(bool(r.m_timeoutMark), c.timeout) << c.device;
        EXPECT_EQ(bool(r.m_checksumMark), c.checksum) << c.device;
        EXPECT_EQ(bool(r.m_undefinedErrorMark), c.undefined) << c.device;
        EXPECT_EQ(bool(r.m_noResponseMark), c.noResponse) << c.device;
        EXPECT_EQ(bool(r.m_commError), c.commError) << c.device;
        EXPECT_EQ(r.m_deviceErrorCode, c.deviceError) << c.device;
        EXPECT_EQ(r.m_requestLength, 3u);
        EXPECT_EQ(r.m_responseLength, 5u);
        EXPECT_EQ(r.m_sendTick, 1000u);
        EXPECT_EQ(r.m_endTick, 1100u);
        EXPECT_EQ(r.m_pRequest, q.GetRequestData());
    }
}

TEST(QueryText, PackedAndPlainTexts) {
    BYTE bytes[32] = {};
    Variant v("abcd");
    EXPECT_EQ(CProtocolQuery::EncodeText(bytes, *v.Get(), 15, FALSE), 6);
    const BYTE expected[] = {0x04, 0x20, 0xC4, 0x82, 0x08, 0x20};
    EXPECT_EQ(std::memcmp(bytes, expected, 6), 0);
    EXPECT_EQ(Text(*v.Get()), "ABCD    ");
    Variant back;
    ASSERT_EQ(CProtocolQuery::DecodeText(bytes, *back.Get(), 15, FALSE), S_OK);
    EXPECT_EQ(Text(*back.Get()), "ABCD    ");

    // Swapped pairs decode to the same text.
    BYTE swapped[6];
    Variant v2("abcd");
    CProtocolQuery::EncodeText(swapped, *v2.Get(), 15, TRUE);
    EXPECT_EQ(swapped[0], 0x20);
    EXPECT_EQ(swapped[1], 0x04);
    CProtocolQuery::DecodeText(swapped, *back.Get(), 15, TRUE);
    EXPECT_EQ(Text(*back.Get()), "ABCD    ");

    // Plain texts are cut or padded to their register size.
    Variant longText("0123456789abcdefghijklmnopqrstuvwxyz0123");
    std::memset(bytes, 0, sizeof bytes);
    EXPECT_EQ(CProtocolQuery::EncodeText(bytes, *longText.Get(), 20, FALSE), 16);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 17),
              std::string("0123456789abcdef\0", 17));
    Variant shortText("Tank");
    EXPECT_EQ(CProtocolQuery::EncodeText(bytes, *shortText.Get(), 21, TRUE), 32);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "aTkn");
    CProtocolQuery::DecodeText(bytes, *back.Get(), 21, TRUE);
    EXPECT_EQ(Text(*back.Get()), "Tank" + std::string(28, ' '));

    EXPECT_EQ(CProtocolQuery::EncodeText(bytes, *shortText.Get(), 3, FALSE), 0);
    EXPECT_EQ(CProtocolQuery::PackedTextLength(24), 32);
    EXPECT_EQ(CProtocolQuery::PackedTextLength(7), 0);
}

TEST(QueryText, VarTypeSizes) {
    struct Case {
        VARTYPE vt;
        LONG dataType;
        LONG size;
    };
    const Case cases[] = {{VT_I2, 0, 2},     {VT_UI4, 0, 4},   {VT_R8, 0, 8},
                          {VT_DATE, 18, 4},  {VT_DATE, 3, 0},  {VT_BSTR, 16, 12},
                          {VT_BSTR, 21, 32}, {VT_BSTR, 19, 0}, {VT_BOOL, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(VarTypeSize(c.vt, c.dataType), c.size) << c.vt;
}
