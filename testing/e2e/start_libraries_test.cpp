// What the loader maps before a server's first instruction: each shared library costs every
// start its mapping and its share of the symbol look-ups, so a server loads our platform library
// (which holds the resource reader), the C runtime and the unwinder, and nothing it needs only
// later (the log archives' zip library) or keeps inside (SQLite, the C++ runtime). The server
// names the platform library by its path in the program folder, so the loader opens that file
// without a search.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "testing/root.h"

namespace {

// The names of the shared libraries the loader maps for `program`, which does not run.
std::vector<std::string> LoadedLibraries(const std::string& program) {
    const std::string command = "LD_TRACE_LOADED_OBJECTS=1 '" + program + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::vector<std::string> names;
    if (!pipe) return names;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get())) {
        char name[1024];
        if (std::sscanf(line, " %1023s", name) == 1) names.push_back(name);
    }
    return names;
}

TEST(ServerStart, LoadsOnlyThePlatformAndTheRuntime) {
    // The runtime's stubs (pthread, rt, dl) come with a sanitizer's runtime, and so does the
    // shared C++ runtime; elsewhere each object of ours has its own copy.
#ifdef HV_SHARED_CXX_RUNTIME
    const char* const cxxRuntime = "|libstdc\\+\\+\\.so\\.6";
#else
    const char* const cxxRuntime = "";
#endif
    const std::regex allowed(
        std::string("/.*/libhv_platform\\.so|linux-vdso\\.so\\.1|/lib64/ld-linux-x86-64\\.so\\.2|"
                    "lib(c|m|gcc_s|pthread|rt|dl)\\.so\\.[0-9]+") +
        cxxRuntime);
    const std::filesystem::path folder = hv::testing::BuildDir() / "bin";
    for (const char* server : {"loopgate", "busgate"}) {
        SCOPED_TRACE(server);
        const auto names = LoadedLibraries((folder / server).string());
        ASSERT_FALSE(names.empty());
        bool platform = false;
        for (const std::string& name : names) {
            EXPECT_TRUE(std::regex_match(name, allowed)) << name << " is loaded at every start";
            const std::filesystem::path path(name);
            if (path.filename() == "libhv_platform.so") {
                std::error_code ec;
                EXPECT_TRUE(std::filesystem::equivalent(path.parent_path(), folder, ec)) << name;
                platform = true;
            }
        }
        EXPECT_TRUE(platform);
    }
}

}  // namespace
