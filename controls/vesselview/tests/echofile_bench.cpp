// Recording a movie: the cost of one frame as the file it goes into grows (every commit
// writes the whole file anew), and of replaying one.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "controls/vesselview/echofile.h"
#include "platform/win/codepage.h"

using namespace hv::vesselview;

namespace {

// A file that already holds megabytes of earlier recordings, and an open data set in it.
std::filesystem::path MakeFile(std::int64_t megabytes) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("hv_echofile_bench_" + std::to_string(megabytes) + ".dat");
    std::filesystem::remove(path);
    hv::storage::Storage root, old;
    hv::storage::CreateCompoundFile(path, root);
    root.CreateStorage(u"Earlier", false, old);
    const std::string chunk(1 << 20, 'x');
    for (std::int64_t i = 0; i < megabytes; ++i) {
        hv::storage::Stream s;
        old.CreateStream(hv::ToUtf16(std::to_string(i)), false, s);
        s.Write(chunk.data(), chunk.size());
    }
    root.Commit();
    return path;
}

FrameData Frame() {
    FrameData f;
    f.maxDist = 30;
    f.tankEcho.curves.assign(3, std::vector<float>(1000, 1.0f));
    f.echoPeaks.peaks.resize(5);
    return f;
}

void BM_WriteFrame(benchmark::State& state) {
    const auto path = MakeFile(state.range(0));
    CTankDataStorage file("");
    file.SetFileName(path.c_str());
    file.OpenGauge("G", TRUE);
    LONG id = 0;
    file.WriteIdRecord("MOVIE", "bench", "", &id, 0);
    const FrameData f = Frame();
    for (auto _ : state) WriteFrameData(file, "G", id, f, 0x7FFFFF, 0, nullptr);
    file.CloseAll();
    std::filesystem::remove(path);
}
BENCHMARK(BM_WriteFrame)->Arg(0)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_ReadFrame(benchmark::State& state) {
    const auto path = MakeFile(0);
    CTankDataStorage file("");
    file.SetFileName(path.c_str());
    file.OpenGauge("G", TRUE);
    LONG id = 0;
    file.WriteIdRecord("MOVIE", "bench", "", &id, 0);
    for (int i = 0; i < 100; ++i) WriteFrameData(file, "G", id, Frame(), 0x7FFFFF, 0, nullptr);
    FrameData f;
    LONG n = 0;
    for (auto _ : state) ReadFrameData(file, "G", id, n++ % 100, 0x7FFFFF, f);
    file.CloseAll();
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
