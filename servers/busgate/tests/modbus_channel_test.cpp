// The Modbus channel against the simulated devices: polling over the pseudo-terminal and over
// Modbus TCP, silent devices, the redundant serial pair, start results, demo mode and the
// closing of write sessions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/serial/port.h"
#include "servers/busgate/tests/bg_channel_rig.h"
#include "servers/common/registry_helper.h"

namespace bgtest {
namespace {

constexpr DWORD kDevice = 7;

Sim StartSim(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--type", "vrn", "--no-ini", "--address", "7"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Sim(args);
}

class ModbusChannelTest : public ::testing::Test {
protected:
    void SetUp() override { hv::testing::StageRoot(); }
};

TEST_F(ModbusChannelTest, PolledRegisterFollowsTheDeviceOverThePty) {
    Sim sim = StartSim();
    ASSERT_TRUE(sim.Ready());
    ASSERT_EQ(sim.Command("set hreg 100 4660").rfind("ok", 0), 0u);
    HRESULT started = E_FAIL;
    auto ch = SerialChannel(sim.Pty(), "", &started);
    ASSERT_EQ(started, 0);
    EXPECT_EQ(ch->GetRunningThreads(), 1);
    PolledRegister p = PollHolding(*ch, kDevice, 100);
    LONG value = 0;
    EXPECT_TRUE(WaitUntil([&] { return GoodWord(p.item, &value) && value == 4660; }));
    sim.Command("set hreg 100 1111");
    EXPECT_TRUE(WaitUntil([&] { return GoodWord(p.item, &value) && value == 1111; }));
    EXPECT_EQ(ch->GetRegistryStatus(), 0);
}

// Voluntary context switches of every thread of this process so far: each sleep or wait a
// thread goes into is one.
long long VoluntarySwitches() {
    long long n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) n += std::stoll(line.substr(24));
    }
    return n;
}

// A channel whose query is not due sleeps until it is (or until work comes), not a pass of
// PollThreadUpdateRate and 10 ms at a time: over a period it wakes about once a second.
TEST_F(ModbusChannelTest, AnIdleChannelSleepsUntilItsNextPoll) {
    Sim sim = StartSim();
    ASSERT_TRUE(sim.Ready());
    auto ch = SerialChannel(sim.Pty());
    PolledRegister p = PollHolding(*ch, kDevice, 100, u"1.7.vrn.item", 60000);
    LONG value = 0;
    ASSERT_TRUE(WaitUntil([&] { return GoodWord(p.item, &value); }));
    const auto start = std::chrono::steady_clock::now();
    const long long before = VoluntarySwitches();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const long long woke = VoluntarySwitches() - before;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    // Passes of 40 ms would be some 40 wakes here; a few other threads wait now and then.
    EXPECT_LE(woke, 2 * (ms / CChannel::kIdleWaitMs + 1) + 6) << "over " << ms << " ms";
    // Work still reaches it: a register added now is polled.
    PolledRegister q = PollHolding(*ch, kDevice, 101, u"1.7.vrn.other", 60000);
    ch->WakePollThread();
    EXPECT_TRUE(WaitUntil([&] { return GoodWord(q.item, &value); }));
}

TEST_F(ModbusChannelTest, SilentDeviceMarksItsItemsWithoutFailingTheChannel) {
    Sim sim = StartSim();
    ASSERT_TRUE(sim.Ready());
    auto ch = SerialChannel(sim.Pty());
    PolledRegister p = PollHolding(*ch, kDevice, 100);
    LONG value = 0;
    ASSERT_TRUE(WaitUntil([&] { return GoodWord(p.item, &value); }));
    sim.Command("fault silent");
    EXPECT_TRUE(WaitUntil([&] { return QualityOf(p.item) == OPC_QUALITY_COMM_FAILURE; }));
    // A device that does not answer is the device's failure, not the line's.
    EXPECT_EQ(ch->StatusToPublish(), 0);
    sim.Command("fault none");
    EXPECT_TRUE(WaitUntil([&] { return GoodWord(p.item, &value); }));
}

// A device silent long enough for its queries to slow down comes back within seconds of its
// first answer, however long the slow interval.
TEST_F(ModbusChannelTest, ADeviceBackFromSilenceIsPolledAgainWithinSeconds) {
    Sim sim = StartSim();
    ASSERT_TRUE(sim.Ready());
    auto ch = SerialChannel(sim.Pty());
    PolledRegister p = PollHolding(*ch, kDevice, 100);
    p.query->SetSlowPolling(600000, TRUE);
    LONG value = 0;
    ASSERT_TRUE(WaitUntil([&] { return GoodWord(p.item, &value); }));
    sim.Command("fault silent");
    ASSERT_TRUE(WaitUntil([&] { return QualityOf(p.item) == OPC_QUALITY_COMM_FAILURE; }));
    // Past the answers a query waits for before it slows down.
    ASSERT_TRUE(WaitUntil([&] {
        p.query->Lock();
        const BOOL slowed = p.query->IsSlowed();
        p.query->Unlock();
        return slowed;
    }));
    sim.Command("fault none");
    EXPECT_TRUE(WaitUntil([&] { return GoodWord(p.item, &value); },
                          3 * CProtocolQueryList::kSilentProbeInterval + 10000));
}

// The cable pulled and put back: the line's pseudo-terminal goes away and a new one comes at
// the same path. The channel opens it again by itself, and so does a start with the same
// settings.
TEST_F(ModbusChannelTest, APulledLineIsOpenedAgain) {
    const std::string link = (hv::testing::Root() / "ttyMB").string();
    auto newSim = [] {
        return std::make_unique<Sim>(
            std::vector<std::string>{"--type", "vrn", "--no-ini", "--address", "7"});
    };
    auto sim = newSim();
    ASSERT_TRUE(sim->Ready());
    ASSERT_EQ(::symlink(sim->Pty().c_str(), link.c_str()), 0);
    auto ch = SerialChannel(link);
    ch->SetLostLinePause(200);
    PolledRegister p = PollHolding(*ch, kDevice, 100);
    // A register polled seldom comes back with the device too, not at its next poll.
    PolledRegister seldom = PollHolding(*ch, kDevice, 101, u"1.7.vrn.seldom", 600000);
    LONG value = 0;
    ASSERT_TRUE(
        WaitUntil([&] { return GoodWord(p.item, &value) && GoodWord(seldom.item, &value); }));
    auto replug = [&] {
        sim.reset();
        EXPECT_TRUE(WaitUntil([&] { return QualityOf(p.item) == OPC_QUALITY_COMM_FAILURE; }));
        sim = newSim();
        ASSERT_TRUE(sim->Ready());
        ASSERT_EQ(sim->Command("set hreg 100 4242").rfind("ok", 0), 0u);
        ASSERT_EQ(sim->Command("set hreg 101 4343").rfind("ok", 0), 0u);
        ASSERT_EQ(::unlink(link.c_str()), 0);
        ASSERT_EQ(::symlink(sim->Pty().c_str(), link.c_str()), 0);
    };
    replug();
    EXPECT_TRUE(WaitUntil([&] { return GoodWord(p.item, &value) && value == 4242; }))
        << "quality " << QualityOf(p.item);
    EXPECT_TRUE(WaitUntil([&] { return GoodWord(seldom.item, &value) && value == 4343; }))
        << "quality " << QualityOf(seldom.item);
    EXPECT_EQ(ch->StatusToPublish(), 0);

    // Without its own retry (a long pause), a client's start with unchanged settings opens the
    // new terminal rather than keeping the gone one.
    ch->SetLostLinePause(600000);
    replug();
    ASSERT_EQ(ch->BeginSettingsEdit(), 0);
    EXPECT_EQ(ch->ApplySettings(), 0);
    ch->EndSettingsEdit();
    EXPECT_TRUE(WaitUntil([&] { return GoodWord(p.item, &value) && value == 4242; }))
        << "quality " << QualityOf(p.item);
}

TEST_F(ModbusChannelTest, RedundantPairFallsOverToTheSecondLineAndReportsIt) {
    Sim sim = StartSim();
    ASSERT_TRUE(sim.Ready());
    PtyLine dead;  // the first line: nothing answers there
    HRESULT started = E_FAIL;
    auto ch = SerialChannel(dead.Path(), sim.Pty(), &started);
    ASSERT_EQ(started, 0);
    ASSERT_TRUE(ch->GetRedundantDevice().IsRedundant());
    PolledRegister p = PollHolding(*ch, kDevice, 100);
    p.query->SetMaxTries(2);
    LONG value = 0;
    ASSERT_TRUE(WaitUntil([&] { return GoodWord(p.item, &value); }));
    EXPECT_GE(ch->GetRedundantDevice().WatchCounter(kDevice), 0);
    EXPECT_TRUE(WaitUntil([&] { return ch->GetRegistryStatus() == KVR_STATUS_SECONDARY_PORT; }));
    // The one try on the second line left the query's own tries as they were.
    EXPECT_EQ(p.query->GetMaxTries(), 2);
}

// The current settings with the given ports, started as the apply step would.
LONG StartOn(CModbusChannel& ch, const std::string& first, const std::string& second) {
    ChannelSettings s = ch.GetSettings();
    s.strTexts[kMbTextCommDevice] = first.c_str();
    s.strTexts[kMbTextCommDevice2] = second.c_str();
    s.nValues[kMbValEnabled] = 1;
    s.nValues[kMbValBaudrate] = 19200;
    ch.SetSettings(s);
    return ch.StartChannel();
}

// The start's result, and the cause a failing device operation on the channel reports.
TEST_F(ModbusChannelTest, StartResultsOfPortsThatDoNotOpen) {
    PtyLine good, held;
    hv::serial::Port holder;  // another program's hold on the line
    ASSERT_EQ(holder.Open(held.Path()), 0u);
    struct Case {
        const char* name;
        std::string first, second;
        LONG result;
        LONG threads;
        LONG cause;
    };
    const Case cases[] = {
        // The poll thread still runs, so that the line is taken up once it is there.
        {"first missing", "/nonexistent/tty0", "", KVR_E_COMM_OPEN, 1, kvr::kPortMissing},
        {"second missing", good.Path(), "/nonexistent/tty1", KVR_E_COMM2_OPEN, 0,
         kvr::kPortMissing},
        {"both there", good.Path(), "", 0, 1, kModbusStatusTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CModbusChannel ch;
        ch.InitChannel(0);
        ch.SetReopenPause(10);
        EXPECT_EQ(StartOn(ch, c.first, c.second), c.result);
        EXPECT_EQ(ch.GetChannelStatus(), c.result);
        EXPECT_EQ(ch.GetRunningThreads(), c.threads);
        ch.WaitForOpenAttempt();
        EXPECT_EQ(ch.OperationStatus(kModbusStatusTimeout), c.cause);
        EXPECT_EQ(ch.OperationStatus(0), 0);
    }
    // A line another program holds starts; its open fails for that cause.
    CModbusChannel ch;
    ch.InitChannel(0);
    ch.SetReopenPause(10);
    EXPECT_EQ(StartOn(ch, held.Path(), ""), 0);
    ch.WaitForOpenAttempt();
    EXPECT_EQ(ch.GetChannelStatus(), KVR_E_COMM_OPEN);
    EXPECT_EQ(ch.OperationStatus(kModbusStatusTimeout), kvr::kPortHeld);
}

// Reopening a redundant pair waits between closing and opening its ports: that wait is the
// poll thread's, and a stop ends it.
TEST_F(ModbusChannelTest, APairsReopenPauseHoldsNeitherTheStartNorTheStop) {
    PtyLine first, second;
    CModbusChannel ch;
    ch.InitChannel(0);
    ch.SetReopenPause(30000);
    std::atomic<bool> started{false};
    LONG result = -1;
    std::thread start([&] {
        result = StartOn(ch, first.Path(), second.Path());
        started = true;
    });
    const bool returned = WaitUntil([&] { return started.load(); }, 20000);
    start.join();
    ASSERT_TRUE(returned);
    EXPECT_EQ(result, 0);
    // A write or an operation now waits for the open.
    EXPECT_FALSE(ch.WaitForOpenAttempt(200));
    EXPECT_FALSE(ch.GetRedundantDevice().GetPrimary().IsOpen());
    ch.CloseChannel();
    EXPECT_EQ(ch.GetRunningThreads(), 0);
    EXPECT_TRUE(ch.WaitForOpenAttempt(0));
}

TEST_F(ModbusChannelTest, BaudRateZeroLeavesNoUsableLine) {
    PtyLine line;
    CModbusChannel ch;
    ch.InitChannel(0);
    ChannelSettings s = ch.GetSettings();
    s.strTexts[kMbTextCommDevice] = line.Path().c_str();
    s.nValues[kMbValBaudrate] = 0;
    ch.SetSettings(s);
    EXPECT_EQ(ch.StartChannel(), KVR_E_COMM_OPEN);
    EXPECT_EQ(ch.SetSerialTimeouts(0, FALSE), LONG(ERROR_INVALID_PARAMETER));
}

TEST_F(ModbusChannelTest, DisabledChannelStopsAndRemovesItsRegistryKey) {
    PtyLine line;
    CModbusChannel ch;
    ch.InitChannel(2);
    ASSERT_EQ(StartOn(ch, line.Path(), ""), 0);
    ch.PublishStatus();
    const char* key = "Communication\\OrvikVessonic.busgate\\3";
    ASSERT_TRUE(CRegistryHelper::CheckKey(HKEY_CURRENT_USER, CSuiteSubkey(key)));
    ChannelSettings s = ch.GetSettings();
    s.nValues[kMbValEnabled] = 0;
    ch.SetSettings(s);
    EXPECT_EQ(ch.StartChannel(), 0);
    EXPECT_EQ(ch.GetChannelStatus(), KVR_E_CHANNEL_DISABLED);
    EXPECT_FALSE(ch.IsStarted());
    EXPECT_EQ(ch.GetRunningThreads(), 0);
    EXPECT_FALSE(CRegistryHelper::CheckKey(HKEY_CURRENT_USER, CSuiteSubkey(key)));
}

TEST_F(ModbusChannelTest, ModemModificationThreeNamesTheFirstPort) {
    CModbusChannel ch;
    ch.InitChannel(0);
    ChannelSettings s = ch.GetSettings();
    s.nValues[kMbValModemModification] = 3;
    ch.SetSettings(s);
    EXPECT_STREQ(static_cast<const char*>(ch.FirstPortName()), "_MCRFLX485_COM1");
}

TEST_F(ModbusChannelTest, DemoModeSendsNothing) {
    PtyLine line;
    CModbusChannel ch;
    ch.InitChannel(0);
    ch.SetDemoMode(TRUE);
    ASSERT_EQ(StartOn(ch, line.Path(), ""), 0);
    PolledRegister p = PollHolding(ch, kDevice, 100);
    EXPECT_TRUE(WaitUntil([&] { return p.query->GetBuildState() == 0; }));
    EXPECT_TRUE(line.Collect(500).empty());
}

TEST_F(ModbusChannelTest, IdleQuarneSessionIsClosedWithOneWrite) {
    PtyLine line;
    CModbusChannel ch;
    ch.InitChannel(0);
    ASSERT_EQ(StartOn(ch, line.Path(), ""), 0);
    ch.NoteQuarneWrite(kDevice, kQuarneDeviceCode);
    EXPECT_EQ(ch.GetLowestPending(), kDevice);
    std::vector<BYTE> got;
    ASSERT_TRUE(WaitUntil([&] {
        auto more = line.Collect(100);
        got.insert(got.end(), more.begin(), more.end());
        return got.size() >= 8;
    }));
    const std::vector<BYTE> close = {7, 6, 0, 0, 0, 0};
    ASSERT_GE(got.size(), 8u);
    EXPECT_EQ(std::vector<BYTE>(got.begin(), got.begin() + 6), close);
    EXPECT_TRUE(WaitUntil([&] { return ch.GetSession(kDevice).open == 0; }));
    EXPECT_TRUE(WaitUntil([&] {
        return ch.GetLowestPending() == CModbusChannel::kNoPendingLow &&
               ch.GetHighestPending() == 0;
    }));
}

TEST(ModbusChannelRules, DeviceModeDecidesWhatIsSent) {
    struct Case {
        LONG mode;
        LONG fc;
        BOOL allowed;
    };
    const Case cases[] = {{0, 3, TRUE},  {0, 16, TRUE}, {3, 3, TRUE},  {3, 17, TRUE}, {3, 6, FALSE},
                          {2, 16, TRUE}, {2, 4, FALSE}, {1, 3, FALSE}, {1, 6, FALSE}};
    for (const Case& c : cases)
        EXPECT_EQ(CModbusChannel::IsQueryAllowed(c.mode, c.fc), c.allowed)
            << "mode " << c.mode << " fc " << c.fc;
}

TEST_F(ModbusChannelTest, PolledRegisterArrivesOverModbusTcp) {
    Sim sim = StartSim({"--no-pty", "--tcp", "0", "--udp", "-1"});
    ASSERT_TRUE(sim.Ready());
    ASSERT_GT(sim.TcpPort(), 0);
    sim.Command("set hreg 100 777");
    HRESULT started = E_FAIL;
    auto ch = TcpChannel("  127.0.0.1 ", sim.TcpPort(), &started);
    ASSERT_EQ(started, 0);
    EXPECT_TRUE(ch->IsTcpOpen());
    PolledRegister p = PollHolding(*ch, kDevice, 100);
    LONG value = 0;
    EXPECT_TRUE(WaitUntil([&] { return GoodWord(p.item, &value) && value == 777; }));
}

// Over Modbus TCP a register polled seldom follows its device through answers the channel
// refuses (of another unit) and a silence: bad with the register polled often, read again at
// once when the right answers come back.
TEST_F(ModbusChannelTest, ASeldomPolledRegisterFollowsItsDeviceOverModbusTcp) {
    Sim sim = StartSim({"--no-pty", "--tcp", "0", "--udp", "-1"});
    ASSERT_TRUE(sim.Ready());
    auto ch = TcpChannel("127.0.0.1", sim.TcpPort());
    PolledRegister often = PollHolding(*ch, kDevice, 100);
    PolledRegister seldom = PollHolding(*ch, kDevice, 101, u"1.7.vrn.seldom", 600000);
    LONG value = 0;
    ASSERT_TRUE(
        WaitUntil([&] { return GoodWord(often.item, &value) && GoodWord(seldom.item, &value); }));
    LONG next = 500;
    for (const char* fault : {"wrongaddr", "silent"}) {
        SCOPED_TRACE(fault);
        sim.Command(std::string("fault ") + fault);
        EXPECT_TRUE(WaitUntil([&] { return QualityOf(often.item) == OPC_QUALITY_COMM_FAILURE; }));
        EXPECT_TRUE(
            WaitUntil([&] { return QualityOf(seldom.item) == OPC_QUALITY_COMM_FAILURE; }, 5000));
        sim.Command("set hreg 101 " + std::to_string(++next));
        sim.Command("fault none");
        EXPECT_TRUE(WaitUntil([&] { return GoodWord(seldom.item, &value) && value == next; }))
            << "quality " << QualityOf(seldom.item);
    }
}

TEST_F(ModbusChannelTest, ADeviceThatWantsAPasswordOpensToTheChannel) {
    Sim sim({"--type", "quarne", "--no-ini", "--address", "7", "--no-pty", "--tcp", "0", "--udp",
             "-1"});
    ASSERT_TRUE(sim.Ready());
    sim.Command("password require");  // the device checks every block it is given
    sim.Command("set hreg 100 4242");
    auto ch = TcpChannel("127.0.0.1", sim.TcpPort());
    PolledRegister p = PollHolding(*ch, kDevice, 100, u"1.7.quarne.item");
    LONG value = 0;
    EXPECT_TRUE(WaitUntil([&] { return GoodWord(p.item, &value) && value == 4242; }));
    const std::string status = sim.Command("status");
    EXPECT_NE(status.find("refused 0"), std::string::npos) << status;
}

TEST_F(ModbusChannelTest, IdleTcpLineGetsKeepAlives) {
    Sim sim = StartSim({"--no-pty", "--tcp", "0", "--udp", "-1"});
    ASSERT_TRUE(sim.Ready());
    CModbusChannel ch;
    ch.InitChannel(0);
    ch.SetKeepAliveIdle(200);
    ChannelSettings s = ch.GetSettings();
    s.nValues[kMbValEthernet] = 1;
    s.strTexts[kMbTextIPAddress] = "127.0.0.1";
    s.nValues[kMbValPort] = sim.TcpPort();
    ch.SetSettings(s);
    ASSERT_EQ(ch.StartChannel(), 0);
    EXPECT_TRUE(WaitUntil([&] { return ch.GetKeepAlivesSent() >= 2; }));
}

TEST_F(ModbusChannelTest, TcpAddressesThatCannotConnect) {
    CModbusChannel ch;
    ch.InitChannel(0);
    EXPECT_EQ(ch.OpenTcpSession("no such host!", "", 502, 0, 200), KVR_E_TCP_OPEN);
    EXPECT_EQ(ch.OpenTcpSession("127.0.0.1", "", 0, 0, 200), KVR_E_TCP_OPEN);
    EXPECT_EQ(ch.OpenTcpSession("127.0.0.1", "bad host", 1, 0, 200), KVR_E_TCP2_OPEN);
    // Nothing listens on port 1 of loopback.
    EXPECT_EQ(ch.OpenTcpSession("127.0.0.1", "", 1, 0, 200), KVR_E_TCP_OPEN);
}

}  // namespace
}  // namespace bgtest
