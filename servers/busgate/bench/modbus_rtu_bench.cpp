// One holding register over Modbus RTU at 38400 and 19200 baud: the port as busgate's channel
// sets it up (its pre-send pause and line time-outs) against libmodbus on the same
// pseudo-terminal, in turns. The simulated device answers at the line's byte time. The
// channel's 3.5-character pause before each send is most of the difference at 38400, so a
// second pair has libmodbus wait the same pause before each request: what is left is the
// port's own overhead.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>

#include "servers/busgate/modbus_channel.h"
#include "servers/framework/serial_device.h"
#include "testing/mbsim/device.h"
#include "testing/mbsim/frame.h"
#include "testing/mbsim/simulator.h"
#include "testing/paired.h"

// libmodbus brings its own TRUE and FALSE macros; ours are the platform's constants.
// clang-format off
#include <modbus/modbus.h>
// clang-format on
#undef TRUE
#undef FALSE

namespace {

constexpr int kAddress = 1, kRegister = 8, kCalls = 200, kRounds = 9;

bool PairAt(LONG baud, bool pause) {
    hv::mbsim::SimOptions o;
    hv::mbsim::DeviceConfig dev;
    hv::mbsim::ApplyTypeDefaults("vrn", &dev);
    dev.address = kAddress;
    dev.iniPath = std::string(HV_BENCH_SOURCE_DIR) + "/data/vrn2A0.ini";
    o.devices = {dev};
    o.pty = true;
    o.tcpPort = o.udpPort = -1;
    o.byteTimeUs = unsigned(std::lround(10e6 / double(baud)));
    std::string error;
    auto sim = hv::mbsim::Simulator::Start(o, &error);
    if (!sim) {
        std::fprintf(stderr, "no simulator: %s\n", error.c_str());
        return false;
    }
    const std::string name = "modbus_rtu_" + std::to_string(baud) + (pause ? "" : "_no_pause");

    // Each side opens the terminal for its turn only: the terminal's settings are the
    // terminal's, not a descriptor's, and each side sets its own.
    CommSettings cs;
    cs.BaudRate = DWORD(baud);
    cs.ByteSize = 8;
    cs.Parity = NOPARITY;
    cs.StopBits = ONESTOPBIT;
    // The channel's pre-send pause and time-outs with its default settings (FIFO on, 14 bytes;
    // a response time-out of 300 ms).
    cs.PreSendDelay = !pause ? 0 : baud > 4800 ? std::max<LONG>(35000 / baud, 1) : 20;
    const DWORD perByte = LineTimeoutMs(10000.0 / double(baud));
    hv::mbsim::Bytes request = {kAddress, 3, 0, kRegister, 0, 1};
    hv::mbsim::AppendCrc(request);
    const auto ours = [&] {
        CSerialDevice port;
        if (port.Open(sim->PtyPath().c_str(), 512, 512, FALSE) != 0) return -1.0;
        CommSettings now;
        port.GetSettings(&now);
        now.BaudRate = cs.BaudRate;
        now.ByteSize = cs.ByteSize;
        now.Parity = cs.Parity;
        now.StopBits = cs.StopBits;
        now.PreSendDelay = cs.PreSendDelay;
        if (port.SetSettings(now) != 0 ||
            port.SetTimeouts(CModbusChannel::ReadIntervalLimit(baud, 1, 14), perByte, 300, perByte,
                             300) != 0)
            return -1.0;
        return hv::testing::SecondsOf([&] {
            for (int k = 0; k < kCalls; ++k) {
                BYTE reply[7];
                DWORD sent = 0, got = 0, rs = 0, ws = 0;
                const LONG r =
                    port.Transact(request.data(), DWORD(request.size()), &sent, reply, sizeof reply,
                                  &got, &rs, &ws, nullptr, nullptr, nullptr, nullptr);
                if (r != 0 || got != sizeof reply || reply[1] != 3) {
                    std::fprintf(stderr, "busgate's exchange: %lu of 7 bytes\n",
                                 (unsigned long)got);
                    return false;
                }
            }
            return true;
        });
    };
    const auto libmodbus = [&](DWORD pauseMs) {
        modbus_t* ctx = modbus_new_rtu(sim->PtyPath().c_str(), int(baud), 'N', 8, 1);
        if (!ctx) return -1.0;
        double seconds = -1;
        if (modbus_connect(ctx) == 0 && modbus_set_slave(ctx, kAddress) == 0 &&
            modbus_set_response_timeout(ctx, 1, 0) == 0)
            seconds = hv::testing::SecondsOf([&] {
                for (int k = 0; k < kCalls; ++k) {
                    uint16_t value = 0;
                    if (pauseMs) Sleep(pauseMs);
                    if (modbus_read_registers(ctx, kRegister, 1, &value) != 1) {
                        std::fprintf(stderr, "libmodbus: %s\n", modbus_strerror(errno));
                        return false;
                    }
                }
                return true;
            });
        modbus_close(ctx);
        modbus_free(ctx);
        return seconds;
    };
    const auto theirs = [&] { return libmodbus(0); };
    hv::testing::PrintPaired(
        name, "read rate of busgate's port over libmodbus's",
        hv::testing::PairBursts({.rounds = kRounds}, hv::testing::RepeatTimed(theirs),
                                hv::testing::RepeatTimed(ours)));
    if (pause) {
        const auto paused = [&] { return libmodbus(DWORD(cs.PreSendDelay)); };
        const std::string what = "read rate of busgate's port over libmodbus's that also waits " +
                                 std::to_string(cs.PreSendDelay) + " ms before each request";
        hv::testing::PrintPaired(
            name + "_vs_raw_with_pauses", what,
            hv::testing::PairBursts({.rounds = kRounds}, hv::testing::RepeatTimed(paused),
                                    hv::testing::RepeatTimed(ours)));
    }
    return true;
}

}  // namespace

int main() {
    bool good = true;
    for (LONG baud : {38400, 19200}) good = PairAt(baud, true) && good;
    // The same without the pre-send pause, which libmodbus does not make: the rest of the way.
    good = PairAt(38400, false) && good;
    return good ? 0 : 1;
}
