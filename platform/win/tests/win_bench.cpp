// What the servers do often: read settings from INI files and hand events between threads.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/win/profile.h"
#include "platform/win/sync.h"

namespace {

// Reuses one fixed path, so each call replaces the previous file. The stream is closed before the
// time is set back, because a later flush would make the file look new again.
std::string MakeIni(int keys) {
    const auto path = std::filesystem::temp_directory_path() / "hv_win_bench.ini";
    std::ofstream f(path, std::ios::binary);
    for (int s = 0; s < 10; ++s) {
        f << "[Section" << s << "]\r\n";
        for (int k = 0; k < keys; ++k) f << "Key" << k << " = value " << k << "\r\n";
    }
    f.close();
    // An old file, as settings files are: the reader's cache trusts it.
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(10));
    return path.string();
}

// Asks for the last key of the last section, Key9 for an argument of 10, so a front-to-back search
// has the whole file to cross.
void BM_ProfileReadLastKey(benchmark::State& state) {
    const std::string file = MakeIni(static_cast<int>(state.range(0)));
    const std::string key = "Key" + std::to_string(state.range(0) - 1);
    char buf[64];
    for (auto _ : state)
        benchmark::DoNotOptimize(
            GetPrivateProfileStringA("Section9", key.c_str(), "", buf, sizeof buf, file.c_str()));
}
BENCHMARK(BM_ProfileReadLastKey)->Arg(10)->Arg(100);

// Both events are auto-reset, so each wait uses up one set and an iteration measures a full round
// trip of two hand-overs.
void BM_EventPingPong(benchmark::State& state) {
    HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        while (WaitForSingleObject(ping, INFINITE) == WAIT_OBJECT_0 && !stop) SetEvent(pong);
    });
    for (auto _ : state) {
        SetEvent(ping);
        WaitForSingleObject(pong, INFINITE);
    }
    // Must come before the set: otherwise the peer could wake, miss the flag and wait forever, and
    // the join would hang.
    stop = true;
    SetEvent(ping);
    peer.join();
    CloseHandle(ping);
    CloseHandle(pong);
}
BENCHMARK(BM_EventPingPong);

}  // namespace

BENCHMARK_MAIN();
