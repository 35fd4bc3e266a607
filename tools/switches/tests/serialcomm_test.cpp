// serialcomm against known frames and a pseudo-terminal that plays the device.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/serial/baud.h"
#include "platform/serial/tests/pty.h"
#include "tools/switches/serialcomm/serialcomm.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct CrcCase {
    const char* name;
    Bytes data;
    uint16_t crc;
};

// Modbus RTU frames as they go on the line carry the CRC low byte first.
TEST(SerialcommChecksums, ModbusCrcOfKnownFrames) {
    const CrcCase cases[] = {
        {"empty", {}, 0xFFFF},
        {"read holding 1/0/1", {0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, 0x0A84},  // 84 0A on line
        {"report slave id 246", {0xF6, 0x11}, 0x1C86},
        {"ascii 123456789", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x4B37},
        {"read input 17/8/1", {0x11, 0x04, 0x00, 0x08, 0x00, 0x01}, 0x98B2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t out[2] = {0x55, 0x55};
        EXPECT_EQ(COMM_CalcCRC(c.data.data(), out, int32_t(c.data.size())), c.crc);
        EXPECT_EQ(out[0], c.crc >> 8);  // high byte first
        EXPECT_EQ(out[1], c.crc & 0xFF);
    }
}

TEST(SerialcommChecksums, HartParityOfKnownFrames) {
    const struct {
        const char* name;
        Bytes data;
        uint8_t check;
    } cases[] = {
        {"empty", {}, 0x00},
        {"command 0 short address 0", {0x02, 0x80, 0x00, 0x00}, 0x82},
        {"burst off to 26 36 0A 1B 2C",
         {0x82, 0xA6, 0x36, 0x0A, 0x1B, 0x2C, 0x6D, 0x01, 0x00},
         0x82 ^ 0xA6 ^ 0x36 ^ 0x0A ^ 0x1B ^ 0x2C ^ 0x6D ^ 0x01},
        {"device id FF FF FF", {0x82, 0xA6, 0x36, 0xFF, 0xFF, 0xFF, 0x6D, 0x01, 0x00}, 0x81},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t out = 0x55;
        EXPECT_EQ(COMM_CalcHART_CRC(c.data.data(), &out, int32_t(c.data.size())), c.check);
        EXPECT_EQ(out, c.check);
    }
}

TEST(SerialcommPacking, WordsBytesAndFloats) {
    EXPECT_EQ(COMM_LoWord(0x12345678), 0x78);
    EXPECT_EQ(COMM_HiWord(0x12345678), 0x56);
    EXPECT_EQ(COMM_MakeWord(0x1234, 0x5678), 0x3478);
    EXPECT_EQ(COMM_2WordToDWord(0x1234, 0x5678), 0x12345678);
    EXPECT_EQ(uint32_t(COMM_2WordToDWord(0xFFFF, 0xFFFF)), 0xFFFFFFFFu);
    EXPECT_EQ(COMM_2WordToFloat(0x3F80, 0x0000), 1.0f);
    EXPECT_EQ(COMM_2WordToFloat(0xC120, 0x0000), -10.0f);
    EXPECT_EQ(COMM_FloatToDWord(1.0f), 0x3F800000);
    EXPECT_EQ(uint32_t(COMM_FloatToDWord(-2.5f)), 0xC0200000u);
    int32_t lo = 0, hi = 0;
    EXPECT_EQ(COMM_DWordTo2Word(0x12345678, &lo, &hi), 1);
    EXPECT_EQ(lo, 0x5678);
    EXPECT_EQ(hi, 0x1234);
    EXPECT_EQ(COMM_DWordTo2Word(int32_t(0xFFFF0001u), &lo, &hi), 1);
    EXPECT_EQ(lo, 0x0001);
    EXPECT_EQ(hi, 0xFFFF);  // shifted as unsigned: no sign bits
}

TEST(SerialcommPort, BlocksGoBothWaysOnAnOpenPort) {
    hv::serial::testing::Pty pty;
    ASSERT_EQ(serialcomm::OpenByName(pty.SlavePath(), 1), 1);
    EXPECT_EQ(hv::serial::detail::ReadBaud(pty.Slave()), 1200u);

    const Bytes frame = {0xFF, 0xFF, 0x82, 0xA6, 0x36, 0x0A, 0x1B, 0x2C, 0x6D, 0x01, 0x00, 0x47};
    EXPECT_EQ(COMM_WriteBlock(frame.data(), int32_t(frame.size())), 1);
    EXPECT_EQ(pty.Receive(frame.size()), frame);

    uint8_t buf[16] = {};
    EXPECT_EQ(COMM_ReadBlock(buf, sizeof buf), 0);  // nothing waiting: at once, none
    pty.Send({0x06, 0x02, 0x01, 0x00, 0x00, 0x41});
    int32_t n = 0;
    for (int i = 0; i < 2000 && n == 0; ++i) {
        n = COMM_ReadBlock(buf, 4);  // never more than asked for
        if (n == 0) ::usleep(1000);
    }
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::memcmp(buf, "\x06\x02\x01\x00", 4), 0);

    EXPECT_EQ(COMM_Close(), 1);
    EXPECT_EQ(COMM_ReadBlock(buf, sizeof buf), 0);  // no port: none
    EXPECT_EQ(COMM_Close(), 1);                     // a second close does nothing
}

TEST(SerialcommPort, SpeedCodesSetTheLine) {
    hv::serial::testing::Pty pty;
    const struct {
        int32_t code;
        int32_t result;
        unsigned baud;
    } cases[] = {{0, 1, 4800}, {2, 1, 19200}, {3, 1, 38400}, {4, 1, 9600},
                 {5, 1, 9600}, {7, 1, 19200}, {6, 0, 0},     {42, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(serialcomm::OpenByName(pty.SlavePath(), c.code), c.result);
        if (c.result == 1) {
            EXPECT_EQ(hv::serial::detail::ReadBaud(pty.Slave()), c.baud);
        }
        EXPECT_EQ(COMM_Close(), 1);
    }
}

TEST(SerialcommPort, MissingPortFails) {
    EXPECT_EQ(serialcomm::OpenByName("/dev/no-such-port", 4), 0);
    EXPECT_EQ(COMM_Open(200, 4), 0);  // COM200: /dev/ttyS199 is not there
    uint8_t b = 0;
    EXPECT_EQ(COMM_WriteBlock(&b, 1), 1);  // write errors are not reported
}

}  // namespace
