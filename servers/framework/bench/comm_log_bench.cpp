// The communication log at full rate: formatting a query's two lines, the file log writing,
// rotating and archiving as the poll thread would drive it, and the real-time log handing
// events to its queue.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/win/sync.h"
#include "platform/win/time.h"
#include "servers/common/log_archive.h"
#include "servers/framework/file_log.h"
#include "servers/framework/realtime_log.h"

namespace fs = std::filesystem;

namespace {

CCommLogRecord Record(size_t bytes) {
    CCommLogRecord r;
    for (size_t i = 0; i < bytes; ++i) {
        r.m_requestBuffer[i] = static_cast<BYTE>(i * 7);
        r.m_responseBuffer[i] = static_cast<BYTE>(i * 11);
    }
    r.m_requestLength = r.m_responseLength = static_cast<DWORD>(bytes);
    r.m_commStatus = r.m_deviceStatus = 0;
    r.m_sendTick = GetTickCount();
    r.m_endTick = r.m_sendTick + 35;
    return r;
}

// A folder of its own for the run, removed afterwards.
struct TempFolder {
    TempFolder() {
        char tmpl[] = "/tmp/hv-commlog-bench-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempFolder() {
        WaitForLogArchives(60000);
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

void BM_FormatQueryLines(benchmark::State& state) {
    CChannelFileLog log;
    const CCommLogRecord r = Record(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::string q = log.FormatRequestLine(r);
        std::string a = log.FormatResponseLine(r);
        benchmark::DoNotOptimize(q.data());
        benchmark::DoNotOptimize(a.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatQueryLines)->Arg(8)->Arg(64)->Arg(256);

// Default settings (flush every 5 queries, 10 MB files); Arg(1) adds sets of 5 files that are
// archived as they fill.
void BM_FileLogAddRecord(benchmark::State& state) {
    TempFolder folder;
    CChannelFileLog log;
    log.SetFolder(folder.path.c_str());
    log.SetChannelNumber(1);
    log.SetStopTime(CLogDateTime::FromDate(80000.0));
    if (state.range(1)) {
        log.SetFileSize(1000000);
        log.SetMaxNoOfFiles(5);
    }
    log.Start();
    const CCommLogRecord r = Record(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(log.AddRecord(r, TRUE));
    log.Stop();
    state.SetItemsProcessed(state.iterations());
    state.counters["files"] = log.GetLastFileNumber();
}
BENCHMARK(BM_FileLogAddRecord)->Args({8, 0})->Args({64, 0})->Args({256, 0})->Args({64, 1});

void BM_RealtimeLogAddRecord(benchmark::State& state) {
    CCommEventQueue queue(1u << 20);
    CChannelRealtimeLog log;
    log.Attach(&queue, 0);
    const CCommLogRecord r = Record(static_cast<size_t>(state.range(0)));
    size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(log.AddRecord(r, TRUE));
        // The delivery side takes the events every so often, as its 100 ms pass would.
        if (++n % 1024 == 0) {
            state.PauseTiming();
            queue.TakeAll();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RealtimeLogAddRecord)->Arg(8)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
