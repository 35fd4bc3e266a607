// hartsim: a simulated HART transmitter on a pseudo-terminal and on HART-IP (TCP and UDP on
// loopback). It prints its endpoints and "ready", then takes control commands (see
// simulator.h) on standard input and on an optional Unix control socket.
#include <cstdio>
#include <string>
#include <vector>

#include "testing/hartsim/simulator.h"
#include "testing/simcore/program.h"

using namespace hv::hartsim;

namespace {

// The options fall into two groups: main's own callback handles those about the single device,
// bursts and sessions, while the shared command-line reader fills the common options. A new option
// needs its text here and its handling in one of the two.
const char kUsage[] =
    "usage: hartsim [options]\n"
    "  --type NAME          device type (vrn, bsk, ysl, klt, zov, drevo, osvel, ambor, corra ...)\n"
    "  --version TEXT       device software version naming the description file (2A0)\n"
    "  --ini PATH           device description file (default <data>/<type><version>.ini)\n"
    "  --data DIR           folder of the description files ($HOLVISTA_ROOT/shared,\n"
    "                       else <program folder>/../shared)\n"
    "  --no-ini             no register image\n"
    "  --address N  --id N  --tag TEXT  --revision 5|6|7\n"
    "                       (without a revision: the family's at the description's version)\n"
    "  --device SPEC        a device as key=value,... (type, ini, address, id, mfr, code,\n"
    "                       revision, tag, preambles, burst-ms, variables, level-min,\n"
    "                       level-max, period, wireless); repeat for several devices\n"
    "  --pty PATH           use this tty instead of a new pseudo-terminal\n"
    "  --no-pty  --no-hartip\n"
    "  --tcp PORT  --udp PORT   HART-IP ports on 127.0.0.1 (0: any free one, -1: none)\n"
    "  --byte-us N          microseconds per answer byte on the line (0)\n"
    "  --burst              start in burst mode\n"
    "  --publish            HART-IP: publish burst frames to the sessions\n"
    "  --silent-without-session  HART-IP: answer nothing outside a session\n"
    "  --fault MODE         start with a fault (silent, busy, badcheck, cut, noise ...)\n"
    "  --info FILE          also write the endpoints and \"ready\" into FILE\n"
    "  --control PATH       Unix socket for control commands\n"
    "  --exit-on-eof        end when standard input closes\n";

}  // namespace

// Collects the options, turns them into a list of device configurations, starts the simulator and
// then serves control commands until told to end. A bad device type, device spec or description
// file gives exit status 2, and a failed start gives 1.
int main(int argc, char** argv) {
    namespace core = hv::simcore;
    core::CommonOptions common;
    SimOptions opt;
    DeviceConfig single;
    // Stays true unless --revision is given, so the revision then comes from the device family.
    single.familyRevision = true;
    bool burst = false;
    std::string error;

    core::Args args("hartsim", argc, argv);
    // The callback returns true for an option it has taken and false for one it does not know.
    // What it stores in single matters only when no --device is given.
    core::ReadCommandLine(args, kUsage, &common, [&](const std::string& a) {
        if (a == "--address")
            single.pollingAddress = uint8_t(args.Number(0, 63));
        else if (a == "--id")
            single.deviceId = uint32_t(args.Number(1, 0xFFFFFF));
        else if (a == "--tag")
            single.tag = args.Value();
        else if (a == "--revision") {
            single.hartRevision = uint8_t(args.Number(5, 7));
            single.familyRevision = false;
        } else if (a == "--no-hartip")
            opt.hartip = false;
        else if (a == "--burst")
            burst = true;
        else if (a == "--publish")
            opt.hip.publishBursts = true;
        else if (a == "--silent-without-session")
            opt.hip.silentWithoutSession = true;
        else
            return false;
        return true;
    });
    opt.pty = common.pty;
    opt.ptyPath = common.ptyPath;
    // The ports pass through unchanged: HipServer::Open binds a socket only for a value of 0 or
    // more, so -1 leaves that transport out.
    opt.hip.tcpPort = common.tcpPort;
    opt.hip.udpPort = common.udpPort;
    opt.byteTimeUs = common.byteTimeUs;

    if (common.specs.empty()) {
        // Kept because applying the type's defaults writes into single. The polling address is put
        // back from this copy afterwards, so the one from --address, or the initial one, wins over
        // the type's.
        const DeviceConfig given = single;
        if (!ApplyTypeDefaults(common.typeName, &single)) {
            std::fprintf(stderr, "hartsim: unknown device type %s\n", common.typeName.c_str());
            return 2;
        }
        single.pollingAddress = given.pollingAddress;
        // Starts as the --ini value, and ResolveIni then works on it in place.
        single.iniPath = common.ini;
        if (!core::ResolveIni("hartsim", common, single.typeName, common.version, &single.iniPath))
            return 2;
        opt.devices.push_back(single);
    } else {
        // The order of the --device options becomes the order of the devices, so the first spec is
        // device 0. Each spec starts from a fresh configuration and inherits nothing from the
        // single-device options.
        for (const auto& s : common.specs) {
            DeviceConfig cfg;
            if (!ParseDeviceSpec(s, &cfg, &error)) {
                std::fprintf(stderr, "hartsim: --device %s: %s\n", s.c_str(), error.c_str());
                return 2;
            }
            if (!core::ResolveIni("hartsim", common, cfg.typeName, common.version, &cfg.iniPath))
                return 2;
            opt.devices.push_back(cfg);
        }
    }

    // Before the simulator's threads start, so that signals reach only the main loop.
    const int sigFd = core::BlockSignals();

    auto sim = Simulator::Start(opt, &error);
    if (!sim) {
        std::fprintf(stderr, "hartsim: %s\n", error.c_str());
        return 1;
    }
    // With several devices, --burst switches on the first one only.
    if (burst) sim->Device(0).SetBurst(true);
    // Control lines are handed to the simulator through the callback, which uses sim by reference;
    // sim lives until main returns, so it outlasts the serving. The result becomes the exit
    // status.
    return core::ServeSimulator(
        "hartsim", common, sigFd, sim->Endpoints(),
        [&](const std::string& line, bool* quit) { return sim->Control(line, quit); });
}
