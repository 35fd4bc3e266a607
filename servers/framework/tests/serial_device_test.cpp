/*
 * Exercises the serial device over a pseudo-terminal, so that real bytes travel between the device
 * and the test's end, while a fake line behind the port supplies modem signals and line errors and
 * records RTS and DTR switching. Most tests open the port, apply settings and timeouts, run a
 * send, read or exchange, and then compare the returned code, the separate status value, the bytes
 * at the far end and the switching history. Other tests cover a device that was never opened, port
 * names and tags, and the redundant pair, which chooses between two ports by address.
 */
#include "servers/framework/serial_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/serial/fake_line.h"
#include "platform/serial/tests/pty.h"
#include "platform/win/sync.h"

namespace {

using hv::serial::FakeLine;
using hv::serial::testing::Pty;
using Bytes = std::vector<unsigned char>;

// Builds settings with both delays at zero, so that pauses do not add to the times the tests
// measure. With MODEM_TYPE_NONE the device forces the handshake to none; a test that wants its own
// handshake value to count passes modem type 0.
CommSettings Settings(DWORD baud, BYTE bits, BYTE parity, BYTE stop,
                      LONG modemType = MODEM_TYPE_NONE, LONG handshake = HANDSHAKE_NONE) {
    CommSettings s;
    s.BaudRate = baud;
    s.ByteSize = bits;
    s.Parity = parity;
    s.StopBits = stop;
    s.ModemType = modemType;
    s.Handshake = handshake;
    s.PreSendDelay = 0;
    s.RecvErrorPause = 0;
    return s;
}

// A device on a pseudo-terminal, with a fake modem line behind the port.
class SerialDeviceTest : public ::testing::Test {
protected:
    // The fake line goes in before Open because opening already raises DTR and RTS on it. DSR
    // starts on, since the modes that check DSR refuse to send without it.
    void SetUp() override {
        line_->SetModemStatus(MS_DSR_ON | MS_CTS_ON);
        dev_.UseLine(line_);
        ASSERT_EQ(dev_.Open(pty_.SlavePath().c_str(), 512, 512, FALSE), 0);
        // Reads end 300 ms after the last byte or 2 s after the start.
        ASSERT_EQ(dev_.SetTimeouts(300, 0, 2000, 0, 2000), 0);
    }
    // Clears the history after the settings are applied, so that a test sees just the switching
    // done by its own sends.
    void Configure(const CommSettings& s) {
        ASSERT_EQ(dev_.SetSettings(s), 0);
        line_->ClearHistory();
    }

    Pty pty_;
    std::shared_ptr<FakeLine> line_ = std::make_shared<FakeLine>();
    // Declared last and so destroyed first, while the pseudo-terminal and the fake line still
    // exist.
    CSerialDevice dev_;
};

// The time is the start bit plus data, parity and stop bits, times 1000, divided by the baud rate.
// The last case has 1 + 5 + 0 + 1.5 = 7.5 bits at 300 baud, which is 25 ms.
TEST(CharacterTime, CountsEveryBitOfTheFrame) {
    struct Case {
        DWORD baud;
        BYTE bits, parity, stop;
        double ms;
    };
    const Case cases[] = {
        {1200, 8, ODDPARITY, ONESTOPBIT, 11 * 1000.0 / 1200},  // HART: start, 8, parity, stop
        {1200, 8, NOPARITY, ONESTOPBIT, 10 * 1000.0 / 1200},
        {9600, 8, NOPARITY, TWOSTOPBITS, 11 * 1000.0 / 9600},
        {1200, 8, ODDPARITY, TWOSTOPBITS, 12 * 1000.0 / 1200},
        {19200, 7, EVENPARITY, ONESTOPBIT, 10 * 1000.0 / 19200},
        {300, 5, NOPARITY, ONE5STOPBITS, 7.5 * 1000.0 / 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.baud << " " << int(c.bits) << " p" << int(c.parity)
                                        << " s" << int(c.stop));
        EXPECT_NEAR(CharacterTimeMs(Settings(c.baud, c.bits, c.parity, c.stop)), c.ms, 1e-9);
    }
}

// A refused record must change nothing: after each bad one, the baud rate, parity, character time
// and handshake are still those set at the start.
TEST_F(SerialDeviceTest, RefusesSettingsThatWouldMisconfigureThePort) {
    Configure(Settings(1200, 8, ODDPARITY, ONESTOPBIT));
    const double before = dev_.GetCharTime();
    // Starts from a record that differs from the active one in baud rate, parity and handshake and
    // then breaks a single field. If the device stored some fields before refusing, the comparison
    // below would show it.
    auto with = [](auto change) {
        CommSettings s = Settings(9600, 8, NOPARITY, ONESTOPBIT, 0, HANDSHAKE_RTS);
        change(s);
        return s;
    };
    const CommSettings bad[] = {
        with([](CommSettings& s) { s.BaudRate = 0; }),
        with([](CommSettings& s) { s.Parity = 5; }),
        with([](CommSettings& s) { s.StopBits = 3; }),
        with([](CommSettings& s) { s.ByteSize = 9; }),
        with([](CommSettings& s) { s.ByteSize = 4; }),
        with([](CommSettings& s) { s.StopBits = ONE5STOPBITS; }),  // with 8 data bits
        with([](CommSettings& s) { s.Handshake = 4; }),
        with([](CommSettings& s) { s.Handshake = -1; }),
        with([](CommSettings& s) { s.PreSendDelay = -1; }),  // would sleep for ever
        with([](CommSettings& s) { s.RecvErrorPause = -5; }),
    };
    for (const CommSettings& s : bad) {
        EXPECT_EQ(dev_.SetSettings(s), ERROR_INVALID_PARAMETER);
        CommSettings now;
        ASSERT_EQ(dev_.GetSettings(&now), 0);
        EXPECT_EQ(now.BaudRate, 1200u);
        EXPECT_EQ(now.Parity, ODDPARITY);
        EXPECT_EQ(dev_.GetCharTime(), before);
        EXPECT_EQ(dev_.GetHandshake(), HANDSHAKE_NONE);
    }
}

// Writes a full record and reads it back. What returns is the state in force, not a plain copy:
// the requested RTS/DSR handshake and the CTS flow flag are gone, because the modem type decides
// the line control.
TEST_F(SerialDeviceTest, SettingsComeBackWithTheModemTypesHandshake) {
    CommSettings s = Settings(4800, 8, ODDPARITY, ONESTOPBIT, MODEM_TYPE_NONE, HANDSHAKE_RTS_DSR);
    s.dwFlags = COMMFLAG_PARITY_CHECK | COMMFLAG_TX_CONTINUE_ON_XOFF | COMMFLAG_NULL |
                COMMFLAG_ABORT_ON_ERROR | COMMFLAG_OUTX_CTS_FLOW;
    s.RetryCount = 3;
    s.ShortResponseTimeout = 250;
    s.PreSendDelay = 7;
    s.RecvErrorPause = 11;
    s.DebugFlag = 1;
    s.ErrorChar = '?';
    ASSERT_EQ(dev_.SetSettings(s), 0);

    CommSettings got;
    // The size is filled in by GetSettings, so a caller may leave it at zero. The flag word is
    // merged: bits the device does not own, here 0xABCD0000, come back as they were passed in.
    got.dwSize = 0;
    got.dwFlags = 0xABCD0000u;  // the caller's own high bits
    ASSERT_EQ(dev_.GetSettings(&got), 0);
    EXPECT_EQ(got.dwSize, 64u);
    EXPECT_EQ(got.BaudRate, 4800u);
    EXPECT_EQ(got.Handshake, HANDSHAKE_NONE);  // forced by modem type 4
    EXPECT_EQ(got.ModemType, MODEM_TYPE_NONE);
    // CTS flow stays off, DTR control on, RTS control off (keyed by hand).
    EXPECT_EQ(got.dwFlags, 0xABCD0000u | COMMFLAG_PARITY_CHECK | COMMFLAG_TX_CONTINUE_ON_XOFF |
                               COMMFLAG_NULL | COMMFLAG_ABORT_ON_ERROR |
                               (DTR_CONTROL_ENABLE << COMMFLAG_DTR_CONTROL_SHIFT));
    EXPECT_EQ(got.ErrorChar, '?');
    EXPECT_EQ(got.PortName, CHLVString(pty_.SlavePath().c_str()));
    EXPECT_EQ(got.RetryCount, 3);
    EXPECT_EQ(got.ShortResponseTimeout, 250);
    EXPECT_EQ(got.PreSendDelay, 7);
    EXPECT_EQ(got.RecvErrorPause, 11);
    EXPECT_EQ(got.DebugFlag, 1);

    // DSR sensitivity follows a DSR-checking mode.
    ASSERT_EQ(dev_.SetSettings(Settings(4800, 8, ODDPARITY, ONESTOPBIT, MODEM_TYPE_RTS_DSR)), 0);
    ASSERT_EQ(dev_.GetSettings(&got), 0);
    EXPECT_EQ(got.Handshake, HANDSHAKE_RTS_DSR);
    EXPECT_TRUE(got.dwFlags & COMMFLAG_DSR_SENSITIVITY);
}

// How each modem type keys the line and whether tail bytes follow the frame.
TEST_F(SerialDeviceTest, ModemTypesSwitchRtsAndAddTailBytes) {
    // With a named modem type the type picks the line control; with type 0 the handshake does. An
    // empty history means that RTS is not touched during the send.
    struct Case {
        LONG modemType, handshake;
        std::vector<std::string> history;
        bool tail;
    };
    const std::vector<std::string> keyed = {"RTS+", "RTS-"};
    const Case cases[] = {
        {MODEM_TYPE_RTS, HANDSHAKE_NONE, keyed, true},
        {MODEM_TYPE_RTS_DSR, HANDSHAKE_NONE, keyed, false},  // RTS switched, never a tail
        {MODEM_TYPE_RTS_DSR_TAIL, HANDSHAKE_NONE, keyed, true},
        {MODEM_TYPE_NONE, HANDSHAKE_RTS_DSR, {}, false},
        {0, HANDSHAKE_RTS, keyed, true},
        {0, HANDSHAKE_DSR, {}, false},
        {0, HANDSHAKE_NONE, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "modem type " << c.modemType << " handshake " << c.handshake);
        Configure(Settings(38400, 8, ODDPARITY, ONESTOPBIT, c.modemType, c.handshake));
        Bytes expect;
        for (int i = 0; i < 20; ++i) expect.push_back(BYTE(i + 1));
        // The tail is two zero bytes that the device adds by itself. The caller passes 20 bytes
        // and written stays 20, yet 22 arrive at the far end.
        if (c.tail) expect.resize(expect.size() + 2, 0);
        // RTS drops only once the whole frame has left: the device end can read all of it
        // while the send still waits in its switch.
        Bytes atRtsDrop;
        // Runs inside Send at the moment of the switch. It refers to locals of this loop pass, so
        // it is taken off again straight after the send.
        line_->OnSwitch([&](const std::string& e) {
            if (e == "RTS-") atRtsDrop = pty_.Receive(expect.size(), 5000);
        });
        // The frame sits in a bigger buffer whose bytes behind it must stay untouched.
        Bytes buffer(24, 0xEE);
        std::copy(expect.begin(), expect.begin() + 20, buffer.begin());
        // The odd starting values prove that Send stored its results, as neither is a value
        // expected below.
        DWORD written = 99, status = 99, tickSent = 0;
        ASSERT_EQ(dev_.Send(buffer.data(), 20, &written, &status, &tickSent, FALSE), 0);
        line_->OnSwitch(nullptr);
        EXPECT_EQ(written, 20u);
        EXPECT_EQ(status, COMM_STATUS_OK);
        EXPECT_EQ(line_->History(), c.history);
        EXPECT_EQ(Bytes(buffer.begin() + 20, buffer.end()), Bytes(4, 0xEE));
        // In the keyed modes the callback has already read the bytes when RTS dropped, so they are
        // compared from there; reading again would find nothing. The drain that follows shows that
        // no further bytes were sent.
        EXPECT_EQ(c.history.empty() ? pty_.Receive(expect.size()) : atRtsDrop, expect);
        EXPECT_TRUE(pty_.Drain().empty());
    }
}

// The tail needs room behind the frame: 20 + 2 = 22 bytes do not fit a transmit queue of 21, so
// the tail is left out and the frame still goes through as a success.
TEST_F(SerialDeviceTest, NoTailBytesWhenTheTransmitQueueHasNoRoom) {
    ASSERT_EQ(dev_.Open(pty_.SlavePath().c_str(), 64, 21, FALSE), 0);
    Configure(Settings(38400, 8, ODDPARITY, ONESTOPBIT, MODEM_TYPE_RTS));
    const Bytes frame(20, 0x55);
    DWORD written = 0, status = 0;
    ASSERT_EQ(dev_.Send(frame.data(), 20, &written, &status, nullptr, FALSE), 0);
    EXPECT_EQ(written, 20u);
    EXPECT_EQ(pty_.Receive(20), frame);
    EXPECT_TRUE(pty_.Drain().empty());
}

// RTS is raised before DSR is looked at, so the error path has to lower it again; otherwise the
// line would stay keyed after a failed send. No byte of the frame may leave.
TEST_F(SerialDeviceTest, DsrOffStopsTheSendWithRtsDroppedAgain) {
    for (const LONG modemType : {MODEM_TYPE_RTS_DSR, MODEM_TYPE_RTS_DSR_TAIL}) {
        Configure(Settings(38400, 8, ODDPARITY, ONESTOPBIT, modemType));
        // Leaves CTS on and takes DSR away. This has to follow Configure in each pass, although
        // the status then lasts into the next one.
        line_->SetModemStatus(MS_CTS_ON);
        const Bytes frame(8, 0x11);
        DWORD written = 5, status = 0, tick = 0;
        EXPECT_EQ(dev_.Send(frame.data(), 8, &written, &status, &tick, FALSE), ERROR_IO_DEVICE);
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(status, COMM_STATUS_SEND_ERROR);
        EXPECT_EQ(line_->History(), (std::vector<std::string>{"RTS+", "RTS-"}));
        EXPECT_FALSE(line_->Rts());
        EXPECT_TRUE(pty_.Drain().empty());
    }
    // DSR off in the DSR-only mode: nothing to key, the send is refused all the same.
    Configure(Settings(38400, 8, ODDPARITY, ONESTOPBIT, 0, HANDSHAKE_DSR));
    DWORD written = 0, status = 0;
    const BYTE one = 1;
    EXPECT_EQ(dev_.Send(&one, 1, &written, &status, nullptr, FALSE), ERROR_IO_DEVICE);
    EXPECT_TRUE(line_->History().empty());
}

// A status of 0 would mean DSR off if it could be read. Because the read itself fails, the device
// goes on with the send; otherwise a port that cannot report modem signals could never send in the
// DSR modes.
TEST_F(SerialDeviceTest, AModemStatusThatCannotBeReadDoesNotCountAsDsrOff) {
    Configure(Settings(38400, 8, ODDPARITY, ONESTOPBIT, MODEM_TYPE_RTS_DSR));
    line_->SetModemStatus(0);
    line_->FailModemStatus(ERROR_NOT_SUPPORTED);  // what a pseudo-terminal answers
    const Bytes frame = {1, 2, 3};
    DWORD written = 0, status = 0;
    EXPECT_EQ(dev_.Send(frame.data(), 3, &written, &status, nullptr, FALSE), 0);
    EXPECT_EQ(status, COMM_STATUS_OK);
    EXPECT_EQ(pty_.Receive(3), frame);

    // The pseudo-terminal's own line, with no fake behind the port, behaves the same.
    dev_.UseLine(nullptr);
    EXPECT_EQ(dev_.Send(frame.data(), 3, &written, &status, nullptr, FALSE), 0);
    EXPECT_EQ(pty_.Receive(3), frame);
}

// The error from switching RTS is returned as it is, with the send status set to error, and the
// frame is not written after it.
TEST_F(SerialDeviceTest, RtsFailureIsReportedAndTheSendStops) {
    Configure(Settings(38400, 8, ODDPARITY, ONESTOPBIT, MODEM_TYPE_RTS));
    line_->FailSwitching(ERROR_GEN_FAILURE);
    const BYTE b = 7;
    DWORD written = 0, status = 0;
    EXPECT_EQ(dev_.Send(&b, 1, &written, &status, nullptr, FALSE), ERROR_GEN_FAILURE);
    EXPECT_EQ(status, COMM_STATUS_SEND_ERROR);
    EXPECT_TRUE(pty_.Drain().empty());
}

// A short or damaged reply is not a failed call: Read returns 0, and the outcome is in the status
// and the received count. Callers have to look at the status even on success.
TEST_F(SerialDeviceTest, ReadReportsPartialRepliesAndLineErrors) {
    Configure(Settings(38400, 8, ODDPARITY, ONESTOPBIT));
    // Reads end after a gap of 100 ms between bytes or 500 ms in all, which keeps the cases with
    // missing bytes short.
    ASSERT_EQ(dev_.SetTimeouts(100, 0, 500, 0, 2000), 0);
    struct Case {
        const char* what;
        Bytes sent;
        DWORD lineErrors;
        DWORD received, status;
    };
    // A line error outranks a short count: two of five bytes with a framing error give the framing
    // status, not a timeout. It also counts when all five bytes came. If parity and framing are
    // both flagged, parity is reported.
    const Case cases[] = {
        {"all", {1, 2, 3, 4, 5}, 0, 5, COMM_STATUS_OK},
        {"part", {1, 2, 3}, 0, 3, COMM_STATUS_TIMEOUT},
        {"none", {}, 0, 0, COMM_STATUS_TIMEOUT},
        {"parity, all came", {1, 2, 3, 4, 5}, CE_RXPARITY, 5, COMM_STATUS_PARITY},
        {"framing", {1, 2}, CE_FRAME, 2, COMM_STATUS_FRAME},
        {"overrun", {1}, CE_OVERRUN, 1, COMM_STATUS_CHAR_OVERRUN},
        {"queue overflow", {1}, CE_RXOVER, 1, COMM_STATUS_INPUT_OVERFLOW},
        {"i/o", {1}, CE_IOE, 1, COMM_STATUS_IO_ERROR},
        {"break only", {1}, CE_BREAK, 1, COMM_STATUS_UNDEFINED},
        {"parity before framing", {1}, CE_FRAME | CE_RXPARITY, 1, COMM_STATUS_PARITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.sent.empty()) pty_.Send(c.sent);
        line_->AddErrors(c.lineErrors);
        Bytes buffer(6, 0xEE);
        DWORD received = 99, status = 0;
        EXPECT_EQ(dev_.Read(buffer.data(), 5, &received, &status, FALSE), 0);
        EXPECT_EQ(received, c.received);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + received), c.sent);
        EXPECT_EQ(buffer[5], 0xEE);  // never past count
        // Clears the port's error state between cases, so that one case's flags cannot turn up in
        // the next.
        DWORD left = 0;
        ASSERT_EQ(dev_.ClearErrors(&left, nullptr), 0);
    }
}

// The exchange at the line's own pace: a pseudo-terminal takes the request at once, so the
// device waits out the request's line time before it starts reading.
TEST_F(SerialDeviceTest, TransactWaitsOutTheRequestsLineTime) {
    Configure(Settings(1200, 8, ODDPARITY, ONESTOPBIT));  // 11 bits: 9.17 ms a byte
    const Bytes request = {0xFF, 0xFF, 0xFF, 0x82, 0x26, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x99};
    const Bytes reply = {0x06, 0x80, 0x00, 0x04, 0x00, 0x00, 0x12, 0x34};
    // Plays the field device: it answers once the full request has arrived and stays silent
    // otherwise. The reply may be queued before the 110 ms wait is over, so Transact must not
    // discard input between sending and reading.
    std::thread device([&] {
        if (pty_.Receive(request.size()) == request) pty_.Send(reply);
    });
    Bytes answer(reply.size());
    DWORD written = 0, received = 0, readStatus = 0, writeStatus = 0;
    DWORD tickReadEnd = 0, tickStart = 0, tickSent = 0, tickAfterSend = 0;
    const LONG r = dev_.Transact(request.data(), DWORD(request.size()), &written, answer.data(),
                                 DWORD(answer.size()), &received, &readStatus, &writeStatus,
                                 &tickReadEnd, &tickStart, &tickSent, &tickAfterSend);
    device.join();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(written, request.size());
    EXPECT_EQ(writeStatus, COMM_STATUS_OK);
    EXPECT_EQ(readStatus, COMM_STATUS_OK);
    EXPECT_EQ(answer, reply);
    // 12 x 11 bits at 1200 baud = 110 ms; a 10-bit count would give 100.
    EXPECT_GE(TickDiff(tickReadEnd, tickStart), 110u);
    // The ticks follow the order start, sent, after send, read end. They are compared as distances
    // from the start because the millisecond tick count wraps around at 32 bits.
    EXPECT_LE(TickDiff(tickSent, tickStart), TickDiff(tickAfterSend, tickStart));
    EXPECT_LE(TickDiff(tickAfterSend, tickStart), TickDiff(tickReadEnd, tickStart));
}

// With no reply buffer and a count of 0 the exchange ends after the send. The receive count and
// read-end tick are left untouched, as their 77 and 55 show, while the read status is set to
// undefined. The other tick pointers may be null.
TEST_F(SerialDeviceTest, TransactWithoutAReplyOnlySends) {
    Configure(Settings(38400, 8, ODDPARITY, ONESTOPBIT));
    pty_.Send({9, 9});  // would be read if Transact read
    const Bytes request = {1, 2, 3};
    DWORD written = 0, received = 77, readStatus = 0, writeStatus = 0, tickReadEnd = 55;
    EXPECT_EQ(dev_.Transact(request.data(), 3, &written, nullptr, 0, &received, &readStatus,
                            &writeStatus, &tickReadEnd, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(writeStatus, COMM_STATUS_OK);
    EXPECT_EQ(readStatus, COMM_STATUS_UNDEFINED);
    EXPECT_EQ(received, 77u);
    EXPECT_EQ(tickReadEnd, 55u);
    EXPECT_EQ(pty_.Receive(3), request);
}

TEST_F(SerialDeviceTest, WriteTimedStampsTheEndOfTheFlush) {
    Configure(Settings(38400, 8, ODDPARITY, ONESTOPBIT, MODEM_TYPE_RTS));
    const Bytes frame = {5, 6, 7};
    DWORD written = 0, status = 0, tickAfterFlush = 0, tickSent = 0;
    ASSERT_EQ(
        dev_.WriteTimed(frame.data(), 3, &written, &status, &tickAfterFlush, &tickSent, FALSE), 0);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(status, COMM_STATUS_OK);
    // The difference is unsigned, so a flush stamped before the send would wrap to a huge number.
    // Anything below 2^31 means the same tick or later.
    EXPECT_LT(TickDiff(tickAfterFlush, tickSent), 0x80000000u);  // not before the send
    EXPECT_EQ(pty_.Receive(5), (Bytes{5, 6, 7, 0, 0}));
}

// A null buffer or a zero count is refused before the outputs are written, so 42 and 43 survive.
// Later failures, such as DSR off, do set them.
TEST_F(SerialDeviceTest, SendRefusesAnEmptyFrameWithoutTouchingTheOutputs) {
    const BYTE b = 0;
    DWORD written = 42, status = 43;
    EXPECT_EQ(dev_.Send(&b, 0, &written, &status, nullptr, FALSE), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(dev_.Send(nullptr, 1, &written, &status, nullptr, FALSE), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(written, 42u);
    EXPECT_EQ(status, 43u);
}

// A successful send resets the mark to 0. The redundant pair turns a set mark on its primary into
// a status of its own.
TEST_F(SerialDeviceTest, SendClearsThePrimarysInUseMark) {
    Configure(Settings(38400, 8, ODDPARITY, ONESTOPBIT));
    dev_.SetInUseMark(1);
    const BYTE b = 1;
    DWORD written = 0, status = 0;
    ASSERT_EQ(dev_.Send(&b, 1, &written, &status, nullptr, FALSE), 0);
    EXPECT_EQ(dev_.GetInUseMark(), 0u);
}

// A line with no modem signals that lets the test's device start draining the pty once a
// write try has timed out (the device reads the line errors after each failed try).
class DrainAfterFailedTry final : public hv::serial::Line {
public:
    DWORD SetRts(bool) override { return 0; }
    DWORD SetDtr(bool) override { return 0; }
    DWORD GetModemStatus(DWORD*) override { return ERROR_NOT_SUPPORTED; }
    // Called on the sending thread. The count changes under the mutex, so the waiting thread
    // cannot miss it between testing the count and going to sleep.
    DWORD TakeErrors(DWORD* errors) override {
        *errors = 0;
        std::lock_guard lock(mu);
        ++failedTries;
        cv.notify_all();
        return 0;
    }
    std::mutex mu;
    std::condition_variable cv;
    int failedTries = 0;
};

// Send must carry on behind the bytes a timed-out try already got through. Starting the frame over
// would repeat data, and counting just the last try would make written too small.
TEST(SerialDeviceWrite, ATimedOutTryIsFollowedByTheRestAndEveryByteCounts) {
    Pty pty;
    auto line = std::make_shared<DrainAfterFailedTry>();
    CSerialDevice dev;
    dev.UseLine(line);
    ASSERT_EQ(dev.Open(pty.SlavePath().c_str(), 0, 0, FALSE), 0);
    ASSERT_EQ(dev.SetSettings(Settings(115200, 8, NOPARITY, ONESTOPBIT)), 0);
    // A write try gets 1000 ms whatever its length, as the multiplier is 0. With nobody reading,
    // the 1 MiB frame fills the pseudo-terminal and the first try runs out.
    ASSERT_EQ(dev.SetTimeouts(0, 0, 100, 0, 1000), 0);
    const Bytes frame(1 << 20, 0xA5);  // far more than the pty holds
    std::thread device([&] {
        std::unique_lock lock(line->mu);
        // The count is tested before waiting, so a failed try that came earlier is noticed too.
        // Giving up after 30 s lets the join below return if no try ever fails.
        if (!line->cv.wait_for(lock, std::chrono::seconds(30), [&] { return line->failedTries; }))
            return;
        // Draining under the lock would block the sender the next time it reports a failed try.
        lock.unlock();
        pty.Receive(frame.size(), 30000);
    });
    DWORD written = 0, status = 0;
    const LONG r = dev.Send(frame.data(), DWORD(frame.size()), &written, &status, nullptr, FALSE);
    device.join();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(written, frame.size());
    EXPECT_EQ(status, COMM_STATUS_OK);
    EXPECT_GE(line->failedTries, 1);
}

// With no reader, three tries of 100 ms each run out and the send gives up. The part the
// pseudo-terminal took is still reported, so written lies between 0 and the frame size.
TEST(SerialDeviceWrite, ThreeTimedOutTriesFailTheSend) {
    Pty pty;  // nobody reads the other end
    CSerialDevice dev;
    ASSERT_EQ(dev.Open(pty.SlavePath().c_str(), 0, 0, FALSE), 0);
    ASSERT_EQ(dev.SetSettings(Settings(115200, 8, NOPARITY, ONESTOPBIT)), 0);
    ASSERT_EQ(dev.SetTimeouts(0, 0, 100, 0, 100), 0);
    const Bytes frame(1 << 20, 0x5A);
    DWORD written = 0, status = 0;
    EXPECT_EQ(dev.Send(frame.data(), DWORD(frame.size()), &written, &status, nullptr, FALSE),
              ERROR_COUNTER_TIMEOUT);
    EXPECT_EQ(status, COMM_STATUS_SEND_ERROR);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, frame.size());
}

// The reader holds the device lock during a read that may last 60 s. If Purge asked for that lock
// it would be stuck behind the very read it is meant to end.
TEST_F(SerialDeviceTest, PurgeFromAnotherThreadEndsARead) {
    Configure(Settings(38400, 8, ODDPARITY, ONESTOPBIT));
    ASSERT_EQ(dev_.SetTimeouts(0, 0, 60000, 0, 1000), 0);
    std::promise<void> started;
    auto reader = std::async(std::launch::async, [&] {
        Bytes b(4);
        DWORD received = 0, status = 0;
        dev_.Lock();  // the poll thread holds the device and reads as already locked
        // Tells the test that the lock is held, not that the read is waiting yet, so a single
        // purge could come too early.
        started.set_value();
        const LONG r = dev_.Read(b.data(), 4, &received, &status, TRUE);
        dev_.Unlock();
        return r;
    });
    started.get_future().wait();
    // Purge takes no lock; repeat until the read has begun waiting.
    while (reader.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        dev_.Purge();
    EXPECT_EQ(reader.get(), ERROR_OPERATION_ABORTED);
}

// Besides the error code, a closed device sets some outputs: Transact marks both statuses
// undefined, and Read reports no bytes with a timeout status. Closing it is no error and returns
// 0.
TEST(SerialDeviceClosed, EveryPortOperationAnswersNotOpen) {
    CSerialDevice dev;
    Bytes buffer(4);
    DWORD written = 1, received = 1, readStatus = 0, writeStatus = 0, status = 0, tick = 0;
    EXPECT_EQ(dev.Transact(buffer.data(), 4, &written, buffer.data(), 4, &received, &readStatus,
                           &writeStatus, &tick, &tick, &tick, &tick),
              ERROR_SERIAL_NO_DEVICE);
    EXPECT_EQ(readStatus, COMM_STATUS_UNDEFINED);
    EXPECT_EQ(writeStatus, COMM_STATUS_UNDEFINED);
    EXPECT_EQ(dev.Read(buffer.data(), 4, &received, &status, FALSE), ERROR_SERIAL_NO_DEVICE);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(status, COMM_STATUS_TIMEOUT);
    EXPECT_EQ(dev.Send(buffer.data(), 4, &written, &status, nullptr, FALSE),
              ERROR_SERIAL_NO_DEVICE);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(dev.WriteTimed(buffer.data(), 4, &written, &status, &tick, &tick, FALSE),
              ERROR_SERIAL_NO_DEVICE);
    EXPECT_EQ(dev.ReadTimed(buffer.data(), 4, &received, &status, &tick, FALSE),
              ERROR_SERIAL_NO_DEVICE);
    CommSettings s;
    COMMTIMEOUTS t{};
    EXPECT_EQ(dev.GetSettings(&s), ERROR_SERIAL_NO_DEVICE);
    EXPECT_EQ(dev.SetSettings(Settings(1200, 8, ODDPARITY, ONESTOPBIT)), ERROR_SERIAL_NO_DEVICE);
    EXPECT_EQ(dev.GetTimeouts(&t), ERROR_SERIAL_NO_DEVICE);
    EXPECT_EQ(dev.SetTimeouts(1, 2, 3, 4, 5), ERROR_SERIAL_NO_DEVICE);
    EXPECT_EQ(dev.Purge(), ERROR_SERIAL_NO_DEVICE);
    EXPECT_EQ(dev.Close(), 0);
}

TEST(SerialDeviceOpen, TagsAreTakenOffTheNameAndTaggedLinksWaitPerByte) {
    Pty pty;
    CSerialDevice dev;
    // The tag in front selects the link type and is cut off before the port is opened, so the
    // stored port name is the bare path.
    const std::string tagged = "_MICROLINK_" + pty.SlavePath();
    ASSERT_EQ(dev.Open(tagged.c_str(), 64, 64, FALSE), 0);
    EXPECT_EQ(dev.GetPortTag(), PORT_TAG_MICROLINK);
    EXPECT_EQ(dev.GetPortName(), CHLVString(pty.SlavePath().c_str()));
    CommSettings s = Settings(38400, 8, ODDPARITY, ONESTOPBIT);
    s.PreSendDelay = 60000;  // skipped on this link: the test would hang otherwise
    ASSERT_EQ(dev.SetSettings(s), 0);
    // The fourth argument is the write multiplier. On a tagged link it is really waited out: 20 ms
    // for each of 10 bytes gives the 200 ms checked below.
    ASSERT_EQ(dev.SetTimeouts(0, 0, 100, 20, 100), 0);
    const Bytes frame(10, 0x42);
    DWORD written = 0, status = 0, tickSent = 0;
    const DWORD before = GetTickCount();
    ASSERT_EQ(dev.Send(frame.data(), 10, &written, &status, &tickSent, FALSE), 0);
    EXPECT_GE(TickDiff(GetTickCount(), before), 200u);  // 10 bytes x 20 ms
    EXPECT_EQ(status, COMM_STATUS_OK);
    EXPECT_EQ(pty.Receive(10), frame);

    // A name that is only a tag is a port name of its own (and not a path).
    EXPECT_EQ(dev.Open("_MICROLINK_", 64, 64, FALSE), ERROR_INVALID_NAME);
    // The failed open has also given up the port that was open before: no tag is left and the
    // device is closed.
    EXPECT_EQ(dev.GetPortTag(), PORT_TAG_NONE);
    EXPECT_FALSE(dev.IsOpen());
}

// The raising of DTR and RTS marks a real open. Opening the same name again leaves the history
// empty and changes just the queue sizes, while another name shows the pair of switches once more.
TEST(SerialDeviceOpen, TheSameNameKeepsThePortAnotherNameClosesItFirst) {
    Pty first, second;
    auto line = std::make_shared<FakeLine>();
    CSerialDevice dev;
    dev.UseLine(line);
    ASSERT_EQ(dev.Open(first.SlavePath().c_str(), 64, 64, FALSE), 0);
    EXPECT_EQ(line->History(), (std::vector<std::string>{"DTR+", "RTS+"}));
    line->ClearHistory();

    ASSERT_EQ(dev.Open(first.SlavePath().c_str(), 128, 32, FALSE), 0);
    EXPECT_TRUE(line->History().empty());  // not opened again
    EXPECT_EQ(dev.GetReceiveQueueSize(), 128u);
    EXPECT_EQ(dev.GetTransmitQueueSize(), 32u);

    ASSERT_EQ(dev.Open(second.SlavePath().c_str(), 64, 64, FALSE), 0);
    EXPECT_EQ(line->History(), (std::vector<std::string>{"DTR+", "RTS+"}));
    EXPECT_EQ(dev.GetPortName(), CHLVString(second.SlavePath().c_str()));
    hv::serial::Port other;  // the first port is free again
    EXPECT_EQ(other.Open(first.SlavePath()), 0u);

    EXPECT_EQ(dev.Close(), 0);
    EXPECT_FALSE(dev.IsOpen());
    EXPECT_TRUE(dev.GetPortName().IsEmpty());
    EXPECT_EQ(dev.Purge(), ERROR_SERIAL_NO_DEVICE);
}

TEST(SerialDeviceOpen, AMissingPortGivesTheOpenError) {
    CSerialDevice dev;
    EXPECT_EQ(dev.Open("/dev/ttyUSB-not-there", 64, 64, FALSE), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(dev.IsOpen());
}

TEST_F(SerialDeviceTest, TimeoutsAreReadIntoTheCallersRecordAndKept) {
    // The order is read interval, read multiplier, read constant, write multiplier, write
    // constant. GetTimeouts fills in the interval and the two constants; GetTimeoutCopy gives the
    // stored multipliers, 6 and 8, as well.
    ASSERT_EQ(dev_.SetTimeouts(5, 6, 7, 8, 9), 0);
    COMMTIMEOUTS t{100, 200, 300, 400, 500};
    ASSERT_EQ(dev_.GetTimeouts(&t), 0);
    EXPECT_EQ(t.ReadIntervalTimeout, 5u);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 200u);  // the multipliers stay the caller's
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 7u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 400u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 9u);
    const COMMTIMEOUTS copy = dev_.GetTimeoutCopy();
    EXPECT_EQ(copy.ReadTotalTimeoutMultiplier, 6u);
    EXPECT_EQ(copy.WriteTotalTimeoutMultiplier, 8u);
}

// Watching an address twice counts once, so one unwatch removes it. A primary in use outranks a
// watched address. A plain 5 is reported as 0 here, while 0xC00410AB, negative as a LONG, passes
// through even when both conditions hold.
TEST(RedundantCommDevice, ReportsThePairsConditionsInPlaceOfZero) {
    CRedundantCommDevice pair;
    EXPECT_EQ(pair.ReportedStatus(0), 0);
    EXPECT_EQ(pair.ReportedStatus(5), 0);
    pair.WatchDevice(17);
    pair.WatchDevice(17);
    EXPECT_EQ(pair.WatchedCount(), 1u);
    EXPECT_EQ(pair.ReportedStatus(0), KVR_STATUS_SECONDARY_PORT);
    pair.GetPrimary().SetInUseMark(1);
    EXPECT_EQ(pair.ReportedStatus(0), KVR_STATUS_PRIMARY_IN_USE);        // checked first
    EXPECT_EQ(pair.ReportedStatus(LONG(0xC00410AB)), LONG(0xC00410AB));  // errors stay
    pair.GetPrimary().SetInUseMark(0);
    pair.UnwatchDevice(17);
    EXPECT_EQ(pair.ReportedStatus(0), 0);
    DWORD pos = 9;
    // The pair accepts any place as a frame end here: the answer is TRUE and the position is
    // overwritten with 0.
    EXPECT_TRUE(pair.FindFrameEnd("x", 1, &pos));
    EXPECT_EQ(pos, 0u);
}

}  // namespace

// No port is opened, so the exchanges carry no data and the test follows the routing alone: which
// port an address is sent to, and how marking it changes that.
TEST(RedundantCommDevice, WatchedAddressUsesTheSecondPortAndProbesTheFirstEveryEleventh) {
    CRedundantCommDevice pair;
    const BYTE request[] = {7, 3, 0, 100, 0, 1, 0, 0};
    BYTE reply[16] = {};
    // Returns the flag that tells whether the first port was used. It starts as FALSE, so a TRUE
    // has to come from Exchange.
    auto exchange = [&](DWORD address, BOOL useSecond, DWORD* status = nullptr) {
        DWORD sent = 0, got = 0, rs = 0, ws = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;
        BOOL first = FALSE;
        pair.Exchange(address, request, sizeof request, &sent, reply, 7, &got, &rs, &ws, &t1, &t2,
                      &t3, &t4, useSecond, &first);
        if (status) *status = rs;
        return first;
    };
    // Not redundant: always the first port, and nothing is watched.
    EXPECT_TRUE(exchange(7, TRUE));
    EXPECT_EQ(pair.MarkSecond(7), 0);
    EXPECT_EQ(pair.WatchedCount(), 0u);

    pair.SetRedundant(TRUE);
    EXPECT_TRUE(exchange(7, FALSE));
    EXPECT_FALSE(exchange(7, TRUE));
    ASSERT_EQ(pair.MarkSecond(7), 1);
    // Ten exchanges go to the second port although the caller does not ask for it. The eleventh
    // tries the first port and sets the counter back to 0. As that port does not answer, the
    // address stays marked and the next exchange uses the second port again.
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(exchange(7, FALSE)) << i;
    EXPECT_TRUE(exchange(7, FALSE));
    EXPECT_EQ(pair.WatchCounter(7), 0);
    EXPECT_FALSE(exchange(7, FALSE));
    // Another address is not affected.
    EXPECT_TRUE(exchange(8, FALSE));
    // Marking the address back to the first port ends the detour at once, without waiting for the
    // next probe.
    EXPECT_EQ(pair.MarkFirst(7), 1);
    EXPECT_TRUE(exchange(7, FALSE));

    // A port that is not open answers as a device that does not.
    DWORD status = 0;
    exchange(9, FALSE, &status);
    EXPECT_EQ(status, 137u);
    pair.MarkSecond(9);
    // Setting redundancy empties the watch list even when it was already on, so the mark just made
    // for address 9 is gone.
    pair.SetRedundant(TRUE);
    EXPECT_EQ(pair.WatchedCount(), 0u);
}
