// The OPC group's update pass: groups of 1000, 10000 and 100000 items of which 10 or 1000
// changed since the last pass, with the ratio of the largest group's pass time to the
// smallest's for each number of changes (the pass costs what changed); and the time from
// a value change in a channel item to the client's OnDataChange across processes, with the
// server process of the OPC tests (its update period, 1000 ms, bounds that time from below
// on average by half a period).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/rpc/rpc.h"
#include "servers/framework/tests/opc_fixtures.h"
#include "servers/framework/tests/opc_rpc_ids.h"
#include "testing/paired.h"

namespace fs = std::filesystem;
using namespace opctest;

namespace {

// A sink that costs nothing beyond the call.
class CountingSink final : public hv::com::Object<CountingSink, IOPCDataCallback> {
public:
    HRESULT OnDataChange(DWORD, OPCHANDLE, HRESULT, HRESULT, DWORD n, OPCHANDLE*, VARIANT*, WORD*,
                         FILETIME*, HRESULT*) override {
        items += n;
        return S_OK;
    }
    HRESULT OnReadComplete(DWORD, OPCHANDLE, HRESULT, HRESULT, DWORD, OPCHANDLE*, VARIANT*, WORD*,
                           FILETIME*, HRESULT*) override {
        return S_OK;
    }
    HRESULT OnWriteComplete(DWORD, OPCHANDLE, HRESULT, DWORD, OPCHANDLE*, HRESULT*) override {
        return S_OK;
    }
    HRESULT OnCancelComplete(DWORD, OPCHANDLE) override { return S_OK; }
    size_t items = 0;
};

// One update pass of a group of N items of which K changed since the last pass, delivered to
// an in-process IOPCDataCallback. Only the pass is timed, not the K changes before it.
void BM_UpdatePass(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int changed = static_cast<int>(state.range(1));
    OpcTestApp app;
    ServerAndGroup sg;
    auto sink = hv::com::MakeObject<CountingSink>();
    Advise(sg.items.Get(), IID_IOPCDataCallback, sink->Unknown());
    // Registers 1..99 on addresses 1..n/99+1 of channel 1.
    ItemDefs defs;
    for (int i = 0; i < n; ++i) {
        const std::string id = "1." + std::to_string(i / 99 + 1) + "." + std::to_string(i % 99 + 1);
        defs.Add(id.c_str(), static_cast<OPCHANDLE>(i + 1));
    }
    AddResult r;
    Add(sg.items.Get(), defs, r);
    std::vector<CDevDef*> devs;
    for (int i = 0; i < n; ++i)
        devs.push_back(ChannelItem(app.Channel(0), hv::FromUtf16(defs.ids[i]).c_str()));
    for (int i = 0; i < n; ++i) SetValue(devs[i], i);
    sg.group->UpdatePass();
    sink->items = 0;

    LONG round = 1;
    int next = 0;
    for (auto _ : state) {
        for (int k = 0; k < changed; ++k) {
            SetValue(devs[next], next + 1000 * round);
            next = (next + 1) % n;
        }
        ++round;
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(sg.group->UpdatePass());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["sent_per_pass"] =
        benchmark::Counter(double(sink->items) / double(state.iterations()));
}
BENCHMARK(BM_UpdatePass)
    ->ArgsProduct({{1000, 10000, 100000}, {10, 1000}})
    ->ArgNames({"items", "changed"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The console output, and the pass times kept to print the ratio of the largest group to the
// smallest for each number of changed items.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        for (const char* changed : {"10", "1000"}) {
            const std::string prefix = "BM_UpdatePass/items:";
            const std::string suffix = std::string("/changed:") + changed + "/manual_time";
            const auto small = m_times.find(prefix + "1000" + suffix);
            const auto large = m_times.find(prefix + "100000" + suffix);
            if (small == m_times.end() || large == m_times.end() || small->second <= 0) continue;
            std::printf("update pass, %s changed: 100000 items / 1000 items = %.2fx (goal 2x)\n",
                        changed, large->second / small->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

// ---- the raw peer: the least a server must do for the same pass and keep per item ----

// A device value as a poll writes it and the group's item on it, each of the fields alone,
// kept in plain arrays indexed by handle. One lock guards every value and the dirty list:
// a poll takes it for its write, a pass once for all it takes over.
struct RawSource {
    VARIANT value{};
    FILETIME time{};
    std::u16string id;
    WORD quality = 0;
    bool queued = false;
};

struct RawItem {
    VARIANT value{};
    FILETIME time{};
    OPCHANDLE hClient = 0;
    VARTYPE vtRequested = VT_EMPTY;
    WORD quality = 0;
    bool active = true;
};

// The server and its one group: item i is on source i (the server's look-up of an id is its
// map of ids); a change queues its index once, a pass copies the queued values over and
// hands the client one array of each field.
struct RawServer {
    std::mutex lock;  // guards every source's value fields and dirty
    std::vector<RawSource> sources;
    std::unordered_map<std::u16string_view, uint32_t> byId;  // keys point into sources
    std::vector<RawItem> items;
    std::vector<uint32_t> dirty;
    // The pass's arrays, kept from pass to pass.
    std::vector<uint32_t> taken;
    std::vector<OPCHANDLE> handles;
    std::vector<VARIANT> values;
    std::vector<WORD> qualities;
    std::vector<FILETIME> times;
    std::vector<HRESULT> errors;

    void Add(const ItemDefs& defs) {
        const size_t n = defs.ids.size();
        sources.resize(n);
        items.resize(n);
        byId.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            sources[i].id = defs.ids[i];
            byId.emplace(sources[i].id, uint32_t(i));
            items[i].hClient = defs.defs[i].hClient;
        }
    }
    void Set(uint32_t i, LONG value) {
        std::lock_guard guard(lock);
        RawSource& s = sources[i];
        s.value.vt = VT_I4;
        s.value.lVal = value;
        s.quality = OPC_QUALITY_GOOD;
        GetSystemTimeAsFileTime(&s.time);
        if (!s.queued) {
            s.queued = true;
            dirty.push_back(i);
        }
    }
    size_t Pass(IOPCDataCallback* sink) {
        handles.clear();
        values.clear();
        qualities.clear();
        times.clear();
        errors.clear();
        {
            std::lock_guard guard(lock);
            taken.swap(dirty);
            for (uint32_t i : taken) {
                RawSource& s = sources[i];
                RawItem& item = items[i];
                s.queued = false;
                item.value = s.value;  // numbers: the bits as they are
                item.quality = s.quality;
                item.time = s.time;
                if (!item.active) continue;
                handles.push_back(item.hClient);
                values.push_back(item.value);
                errors.push_back(S_OK);
                qualities.push_back(item.quality);
                times.push_back(item.time);
            }
            taken.clear();  // its buffer is the dirty list's at the next pass
        }
        if (!handles.empty())
            sink->OnDataChange(0, 1, S_OK, S_OK, DWORD(handles.size()), handles.data(),
                               values.data(), qualities.data(), times.data(), errors.data());
        return handles.size();
    }
};

size_t HeapInUse() {
    return mallinfo2().uordblks;
}

ItemDefs DefsOf(int n) {
    ItemDefs defs;
    for (int i = 0; i < n; ++i) {
        const std::string id = "1." + std::to_string(i / 99 + 1) + "." + std::to_string(i % 99 + 1);
        defs.Add(id.c_str(), static_cast<OPCHANDLE>(i + 1));
    }
    return defs;
}

// The group's pass beside the raw pass, in turns, for n items of which changed changed before
// each pass; and, with bytes, the heap each keeps per item (once for each n in the table).
void PairWithRaw(int n, int changed, bool bytes) {
    // A round of 40 passes lasts a few milliseconds, which one preemption on a loaded machine
    // doubles: many rounds, for a steady median (all of them take well under a second).
    constexpr int kRounds = 21, kPasses = 40;
    OpcTestApp app;
    ServerAndGroup sg;
    auto sink = hv::com::MakeObject<CountingSink>();
    Advise(sg.items.Get(), IID_IOPCDataCallback, sink->Unknown());
    ItemDefs defs = DefsOf(n);
    // The benchmark's own list of the channel items is not the group's heap.
    std::vector<CDevDef*> devs;
    devs.reserve(n);
    const size_t before = HeapInUse();
    {
        AddResult r;
        Add(sg.items.Get(), defs, r);
    }
    for (int i = 0; i < n; ++i)
        devs.push_back(ChannelItem(app.Channel(0), hv::FromUtf16(defs.ids[i]).c_str()));
    for (int i = 0; i < n; ++i) SetValue(devs[i], i);
    sg.group->UpdatePass();
    const double groupBytes = double(HeapInUse() - before) / n;

    const size_t rawBefore = HeapInUse();
    auto raw = std::make_unique<RawServer>();
    raw->Add(defs);
    for (int i = 0; i < n; ++i) raw->Set(uint32_t(i), i);
    raw->Pass(sink.Get());
    const double rawBytes = double(HeapInUse() - rawBefore) / n;

    LONG round = 1;
    int next = 0, rawNext = 0;
    auto group = [&] {
        double seconds = 0;
        for (int p = 0; p < kPasses; ++p, ++round) {
            for (int k = 0; k < changed; ++k, next = (next + 1) % n)
                SetValue(devs[next], next + 1000 * round);
            seconds += hv::testing::SecondsOf([&] { return sg.group->UpdatePass(); });
        }
        return seconds;
    };
    auto rawSide = [&] {
        double seconds = 0;
        for (int p = 0; p < kPasses; ++p, ++round) {
            for (int k = 0; k < changed; ++k, rawNext = (rawNext + 1) % n)
                raw->Set(uint32_t(rawNext), rawNext + 1000 * round);
            seconds += hv::testing::SecondsOf([&] { return raw->Pass(sink.Get()) > 0; });
        }
        return seconds;
    };
    const std::string name =
        "opc_pass_" + std::to_string(n) + "_items_" + std::to_string(changed) + "_changed";
    hv::testing::PrintPaired(name,
                             "group update pass over a raw pass over plain arrays, one lock a pass",
                             hv::testing::Pair(kRounds, group, rawSide));
    if (bytes)
        hv::testing::PrintPaired("opc_bytes_per_item_" + std::to_string(n),
                                 "heap per item of a group over a raw item's (" +
                                     std::to_string(int(groupBytes)) + " against " +
                                     std::to_string(int(rawBytes)) + " bytes)",
                                 hv::testing::Summarize({groupBytes / rawBytes}));
}

// A system root of this process's own, with the built programs, for the server process.
class Root {
public:
    Root() {
        char tmpl[] = "/tmp/hvbench-XXXXXX";
        if (!::mkdtemp(tmpl)) return;
        m_root = tmpl;
        ::setenv("HOLVISTA_ROOT", m_root.c_str(), 1);
        for (const char* sub : {"registry", "bin", "shared", "config", "logs", "run"})
            fs::create_directories(m_root / sub);
        fs::permissions(m_root / "run", fs::perms::owner_all, fs::perm_options::replace);
        const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(bin, ec))
            if (!e.is_directory())
                fs::create_symlink(e.path(), m_root / "bin" / e.path().filename(), ec);
        const std::string exe = (m_root / "bin" / opcrpc::kServerProgram).string();
        m_ok = std::system((exe + " regserver").c_str()) == 0;
    }
    ~Root() {
        std::error_code ec;
        if (!m_root.empty()) fs::remove_all(m_root, ec);
    }
    bool Ok() const { return m_ok; }

private:
    fs::path m_root;
    bool m_ok = false;
};

Root* g_root = nullptr;

void BM_DataChangeLatencyAcrossProcesses(benchmark::State& state) {
    if (!g_root || !g_root->Ok()) {
        state.SkipWithError("no staged opc_testserver");
        return;
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        CLSID clsid{};
        CLSIDFromProgID(opcrpc::kServerProgIdW, &clsid);
        hv::ComPtr<IOPCServer> server;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IOPCServer,
                                    server.PutVoid()))) {
            state.SkipWithError("the server did not start");
            return;
        }
        hv::ComPtr<IOPCItemMgt> items;
        OPCHANDLE hGroup = 0;
        DWORD revised = 0;
        server->AddGroup(u"bench", TRUE, 1000, 1, nullptr, nullptr, 0, &hGroup, &revised,
                         IID_IOPCItemMgt, reinterpret_cast<LPUNKNOWN*>(items.Put()));
        auto sink = hv::com::MakeObject<DataSink>();
        Advise(items.Get(), IID_IOPCDataCallback, sink->Unknown());
        ItemDefs defs;
        defs.Add("2.1.5", 1);
        AddResult r;
        Add(items.Get(), defs, r);
        hv::ComPtr<IOPCSyncIO> io = items.As<IOPCSyncIO>();
        OPCHANDLE h = r.results[0].hServer;
        LONG value = 0;
        for (auto _ : state) {
            ++value;
            // Changes come at any moment of the update period, not in step with it.
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(value * 379 % 1000));
            state.ResumeTiming();
            hv::Variant v(value);
            HRESULT* errors = nullptr;
            const auto start = std::chrono::steady_clock::now();
            io->Write(1, &h, v.Get(), &errors);
            CoTaskMemFree(errors);
            const bool seen = sink->WaitFor(
                [&] { return !sink->changes.empty() && sink->changes.back().ValueOf(1) == value; });
            const auto end = std::chrono::steady_clock::now();
            if (!seen) {
                state.SkipWithError("no OnDataChange");
                break;
            }
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        }
    }
    CoUninitialize();
}
BENCHMARK(BM_DataChangeLatencyAcrossProcesses)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Everything this program does (registry, channel files, the server process) happens in a
    // root of its own, made before anything reads one.
    Root root;
    g_root = &root;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    PairWithRaw(1000, 10, false);
    PairWithRaw(1000, 1000, true);
    PairWithRaw(10000, 1000, true);
    benchmark::Shutdown();
    g_root = nullptr;
    return 0;
}
