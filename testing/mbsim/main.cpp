// mbsim: simulated Modbus devices on a pseudo-terminal (Modbus RTU) and on Modbus TCP (TCP
// and UDP on loopback). It prints its endpoints and "ready", then takes control commands (see
// simulator.h) on standard input and on an optional Unix control socket.
#include <cstdio>
#include <string>
#include <vector>

#include "testing/mbsim/simulator.h"
#include "testing/simcore/program.h"

using namespace hv::mbsim;

namespace {

const char kUsage[] =
    "usage: mbsim [options]\n"
    "  --type NAME          device type (vrn, bsk, qef, zov, drevo, quarne ...)\n"
    "  --version TEXT       program version, also naming the description file (2A0; with\n"
    "                       --ini, that of the file's name)\n"
    "  --ini PATH           device description file (default <data>/<type><version>.ini)\n"
    "  --data DIR           folder of the description files ($HOLVISTA_ROOT/shared,\n"
    "                       else <program folder>/../shared)\n"
    "  --no-ini             no register image\n"
    "  --address N  --unitid N\n"
    "  --device SPEC        a device as key=value,... (type, ini, address, unitid, slavetype,\n"
    "                       cfgcode, version (else the description's), short, strict, gpu, "
    "password, pwreg,\n"
    "                       level-min, level-max, period); repeat for several devices\n"
    "  --pty PATH           use this tty instead of a new pseudo-terminal\n"
    "  --no-pty\n"
    "  --tcp PORT  --udp PORT   Modbus TCP ports on 127.0.0.1 (0: any free one, -1: none)\n"
    "  --byte-us N          microseconds per answer byte on the line (0)\n"
    "  --gap-ms N           silent interval that ends a frame on the line (50)\n"
    "  --gpu                start the first device in the ASCII gauge mode\n"
    "  --fault MODE         start with a fault (silent, busy, badcrc, cut, noise ...)\n"
    "  --info FILE          also write the endpoints and \"ready\" into FILE\n"
    "  --control PATH       Unix socket for control commands\n"
    "  --exit-on-eof        end when standard input closes\n";

}  // namespace

int main(int argc, char** argv) {
    namespace core = hv::simcore;
    core::CommonOptions common;
    SimOptions opt;
    DeviceConfig single;
    bool gpu = false;
    long address = -1, unitId = -1;
    std::string error;

    core::Args args("mbsim", argc, argv);
    core::ReadCommandLine(args, kUsage, &common, [&](const std::string& a) {
        if (a == "--address")
            address = args.Number(1, 247);
        else if (a == "--unitid")
            unitId = args.Number(0, 0xFFFFFFFFL);
        else if (a == "--gap-ms")
            opt.gapMs = unsigned(args.Number(1, 10000));
        else if (a == "--gpu")
            gpu = true;
        else
            return false;
        return true;
    });
    opt.pty = common.pty;
    opt.ptyPath = common.ptyPath;
    opt.tcpPort = common.tcpPort;
    opt.udpPort = common.udpPort;
    opt.byteTimeUs = common.byteTimeUs;

    if (common.specs.empty()) {
        if (!ApplyTypeDefaults(common.typeName, &single)) {
            std::fprintf(stderr, "mbsim: unknown device type %s\n", common.typeName.c_str());
            return 2;
        }
        if (!ParseVersion(common.version, &single)) {
            std::fprintf(stderr, "mbsim: bad version %s\n", common.version.c_str());
            return 2;
        }
        single.versionGiven = common.versionGiven;
        if (address >= 0) single.address = uint8_t(address);
        if (unitId >= 0) single.unitId = uint32_t(unitId);
        single.gpu = gpu;
        single.iniPath = common.ini;
        if (!core::ResolveIni("mbsim", common, single.typeName, common.version, &single.iniPath))
            return 2;
        opt.devices.push_back(single);
    } else {
        for (const auto& s : common.specs) {
            DeviceConfig cfg;
            if (!ParseDeviceSpec(s, &cfg, &error)) {
                std::fprintf(stderr, "mbsim: --device %s: %s\n", s.c_str(), error.c_str());
                return 2;
            }
            char ver[16];
            std::snprintf(ver, sizeof ver, "%u%c%u", cfg.programVersion, cfg.programFunction,
                          cfg.programRevision);
            if (!core::ResolveIni("mbsim", common, cfg.typeName, ver, &cfg.iniPath)) return 2;
            opt.devices.push_back(cfg);
        }
        if (gpu) opt.devices[0].gpu = true;
    }

    // Before the simulator's threads start, so that signals reach only the main loop.
    const int sigFd = core::BlockSignals();

    auto sim = Simulator::Start(opt, &error);
    if (!sim) {
        std::fprintf(stderr, "mbsim: %s\n", error.c_str());
        return 1;
    }
    return core::ServeSimulator(
        "mbsim", common, sigFd, sim->Endpoints(),
        [&](const std::string& line, bool* quit) { return sim->Control(line, quit); });
}
