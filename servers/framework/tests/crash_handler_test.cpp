#include "servers/framework/crash_handler.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <stdexcept>
#include <thread>

#include "testing/root.h"

namespace fs = std::filesystem;

namespace {

// Generous: the children run on a loaded machine.
constexpr int kChildBoundMs = 120000;

fs::path StandIn() {
    return hv::testing::BuildDir() / "bin" / "hv_crash_standin";
}
fs::path ReportPath() {
    return hv::testing::Root() / "logs" / "standin-report.txt";
}

// The stand-in's report as key=value pairs, waited for up to waitMs.
std::map<std::string, std::string> ReadReport(int waitMs = kChildBoundMs) {
    for (int waited = 0; !fs::exists(ReportPath()) && waited < waitMs; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::map<std::string, std::string> out;
    std::ifstream in(ReportPath());
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

void TouchProtectedPage() {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

struct ChildResult {
    int status = -1;
    long long elapsedMs = 0;
    pid_t pid = 0;
};

// Runs body in a forked child (no core files) and waits for it, at most kChildBoundMs.
ChildResult RunChild(const std::function<void()>& body) {
    const auto start = std::chrono::steady_clock::now();
    ChildResult result;
    result.pid = ::fork();
    if (result.pid == 0) {
        rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        // The system's own actions are what a fault falls back to (a sanitizer's would
        // otherwise stand in for them).
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) ::signal(sig, SIG_DFL);
        ::setenv("HV_CRASH_STANDIN_REPORT", ReportPath().c_str(), 1);
        body();
        ::_exit(99);  // the body was to end the process
    }
    for (int waited = 0; waited < kChildBoundMs; waited += 10) {
        if (::waitpid(result.pid, &result.status, WNOHANG) == result.pid) {
            result.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(result.pid, SIGKILL);
    ::waitpid(result.pid, &result.status, 0);
    ADD_FAILURE() << "the child did not end";
    result.status = -1;
    return result;
}

bool ExitedWith(int status, int code) {
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}
bool KilledBy(int status, int sig) {
    return WIFSIGNALED(status) && WTERMSIG(status) == sig;
}

CrashHandler g_handler;  // as a server has it: one global instance

TEST(CrashHandler, FaultsStartTheReporterAndEndTheProcess) {
    const struct {
        const char* what;
        int signal;
        void (*fault)();
    } cases[] = {
        {"access to a protected page", SIGSEGV, &TouchProtectedPage},
        {"abort", SIGABRT, [] { std::abort(); }},
        {"uncaught exception", SIGABRT,
         [] { std::thread([] { throw std::runtime_error("x"); }).join(); }},
        {"arithmetic fault", SIGFPE, [] { ::raise(SIGFPE); }},
    };
    for (const auto& c : cases) {
        fs::remove(ReportPath());
        const fs::path blockFile = hv::testing::Root() / "block.txt";
        const ChildResult child = RunChild([&] {
            if (!g_handler.Install("Holvista/loopgate", CrashHandler::startByPath,
                                   StandIn().c_str()))
                ::_exit(98);
            std::ofstream(blockFile) << reinterpret_cast<long>(&g_handler.PanicBlock());
            c.fault();
        });
        EXPECT_TRUE(ExitedWith(child.status, 255)) << c.what << " status " << child.status;
        const auto report = ReadReport();
        EXPECT_EQ(report.at("valid"), "1") << c.what;
        EXPECT_EQ(report.at("pidText"), std::to_string(child.pid)) << c.what;
        EXPECT_EQ(report.at("signal"), std::to_string(c.signal)) << c.what;
        EXPECT_EQ(report.at("title"), "Holvista/loopgate") << c.what;
        std::ifstream block(blockFile);
        std::string address;
        block >> address;
        EXPECT_EQ(report.at("blockText"), address) << c.what;
        EXPECT_TRUE(std::regex_match(report.at("blockText"), std::regex("-?[0-9]+")));
        if (c.signal != SIGABRT || std::string(c.what) == "abort")
            EXPECT_EQ(report.at("thread"), std::to_string(child.pid)) << c.what;  // main thread
        else
            EXPECT_NE(report.at("thread"), std::to_string(child.pid)) << c.what;
    }
}

TEST(CrashHandler, ReporterFoundThroughTheSearchPath) {
    const ChildResult child = RunChild([] {
        ::setenv("PATH", (StandIn().parent_path().string() + ":/usr/bin:/bin").c_str(), 1);
        g_handler.Install("Holvista/busgate", CrashHandler::startBySearchPath, "hv_crash_standin");
        TouchProtectedPage();
    });
    EXPECT_TRUE(ExitedWith(child.status, 255)) << child.status;
    const auto report = ReadReport();
    EXPECT_EQ(report.at("valid"), "1");
    EXPECT_EQ(report.at("title"), "Holvista/busgate");
}

TEST(CrashHandler, EndsAfterTheBoundWhenTheReporterNeverSignals) {
    const ChildResult child = RunChild([] {
        ::setenv("HV_CRASH_STANDIN_MODE", "noevent", 1);
        ::setenv("HV_CRASH_STANDIN_HOLD_MS", "300000", 1);
        g_handler.Install("Holvista/loopgate", CrashHandler::startByPath, StandIn().c_str());
        g_handler.SetReportWait(1500);
        TouchProtectedPage();
    });
    const auto report = ReadReport();
    if (report.count("reporter")) ::kill(std::stoi(report.at("reporter")), SIGKILL);
    EXPECT_TRUE(ExitedWith(child.status, 255)) << child.status;
    EXPECT_GE(child.elapsedMs, 1500);
    EXPECT_EQ(report.at("valid"), "1");
}

TEST(CrashHandler, AReporterThatEndsWithoutSignallingEndsTheWait) {
    const ChildResult child = RunChild([] {
        ::setenv("HV_CRASH_STANDIN_MODE", "noevent", 1);
        ::setenv("HV_CRASH_STANDIN_HOLD_MS", "0", 1);
        g_handler.Install("Holvista/loopgate", CrashHandler::startByPath, StandIn().c_str());
        g_handler.SetReportWait(24 * 60 * 60 * 1000);  // a day: only the reporter's end can stop it
        TouchProtectedPage();
    });
    EXPECT_TRUE(ExitedWith(child.status, 255)) << child.status;
    EXPECT_EQ(ReadReport().at("valid"), "1");
}

TEST(CrashHandler, FaultsTakeTheirDefaultCourseWithoutAReporter) {
    const struct {
        const char* what;
        LONG mode;
        const char* reporter;
        std::function<void()> fault;
        int signal;
    } cases[] = {
        {"reporter missing", CrashHandler::startByPath, "/nonexistent/crashcatch",
         &TouchProtectedPage, SIGSEGV},
        {"reporter not on the path", CrashHandler::startBySearchPath, "no-such-crashcatch",
         [] { ::raise(SIGFPE); }, SIGFPE},
        {"a breakpoint is no crash", CrashHandler::startByPath, nullptr, [] { ::raise(SIGTRAP); },
         SIGTRAP},
        {"handler of another mode", 7, nullptr, [] { std::abort(); }, SIGABRT},
    };
    for (const auto& c : cases) {
        fs::remove(ReportPath());
        const ChildResult child = RunChild([&] {
            g_handler.Install("Holvista/loopgate", c.mode,
                              c.reporter ? c.reporter : StandIn().c_str());
            c.fault();
        });
        EXPECT_TRUE(KilledBy(child.status, c.signal)) << c.what << " status " << child.status;
        EXPECT_FALSE(fs::exists(ReportPath())) << c.what;
    }
}

TEST(CrashHandler, EndWithoutReport) {
    const ChildResult child = RunChild([] {
        if (g_handler.Install("Holvista/loopgate", CrashHandler::endWithoutReport, nullptr))
            ::_exit(98);  // this mode answers false, installed all the same
        TouchProtectedPage();
    });
    EXPECT_TRUE(ExitedWith(child.status, 255)) << child.status;
    EXPECT_FALSE(fs::exists(ReportPath()));
}

TEST(CrashHandler, InstallsOnceAndPutsThePreviousActionsBack) {
    struct sigaction before {};
    ::sigaction(SIGSEGV, nullptr, &before);
    {
        CrashHandler handler;
        const CrashPanicBlock& block = handler.PanicBlock();
        EXPECT_EQ(block.signature, 0x6E81D771u);
        EXPECT_EQ(block.version, 1u);
        EXPECT_EQ(block.heapCheck, CrashHandler::kHeapCheckPending);
        const std::string longTitle(80, 't');
        EXPECT_TRUE(handler.Install(longTitle.c_str(), CrashHandler::startByPath, "/x/crashcatch"));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.applicationTitle)),
                  std::string(49, 't'));
        EXPECT_GE(static_cast<int>(block.eventHandle), 0);
        EXPECT_FALSE(handler.Install("again", CrashHandler::startByPath, "/x/crashcatch"));
        CrashHandler second;
        EXPECT_FALSE(second.Install("second", CrashHandler::startByPath, "/x/crashcatch"));
        struct sigaction now {};
        ::sigaction(SIGSEGV, nullptr, &now);
        EXPECT_NE(reinterpret_cast<void*>(now.sa_sigaction),
                  reinterpret_cast<void*>(before.sa_sigaction));
        EXPECT_TRUE(now.sa_flags & SA_ONSTACK);
    }
    struct sigaction after {};
    ::sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(reinterpret_cast<void*>(after.sa_sigaction),
              reinterpret_cast<void*>(before.sa_sigaction));
    // A new handler may be installed once the old one is gone.
    CrashHandler third;
    EXPECT_FALSE(third.Install("third", CrashHandler::notInstalled, nullptr));
    EXPECT_EQ(third.StartMode(), CrashHandler::notInstalled);
}

}  // namespace
