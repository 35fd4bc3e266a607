// Hot paths of the common library: building item-id texts, sharing strings between owners,
// loading a device description file and looking registers up in it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "servers/common/dev_reg_file.h"
#include "servers/common/device_types.h"
#include "servers/common/hlv_string.h"

namespace {

std::string DataFile(const char* name) {
    const char* src = std::getenv("HV_SOURCE_DIR");
    return (std::filesystem::path(src ? src : HV_SOURCE_DIR_DEFAULT) / "data" / name).string();
}

void BM_FormatItemId(benchmark::State& state) {
    CHLVString id;
    int n = 0;
    for (auto _ : state) {
        id.Format("%d.%d.%s.INP.%d", 1, n & 63, "bsk", n);
        benchmark::DoNotOptimize(static_cast<const char*>(id));
        ++n;
    }
}
BENCHMARK(BM_FormatItemId);

void BM_AppendInPlace(benchmark::State& state) {
    for (auto _ : state) {
        CHLVString s;
        for (int i = 0; i < 40; ++i) s += "ab";
        benchmark::DoNotOptimize(s.GetLength());
    }
}
BENCHMARK(BM_AppendInPlace);

void BM_ShareThenCopyOnWrite(benchmark::State& state) {
    const CHLVString base = CHLVString("1.0.bsk.") + "INP.1120";
    for (auto _ : state) {
        CHLVString a, b;
        a = base;
        b = a;
        b.SetAt(0, '2');
        benchmark::DoNotOptimize(static_cast<const char*>(b));
    }
}
BENCHMARK(BM_ShareThenCopyOnWrite);

void BM_ParseDottedId(benchmark::State& state) {
    const CHLVString text("12.3.vrn");
    int a = 0, b = 0;
    CHLVString name;
    for (auto _ : state) benchmark::DoNotOptimize(ParseDottedId3(text, a, b, name));
}
BENCHMARK(BM_ParseDottedId);

void BM_LoadDeviceFile(benchmark::State& state) {
    const std::string path = DataFile("bsk2A0.ini");
    for (auto _ : state) {
        CDevRegFile f(path.c_str());
        benchmark::DoNotOptimize(f.Load(1));
    }
}
BENCHMARK(BM_LoadDeviceFile)->Unit(benchmark::kMicrosecond);

void BM_LookupRegister(benchmark::State& state) {
    CDevRegFile f(DataFile("vrn2A0.ini").c_str());
    f.Load(1);
    CRegisterInfo* info = nullptr;
    LONG n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.GetRegister(kRegKindHolding, 50020 + (n++ % 10), &info));
        benchmark::DoNotOptimize(f.GetRegister(kRegKindInput, "Sip-MeasMode", &info));
    }
}
BENCHMARK(BM_LookupRegister);

}  // namespace

BENCHMARK_MAIN();
