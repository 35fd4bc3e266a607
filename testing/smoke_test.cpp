#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/win/root.h"
#include "testing/root.h"

// Every test process gets a root of its own, and the platform finds it.
TEST(Smoke, EachTestHasItsOwnRoot) {
    const auto root = hv::testing::Root();
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(hv::SystemRoot(), root);
    EXPECT_TRUE(std::filesystem::is_directory(hv::ProgramDir()));
    EXPECT_TRUE(hv::EnsureRunDir());
    const auto perms = std::filesystem::status(hv::RunDir()).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

namespace {
void Write(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
}
std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

// A staged root writes into its own copy of the program folder's folders, never into the
// build (a fake build tree stands in for the real one).
TEST(Smoke, StagedRootHasItsOwnDataFolder) {
    namespace fs = std::filesystem;
    const fs::path build = hv::testing::Root() / "fakebuild";
    const fs::path root = hv::testing::Root() / "staged";
    Write(build / "bin" / "prog", "#!/bin/sh\n");
    Write(build / "bin" / "Data" / "sim.ini", "[sim]\n");
    const std::string script = (hv::testing::SourceDir() / "scripts" / "stage-root.sh").string();
    const std::string command =
        "bash '" + script + "' '" + build.string() + "' '" + root.string() + "' >/dev/null";
    for (int pass = 0; pass < 2; ++pass) {  // staging again keeps what the root wrote
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_TRUE(fs::is_symlink(root / "bin" / "prog"));
        ASSERT_FALSE(fs::is_symlink(root / "bin" / "Data"));
        EXPECT_EQ(Read(root / "bin" / "Data" / "sim.ini"), "[sim]\n");
        Write(root / "bin" / "Data" / "loopgate.cfg", "channels");
        EXPECT_FALSE(fs::exists(build / "bin" / "Data" / "loopgate.cfg"));
    }
    EXPECT_EQ(Read(root / "bin" / "Data" / "loopgate.cfg"), "channels");

    // A root staged by an older script, with a link to the build's folder, gets its own.
    fs::remove_all(root / "bin" / "Data");
    fs::create_directory_symlink(build / "bin" / "Data", root / "bin" / "Data");
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_FALSE(fs::is_symlink(root / "bin" / "Data"));
    EXPECT_TRUE(fs::is_regular_file(root / "bin" / "Data" / "sim.ini"));
}

// A test root takes from the build's program folder only the files the source tree provides:
// a channel file some program left in the build's Data folder stays out (a fake build tree
// stands in for the real one).
TEST(Smoke, TestRootsCopyOnlyTheSourceTreesDataFiles) {
    namespace fs = std::filesystem;
    const fs::path build = hv::testing::Root() / "fakebuild";
    Write(build / "bin" / "prog", "#!/bin/sh\n");
    Write(build / "bin" / "Data" / "bgsimio.ini", "[sim]\n");
    Write(build / "bin" / "Data" / "loopgate.cfg", "stale channels");
    ::setenv("HV_BUILD_DIR", build.c_str(), 1);
    hv::testing::StageRoot();
    const fs::path bin = hv::testing::Root() / "bin";
    EXPECT_TRUE(fs::is_symlink(bin / "prog"));
    ASSERT_TRUE(fs::is_directory(bin / "Data"));
    EXPECT_FALSE(fs::is_symlink(bin / "Data"));
    EXPECT_EQ(Read(bin / "Data" / "bgsimio.ini"), "[sim]\n");
    EXPECT_FALSE(fs::exists(bin / "Data" / "loopgate.cfg"));
}

// What a test started from its root's programs (a server, say) ends with the test; other
// programs of the user's are left alone.
TEST(Smoke, TheRootsProgramsEndWithTheTestAndNoOthers) {
    namespace fs = std::filesystem;
    const fs::path sleeper = hv::testing::Root() / "bin" / "sleeper";
    fs::create_symlink("/bin/sleep", sleeper);
    auto start = [](const std::string& path) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(path.c_str(), path.c_str(), "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    };
    const pid_t ours = start(sleeper.string());
    const pid_t other = start("/bin/sleep");
    ASSERT_GT(ours, 0);
    ASSERT_GT(other, 0);
    // Until it has run its program, the child is not recognisable by it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fs::read_symlink("/proc/" + std::to_string(ours) + "/exe").filename() != "sleep" &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    hv::testing::StopRootPrograms();
    int status = 0;
    ASSERT_EQ(::waitpid(ours, &status, WNOHANG), ours);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(::waitpid(other, &status, WNOHANG), 0);
    ::kill(other, SIGKILL);
    ::waitpid(other, &status, 0);
}
