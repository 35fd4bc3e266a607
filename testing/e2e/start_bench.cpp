// A server's start as a client sees it: from the activation that starts loopgate or busgate to
// the answer of its first call, against the same for the project's minimal rpc_testserver and
// against fork, exec and one ping of start_ping (a server that loads nothing), in turns. Each
// start waits until the server before it has ended. The program folder is left alone for a
// few seconds first, as an installed one is.
// Every start, whichever side, follows the same quiet after the answer before it: a server's
// next start has to wait out its predecessor's shutdown pauses, and a start after seconds of
// an idle machine (cold caches, sleeping CPUs) takes two to three times one that follows
// another at once, so a raw side started back to back would not be its peer.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/opcda/opcda.h"
#include "platform/rpc/rpc.h"
#include "testing/paired.h"
#include "testing/root.h"
#include "testing/rpc/test_iface.h"

namespace {

// Bound of the wait for a released server's end (loopgate's shutdown pauses are 5.5 s).
constexpr auto kEndBound = std::chrono::seconds(30);

// The quiet before every start: loopgate's shutdown pauses and its end.
constexpr auto kQuiet = std::chrono::milliseconds(6000);

// Every started server reaped (they are ours through PR_SET_CHILD_SUBREAPER); false when one
// is still running after kEndBound.
bool ServersEnded() {
    const auto until = std::chrono::steady_clock::now() + kEndBound;
    for (;;) {
        const pid_t p = ::waitpid(-1, nullptr, WNOHANG);
        if (p < 0 && errno == ECHILD) return true;
        if (p > 0) continue;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The activation of the server of progId to the answer of its GetStatus.
double OpcServerStart(const char16_t* progId) {
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(progId, &clsid))) return -1;
    double seconds = -1;
    {
        hv::ComPtr<IOPCServer> server;
        seconds = hv::testing::SecondsOf([&] {
            if (CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IOPCServer,
                                 server.PutVoid()) != S_OK)
                return false;
            OPCSERVERSTATUS* status = nullptr;
            if (server->GetStatus(&status) != S_OK || !status) return false;
            CoTaskMemFree(status->szVendorInfo);
            CoTaskMemFree(status);
            return true;
        });
    }
    return ServersEnded() ? seconds : -1;
}

double MinimalStart() {
    double seconds = -1;
    {
        hv::ComPtr<IRpcTest> server;
        seconds = hv::testing::SecondsOf([&] {
            LONG sum = 0;
            return CoCreateInstance(CLSID_RpcTest, nullptr, CLSCTX_LOCAL_SERVER, IID_IRpcTest,
                                    server.PutVoid()) == S_OK &&
                   server->Add(1, 2, &sum) == S_OK && sum == 3;
        });
    }
    return ServersEnded() ? seconds : -1;
}

// Fork, exec of start_ping with one end of a socket pair, its answer to one byte.
double RawStart() {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(sv[1], 3);  // the copy is kept across exec
        ::execl(HV_START_PING, HV_START_PING, nullptr);
        ::_exit(127);
    }
    ::close(sv[1]);
    char c = 'p';
    const bool answered =
        child > 0 && ::write(sv[0], &c, 1) == 1 && ::read(sv[0], &c, 1) == 1 && c == 'p';
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(sv[0]);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    return answered && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// When the last start of any side had its answer (the benchmark's one thread).
std::chrono::steady_clock::time_point lastAnswer;

// A start after kQuiet has passed since the answer before it.
double AfterQuiet(double (*start)()) {
    std::this_thread::sleep_until(lastAnswer + kQuiet);
    const double seconds = start();
    lastAnswer = std::chrono::steady_clock::now();
    return seconds;
}

// The mean of raw starts one right after another for 400 ms.
double RawBackToBack() {
    const auto run = hv::testing::RepeatTimed(RawStart)(std::chrono::steady_clock::now() +
                                                        std::chrono::milliseconds(400));
    lastAnswer = std::chrono::steady_clock::now();
    return run.units > 0 ? run.seconds / run.units : -1;
}

double MedianMicroseconds(std::vector<double> seconds) {
    return hv::testing::Summarize(std::move(seconds)).median * 1e6;
}

struct Side {
    const char* name;
    std::function<double()> start;
};

struct Ratio {
    const char* name;
    const char* what;
    size_t a, b;  // sides
};

// Every round starts each side once, in an order turned by one each round, so that a slow
// stretch of the machine falls on every side alike, and each pair's ratio is taken within a
// round: a quiet start is several seconds, and all pairs share one set of rounds.
void PrintRounds(int rounds, const std::vector<Side>& sides, const std::vector<Ratio>& pairs) {
    const size_t n = sides.size();
    std::vector<std::vector<double>> times(n);
    bool failed = false;
    for (int k = -1; k < rounds && !failed; ++k) {  // round -1 warms up
        for (size_t j = 0; j < n && !failed; ++j) {
            const size_t side = (size_t(k + 1) + j) % n;
            const double t = sides[side].start();
            failed = t <= 0;
            if (failed)
                std::printf("# %s failed in round %d\n", sides[side].name, k + 1);
            else if (k >= 0)
                times[side].push_back(t);
        }
    }
    for (const Ratio& r : pairs) {
        hv::testing::PairedRatio out;
        if (failed) {
            out.failed = true;
        } else {
            std::vector<double> ratios;
            for (int k = 0; k < rounds; ++k) ratios.push_back(times[r.a][k] / times[r.b][k]);
            out = hv::testing::Summarize(std::move(ratios));
        }
        // The sides' own medians beside the ratio: a ratio that moves says which side moved.
        std::string what = r.what;
        if (!failed) {
            char sidesText[160];
            std::snprintf(sidesText, sizeof(sidesText), " (medians: %s %.0f us, %s %.0f us)",
                          sides[r.a].name, MedianMicroseconds(times[r.a]), sides[r.b].name,
                          MedianMicroseconds(times[r.b]));
            what += sidesText;
        }
        hv::testing::PrintPaired(r.name, what, out);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    hv::testing::UseBuildDirOfProgram();
    if (!std::getenv("HV_SOURCE_DIR")) ::setenv("HV_SOURCE_DIR", HV_BENCH_SOURCE_DIR, 1);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);  // servers are started detached
    hv::testing::MakeRoot();
    hv::testing::StageRoot();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (hv::testing::RunProgram("loopgate", {"regserver"}) != 0 ||
        hv::testing::RunProgram("busgate", {"regserver"}) != 0 ||
        hv::testing::RunProgram(kRpcTestServer, {"regserver"}) != 0) {
        std::printf("paired loopgate_start failed (the servers could not be registered)\n");
    } else {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        enum { kLoopgate, kBusgate, kMinimal, kRaw, kRawBackToBack };
        const std::vector<Side> sides = {
            {"loopgate",
             [] { return AfterQuiet([] { return OpcServerStart(u"OrvikVessonic.loopgate"); }); }},
            {"busgate",
             [] { return AfterQuiet([] { return OpcServerStart(u"OrvikVessonic.busgate"); }); }},
            {"rpc_testserver", [] { return AfterQuiet(MinimalStart); }},
            {"raw", [] { return AfterQuiet(RawStart); }},
            {"raw back to back", RawBackToBack},
        };
        constexpr const char* kOverRaw =
            "start to the first call over fork, exec and ping of a minimal server";
        // A cold start swings more than a warm one: the median of nine rounds moved by 0.5
        // between runs on a quiet machine, of fifteen by 0.3 or more.
        PrintRounds(21, sides,
                    {{"loopgate_start", "start to the first call over the minimal rpc server's",
                      kLoopgate, kMinimal},
                     {"loopgate_start_over_raw", kOverRaw, kLoopgate, kRaw},
                     {"busgate_start_over_raw", kOverRaw, kBusgate, kRaw},
                     {"rpc_server_start_over_raw",
                      "the minimal rpc server's start to its first call over fork, exec and "
                      "ping of a minimal server",
                      kMinimal, kRaw},
                     {"raw_start_after_quiet",
                      "fork, exec and ping of a minimal server after the quiet over the same "
                      "started back to back",
                      kRaw, kRawBackToBack}});
    }
    CoUninitialize();
    benchmark::Shutdown();
    hv::testing::RemoveRoot();
    return 0;
}
