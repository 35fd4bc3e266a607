// Round trips through the layer against a raw Unix-socket ping-pong of about the same bytes,
// in the same run: a small call in process, and across processes (rpc_testserver started by
// activation, the raw echo in a forked child) a small call, a 64 KiB BSTR, a 64 KiB SAFEARRAY
// of VT_UI1 and eight threads on one proxy. For eight threads "x_raw" is eight raw pairs'
// rate over the calls' and "x_one_thread" the eight threads' call rate over one thread's. At
// the end the call and its raw round trip take turns in steady bursts and the ratio of their
// times is printed, and 8, 64 and 256 threads on one proxy take turns with as many raw pairs,
// 256 threads also with 64; a "cpu" line beside each of these gives what a call or round trip
// cost both of its processes in CPU time and context switches.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/rpc/rpc.h"
#include "platform/rpc/tests/rpc_test_util.h"
#include "testing/paired.h"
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
double g_oneThreadRate = 0;   // small calls per second, one thread
double g_rawThreadsRate = 0;  // small raw round trips per second, eight pairs at once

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
        // Keeps its own end only: an end of another thread's pair held here would keep that
        // pair's echo from ever seeing the end.
        const int fd = ::dup2(sv[1], 3);
        ::close_range(4, ~0U, 0);
        while (ReadAll(fd, buf.data(), n))
            if (::write(fd, buf.data(), back) != ssize_t(back)) break;
        ::_exit(0);
    }
    ::close(sv[1]);
    const auto t0 = Clock::now();
    for (auto _ : state) {
        if (::write(sv[0], buf.data(), n) != ssize_t(n)) break;
        ReadAll(sv[0], buf.data(), back);
    }
    const double seconds =
        std::chrono::duration<double>(Clock::now() - t0).count() / double(state.iterations());
    if (state.threads() > 1 && state.thread_index() == 0)
        g_rawThreadsRate = double(state.threads()) / seconds;
    ::close(sv[0]);
    ::waitpid(child, nullptr, 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawProcessPingPong)->Arg(kSmall)->Arg(kBstr64K)->Arg(kArray64K)->UseRealTime();
// What the machine gives eight pairs at once: the ceiling of eight threads' calls.
BENCHMARK(BM_RawProcessPingPong)->Arg(kSmall)->Threads(8)->UseRealTime();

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
    } else if (g_oneThreadRate > 0) {
        // Every thread ran as many calls in the same time.
        state.counters["x_one_thread"] = double(state.threads()) / seconds / g_oneThreadRate;
        if (g_rawThreadsRate > 0)
            state.counters["x_raw"] = g_rawThreadsRate / (double(state.threads()) / seconds);
    }
}
BENCHMARK(BM_RpcProcessCall)->Arg(kSmall)->Arg(kBstr64K)->Arg(kArray64K)->UseRealTime();
BENCHMARK(BM_RpcProcessCall)->Arg(kSmall)->Threads(8)->UseRealTime();

// The raw echo of a payload in a forked child, for the pairing.
class RawPeer {
public:
    explicit RawPeer(int payload)
        : n_(RawBytes(payload)), back_(payload == kSmall ? kReplyBytes : n_), buf_(n_, 1) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv_) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            const int fd = ::dup2(sv_[1], 3);
            ::close_range(4, ~0U, 0);
            while (ReadAll(fd, buf_.data(), n_))
                if (::write(fd, buf_.data(), back_) != ssize_t(back_)) break;
            ::_exit(0);
        }
        ::close(sv_[1]);
    }
    ~RawPeer() {
        if (child_ <= 0) return;
        ::close(sv_[0]);
        ::waitpid(child_, nullptr, 0);
    }
    bool RoundTrip() {
        return child_ > 0 && ::write(sv_[0], buf_.data(), n_) == ssize_t(n_) &&
               ReadAll(sv_[0], buf_.data(), back_);
    }

    pid_t pid() const { return child_; }

private:
    size_t n_, back_;
    std::vector<char> buf_;
    int sv_[2] = {-1, -1};
    pid_t child_ = -1;
};

bool Call(IRpcTest* obj, int payload, BSTR text, const VARIANT& array) {
    if (payload == kSmall) {
        LONG sum = 0;
        return obj->Add(1, 2, &sum) == S_OK;
    }
    if (payload == kBstr64K) {
        BSTR back = nullptr;
        const HRESULT hr = obj->Echo(text, &back);
        SysFreeString(back);
        return hr == S_OK;
    }
    VARIANT back;
    VariantInit(&back);
    const HRESULT hr = obj->EchoVariant(array, &back);
    VariantClear(&back);
    return hr == S_OK;
}

void PairPayloads() {
    IRpcTest* obj = Server().Get();
    BSTR text = SysAllocStringLen(nullptr, UINT(kPayloadBytes / 2));
    for (size_t i = 0; i < kPayloadBytes / 2; ++i) text[i] = char16_t(u'a' + i % 26);
    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_UI1;
    array.parray = SafeArrayCreateVector(VT_UI1, 0, ULONG(kPayloadBytes));
    const char* names[] = {"rpc_small_call", "rpc_bstr_64k", "rpc_safearray_64k"};
    for (int payload : {kSmall, kBstr64K, kArray64K}) {
        RawPeer raw(payload);
        const auto rpc =
            hv::testing::Repeat([&] { return obj && Call(obj, payload, text, array); });
        const auto peer = hv::testing::Repeat([&] { return raw.RoundTrip(); });
        hv::testing::PrintPaired(names[payload], "time of the call over the raw round trip's",
                                 hv::testing::PairBursts({}, rpc, peer));
    }
    SysFreeString(text);
    VariantClear(&array);
}

// CPU time and context switches of processes over the bursts of one side, both ends counted:
// what a call costs the machine, which its rate alone hides while there are idle CPUs.
class CpuMeter {
public:
    // This process by getrusage, the others (the peers) by /proc.
    explicit CpuMeter(std::vector<pid_t> others) : others_(std::move(others)) {}

    hv::testing::BurstSide Around(hv::testing::BurstSide side) {
        return [this, side = std::move(side)](hv::testing::SteadyClock::time_point until) {
            const Sample before = Take();
            const hv::testing::BurstRun run = side(until);
            const Sample after = Take();
            if (run.units > 0) {
                units_ += run.units;
                selfUs_ += after.selfUs - before.selfUs;
                selfSwitches_ += after.selfSwitches - before.selfSwitches;
                otherUs_ += after.otherUs - before.otherUs;
                otherSwitches_ += after.otherSwitches - before.otherSwitches;
            }
            return run;
        };
    }
    void Print(const std::string& name) const {
        if (units_ <= 0) return;
        std::printf(
            "cpu %s, %.0f calls, per call: %.2f us here, %.2f us there, %.2f switches "
            "here, %.2f there\n",
            name.c_str(), units_, selfUs_ / units_, otherUs_ / units_, selfSwitches_ / units_,
            otherSwitches_ / units_);
        std::fflush(stdout);
    }

private:
    struct Sample {
        double selfUs = 0, selfSwitches = 0, otherUs = 0, otherSwitches = 0;
    };
    Sample Take() const {
        Sample s;
        rusage ru{};
        ::getrusage(RUSAGE_SELF, &ru);
        s.selfUs = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e6 +
                   double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
        s.selfSwitches = double(ru.ru_nvcsw + ru.ru_nivcsw);
        static const double usPerTick = 1e6 / double(::sysconf(_SC_CLK_TCK));
        for (pid_t pid : others_) {
            // utime and stime, the 14th and 15th fields, after the name's closing parenthesis.
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line((std::istreambuf_iterator<char>(stat)), {});
            const size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            std::string field;
            double ticks = 0;
            for (int i = 3; i <= 15 && rest >> field; ++i)
                if (i >= 14) ticks += std::stod(field);
            s.otherUs += ticks * usPerTick;
            std::error_code ec;
            for (const auto& task : std::filesystem::directory_iterator(
                     "/proc/" + std::to_string(pid) + "/task", ec)) {
                std::ifstream status(task.path() / "status");
                for (std::string l; std::getline(status, l);)
                    if (l.find("ctxt_switches:") != std::string::npos)
                        s.otherSwitches += std::stod(l.substr(l.find(':') + 1));
            }
        }
        return s;
    }
    const std::vector<pid_t> others_;
    double units_ = 0, selfUs_ = 0, selfSwitches_ = 0, otherUs_ = 0, otherSwitches_ = 0;
};

// Many clients at once: as many threads calling on the one proxy as raw pairs doing their
// round trips, in turns, the rate per client of one over the other's; and the total rate of
// 256 threads on the proxy over 64 threads', which should not fall as clients are added,
// beside the same for the raw pairs (what the machine itself loses to more threads).
void PairThreads() {
    IRpcTest* obj = Server().Get();
    const auto call = [obj](int) {
        LONG sum = 0;
        return obj && obj->Add(1, 2, &sum) == S_OK;
    };
    // A loaded machine swings a 400 ms round by a third either way: more rounds steady the
    // median.
    const hv::testing::BurstPlan plan{.rounds = 15};
    pid_t serverPid = 0;
    for (const auto& c : hv::rpc::Connection::All())
        if (!c->is_lane()) serverPid = c->peer_pid();
    std::map<int, std::vector<std::unique_ptr<RawPeer>>> peers;
    std::map<int, std::unique_ptr<hv::testing::Gang>> raw, rpc;
    for (int threads : {8, 64, 256}) {
        auto& mine = peers[threads];
        for (int t = 0; t < threads; ++t) mine.push_back(std::make_unique<RawPeer>(kSmall));
        raw[threads] = std::make_unique<hv::testing::Gang>(
            threads, [&mine](int t) { return mine[size_t(t)]->RoundTrip(); });
        rpc[threads] = std::make_unique<hv::testing::Gang>(threads, call);
        std::vector<pid_t> children;
        for (const auto& peer : mine) children.push_back(peer->pid());
        CpuMeter rawCpu(children), rpcCpu({serverPid});
        const std::string name = "rpc_threads_" + std::to_string(threads);
        hv::testing::PrintPaired(
            name, "call rate per client of the threads on one proxy over as many raw pairs'",
            hv::testing::PairBursts(plan, rawCpu.Around(std::ref(*raw[threads])),
                                    rpcCpu.Around(std::ref(*rpc[threads]))));
        rawCpu.Print("raw_pairs_" + std::to_string(threads));
        rpcCpu.Print(name);
    }
    hv::testing::PrintPaired(
        "rpc_256_over_64_threads", "total call rate of 256 threads on one proxy over 64 threads'",
        hv::testing::PairBursts(plan, std::ref(*rpc[64]), std::ref(*rpc[256])));
    hv::testing::PrintPaired(
        "raw_256_over_64_pairs", "total round trip rate of 256 raw pairs over 64 pairs'",
        hv::testing::PairBursts(plan, std::ref(*raw[64]), std::ref(*raw[256])));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    hv::testing::UseBuildDirOfProgram();
    if (!std::getenv("HV_SOURCE_DIR")) ::setenv("HV_SOURCE_DIR", HV_SOURCE_TREE, 1);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);  // the server is started detached
    hv::testing::MakeRoot();
    hv::testing::StageRoot();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (hv::testing::RunProgram(kRpcTestServer, {"regserver"}) != 0 ||
        CoCreateInstance(CLSID_RpcTest, nullptr, CLSCTX_LOCAL_SERVER, IID_IRpcTest,
                         Server().PutVoid()) != S_OK)
        std::fprintf(stderr, "rpc_testserver could not be started\n");
    benchmark::RunSpecifiedBenchmarks();
    PairPayloads();
    PairThreads();
    Server() = nullptr;
    CoUninitialize();
    benchmark::Shutdown();
    hv::testing::RemoveRoot();
    return 0;
}
