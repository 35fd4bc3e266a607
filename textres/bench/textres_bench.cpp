// Opening a resource file and reading strings from it: what a server does for its error texts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "textres/resedit.h"

namespace {

// Saves a file of string records with ids 1 to strings and returns its path, which the caller
// removes. The process id and the serial keep names apart between concurrent runs and between
// calls.
std::string MakeFile(int strings) {
    static int serial = 0;
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("textres_bench_" + std::to_string(::getpid()) + "_" + std::to_string(++serial) + ".csr"))
            .string();
    CKVRResourcesEdit e;
    for (int i = 1; i <= strings; ++i) {
        auto s = std::make_unique<CKVRResString>();
        s->SetId(static_cast<WORD>(i));
        s->SetName("ZQKS_STRING" + std::to_string(i));
        s->SetText("The text of string number " + std::to_string(i) + ".");
        e.Add(std::move(s));
    }
    e.SaveAs(path.c_str(), FALSE);
    return path;
}

// Each pass uses a fresh object, so its construction and destruction are timed along with the
// open.
void BM_Open(benchmark::State& state) {
    const std::string path = MakeFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CKVRResources r;
        benchmark::DoNotOptimize(r.OpenResources(path.c_str(), FALSE, FALSE));
    }
    std::filesystem::remove(path);
}
// Two sizes show how the cost of opening grows with the number of records.
BENCHMARK(BM_Open)->Arg(100)->Arg(2000);

// The file is built and opened before the loop, leaving only the lookups in the timing.
void BM_GetStringById(benchmark::State& state) {
    const std::string path = MakeFile(2000);
    CKVRResources r;
    r.OpenResources(path.c_str(), FALSE, FALSE);
    WORD id = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(r.GetString(id));
        // Cycles through ids 1 to 2000, with 2000 going back to 1; the limit has to match the
        // count given to MakeFile.
        id = static_cast<WORD>(id % 2000 + 1);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_GetStringById);

// Records are loaded ahead of the loop to keep that cost out of the timing. Every pass saves over
// the file the session was opened from.
void BM_SaveAs(benchmark::State& state) {
    const std::string path = MakeFile(static_cast<int>(state.range(0)));
    CKVRResourcesEdit e;
    e.OpenResources(path.c_str(), FALSE, FALSE);
    e.LoadAllResources();
    for (auto _ : state) benchmark::DoNotOptimize(e.SaveAs(path.c_str(), FALSE));
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveAs)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();
