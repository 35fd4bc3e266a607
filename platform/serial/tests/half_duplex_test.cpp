/*
 * Checks how a frame is sent under RTS and DTR control, with a pseudo-terminal carrying the data
 * and a FakeLine recording the switches. The fixture opens the port first and then puts the fake
 * in place of its modem lines. Each test sends through SendHalfDuplex and compares the history of
 * the line, the written count and, in most cases, the bytes that reach the master side.
 */
#include "platform/serial/half_duplex.h"

#include <gtest/gtest.h>

#include "platform/serial/fake_line.h"
#include "platform/serial/tests/pty.h"

namespace hv::serial {
namespace {

using testing::Pty;
using Events = std::vector<std::string>;

class HalfDuplexTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(port.Open(pty.SlavePath()), 0u);
        ASSERT_EQ(port.SetCommTimeouts({0, 0, 1000, 0, 1000}), 0u);
        port.UseLine(line);
        // Cleared last, so that a test's history starts with its own switches.
        line->ClearHistory();
    }
    // Members are destroyed in reverse order: the port goes before the pty it is open on.
    Pty pty;
    Port port;
    std::shared_ptr<FakeLine> line = std::make_shared<FakeLine>();
    const std::vector<unsigned char> frame = {0xFF, 0xFF, 0xFF, 0x82, 0x26, 0x4E, 0x00, 0x01};
};

TEST_F(HalfDuplexTest, TheFrameGoesOutWhileRtsIsUp) {
    // Looked at from the line: when RTS rises nothing has been sent; when it falls, the whole
    // frame has (the hooks run on the sending thread, so a frame written after RTS fell could
    // not arrive while the hook waits).
    std::vector<size_t> seenAt;
    line->OnSwitch([&](const std::string& e) {
        // On RTS+ a single byte is asked for and none may come within 100 ms; on RTS- the whole
        // frame of 8 must be there, which gives {0, 8} below.
        if (e == "RTS+") seenAt.push_back(pty.Receive(1, 100).size());
        if (e == "RTS-") seenAt.push_back(pty.Receive(frame.size(), 5000).size());
    });
    DWORD written = 0;
    EXPECT_EQ(SendHalfDuplex(port, frame.data(), DWORD(frame.size()), {}, &written), 0u);
    EXPECT_EQ(written, frame.size());
    EXPECT_EQ(line->History(), (Events{"RTS+", "RTS-"}));
    EXPECT_EQ(seenAt, (std::vector<size_t>{0, frame.size()}));
}

TEST_F(HalfDuplexTest, LineSequencesOfTheModes) {
    // The cases show what the flags of mode do: the first switches RTS, the second asks for DSR
    // once RTS is up, the third drops DTR before RTS rises and raises it after RTS falls. DSR read
    // as off stops the send, but a status that cannot be read does not.
    struct Case {
        const char* what;
        HalfDuplex mode;
        DWORD status;       // modem status the line reports
        DWORD statusError;  // or the error reading it fails with
        DWORD switchError;  // error of every RTS/DTR switch
        DWORD result;
        Events history;
        bool sent;
    } cases[] = {
        {"DSR on", {true, true, false, 1000}, MS_DSR_ON, 0, 0, 0, {"RTS+", "RTS-"}, true},
        {"DSR off", {true, true, false, 1000}, 0, 0, 0, ERROR_IO_DEVICE, {"RTS+", "RTS-"}, false},
        {"DSR unknown",
         {true, true, false, 1000},
         0,
         ERROR_NOT_SUPPORTED,
         0,
         0,
         {"RTS+", "RTS-"},
         true},
        {"DSR ignored", {true, false, false, 1000}, 0, 0, 0, 0, {"RTS+", "RTS-"}, true},
        {"DTR keyed",
         {true, false, true, 1000},
         0,
         0,
         0,
         0,
         {"DTR-", "RTS+", "RTS-", "DTR+"},
         true},
        {"no switching", {false, false, false, 1000}, 0, 0, 0, 0, {}, true},
        {"RTS fails",
         {true, false, false, 1000},
         0,
         0,
         ERROR_GEN_FAILURE,
         ERROR_GEN_FAILURE,
         {},
         false},
    };
    for (const auto& c : cases) {
        line->ClearHistory();
        line->SetModemStatus(c.status);
        line->FailModemStatus(c.statusError);
        line->FailSwitching(c.switchError);
        // No case expects 99, so a count left unset shows.
        DWORD written = 99;
        EXPECT_EQ(SendHalfDuplex(port, frame.data(), DWORD(frame.size()), c.mode, &written),
                  c.result)
            << c.what;
        // A refused switch leaves no entry, so "RTS fails" expects an empty history.
        EXPECT_EQ(line->History(), c.history) << c.what;
        EXPECT_EQ(written, c.sent ? frame.size() : 0u) << c.what;
        // Takes the frame off the pty as well, which the cases share: bytes left there would be
        // counted in the next one.
        EXPECT_EQ(pty.Receive(c.sent ? frame.size() : 1, c.sent ? 5000 : 100).size(),
                  c.sent ? frame.size() : 0u)
            << c.what;
        line->FailSwitching(0);
    }
}

TEST_F(HalfDuplexTest, AFailedWriteStillDropsRts) {
    // Nobody reads the master: the write runs into its time-out.
    ASSERT_EQ(port.SetCommTimeouts({0, 0, 0, 0, 200}), 0u);
    // One MiB is more than the pty takes in while nobody reads, so the write cannot finish within
    // its 200 ms.
    std::vector<unsigned char> big(1 << 20, 0x55);
    DWORD written = 0;
    EXPECT_EQ(
        SendHalfDuplex(port, big.data(), DWORD(big.size()), {true, false, true, 1000}, &written),
        DWORD(ERROR_COUNTER_TIMEOUT));
    EXPECT_LT(written, big.size());
    // The lines end as after a good send, RTS down and DTR up, although the write failed.
    EXPECT_EQ(line->History(), (Events{"DTR-", "RTS+", "RTS-", "DTR+"}));
    EXPECT_FALSE(line->Rts());
    EXPECT_TRUE(line->Dtr());
}

}  // namespace
}  // namespace hv::serial
