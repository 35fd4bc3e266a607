// Time of a full backup of a device description's registers, against the least time the
// line needs for the same telegrams: HART at 1200 baud through loopgate and the simulated
// transmitter answering at the line's byte time, Modbus RTU at 19200 baud through busgate and
// the simulated Modbus device. The ratio says how much of a backup is not the line's; each
// backup is paired with the line time of its own telegrams. A second ratio also grants the
// pauses the servers must make before each telegram: the poll thread's pass pause, and for
// HART the line wait's quiet read and the pre-send delay.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "linkhub/application.h"
#include "linkhub/cfg_file.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "linkhub/tests/late_bound_client.h"
#include "platform/rpc/rpc.h"
#include "platform/win/codepage.h"
#include "servers/common/registry_helper.h"
#include "testing/paired.h"
#include "testing/root.h"

namespace {

namespace fs = std::filesystem;
using hv::ComPtr;
using hv::Variant;
using namespace hv::linkhub::testclient;

constexpr double kBitsPerByte = 11;  // start, 8 data, parity, stop
constexpr double kHartBaud = 1200, kModbusBaud = 19200;
constexpr int kHartPreambles = 5;
// The poll thread's pause at the start of every pass (one telegram a pass): the servers'
// PollThreadUpdateRate default.
constexpr double kPollPauseSeconds = 0.030;
// HART's line wait on a line known free reads 7 bytes with a time-out of 11000 / baud whole ms
// each plus 15 ms, and the port sleeps its pre-send delay (20 ms) before sending.
constexpr double kHartLineWaitSeconds = (7 * int(11000 / kHartBaud) + 15) / 1000.0;
constexpr double kHartPreSendSeconds = 0.020;

// The simulator's history lines: "<what> <hex>" with " -" when not answered.
struct Telegram {
    std::string what;
    std::vector<unsigned> bytes;
    bool answered = true;
};

std::vector<Telegram> History(const std::string& reply) {
    std::vector<Telegram> out;
    std::istringstream lines(reply);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("ok", 0) == 0) continue;
        std::istringstream words(line);
        Telegram t;
        words >> t.what;
        std::string w;
        while (words >> w) {
            if (w == "-") {
                t.answered = false;
                continue;
            }
            for (size_t k = 0; k + 1 < w.size(); k += 2)
                t.bytes.push_back(unsigned(std::stoul(w.substr(k, 2), nullptr, 16)));
        }
        out.push_back(std::move(t));
    }
    return out;
}

unsigned Word(const std::vector<unsigned>& b, size_t at) {
    return at + 1 < b.size() ? b[at] << 8 | b[at + 1] : 0;
}

// HART long frames: preambles, delimiter, 5 address bytes, command, byte count, data,
// checksum; an answer's data begins with the two status bytes.
double HartLineSeconds(const std::vector<Telegram>& history, bool requests) {
    double bytes = 0;
    for (const Telegram& t : history) {
        const unsigned command = unsigned(std::strtoul(t.what.c_str(), nullptr, 10));
        if (requests) bytes += kHartPreambles + 9 + t.bytes.size();
        if (!t.answered) continue;
        size_t data = t.bytes.size();
        if (command == 0) data = 22;
        if (command == 200 || command == 201) data = 4 + 2 * Word(t.bytes, 2);
        if (command == 133 || command == 134) data = 2 + 20;
        bytes += kHartPreambles + 9 + 2 + data;
    }
    return bytes * kBitsPerByte / kHartBaud;
}

// Modbus RTU: the frame and its CRC, each frame followed by 3.5 characters of silence.
double ModbusLineSeconds(const std::vector<Telegram>& history, bool requests) {
    double bytes = 0;
    for (const Telegram& t : history) {
        if (requests) bytes += t.bytes.size() + 2 + 3.5;
        if (!t.answered || t.bytes.size() < 2) continue;
        const unsigned fc = t.bytes[1];
        size_t answer = t.bytes.size() + 2;
        if (fc == 3 || fc == 4) answer = 5 + 2 * Word(t.bytes, 4);
        if (fc == 6 || fc == 16) answer = 8;
        bytes += answer + 3.5;
    }
    return bytes * kBitsPerByte / kModbusBaud;
}

struct Rig {
    const char* server;    // ProgID
    const char* protocol;  // server table name
    const char* simulator;
    std::vector<std::string> simArgs;
    hv::linkhub::CCfgFile::Identity identity;
    std::vector<std::pair<const char*, Variant>> channel;
    // The line time of the telegrams: with the requests on a real line, without them on the
    // pseudo-terminal, where only the simulator's answers take byte time.
    double (*lineSeconds)(const std::vector<Telegram>&, bool requests);
};

// The shipped description with its holding registers replaced by n 32-bit registers at one
// run of even addresses (the driver types a register it has no entry for as such), for a
// backup of a size of the benchmark's choosing; its path.
std::string DescriptionWithRegisters(const std::string& shipped, int n) {
    std::ifstream in(shipped);
    const fs::path out = hv::testing::Root() / ("bsk2A0-" + std::to_string(n) + ".ini");
    std::ofstream o(out);
    std::string line;
    bool inHoldings = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            inHoldings = line.rfind("[HREG]", 0) == 0;
            o << line << "\n";
            if (inHoldings) {
                for (int k = 0; k < n; ++k)
                    o << "HREG_Entry" << k << "=0,Bench-Value" << k << "," << 2000 + 2 * k
                      << ",DWORD,0,0,65535,,\n";
                o << "HReg_Num=" << n << "\n\n";
            }
            continue;
        }
        if (!inHoldings) o << line << "\n";
    }
    return out.string();
}

void BM_Backup(benchmark::State& state) {
    const bool hart = state.range(0) == 0;
    const int registers = int(state.range(1));
    hv::testing::StageRoot();
    const std::string shared = (hv::testing::BuildDir() / "shared").string();
    const std::string modbusIni = registers > 0
                                      ? DescriptionWithRegisters(shared + "/bsk2A0.ini", registers)
                                      : shared + "/bsk2A0.ini";
    Rig rig = hart ? Rig{"OrvikVessonic.loopgate",
                         "HART",
                         "hartsim",
                         {"--device", "type=ysl,ini=" + shared + "/bsk2A0.ini", "--no-hartip",
                          "--byte-us", std::to_string(int(1e6 * kBitsPerByte / kHartBaud))},
                         {u"HART", u"0", u"Tank1", u"ysl", u"2A0", false, 0},
                         {{"Baudrate", Variant(LONG(1200))}, {"Version", Variant(LONG(7))}},
                         &HartLineSeconds}
                   : Rig{"OrvikVessonic.busgate",
                         "Modbus",
                         "mbsim",
                         {"--device", "type=bsk,address=7,ini=" + modbusIni, "--tcp", "-1", "--udp",
                          "-1", "--byte-us", std::to_string(int(1e6 * kBitsPerByte / kModbusBaud))},
                         {u"Modbus", u"7", u"Silo2", u"bsk", u"2A0", false, 7},
                         {{"Baudrate", Variant(LONG(19200))}},
                         &ModbusLineSeconds};
    const char* serverProgram = hart ? "loopgate" : "busgate";
    if (hv::testing::RunProgram(serverProgram, {"regserver"}) != 0 ||
        hv::testing::RegisterModule("profilestore.so") != 0 ||
        (!hart && hv::testing::RegisterModule("devcatalog.so") != 0)) {
        state.SkipWithError("the server could not be registered");
        return;
    }
    if (!hart) {
        CHLVString templates;
        CRegistryHelper::GetTemplatesFolder(templates);
        const fs::path server = fs::path(static_cast<const char*>(templates)) / "Server";
        fs::create_directories(server);
        std::ofstream(server / "Devicedb_bg.mdb").flush();
    }
    hv::rpc::Install();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const fs::path cfg = hv::testing::Root() / "Config";
    const fs::path ini = hv::testing::Root() / "Descriptions";
    fs::create_directories(cfg);
    fs::create_directories(ini);
    // The simulated transmitter of type ysl carries the registers of the Brask description.
    fs::copy_file(fs::path(shared) / "bsk2A0.ini", ini / "ysl2A0.ini",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(modbusIni, ini / "bsk2A0.ini", fs::copy_options::overwrite_existing);
    const std::string tag = hv::FromUtf16(rig.identity.tag);
    hv::linkhub::CCfgFile::WriteIdentity((cfg / (tag + ".cfg")).string(), rig.identity);
    auto sim = std::make_unique<SimProgram>(rig.simulator, rig.simArgs);
    {
        ComPtr<IClassFactory> factory;
        ComPtr<IDispatch> app;
        hv::linkhub::GetApplicationClassObject(IID_IClassFactory, factory.PutVoid());
        if (sim->Pty().empty() || !factory ||
            FAILED(factory->CreateInstance(nullptr, IID_IDispatch, app.PutVoid()))) {
            state.SkipWithError("no simulator or no application");
            CoUninitialize();
            return;
        }
        Put(app.Get(), "CfgFilePath", Text(cfg.string()));
        Put(app.Get(), "IniFilePath", Text(ini.string()));
        Call(app.Get(), "Initialize",
             {Strings({rig.server}), Strings({rig.protocol}), Strings({"1"})});
        Call(app.Get(), "LoadConfiguredDevices");
        ComPtr<IDispatch> d = Object(Call(app.Get(), "GetDeviceByIndex", {Variant(LONG(1))}));
        ComPtr<IDevice> device;
        if (d) d->QueryInterface(IID_IDevice, device.PutVoid());
        rig.channel.push_back({"CommDevice", Text(sim->Pty())});
        rig.channel.push_back({"Enabled", Variant(true)});
        ConfigureChannel(hv::ToUtf16(rig.protocol), rig.channel);
        ComPtr<IKVRCallBacks> sink;
        hv::linkhub::CreateKVRCallBacks(sink.Put());
        if (!device || FAILED(device->LoadIniFile()) || !sink) {
            state.SkipWithError("the device was not configured");
        } else {
            Call(d.Get(), "Connect");
            const hv::Bstr path{std::string_view((hv::testing::Root() / "bench.bak").string())};
            double line = 0, answers = 0, taken = 0;
            std::vector<double> ratios, paused;
            HRESULT status = S_OK;
            for (auto _ : state) {
                sim->Command("clearhistory");
                const auto start = std::chrono::steady_clock::now();
                status = device->Backup(sink.Get(), path.Get(), 0);
                const std::chrono::duration<double> elapsed =
                    std::chrono::steady_clock::now() - start;
                state.SetIterationTime(elapsed.count());
                taken += elapsed.count();
                const std::vector<Telegram> telegrams = History(sim->Command("history 100000"));
                line += rig.lineSeconds(telegrams, true);
                const double answered = rig.lineSeconds(telegrams, false);
                answers += answered;
                if (answered > 0) {
                    ratios.push_back(elapsed.count() / answered);
                    const double pauses =
                        kPollPauseSeconds + (hart ? kHartLineWaitSeconds + kHartPreSendSeconds : 0);
                    paused.push_back(elapsed.count() /
                                     (answered + pauses * double(telegrams.size())));
                }
            }
            const std::string name =
                (hart ? "backup_hart_1200" : "backup_modbus_rtu_19200") +
                (registers > 0 ? "_" + std::to_string(registers) + "_registers" : std::string());
            hv::testing::PrintPaired(name, "backup time over the line time of its telegrams",
                                     hv::testing::Summarize(ratios));
            hv::testing::PrintPaired(name + "_with_pauses",
                                     hart ? "backup time over line time plus the poll, line-wait "
                                            "and pre-send pauses"
                                          : "backup time over line time plus the poll pauses",
                                     hv::testing::Summarize(paused));
            state.counters["line_s"] = line / double(state.iterations());
            state.counters["answers_s"] = answers / double(state.iterations());
            // The backup's time over the least the simulated line allows for its telegrams.
            state.counters["ratio"] = answers > 0 ? taken / answers : 0;
            if (status != S_OK) {
                char text[64];
                std::snprintf(text, sizeof text, "the backup failed: 0x%08X", unsigned(status));
                state.SkipWithError(text);
            }
        }
        device = nullptr;
        d = nullptr;
        Call(app.Get(), "Terminate");
    }
    sim.reset();
    CoUninitialize();
}
// 0: HART, 1: Modbus RTU; the description's own registers (0), or so many words.
BENCHMARK(BM_Backup)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1000})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    hv::testing::UseBuildDirOfProgram();
    if (!std::getenv("HV_SOURCE_DIR")) ::setenv("HV_SOURCE_DIR", HV_BENCH_SOURCE_DIR, 1);
    hv::testing::MakeRoot();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    hv::testing::RemoveRoot();
    return 0;
}
