/*
 * Takes an application object through its settings, start, registration and shutdown, and tests
 * the start gate on its own. The start offers the class first, signalled by evGo, and reads the
 * settings and makes the channels afterwards. Tests of that gap run InitInstance on a second
 * thread, hold it with an event of the TestApp and ask for values from a third. INI and registry
 * values have to be written before the call that reads them, and threads have to be joined before
 * the application they use goes away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/win/profile.h"
#include "platform/win/root.h"
#include "servers/framework/tests/core_fixtures.h"
#include "testing/root.h"

using namespace fwcore;
namespace fs = std::filesystem;

namespace {

// The server INI beside the executable, as InitInstanceCommon reads it.
std::string ServerIni() {
    // The profile call that writes the INI needs an existing folder, so it is made here.
    fs::create_directories(hv::ProgramDir());
    return (hv::ProgramDir() / "testgate.ini").string();
}

bool KeyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    // Any failure to open the key counts as missing, not just a key that does not exist.
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

const std::string kClassKey = "CLSID\\{11223344-5566-7788-99AA-BBCCDDEEF001}";
const std::string kImplemented = kClassKey + "\\Implemented Categories";
const std::string kCat20 = "{63D5F432-CFE4-11D1-B2C8-0060083BA1FB}";
const std::string kCat10 = "{63D5F430-CFE4-11D1-B2C8-0060083BA1FB}";

}  // namespace

TEST(AppSettings, ServerIniValuesAndTheirLimits) {
    struct Case {
        const char* section;
        const char* key;
        const char* text;  // null: key missing
        DWORD expected;
    };
    // Values outside the limits are moved to the nearest one: 1000 becomes 30000 for the watchdog
    // and 20000 becomes 10000 for the synchronous write. A negative text ends at the upper limit,
    // as it would when taken as a DWORD, where -5 is 4294967291.
    const Case cases[] = {
        {"WATCHDOG", "TimeOut", "1000", 30000},    {"WATCHDOG", "TimeOut", "700000", 600000},
        {"WATCHDOG", "TimeOut", "-5", 600000},     {"WATCHDOG", "TimeOut", "45000", 45000},
        {"WATCHDOG", "TimeOut", nullptr, 60000},   {"SYNC_WRITE", "TimeOut", "500", 1000},
        {"SYNC_WRITE", "TimeOut", "20000", 10000}, {"SYNC_WRITE", "TimeOut", "-1", 10000},
        {"SYNC_WRITE", "TimeOut", nullptr, 10000},  // the server's own default stays
    };
    const std::string ini = ServerIni();
    for (const Case& c : cases) {
        // A null text deletes the key, which gives the "missing" cases their starting point.
        WritePrivateProfileStringA(c.section, c.key, c.text, ini.c_str());
        // A new application for each case keeps a value read earlier from passing for a default.
        TestApp app;
        app.SetSyncWriteTimeout(10000);  // as loopgate sets it before reading
        app.ReadServerSettings(ini.c_str());
        const DWORD got = std::string(c.section) == "WATCHDOG" ? app.GetWatchdogTimeout()
                                                               : app.GetSyncWriteTimeout();
        EXPECT_EQ(got, c.expected) << c.section << " " << (c.text ? c.text : "(missing)");
        // The key is removed again so that the next case, and the application after the loop, do
        // not read it.
        WritePrivateProfileStringA(c.section, c.key, nullptr, ini.c_str());
    }
    TestApp app;
    EXPECT_FALSE(app.IsWatchdogEnabled());  // until the INI is read
    app.ReadServerSettings(ini.c_str());
    EXPECT_TRUE(app.IsWatchdogEnabled());
    // The values from here on are the ones in force without an INI entry; this test writes none of
    // these keys.
    EXPECT_EQ(app.GetDebugLevel(), 0);
    EXPECT_EQ(app.GetAppendMode(), 1);
    EXPECT_EQ(app.GetMaxLogSize(), 1000000u);
    EXPECT_EQ(app.GetMaxTimeForBusyItem(), 20);
    EXPECT_EQ(app.GetServerIniPath(), ini.c_str());
}

TEST(AppSettings, CommunicationSwitchInTheMachineKey) {
    EXPECT_TRUE(CProtocolMasterApp::IsCommunicationEnabled());  // missing
    struct Case {
        const char* text;
        BOOL enabled;
    };
    // A missing value enables communication, but one that is present has to say "yes", in either
    // case; "1" does not count as yes.
    for (const Case c : {Case{"YES", TRUE}, Case{"yes", TRUE}, Case{"No", FALSE}, Case{"1", FALSE},
                         Case{"", FALSE}}) {
        CRegistryHelper::WriteString(HKEY_LOCAL_MACHINE, CSuiteSubkey("Communication"), "Enabled",
                                     c.text);
        EXPECT_EQ(CProtocolMasterApp::IsCommunicationEnabled(), c.enabled) << c.text;
    }
}

TEST(AppChannels, ItemHandlesAreUniqueAcrossThreads) {
    TestApp app;
    EXPECT_EQ(app.NextItemHandle(), 1u);
    // Each thread fills a vector of its own, so the handle counter is the one thing they share.
    // The outer vector has its full size from the start, which keeps the references held by the
    // threads valid.
    std::vector<std::vector<DWORD>> got(4);
    std::vector<std::thread> threads;
    for (auto& g : got)
        threads.emplace_back([&app, &g] {
            for (int i = 0; i < 1000; ++i) g.push_back(app.NextItemHandle());
        });
    for (auto& t : threads) t.join();
    std::set<DWORD> all;
    for (auto& g : got) all.insert(g.begin(), g.end());
    // Two threads given the same handle would make the set smaller than 4 times 1000.
    EXPECT_EQ(all.size(), 4000u);
    // Handle 1 was taken above, so 4000 further calls end at 4001; a skipped number would push the
    // end higher.
    EXPECT_EQ(*all.rbegin(), 4001u);
    // Slots run from 0 to 31; a number on either side gives null and no access outside the list.
    EXPECT_EQ(app.GetChannel(-1), nullptr);
    EXPECT_EQ(app.GetChannel(32), nullptr);
}

TEST(AppStartup, WithoutSwitchesAndNotByComTheServerEndsAfterAFullStart) {
    const std::string ini = ServerIni();
    // The debug log file is looked for below, so the level is raised from its default of 0 before
    // the start reads it.
    WritePrivateProfileStringA("DEBUG", "Level", "1", ini.c_str());
    TestApp app;
    // False means that the process need not stay: nobody asked for the server through COM. The
    // start has still run to its end, as the checks below show.
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.m_initServerCalls, 1);
    EXPECT_EQ(app.GetServerState(), OPC_STATUS_RUNNING);
    EXPECT_TRUE(app.GetChannels().IsLoaded());
    EXPECT_EQ(app.m_dwCoInitMode, DWORD(COINIT_MULTITHREADED));
    EXPECT_EQ(app.GetDeviceTypeIniPath(), app.GetDataFolder() + "Testdev.ini");
    // The server registers itself at every start.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kImplemented + "\\" + kCat20));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kImplemented + "\\" + kCat10));
    CHLVString description;
    CRegistryHelper::GetString(HKEY_CLASSES_ROOT, ("Component Categories\\" + kCat20).c_str(),
                               "409", "", description);
    EXPECT_EQ(description, "OPC Data Access Servers Version 2.0");
    CHLVString logs;
    CRegistryHelper::GetSuiteLogFolder(logs, TRUE);
    EXPECT_TRUE(fs::exists(fs::path(static_cast<const char*>(logs)) / "testgate" / "tg_debug.log"));
    // A wait of 0 only polls. The quit event stays unset here, whereas a registration switch sets
    // it.
    EXPECT_EQ(WaitForSingleObject(app.GetComQuitEvent(), 0), WAIT_TIMEOUT);
}

TEST(AppStartup, StartedByComTheServerRuns) {
    TestApp app;
    app.SetCommandLine("-Embedding");
    EXPECT_TRUE(app.InitInstance());
    EXPECT_TRUE(app.m_bEmbedded);
    EXPECT_EQ(app.GetCommandLine(), "-Embedding");  // left for the COM layer
}

// The class is offered before the settings are read: a thread that asks for one, or for the
// debug log, in that time gets what the file says.
TEST(AppStartup, AStartOffersItsClassBeforeItsSettingsAndWhoAsksEarlyWaitsForThem) {
    const std::string ini = ServerIni();
    WritePrivateProfileStringA("DEBUG", "Level", "1", ini.c_str());
    WritePrivateProfileStringA("PERFORMANCE", "MaxTimeForBusyItem", "7", ini.c_str());
    TestApp app;
    // A manual-reset event, unset at first: the start stops at it before reading the settings and
    // goes on once it is set.
    app.m_holdSettings = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    app.SetCommandLine("-Embedding");
    std::atomic<bool> started{false};
    // InitInstance blocks on the hold, so it needs its own thread while this one lets it go.
    std::thread init([&] { started = app.InitInstance(); });
    const bool offered =
        WaitForSingleObject(app.GetComThreadEvent(CAppHelper::evGo), 30000) == WAIT_OBJECT_0;
    // An EXPECT, because an ASSERT would return here and destroy a thread that is still joinable,
    // which ends the whole test program.
    EXPECT_TRUE(offered) << "the class was not offered while the settings were held";
    EXPECT_EQ(app.GetServerState(), OPC_STATUS_RUNNING);
    // The start value -1 differs from the expected 1 and 7, so a client that never stored an
    // answer is noticed.
    std::atomic<LONG> level{-1}, busy{-1};
    std::atomic<bool> logged{false};
    std::thread client([&] {
        level = app.GetDebugLevel();
        busy = app.GetMaxTimeForBusyItem();
        logged = app.DebugLog().Write("asked before the settings were read\n", 1);
    });
    // The client may ask before or after this line. Either way it has to get the values from the
    // file and not the defaults.
    SetEvent(app.m_holdSettings);
    // Both threads use the application and one waits on the event, so they end before the handle
    // is closed.
    client.join();
    init.join();
    CloseHandle(app.m_holdSettings);
    EXPECT_TRUE(started);
    EXPECT_EQ(level.load(), 1);
    EXPECT_EQ(busy.load(), 7);
    EXPECT_TRUE(logged);
}

TEST(AppStartup, AStartServedByAnotherProcessSaysSoInItsDebugLog) {
    WritePrivateProfileStringA("DEBUG", "Level", "1", ServerIni().c_str());
    TestApp app;
    app.m_servedElsewhere = true;
    app.SetCommandLine("-Embedding");
    EXPECT_FALSE(app.InitInstance());
    // The start ends before the server's own initialisation, yet the settings have been read by
    // then: the level is 1 and the log can take the message.
    EXPECT_EQ(app.m_initServerCalls, 0);
    EXPECT_EQ(app.GetDebugLevel(), 1);
    CHLVString logs;
    CRegistryHelper::GetSuiteLogFolder(logs, TRUE);
    std::ifstream in(fs::path(static_cast<const char*>(logs)) / "testgate" / "tg_debug.log");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Served by another process"), std::string::npos) << text;
}

TEST(StartGate, OnlyOtherThreadsWaitAndAnOverrunClosesItForGood) {
    CStartGate gate;
    EXPECT_TRUE(gate.Await(0));  // open until closed
    gate.Close();
    EXPECT_TRUE(gate.Await(0));  // the maker never waits for itself
    std::atomic<int> waited{-1};
    // The result does not depend on timing: a waiter that comes before Open is woken by it, and
    // one that comes after finds the gate open.
    std::thread waiter([&] { waited = gate.Await(30000); });
    gate.Open();
    waiter.join();
    EXPECT_EQ(waited.load(), 1);

    gate.Close();
    std::atomic<int> early{-1}, overranFirst{-1}, again{-1}, overranAgain{-1}, end{-1};
    // The wait needs another thread, since this one closed the gate and would be let through as
    // its maker.
    std::thread([&] {
        bool overran = false;
        // Nobody opens the gate during these 20 ms, so the wait overruns and this call is the one
        // told so.
        early = gate.Await(20, &overran);
        overranFirst = overran;
        // Await first sets overran to false, so the 0 expected below shows that the overrun was
        // reported once.
        again = gate.Await(30000, &overran);  // no second wait
        overranAgain = overran;
    }).join();
    EXPECT_EQ(early.load(), 0);
    EXPECT_EQ(overranFirst.load(), 1);
    EXPECT_EQ(again.load(), 0);
    EXPECT_EQ(overranAgain.load(), 0);
    gate.Open();
    // Open ends the making even after an overrun, so a bound of 0 is enough here, although Await
    // goes on failing.
    std::thread([&] { end = gate.AwaitMakerEnd(0); }).join();
    EXPECT_EQ(end.load(), 1);
    // This thread was the maker, but Open has cleared that, so it is now refused like the others.
    EXPECT_FALSE(gate.Await(0));  // what was found missing stays missing
}

// The class is offered before the channels are made: what a client finds in that time.
class AppStartupLoad : public ::testing::Test {
protected:
    // The hold event and the command line are set before the thread starts, because InitInstance
    // reads them there.
    void SetUp() override {
        app.m_holdLoad = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        app.SetCommandLine("-Embedding");
        init = std::thread([this] { started = app.InitInstance(); });
        // A failed ASSERT skips the test body but not TearDown, which still releases and joins the
        // thread.
        ASSERT_EQ(WaitForSingleObject(app.GetComThreadEvent(CAppHelper::evGo), 30000),
                  WAIT_OBJECT_0);
    }
    void TearDown() override {
        // The event may already be set by FinishLoad; setting it twice does no harm, and joinable
        // tells whether the thread is still to be joined.
        SetEvent(app.m_holdLoad);
        if (init.joinable()) init.join();
        CloseHandle(app.m_holdLoad);
    }
    void FinishLoad() {
        SetEvent(app.m_holdLoad);
        init.join();
        EXPECT_TRUE(started);
    }

    TestApp app;
    std::thread init;
    std::atomic<bool> started{false};
};

TEST_F(AppStartupLoad, AClientDuringTheLoadIsToldTheServerRunsAndWaitsForTheChannels) {
    EXPECT_EQ(app.GetServerState(), OPC_STATUS_RUNNING);
    std::atomic<CChannel*> seen{nullptr};
    std::atomic<LONG> enabled{-1};
    // The client asks while the load is held or just after it. In both cases it has to get the
    // finished list, not a null channel or a count taken halfway.
    std::thread client([&] {
        seen = app.GetChannel(0);
        enabled = app.GetChannels().CountEnabled();
    });
    FinishLoad();
    client.join();
    ASSERT_NE(seen.load(), nullptr);
    EXPECT_GT(static_cast<TestChannel*>(seen.load())->Starts(), 0);
    EXPECT_EQ(enabled.load(), app.GetChannels().CountEnabled());
    // The load's own lookups do not wait for it.
    EXPECT_EQ(app.m_loaderSaw.load(), seen.load());
}

TEST_F(AppStartupLoad, AShutdownDuringTheLoadStopsTheChannelsTheLoadMakes) {
    std::atomic<bool> stopped{false};
    // StopAll runs beside the held load. Were it to finish before the channels are made, the load
    // would leave them running and the list would still count as loaded.
    std::thread com([&] {
        app.StopAll();
        stopped = true;
    });
    FinishLoad();
    com.join();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(app.GetChannels().IsLoaded());
    EXPECT_EQ(app.GetChannel(0), nullptr);
}

TEST(AppStartup, TheStoredProcessorMaskHoldsOnlyAfterAStartWithoutTheMultiCpuRule) {
    ULONGLONG before = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(before, system));
    // The stored mask is a DWORD, so only the first 32 processors can be chosen.
    const ULONGLONG low = system & 0xFFFFFFFFULL;
    if (__builtin_popcountll(low) < 2) GTEST_SKIP() << "fewer than two processors to choose from";
    // Picks the highest usable processor: for 0xF the count of leading zeros is 60, and 1 << 3
    // gives 0x8. With two or more to choose from, this differs from a mask of all of them.
    const ULONGLONG last = 1ULL << (63 - __builtin_clzll(low));
    // The rule for several processors would set a mask of its own, so it is switched off to let
    // the stored one apply.
    WritePrivateProfileStringA("PERFORMANCE", "UseMultiCPU", "0", ServerIni().c_str());
    {
        TestApp app;
        CHLVString key;
        key.Format("Processes\\%s", static_cast<const char*>(app.GetModuleName()));
        ASSERT_TRUE(CRegistryHelper::WriteDWORD(HKEY_CURRENT_USER, CSuiteSubkey(key),
                                                "ProcessAffinityMask", DWORD(last)));
        // A helper made in a process (a module's in its host) leaves the process as it was.
        CAppHelper other;
        ULONGLONG now = 0;
        GetProcessAffinityMask(now, system);
        EXPECT_EQ(now, before);
        // The full start applies the stored mask, although it returns false for want of a COM
        // start.
        EXPECT_FALSE(app.InitInstance());
        GetProcessAffinityMask(now, system);
        EXPECT_EQ(now, last);
    }
    SetProcessAffinityMask(before);
}

TEST(AppStartup, RegistrationSwitchesRegisterQuitAndEnd) {
    {
        TestApp app;
        app.SetCommandLine("/regserver");
        EXPECT_FALSE(app.InitInstance());
        EXPECT_TRUE(app.m_bRegister);
        EXPECT_EQ(app.m_suspends, 1);
        EXPECT_EQ(WaitForSingleObject(app.GetComQuitEvent(), 0), WAIT_OBJECT_0);
        EXPECT_NE(app.GetServerState(), OPC_STATUS_RUNNING);
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kImplemented + "\\" + kCat20));
    }
    // The registration above has left its keys behind, so this second application has something to
    // remove.
    TestApp app;
    app.SetCommandLine("x -UnRegServer y");
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(app.m_bUnregister);
    EXPECT_FALSE(app.m_bRegister);
    // Only the switch is cut out; the blanks on both sides of it stay, hence two in a row.
    EXPECT_EQ(app.GetCommandLine(), "x  y");
    EXPECT_EQ(WaitForSingleObject(app.GetComQuitEvent(), 0), WAIT_OBJECT_0);
    // The emptied category key goes too; the class key itself is the COM module's.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kImplemented));
}

TEST(AppShutdown, ARequestEndsTheServerAfterItsDelay) {
    TestApp app;
    // The test thread takes the part of the COM thread, whose id the application holds.
    app.m_dwComThreadId = GetCurrentThreadId();
    // Running stays set under the request that follows. The request is reported at the end because
    // it is the stronger state.
    app.SetServerState(OPC_STATUS_RUNNING);
    app.SetShutdownReason("maintenance");
    app.SetServerState(KVR_STATUS_SHUTDOWN_REQUESTED);
    ASSERT_TRUE(app.StartShutdownThread(20, 0));
    EXPECT_FALSE(app.StartShutdownThread(20, 0));  // one at a time
    EXPECT_EQ(WaitForSingleObject(app.GetComQuitEvent(), 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(app.IsServerEnding());
    EXPECT_EQ(app.m_suspends, 1);
    EXPECT_EQ(app.GetServerState(), KVR_STATUS_SHUTDOWN_REQUESTED);
    EXPECT_EQ(app.GetShutdownReason(), "maintenance");
}
