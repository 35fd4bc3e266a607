// The simulator on a real pseudo-terminal: framing, addressing, check bytes, burst mode and
// the fault modes, seen from a master that frames its requests by hand.
#include <fcntl.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "testing/hartsim/tests/fixture.h"

using namespace hartsim_test;
using hv::hartsim::DeviceConfig;
using hv::hartsim::Fault;
using hv::hartsim::FaultSpec;
using hv::hartsim::RegKind;

namespace {

// A well-formed answer: preambles, slave delimiter, the request's address echoed, the check
// byte over delimiter to last data byte.
void ExpectSound(const Rx& r, uint8_t delimiter, const Bytes& address, uint8_t cmd) {
    // A failed ASSERT returns from this helper only, and the calling test goes on. It stands first
    // because the checks below make sense only for a whole frame.
    ASSERT_TRUE(r.complete) << "answer incomplete: " << r.raw.size() << " bytes";
    EXPECT_GE(r.preambles, 2u);
    EXPECT_EQ(r.delimiter, delimiter);
    EXPECT_EQ(r.address, address);
    EXPECT_EQ(r.command, cmd);
    EXPECT_TRUE(r.checkOk);
    // The byte count includes the two status bytes: 22 data bytes give 24.
    EXPECT_EQ(r.byteCount, r.data.size() + 2);
}

}  // namespace

TEST(HartLine, ShortAndLongFramesIdentifyTheDevice) {
    const DeviceConfig c = Device("vrn", 5, 0x0A1B2C, 7);
    auto sim = StartSim({c});
    LineClient line(sim->PtyPath());
    ASSERT_TRUE(line.IsOpen());

    const Rx s = line.Exchange(ShortRequest(5, 0));
    // 0x85 is the primary master's bit 0x80 plus polling address 5; the secondary master's request
    // further down leaves that bit clear and gets 0x05.
    ExpectSound(s, 0x06, {0x85}, 0);
    const Rx l = line.Exchange(To(c, 0));
    ExpectSound(l, 0x86, {0x80 | 38, 81, 0x0A, 0x1B, 0x2C}, 0);
    for (const Rx* r : {&s, &l}) {
        ASSERT_EQ(r->data.size(), 22u);  // HART 7 identity
        EXPECT_EQ(r->data[0], 254);
        EXPECT_EQ(r->data[1], 38);  // manufacturer
        EXPECT_EQ(r->data[2], 81);  // device type
        EXPECT_EQ(r->data[4], 7);   // universal revision
        // The device id sits in data bytes 9 to 11, high byte first, the same three bytes that end
        // the long address.
        EXPECT_EQ(U24(&r->data[9]), 0x0A1B2Cu);
    }
    // A secondary master gets its own address bit back.
    const Rx sec = line.Exchange(ShortRequest(5, 0, {}, 5, false));
    ExpectSound(sec, 0x06, {0x05}, 0);
}

TEST(HartLine, IdentityLengthFollowsTheRevision) {
    struct Case {
        uint8_t revision;
        size_t byteCount;
    };
    // Less the two status bytes, the identity has 12, 17 and 22 data bytes for revisions 5, 6 and
    // 7.
    for (const Case k : {Case{5, 14}, Case{6, 19}, Case{7, 24}}) {
        SCOPED_TRACE(int(k.revision));
        auto sim = StartSim({Device("vrn", 0, 0x0A1B2C, k.revision)});
        LineClient line(sim->PtyPath());
        const Rx r = line.Exchange(ShortRequest(0, 0));
        ASSERT_TRUE(r.complete);
        EXPECT_EQ(r.byteCount, k.byteCount);
        EXPECT_EQ(r.data[4], k.revision);
    }
}

TEST(HartLine, OnlyFramesForThisDeviceWithTwoPreamblesAreAnswered) {
    const DeviceConfig c = Device("vrn", 3);
    auto sim = StartSim({c});
    LineClient line(sim->PtyPath());
    // Another polling address, another unique id, another manufacturer: silence.
    line.Send(ShortRequest(4, 0));
    // Each of these frames is wrong in one part only, here the last id byte, 2D for 2C. They go
    // out back to back, and one Collect then checks that none was answered.
    line.Send(LongRequest(38, 81, 0x0A1B2D, 0));
    line.Send(LongRequest(12, 81, 0x0A1B2C, 0));
    // One preamble only is not a frame.
    line.Send(ShortRequest(3, 0, {}, 1));
    EXPECT_TRUE(line.Collect(400).empty());
    // Noise on the line before a sound request does not hide it.
    Bytes noisy{0x13, 0x00, 0x77};
    const Bytes req = ShortRequest(3, 0);
    noisy.insert(noisy.end(), req.begin(), req.end());
    ExpectSound(line.Exchange(noisy), 0x06, {0x83}, 0);
}

TEST(HartLine, WrongCheckByteGetsACommunicationError) {
    const DeviceConfig c = Device();
    auto sim = StartSim({c});
    LineClient line(sim->PtyPath());
    Bytes req = To(c, 3);
    // The last byte is the check byte, so flipping one bit there leaves the address and command
    // intact. The device can still tell that the request is meant for it, and answers.
    req.back() ^= 0x01;
    const Rx r = line.Exchange(req);
    ExpectSound(r, 0x86, {0x80 | 38, 81, 0x0A, 0x1B, 0x2C}, 3);
    EXPECT_EQ(r.rc, 0x88);  // communication error, longitudinal parity
    EXPECT_TRUE(r.data.empty());
}

TEST(HartLine, ShortFramesOtherThanCommandZeroOnlyForHart5) {
    for (uint8_t rev : {5, 7}) {
        SCOPED_TRACE(int(rev));
        auto sim = StartSim({Device("vrn", 0, 0x0A1B2C, rev)});
        LineClient line(sim->PtyPath());
        line.Send(ShortRequest(0, 3));
        // The full 3 seconds are allowed where an answer is due; for revision 7 the test expects
        // silence and waits only 500 ms.
        const Rx r = line.Read(rev == 5 ? 3000 : 500);
        EXPECT_EQ(r.complete, rev == 5);
        if (r.complete) {
            EXPECT_EQ(r.command, 3);
        }
    }
}

TEST(HartLine, StatusByteReportsColdStartOnceAndConfigurationChangesPerMaster) {
    const DeviceConfig c = Device();
    auto sim = StartSim({c});
    LineClient line(sim->PtyPath());
    // This has to be the first exchange with the new simulator, because the first answer uses up
    // the cold start bit 0x20. Bit 0x40 stands for "configuration changed".
    EXPECT_EQ(line.Exchange(To(c, 1)).status & 0x20, 0x20);  // cold start, first answer
    EXPECT_EQ(line.Exchange(To(c, 1)).status & 0x20, 0);
    EXPECT_EQ(line.Exchange(To(c, 1)).status & 0x40, 0);
    // A write sets "configuration changed" for both masters; command 38 clears it for one.
    ASSERT_EQ(line.Exchange(To(c, 135, {0, 5, 0, 2})).rc, 0);
    EXPECT_EQ(line.Exchange(To(c, 1)).status & 0x40, 0x40);
    EXPECT_EQ(line.Exchange(To(c, 38)).byteCount, 2);
    EXPECT_EQ(line.Exchange(To(c, 1)).status & 0x40, 0);
    // The same command sent as the secondary master: the primary's command 38 must not have
    // cleared the bit for this one.
    EXPECT_EQ(line.Exchange(To(c, 1, {}, false)).status & 0x40, 0x40);
}

TEST(HartLine, BurstModeSendsFramesBetweenAnswers) {
    DeviceConfig c = Device();
    c.burstIntervalMs = 100;
    auto sim = StartSim({c});
    LineClient line(sim->PtyPath());
    const Rx on = line.Exchange(To(c, 109, {1}));
    ASSERT_TRUE(on.complete);
    EXPECT_EQ(on.rc, 0);
    EXPECT_EQ(on.data, (Bytes{1, 0}));  // control code and burst message (HART 7)
    EXPECT_TRUE(on.address[0] & 0x40) << "an answer in burst mode carries the burst bit";

    // Burst frames: delimiter 0x81, burst bit set, the master bit alternating, command 1 data.
    std::vector<Rx> bursts;
    for (int i = 0; i < 4; ++i) bursts.push_back(line.Read(3000));
    for (const Rx& b : bursts) {
        ASSERT_TRUE(b.complete);
        EXPECT_EQ(b.delimiter, 0x81);
        EXPECT_TRUE(b.checkOk);
        // The mask drops the alternating master bit. What is left is the burst bit with the
        // manufacturer, 0x40 | 38 = 0x66.
        EXPECT_EQ(b.address[0] & 0x7F, 0x40 | 38);
        EXPECT_EQ(b.command, 1);
        ASSERT_EQ(b.data.size(), 5u);
        // Data byte 0 is the unit and the float follows it. The tolerance leaves room for the
        // level to move between sending the frame and this check.
        EXPECT_NEAR(F32(&b.data[1]), sim->Device().Level(), 0.5);
    }
    // Neighbours are compared with each other, not with a fixed value, since the first frame read
    // may carry either master's bit.
    EXPECT_NE(bursts[0].address[0] & 0x80, bursts[1].address[0] & 0x80);
    EXPECT_NE(bursts[1].address[0] & 0x80, bursts[2].address[0] & 0x80);

    // A request in the gap is answered; burst mode off stops the frames.
    line.Send(To(c, 109, {0}));
    bool answered = false;
    // Burst frames may arrive ahead of the answer, so up to ten frames are read. The answer is
    // told apart by delimiter 0x86, where a burst frame has 0x81.
    for (int i = 0; i < 10 && !answered; ++i) {
        const Rx r = line.Read(3000);
        answered = r.complete && r.delimiter == 0x86 && r.command == 109;
    }
    EXPECT_TRUE(answered);
    EXPECT_FALSE(sim->Device().BurstOn());
    // Frames sent before burst mode went off may still be waiting to be read. They are thrown away
    // first, so that the 500 ms of silence, five intervals, counts only new ones.
    line.Drain();
    EXPECT_TRUE(line.Collect(500).empty());
}

TEST(HartLine, BurstCommandFollowsCommand108) {
    DeviceConfig c = Device();
    c.burstIntervalMs = 100;
    auto sim = StartSim({c});
    LineClient line(sim->PtyPath());
    // The command number takes two bytes, so 0, 9 is command 9; the last byte is the burst
    // message. Command 107 then fills eight slots, with variables 0 and 2 in use and 250 in the
    // rest.
    ASSERT_EQ(line.Exchange(To(c, 108, {0, 9, 0})).rc, 0);
    ASSERT_EQ(line.Exchange(To(c, 107, {0, 2, 250, 250, 250, 250, 250, 250, 0})).rc, 0);
    EXPECT_EQ(line.Exchange(To(c, 108, {0, 77, 0})).rc, 2);  // not a burst command
    // Burst mode starts only after the setup, so the first frame read is already command 9. It
    // also shows that the refused 77 did not replace the 9.
    sim->Device().SetBurst(true);
    const Rx b = line.Read(3000);
    ASSERT_TRUE(b.complete);
    EXPECT_EQ(b.command, 9);
    // One status byte, 8 bytes for each of the two variables and a 4-byte time stamp: 1 + 16 + 4 =
    // 21. The variable codes therefore stand at 1 and 1 + 8 = 9.
    EXPECT_EQ(b.data.size(), 1u + 2 * 8 + 4);
    EXPECT_EQ(b.data[1], 0);  // variable codes in burst order
    EXPECT_EQ(b.data[9], 2);
}

TEST(HartLine, FaultModes) {
    const DeviceConfig c = Device();
    auto sim = StartSim({c});
    LineClient line(sim->PtyPath());
    auto& dev = sim->Device();

    dev.SetFault({Fault::Silent});
    line.Send(To(c, 3));
    EXPECT_FALSE(line.Read(500).complete);

    dev.SetFault({Fault::Code, 32});
    Rx r = line.Exchange(To(c, 3));
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.rc, 32);
    EXPECT_TRUE(r.data.empty());

    dev.SetFault({Fault::BadCheck});
    r = line.Exchange(To(c, 3));
    ASSERT_TRUE(r.complete);
    EXPECT_FALSE(r.checkOk);

    dev.SetFault({Fault::Cut});
    r = line.Exchange(To(c, 3));
    EXPECT_FALSE(r.complete);
    EXPECT_GT(r.raw.size(), 10u) << "the header still comes";

    dev.SetFault({Fault::Noise});
    const Bytes raw = [&] {
        line.Send(To(c, 3));
        return line.Collect(500);
    }();
    ASSERT_GT(raw.size(), 3u);
    EXPECT_NE(raw[0], 0xFF);
    // Skips the noise up to the first preamble byte; from there on the frame must parse as sound.
    // If there is no 0xFF, ParseRx gets an empty range and the check fails.
    size_t i = 0;
    while (i < raw.size() && raw[i] != 0xFF) ++i;
    EXPECT_TRUE(ParseRx(Bytes(raw.begin() + long(i), raw.end())).checkOk);

    dev.SetFault({});
    EXPECT_TRUE(line.Exchange(To(c, 3)).checkOk);
}

TEST(HartLine, FaultCountAndCommandFilter) {
    const DeviceConfig c = Device();
    auto sim = StartSim({c});
    LineClient line(sim->PtyPath());
    // Response code 32, twice, for command 3 only. Command 1 goes first to show that it does not
    // use up the count.
    sim->Device().SetFault({Fault::Code, 32, 2, 3});
    EXPECT_EQ(line.Exchange(To(c, 1)).rc, 0) << "another command is not affected";
    EXPECT_EQ(line.Exchange(To(c, 3)).rc, 32);
    EXPECT_EQ(line.Exchange(To(c, 3)).rc, 32);
    EXPECT_EQ(line.Exchange(To(c, 3)).rc, 0) << "busy twice, then answered";
    EXPECT_EQ(sim->Device().GetFault().mode, Fault::None);
}

TEST(HartLine, SeveralDevicesShareTheLine) {
    const DeviceConfig a = Device("vrn", 1, 0x000101), b = Device("bsk", 2, 0x000202);
    auto sim = StartSim({a, b});
    LineClient line(sim->PtyPath());
    // Byte 2 of the identity is the device type and byte 1 the manufacturer. With no answer, at()
    // throws instead of reading past the end of the data.
    EXPECT_EQ(line.Exchange(ShortRequest(1, 0)).data.at(2), 81);
    EXPECT_EQ(line.Exchange(ShortRequest(2, 0)).data.at(2), 237);
    EXPECT_EQ(line.Exchange(To(b, 0)).data.at(1), 79);
    // Neither device has polling address 0, so nobody may answer.
    line.Send(ShortRequest(0, 0));
    EXPECT_FALSE(line.Read(400).complete);
}

TEST(HartLine, MasterReopeningTheLineFindsItWorking) {
    const DeviceConfig c = Device();
    auto sim = StartSim({c});
    for (int i = 0; i < 3; ++i) {
        LineClient line(sim->PtyPath());
        EXPECT_TRUE(line.Exchange(ShortRequest(0, 0)).checkOk);
    }
}

TEST(HartLine, ServesATtyPathItIsGiven) {
    // The roles are swapped here: the test holds the master side and the simulator opens the slave
    // by its path. O_NOCTTY keeps the terminal from becoming the controlling one of the test
    // process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // grantpt and unlockpt have to come before the simulator opens the slave side.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    char name[128];
    ASSERT_EQ(::ptsname_r(master, name, sizeof name), 0);
    hv::hartsim::SimOptions o;
    o.devices = {Device()};
    o.ptyPath = name;
    o.hartip = false;
    std::string error;
    auto sim = hv::hartsim::Simulator::Start(o, &error);
    ASSERT_TRUE(sim) << error;
    EXPECT_EQ(sim->PtyPath(), name);
    LineClient line(master);
    EXPECT_TRUE(line.Exchange(ShortRequest(0, 0)).checkOk);
}

// What the tests of one shared simulator rely on between them: "reset" gives every device
// back as it started, whatever the requests and the commands before it changed.
TEST(HartLine, ResetGivesBackEveryDeviceAsItStarted) {
    const DeviceConfig a = Device("vrn", 1, 0x000101), b = Device("bsk", 2, 0x000202);
    auto sim = StartSim({a, b});
    // The clock moves on between two status calls, so the text is cut at " clock " before
    // comparing. Without that word find returns npos and the whole text is kept.
    const auto withoutClock = [](std::string s) { return s.substr(0, s.find(" clock ")); };
    const std::string statusA = withoutClock(sim->Control("status")),
                      statusB = withoutClock(sim->Control("dev 1 status"));
    const std::string curve = sim->Control("atc");
    const uint16_t reg5 = sim->Device(1).GetRegister(RegKind::Holding, 5);
    {
        LineClient line(sim->PtyPath());
        ASSERT_EQ(line.Exchange(To(b, 1)).status & 0x20, 0x20);  // the cold start, taken
        ASSERT_EQ(line.Exchange(To(b, 135, {0, 5, 0x12, 0x34})).rc, 0);
        // These come after the exchanges on the line because a silent device would not answer
        // them. Control does not use the line, so it still works with the fault set.
        for (const char* cmd : {"fault silent", "dev 1 tag MOVED", "dev 1 address 9",
                                "dev 1 writeprotect on", "freeze 1000", "ramp 1 2 5", "atc packed"})
            ASSERT_EQ(sim->Control(cmd), "ok\n") << cmd;
        // Makes sure that something did change; otherwise the equal status after the reset would
        // prove nothing.
        ASSERT_NE(withoutClock(sim->Control("dev 1 status")), statusB);
    }

    EXPECT_EQ(sim->Control("reset"), "ok\n");
    EXPECT_EQ(withoutClock(sim->Control("status")), statusA);
    EXPECT_EQ(withoutClock(sim->Control("dev 1 status")), statusB);
    EXPECT_EQ(sim->Control("dev 1 history"), "ok 0\n");
    EXPECT_EQ(sim->Device(1).GetRegister(RegKind::Holding, 5), reg5);
    EXPECT_EQ(sim->Control("atc"), curve);
    EXPECT_LT(sim->Device().SimSeconds(), 600.0) << "the clock starts again";
    LineClient line(sim->PtyPath());
    EXPECT_TRUE(line.Exchange(ShortRequest(1, 0)).checkOk) << "the fault is gone";
    Rx r = line.Exchange(To(b, 1));
    // The mask 0x60 tests two bits at once: 0x20 must be set and 0x40 clear. This is the first
    // request to b since the reset, as the one before went to address 1, so the cold start is
    // still unreported.
    EXPECT_EQ(r.status & 0x60, 0x20) << "a cold start again, no configuration change";
    EXPECT_EQ(line.Exchange(To(b, 135, {0, 5, 0, 7})).rc, 0) << "no longer write-protected";
    // rfind with position 0 matches only at the start, so this asks whether the reply begins with
    // "error".
    EXPECT_EQ(sim->Control("reset extra").rfind("error", 0), 0u);
}
