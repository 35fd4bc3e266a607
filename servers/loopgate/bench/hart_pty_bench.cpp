// CPU per HART transaction on a pseudo-terminal with no line delay: this process's channel
// runs whole exchanges (line wait, request, answer search, decoding, log record) with the
// simulated transmitter, a process of its own that answers without byte time, and the
// channel's pre-send delay is 0. The CPU is the whole process's, the idle poll thread's
// included. At the end the channel and a minimal raw master (the same request written to the
// same pseudo-terminal, the answer read by its byte count) take turns, and the ratios of their
// times and of the process CPU they took are printed. At the line's real timing a third side
// takes turns as well: the raw master that also pays the pauses the channel must make before
// each request (the line wait's one quiet read on a line known free, 7 bytes' read time-out of
// 11000 / baud ms each plus 15 ms, and the port's pre-send delay), so that the ratio shows the
// channel's own overhead beside the goal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "servers/loopgate/tests/channel_rig.h"
#include "servers/loopgate/tests/hart_fixtures.h"
#include "testing/paired.h"

namespace {

double ProcessCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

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

// The raw master: the request's bytes out, the answer in up to its check byte.
class RawMaster {
public:
    explicit RawMaster(const std::string& pty) : fd_(::open(pty.c_str(), O_RDWR | O_NOCTTY)) {}
    ~RawMaster() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The pauses before the request: a read of the empty line for quietMs, then preSendMs.
    bool TransactWithPauses(const BYTE* request, size_t length, int quietMs, int preSendMs) {
        if (fd_ < 0) return false;
        ::tcflush(fd_, TCIOFLUSH);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(quietMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  until - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(left)) > 0) {
                BYTE sink[7];
                if (::read(fd_, sink, sizeof sink) <= 0) return false;
            }
        }
        if (preSendMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(preSendMs));
        return Transact(request, length);
    }
    bool Transact(const BYTE* request, size_t length) {
        if (fd_ < 0 || ::write(fd_, request, length) != ssize_t(length)) return false;
        BYTE b = 0xFF;
        int preambles = 0;
        while (b == 0xFF && preambles < 30) {
            if (!Read(&b, 1)) return false;
            ++preambles;
        }
        BYTE header[7];
        const size_t n = (b & 0x80) ? 7 : 3;
        if (!Read(header, n)) return false;
        BYTE rest[256];
        return Read(rest, size_t(header[n - 1]) + 1);
    }

private:
    bool Read(BYTE* into, size_t n) {
        while (n) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) return false;
            const ssize_t r = ::read(fd_, into, n);
            if (r <= 0) return false;
            into += r;
            n -= size_t(r);
        }
        return true;
    }
    int fd_;
};

void BM_PtyTransactionCpu(benchmark::State& state) {
    const LONG command = LONG(state.range(0));
    // 1: the line's real timing at 1200 baud (the simulator answers at its byte time and the
    // channel keeps its pre-send delay).
    const bool real = state.range(1) == 1;
    lgtest::Sim sim({"--type", "ysl", "--ini", lgtest::SharedFile("bsk2A0.ini"), "--no-hartip",
                     "--byte-us", real ? "9167" : "0"});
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
        lgtest::ChannelRig::SetLong(c, "Baudrate", real ? 1200 : 19200);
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
    if (!real) {
        cs.PreSendDelay = 0;
        ch->GetCommDeviceObject().SetSettings(cs);
    }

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
    {
        const int kRounds = 7, kTransactions = real ? 5 : 20;
        const std::vector<BYTE> request(q->GetRequestData(),
                                        q->GetRequestData() + q->GetQueryLength());
        RawMaster raw(sim.Pty());
        // Each side's process CPU as well, round by round: both run in this process.
        std::vector<double> channelCpu, masterCpu;
        const auto timed = [](std::vector<double>& cpu, const std::function<bool()>& body) {
            const double cpu0 = ProcessCpuSeconds();
            const double seconds = hv::testing::SecondsOf(body);
            cpu.push_back(ProcessCpuSeconds() - cpu0);
            return seconds;
        };
        auto channel = [&] {
            return timed(channelCpu, [&] {
                for (int k = 0; k < kTransactions; ++k)
                    if (ch->DoQuery(q.get(), ch->GetStopEvent(), nullptr) != 0) return false;
                return true;
            });
        };
        auto master = [&] {
            return timed(masterCpu, [&] {
                for (int k = 0; k < kTransactions; ++k)
                    if (!raw.Transact(request.data(), request.size())) return false;
                return true;
            });
        };
        const std::string name =
            "hart_pty_cmd" + std::to_string(command) + (real ? "_1200_baud" : "_no_line_time");
        const hv::testing::PairedRatio times = hv::testing::Pair(kRounds, channel, master);
        hv::testing::PrintPaired(name, "time of the channel's transaction over a raw master's",
                                 times);
        std::vector<double> cpuRatios;
        for (size_t k = 0; k < std::min(channelCpu.size(), masterCpu.size()); ++k)
            if (masterCpu[k] > 0) cpuRatios.push_back(channelCpu[k] / masterCpu[k]);
        hv::testing::PairedRatio cpu = hv::testing::Summarize(std::move(cpuRatios));
        cpu.failed = times.failed || cpu.ratios.empty();
        hv::testing::PrintPaired(name + "_cpu",
                                 "process CPU of the channel's transactions over "
                                 "a raw master's",
                                 cpu);
        if (real) {
            const int quietMs = int(7 * LineTimeoutMs(11000.0 / 1200) + 15);
            const int preSendMs = int(cs.PreSendDelay);
            auto paused = [&] {
                return hv::testing::SecondsOf([&] {
                    for (int k = 0; k < kTransactions; ++k)
                        if (!raw.TransactWithPauses(request.data(), request.size(), quietMs,
                                                    preSendMs))
                            return false;
                    return true;
                });
            };
            char what[160];
            std::snprintf(what, sizeof what,
                          "time of the channel's transaction over a raw master's that also "
                          "waits %d ms quiet and %d ms before sending",
                          quietMs, preSendMs);
            hv::testing::PrintPaired(name + "_vs_raw_with_pauses", what,
                                     hv::testing::Pair(kRounds, channel, paused));
        }
    }
    // The query and the items go before their channel.
    q.reset();
    items.clear();
    rig.Shutdown();
}
// Command 3 with its four variables, a read of 29 registers (200), and command 13 (tag,
// descriptor and date) without items.
BENCHMARK(BM_PtyTransactionCpu)
    ->Args({3, 0})
    ->Args({200, 0})
    ->Args({13, 0})
    ->Iterations(200)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
// Command 3 at the line's real timing.
BENCHMARK(BM_PtyTransactionCpu)
    ->Args({3, 1})
    ->Iterations(10)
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
