// Start-up's pinning of the communication servers to the first processor: the product-name
// rule, and the pinning of a process found by its executable's name.
#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>

#include "gdx/comm/fieldbus.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"
#include "testing/root.h"

namespace {

TEST(ServerPinning, OnlyAProductNameThatBeginsWithWindows8PinsTheServers) {
    const struct {
        const char* product;
        bool pins;
    } cases[] = {{"Windows 8.1 Pro", true}, {"WINDOWS 8 Enterprise", true}, {"windows 8", true},
                 {"Windows 10 Pro", false}, {"Windows 7", false},           {"", false},
                 {" Windows 8", false}};
    for (const auto& c : cases) EXPECT_EQ(gdx::gfb_PinsServers(c.product), c.pins) << c.product;
}

// A program of a name no other process has, started by the test: pinned by its Windows name;
// a name given with capitals never matches.
TEST(ServerPinning, TheFirstProcessOfTheNameRunsOnTheFirstProcessorOnly) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor: nothing to pin";
    const std::filesystem::path program =
        hv::testing::Root() / ("hvpin" + std::to_string(::getpid()));
    std::filesystem::copy_file("/bin/sleep", program);
    HANDLE child = hv::StartProcess(program.string(), {"30"});
    ASSERT_TRUE(child);
    const pid_t pid = pid_t(GetProcessId(child));
    const auto cpus = [&] {
        cpu_set_t set;
        return sched_getaffinity(pid, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
    };
    // The child is listed once it runs the program.
    for (int i = 0; i < 100 && hv::FindProcessesByName(program.filename().string()).empty(); ++i)
        Sleep(50);
    const int before = cpus();
    gdx::gs_SetProcessAffinity("HVPIN" + std::to_string(::getpid()) + ".exe");
    EXPECT_EQ(cpus(), before);
    gdx::gs_SetProcessAffinity(program.filename().string() + ".exe");
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(pid, sizeof set, &set), 0);
    EXPECT_EQ(CPU_COUNT(&set), 1);
    EXPECT_TRUE(CPU_ISSET(0, &set));
    TerminateProcess(child, 1);
    WaitForSingleObject(child, 5000);
    CloseHandle(child);
}

}  // namespace
