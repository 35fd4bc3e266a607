// An independent master: libmodbus over the pseudo-terminal and over TCP.
#include <modbus/modbus.h>

#include "testing/mbsim/tests/fixture.h"

using namespace mbsim_test;

namespace {

// Takes over ctx: the last two calls close and free it, so a caller must not use it afterwards.
void Exercise(modbus_t* ctx, hv::mbsim::Simulator& sim) {
    ASSERT_NE(ctx, nullptr);
    modbus_set_response_timeout(ctx, 10, 0);
    ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
    // Must match the address both tests give their device.
    ASSERT_EQ(modbus_set_slave(ctx, 4), 0);
    uint16_t regs[2] = {};
    ASSERT_EQ(modbus_read_registers(ctx, 8, 2, regs), 2) << modbus_strerror(errno);
    // A float, low word first: 0x469C4000 is 20000.0.
    EXPECT_EQ(regs[0], 0x4000);
    EXPECT_EQ(regs[1], 0x469C);
    ASSERT_EQ(modbus_write_register(ctx, 30, 33), 1) << modbus_strerror(errno);
    EXPECT_EQ(sim.Control("dev 0 get hreg 30"), "ok 33\n");
    // The device refuses with exception 3, which libmodbus reports as -1 and this errno.
    EXPECT_EQ(modbus_write_register(ctx, 30, 99), -1);  // above the maximum
    EXPECT_EQ(errno, EMBXILVAL);
    uint8_t id[64] = {};
    // The ten bytes follow the count byte, so id[0] is the slave type.
    ASSERT_EQ(modbus_report_slave_id(ctx, sizeof id, id), 10) << modbus_strerror(errno);
    EXPECT_EQ(id[0], 22);
    modbus_close(ctx);
    modbus_free(ctx);
}

}  // namespace

TEST(MbsimLibmodbus, RtuMasterOnThePty) {
    auto sim = StartSim({Device("vrn", 4)}, true, false);
    ASSERT_TRUE(sim);
    Exercise(modbus_new_rtu(sim->PtyPath().c_str(), 9600, 'N', 8, 1), *sim);
}

TEST(MbsimLibmodbus, TcpMaster) {
    // No pseudo-terminal here, so each request must go through the TCP server.
    auto sim = StartSim({Device("vrn", 4)}, false, true);
    ASSERT_TRUE(sim);
    Exercise(modbus_new_tcp("127.0.0.1", sim->TcpPort()), *sim);
}
