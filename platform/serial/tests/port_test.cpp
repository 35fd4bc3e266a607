/*
 * Tests Port on the slave side of a pseudo-terminal while Pty plays the device on the master side.
 * PortTest opens a port for its tests; the plain tests cover names, refused opens, frame lengths
 * and the mapping of a DCB to termios. Time-outs are checked exactly from below and loosely from
 * above, as a loaded machine may be late but a wait must not end early. Tests that cancel a read
 * first confirm through /proc that it sleeps in ppoll, because a cancel with nothing in flight has
 * no effect.
 */
#include "platform/serial/port.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/serial/baud.h"
#include "platform/serial/fake_line.h"
#include "platform/serial/line_format.h"
#include "platform/serial/tests/pty.h"
#include "testing/root.h"

namespace hv::serial {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using testing::Pty;

// Rounds down to whole milliseconds, so a lower bound is not met by rounding: 299.9 ms counts as
// 299 and fails a check for 300.
milliseconds Since(Clock::time_point t) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - t);
}

// True once thread tid sleeps in ppoll (read from /proc), so a test can act on a wait that
// is really in progress.
bool WaitUntilBlockedInPoll(const std::atomic<pid_t>& tid) {
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
        // tid stays 0 until the reader has stored its id, and no thread has the id 0.
        if (tid != 0) {
            std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
            // The file starts with the number of the system call the thread is blocked in. For a
            // thread that is running it starts with a word instead, so the extraction fails and
            // the loop looks again.
            long number = -1;
            if (in >> number && number == SYS_ppoll) return true;
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    return false;
}

// Loose upper bound for waits on a loaded machine; lower bounds are checked exactly.
constexpr milliseconds kSlack{5000};

// pty is declared before port, so its slave path exists when SetUp opens it, and the port is
// destroyed while the terminal is still there.
class PortTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(port.Open(pty.SlavePath()), 0u) << port.LastErrorText(); }
    // The order is that of COMMTIMEOUTS: read interval, read multiplier, read constant, then the
    // write pair. All five are replaced, so write time-outs left out go back to 0 whatever an
    // earlier call had set.
    void SetTimeouts(DWORD interval, DWORD mult, DWORD constant, DWORD wmult = 0,
                     DWORD wconst = 0) {
        ASSERT_EQ(port.SetCommTimeouts({interval, mult, constant, wmult, wconst}), 0u);
    }
    Pty pty;
    Port port;
};

// The number loses one on the way, COM12 being ttyS11. It must lie in 1..256, have no leading zero
// and end the name, which refuses COM01, COM257 and COM3x. COM99999999999 does not fit 32 bits and
// is refused like any other number out of range.
TEST(PortName, ComNamesMapToTtySAndOtherNamesMustBeAbsolute) {
    struct Case {
        const char* name;
        const char* path;  // "" = refused
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"com12", "/dev/ttyS11"},
        {"\\\\.\\COM3", "/dev/ttyS2"},
        {"COM256", "/dev/ttyS255"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"COM0", ""},
        {"COM01", ""},
        {"COM257", ""},
        {"COM99999999999", ""},
        {"COM3x", ""},
        {"COM", ""},
        {"", ""},
        {"ttyUSB0", ""},
        {"dev/ttyS0", ""},
        {"./ttyS0", ""},
    };
    for (const auto& c : cases) {
        // Starts at a value neither outcome uses, so a success that leaves *error unset fails the
        // check for 0.
        DWORD error = 12345;
        std::string why;
        EXPECT_EQ(ResolvePortName(c.name, &error, &why), c.path) << c.name;
        if (*c.path) {
            EXPECT_EQ(error, 0u) << c.name;
        } else {
            EXPECT_EQ(error, DWORD(ERROR_INVALID_NAME)) << c.name;
            EXPECT_FALSE(why.empty()) << c.name;
        }
    }
}

TEST(PortOpen, RefusesWhatIsNotASerialPort) {
    namespace fs = std::filesystem;
    const fs::path dir = hv::testing::Root() / "notports";
    fs::create_directories(dir);
    // Named like a real port to show that the last part of the path does not decide: the node's
    // type does.
    const fs::path file = dir / "ttyS0";
    std::ofstream(file) << "x";
    struct Case {
        std::string name;
        DWORD code;
    } cases[] = {
        {"", ERROR_INVALID_NAME},
        {"ttyS0", ERROR_INVALID_NAME},
        {"COM0", ERROR_INVALID_NAME},
        {file.string(), ERROR_NOT_SUPPORTED},
        {dir.string(), ERROR_NOT_SUPPORTED},
        {(dir / "missing").string(), ERROR_FILE_NOT_FOUND},
        {"/dev/null", ERROR_NOT_SUPPORTED},  // a character device, but no terminal
    };
    for (const auto& c : cases) {
        // A new port for each case, so the error text cannot be left over from the case before.
        Port port;
        EXPECT_EQ(port.Open(c.name), c.code) << c.name;
        EXPECT_FALSE(port.IsOpen()) << c.name;
        EXPECT_FALSE(port.LastErrorText().empty()) << c.name;
        if (!c.name.empty() && c.name[0] == '/') {
            EXPECT_NE(port.LastErrorText().find(c.name), std::string::npos) << port.LastErrorText();
        }
    }
    // The regular file was only looked at.
    std::ifstream in(file);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "x");
}

// Both ports belong to one process, so a lock held by the process as a whole would not keep them
// apart. The second open has to fail all the same, and to succeed as soon as the first port is
// closed.
TEST(PortOpen, APortIsNotShared) {
    Pty pty;
    Port first, second;
    ASSERT_EQ(first.Open(pty.SlavePath()), 0u);
    EXPECT_EQ(second.Open(pty.SlavePath()), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(first.Close(), 0u);
    EXPECT_EQ(second.Open(pty.SlavePath()), 0u);
    EXPECT_EQ(second.Path(), pty.SlavePath());
}

TEST(PortOpen, EveryOperationOfAClosedPortFails) {
    Port port;
    unsigned char buf[4];
    // n starts at 99 so that the check after the loop shows the count is set to 0 although nothing
    // could be transferred.
    DWORD n = 99, v = 0;
    DCB dcb{};
    COMMTIMEOUTS t{};
    COMSTAT st{};
    const std::function<DWORD()> ops[] = {
        [&] { return port.Read(buf, 4, &n); },
        [&] { return port.Write(buf, 4, &n); },
        [&] { return port.WaitTransmitterEmpty(10); },
        [&] { return port.WaitReadable(10); },
        [&] { return port.GetCommState(&dcb); },
        [&] { return port.SetCommState(dcb); },
        [&] { return port.GetCommTimeouts(&t); },
        [&] { return port.SetCommTimeouts(t); },
        [&] { return port.SetupComm(512, 512); },
        [&] { return port.Purge(PURGE_RXCLEAR); },
        [&] { return port.EscapeCommFunction(SETRTS); },
        [&] { return port.GetCommModemStatus(&v); },
        [&] { return port.ClearCommError(&v, &st); },
        [&] { return port.BytesWaiting(&v); },
    };
    for (size_t i = 0; i < std::size(ops); ++i)
        EXPECT_EQ(ops[i](), DWORD(ERROR_SERIAL_NO_DEVICE)) << "operation " << i;
    EXPECT_EQ(n, 0u);
    // Closing a port that is not open succeeds, unlike the operations listed above.
    EXPECT_EQ(port.Close(), 0u);
}

// Bits are start + data + parity + stop: 8 data bits with odd parity and one stop bit give 1 + 8 +
// 1 + 1 = 11, and 5 data bits with 1.5 stop bits give 1 + 5 + 1.5 = 7.5. The last three cases hold
// one refused field each and give 0.
TEST(CharTime, CountsStartParityAndStopBits) {
    struct Case {
        BYTE size, parity, stop;
        double bits;
    } cases[] = {
        {8, ODDPARITY, ONESTOPBIT, 11},
        {8, NOPARITY, ONESTOPBIT, 10},
        {8, NOPARITY, TWOSTOPBITS, 11},
        {8, EVENPARITY, TWOSTOPBITS, 12},
        {7, EVENPARITY, ONESTOPBIT, 10},
        {5, NOPARITY, ONE5STOPBITS, 7.5},
        {9, NOPARITY, ONESTOPBIT, 0},
        {8, 5, ONESTOPBIT, 0},
        {8, NOPARITY, 3, 0},
    };
    for (const auto& c : cases) {
        DCB d{};
        d.ByteSize = c.size;
        d.Parity = c.parity;
        d.StopBits = c.stop;
        d.BaudRate = 1200;
        EXPECT_DOUBLE_EQ(FrameBits(d), c.bits) << int(c.size) << int(c.parity) << int(c.stop);
        // At 1200 baud 11 bits take about 9.17 ms; a refused frame has 0 bits and so gives 0 here
        // too.
        EXPECT_DOUBLE_EQ(CharTimeMs(d), c.bits * 1000.0 / 1200);
    }
    DCB zero{};
    zero.ByteSize = 8;
    EXPECT_EQ(CharTimeMs(zero), 0.0);  // baud 0: no division
}

TEST(Dcb, FlagWordKeepsTheWin32BitPositions) {
    DCB d{};
    d.fBinary = 1;
    d.fDtrControl = DTR_CONTROL_HANDSHAKE;
    d.fRtsControl = RTS_CONTROL_TOGGLE;
    d.fAbortOnError = 1;
    DWORD raw = 0;
    // Reads the flags as raw memory at offset 8, behind two 32-bit fields, because code that
    // shares the Win32 layout depends on where the bit-fields really lie and not just on their
    // names.
    std::memcpy(&raw, reinterpret_cast<const char*>(&d) + 8, sizeof raw);
    // fBinary is bit 0, fDtrControl bits 4 and 5, fRtsControl bits 12 and 13, fAbortOnError bit
    // 14; together 0x7021.
    EXPECT_EQ(raw, 0x1u | (2u << 4) | (3u << 12) | (1u << 14));
    EXPECT_EQ(DcbFlags(d), raw);
    DCB back{};
    // Sets the 15 low bits, so the two-bit fields hold 3, and reads them back through the same
    // pair of helpers.
    SetDcbFlags(back, 0x7FFF);
    EXPECT_EQ(DcbFlags(back), 0x7FFFu);
    EXPECT_EQ(back.fRtsControl, 3u);
}

// Mark and space parity both need CMSPAR on top of PARENB; PARODD tells them apart. One and a half
// stop bits have no flag of their own and use CSTOPB, as two do.
TEST(LineFormat, DcbBecomesTermiosFlags) {
    struct Case {
        BYTE size, parity, stop;
        tcflag_t cflag;  // CSIZE | PARENB | PARODD | CMSPAR | CSTOPB
    } cases[] = {
        {8, ODDPARITY, ONESTOPBIT, CS8 | PARENB | PARODD},
        {7, EVENPARITY, TWOSTOPBITS, CS7 | PARENB | CSTOPB},
        {8, MARKPARITY, ONESTOPBIT, CS8 | PARENB | PARODD | CMSPAR},
        {8, SPACEPARITY, ONESTOPBIT, CS8 | PARENB | CMSPAR},
        {5, NOPARITY, ONE5STOPBITS, CS5 | CSTOPB},
        {6, NOPARITY, ONESTOPBIT, CS6},
    };
    for (const auto& c : cases) {
        DCB d{};
        d.BaudRate = 1200;
        d.ByteSize = c.size;
        d.Parity = c.parity;
        d.StopBits = c.stop;
        d.fParity = 1;
        ASSERT_TRUE(detail::ValidLineFormat(d));
        // The termios starts with settings the cases must not keep: line editing, echo, CR
        // translation, flow control, a second stop bit and 7 data bits. A function that merely
        // added flags would fail.
        termios t{};
        t.c_lflag = ICANON | ECHO | ISIG;
        t.c_iflag = ICRNL | IXON;
        t.c_cflag = CRTSCTS | CSTOPB | CS7;
        detail::ApplyLineFormat(d, &t);
        // CRTSCTS is in the mask but in none of the expected values, so the one set above has to
        // be cleared.
        EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS), c.cflag)
            << int(c.size) << int(c.parity) << int(c.stop);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u);
        // Input parity checking goes on when there is a parity to check. fParity is 1 in each
        // case, so NOPARITY alone must keep it off.
        EXPECT_EQ(bool(t.c_iflag & INPCK), c.parity != NOPARITY);
    }
    DCB flow{};
    flow.ByteSize = 8;
    flow.fRtsControl = RTS_CONTROL_HANDSHAKE;
    // Just the output half of XON/XOFF is asked for: IXON lets a received XOFF stop our output,
    // while IXOFF, which would send XOFF to the device, must stay clear.
    flow.fOutX = 1;
    flow.XonChar = 0x11;
    flow.XoffChar = 0x13;
    termios t{};
    detail::ApplyLineFormat(flow, &t);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_TRUE(t.c_iflag & IXON);
    EXPECT_FALSE(t.c_iflag & IXOFF);
    EXPECT_EQ(t.c_cc[VSTOP], 0x13);
}

TEST_F(PortTest, AppliesTheSettingsToTheTerminal) {
    struct Case {
        DWORD baud;
        BYTE parity, stop;
    } cases[] = {
        {1200, ODDPARITY, ONESTOPBIT},
        {38400, MARKPARITY, TWOSTOPBITS},
        {14400, EVENPARITY, ONESTOPBIT},  // a rate without a B constant
        {4800, NOPARITY, ONESTOPBIT},
    };
    for (const auto& c : cases) {
        DCB d{};
        // Starting from the current settings keeps what Open chose in the fields a case does not
        // name.
        ASSERT_EQ(port.GetCommState(&d), 0u);
        d.BaudRate = c.baud;
        d.ByteSize = 8;
        d.Parity = c.parity;
        d.StopBits = c.stop;
        ASSERT_EQ(port.SetCommState(d), 0u) << c.baud;
        termios t{};
        // The settings belong to the terminal and not to a descriptor, so what the port applied
        // can be read through the pty's own slave descriptor.
        ASSERT_EQ(::tcgetattr(pty.Slave(), &t), 0);
        // A pty keeps no character framing (always 8 bits, no parity); the rest it keeps.
        EXPECT_EQ(bool(t.c_cflag & PARODD), c.parity == ODDPARITY || c.parity == MARKPARITY);
        EXPECT_EQ(bool(t.c_cflag & CMSPAR), c.parity == MARKPARITY);
        EXPECT_EQ(bool(t.c_cflag & CSTOPB), c.stop != ONESTOPBIT);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        // Compares the rate as a plain number, which also works for 14400, where no B constant
        // could be compared.
        EXPECT_EQ(detail::ReadBaud(pty.Slave()), c.baud);
        DCB back{};
        ASSERT_EQ(port.GetCommState(&back), 0u);
        EXPECT_EQ(back.BaudRate, c.baud);
        EXPECT_EQ(back.Parity, c.parity);
    }
}

TEST_F(PortTest, SettingsCanBeAppliedAgainAndAgain) {
    // Every parity, the same settings twice, and rates with and without a B constant.
    for (const DWORD baud : {1200u, 14400u, 14400u, 38400u}) {
        for (const BYTE parity :
             {EVENPARITY, ODDPARITY, ODDPARITY, MARKPARITY, SPACEPARITY, NOPARITY}) {
            DCB d{};
            ASSERT_EQ(port.GetCommState(&d), 0u);
            d.BaudRate = baud;
            // Size and stop bits stay at the 8 and 1 of Open, which go with each parity in the
            // list.
            d.Parity = parity;
            d.fParity = parity != NOPARITY;
            EXPECT_EQ(port.SetCommState(d), 0u) << baud << " parity " << int(parity);
            EXPECT_EQ(detail::ReadBaud(pty.Slave()), baud);
        }
    }
}

TEST_F(PortTest, RefusesBadSettingsAndKeepsTheOldOnes) {
    DCB good{};
    ASSERT_EQ(port.GetCommState(&good), 0u);
    good.BaudRate = 1200;
    good.Parity = ODDPARITY;
    ASSERT_EQ(port.SetCommState(good), 0u);
    // Each entry spoils one field of settings that were just accepted, so the refusal can be due
    // to that field alone.
    const std::function<void(DCB&)> bad[] = {
        [](DCB& d) { d.BaudRate = 0; },
        [](DCB& d) { d.Parity = 5; },
        [](DCB& d) { d.StopBits = 3; },
        [](DCB& d) { d.ByteSize = 9; },
        [](DCB& d) { d.ByteSize = 4; },
        [](DCB& d) { d.StopBits = ONE5STOPBITS; },  // with 8 data bits
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        DCB d = good;
        bad[i](d);
        EXPECT_EQ(port.SetCommState(d), DWORD(ERROR_INVALID_PARAMETER)) << i;
        DCB now{};
        ASSERT_EQ(port.GetCommState(&now), 0u);
        // Compares the whole structure, so fields without a termios counterpart must come back
        // unchanged as well.
        EXPECT_EQ(std::memcmp(&now, &good, sizeof good), 0) << i;
        // The terminal must have kept its rate too, not just the port's copy of the settings.
        EXPECT_EQ(detail::ReadBaud(pty.Slave()), 1200u) << i;
    }
}

TEST_F(PortTest, ExchangesBytesBothWaysAndNeverWritesPastTheBuffer) {
    SetTimeouts(0, 0, 2000, 0, 2000);
    // Includes 0x0A and 0x0D, which a terminal with output processing may alter or extend; in raw
    // mode they must arrive as they are.
    const std::vector<unsigned char> request = {0xFF, 0xFF, 0x82, 0x00, 0x0A, 0x0D};
    DWORD written = 0;
    ASSERT_EQ(port.Write(request.data(), DWORD(request.size()), &written), 0u);
    EXPECT_EQ(written, request.size());
    EXPECT_EQ(pty.Receive(request.size()), request);

    // Ten bytes come in; a read of four takes four and leaves the rest untouched.
    pty.Send({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    unsigned char buf[8];
    // Fills the buffer with a value that is not sent, so a byte stored past the requested count
    // shows.
    std::memset(buf, 0xEE, sizeof buf);
    DWORD got = 0;
    ASSERT_EQ(port.Read(buf, 4, &got), 0u);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + 4), (std::vector<unsigned char>{0, 1, 2, 3}));
    for (int i = 4; i < 8; ++i) EXPECT_EQ(buf[i], 0xEE);
    // The second read goes on where the first stopped, with bytes 4 to 9. It fills buf[0] to
    // buf[5] and must leave buf[6] alone.
    ASSERT_EQ(port.Read(buf, 6, &got), 0u);
    EXPECT_EQ(got, 6u);
    EXPECT_EQ(buf[0], 4);
    EXPECT_EQ(buf[5], 9);
    EXPECT_EQ(buf[6], 0xEE);
}

// The three cases reach the same 300 ms in different ways: 0 * 8 + 300, 60 * 5 + 0 and 40 * 5 +
// 100. The multiplier counts the bytes asked for, not those that came.
TEST_F(PortTest, TotalTimeoutIsMultiplierTimesCountPlusConstant) {
    struct Case {
        DWORD mult, constant, count;
    } cases[] = {{0, 300, 8}, {60, 0, 5}, {40, 100, 5}};
    for (const auto& c : cases) {
        // With the interval at 0 the single byte below starts no gap timer, so the total alone
        // ends the read.
        SetTimeouts(0, c.mult, c.constant);
        const milliseconds expected(c.mult * c.count + c.constant);
        unsigned char buf[16];
        DWORD got = 99;
        pty.Send({0x42});  // part of the reply comes, the rest never does
        const auto start = Clock::now();
        EXPECT_EQ(port.Read(buf, c.count, &got), 0u);  // a time-out is no error
        const auto elapsed = Since(start);
        EXPECT_EQ(got, 1u);
        EXPECT_GE(elapsed, expected) << c.mult << "/" << c.constant;
        EXPECT_LT(elapsed, expected + kSlack);
    }
}

TEST_F(PortTest, IntervalTimeoutEndsAReadAfterTheLastByte) {
    // The last byte comes about 100 ms in and the interval adds 700, hence the 800 ms expected
    // below. The total of 30 s is far enough away to tell which of the two ended the read.
    SetTimeouts(700, 0, 30000);
    std::thread device([&] {
        pty.Send({1, 2});
        std::this_thread::sleep_for(milliseconds(100));  // well inside the interval
        pty.Send({3});
    });
    unsigned char buf[32];
    DWORD got = 0;
    const auto start = Clock::now();
    EXPECT_EQ(port.Read(buf, sizeof buf, &got), 0u);
    const auto elapsed = Since(start);
    device.join();
    EXPECT_EQ(got, 3u);  // the gap of 100 ms did not end the read
    EXPECT_GE(elapsed, milliseconds(800));
    EXPECT_LT(elapsed, milliseconds(30000));  // the interval, not the total, ended it

    // The interval runs only once a byte came: with none, the total decides.
    SetTimeouts(50, 0, 400);
    const auto start2 = Clock::now();
    EXPECT_EQ(port.Read(buf, sizeof buf, &got), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_GE(Since(start2), milliseconds(400));
}

// Voluntary context switches of the calling thread so far: each wait it sleeps in is one.
long long OwnSwitches() {
    std::ifstream in("/proc/thread-self/status");
    std::string line;
    // Comparing at position 0 keeps out the nonvoluntary_ctxt_switches line, which contains the
    // same text. The name with its colon is 24 characters long, so the number is parsed from
    // there.
    while (std::getline(in, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stoll(line.substr(24));
    return -1;
}

// A frame that comes at the line's rate is read whole with a few waits, not one per byte: the
// read sleeps through the time the rest needs and still ends when its last byte comes.
TEST_F(PortTest, AFrameAtTheLinesRateIsReadWithoutAWaitPerByte) {
    DCB d{};
    ASSERT_EQ(port.GetCommState(&d), 0u);
    d.BaudRate = 1200;
    d.ByteSize = 8;
    d.Parity = ODDPARITY;
    d.StopBits = ONESTOPBIT;
    ASSERT_EQ(port.SetCommState(d), 0u);
    // The interval is far above the 9 ms between two bytes, so a sender that runs a little late
    // does not end the read.
    SetTimeouts(300, 0, 30000);
    constexpr int kBytes = 24;
    // One character at these settings: 11 bits / 1200 baud = 9.167 ms. The 24 bytes take about 220
    // ms.
    const auto byteTime = std::chrono::microseconds(9167);
    std::thread device([&] {
        for (int i = 0; i < kBytes; ++i) {
            pty.Send({static_cast<unsigned char>(i)});
            std::this_thread::sleep_for(byteTime);
        }
    });
    unsigned char buf[kBytes] = {};
    DWORD got = 0;
    // Taken on the thread that reads, because the counter is kept per thread; the sender's sleeps
    // do not count.
    const long long before = OwnSwitches();
    EXPECT_EQ(port.Read(buf, kBytes, &got), 0u);
    const long long waits = OwnSwitches() - before;
    device.join();
    ASSERT_EQ(got, DWORD(kBytes));
    for (int i = 0; i < kBytes; ++i) EXPECT_EQ(buf[i], i);
    // A wait per byte would be 24; a sender late now and then costs a wait or two more.
    EXPECT_LE(waits, kBytes / 3);
}

TEST_F(PortTest, MaxdwordIntervalReadsReturnWhatHasArrived) {
    unsigned char buf[16];
    DWORD got = 0;
    // No total time-out: at once, with or without bytes.
    SetTimeouts(MAXDWORD, 0, 0);
    pty.Send({7, 8});
    ASSERT_EQ(port.WaitReadable(5000), 0u);
    // WaitReadable promises one byte; the pause gives the second time to arrive before a read that
    // does not wait for more.
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(port.Read(buf, sizeof buf, &got), 0u);
    EXPECT_EQ(got, 2u);
    const auto start = Clock::now();
    EXPECT_EQ(port.Read(buf, sizeof buf, &got), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_LT(Since(start), kSlack);

    // With a constant: waits for the first byte only, up to the constant.
    SetTimeouts(MAXDWORD, MAXDWORD, 300);
    // A multiplier of MAXDWORD is not multiplied by the count here: the wait is the constant of
    // 300 ms and not an endless one.
    const auto quiet = Clock::now();
    EXPECT_EQ(port.Read(buf, sizeof buf, &got), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_GE(Since(quiet), milliseconds(300));

    SetTimeouts(MAXDWORD, MAXDWORD, 20000);
    std::thread device([&] {
        std::this_thread::sleep_for(milliseconds(50));
        pty.Send({9});
    });
    const auto start2 = Clock::now();
    EXPECT_EQ(port.Read(buf, sizeof buf, &got), 0u);
    device.join();
    EXPECT_EQ(got, 1u);
    // One byte ends the read although 16 were asked for. It comes after some 50 ms, and the bound
    // of 15 s lies well under the constant of 20 s, so the constant cannot have ended the wait.
    EXPECT_LT(Since(start2), milliseconds(20000) - kSlack);
}

TEST_F(PortTest, WriteTimeoutReportsExactlyWhatWentOut) {
    // Nobody reads the master: the pty's buffer fills and the write times out.
    SetTimeouts(0, 0, 0, 0, 300);
    std::vector<unsigned char> big(1 << 20);
    // Neighbouring bytes differ by 7 modulo 256, so a byte lost or sent twice shifts the pattern
    // and the comparison below fails.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 7);
    DWORD written = 0;
    const auto start = Clock::now();
    EXPECT_EQ(port.Write(big.data(), DWORD(big.size()), &written), DWORD(ERROR_COUNTER_TIMEOUT));
    EXPECT_GE(Since(start), milliseconds(300));
    ASSERT_GT(written, 0u);
    ASSERT_LT(written, big.size());
    // Takes exactly the reported number of bytes off the master. Together with the check for
    // silence afterwards this shows that the count is neither too high nor too low.
    const auto seen = pty.Receive(written);
    ASSERT_EQ(seen.size(), written);
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), big.begin()));
    EXPECT_TRUE(pty.Receive(1, 200).empty());  // and nothing more
}

TEST_F(PortTest, PurgeDiscardsReceivedBytes) {
    SetTimeouts(0, 0, 200);
    pty.Send({1, 2, 3, 4, 5});
    ASSERT_EQ(port.WaitReadable(5000), 0u);
    DWORD waiting = 0;
    // WaitReadable returned with at least one byte, so this waits for the rest, up to 500 times 2
    // ms. A purge before the fifth byte came would leave that byte for the next read.
    for (int i = 0; i < 500 && waiting < 5; ++i) {
        ASSERT_EQ(port.BytesWaiting(&waiting), 0u);
        if (waiting < 5) std::this_thread::sleep_for(milliseconds(2));
    }
    ASSERT_EQ(waiting, 5u);
    EXPECT_EQ(port.Purge(PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT), 0u);
    ASSERT_EQ(port.BytesWaiting(&waiting), 0u);
    EXPECT_EQ(waiting, 0u);
    // An abort with nothing in flight does not spoil the next transfer.
    pty.Send({6});
    unsigned char b = 0;
    DWORD got = 0;
    EXPECT_EQ(port.Read(&b, 1, &got), 0u);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(b, 6);
    // 0x100 is none of the PURGE_* flags, and unknown bits are refused rather than ignored.
    EXPECT_EQ(port.Purge(0x100), DWORD(ERROR_INVALID_PARAMETER));
}

// A short read takes a block from the terminal; what it did not hand out is still the
// line's: counted as waiting, readable at once, and gone with a purge.
TEST_F(PortTest, BytesReadAheadStayTheLinesUntilReadOrPurged) {
    SetTimeouts(0, 0, 300);
    pty.Send({1, 2, 3, 4, 5});
    DWORD waiting = 0;
    // Waits until the terminal holds all five bytes, so that the short read below finds them in
    // one block. A failing BytesWaiting ends the loop as well, and the check after it reports the
    // shortage.
    for (const auto until = Clock::now() + milliseconds(10000);
         port.BytesWaiting(&waiting) == 0 && waiting < 5 && Clock::now() < until;)
        std::this_thread::yield();
    ASSERT_EQ(waiting, 5u);
    unsigned char b = 0;
    DWORD got = 0;
    // Asks for one byte, but the port takes up to kReadAhead from the terminal. The other four
    // move to its own buffer and must still be counted as waiting.
    ASSERT_EQ(port.Read(&b, 1, &got), 0u);
    ASSERT_EQ(got, 1u);
    EXPECT_EQ(b, 1);
    ASSERT_EQ(port.BytesWaiting(&waiting), 0u);
    EXPECT_EQ(waiting, 4u);
    COMSTAT stat{};
    // A null errors pointer is accepted when just the queue counts are wanted.
    ASSERT_EQ(port.ClearCommError(nullptr, &stat), 0u);
    EXPECT_EQ(stat.cbInQue, 4u);
    // The terminal itself is empty now: only the bytes kept make the port readable.
    EXPECT_EQ(port.WaitReadable(0), 0u);
    unsigned char two[2] = {};
    // Served from the kept bytes 2 and 3, which leaves 4 and 5 for the purge to discard.
    ASSERT_EQ(port.Read(two, 2, &got), 0u);
    ASSERT_EQ(got, 2u);
    EXPECT_EQ(two[0], 2);
    EXPECT_EQ(two[1], 3);

    EXPECT_EQ(port.Purge(PURGE_RXCLEAR), 0u);
    ASSERT_EQ(port.BytesWaiting(&waiting), 0u);
    EXPECT_EQ(waiting, 0u);
    // After the purge only what comes later is read, and a silent line still times out.
    ASSERT_EQ(port.Read(&b, 1, &got), 0u);
    // Had the purge emptied the terminal alone, this read would return 4 from the port's own
    // buffer.
    EXPECT_EQ(got, 0u);
    pty.Send({9});
    ASSERT_EQ(port.Read(&b, 1, &got), 0u);
    ASSERT_EQ(got, 1u);
    EXPECT_EQ(b, 9);
}

// The rounds end the same blocked read by CancelIo, by Purge and by Close. The port stays open
// after the first two, so the second round also shows that a cancel which has done its work does
// not disturb the next read.
TEST_F(PortTest, CancelAndCloseEndAWaitFromAnotherThread) {
    for (int how = 0; how < 3; ++how) {
        if (!port.IsOpen()) {
            ASSERT_EQ(port.Open(pty.SlavePath()), 0u);
        }
        SetTimeouts(0, 0, 0);  // no total limit: only the cancel ends the read
        // got starts at 99, so the 0 expected below must have been stored by the aborted read.
        DWORD result = 0, got = 99;
        std::atomic<pid_t> tid{0};
        std::thread reader([&] {
            // Stored before the read starts, so the main thread knows which thread to watch.
            tid = ::gettid();
            unsigned char buf[8];
            result = port.Read(buf, sizeof buf, &got);
        });
        // Without this the cancel could come before the read. It would then end nothing, and a
        // read without a time limit would go on waiting.
        ASSERT_TRUE(WaitUntilBlockedInPoll(tid));
        if (how == 0) {
            EXPECT_EQ(port.CancelIo(), 0u);
        } else if (how == 1) {
            EXPECT_EQ(port.Purge(PURGE_RXABORT), 0u);
        } else {
            EXPECT_EQ(port.Close(), 0u);
        }
        reader.join();
        EXPECT_EQ(result, DWORD(ERROR_OPERATION_ABORTED)) << how;
        EXPECT_EQ(got, 0u);
    }
    EXPECT_FALSE(port.IsOpen());
}

// Cancels are counted per direction, so aborting transmission must not end a read. The reader has
// to sit out its 600 ms and return 0; ERROR_OPERATION_ABORTED would mean the purge reached it.
TEST_F(PortTest, PurgeOfOneDirectionLeavesTheOtherAlone) {
    SetTimeouts(0, 0, 600);
    DWORD result = 99, got = 0;
    std::atomic<pid_t> tid{0};
    std::thread reader([&] {
        tid = ::gettid();
        unsigned char buf[8];
        result = port.Read(buf, sizeof buf, &got);
    });
    // Kept in a variable and checked after the join: an ASSERT that left the test here would
    // destroy a thread still joinable, which ends the process.
    const bool blocked = WaitUntilBlockedInPoll(tid);
    port.Purge(PURGE_TXABORT);
    reader.join();
    ASSERT_TRUE(blocked);
    EXPECT_EQ(result, 0u);  // ran into its own time-out
}

TEST_F(PortTest, AVanishedDeviceIsReported) {
    SetTimeouts(0, 0, 3000);
    // Closing the master hangs up the slave, as pulling out an adapter would. Read, wait and write
    // must name the lost device and not run into a time-out, and Close still succeeds.
    pty.CloseMaster();
    unsigned char buf[4];
    DWORD got = 0;
    EXPECT_EQ(port.Read(buf, sizeof buf, &got), DWORD(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(port.WaitReadable(3000), DWORD(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(port.Write(buf, sizeof buf, &got), DWORD(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(port.Close(), 0u);
}

TEST_F(PortTest, PseudoTerminalHasNoModemStatus) {
    // Switching succeeds (there is nothing to drive); the status is unknown, not "all off".
    EXPECT_EQ(port.EscapeCommFunction(SETRTS), 0u);
    EXPECT_EQ(port.EscapeCommFunction(CLRDTR), 0u);
    // A value no modem line gives, to show that a failing call leaves the caller's variable as it
    // was.
    DWORD status = 0x1234;
    EXPECT_EQ(port.GetCommModemStatus(&status), DWORD(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(status, 0x1234u);
    EXPECT_EQ(port.EscapeCommFunction(77), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(PortTest, ModemCallsGoThroughTheLine) {
    auto line = std::make_shared<FakeLine>();
    // Replaces the pseudo-terminal's own line, for which status calls fail, while the data still
    // runs through the pty.
    port.UseLine(line);
    EXPECT_EQ(port.EscapeCommFunction(SETRTS), 0u);
    EXPECT_EQ(port.EscapeCommFunction(SETDTR), 0u);
    EXPECT_EQ(port.EscapeCommFunction(CLRRTS), 0u);
    EXPECT_EQ(line->History(), (std::vector<std::string>{"RTS+", "DTR+", "RTS-"}));
    EXPECT_FALSE(line->Rts());
    EXPECT_TRUE(line->Dtr());

    line->SetModemStatus(MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON);
    DWORD status = 0;
    EXPECT_EQ(port.GetCommModemStatus(&status), 0u);
    EXPECT_EQ(status, MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON);

    // Settings drive the lines by their control modes; a handshake RTS is left alone.
    line->ClearHistory();
    DCB d{};
    ASSERT_EQ(port.GetCommState(&d), 0u);
    d.fDtrControl = DTR_CONTROL_DISABLE;
    // DTR_CONTROL_DISABLE lowers DTR at once, whereas toggle mode leaves RTS to the transfers. The
    // history therefore holds one entry, for DTR.
    d.fRtsControl = RTS_CONTROL_TOGGLE;
    ASSERT_EQ(port.SetCommState(d), 0u);
    EXPECT_EQ(line->History(), (std::vector<std::string>{"DTR-"}));

    // Line errors are reported once, with the queue counts.
    line->AddErrors(CE_RXPARITY | CE_FRAME);
    pty.Send({1, 2, 3});
    ASSERT_EQ(port.WaitReadable(5000), 0u);
    // Lets the remaining bytes arrive, since the wait above ends with the first and the queue
    // count must be 3.
    std::this_thread::sleep_for(milliseconds(20));
    DWORD errors = 0;
    COMSTAT st{};
    ASSERT_EQ(port.ClearCommError(&errors, &st), 0u);
    EXPECT_EQ(errors, CE_RXPARITY | CE_FRAME);
    EXPECT_EQ(st.cbInQue, 3u);
    // The first call took the errors from the line, so the second finds none.
    ASSERT_EQ(port.ClearCommError(&errors, &st), 0u);
    EXPECT_EQ(errors, 0u);

    // The line stays with the port across Close and Open.
    ASSERT_EQ(port.Close(), 0u);
    ASSERT_EQ(port.Open(pty.SlavePath()), 0u);
    // Open raises DTR and RTS; clearing here leaves the SETRTS below as the single entry.
    line->ClearHistory();
    EXPECT_EQ(port.EscapeCommFunction(SETRTS), 0u);
    EXPECT_EQ(line->History(), (std::vector<std::string>{"RTS+"}));

    line->FailSwitching(ERROR_GEN_FAILURE);
    // The line's own error code comes back unchanged from the port.
    EXPECT_EQ(port.EscapeCommFunction(CLRRTS), DWORD(ERROR_GEN_FAILURE));
}

}  // namespace
}  // namespace hv::serial
