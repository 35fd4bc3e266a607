/*
 * Runs a TestChannel inside a TestApp through polling, item handling, writes, the watchdog,
 * settings and logs; the last two tests use the item queues and the open request on their own. The
 * channel's poll, write and watchdog threads are real, so a result that such a thread produces is
 * awaited with WaitUntil instead of being checked at once. Items are counted references that a
 * test gives back itself, after the threads are done with them. Ini and log files lie under the
 * test root, and the watchdog status is also read from the registry.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/profile.h"
#include "platform/win/root.h"
#include "servers/framework/tests/core_fixtures.h"
#include "testing/root.h"

using namespace fwcore;
using hv::Variant;

namespace {

// A file that cannot be opened reads as an empty string, so a search for an expected line then
// fails in the test itself.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Call this before the action whose message is wanted; the path returned is for reading the log
// back.
std::filesystem::path OpenErrorLog(TestApp& app) {
    const auto path = hv::testing::Root() / "error.log";
    app.ErrorLog().Open(path.c_str(), 1, false);
    return path;
}

// Takes lVal without looking at the type, so it suits VT_I4 items; the VT_R4 item below is read
// through GetState instead.
LONG IntValue(CDevDef* item) {
    CItemState s;
    item->GetState(s);
    return s.vValue.lVal;
}

// One channel in slot 0 of the application, numbered and started.
struct ChannelSetup {
    // The channel is put in its slot before InitChannel gives it the number 0. StartChannel is
    // left to the tests that need it, and device may stay null where no device has to answer.
    explicit ChannelSetup(TestApp& app, TestDevice* device = nullptr)
        : ch(new TestChannel(device)) {
        app.GetChannels().SetAt(0, ch);
        ch->InitChannel(0);
    }
    TestChannel* ch;
};

}  // namespace

TEST(ChannelPoll, ActivatedItemsArePolledUntilDeactivated) {
    TestApp app;
    TestDevice device;
    ChannelSetup s(app, &device);
    ASSERT_EQ(s.ch->StartChannel(), S_OK);

    CDevDef* a = NewItem(s.ch, "1.5.vrn", 5, VT_I4);
    CDevDef* b = NewItem(s.ch, "1.7.vrn", 7, VT_R4);
    EXPECT_EQ(a->GetQuality(), OPC_QUALITY_OUT_OF_SERVICE);
    EXPECT_EQ(IntValue(a), INT_MIN);  // not yet read

    a->SetActive(TRUE);
    // Activation alone moves the quality from out of service to bad; good comes later, with the
    // first answer from the poll thread.
    EXPECT_EQ(a->GetQuality(), OPC_QUALITY_BAD);  // enabled channel, not yet answered
    ASSERT_TRUE(WaitUntil([&] { return a->GetQuality() == OPC_QUALITY_GOOD; }));
    EXPECT_EQ(IntValue(a), 50);
    EXPECT_EQ(a->GetStatus(), 0);
    EXPECT_EQ(b->GetQuality(), OPC_QUALITY_OUT_OF_SERVICE);  // not active, not polled

    b->SetActive(TRUE);
    ASSERT_TRUE(WaitUntil([&] { return b->GetQuality() == OPC_QUALITY_GOOD; }));
    CItemState state;
    b->GetState(state);
    EXPECT_EQ(state.vValue.vt, VT_R4);
    EXPECT_FLOAT_EQ(state.vValue.fltVal, 70.0f);

    // Item 5 read 50 before and reads 53 at generation 3, so the change proves that the item is
    // still polled and not just answered once.
    device.SetGeneration(3);
    ASSERT_TRUE(WaitUntil([&] { return IntValue(a) == 53; }));

    // A second activation only counts; the last deactivation takes the item out of the poll.
    a->SetActive(TRUE);
    a->SetActive(FALSE);
    // One activation above and one here, less one deactivation, leave 1, so the item is still
    // active.
    EXPECT_EQ(a->GetActivationCount(), 1);
    a->SetActive(FALSE);
    EXPECT_EQ(a->GetQuality(), OPC_QUALITY_OUT_OF_SERVICE);
    // The quality changes within SetActive, but the poll thread takes the item out in its own
    // time, hence the wait.
    ASSERT_TRUE(WaitUntil([&] { return !a->IsPolled(); }));

    CCommStatistics stats;
    LONG count = 0;
    ASSERT_EQ(s.ch->GetStatistics(&stats, &count), 0);
    Variant sent;
    LONG error = 0;
    stats.GetValue("RealTimeMessagesSent", *sent.Get(), error);
    EXPECT_GT(sent->lVal, 0);

    b->SetActive(FALSE);
    // The item has to be out of the poll before the channel is closed and the last references are
    // given back.
    ASSERT_TRUE(WaitUntil([&] { return !b->IsPolled(); }));
    s.ch->CloseChannel();
    a->Release();
    b->Release();
    EXPECT_EQ(s.ch->GetItemCount(), 0u);
}

TEST(ChannelPoll, ActivationOnADisabledChannelIsOutOfService) {
    TestApp app;
    ChannelSetup s(app);
    s.ch->SetEnabled(false);
    CDevDef* a = NewItem(s.ch, "1.5.vrn", 5);
    // An item on an enabled channel starts as out of service, so good is set first: the quality
    // checked below can then come only from the activation.
    a->SetQuality(OPC_QUALITY_GOOD);
    a->SetActive(TRUE);
    EXPECT_EQ(a->GetQuality(), OPC_QUALITY_OUT_OF_SERVICE);
    a->SetActive(FALSE);
    a->Release();
}

TEST(ChannelItems, IdsAreCutAtTheFirstBlankAndHandlesAreUnique) {
    TestApp app;
    ChannelSetup s(app);
    CDevDef* a = NewItem(s.ch, "1.5.vrn db 5", 5);
    CDevDef* b = NewItem(s.ch, "1.6.vrn", 6);
    DWORD handle = 0;
    ASSERT_TRUE(s.ch->FindItemHandle("1.5.vrn", handle));
    EXPECT_EQ(handle, a->GetHandle());
    ASSERT_TRUE(s.ch->FindItemHandle("1.5.vrn other", handle));
    EXPECT_EQ(s.ch->GetItemByHandle(handle), a);
    // Whether this id is found is left open, but if it is, the handle must be that of a, since
    // both ids are the same up to the first blank.
    EXPECT_FALSE(s.ch->FindItemHandle("1.5.vrn db 5x", handle) && handle != a->GetHandle());
    EXPECT_NE(a->GetHandle(), b->GetHandle());
    EXPECT_EQ(s.ch->ForgetItem(0xFFFFFF), OPC_E_INVALIDHANDLE);

    // The last outside reference makes the channel forget the item.
    const DWORD ha = a->GetHandle();
    // This is the test's own reference. Once it is gone, neither the handle nor the id may lead to
    // the item, and b alone is counted.
    a->Release();
    EXPECT_EQ(s.ch->GetItemByHandle(ha), nullptr);
    EXPECT_FALSE(s.ch->FindItemHandle("1.5.vrn", handle));
    EXPECT_EQ(s.ch->GetItemCount(), 1u);

    s.ch->SetAllItemsQuality(OPC_QUALITY_COMM_FAILURE);
    EXPECT_EQ(b->GetQuality(), OPC_QUALITY_COMM_FAILURE);
    b->Release();
}

// Enough items that ids share slots of the id table and it grows; forgetting every third one
// in turn must leave each other item found under its id, and a forgotten id found by none.
TEST(ChannelItems, ForgottenItemsLeaveTheOthersFoundByTheirIds) {
    TestApp app;
    ChannelSetup s(app);
    std::vector<CDevDef*> items;
    std::vector<std::string> ids;
    for (int i = 0; i < 300; ++i) {
        // The last two parts keep the ids unique: i = 0 gives 1.1.1, i = 98 gives 1.1.99, i = 99
        // gives 1.2.1 and i = 299 gives 1.4.3.
        ids.push_back("1." + std::to_string(i / 99 + 1) + "." + std::to_string(i % 99 + 1));
        // Items with an odd index get a tail after a blank. They are looked up without it below,
        // so the table must have cut it off.
        items.push_back(NewItem(s.ch, (ids.back() + (i % 2 ? " db" : "")).c_str(), i % 99 + 1));
    }
    // Releases the indexes 0, 3, 6 up to 297, which is 100 items and leaves 200. The null marks
    // the id as one that must no longer be found.
    for (size_t i = 0; i < items.size(); i += 3) {
        items[i]->Release();
        items[i] = nullptr;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        DWORD handle = 0;
        const bool found = s.ch->FindItemHandle(ids[i].c_str(), handle);
        if (!items[i]) {
            EXPECT_FALSE(found) << ids[i];
            continue;
        }
        ASSERT_TRUE(found) << ids[i];
        EXPECT_EQ(s.ch->GetItemByHandle(handle), items[i]) << ids[i];
    }
    EXPECT_EQ(s.ch->GetItemCount(), 200u);
    for (CDevDef* item : items)
        if (item) item->Release();
}

TEST(ChannelWrite, CompletedWriteUpdatesTheItemAndFreesItsToken) {
    TestApp app;
    ChannelSetup s(app);
    CDevDef* item = NewItem(s.ch, "1.5.vrn", 5);
    // The count to return to. A write holds references of its own, and its thread may give them
    // back after WriteDevice has returned, so the checks below wait for this number.
    const LONG refs = item->GetRefCount();
    Variant v(LONG(42));
    ASSERT_EQ(item->SetWriteRequest(7, *v.Get()), S_OK);
    // An item carries one write at a time: while token 7 is pending, token 8 is refused.
    EXPECT_EQ(item->SetWriteRequest(8, *v.Get()), KVR_E_WRITE_PENDING);
    WriteEntry entry{item, 0};
    // With no entries the call leaves token 7 pending, which the real write on the next line
    // depends on.
    EXPECT_EQ(s.ch->WriteDevice(0, &entry, 7), S_OK);  // nothing to write: the status
    EXPECT_EQ(s.ch->WriteDevice(1, &entry, 7), S_OK);
    EXPECT_EQ(item->GetWriteResult(), S_OK);
    EXPECT_EQ(IntValue(item), 42);
    EXPECT_EQ(item->GetQuality(), OPC_QUALITY_GOOD);
    ASSERT_TRUE(WaitUntil([&] { return item->GetRefCount() == refs; }));
    EXPECT_EQ(item->GetWriteToken(), 0u);

    // A redundant pair's condition is reported, but the write goes ahead.
    s.ch->GetRedundantDevice().WatchDevice(3);
    ASSERT_EQ(item->SetWriteRequest(9, *v.Get()), S_OK);
    EXPECT_EQ(s.ch->WriteDevice(1, &entry, 9), KVR_STATUS_SECONDARY_PORT);
    // The writes with tokens 7 and 9 make two jobs; the call with no entries made none.
    EXPECT_EQ(s.ch->WriteJobs(), 2);
    ASSERT_TRUE(WaitUntil([&] { return item->GetRefCount() == refs; }));
    item->Release();
}

// Round 21 writes both items and leaves S_OK as their result. In round 22 the job passes over
// position 1, and that old S_OK must not stand for a write that never took place.
TEST(ChannelWrite, AnEntryTheJobSkipsFailsInsteadOfKeepingTheLastResult) {
    TestApp app;
    ChannelSetup s(app);
    CDevDef* items[2] = {NewItem(s.ch, "1.0.vrn", 0), NewItem(s.ch, "1.1.vrn", 1)};
    WriteEntry entries[2] = {{items[0], 0}, {items[1], 1}};
    Variant v(LONG(3));
    for (DWORD token : {21u, 22u}) {
        for (CDevDef* item : items) ASSERT_EQ(item->SetWriteRequest(token, *v.Get()), S_OK);
        if (token == 22) s.ch->SetSkipPosition(1);
        // The call as a whole still gives S_OK, so a caller has to look at each item's own result
        // to learn of the skipped one.
        EXPECT_EQ(s.ch->WriteDevice(2, entries, token), S_OK);
        EXPECT_EQ(items[0]->GetWriteResult(), S_OK);
        EXPECT_EQ(items[1]->GetWriteResult(), token == 21 ? S_OK : CChannel::kWriteNotDone);
        // The thread of this round must be done before the next one asks for new tokens, as an
        // item with a pending write refuses a second request.
        ASSERT_TRUE(WaitUntil([&] { return s.ch->GetRunningThreads() == 0; }));
    }
    for (CDevDef* item : items) item->Release();
}

TEST(ChannelWrite, AWriteThatDoesNotFinishInTimeIsFatalForEveryItem) {
    TestApp app;
    const auto log = OpenErrorLog(app);
    ChannelSetup s(app);
    app.SetSyncWriteTimeout(300);
    s.ch->SetWriteWaitExtra(100);
    // The closed gate holds the write job back, so WriteDevice has to run into its time-out, which
    // is set short to keep the test quick.
    s.ch->CloseWriteGate();
    CDevDef* items[3];
    WriteEntry entries[3];
    Variant v(LONG(1));
    for (int i = 0; i < 3; ++i) {
        items[i] = NewItem(s.ch, ("1." + std::to_string(i) + ".vrn").c_str(), i);
        ASSERT_EQ(items[i]->SetWriteRequest(11, *v.Get()), S_OK);
        entries[i] = {items[i], DWORD(i)};
    }
    EXPECT_EQ(s.ch->WriteDevice(3, entries, 11), COMM_ERROR_FATAL);
    for (CDevDef* item : items) EXPECT_EQ(item->GetWriteResult(), COMM_ERROR_FATAL);
    EXPECT_NE(ReadFile(log).find("The write thread timed out after 1 s when writing 3 items! "
                                 "Return COMM_ERROR_FATAL for all write items."),
              std::string::npos);

    // The write thread goes on alone and ends the writes itself.
    s.ch->OpenWriteGate();
    // WriteDevice gave up waiting, but its thread still works on these items. They are released
    // only after it has ended and cleared their tokens.
    ASSERT_TRUE(WaitUntil([&] { return s.ch->GetRunningThreads() == 0; }));
    for (CDevDef* item : items) {
        EXPECT_EQ(item->GetWriteToken(), 0u);
        item->Release();
    }
}

TEST(ChannelWatchdog, SilenceFailsTheChannelAndTheRepeatedStateHolds) {
    TestApp app;
    const auto log = OpenErrorLog(app);
    app.SetWatchdogEnabled(TRUE);
    app.SetWatchdogTimeout(20);
    ChannelSetup s(app);
    s.ch->SetWatchdogStartDelay(0);
    CDevDef* item = NewItem(s.ch, "1.5.vrn", 5);
    ASSERT_EQ(s.ch->StartChannel(), S_OK);
    ASSERT_TRUE(s.ch->HasWatchdogThread());

    DWORD status = 0;
    ASSERT_TRUE(WaitUntil([&] { return ReadRegistryStatus(0, status); }));
    // The codes are negative as signed numbers, while the registry holds an unsigned DWORD, so
    // they are cast before the comparison.
    EXPECT_EQ(status, DWORD(KVR_E_WATCHDOG_TIMEOUT));
    EXPECT_EQ(item->GetQuality(), OPC_QUALITY_COMM_FAILURE);
    ASSERT_TRUE(WaitUntil([&] { return s.ch->GetWatchdogTimeoutTotal() >= 16; }));
    // The counter and the registry are not updated in one step, so reaching 16 time-outs is no
    // promise that the new code is already written.
    ASSERT_TRUE(WaitUntil([&] {
        return ReadRegistryStatus(0, status) && status == DWORD(KVR_E_WATCHDOG_TIMEOUT_REPEATED);
    }));
    // Past the 32nd time-out it has not fallen back to the first code.
    ASSERT_TRUE(WaitUntil([&] { return s.ch->GetWatchdogTimeoutTotal() >= 34; }));
    ASSERT_TRUE(ReadRegistryStatus(0, status));
    EXPECT_EQ(status, DWORD(KVR_E_WATCHDOG_TIMEOUT_REPEATED));
    EXPECT_EQ(s.ch->GetChannelStatus(), KVR_E_WATCHDOG_TIMEOUT_REPEATED);
    EXPECT_NE(ReadFile(log).find("Watchdog timed out! Error code: c00410ab \t Timeout count: 1"),
              std::string::npos);

    // A write in the watchdog state ends at once and leaves the item free for the next one.
    const LONG refs = item->GetRefCount();
    Variant v(LONG(5));
    ASSERT_EQ(item->SetWriteRequest(21, *v.Get()), S_OK);
    WriteEntry entry{item, 0};
    // The channel's status comes back as the return value, while the item gets COMM_ERROR_FATAL.
    // No job is started, so the reference count can be checked at once, without a wait.
    EXPECT_EQ(s.ch->WriteDevice(1, &entry, 21), KVR_E_WATCHDOG_TIMEOUT_REPEATED);
    EXPECT_EQ(item->GetWriteResult(), COMM_ERROR_FATAL);
    EXPECT_EQ(s.ch->WriteJobs(), 0);
    EXPECT_EQ(item->GetRefCount(), refs);
    // Accepting token 22 proves that the failed write freed token 21; otherwise this would give
    // KVR_E_WRITE_PENDING.
    EXPECT_EQ(item->SetWriteRequest(22, *v.Get()), S_OK);
    item->ClearWriteToken(22);
    item->Release();

    // A heartbeat after the silence recovers the channel.
    ASSERT_TRUE(WaitUntil([&] {
        s.ch->Heartbeat();
        return s.ch->GetChannelStatus() == 0;
    }));
    EXPECT_NE(ReadFile(log).find("The system recovered after watchdog timeout."),
              std::string::npos);

    s.ch->StopThreads();
    EXPECT_FALSE(s.ch->HasWatchdogThread());
    EXPECT_EQ(s.ch->GetRunningThreads(), 0);
    item->Release();
}

TEST(ChannelWatchdog, RunsOnlyWhenTheServerAndTheChannelEnableIt) {
    struct Case {
        BOOL server;
        bool channel;
        BOOL runs;
    };
    for (const Case c :
         {Case{TRUE, true, TRUE}, Case{FALSE, true, FALSE}, Case{TRUE, false, FALSE}}) {
        TestApp app;
        app.SetWatchdogEnabled(c.server);
        ChannelSetup s(app);
        s.ch->SetEnabled(c.channel);
        // The return value tells whether a watchdog was started, and it takes both switches:
        // either one being off gives FALSE.
        EXPECT_EQ(s.ch->StartWatchdog(), c.runs) << c.server << c.channel;
        // The stop is cooperative: a watchdog still in its first wait ends at once.
        s.ch->StopThreads();
        EXPECT_FALSE(s.ch->HasWatchdogThread());
        EXPECT_EQ(s.ch->GetRunningThreads(), 0);
    }
}

TEST(ChannelSettings, EditClaimAndApplyWithRollback) {
    TestApp app;
    ChannelSetup s(app);
    CDevDef* item = NewItem(s.ch, "1.5.vrn", 5);
    // Set to good so that the change to out of service, after the settings are applied with the
    // channel disabled, can be seen.
    item->SetQuality(OPC_QUALITY_GOOD);

    ASSERT_EQ(s.ch->BeginSettingsEdit(), 0);
    // The first call holds the claim, so a second edit is refused until that claim has ended.
    EXPECT_EQ(s.ch->BeginSettingsEdit(), KVR_E_SETTINGS_CLAIMED);
    ChannelSettings pending = s.ch->GetPendingSettings();
    EXPECT_EQ(pending.CommDevice(), "COM7");
    // The test channel fails to apply this text, which forces the rollback checked below. The
    // claim survives the failure, so the edit can go on with corrected settings.
    pending.strTexts[0] = "fail";
    s.ch->SetPendingSettings(pending);
    EXPECT_EQ(s.ch->ApplySettings(), E_FAIL);
    EXPECT_EQ(s.ch->GetSettings().strTexts[0], "");  // the old settings came back
    EXPECT_EQ(s.ch->Starts(), 2);

    pending.strTexts[0] = "ok";
    pending.nValues[ChannelSettings::kEnabledValue] = 0;
    s.ch->SetPendingSettings(pending);
    EXPECT_EQ(s.ch->ApplySettings(), S_OK);
    EXPECT_FALSE(s.ch->IsEnabled());
    EXPECT_EQ(item->GetQuality(), OPC_QUALITY_OUT_OF_SERVICE);  // applied but not started
    // The successful apply has already ended the claim, so there is nothing left to end here and a
    // new edit may begin.
    EXPECT_FALSE(s.ch->EndSettingsEdit());
    EXPECT_EQ(s.ch->BeginSettingsEdit(), 0);
    item->Release();
}

TEST(ChannelSettings, ServerIniKeysAndRedundancyMode) {
    TestApp app;
    ChannelSetup s(app);
    const std::string ini = (hv::testing::Root() / "server.ini").string();
    // The section carries the name of the channel's port, COM7. Keys that are not written here,
    // such as the receive buffer, must come out with their defaults, 14 and 3 below.
    WritePrivateProfileStringA("COM7", "FIFO_ENABLED", "0", ini.c_str());
    WritePrivateProfileStringA("NON_RESPONDING_DEVICES", "QUERY_RATE", "12000", ini.c_str());
    WritePrivateProfileStringA("PERFORMANCE", "PollThreadUpdateRate", "55", ini.c_str());
    ASSERT_TRUE(s.ch->ReadSettings(ini.c_str()));
    EXPECT_EQ(s.ch->m_nFifoEnabled, 0);
    EXPECT_EQ(s.ch->m_nFifoReceiveBuffer, 14);
    EXPECT_EQ(s.ch->m_nQueryRate, 12000);
    EXPECT_EQ(s.ch->m_nPollThreadUpdateRate, 55);
    EXPECT_EQ(s.ch->m_nNumQueriesNoChangeCfg, 3);

    EXPECT_EQ(s.ch->ReadRedundancyMode(FALSE), 1);  // the watch is off
    EXPECT_EQ(s.ch->ReadRedundancyMode(TRUE), 1);   // no ServerMode: normal
    CRegistryHelper::WriteDWORD(HKEY_CURRENT_USER, CSuiteSubkey("Redundancy\\Vatkeeper"),
                                "ServerMode", 2);
    // ServerMode 2 gives 0 while the watch is on; with the watch off the stored mode makes no
    // difference and the answer stays 1.
    EXPECT_EQ(s.ch->ReadRedundancyMode(TRUE), 0);
    EXPECT_EQ(s.ch->ReadRedundancyMode(FALSE), 1);
}

// The poll thread runs at the configured level; a raise the system refuses is said once.
TEST(ChannelSettings, ThreadPriorityIsAppliedToThePollThread) {
    TestApp app;
    const auto log = OpenErrorLog(app);
    TestDevice device;
    ChannelSetup s(app, &device);
    const int base = getpriority(PRIO_PROCESS, id_t(getpid()));
    // Nice values end at 19 and the lowest level tested adds 4, so a base above 15 would be cut
    // off and the comparison would fail.
    if (base > 15) GTEST_SKIP() << "the test runs at nice " << base;
    const std::string ini = (hv::testing::Root() / "server.ini").string();
    // Restarts the poll thread at the given level and returns its nice value. The old thread id is
    // forgotten between stop and start, or the wait would be met at once by the id of the thread
    // that has ended.
    auto pollNiceAt = [&](const char* level) {
        WritePrivateProfileStringA("GENERAL", "CHANNEL_THREAD_PRIO", level, ini.c_str());
        EXPECT_TRUE(s.ch->ReadSettings(ini.c_str()));
        s.ch->StopThreads();
        s.ch->ForgetPollTid();
        EXPECT_TRUE(s.ch->StartPollThread());
        EXPECT_TRUE(WaitUntil([&] { return s.ch->PollTid() != 0; }));
        return getpriority(PRIO_PROCESS, id_t(s.ch->PollTid()));
    };
    // One priority level is two nice steps, and a lower nice value means more priority: -2 gives
    // base + 4 and 2 gives base - 4.
    EXPECT_EQ(pollNiceAt("-2"), base + 4);
    EXPECT_EQ(pollNiceAt("-1"), base + 2);

    // Whether this process may raise a thread at all (root, CAP_SYS_NICE or RLIMIT_NICE).
    const bool mayRaise = setpriority(PRIO_PROCESS, 0, base - 1) == 0;
    // The trial changed the calling thread, and new threads inherit its nice value, so it is put
    // back before the next poll thread starts.
    if (mayRaise) setpriority(PRIO_PROCESS, 0, base);
    const int raised = pollNiceAt("2");
    // A second start at the same refused level gives a repeated message the chance to appear.
    pollNiceAt("2");
    s.ch->StopThreads();
    const std::string text = ReadFile(log);
    const std::string refusal = "The system refused thread priority 2 (CHANNEL_THREAD_PRIO)";
    if (mayRaise) {
        EXPECT_EQ(raised, base - 4);
        EXPECT_EQ(text.find(refusal), std::string::npos);
    } else {
        const size_t at = text.find(refusal);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find(refusal, at + 1), std::string::npos);  // once, not per thread
    }
}

TEST(ChannelSettings, DebugFileLinesAreTimeStamped) {
    TestApp app;
    ChannelSetup s(app);
    // The part before the dot names the log's folder and the whole name its file:
    // testgate/testgate.3.log.
    s.ch->SetInstanceName("testgate.3");
    const std::string ini = (hv::testing::Root() / "server.ini").string();
    WritePrivateProfileStringA("DEBUG", "Level", "1", ini.c_str());
    s.ch->ReadSettings(ini.c_str());
    s.ch->WriteLog("hello");
    CHLVString logs;
    CRegistryHelper::GetSuiteLogFolder(logs, TRUE);
    const std::string text = ReadFile(std::filesystem::path(static_cast<const char*>(logs)) /
                                      "testgate" / "testgate.3.log");
    // The time stamp differs from run to run, so just the separator, the text and the line end are
    // looked for.
    EXPECT_NE(text.find(" :hello\n"), std::string::npos);
}

TEST(ChannelLogs, RealtimeLogSlotsAndLogging) {
    TestApp app;
    ChannelSetup s(app);
    CChannelRealtimeLog a, b, c;
    LONG ia = -1, ib = -1;
    ASSERT_EQ(s.ch->AddRealtimeLog(&a, ia), 0);
    ASSERT_EQ(s.ch->AddRealtimeLog(&b, ib), 0);
    EXPECT_EQ(ia, 0);
    EXPECT_EQ(ib, 1);
    EXPECT_EQ(b.GetIndex(), 1);
    // Index 2 lies past the two slots in use and is an index error. Slot 1, once emptied, is still
    // a valid index, and an update there reports that no log was found.
    EXPECT_EQ(s.ch->RemoveRealtimeLog(2), KVR_E_REALTIME_LOG_INDEX);
    EXPECT_EQ(s.ch->RemoveRealtimeLog(1), 0);
    EXPECT_EQ(s.ch->UpdateRealtimeLog(&c, 1), KVR_E_REALTIME_LOG_NOT_FOUND);
    EXPECT_EQ(s.ch->RemoveRealtimeLog(1), 0);  // an empty slot again: the count stays right
    EXPECT_EQ(s.ch->GetRealtimeLogCount(), 1);
    c.SetBufferLimit(4);
    // The settings of c are passed on to the log already in slot 0, which is why the new limit
    // shows in a; c itself is not attached.
    EXPECT_EQ(s.ch->UpdateRealtimeLog(&c, 0), 0);
    EXPECT_EQ(a.GetBufferLimit(), 4);

    // A logged query reaches the attached log and the statistics.
    CCommEventQueue queue;
    a.SetBufferLimit(2);
    a.Attach(&queue, ia);
    TestQuery q;
    q.SetAddress(2);
    q.BuildRequest();
    q.SetTransferResult(0, q.GetQueryLength(), GetTickCount());
    q.SetResult(0, 3, GetTickCount());
    EXPECT_EQ(s.ch->LogQuery(&q), 0);
    EXPECT_EQ(queue.Pending(), 1u);
    EXPECT_EQ(s.ch->LogQuery(nullptr), E_INVALIDARG);
    LONG count = 0;
    CCommStatistics stats;
    EXPECT_EQ(s.ch->GetStatistics(&stats, nullptr), E_INVALIDARG);
    s.ch->GetStatistics(&stats, &count);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(stats.WindowCount(), 1);

    // Removing the last log empties the array: the next one takes slot 0.
    EXPECT_EQ(s.ch->RemoveRealtimeLog(0), 0);
    EXPECT_EQ(s.ch->GetRealtimeLogCount(), 0);
    LONG ic = -1;
    s.ch->AddRealtimeLog(&c, ic);
    EXPECT_EQ(ic, 0);
    // The channel works on the log object it was given, and c is a local variable, so it is taken
    // out before the test ends.
    s.ch->RemoveRealtimeLog(ic);
}

TEST(ChannelLogs, FileLogStartsFromItsFolderAndStops) {
    TestApp app;
    ChannelSetup s(app);
    const auto folder = hv::testing::Root() / "comlogs";
    std::filesystem::create_directories(folder);
    s.ch->SetLogFolder((folder.string() + "/").c_str());
    CChannelFileLog settings;
    s.ch->GetFileLogSettings(settings);
    EXPECT_EQ(settings.GetFileName(), "MasterLog");
    // There is no separate start call: handing over settings whose state is running starts the
    // log.
    settings.SetState(CChannelLog::running);
    EXPECT_EQ(s.ch->SetFileLogSettings(settings), 0);
    EXPECT_EQ(s.ch->GetFileLogState(), CChannelLog::running);
    TestQuery q;
    q.BuildRequest();
    q.SetTransferResult(0, q.GetQueryLength(), GetTickCount());
    q.SetResult(0, 3, GetTickCount());
    EXPECT_EQ(s.ch->LogQuery(&q), 0);
    WORD last = 0;
    EXPECT_EQ(s.ch->StopFileLog(&last), 0);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(s.ch->GetFileLogState(), CChannelLog::stopped);
    EXPECT_TRUE(std::filesystem::exists(folder / "MasterLog1_001.TXT"));
}

TEST(ChannelPoll, ValuesWaitForTheChannelLockOnlyWithABound) {
    // A client holds the channel lock and waits for the query the poll thread holds: the poll
    // thread gives up on this pass instead of waiting for ever.
    TestApp app;
    ChannelSetup s(app);
    s.ch->StartChannel();
    CDevDef* item = NewItem(s.ch, "1.5.vrn", 5);
    TestQuery q;
    // The query takes part in both passes below, so the item is removed from it before the test
    // gives back its own reference.
    q.AddItem(0, 5, item);
    q.Lock();
    std::atomic<bool> holding{false};
    std::thread client([&] {
        s.ch->Lock();
        holding = true;
        q.Lock();
        q.Unlock();
        s.ch->Unlock();
    });
    // The client must already own the channel lock. Otherwise the call below could get that lock
    // and set the value, and nothing would be tested.
    ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
    CItemValue& rec = item->GetValueRecord();
    // The new value waits in the item's record; SetQueryItemsValue is what makes it visible
    // through the item's state.
    rec.wQuality = OPC_QUALITY_GOOD;
    rec.vValue.lVal = 9;
    s.ch->SetQueryItemsValue(&q, nullptr);
    EXPECT_EQ(item->GetQuality(), OPC_QUALITY_OUT_OF_SERVICE);  // skipped this pass
    // Frees the client, which then gives up the channel lock. After the join no one holds it, so
    // the second pass can deliver the 9.
    q.Unlock();
    client.join();

    q.Lock();
    s.ch->SetQueryItemsValue(&q, nullptr);
    q.Unlock();
    EXPECT_EQ(IntValue(item), 9);
    EXPECT_EQ(item->GetQuality(), OPC_QUALITY_GOOD);
    q.RemoveItem(5, nullptr);
    item->Release();
}

TEST(ChannelWatchdog, ARecoveredChannelFailsAgainOnTheNextSilence) {
    TestApp app;
    app.SetWatchdogEnabled(TRUE);
    app.SetWatchdogTimeout(20);
    ChannelSetup s(app);
    s.ch->SetWatchdogStartDelay(0);
    ASSERT_EQ(s.ch->StartChannel(), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return s.ch->GetChannelStatus() == KVR_E_WATCHDOG_TIMEOUT; }));
    // The loop ends as soon as the channel has recovered, and with it the heartbeats, so the next
    // silence begins by itself.
    ASSERT_TRUE(WaitUntil([&] {
        s.ch->Heartbeat();
        return s.ch->GetChannelStatus() == 0;
    }));
    // The registry still says 0xC00410AB; the channel status must follow all the same.
    EXPECT_TRUE(WaitUntil([&] { return s.ch->GetChannelStatus() == KVR_E_WATCHDOG_TIMEOUT; }));
    DWORD status = 0;
    ASSERT_TRUE(ReadRegistryStatus(0, status));
    EXPECT_EQ(status, DWORD(KVR_E_WATCHDOG_TIMEOUT));
    s.ch->StopThreads();
}

namespace {

// Makes the queue methods of CChannel callable from the test.
class QueueChannel : public TestChannel {
public:
    using CChannel::QueueItemToAdd;
    using CChannel::QueueItemToRemove;
    using CChannel::ReleaseQueuedItems;
};

// The queues hold a reference per entry, and give every one back, a null item aside.
TEST(ChannelItemQueues, HoldAReferencePerEntryUntilReleased) {
    QueueChannel ch;
    auto* item = new CDevDef();
    item->AddRef();
    ch.QueueItemToAdd(item);
    ch.QueueItemToRemove(item);
    ch.QueueItemToAdd(nullptr);
    ch.QueueItemToRemove(nullptr);
    // AddRef serves as a probe, as it returns the new count: one reference of the test, one for
    // each queue and the probe itself make 4. The null entries add nothing.
    EXPECT_EQ(item->AddRef(), 4);
    item->Release();
    ch.ReleaseQueuedItems();
    // With both queue references given back, the test's own and the probe make 2. A second release
    // of the queues must not lower this.
    EXPECT_EQ(item->AddRef(), 2);
    item->Release();
    ch.ReleaseQueuedItems();  // nothing left to give back
    EXPECT_EQ(item->AddRef(), 2);
    // Gives back the probe; the line after it drops the test's own reference, the last one.
    item->Release();
    item->Release();
}

}  // namespace

// A start's request that comes while the poll thread ends an attempt must keep the wait: an
// operation let through then meets the line of the settings that were replaced.
TEST(ChannelOpenRequest, AWaitAfterARequestEndsOnlyOnceThePollThreadTookIt) {
    CDeviceOpenRequest request;
    std::atomic<bool> stop{false};
    // Raised between Take and AttemptEnded, so a wait that ends because of an attempt finds the
    // new count already in place.
    std::atomic<unsigned> taken{0};
    std::thread poll([&] {
        while (!stop.load()) {
            if (request.Take()) taken.fetch_add(1);
            // Called even when Take found nothing. This is the case under test: such an end may
            // fall just after a new request and must not answer it.
            request.AttemptEnded();
        }
    });
    int lost = 0;
    for (int i = 0; i < 50000 && lost == 0; ++i) {
        // Read before the request is made. Read afterwards, the count could already include a
        // quick Take, and a good answer would look like a lost one.
        const unsigned before = taken.load();
        request.Request();
        // An answer with an unchanged count means that the wait was let through without the poll
        // thread having taken the request.
        if (request.Wait(0) && taken.load() == before) ++lost;
        if (!request.Wait(10000)) {
            // Records the failure and leaves the loop rather than the test, because the thread
            // must still be stopped and joined: destroying a joinable std::thread ends the
            // program.
            ADD_FAILURE() << "the attempt did not end";
            break;
        }
    }
    stop = true;
    poll.join();
    EXPECT_EQ(lost, 0) << "a request was answered without an attempt";
}
