// The registry's hot path: the servers and gdx open a key and read one value per setting.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/registry/registry.h"

namespace {

// A root of its own, removed at the end.
struct BenchRoot {
    BenchRoot() {
        char tmpl[] = "/tmp/hvbench-XXXXXX";
        if (mkdtemp(tmpl)) path = tmpl;
        // Must come before the first registry call below, which takes its root from this variable;
        // the 1 replaces an inherited value.
        setenv("HOLVISTA_ROOT", path.c_str(), 1);
        std::filesystem::create_directories(path / "registry");
        HKEY k = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVIK\\HOLVISTA\\Shared", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &k, nullptr);
        const char text[] = "/opt/holvista/shared/";
        // The empty name is the key's default value. sizeof counts the closing NUL, so 22 bytes
        // are stored for 21 characters.
        RegSetValueExA(k, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
        RegCloseKey(k);
    }
    ~BenchRoot() {
        std::error_code ec;
        // The error_code overload reports a failed removal in ec instead of throwing out of the
        // destructor.
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

// Built on the first call, shared by both benchmarks and destroyed at normal exit.
BenchRoot& Root() {
    static BenchRoot r;
    return r;
}

void BM_OpenQueryClose(benchmark::State& state) {
    Root();
    char buf[260];
    for (auto _ : state) {
        HKEY k = nullptr;
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVIK\\HOLVISTA\\Shared", 0, KEY_READ, &k);
        // cb is reset each pass because the query overwrites the buffer size, 260, with the size
        // of the data.
        DWORD type = 0, cb = sizeof buf;
        RegQueryValueExA(k, "", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb);
        RegCloseKey(k);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_OpenQueryClose);

void BM_SetDword(benchmark::State& state) {
    Root();
    HKEY k = nullptr;
    // Opened outside the loop, so only the set is timed.
    RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\ORVIK\\HOLVISTA\\Communication", 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &k, nullptr);
    DWORD v = 0;
    for (auto _ : state) {
        // Each write stores a number different from the last, starting at 1.
        ++v;
        RegSetValueExA(k, "Status", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
    }
    RegCloseKey(k);
}
BENCHMARK(BM_SetDword);

}  // namespace

BENCHMARK_MAIN();
