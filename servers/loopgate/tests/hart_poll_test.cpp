// The poll thread and the exchange against the simulated transmitter over a pseudo-terminal
// and HART-IP, and against hand-played answers on a pseudo-terminal of the test's own.
#include "platform/serial/tests/pty.h"
#include "servers/common/registry_helper.h"
#include "servers/loopgate/tests/sim_fixture.h"

using namespace lgtest;

namespace {

// A transmitter that speaks HART 7, which command 9 needs.
std::vector<std::string> YslDevice() {
    return {"--type", "ysl", "--ini", SharedFile("bsk2A0.ini"), "--revision", "7", "--no-hartip"};
}

DWORD RegistryStatus(LONG channelNumber) {
    CHLVString key;
    key.Format("Communication\\OrvikVessonic.loopgate\\%d", int(channelNumber));
    DWORD status = 0xFFFFFFFF;
    CRegistryHelper::GetDWORD(HKEY_CURRENT_USER, CSuiteSubkey(key), "Status", status);
    return status;
}

// A new pseudo-terminal at the number of one that is gone, up to 64 tries; nullptr when other
// programs took the number first.
std::unique_ptr<hv::serial::testing::Pty> TakeNumber(
    const std::string& path, std::vector<std::unique_ptr<hv::serial::testing::Pty>>& others) {
    while (others.size() < 64) {
        others.push_back(std::make_unique<hv::serial::testing::Pty>());
        if (others.back()->SlavePath() == path) {
            auto taken = std::move(others.back());
            others.pop_back();
            return taken;
        }
    }
    return nullptr;
}

}  // namespace

class PollTest : public ChannelTest {};

TEST_F(PollTest, CyclicItemsOfADeviceFoundByTheIdleScanGetChangingGoodValues) {
    Sim sim(YslDevice());
    ASSERT_TRUE(sim.Ready());
    CHartChannel* ch = SerialChannel(sim.Pty());
    ASSERT_EQ(last_start_, 0);
    // Command 9 needs HART 7: the channel learns the revision when the scan finds the device.
    ASSERT_TRUE(WaitUntil([&] { return ch->Setting(kValVersion) == 7; }));
    EXPECT_TRUE(WaitUntil([&] { return ch->KnownDevices().IsValid(0); }));
    CDevDef* level = Item(ch, "1.0.ysl.cmd3.1.2");
    CDevDef* current = Item(ch, "1.0.ysl.cmd48.0.0");
    CDevDef* cmd9 = Item(ch, "1.0.ysl.cmd9.0.2");
    ASSERT_TRUE(level && current && cmd9);
    double first = 0, later = 0;
    ASSERT_TRUE(WaitUntil([&] { return GoodValue(level, &first); }));
    EXPECT_TRUE(WaitUntil([&] { return GoodValue(current) && GoodValue(cmd9); }));
    EXPECT_TRUE(WaitUntil([&] { return GoodValue(level, &later) && later != first; }));
    EXPECT_TRUE(WaitUntil([] { return RegistryStatus(1) == 0; }));
    Shutdown();
}

// 32 characters in 24 bytes, six bits each, as the transmitter keeps its message: two
// bytes a register, the first in its low byte.
static std::vector<std::string> PackedWords(const std::string& text) {
    std::vector<BYTE> bytes;
    for (size_t i = 0; i + 4 <= text.size(); i += 4) {
        DWORD group = 0;
        for (size_t k = 0; k < 4; ++k) group = (group << 6) | (BYTE(text[i + k]) & 0x3F);
        bytes.insert(bytes.end(), {BYTE(group >> 16), BYTE(group >> 8), BYTE(group)});
    }
    std::vector<std::string> words;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        words.push_back(std::to_string(bytes[i] | (bytes[i + 1] << 8)));  // low byte first
    return words;
}

// A value longer than the ten registers of one window (the message of a transmitter without
// block reads) is read over the windows that follow, and so are items sharing those windows.
TEST_F(PollTest, AValueReachingPastItsRegisterWindowReadsWhole) {
    Sim sim({"--type", "ysl", "--ini", SharedFile("ysl2A0.ini"), "--no-hartip"});
    ASSERT_TRUE(sim.Ready());
    const std::string message = "TANK 1 RADAR ON THE NORTH ROOF 7";
    std::string set = "set hreg 7130";
    for (const std::string& w : PackedWords(message)) set += " " + w;
    ASSERT_EQ(sim.Command(set), "ok\n");
    CHartChannel* ch = SerialChannel(sim.Pty());
    ASSERT_TRUE(WaitUntil([&] { return ch->KnownDevices().IsValid(0); }));
    CDevDef* text = Item(ch, "1.0.ysl.db.7130");
    CDevDef* tag = Item(ch, "1.0.ysl.db.7143");
    CDevDef* damping = Item(ch, "1.0.ysl.db.5");
    ASSERT_TRUE(text && tag && damping);
    EXPECT_TRUE(WaitUntil([&] { return GoodValue(text) && GoodValue(tag) && GoodValue(damping); }))
        << "message " << text->GetQuality() << " tag " << tag->GetQuality() << " damping "
        << damping->GetQuality() << "\n"
        << sim.Command("history 40");
    CItemState s;
    text->GetState(s);
    ASSERT_EQ(s.vValue.vt, VT_BSTR);
    EXPECT_EQ(hv::FromUtf16(std::u16string_view(s.vValue.bstrVal, SysStringLen(s.vValue.bstrVal))),
              message);
    Shutdown();
}

TEST_F(PollTest, ASilentDeviceTurnsItsItemsBad) {
    Sim sim(YslDevice());
    ASSERT_TRUE(sim.Ready());
    CHartChannel* ch = SerialChannel(sim.Pty());
    CDevDef* level = Item(ch, "1.0.ysl.cmd3.1.2");
    ASSERT_TRUE(level);
    ASSERT_TRUE(WaitUntil([&] { return GoodValue(level); }));
    sim.Command("fault silent");
    EXPECT_TRUE(WaitUntil([&] { return level->GetQuality() == OPC_QUALITY_COMM_FAILURE; }));
    sim.Command("fault none");
    EXPECT_TRUE(WaitUntil([&] { return GoodValue(level); }, 60000));
    Shutdown();
}

// A device that was silent for a while (a few cycles, a slow interval, and the time the gdx
// status bar once kept CFAIL for) gets good values again within a few poll cycles.
void ExpectBackAfterSilence(ChannelTest& t, int silentMs) {
    Sim sim(YslDevice());
    ASSERT_TRUE(sim.Ready());
    CHartChannel* ch = t.SerialChannel(sim.Pty());
    // Command 9 needs HART 7, which the channel learns when the scan finds the device.
    ASSERT_TRUE(WaitUntil([&] { return ch->Setting(kValVersion) == 7; }));
    CDevDef* level = t.Item(ch, "1.0.ysl.cmd3.1.2");
    CDevDef* cmd9 = t.Item(ch, "1.0.ysl.cmd9.0.2");
    ASSERT_TRUE(level && cmd9);
    ASSERT_TRUE(
        WaitUntil([&] { return ChannelRig::GoodValue(level) && ChannelRig::GoodValue(cmd9); }));
    sim.Command("fault silent");
    EXPECT_TRUE(WaitUntil([&] { return level->GetQuality() == OPC_QUALITY_COMM_FAILURE; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(silentMs));
    sim.Command("clearhistory");
    sim.Command("fault none");
    EXPECT_TRUE(WaitUntil(
        [&] { return ChannelRig::GoodValue(level) && ChannelRig::GoodValue(cmd9); }, 30000))
        << "level " << level->GetQuality() << " cmd9 " << cmd9->GetQuality() << "\n"
        << sim.Command("history 40");
    t.Shutdown();
}

TEST_F(PollTest, ADeviceSilentForFiveSecondsComesBack) {
    ExpectBackAfterSilence(*this, 5000);
}
TEST_F(PollTest, ADeviceSilentForThirtySecondsComesBack) {
    ExpectBackAfterSilence(*this, 30000);
}
// The one long test: longer than the slow interval of a silent device (120 s at least).
TEST_F(PollTest, ADeviceSilentForTwoAndAHalfMinutesComesBack) {
    ExpectBackAfterSilence(*this, 150000);
}

// A holding register, read seldom, turns bad with the cyclic items of its silent device,
// not at its own next read, and is read again within seconds of the device's first answer,
// not after its own (long) poll interval.
TEST_F(PollTest, AHoldingRegisterBackFromSilenceIsReadAgainWithinSeconds) {
    Sim sim(YslDevice());
    ASSERT_TRUE(sim.Ready());
    CHartChannel* ch = SerialChannel(sim.Pty());
    CDevDef* damping = Item(ch, "1.0.ysl.db.5");
    CDevDef* level = Item(ch, "1.0.ysl.cmd3.1.2");
    ASSERT_TRUE(damping && level);
    ASSERT_TRUE(WaitUntil([&] { return GoodValue(damping) && GoodValue(level); }));
    sim.Command("fault silent");
    ASSERT_TRUE(WaitUntil([&] { return level->GetQuality() == OPC_QUALITY_COMM_FAILURE; }));
    EXPECT_TRUE(WaitUntil([&] { return damping->GetQuality() == OPC_QUALITY_COMM_FAILURE; }, 5000));
    sim.Command("fault none");
    EXPECT_TRUE(WaitUntil([&] { return GoodValue(damping); },
                          3 * CProtocolQueryList::kSilentProbeInterval + 10000))
        << "damping " << damping->GetQuality() << "\n"
        << sim.Command("history 20");
    Shutdown();
}

// The cable pulled and put back: the line's pseudo-terminal goes away and a new one comes at
// the same path.
TEST_F(PollTest, ADeviceWhoseCableWasPulledAndPutBackComesBack) {
    // The retry matters here, not its pause (which the lost-terminal test waits out).
    ::setenv("HV_TEST_REOPEN_PAUSE_MS", "200", 1);
    const std::string link = (hv::testing::Root() / "ttyHART").string();
    auto sim = std::make_unique<Sim>(YslDevice());
    ASSERT_TRUE(sim->Ready());
    ASSERT_EQ(::symlink(sim->Pty().c_str(), link.c_str()), 0);
    CHartChannel* ch = SerialChannel(link);
    ASSERT_TRUE(WaitUntil([&] { return ch->Setting(kValVersion) == 7; }));
    CDevDef* level = Item(ch, "1.0.ysl.cmd3.1.2");
    CDevDef* cmd9 = Item(ch, "1.0.ysl.cmd9.0.2");
    CDevDef* damping = Item(ch, "1.0.ysl.db.5");  // read seldom
    ASSERT_TRUE(level && cmd9 && damping);
    ASSERT_TRUE(
        WaitUntil([&] { return GoodValue(level) && GoodValue(cmd9) && GoodValue(damping); }));
    sim.reset();
    EXPECT_TRUE(WaitUntil([&] { return level->GetQuality() == OPC_QUALITY_COMM_FAILURE; }));
    EXPECT_TRUE(WaitUntil([&] { return damping->GetQuality() == OPC_QUALITY_COMM_FAILURE; }));
    sim = std::make_unique<Sim>(YslDevice());
    ASSERT_TRUE(sim->Ready());
    ASSERT_EQ(::unlink(link.c_str()), 0);
    ASSERT_EQ(::symlink(sim->Pty().c_str(), link.c_str()), 0);
    EXPECT_TRUE(WaitUntil([&] {
        return GoodValue(level) && GoodValue(cmd9) && GoodValue(damping);
    })) << "level "
        << level->GetQuality() << " cmd9 " << cmd9->GetQuality() << " damping "
        << damping->GetQuality() << "\n"
        << sim->Command("history 20");
    Shutdown();
}

// A line on a pseudo-terminal named by its number: once that terminal is gone, a new one of
// another program may get the number. The channel leaves it alone until it is started again.
TEST_F(PollTest, ALostPseudoTerminalsNumberTakenByAnotherTerminalIsNotOpened) {
    auto sim = std::make_unique<Sim>(YslDevice());
    ASSERT_TRUE(sim->Ready());
    const std::string path = sim->Pty();
    CHartChannel* ch = SerialChannel(path);
    CDevDef* level = Item(ch, "1.0.ysl.cmd3.1.2");
    ASSERT_TRUE(level);
    ASSERT_TRUE(WaitUntil([&] { return GoodValue(level); }));
    sim.reset();
    ASSERT_TRUE(WaitUntil([&] { return ch->IsDeviceOpen() == FALSE; }));
    std::vector<std::unique_ptr<hv::serial::testing::Pty>> others;
    auto taken = TakeNumber(path, others);
    if (!taken) GTEST_SKIP() << "another program took " << path;
    // Past the channel's pause before it opens a lost line again.
    EXPECT_FALSE(WaitUntil([&] { return ch->IsDeviceOpen() != FALSE; },
                           long(CHartChannel::kReopenPause) + 5000));
    ASSERT_EQ(ch->BeginSettingsEdit(), 0);
    EXPECT_EQ(ch->ApplySettings(), 0);
    ch->EndSettingsEdit();
    EXPECT_TRUE(WaitUntil([&] { return ch->IsDeviceOpen() != FALSE; }));
    Shutdown();
}

// A terminal another program holds when the channel starts stays the channel's: it opens once
// it is free. Once it is gone, the terminal that gets its number is another program's, and
// the retries leave it alone until the channel is started again.
TEST_F(PollTest, ATerminalInUseAtTheStartIsOpenedOnceFreeAndItsNumberNeverAfterItWent) {
    ::setenv("HV_TEST_REOPEN_PAUSE_MS", "100", 1);
    wait_open_ = false;
    auto open = [](CHartChannel* ch) { return [ch] { return ch->IsDeviceOpen() != FALSE; }; };
    {
        hv::serial::testing::Pty pty;
        auto holder = std::make_unique<hv::serial::Port>();
        ASSERT_EQ(holder->Open(pty.SlavePath()), 0u);
        CHartChannel* ch = SerialChannel(pty.SlavePath(), 0);
        ASSERT_EQ(last_start_, 0);
        ASSERT_TRUE(WaitUntil([&] { return ch->GetChannelStatus() == KVR_E_COMM_OPEN; }));
        EXPECT_FALSE(WaitUntil(open(ch), 500));
        holder.reset();
        EXPECT_TRUE(WaitUntil(open(ch)));
    }
    std::string path;
    CHartChannel* ch = nullptr;
    {
        hv::serial::testing::Pty pty;
        hv::serial::Port holder;
        ASSERT_EQ(holder.Open(pty.SlavePath()), 0u);
        path = pty.SlavePath();
        ch = SerialChannel(path, 1);
        ASSERT_EQ(last_start_, 0);
        ASSERT_TRUE(WaitUntil([&] { return ch->GetChannelStatus() == KVR_E_COMM_OPEN; }));
    }
    std::vector<std::unique_ptr<hv::serial::testing::Pty>> others;
    auto taken = TakeNumber(path, others);
    if (!taken) GTEST_SKIP() << "another program took " << path;
    // Many retries pass.
    EXPECT_FALSE(WaitUntil(open(ch), 3000));
    ASSERT_EQ(ch->BeginSettingsEdit(), 0);
    EXPECT_EQ(ch->ApplySettings(), 0);
    ch->EndSettingsEdit();
    EXPECT_TRUE(WaitUntil(open(ch)));
    Shutdown();
}

TEST_F(PollTest, HartIpChannelPollsThroughTheGateway) {
    for (LONG transport : {0L, 1L}) {
        SCOPED_TRACE(transport);
        Sim sim({"--type", "ysl", "--ini", SharedFile("bsk2A0.ini"), "--no-pty"});
        ASSERT_TRUE(sim.Ready());
        CHartChannel* ch =
            HartIpChannel(transport == 0 ? sim.TcpPort() : sim.UdpPort(), transport, transport);
        ASSERT_EQ(last_start_, 0);
        CHLVString id;
        id.Format("%d.0.ysl.cmd3.1.2", int(transport + 1));
        CDevDef* level = Item(ch, static_cast<const char*>(id));
        ASSERT_TRUE(level);
        EXPECT_TRUE(WaitUntil([&] { return GoodValue(level); }));
        Shutdown();
        app_ = std::make_unique<TestApp>();
    }
}

// The gateway goes away and comes back at the same port, as after a restart: it knows the
// old session no more. Over TCP as over UDP the channel's status tells that the session is
// not open, a new session is initiated, and the items are good again soon after the return.
TEST_F(PollTest, AHartIpGatewayThatRestartedServesANewSession) {
    for (LONG transport : {0L, 1L}) {
        SCOPED_TRACE(transport);
        // A restarted gateway that says nothing of the old session.
        auto gateway = [&](int tcp, int udp) {
            return std::make_unique<Sim>(std::vector<std::string>{
                "--type", "ysl", "--ini", SharedFile("bsk2A0.ini"), "--no-pty", "--tcp",
                std::to_string(tcp), "--udp", std::to_string(udp), "--silent-without-session"});
        };
        auto sim = gateway(0, 0);
        ASSERT_TRUE(sim->Ready());
        const int tcp = sim->TcpPort(), udp = sim->UdpPort();
        CHartChannel* ch = HartIpChannel(transport == 0 ? tcp : udp, transport, transport);
        CHLVString id;
        id.Format("%d.0.ysl.cmd3.1.2", int(transport + 1));
        CDevDef* level = Item(ch, static_cast<const char*>(id));
        ASSERT_TRUE(level);
        ASSERT_TRUE(WaitUntil([&] { return GoodValue(level); }));
        sim.reset();
        EXPECT_TRUE(WaitUntil([&] { return level->GetQuality() == OPC_QUALITY_COMM_FAILURE; }));
        const LONG away = transport == 0 ? KVR_STATUS_PRIMARY_IN_USE : KVR_E_HARTIP_OPEN;
        EXPECT_TRUE(WaitUntil([&] { return ch->GetRegistryStatus() == away; }))
            << std::hex << ch->GetRegistryStatus();
        sim = gateway(tcp, udp);
        ASSERT_TRUE(sim->Ready());
        EXPECT_TRUE(WaitUntil([&] { return GoodValue(level); }))
            << "quality " << level->GetQuality() << " status " << std::hex
            << ch->GetRegistryStatus();
        EXPECT_TRUE(WaitUntil([&] { return ch->GetRegistryStatus() == 0; }))
            << std::hex << ch->GetRegistryStatus();
        Shutdown();
        app_ = std::make_unique<TestApp>();
    }
}

// ---- the answer read and the exchange, on a line the test plays ----

class ExchangeTest : public ChannelTest {
protected:
    CHartChannel* Channel() {
        return MakeChannel(0, [&](CHartChannel& ch) {
            SetText(ch, "CommDevice", line_.Path());
            SetLong(ch, "Baudrate", 19200);
            SetBool(ch, "ScanShortAddress", false);
            SetLong(ch, "NumRetry", 1);
            SetBool(ch, "Enabled", true);
        });
    }
    // A command 3 query to a device whose long address is known.
    std::unique_ptr<CHartQuery> Cmd3Query(CHartChannel* ch) {
        auto q = std::make_unique<CHartQuery>(5, ch->QueryEnv());
        q->BuildTableCommand(3, nullptr, 0x0A1B2C, 38, 81, 5);
        q->SetMaxTries(1);
        return q;
    }
    PtyLine line_;
};

TEST_F(ExchangeTest, AnswerBytesCountFromTheDelimiter) {
    CHartChannel* ch = Channel();
    ASSERT_EQ(last_start_, 0);
    auto q = Cmd3Query(ch);
    struct Case {
        std::vector<BYTE> bytes;
        DWORD received;
    };
    const std::vector<BYTE> frame = {0x86, 0x26, 0x51, 0x0A, 0x1B, 0x2C, 0x03,
                                     0x04, 0,    0,    1,    2,    0x00};
    std::vector<BYTE> preambled = {0xFF, 0xFF, 0xFF};
    preambled.insert(preambled.end(), frame.begin(), frame.end());
    // Eleven noise bytes and no preamble: the eleventh is the delimiter and the header is read
    // over its place.
    std::vector<BYTE> noisy(10, 0x00);
    noisy.insert(noisy.end(), frame.begin(), frame.end());
    const Case cases[] = {{preambled, 1 + 7 + 5}, {noisy, 7 + 5}};
    for (const Case& c : cases) {
        line_.Send(c.bytes);
        DWORD status = 99, tick = 0;
        EXPECT_EQ(ch->ReadSerialAnswer(q.get(), &status, &tick), c.received);
        EXPECT_EQ(status, 0u);
    }
    DWORD status = 0, tick = 0;
    EXPECT_EQ(ch->ReadSerialAnswer(q.get(), &status, &tick), 0u);  // a quiet line
    EXPECT_EQ(status, COMM_STATUS_TIMEOUT);
}

TEST_F(ExchangeTest, NothingGoesOutToADeviceWhoseLongAddressIsUnknown) {
    CHartChannel* ch = Channel();
    CHartQuery q(5, ch->QueryEnv());
    ASSERT_TRUE(q.BuildTableCommand(13, nullptr, 0, 0, 0, 5));
    EXPECT_FALSE(q.IsAddressKnown());
    EXPECT_EQ(ch->DoQuery(&q, ch->GetStopEvent(), nullptr), kHartResultNoIdentity);
    EXPECT_EQ(q.GetTransportResult(), kHartResultNoIdentity);
    EXPECT_TRUE(line_.Collect(300).empty());
}

TEST_F(ExchangeTest, ALineThatNeverStopsSendingEndsTheExchange) {
    // Noise holds back the request only for the line wait's bound; an endless stream of
    // preambles is no answer.
    CHartChannel* ch = Channel();
    for (BYTE fill : {BYTE(0x5A), BYTE(0xFF)}) {
        SCOPED_TRACE(int(fill));
        auto q = Cmd3Query(ch);
        std::atomic<bool> done{false};
        std::thread line([&] {
            while (!done) {
                line_.Send(std::vector<BYTE>(16, fill));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        std::atomic<bool> returned{false};
        std::thread poll([&] {
            ch->DoQuery(q.get(), ch->GetStopEvent(), nullptr);
            returned = true;
        });
        const bool ended = WaitUntil([&] { return returned.load(); }, 60000);
        done = true;
        line.join();
        if (!ended) SetEvent(ch->GetStopEvent());
        poll.join();
        EXPECT_TRUE(ended);
        EXPECT_NE(q->GetStatus(TRUE), 0);
    }
}

TEST_F(PollTest, HartIpAnswersFollowMessagesOfTheSameSequenceNumber) {
    Sim sim({"--type", "ysl", "--ini", SharedFile("bsk2A0.ini"), "--no-pty"});
    ASSERT_TRUE(sim.Ready());
    sim.Command("fault sameseq");
    CHartChannel* ch = HartIpChannel(sim.TcpPort(), 0);
    ASSERT_EQ(last_start_, 0);
    CDevDef* level = Item(ch, "1.0.ysl.cmd3.1.2");
    ASSERT_TRUE(level);
    EXPECT_TRUE(WaitUntil([&] { return GoodValue(level); }));
    Shutdown();
}

TEST_F(PollTest, AHartIpExchangeWithoutAnswerEndsAfterItWasSent) {
    Sim sim({"--type", "ysl", "--ini", SharedFile("bsk2A0.ini"), "--no-pty"});
    ASSERT_TRUE(sim.Ready());
    CHartChannel* ch = HartIpChannel(sim.TcpPort(), 0);
    ASSERT_TRUE(ch && ch->IsHartIpOpen());
    sim.Command("fault silent");
    ch->HartIpClient().SetSocketTimeout(300);
    CHartQuery q(5, ch->QueryEnv());
    ASSERT_TRUE(q.BuildTableCommand(13, nullptr, 0x0A1B2C, 38, 81, 5));
    q.SetMaxTries(1);
    ch->DoQuery(&q, ch->GetStopEvent(), nullptr);
    EXPECT_NE(q.GetStatus(TRUE), 0);
    // The exchange took the whole wait for the answer, and its log says so.
    const CCommLogRecord& r = q.GetLogRecord();
    EXPECT_GE(LONG(r.m_endTick - r.m_sendTick), 200);
    Shutdown();
}

// The communication log of an exchange holds every byte that went out: the preambles on a
// serial line, then the whole frame the simulator took, its checksum last.
TEST_F(PollTest, TheLogOfAnExchangeHoldsEveryByteSent) {
    for (const bool ethernet : {false, true}) {
        SCOPED_TRACE(ethernet ? "HART-IP" : "serial");
        Sim sim(ethernet ? std::vector<std::string>{"--type", "ysl", "--ini",
                                                    SharedFile("bsk2A0.ini"), "--no-pty"}
                         : YslDevice());
        ASSERT_TRUE(sim.Ready());
        std::istringstream status(sim.Command("status"));
        std::string word;
        unsigned mfr = 0, code = 0, id = 0;
        while (status >> word) {
            if (word == "mfr") status >> mfr;
            if (word == "code") status >> code;
            if (word == "id") status >> std::hex >> id >> std::dec;
        }
        ASSERT_NE(id, 0u);
        CHartChannel* ch = ethernet ? HartIpChannel(sim.TcpPort(), 0) : SerialChannel(sim.Pty());
        ASSERT_TRUE(ch);
        CHartQuery q(5, ch->QueryEnv());
        ASSERT_TRUE(q.BuildTableCommand(13, nullptr, id, LONG(mfr), LONG(code), 5));
        q.SetMaxTries(1);
        sim.Command("clearhistory");
        ch->DoQuery(&q, ch->GetStopEvent(), nullptr);
        ASSERT_EQ(q.GetStatus(TRUE), 0);
        EXPECT_NE(("\n" + sim.Command("history 50")).find("\n13\n"), std::string::npos);

        const CCommLogRecord& r = q.GetLogRecord();
        const std::vector<BYTE> logged(r.m_pRequest, r.m_pRequest + r.m_requestLength);
        const size_t preambles = ethernet ? 0 : 5;
        // Delimiter, five address bytes, command, byte count, checksum.
        ASSERT_EQ(logged.size(), preambles + 9);
        for (size_t k = 0; k < preambles; ++k) EXPECT_EQ(logged[k], 0xFF);
        EXPECT_EQ(logged[preambles], 0x82);
        EXPECT_EQ(logged[preambles + 6], 13);
        BYTE sum = 0;
        for (size_t k = preambles; k + 1 < logged.size(); ++k) sum ^= logged[k];
        EXPECT_EQ(logged.back(), sum);
        Shutdown();
        app_ = std::make_unique<TestApp>();
    }
}

// Over HART-IP a register item may be the first a client asks of a device not yet identified:
// the poll thread identifies the device while it holds the one-shot lock and reads the
// register. Once the device no longer answers, the register item turns bad with the cyclic
// items, never keeping its value as good.
TEST_F(PollTest, AHartIpRegisterAskedFirstIsReadAndTurnsBadWithTheDevice) {
    Sim sim({"--type", "ysl", "--ini", SharedFile("bsk2A0.ini"), "--no-pty"});
    ASSERT_TRUE(sim.Ready());
    sim.Command("set hreg 5 10");
    CHartChannel* ch = HartIpChannel(sim.TcpPort(), 0);
    ASSERT_EQ(last_start_, 0);
    CDevDef* damping = Item(ch, "1.0.ysl.db.5");
    ASSERT_TRUE(damping);
    double value = 0;
    ASSERT_TRUE(WaitUntil([&] { return GoodValue(damping, &value); }, 40000))
        << sim.Command("history 20");
    EXPECT_EQ(value, 10);
    CDevDef* level = Item(ch, "1.0.ysl.cmd3.1.2");
    ASSERT_TRUE(level);
    ASSERT_TRUE(WaitUntil([&] { return GoodValue(level); }));
    sim.Command("fault silent");
    EXPECT_TRUE(WaitUntil([&] { return level->GetQuality() == OPC_QUALITY_COMM_FAILURE; }, 60000));
    EXPECT_TRUE(WaitUntil([&] { return damping->GetQuality() == OPC_QUALITY_COMM_FAILURE; }))
        << damping->GetQuality();
    Shutdown();
}

// A register read that the device leaves unanswered is never served as a value of good
// quality, though the device answers its identification.
TEST_F(PollTest, AnUnansweredHartIpRegisterReadIsBadNotAGoodZero) {
    Sim sim({"--type", "ysl", "--ini", SharedFile("bsk2A0.ini"), "--no-pty"});
    ASSERT_TRUE(sim.Ready());
    sim.Command("set hreg 5 10");
    sim.Command("fault silent cmd 133");
    CHartChannel* ch = HartIpChannel(sim.TcpPort(), 0);
    ASSERT_EQ(last_start_, 0);
    CDevDef* damping = Item(ch, "1.0.ysl.db.5");
    ASSERT_TRUE(damping);
    bool servedGood = false;
    EXPECT_TRUE(WaitUntil(
        [&] {
            servedGood |= GoodValue(damping);
            return damping->GetQuality() == OPC_QUALITY_COMM_FAILURE;
        },
        60000))
        << damping->GetQuality() << "\n"
        << sim.Command("history 20");
    EXPECT_FALSE(servedGood);
    Shutdown();
}

// Another device put in at the same address (another type): the first device's items turn
// bad and never show the new device's values; the new device is identified and its own items
// are served.
TEST_F(PollTest, ADeviceSwappedAtItsAddressIsIdentifiedAnew) {
    ::setenv("HV_TEST_REOPEN_PAUSE_MS", "200", 1);
    const std::string link = (hv::testing::Root() / "ttyHART").string();
    auto sim = std::make_unique<Sim>(YslDevice());
    ASSERT_TRUE(sim->Ready());
    sim->Command("set hreg 5 10");
    ASSERT_EQ(::symlink(sim->Pty().c_str(), link.c_str()), 0);
    CHartChannel* ch = SerialChannel(link);
    CDevDef* damping = Item(ch, "1.0.ysl.db.5");
    ASSERT_TRUE(damping);
    double value = 0;
    ASSERT_TRUE(WaitUntil([&] { return GoodValue(damping, &value) && value == 10; }));
    sim.reset();
    sim = std::make_unique<Sim>(std::vector<std::string>{"--type", "vrn", "--ini",
                                                         SharedFile("vrn2A0.ini"), "--no-hartip"});
    ASSERT_TRUE(sim->Ready());
    sim->Command("set hreg 5 77");
    sim->Command("setvalue hreg Sip-TankHeight 12345.5");
    ASSERT_EQ(::unlink(link.c_str()), 0);
    ASSERT_EQ(::symlink(sim->Pty().c_str(), link.c_str()), 0);
    bool foreign = false;
    EXPECT_TRUE(WaitUntil(
        [&] {
            double v = 0;
            foreign |= GoodValue(damping, &v) && v == 77;
            return damping->GetQuality() != OPC_QUALITY_GOOD;
        },
        60000))
        << damping->GetQuality();
    // The pseudo-terminal of the test's line changed with the device; a real line stays open.
    ASSERT_TRUE(WaitUntil([&] { return ch->IsDeviceOpen() != FALSE; }));
    CDevDef* vorn = Item(ch, "1.0.vrn.db.8");
    ASSERT_TRUE(vorn);
    EXPECT_TRUE(WaitUntil([&] { return GoodValue(vorn, &value) && value == 12345.5; }, 60000))
        << vorn->GetQuality() << " " << value << " " << vorn->GetVarType() << "\n"
        << sim->Command("value hreg Sip-TankHeight") << sim->Command("history 8");
    // The first device's item stays bad while the other device answers at its address.
    for (int i = 0; i < 20; ++i) {
        double v = 0;
        foreign |= GoodValue(damping, &v) && v == 77;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(foreign) << "the first device's item showed the other device's value";
    Shutdown();
}
