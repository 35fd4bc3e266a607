/*
 * Tests starting, finding, ending and waiting for processes, and named mutexes shared between
 * them. The other process is the hv_win_child program: its first argument picks what it does and
 * its exit code carries the result back, so many checks are a Start followed by WaitExit. Where
 * the order of two processes matters, the child creates a file once it holds the mutex and
 * WaitForFile waits for that file, since a fixed delay would not prove that the child had got so
 * far.
 */
#include "platform/win/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/win/sync.h"
#include "testing/root.h"

namespace fs = std::filesystem;

namespace {

constexpr DWORD kLong = 30000;

std::string Child() {
    return (hv::testing::BuildDir() / "tests" / "hv_win_child").string();
}

// The returned Handle owns the process handle, so a temporary, as in WaitExit(Start(...).get()),
// stays open until WaitExit has returned.
hv::Handle Start(const std::vector<std::string>& args, DWORD* pid = nullptr) {
    return hv::Handle(hv::StartProcess(Child(), args, pid));
}

// Uses EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
// function that returns one. After a failed wait the code is therefore still read.
DWORD WaitExit(HANDLE h) {
    EXPECT_EQ(WaitForSingleObject(h, kLong), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(h, &code));
    return code;
}

bool WaitForFile(const fs::path& p) {
    for (int i = 0; i < 3000; ++i) {
        if (fs::exists(p)) return true;
        Sleep(10);
    }
    return false;
}

TEST(Processes, ExitCodeAfterEnd) {
    auto p = Start({"exit", "7"});
    ASSERT_TRUE(p);
    EXPECT_EQ(WaitExit(p.get()), 7u);
}

TEST(Processes, ChildInheritsNoDescriptorBeyondTheStandardOnes) {
    // Opened without O_CLOEXEC and closed after the child has ended, so it is there to be
    // inherited when the child starts.
    const int fd = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
    ASSERT_GE(fd, 0);
    auto p = Start({"fds", "-"});
    ASSERT_TRUE(p);
    EXPECT_EQ(WaitExit(p.get()), 0u);
    ::close(fd);
}

TEST(Processes, CommandLineWithWindowsQuoting) {
    // CreateProcessA splits the line; the child ends with its argument as number.
    std::string line = "\"" + Child() + "\" exit \"3\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &pi));
    hv::Handle h(pi.hProcess);
    EXPECT_EQ(GetProcessId(h.get()), pi.dwProcessId);
    EXPECT_EQ(WaitExit(h.get()), 3u);

    std::string missing = "/nonexistent/folder/program.exe";
    EXPECT_FALSE(CreateProcessA(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &si, &pi));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(Processes, SplitCommandLineFollowsWindowsRules) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    // A run of backslashes is special just before a quote: it is halved, and an odd one left over
    // makes the quote literal. So a\\\"b gives a\"b, while in "a\\" the quote closes the argument.
    // Elsewhere backslashes stand as they are, and "" on its own makes an empty argument.
    const Case cases[] = {
        {R"(prog a b)", {"prog", "a", "b"}},
        {R"("C:\Program Files\x.exe" -p 12)", {R"(C:\Program Files\x.exe)", "-p", "12"}},
        {R"(p "a b" c)", {"p", "a b", "c"}},
        {R"(p a\\\"b)", {"p", R"(a\"b)"}},
        {R"(p "a\\" b)", {"p", R"(a\)", "b"}},
        {R"(p a\b\c)", {"p", R"(a\b\c)"}},
        {R"(p "he said ""hi""")", {"p", R"(he said "hi")"}},
        {"  p\t\"\"  ", {"p", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(hv::SplitCommandLine(c.line), c.args);
    }
    for (std::string arg : {"plain", "with space", R"(tail\)", R"(q"uote)", R"(x\\"y)", ""}) {
        const auto back = hv::SplitCommandLine("p " + hv::QuoteArgument(arg));
        ASSERT_EQ(back.size(), 2u) << arg;
        EXPECT_EQ(back[1], arg);
    }
}

TEST(Processes, ListOpenTerminate) {
    DWORD pid = 0;
    auto p = Start({"sleep", "120000"}, &pid);
    ASSERT_TRUE(p);
    // Other children may run under the same name, so the result is searched for pid rather than
    // counted. Letter case and the .exe ending do not matter in the name.
    const auto found = hv::FindProcessesByName("HV_WIN_CHILD.exe");
    EXPECT_NE(std::find(found.begin(), found.end(), pid), found.end());

    hv::Handle opened(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    ASSERT_TRUE(opened);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(opened.get(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(opened.get(), 0), WAIT_TIMEOUT);

    ASSERT_TRUE(TerminateProcess(opened.get(), 42));
    EXPECT_EQ(WaitForSingleObject(opened.get(), kLong), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(p.get(), kLong), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeProcess(opened.get(), &code));
    EXPECT_EQ(code, 42u);
    ASSERT_TRUE(GetExitCodeProcess(p.get(), &code));
    EXPECT_EQ(code, 42u);  // the code belongs to the process, not to the handle used
    EXPECT_FALSE(TerminateProcess(p.get(), 1));  // already ended

    const auto after = hv::FindProcessesByName("hv_win_child");
    EXPECT_EQ(std::find(after.begin(), after.end(), pid), after.end());
}

TEST(Processes, ListHasThisProcessWithParent) {
    const auto all = hv::ListProcesses();
    auto self = std::find_if(all.begin(), all.end(),
                             [](auto& e) { return e.pid == GetCurrentProcessId(); });
    ASSERT_NE(self, all.end());
    EXPECT_EQ(self->parentPid, static_cast<DWORD>(::getppid()));
    EXPECT_EQ(self->exeName, "hv_win_tests");
}

TEST(Processes, OpenUnknownIdFails) {
    EXPECT_FALSE(OpenProcess(SYNCHRONIZE, FALSE, 0));
    // Above the largest process id Linux hands out, 4194304.
    EXPECT_FALSE(OpenProcess(SYNCHRONIZE, FALSE, 0x3FFFFFFF));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// ---- named mutexes across processes

TEST(NamedMutex, ExistenceIsSeenByOtherProcesses) {
    EXPECT_EQ(WaitExit(Start({"probe", "HolvistaRunning"}).get()), 0u);
    hv::Handle m(CreateMutexA(nullptr, FALSE, "HolvistaRunning"));
    ASSERT_TRUE(m);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(WaitExit(Start({"probe", "HolvistaRunning"}).get()), DWORD(ERROR_ALREADY_EXISTS));
    // Closing the last handle ends the mutex and its name, so the next probe finds nothing.
    m.reset();
    EXPECT_EQ(WaitExit(Start({"probe", "HolvistaRunning"}).get()), 0u);
}

TEST(NamedMutex, OwnershipIsExclusiveAcrossProcesses) {
    const fs::path ready = hv::testing::Root() / "owner.ready";
    auto owner = Start({"own", "hv-cross", ready.string(), "300"});
    ASSERT_TRUE(WaitForFile(ready));
    hv::Handle m(CreateMutexA(nullptr, FALSE, "hv-cross"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // The ready file shows that the child already owns the mutex, so a poll must time out now.
    EXPECT_EQ(WaitForSingleObject(m.get(), 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(m.get(), kLong), WAIT_OBJECT_0);  // after the child released
    EXPECT_EQ(WaitExit(owner.get()), 0u);
    // While we own it, another process cannot take it; once we release it, it can.
    const fs::path ready2 = hv::testing::Root() / "second.ready";
    auto second = Start({"own", "hv-cross", ready2.string(), "0"});
    EXPECT_EQ(WaitForSingleObject(second.get(), 200), WAIT_TIMEOUT);
    EXPECT_FALSE(fs::exists(ready2));
    ASSERT_TRUE(ReleaseMutex(m.get()));
    EXPECT_EQ(WaitExit(second.get()), 0u);
    EXPECT_TRUE(fs::exists(ready2));
}

TEST(NamedMutex, OwnerProcessThatDiesAbandonsIt) {
    const fs::path ready = hv::testing::Root() / "abandon.ready";
    // Opened before the owner starts and held throughout: without this handle the mutex would end
    // with its owner, and no wait could report it as abandoned.
    hv::Handle m(CreateMutexA(nullptr, FALSE, "hv-abandon"));
    auto owner = Start({"abandon", "hv-abandon", ready.string()});
    ASSERT_TRUE(WaitForFile(ready));
    EXPECT_EQ(WaitExit(owner.get()), 0u);
    EXPECT_EQ(WaitForSingleObject(m.get(), kLong), WAIT_ABANDONED);
    // WAIT_ABANDONED also hands over ownership, so the release must succeed.
    ASSERT_TRUE(ReleaseMutex(m.get()));
    // Released properly now: the next process takes it normally.
    EXPECT_EQ(WaitExit(Start({"wait", "hv-abandon"}).get()), WAIT_OBJECT_0);
}

}  // namespace
