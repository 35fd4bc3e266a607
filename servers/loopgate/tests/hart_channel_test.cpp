// The HART channel's properties, its channel-file record, and how it starts and refuses to.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "servers/common/archive.h"
#include "servers/loopgate/tests/sim_fixture.h"

using namespace lgtest;

class HartChannelTest : public ChannelTest {};

namespace {

// A gateway that takes connections (the kernel does) and never answers.
struct SilentGateway {
    // Port 0 in the bind lets the kernel pick a free port, and getsockname reads back which. If a
    // step fails, port stays 0, which the tests check before they go on. Connections complete
    // without an accept as long as the backlog has room.
    SilentGateway() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::listen(listener, 4) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port = ntohs(a.sin_port);
    }
    ~SilentGateway() { ::close(listener); }
    int listener = -1;
    int port = 0;
};

}  // namespace

TEST_F(HartChannelTest, OnlyTheFirstChannelStartsEnabled) {
    CHartChannel first, second;
    first.InitChannel(0);
    second.InitChannel(1);
    EXPECT_TRUE(first.IsEnabled());
    EXPECT_FALSE(second.IsEnabled());
    // The index counts from 0 and the names from 1, so index 1 gives COM2 and loopgate.2.
    EXPECT_EQ(std::string(second.GetCommDevice()), "COM2");
    EXPECT_EQ(std::string(second.GetInstanceName()), "loopgate.2");
    fwrig::ExpectListedPropertiesRead(first);
}

TEST_F(HartChannelTest, PropertiesOutsideTheirRangeOrTypeAreRefusedAndLeaveThePendingValue) {
    CHartChannel ch;
    ch.InitChannel(0);
    ASSERT_EQ(ch.BeginSettingsEdit(), 0);
    struct Case {
        const char* name;
        LONG value;
        LONG expected;
    };
    // Databits has 8 as its one value, since 7 is below and 9 above the range. Enabled exists but
    // is set here as a number, and the wrong type is reported like an unknown name. numretry is
    // accepted in lower case, so the spelling's case does not matter.
    const Case cases[] = {
        {"Databits", 7, KVR_E_PROPERTY_BELOW},          {"Databits", 9, KVR_E_PROPERTY_ABOVE},
        {"PreamblesWhenSend", 4, KVR_E_PROPERTY_BELOW}, {"Version", 8, KVR_E_PROPERTY_ABOVE},
        {"Baudrate", 50001, KVR_E_PROPERTY_ABOVE},      {"Enabled", 1, KVR_E_PROPERTY_UNKNOWN},
        {"NoSuchProperty", 1, KVR_E_PROPERTY_UNKNOWN},  {"numretry", 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetLong(ch, c.name, c.value), c.expected);
    }
    EXPECT_EQ(SetText(ch, "AvailableCommDevices", "COM1"), KVR_E_PROPERTY_UNKNOWN);
    const ChannelSettings pending = ch.GetPendingSettings();
    EXPECT_EQ(pending.nValues[kValDatabits], 8);
    EXPECT_EQ(pending.nValues[kValPreamblesWhenSend], 5);
    EXPECT_EQ(pending.nValues[kValVersion], 5);
    EXPECT_EQ(pending.nValues[kValBaudrate], 1200);
    EXPECT_EQ(pending.nValues[kValNumRetry], 100);
    // The current value is what a client reads until the settings are applied.
    VARIANT v;
    VariantInit(&v);
    // ApplySettings has not run, so the accepted 100 is still pending and the 3 from before is
    // read.
    ASSERT_EQ(ch.GetChannelProperty("NUMRETRY", &v), 0);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 3);
    EXPECT_EQ(ch.GetChannelProperty("nothing", &v), 1);
    ch.EndSettingsEdit();
}

TEST_F(HartChannelTest, ChannelFileRecordLoadsOldVersionsAndStoresVersionSeven) {
    // A version-1 record: the eleven fields of the first version only, modem type 3.
    CMemArchiveStream old;
    {
        // The scope ends the archive before the stream is rewound, so whatever it still holds has
        // reached the stream. The numbers are LONG because the operator picks the stored form by
        // type.
        CArchive ar(&old, CArchive::store);
        ar << LONG(1) << CHLVString("loopgate.1") << CHLVString("tank farm")
           << CHLVString("/dev/ttyUSB0");
        const LONG values[] = {9600, 8, 1, 0, 1500, 250, 4, 2, 3, 1, 1};
        for (LONG v : values) ar << v;
    }
    CHartChannel ch;
    ch.InitChannel(0);
    old.SeekToBegin();
    {
        CArchive ar(&old, CArchive::load);
        ch.Serialize(ar);
    }
    EXPECT_EQ(ch.GetLoadedRecordVersion(), 1);
    EXPECT_EQ(ch.Setting(kValModemType), 0);
    EXPECT_EQ(ch.Setting(kValHandShaking), 1);
    EXPECT_EQ(ch.Setting(kValBaudrate), 9600);
    EXPECT_EQ(ch.Setting(kValPreamblesWhenSend), 5);  // not in version 1: the default
    EXPECT_EQ(std::string(ch.SettingText(kTextChannelInfo)), "tank farm");

    CMemArchiveStream stored;
    {
        // Storing writes version 7 whatever version was loaded, so fields the old record lacked go
        // out with their defaults and have to come back the same.
        CArchive ar(&stored, CArchive::store);
        ch.Serialize(ar);
    }
    CHartChannel copy;
    copy.InitChannel(0);
    stored.SeekToBegin();
    {
        CArchive ar(&stored, CArchive::load);
        copy.Serialize(ar);
    }
    EXPECT_EQ(copy.GetLoadedRecordVersion(), 7);
    for (int i = kValBaudrate; i <= kValSilentInBackupMode; ++i)
        EXPECT_EQ(copy.Setting(i), ch.Setting(i)) << i;
    EXPECT_EQ(std::string(copy.SettingText(kTextCommDevice)), "/dev/ttyUSB0");
    EXPECT_EQ(std::string(copy.SettingText(kTextIPAddress)),
              std::string(ch.SettingText(kTextIPAddress)));
}

TEST_F(HartChannelTest, ACutRecordEndsTheLoadWithTheArchiveException) {
    CMemArchiveStream cut;
    {
        CArchive ar(&cut, CArchive::store);
        // Version 7 announces the full record, but the data ends after the first number. Serialize
        // therefore runs out of input in the middle of its fields.
        ar << LONG(7) << CHLVString("loopgate.1") << CHLVString("") << CHLVString("COM1")
           << LONG(1200);
    }
    CHartChannel ch;
    ch.InitChannel(0);
    cut.SeekToBegin();
    CArchive ar(&cut, CArchive::load);
    EXPECT_ANY_THROW(ch.Serialize(ar));
    EXPECT_EQ(ch.Setting(kValBaudrate), 1200);
}

TEST_F(HartChannelTest, StartRefusesWhatIsNoSerialLineAndAnIncompleteGateway) {
    const std::string file = (hv::testing::Root() / "not-a-port").string();
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // cases run. A regular file or a folder can be opened as such; the refusal has to come from
    // its not being a serial line.
    std::ofstream(file) << "x";
    struct Case {
        const char* what;
        std::function<void(CHartChannel&)> settings;
        HRESULT expected;
    };
    const Case cases[] = {
        {"regular file", [&](CHartChannel& ch) { SetText(ch, "CommDevice", file); },
         KVR_E_COMM_OPEN},
        {"folder",
         [&](CHartChannel& ch) { SetText(ch, "CommDevice", hv::testing::Root().string()); },
         KVR_E_COMM_OPEN},
        {"relative name", [&](CHartChannel& ch) { SetText(ch, "CommDevice", "ttyS0"); },
         KVR_E_COMM_OPEN},
        {"empty gateway",
         [&](CHartChannel& ch) {
             SetBool(ch, "Ethernet", true);
             SetText(ch, "IPAddress", "  ");
         },
         KVR_E_HARTIP_OPEN},
        {"port 0",
         [&](CHartChannel& ch) {
             SetBool(ch, "Ethernet", true);
             SetText(ch, "IPAddress", "127.0.0.1");
             SetLong(ch, "Port", 0);
         },
         KVR_E_HARTIP_OPEN},
        {"blank inside the host",
         [&](CHartChannel& ch) {
             SetBool(ch, "Ethernet", true);
             SetText(ch, "IPAddress", "127.0.0.1 -x");
         },
         KVR_E_HARTIP_OPEN},
    };
    LONG slot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Enabled is set after the case's own settings, because a disabled channel would have
        // nothing to open. A slot per case keeps a refused channel out of the next one's way.
        CHartChannel* ch = MakeChannel(slot++, [&](CHartChannel& channel) {
            c.settings(channel);
            SetBool(channel, "Enabled", true);
        });
        // The refused settings give way to the previous ones again (disabled).
        EXPECT_EQ(last_start_, c.expected);
        EXPECT_FALSE(ch->IsStarted());
        EXPECT_EQ(ch->GetRunningThreads(), 0);
    }
}

TEST_F(HartChannelTest, DisablingARunningChannelStopsItsThread) {
    PtyLine line;
    CHartChannel* ch = SerialChannel(line.Path());
    ASSERT_EQ(last_start_, 0);
    EXPECT_TRUE(ch->IsStarted());
    EXPECT_TRUE(WaitUntil([&] { return ch->GetRunningThreads() >= 1; }));
    ASSERT_EQ(ch->BeginSettingsEdit(), 0);
    SetBool(*ch, "Enabled", false);
    EXPECT_EQ(ch->ApplySettings(), 0);
    ch->EndSettingsEdit();
    // IsStarted must be false as soon as ApplySettings is back, but the thread count is waited
    // for, since the thread may take a moment longer to leave.
    EXPECT_FALSE(ch->IsStarted());
    EXPECT_EQ(ch->GetChannelStatus(), KVR_E_CHANNEL_DISABLED);
    EXPECT_TRUE(WaitUntil([&] { return ch->GetRunningThreads() == 0; }));
}

TEST_F(HartChannelTest, LineTimeoutsFollowTheBaudRateAndTheFifo) {
    PtyLine line;
    CHartChannel* ch = MakeChannel(0, [&](CHartChannel& c) {
        SetText(c, "CommDevice", line.Path());
        SetBool(c, "ScanShortAddress", false);
        SetBool(c, "Enabled", true);
    });
    ASSERT_EQ(last_start_, 0);
    struct Case {
        LONG baud, fifo;
        DWORD interval, perByte;
    };
    // Fast lines keep a bound of a millisecond: 0 would mean no interval and no per-byte time.
    for (const Case& c : {Case{1200, 1, 300, 9}, Case{1200, 0, 32, 9}, Case{38400, 0, 1, 1},
                          Case{115200, 0, 1, 1}}) {
        // A HART byte is 11 bits on the line (start, eight data, parity, stop), about 9.2 ms at
        // 1200 baud, which fits the 9. At 38400 baud it is below 0.3 ms and is held at 1. The FIFO
        // changes the interval alone, from 32 to 300 ms at 1200 baud, and leaves the time per byte
        // as it is.
        ch->m_nFifoEnabled = c.fifo;
        ASSERT_EQ(ch->SetTimeoutsForBaudrate(c.baud), 0);
        const COMMTIMEOUTS t = ch->GetCommDeviceObject().GetTimeoutCopy();
        EXPECT_EQ(t.ReadIntervalTimeout, c.interval) << c.baud << " fifo " << c.fifo;
        EXPECT_EQ(t.ReadTotalTimeoutMultiplier, c.perByte) << c.baud;
        EXPECT_EQ(t.WriteTotalTimeoutMultiplier, c.perByte) << c.baud;
        EXPECT_EQ(t.ReadTotalTimeoutConstant, 1000u);
    }
    EXPECT_EQ(ch->SetTimeoutsForBaudrate(0), LONG(ERROR_INVALID_PARAMETER));
}

TEST_F(HartChannelTest, AcknowledgeSpansComeFromTheServerIniInMinutes) {
    const std::string ini = (hv::testing::Root() / "loopgate.ini").string();
    std::ofstream(ini) << "[STATISTICS]\nHartAckTimeSpan=2\n";
    // The application reads its settings from the INI beside the program; the test gives it
    // the path directly.
    app_->ReadServerSettings(ini.c_str());
    PtyLine line;
    CHartChannel* ch = SerialChannel(line.Path());
    // 2 minutes are 120 s. The INI names no reset span, so that one is 5 minutes, 300 s.
    EXPECT_DOUBLE_EQ(ch->AckStatistics().GetAckSpan(), 120.0);
    EXPECT_DOUBLE_EQ(ch->AckStatistics().GetResetSpan(), 300.0);
}

TEST_F(HartChannelTest, ASilentGatewayHoldsNeitherTheStartNorTheStop) {
    SilentGateway gw;
    ASSERT_GT(gw.port, 0);
    wait_open_ = false;
    std::atomic<bool> applied{false};
    CHartChannel* ch = nullptr;
    // The channel is made on a second thread so that a start that blocks can be timed from here;
    // applied is atomic because this thread polls it meanwhile. wait_open_ is off, since
    // MakeChannel would otherwise wait for a device that never opens.
    std::thread start([&] {
        ch = HartIpChannel(gw.port, 0);
        applied = true;
    });
    // Well below the session initiate's 30 s wait for an answer.
    const bool returned = WaitUntil([&] { return applied.load(); }, 20000);
    // The join comes before the next assertion that can leave the test, because destroying a
    // joinable std::thread ends the process. It also orders the write of ch before the reads
    // below.
    start.join();
    ASSERT_TRUE(returned);
    EXPECT_EQ(last_start_, 0);
    ASSERT_TRUE(ch);
    EXPECT_FALSE(ch->IsDeviceOpen());
    // The poll thread asks for a session with the inactivity time of 600000 ms.
    pollfd p{gw.listener, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 20000), 1);
    const int conn = ::accept(gw.listener, nullptr, nullptr);
    BYTE initiate[13] = {};
    size_t got = 0;
    // TCP may hand over the 13 bytes in pieces, so they are collected until complete, until the
    // connection ends or until 20 s pass without data. Eight are the HART-IP header, with the
    // message id at byte 2. The body is the master type and then the inactivity time, high byte
    // first: 00 09 27 C0 is 600000.
    for (pollfd c{conn, POLLIN, 0}; got < sizeof initiate && ::poll(&c, 1, 20000) == 1;) {
        const ssize_t n = ::recv(conn, initiate + got, sizeof initiate - got, 0);
        if (n <= 0) break;
        got += size_t(n);
    }
    ASSERT_EQ(got, sizeof initiate);
    EXPECT_EQ(initiate[2], kHartIpIdSessionInitiate);
    EXPECT_EQ(DWORD(initiate[9] << 24 | initiate[10] << 16 | initiate[11] << 8 | initiate[12]),
              600000u);
    // While it waits for the answer, stopping the channel ends that wait.
    ch->CloseChannel();
    // The count must be 0 as soon as CloseChannel is back, so there is no waiting here.
    EXPECT_EQ(ch->GetRunningThreads(), 0);
    ::close(conn);
}

// The line is lost in the very exchange during which the channel is turned to HART-IP: while
// the channel then opens its gateway session, its status names no serial port, and the session
// is not closed for the old line's loss.
TEST_F(HartChannelTest, ALineLostAsTheChannelTurnsToHartIpIsNoFaultOfTheGatewayOpen) {
    SilentGateway gw;
    ASSERT_GT(gw.port, 0);
    auto line = std::make_unique<PtyLine>();
    CHartChannel* ch = MakeChannel(0, [&](CHartChannel& c) {
        SetText(c, "CommDevice", line->Path());
        SetLong(c, "Baudrate", 19200);
        SetLong(c, "ResponseTimeOut", 10000);  // the scan's request waits long for its answer
        SetBool(c, "Enabled", true);
    });
    ASSERT_EQ(last_start_, 0);
    ASSERT_FALSE(line->Receive(1).empty());  // the scan's request: its answer is awaited now
    ASSERT_EQ(ch->BeginSettingsEdit(), 0);
    SetBool(*ch, "Ethernet", true);
    SetText(*ch, "IPAddress", "127.0.0.1");
    SetLong(*ch, "Port", gw.port);
    SetLong(*ch, "Transport", 0);
    ASSERT_EQ(ch->ApplySettings(), 0);
    ch->EndSettingsEdit();
    // The line goes away after the new settings are applied, while the serial request may still
    // wait up to 10 s for its answer. Dropped before ApplySettings, it would be an ordinary line
    // loss and not the overlap tested here.
    line.reset();

    bool serialError = false;
    const auto status = [&] {
        serialError = serialError || ch->GetChannelStatus() == KVR_E_COMM_OPEN;
    };
    pollfd p{gw.listener, POLLIN, 0};
    // Up to 2000 waits of 10 ms, 20 s together, with a look at the status after each one that
    // brings no connection. The flag stays set once a serial error is seen, so a brief one is not
    // lost to a later good status.
    for (int k = 0; k < 2000 && ::poll(&p, 1, 10) == 0; ++k) status();
    ASSERT_TRUE(p.revents & POLLIN) << "the channel asked the gateway for no session";
    const int conn = ::accept(gw.listener, nullptr, nullptr);
    // The session initiate waits for its answer: the status meanwhile.
    for (int k = 0; k < 100; ++k) {
        status();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(serialError);
    ch->CloseChannel();
    ::close(conn);
}

TEST_F(HartChannelTest, AnApplicationEndingWhileAChannelWaitsForItsGatewayEndsTheThreadFirst) {
    SilentGateway gw;
    ASSERT_GT(gw.port, 0);
    wait_open_ = false;
    HartIpChannel(gw.port, 0);
    // A connection at the listener shows that the poll thread has begun to open its session, so
    // the application ends during that work and not before it.
    pollfd p{gw.listener, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 20000), 1);
    // The poll thread waits up to 30 s for the session's answer; the application's end (its
    // channels stopped and deleted) must not wait for that, nor delete the channel under it.
    std::atomic<bool> ended{false};
    std::thread end([&] {
        app_.reset();
        ended = true;
    });
    // 5 s is far below the 30 s of the session's wait, so an end within it means the wait was
    // broken off and did not run out.
    const bool quick = WaitUntil([&] { return ended.load(); }, 5000);
    end.join();
    EXPECT_TRUE(quick);
    app_ = std::make_unique<TestApp>();
}

TEST_F(HartChannelTest, ARunningChannelSwitchedFromHartIpToSerialScansTheLine) {
    Sim sim({"--type", "ysl", "--ini", SharedFile("bsk2A0.ini")});
    ASSERT_TRUE(sim.Ready());
    CHartChannel* ch = HartIpChannel(sim.TcpPort(), 0);
    ASSERT_EQ(last_start_, 0);
    ASSERT_TRUE(ch->IsHartIpOpen());
    ASSERT_EQ(ch->BeginSettingsEdit(), 0);
    SetBool(*ch, "Ethernet", false);
    SetText(*ch, "CommDevice", sim.Pty());
    SetLong(*ch, "Baudrate", 19200);
    EXPECT_EQ(ch->ApplySettings(), 0);
    ch->EndSettingsEdit();
    // The poll thread changes over after ApplySettings is back. IsDeviceOpen alone could still
    // speak of the gateway session, so the end of that session is waited for as well.
    EXPECT_TRUE(WaitUntil([&] { return !ch->IsHartIpOpen() && ch->IsDeviceOpen(); }));
    // Only a serial poll loop scans the line for devices.
    EXPECT_TRUE(WaitUntil([&] { return ch->KnownDevices().IsValid(0) != FALSE; }));
    // sim is destroyed when this scope ends, so the channel has to go first.
    Shutdown();
}
