// Round trips of a small call through the layer, against a raw Unix-socket ping-pong of about
// the same bytes (a 44-byte call frame, an 18-byte reply), in the same run.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/com/comptr.h"
#include "platform/rpc/rpc.h"
#include "platform/rpc/tests/rpc_test_util.h"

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

}  // namespace

BENCHMARK_MAIN();
