// A server's start as a client sees it: from the activation that starts loopgate to the answer
// of its first call, against the same for the minimal rpc_testserver (fork, exec and one
// call), in turns. Each start waits until the server before it has ended. The program folder
// is left alone for a few seconds first, as an installed one is.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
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

constexpr int kRounds = 7;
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

double LoopgateStart() {
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(u"OrvikVessonic.loopgate", &clsid))) return -1;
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
        hv::testing::RunProgram(kRpcTestServer, {"regserver"}) != 0) {
        std::printf("paired loopgate_start failed (the servers could not be registered)\n");
    } else {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        hv::testing::PrintPaired("loopgate_start",
                                 "start to the first call over a minimal server's",
                                 hv::testing::Pair(kRounds, LoopgateStart, MinimalStart));
    }
    CoUninitialize();
    benchmark::Shutdown();
    hv::testing::RemoveRoot();
    return 0;
}
