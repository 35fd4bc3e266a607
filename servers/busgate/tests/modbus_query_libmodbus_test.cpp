// The query against an independent Modbus implementation: a libmodbus RTU slave on a
// pseudo-terminal must accept the requests the query builds, and the query must accept the
// slave's replies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "servers/busgate/modbus_query.h"
#include "servers/busgate/tests/modbus_fixtures.h"

// libmodbus brings its own TRUE and FALSE macros; ours are the platform's constants.
// clang-format off
#include <modbus/modbus.h>
// clang-format on
#undef TRUE
#undef FALSE

using namespace modbus_test;

namespace {

// A pseudo-terminal stands in for the serial line: the test writes and reads at the master end,
// while libmodbus opens the other end by its device name. Everything runs on one thread, so the
// request has to wait in the terminal's buffer until modbus_receive takes it, and the reply until
// Exchange reads it. The constructor returns early on failure, so a test must assert Ready()
// before it uses Map() or Exchange().
class LibmodbusSlave {
public:
    LibmodbusSlave() {
        int slave = -1;
        char name[128] = {};
        if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
        // Raw mode is needed because the frames are binary. In the default mode the terminal would
        // echo bytes, translate carriage returns and hold input back until a line end.
        termios t{};
        tcgetattr(master_, &t);
        cfmakeraw(&t);
        tcsetattr(master_, TCSANOW, &t);
        slaveFd_ = slave;  // kept open so that the line never hangs up
        ctx_ = modbus_new_rtu(name, 19200, 'N', 8, 1);
        // An RTU slave ignores requests for other addresses, so this one takes kAddress, the
        // address the requests in these tests carry.
        if (!ctx_ || modbus_set_slave(ctx_, int(kAddress)) != 0 || modbus_connect(ctx_) != 0)
            return;
        // No coils, then 64 discrete inputs, 64 holding registers and 64 input registers, each
        // numbered 0 to 63. A request beyond 63 is answered with an exception.
        mapping_ = modbus_mapping_new(0, 64, 64, 64);
        ready_ = mapping_ != nullptr;
    }
    ~LibmodbusSlave() {
        // The constructor may have stopped at any step, so each resource is released only if its
        // member has left its initial null or -1. The context is closed before it is freed.
        if (mapping_) modbus_mapping_free(mapping_);
        if (ctx_) {
            modbus_close(ctx_);
            modbus_free(ctx_);
        }
        if (slaveFd_ >= 0) close(slaveFd_);
        if (master_ >= 0) close(master_);
    }
    bool Ready() const { return ready_; }
    modbus_mapping_t* Map() { return mapping_; }

    // Sends the query's request, lets the slave take and answer it, and puts the reply into
    // the query as the channel would. -1 when the slave refused the request.
    int Exchange(CModbusQuery& q) {
        const Bytes request = Sent(q);
        if (write(master_, request.data(), request.size()) != ssize_t(request.size())) return -1;
        uint8_t indication[MODBUS_RTU_MAX_ADU_LENGTH];
        const int n = modbus_receive(ctx_, indication);
        // Zero means that the slave ignored the request, a negative value that it could not be
        // received, for instance because the CRC did not match.
        if (n <= 0) return -1;
        if (modbus_reply(ctx_, indication, n, mapping_) < 0) return -1;
        Bytes reply;
        BYTE buf[512];
        // The reply is complete when the line stays quiet; bounded by generous waits.
        while (reply.size() < q.GetExpectedLength() || reply.size() < 5) {
            pollfd p{master_, POLLIN, 0};
            // The slave has already answered, so the long wait covers only the first bytes; after
            // that 500 ms of silence ends the reply. An exception is ended this way: its 5 bytes
            // never reach the expected length of a register read, which is at least 7.
            if (poll(&p, 1, reply.empty() ? 30000 : 500) <= 0) break;
            const ssize_t got = read(master_, buf, sizeof buf);
            if (got <= 0) break;
            reply.insert(reply.end(), buf, buf + got);
        }
        // An empty or partial reply is handed over as well. The returned byte count lets the tests
        // check the exact frame length.
        Receive(q, reply);
        return int(reply.size());
    }

private:
    int master_ = -1;
    int slaveFd_ = -1;
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* mapping_ = nullptr;
    bool ready_ = false;
};

}  // namespace

TEST(ModbusLibmodbus, CrcAgreesWithLibmodbusFrames) {
    // libmodbus frames its own request; the CRC it appends must be ours.
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
    modbus_t* ctx = modbus_new_rtu(name, 19200, 'N', 8, 1);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(modbus_connect(ctx), 0);
    modbus_set_slave(ctx, 7);
    // The read call below blocks until this time-out has passed, so 200 ms keeps the test short.
    // The request stays in the terminal's buffer and is read from there afterwards.
    modbus_set_response_timeout(ctx, 0, 200000);
    uint16_t regs[4];
    modbus_read_input_registers(ctx, 0x64, 2, regs);  // times out: nobody answers
    BYTE frame[64];
    pollfd p{master, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 30000), 0);
    const ssize_t n = read(master, frame, sizeof frame);
    // Address, function, two bytes of start register, two of quantity and two of CRC.
    ASSERT_EQ(n, 8);
    // The CRC travels low byte first, so byte 6 is its low half.
    EXPECT_EQ(CModbusQuery::ModbusCrc16(frame, 6), WORD(frame[6] | (frame[7] << 8)));
    // A VT_R4 value at 0x64 takes two registers, the same read that libmodbus was asked for, so
    // the two frames must match in every byte.
    Item input = Input(0x64, VT_R4, 14);
    CModbusQuery q;
    ASSERT_TRUE(q.InitRegisterRead(input));
    EXPECT_EQ(Sent(q), Bytes(frame, frame + 8));
    modbus_close(ctx);
    modbus_free(ctx);
    close(slave);
    close(master);
}

TEST(ModbusLibmodbus, ReadsAreAcceptedAndTheRepliesDecoded) {
    LibmodbusSlave slave;
    ASSERT_TRUE(slave.Ready());
    FakeDriverEnv drv;
    slave.Map()->tab_input_registers[10] = 0x3FC0;  // 1.5f
    slave.Map()->tab_input_registers[11] = 0x0000;
    slave.Map()->tab_input_registers[12] = 0xFFFE;
    // The float takes registers 10 and 11 and the word 12, so both fit one read of three
    // registers: 5 bytes of framing and 6 of data make the 11 expected below.
    Item f = Input(10, VT_R4, 14), w = Input(12, VT_I2, 2);
    CModbusQuery q(&drv.env);
    ASSERT_TRUE(q.InitRegisterRead(f));
    ASSERT_TRUE(q.MergeRegisterItem(w, 0));
    ASSERT_EQ(slave.Exchange(q), 11);
    WORD quality = 0;
    ASSERT_EQ(q.EvaluateRegisters(0, nullptr, &quality), 0);
    EXPECT_EQ(f->GetValueRecord().vValue.fltVal, 1.5f);
    EXPECT_EQ(w->GetValueRecord().vValue.iVal, -2);

    slave.Map()->tab_registers[5] = 0x1234;
    slave.Map()->tab_registers[6] = 0x5678;
    // With the last argument 1 the low word comes first: registers 0x1234 and 0x5678 give
    // 0x56781234.
    Item swapped = Holding(5, VT_UI4, 8, 1);
    CModbusQuery h(&drv.env);
    ASSERT_TRUE(h.InitRegisterRead(swapped));
    ASSERT_EQ(slave.Exchange(h), 9);
    ASSERT_EQ(h.EvaluateRegisters(0, nullptr, &quality), 0);
    EXPECT_EQ(swapped->GetValueRecord().vValue.ulVal, 0x56781234u);

    std::vector<Item> bits;
    CModbusQuery d(&drv.env);
    for (int i = 0; i < 12; ++i) {
        // Twelve inputs need two data bytes, hence the 7-byte reply. Starting at input 3 shows
        // that bits are counted from the start of the block and not from input 0.
        slave.Map()->tab_input_bits[3 + i] = (i % 3) == 0;
        bits.push_back(Discrete(3 + i));
        ASSERT_TRUE(i == 0 ? d.InitBitRead(bits[0]) : d.MergeBitItem(bits.back(), 0));
    }
    ASSERT_EQ(slave.Exchange(d), 7);
    ASSERT_EQ(d.EvaluateBits(0, nullptr, &quality), 0);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(bits[i]->GetValueRecord().vValue.uiVal, (i % 3) == 0 ? 1 : 0) << i;
}

TEST(ModbusLibmodbus, WritesReachTheSlave) {
    LibmodbusSlave slave;
    ASSERT_TRUE(slave.Ready());
    FakeDriverEnv drv;
    CModbusQuery single;
    ASSERT_TRUE(single.InitWriteSingle(kAddress, 3, 0xBEEF, 22));
    ASSERT_EQ(slave.Exchange(single), 8);
    WORD quality = 0;
    EXPECT_EQ(single.EvaluateWriteSingle(0, nullptr, &quality), 0);
    EXPECT_EQ(slave.Map()->tab_registers[3], 0xBEEF);

    hv::Variant v;
    v->vt = VT_R4;
    v->fltVal = -10.0f;
    // -10.0f is 0xC1200000. Swapped, the low word 0x0000 goes to register 20 and 0xC120 to 21, and
    // the word at 22 joins without a gap.
    Item a = Writable(20, *v.Get(), VT_R4, 14, 1);
    Item b = WritableWord(22, 0x0102);
    CModbusQuery block(&drv.env);
    ASSERT_TRUE(block.InitBlockWrite(a));
    ASSERT_TRUE(block.MergeWriteItem(b));
    ASSERT_EQ(slave.Exchange(block), 8);
    EXPECT_EQ(block.EvaluateBlockWrite(0, nullptr, &quality), 0);
    EXPECT_EQ(slave.Map()->tab_registers[20], 0x0000);
    EXPECT_EQ(slave.Map()->tab_registers[21], 0xC120);
    EXPECT_EQ(slave.Map()->tab_registers[22], 0x0102);
}

TEST(ModbusLibmodbus, AnExceptionFromTheSlaveIsItsStatus) {
    LibmodbusSlave slave;
    ASSERT_TRUE(slave.Ready());
    Item outside = Input(100);  // the slave maps 64 registers
    CModbusQuery q;
    ASSERT_TRUE(q.InitRegisterRead(outside));
    // An exception is address, function with its high bit set, code and CRC.
    ASSERT_EQ(slave.Exchange(q), 5);
    WORD quality = 0;
    // Starting from TRUE proves that the evaluation itself clears the flag.
    BOOL repeat = TRUE;
    EXPECT_EQ(q.EvaluateRegisters(0, &repeat, &quality), MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
    EXPECT_EQ(quality, 24);
    EXPECT_FALSE(repeat);
}
