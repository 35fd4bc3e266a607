// Round trips through the layer against a raw Unix-socket ping-pong of about the same bytes,
// in the same run: a small call in process, and across processes (rpc_testserver started by
// activation, the raw echo in a forked child) a small call, a 64 KiB BSTR, a 64 KiB SAFEARRAY
// of VT_UI1 and eight threads on one proxy. "x_raw" is the call's time over the raw round
// trip's; "x_one_thread" is the eight threads' call rate over one thread's.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/rpc/rpc.h"
#include "platform/rpc/tests/rpc_test_util.h"
#include "testing/root.h"

namespace {

constexpr size_t kCallBytes = 44;
constexpr size_t kReplyBytes = 18;

bool ReadAll(int fd, char* p, size_t n) {
    while (n) {
        const ssize_t r = ::read(fd, p, n);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

void BM_RawUnixPingPong(benchmark::State& state) {
    int sv[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    std::thread echo([fd = sv[1]] {
        char buf[kCallBytes];
        while (ReadAll(fd, buf, kCallBytes))
            if (::write(fd, buf, kReplyBytes) != ssize_t(kReplyBytes)) break;
    });
    char msg[kCallBytes] = {1};
    char reply[kReplyBytes];
    for (auto _ : state) {
        if (::write(sv[0], msg, kCallBytes) != ssize_t(kCallBytes)) break;
        ReadAll(sv[0], reply, kReplyBytes);
    }
    ::shutdown(sv[0], SHUT_RDWR);
    echo.join();
    ::close(sv[0]);
    ::close(sv[1]);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawUnixPingPong)->UseRealTime();

void BM_RpcSmallCall(benchmark::State& state) {
    char dir[] = "/tmp/hvrpc-bench-XXXXXX";
    ::mkdtemp(dir);
    const std::string path = std::string(dir) + "/b.sock";
    hv::rpc::Listener listener(path, [](REFCLSID, REFIID iid, IUnknown** pp) {
        auto obj = hv::com::MakeObject<rpctest::LocalTest>();
        return obj->QueryInterface(iid, reinterpret_cast<void**>(pp));
    });
    listener.Start();
    HRESULT hr = S_OK;
    auto conn = hv::rpc::ConnectTo(path, &hr);
    hv::ComPtr<IRpcTest> obj;
    if (!conn || conn->GetClassObject(CLSID_RpcTest, IID_IRpcTest, obj.PutVoid()) != S_OK) {
        state.SkipWithError("no connection");
        return;
    }
    LONG sum = 0;
    for (auto _ : state) {
        obj->Add(1, 2, &sum);
        benchmark::DoNotOptimize(sum);
    }
    obj = nullptr;
    conn->Close();
    listener.Stop();
    std::filesystem::remove_all(dir);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RpcSmallCall)->UseRealTime();

// ---- across processes ----

enum Payload { kSmall = 0, kBstr64K = 1, kArray64K = 2 };
constexpr size_t kPayloadBytes = 64 * 1024;
// Bytes each way of the raw round trip standing for a call of that payload (frame headers
// and encoding included, roughly).
size_t RawBytes(int payload) {
    return payload == kSmall ? kCallBytes : kPayloadBytes + 64;
}

using Clock = std::chrono::steady_clock;
std::map<int, double> g_rawSeconds;  // payload -> one raw round trip
double g_oneThreadRate = 0;          // small calls per second, one thread

hv::ComPtr<IRpcTest>& Server() {
    static hv::ComPtr<IRpcTest> obj;
    return obj;
}

void BM_RawProcessPingPong(benchmark::State& state) {
    const int payload = int(state.range(0));
    const size_t n = RawBytes(payload);
    const size_t back = payload == kSmall ? kReplyBytes : n;
    std::vector<char> buf(n, 1);
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(sv[0]);
        while (ReadAll(sv[1], buf.data(), n))
            if (::write(sv[1], buf.data(), back) != ssize_t(back)) break;
        ::_exit(0);
    }
    ::close(sv[1]);
    const auto t0 = Clock::now();
    for (auto _ : state) {
        if (::write(sv[0], buf.data(), n) != ssize_t(n)) break;
        ReadAll(sv[0], buf.data(), back);
    }
    g_rawSeconds[payload] =
        std::chrono::duration<double>(Clock::now() - t0).count() / double(state.iterations());
    ::close(sv[0]);
    ::waitpid(child, nullptr, 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawProcessPingPong)->Arg(kSmall)->Arg(kBstr64K)->Arg(kArray64K)->UseRealTime();

void BM_RpcProcessCall(benchmark::State& state) {
    const int payload = int(state.range(0));
    IRpcTest* obj = Server().Get();
    if (!obj) {
        state.SkipWithError("no server");
        return;
    }
    BSTR text = SysAllocStringLen(nullptr, UINT(kPayloadBytes / 2));
    for (size_t i = 0; i < kPayloadBytes / 2; ++i) text[i] = char16_t(u'a' + i % 26);
    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_UI1;
    array.parray = SafeArrayCreateVector(VT_UI1, 0, ULONG(kPayloadBytes));
    const auto t0 = Clock::now();
    for (auto _ : state) {
        HRESULT hr = E_FAIL;
        if (payload == kSmall) {
            LONG sum = 0;
            hr = obj->Add(1, 2, &sum);
        } else if (payload == kBstr64K) {
            BSTR back = nullptr;
            hr = obj->Echo(text, &back);
            SysFreeString(back);
        } else {
            VARIANT back;
            VariantInit(&back);
            hr = obj->EchoVariant(array, &back);
            VariantClear(&back);
        }
        if (hr != S_OK) {
            state.SkipWithError("call failed");
            break;
        }
    }
    const double seconds =
        std::chrono::duration<double>(Clock::now() - t0).count() / double(state.iterations());
    SysFreeString(text);
    VariantClear(&array);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() != 0) return;
    if (state.threads() == 1) {
        if (payload == kSmall) g_oneThreadRate = 1.0 / seconds;
        if (g_rawSeconds.count(payload)) state.counters["x_raw"] = seconds / g_rawSeconds[payload];
    } else if (g_oneThreadRate > 0) {
        // Every thread ran as many calls in the same time.
        state.counters["x_one_thread"] = double(state.threads()) / seconds / g_oneThreadRate;
    }
}
BENCHMARK(BM_RpcProcessCall)->Arg(kSmall)->Arg(kBstr64K)->Arg(kArray64K)->UseRealTime();
BENCHMARK(BM_RpcProcessCall)->Arg(kSmall)->Threads(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    hv::testing::UseBuildDirOfProgram();
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);  // the server is started detached
    hv::testing::MakeRoot();
    hv::testing::StageRoot();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (hv::testing::RunProgram(kRpcTestServer, {"regserver"}) != 0 ||
        CoCreateInstance(CLSID_RpcTest, nullptr, CLSCTX_LOCAL_SERVER, IID_IRpcTest,
                         Server().PutVoid()) != S_OK)
        std::fprintf(stderr, "rpc_testserver could not be started\n");
    benchmark::RunSpecifiedBenchmarks();
    Server() = nullptr;
    CoUninitialize();
    benchmark::Shutdown();
    hv::testing::RemoveRoot();
    return 0;
}
