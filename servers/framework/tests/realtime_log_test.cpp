/*
 * Drives the realtime log and its event queue together: a log attached to a queue turns a query
 * record into text lines, gathers them up to a buffer limit and posts them as one event, which the
 * tests take out and count. Properties set the limit and the filters, and a stopped or detached
 * log posts nothing. The last two tests turn to the queue, first to its bound and then to posting
 * while another thread is held up with an event it has taken.
 */
#include "servers/framework/realtime_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <regex>
#include <thread>

#include "servers/framework/tests/log_fixtures.h"

namespace {

using hv::testing::MakeRecord;

constexpr DWORD kWaitMs = 30000;

// Unpacks an event's array of strings into plain lines. The loop counts from 0 up to eventCount,
// which is right only while the array's lower bound is 0, so the bound is checked as well.
std::vector<std::string> EventLines(CCommEvent& ev) {
    std::vector<std::string> out;
    EXPECT_EQ(ev.events.Type(), VT_ARRAY | VT_BSTR);
    for (LONG i = 0; i < ev.eventCount; ++i) {
        BSTR b = nullptr;
        LONG idx[1] = {i};
        EXPECT_EQ(SafeArrayGetElement(ev.events->parray, idx, &b), S_OK);
        hv::Bstr line;
        // SafeArrayGetElement returns a fresh copy of the string that the caller has to free, so
        // the wrapper takes it over.
        line.Attach(b);
        out.push_back(line.ToString());
    }
    LONG lower = -1;
    SafeArrayGetLBound(ev.events->parray, 1, &lower);
    EXPECT_EQ(lower, 0);
    return out;
}

TEST(RealtimeLog, OneQueryIsOneEventByDefault) {
    CCommEventQueue queue;
    CChannelRealtimeLog log;
    log.Attach(&queue, 4);
    EXPECT_TRUE(log.IsRunning());
    EXPECT_EQ(log.GetIndex(), 4);
    EXPECT_EQ(log.AddRecord(MakeRecord({0x02, 0x80}, {0x06, 0x80}), TRUE), 0);
    auto events = queue.TakeAll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].eventCount, 2);
    const auto lines = EventLines(events[0]);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "10:15:02.417  Q OK 02 80 ");
    EXPECT_EQ(lines[1], "10:15:02.536  R OK 06 80 ");
}

TEST(RealtimeLog, BufferLimitsAndFilters) {
    // One query gives two lines, Q and R. With limit 3, two queries give four lines: the third
    // sends an event of three and the fourth stays in the buffer, so a single event is seen. With
    // limit 2, three queries give six lines in three events.
    const struct {
        LONG limit;
        int queries;
        std::vector<LONG> eventCounts;
    } cases[] = {{1, 2, {1, 1, 1, 1}}, {3, 2, {3}}, {2, 3, {2, 2, 2}}};
    for (const auto& c : cases) {
        CCommEventQueue queue;
        CChannelRealtimeLog log;
        log.Attach(&queue, 0);
        hv::Variant limit(c.limit);
        LONG error = -1;
        ASSERT_EQ(log.SetProperty("BufferLimit", *limit.Get(), error), 0);
        for (int i = 0; i < c.queries; ++i) log.AddRecord(MakeRecord({0x02, 0x03}, {0x02}), TRUE);
        std::vector<LONG> counts;
        for (CCommEvent& ev : queue.TakeAll()) counts.push_back(ev.eventCount);
        EXPECT_EQ(counts, c.eventCounts) << "limit " << c.limit;
    }

    CCommEventQueue queue;
    CChannelRealtimeLog log;
    log.SetCommandPosition(1);
    log.Attach(&queue, 0);
    // The filter value is accepted as text. Neither request byte of the record below is 3, so
    // AddRecord answers 1 and nothing is posted.
    hv::Variant three("3");
    LONG error = -1;
    ASSERT_EQ(log.SetProperty("FilterCommand", *three.Get(), error), 0);
    EXPECT_EQ(log.AddRecord(MakeRecord({0x02, 0x04}, {0x02}), TRUE), 1);
    EXPECT_EQ(queue.Pending(), 0u);
}

TEST(RealtimeLog, StoppedOrDetachedLogsSendNothing) {
    CCommEventQueue queue;
    CChannelRealtimeLog log;
    log.Attach(&queue, 0);
    // A limit of 4 holds back the first query's two lines, so there is something left for Stop and
    // Flush to act on.
    hv::Variant four(LONG{4});
    LONG error = 0;
    log.SetProperty("BufferLimit", *four.Get(), error);
    log.AddRecord(MakeRecord({0x02}, {0x02}), TRUE);
    log.Stop();
    EXPECT_EQ(log.GetLineCount(), 2);  // the lines stay
    log.Flush(TRUE);
    EXPECT_EQ(queue.Pending(), 0u);
    EXPECT_EQ(log.AddRecord(MakeRecord({0x02}, {0x02}), TRUE), 1);
    // The two held lines outlast Detach and Start. With the next query's two they reach the limit
    // of 4, and the buffer is emptied even though nobody receives the event.
    log.Detach();
    log.Start();
    log.AddRecord(MakeRecord({0x02}, {0x02}), TRUE);  // fills the buffer: lost, no sink
    EXPECT_EQ(queue.Pending(), 0u);
    EXPECT_EQ(log.GetLineCount(), 0);
}

TEST(RealtimeLog, OnlyItsSevenProperties) {
    CChannelRealtimeLog log;
    hv::Variant names, types;
    LONG count = 0;
    ASSERT_EQ(log.GetProperties(count, *names.Get(), *types.Get()), 0);
    EXPECT_EQ(count, 7);
    // Names are case-sensitive: bufferLimit is refused although BufferLimit is a property.
    for (const char* name : {"MaxNoOfFiles", "FileName", "StopTime", "bufferLimit"}) {
        hv::Variant value(LONG{1});
        LONG error = 0;
        EXPECT_EQ(log.SetProperty(name, *value.Get(), error), 1) << name;
        EXPECT_EQ(error, kCommLogUnknownProperty) << name;
        EXPECT_EQ(log.GetProperty(name, *value.Get(), error), 1) << name;
        EXPECT_EQ(error, kCommLogUnknownProperty) << name;
    }
    hv::Variant wrong("yes");
    LONG error = 0;
    EXPECT_EQ(log.SetProperty("EnableComAndAddr", *wrong.Get(), error), 1);
    EXPECT_EQ(error, kCommLogBadValue);
}

// With the default limit each record is one event, so five records against a bound of 2 leave two
// pending and three counted as dropped. Taking the events makes room again.
TEST(CommEventQueue, RefusesBeyondItsBound) {
    CCommEventQueue queue(2);
    CChannelRealtimeLog log;
    log.Attach(&queue, 0);
    for (int i = 0; i < 5; ++i) log.AddRecord(MakeRecord({0x02}, {0x02}), TRUE);
    EXPECT_EQ(queue.Pending(), 2u);
    EXPECT_EQ(queue.Dropped(), 3u);
    EXPECT_EQ(queue.TakeAll().size(), 2u);
    log.AddRecord(MakeRecord({0x02}, {0x02}), TRUE);
    EXPECT_EQ(queue.Pending(), 1u);
}

// The thread that delivers to a client calls it with nothing locked: while a client is stuck
// in its callback, the poll side goes on posting.
TEST(CommEventQueue, PostingGoesOnWhileAClientIsBusy) {
    CCommEventQueue queue;
    CChannelRealtimeLog log;
    log.Attach(&queue, 0);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> delivered{0};
    std::atomic<bool> inClient{false};
    std::thread delivery([&] {
        while (delivered < 3) {
            if (!queue.WaitForEvent(kWaitMs)) return;
            for (CCommEvent& ev : queue.TakeAll()) {
                (void)ev;
                inClient = true;
                // A slow client: the first call waits until the test lets it go.
                if (delivered == 0) released.wait_for(std::chrono::milliseconds(kWaitMs));
                ++delivered;
            }
        }
    });
    // Just one event is posted before the client is known to be busy, so the first batch holds
    // that event alone and later ones must wait in the queue.
    log.AddRecord(MakeRecord({0x02}, {0x02}), TRUE);
    for (int i = 0; i < 3000 && !inClient; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(inClient);
    // Posting completes while the client call blocks.
    std::future<void> poll = std::async(std::launch::async, [&] {
        log.AddRecord(MakeRecord({0x02}, {0x02}), TRUE);
        log.AddRecord(MakeRecord({0x02}, {0x02}), TRUE);
    });
    EXPECT_EQ(poll.wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);
    EXPECT_EQ(queue.Pending(), 2u);
    release.set_value();
    // The thread uses this test's locals by reference, so it has to end before they go out of
    // scope.
    delivery.join();
    EXPECT_EQ(delivered, 3);
}

}  // namespace
