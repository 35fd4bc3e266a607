#include "servers/framework/comm_stats.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/com/comptr.h"

namespace {

LONG Value(const CCommStatistics& s, const char* name) {
    hv::Variant v;
    LONG error = -1;
    EXPECT_EQ(s.GetValue(name, *v.Get(), error), 0) << name;
    EXPECT_EQ(error, 0);
    EXPECT_EQ(v.Type(), VT_I4);
    return v->lVal;
}

CCommLogRecord Good() {
    CCommLogRecord r;
    r.m_commStatus = 0;
    r.m_deviceStatus = 0;
    return r;
}

TEST(CommStatistics, WindowClosesAndSmooths) {
    CCommStatistics s;
    const CCommLogRecord good = Good();
    for (int i = 0; i < 999; ++i) s.Count(good);
    EXPECT_EQ(Value(s, "RealTimeMessagesReceived"), 999);
    EXPECT_EQ(Value(s, "RealTimeMessagesSent"), 999);
    for (const char* name : CCommStatistics::kValueNames) {
        if (std::string(name).rfind("Filtered", 0) == 0) {
            EXPECT_EQ(Value(s, name), 0) << name;
        }
    }

    s.Count(good);
    EXPECT_EQ(Value(s, "FilteredMessageReceiveCount"), 1000);
    EXPECT_EQ(Value(s, "FilteredMessageSentCount"), 1000);
    for (const char* name : CCommStatistics::kValueNames) {
        if (std::string(name).rfind("RealTime", 0) == 0) {
            EXPECT_EQ(Value(s, name), 0) << name;
        }
    }

    for (int i = 0; i < 1000; ++i) s.Count(good);
    EXPECT_EQ(Value(s, "FilteredMessageReceiveCount"), 1000);  // (1000 + 1000 + 1) / 2
}

TEST(CommStatistics, SmoothingOfTimeouts) {
    // A window with `first` timeouts, then one without any.
    const struct {
        int first;
        LONG afterFirst;
        LONG afterSecond;
    } cases[] = {{3, 3, 2}, {1, 1, 0}, {0, 0, 0}, {4, 4, 2}};
    for (const auto& c : cases) {
        CCommStatistics s(10);
        CCommLogRecord timeout = Good();
        timeout.m_deviceStatus = kDeviceStatusTimeout;
        timeout.m_timeoutMark = TRUE;
        timeout.m_noResponseMark = TRUE;
        for (int i = 0; i < 10; ++i) s.Count(i < c.first ? timeout : Good());
        EXPECT_EQ(Value(s, "FilteredTimeOutErrorCount"), c.afterFirst) << c.first;
        EXPECT_EQ(Value(s, "FilteredMessageReceiveCount"), 10 - c.first);
        EXPECT_EQ(Value(s, "FilteredMessageSentCount"), 10);
        for (int i = 0; i < 10; ++i) s.Count(Good());
        EXPECT_EQ(Value(s, "FilteredTimeOutErrorCount"), c.afterSecond) << c.first;
    }
}

TEST(CommStatistics, WhatEachRecordCounts) {
    CCommStatistics s;
    CCommLogRecord exception = Good();
    exception.m_deviceStatus = 2;
    exception.m_deviceErrorCode = 2;
    s.Count(exception);
    CCommLogRecord sendError = Good();
    sendError.m_commStatus = 137;
    sendError.m_commError = TRUE;
    sendError.m_noResponseMark = TRUE;
    s.Count(sendError);
    CCommLogRecord checksum = Good();
    checksum.m_checksumMark = TRUE;
    checksum.m_noResponseMark = TRUE;
    s.Count(checksum);
    CCommLogRecord undefined = Good();
    undefined.m_undefinedErrorMark = TRUE;
    s.Count(undefined);

    const std::map<std::string, LONG> expected = {
        {"RealTimeMessagesReceived", 2}, {"RealTimeMessagesSent", 3},
        {"RealTimeTimeOutErrors", 0},    {"RealTimeChecksumErrors", 1},
        {"RealTimeUndefinedErrors", 1},  {"RealTimeExceptionCounter", 1},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(Value(s, name.c_str()), value) << name;

    CCommStatistics snapshot;
    LONG count = 0;
    EXPECT_EQ(s.CopyTo(snapshot, count), 0);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(snapshot.WindowCount(), 4);
    for (const auto& [name, value] : expected)
        EXPECT_EQ(Value(snapshot, name.c_str()), value) << name;
}

TEST(CommStatistics, NamesAndUnknownNames) {
    CCommStatistics s;
    hv::Variant v(LONG{77});
    LONG error = 0;
    EXPECT_EQ(s.GetValue("realTimeMessagesSent", *v.Get(), error), 1);
    EXPECT_EQ(error, kCommLogUnknownProperty);
    EXPECT_EQ(v->lVal, 77);  // untouched

    hv::Variant names, types;
    LONG count = 0;
    ASSERT_EQ(s.GetNames(count, *names.Get(), *types.Get()), 0);
    EXPECT_EQ(count, 12);
    ASSERT_EQ(names.Type(), VT_ARRAY | VT_BSTR);
    ASSERT_EQ(types.Type(), VT_ARRAY | VT_I2);
    for (LONG i = 0; i < 12; ++i) {
        BSTR name = nullptr;
        LONG idx[1] = {i};
        ASSERT_EQ(SafeArrayGetElement(names->parray, idx, &name), S_OK);
        hv::Bstr owned;
        owned.Attach(name);
        EXPECT_EQ(owned.ToString(), CCommStatistics::kValueNames[i]);
        SHORT type = 0;
        ASSERT_EQ(SafeArrayGetElement(types->parray, idx, &type), S_OK);
        EXPECT_EQ(type, VT_I4);
    }
}

}  // namespace
