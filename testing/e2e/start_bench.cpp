// A server's start as a client sees it: from the activation that starts loopgate or busgate to
// the answer of its first call, against the same for the project's minimal rpc_testserver and
// against fork, exec and one ping of start_ping (a server that loads nothing), in turns. Each
// start waits until the server before it has ended. The program folder is left alone for a
// few seconds first, as an installed one is.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/com/comptr.h"
#include "platform/opcda/opcda.h"
#include "platform/rpc/rpc.h"
#include "testing/paired.h"
#include "testing/root.h"
#include "testing/rpc/test_iface.h"

namespace {

// Bound of the wait for a released server's end (loopgate's shutdown pauses are 5.5 s).
constexpr auto kEndBound = std::chrono::seconds(30);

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
        // A server's start is one unit of a burst: its end, which the next start waits for,
        // is not timed. Five rounds: each loopgate start waits for its shutdown pauses.
        const hv::testing::BurstPlan plan{.warmUp = std::chrono::milliseconds(400),
                                          .burst = std::chrono::milliseconds(400),
                                          .rounds = 5};
        const auto loopgate =
            hv::testing::RepeatTimed([] { return OpcServerStart(u"OrvikVessonic.loopgate"); });
        const auto busgate =
            hv::testing::RepeatTimed([] { return OpcServerStart(u"OrvikVessonic.busgate"); });
        const auto minimal = hv::testing::RepeatTimed(MinimalStart);
        const auto raw = hv::testing::RepeatTimed(RawStart);
        hv::testing::PrintPaired("loopgate_start",
                                 "start to the first call over the minimal rpc server's",
                                 hv::testing::PairBursts(plan, loopgate, minimal));
        hv::testing::PrintPaired("loopgate_start_over_raw",
                                 "start to the first call over fork, exec and ping of a "
                                 "minimal server",
                                 hv::testing::PairBursts(plan, loopgate, raw));
        hv::testing::PrintPaired("busgate_start_over_raw",
                                 "start to the first call over fork, exec and ping of a "
                                 "minimal server",
                                 hv::testing::PairBursts(plan, busgate, raw));
        hv::testing::PrintPaired("rpc_server_start_over_raw",
                                 "the minimal rpc server's start to its first call over fork, "
                                 "exec and ping of a minimal server",
                                 hv::testing::PairBursts(plan, minimal, raw));
    }
    CoUninitialize();
    benchmark::Shutdown();
    hv::testing::RemoveRoot();
    return 0;
}
