// CPU per HART transaction on a pseudo-terminal with no line delay: this process's channel
// runs whole exchanges (line wait, request, answer search, decoding, log record) with the
// simulated transmitter, a process of its own that answers without byte time, and the
// channel's pre-send delay is 0. The CPU is the whole process's, the idle poll thread's
// included.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "servers/loopgate/tests/channel_rig.h"
#include "servers/loopgate/tests/hart_fixtures.h"

namespace {

// "ok type ysl mfr 38 code 81 id 0x0A0B0C ..." from the simulator's status command.
bool Identity(lgtest::Sim& sim, LONG* mfr, LONG* code, DWORD* id) {
    std::istringstream words(sim.Command("status"));
    std::string w;
    bool got[3] = {};
    while (words >> w) {
        if (w == "mfr") got[0] = bool(words >> *mfr);
        if (w == "code") got[1] = bool(words >> *code);
        if (w == "id") got[2] = bool(words >> std::hex >> *id >> std::dec);
    }
    return got[0] && got[1] && got[2];
}

void BM_PtyTransactionCpu(benchmark::State& state) {
    const LONG command = LONG(state.range(0));
    lgtest::Sim sim({"--type", "ysl", "--ini", lgtest::SharedFile("bsk2A0.ini"), "--no-hartip",
                     "--byte-us", "0"});
    LONG mfr = 0, code = 0;
    DWORD id = 0;
    if (!sim.Ready() || !Identity(sim, &mfr, &code, &id)) {
        state.SkipWithError("the simulated transmitter did not start");
        return;
    }
    lgtest::ChannelRig rig;
    rig.Start();
    // No idle scan: the poll thread leaves the line to the benchmark.
    CHartChannel* ch = rig.MakeChannel(0, [&](CHartChannel& c) {
        lgtest::ChannelRig::SetText(c, "CommDevice", sim.Pty());
        lgtest::ChannelRig::SetLong(c, "Baudrate", 19200);
        lgtest::ChannelRig::SetBool(c, "ScanShortAddress", false);
        lgtest::ChannelRig::SetLong(c, "NumRetry", 1);
        lgtest::ChannelRig::SetBool(c, "Enabled", true);
    });
    if (!ch || rig.last_start_ != 0) {
        rig.Shutdown();
        state.SkipWithError("the channel did not start on the pseudo-terminal");
        return;
    }
    CommSettings cs;
    ch->GetCommDeviceObject().GetSettings(&cs);
    cs.PreSendDelay = 0;
    ch->GetCommDeviceObject().SetSettings(cs);

    // The polled query of the kind with its items, made as the item queue makes it, but not
    // polled by the channel's own thread; 200: a read of 29 registers.
    std::vector<hart_test::Item> items;
    auto add = [&](const std::string& itemId) {
        CDevDef* item = lgtest::ChannelRig::DecodedItem(ch, itemId);
        if (item) items.emplace_back(item);
        return item != nullptr;
    };
    auto q = std::make_unique<CHartQuery>(5, ch->QueryEnv());
    BOOL built = FALSE;
    if (command == 3) {
        for (int v = 1; v <= 4 && (v == 1 || built); ++v)
            built = add("1.0.ysl.cmd3." + std::to_string(v) + ".2") &&
                    (v == 1 ? q->CreateCmd3(items.back(), 1, id, mfr, code, 5)
                            : q->MatchCmd3(items.back(), DWORD(v)));
    } else if (command == 200) {
        // The gauge and temperature registers of the description file, 0 to 28.
        const int registers[] = {0, 2, 3, 4, 5, 6, 7, 8, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};
        for (size_t i = 0; i < std::size(registers) && (i == 0 || built); ++i)
            built = add("1.0.ysl.inp." + std::to_string(registers[i])) &&
                    (i == 0 ? q->CreateRegisterRead(items.back(), 1, id, mfr, code, FALSE, 5)
                            : q->MatchRegisterRead(items.back(), DWORD(i + 1), 30));
    } else {
        built = q->BuildTableCommand(command, nullptr, id, mfr, code, 5);
    }
    if (!built) {
        q.reset();
        items.clear();
        rig.Shutdown();
        state.SkipWithError("no request for the command");
        return;
    }
    q->SetMaxTries(1);
    // The first exchange also meets the device's cold-start status.
    ch->DoQuery(q.get(), ch->GetStopEvent(), nullptr);
    long long answered = 0;
    for (auto _ : state) {
        if (ch->DoQuery(q.get(), ch->GetStopEvent(), nullptr) == 0) ++answered;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["answered"] = double(answered);
    // The query and the items go before their channel.
    q.reset();
    items.clear();
    rig.Shutdown();
}
// Command 3 with its four variables, a read of 29 registers (200), and command 13 (tag,
// descriptor and date) without items.
BENCHMARK(BM_PtyTransactionCpu)
    ->Arg(3)
    ->Arg(200)
    ->Arg(13)
    ->Iterations(200)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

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
