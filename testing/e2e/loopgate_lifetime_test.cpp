// loopgate's life as a process: it ends after its last client however short the visit, makes
// no object once it decided to end, and a second run of the program leaves it serving.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/opcda/opcda.h"
#include "platform/rpc/pool.h"
#include "platform/rpc/rpc.h"
#include "platform/win/codepage.h"
#include "platform/win/sync.h"
#include "servers/kvrapi/interfaces.h"
#include "testing/e2e/e2e_support.h"
#include "testing/hartsim/sim_process.h"
#include "testing/root.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapQuarantined = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kHeapQuarantined = true;
#else
constexpr bool kHeapQuarantined = false;
#endif
#else
constexpr bool kHeapQuarantined = false;
#endif

using hv::ComPtr;

// Polls pred until it holds or the bound (generous: loopgate's own shutdown takes seconds).
bool WaitFor(const std::function<bool()>& pred, int ms = 40000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<pid_t> Loopgates() {
    return e2etest::ServerProcesses("loopgate");
}

// The process has closed its files: it is a zombie or gone. Its command line reads empty
// earlier, once its memory goes, while it still holds its files and locks.
bool FilesClosed(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return true;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

class LoopgateLifetime : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        ASSERT_EQ(hv::testing::RunProgram("loopgate", {"regserver"}), 0);
        hv::rpc::Install();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(CLSIDFromProgID(u"OrvikVessonic.loopgate", &clsid_), S_OK);
    }
    void TearDown() override {
        EXPECT_TRUE(WaitFor([] { return Loopgates().empty(); }));
        CoUninitialize();
    }
    HRESULT Create(ComPtr<IOPCServer>* out) {
        return CoCreateInstance(clsid_, nullptr, CLSCTX_LOCAL_SERVER, IID_IOPCServer,
                                out->PutVoid());
    }
    CLSID clsid_{};
};

TEST_F(LoopgateLifetime, EndsAfterAClientThatStayedOnlyAMoment) {
    ComPtr<IOPCServer> server;
    ASSERT_EQ(Create(&server), S_OK);
    ASSERT_EQ(Loopgates().size(), 1u);
    server = nullptr;
    EXPECT_TRUE(WaitFor([] { return Loopgates().empty(); }));
}

// The running mutex marks a suite server from its first answer, not longer than it runs.
TEST_F(LoopgateLifetime, AServerThatAnsweredMarksTheSuiteRunningWhileItRuns) {
    auto marked = [] {
        return hv::Handle(OpenMutexA(SYNCHRONIZE, FALSE, "HolvistaRunning")).get() != nullptr;
    };
    ASSERT_FALSE(marked());
    ComPtr<IOPCServer> server;
    ASSERT_EQ(Create(&server), S_OK);
    OPCSERVERSTATUS* status = nullptr;
    ASSERT_EQ(server->GetStatus(&status), S_OK);
    CoTaskMemFree(status->szVendorInfo);
    CoTaskMemFree(status);
    EXPECT_TRUE(WaitFor(marked));
    const std::vector<pid_t> running = Loopgates();
    ASSERT_EQ(running.size(), 1u);
    server = nullptr;
    ASSERT_TRUE(WaitFor([&] { return FilesClosed(running[0]); }));
    EXPECT_FALSE(marked());
}

// A client's class object held across the last release: the ending server makes no new
// object, and the next activation gets a server that serves.
TEST_F(LoopgateLifetime, EndingServerMakesNoObjectAndActivationStartsAnother) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(clsid_, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                               factory.PutVoid()),
              S_OK);
    ComPtr<IOPCServer> server;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IOPCServer, server.PutVoid()), S_OK);
    const std::vector<pid_t> first = Loopgates();
    ASSERT_EQ(first.size(), 1u);
    server = nullptr;
    const std::string link = hv::rpc::ClassSocketPath(clsid_);
    ASSERT_TRUE(WaitFor([&] { return ::access(link.c_str(), F_OK) != 0; }));
    ComPtr<IOPCServer> late;
    const HRESULT hr = factory->CreateInstance(nullptr, IID_IOPCServer, late.PutVoid());
    EXPECT_TRUE(hr == CO_E_SERVER_STOPPING || hr == RPC_S_SERVER_UNAVAILABLE) << std::hex << hr;
    EXPECT_FALSE(late);
    factory = nullptr;

    ComPtr<IOPCServer> fresh;
    ASSERT_EQ(Create(&fresh), S_OK);
    OPCSERVERSTATUS* status = nullptr;
    ASSERT_EQ(fresh->GetStatus(&status), S_OK);
    CoTaskMemFree(status->szVendorInfo);
    CoTaskMemFree(status);
    // Served by a process of its own, whether the first one is still on its way out or not.
    const std::vector<pid_t> now = Loopgates();
    EXPECT_TRUE(std::any_of(now.begin(), now.end(), [&](pid_t p) { return p != first[0]; }));
    fresh = nullptr;
}

// A server at its connection cap, every client holding an object, refuses a new client with a
// clear error at once; no second server is started for it.
TEST_F(LoopgateLifetime, AServerAtItsConnectionCapRefusesANewClientAtOnce) {
    ComPtr<IOPCServer> server;
    ASSERT_EQ(Create(&server), S_OK);
    const std::vector<pid_t> running = Loopgates();
    ASSERT_EQ(running.size(), 1u);
    const std::string link = hv::rpc::ClassSocketPath(clsid_);
    std::vector<std::shared_ptr<hv::rpc::Connection>> held;
    std::vector<ComPtr<IClassFactory>> factories;
    HRESULT hr = S_OK;
    for (int i = 0; i <= hv::rpc::kMaxConnections; ++i) {
        auto c = hv::rpc::ConnectTo(link, &hr);
        if (!c) break;
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(c->GetClassObject(clsid_, IID_IClassFactory, factory.PutVoid()), S_OK);
        factories.push_back(std::move(factory));
        held.push_back(std::move(c));
    }
    EXPECT_EQ(hr, RPC_S_SERVER_TOO_BUSY) << std::hex << hr;
    EXPECT_LT(held.size(), size_t(hv::rpc::kMaxConnections));

    // Another client process: its activation meets the full server.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ComPtr<IOPCServer> other;
        const HRESULT created = Create(&other);
        (void)!::write(out[1], &created, sizeof created);
        ::_exit(0);
    }
    ::close(out[1]);
    HRESULT created = S_OK;
    pollfd p{out[0], POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 60000), 0);
    ASSERT_EQ(::read(out[0], &created, sizeof created), ssize_t(sizeof created));
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(created, RPC_S_SERVER_TOO_BUSY) << std::hex << created;
    EXPECT_EQ(Loopgates(), running);
    factories.clear();
    held.clear();
    server = nullptr;
}

// A loopgate started for a client while another one serves the class could offer nothing: it
// ends at once, before it opens any line.
TEST_F(LoopgateLifetime, AServerStartedWhileAnotherServesEndsAtOnce) {
    ComPtr<IOPCServer> server;
    ASSERT_EQ(Create(&server), S_OK);
    const std::vector<pid_t> running = Loopgates();
    ASSERT_EQ(running.size(), 1u);
    hv::hartsim::SimProcess second((hv::testing::Root() / "bin" / "loopgate").string(),
                                   {"-Embedding"}, false);
    // Well inside the time the server's own end takes (the first waits for its clients).
    EXPECT_EQ(second.Wait(30000), 0);
    EXPECT_EQ(Loopgates(), running);
    server = nullptr;
}

// Several client processes of one root starting loopgate at the same moment: every one is
// served, by one process.
TEST_F(LoopgateLifetime, ClientsStartingItAtOnceAreAllServedByOneProcess) {
    constexpr int kClients = 8;
    int results[2], release[2];
    ASSERT_EQ(::pipe(results), 0);
    ASSERT_EQ(::pipe(release), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kClients; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(results[0]);
            ::close(release[1]);
            ComPtr<IOPCServer> server;
            HRESULT hr = Create(&server);
            OPCSERVERSTATUS* status = nullptr;
            if (SUCCEEDED(hr)) hr = server->GetStatus(&status);
            if (status) {
                CoTaskMemFree(status->szVendorInfo);
                CoTaskMemFree(status);
            }
            (void)!::write(results[1], &hr, sizeof hr);
            // Held until every client answered, so that none ends the server for another.
            char b;
            (void)!::read(release[0], &b, 1);
            server = nullptr;
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(results[1]);
    ::close(release[0]);
    std::vector<HRESULT> got;
    for (int i = 0; i < kClients; ++i) {
        HRESULT hr = S_OK;
        pollfd p{results[0], POLLIN, 0};
        if (::poll(&p, 1, 120000) <= 0 || ::read(results[0], &hr, sizeof hr) != ssize_t(sizeof hr))
            break;
        got.push_back(hr);
    }
    EXPECT_EQ(Loopgates().size(), 1u);
    ::close(release[1]);
    ::close(results[0]);
    for (const pid_t c : children) ::waitpid(c, nullptr, 0);
    EXPECT_EQ(got, std::vector<HRESULT>(kClients, S_OK));
}

// Entries of /proc/<pid>/<what> (task: threads, fd: descriptors).
// The bytes of the process's memory that are resident now.
size_t ResidentBytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * size_t(::sysconf(_SC_PAGESIZE));
}

size_t ProcEntries(pid_t pid, const char* what) {
    std::error_code ec;
    size_t n = 0;
    for (std::filesystem::directory_iterator
             it(std::filesystem::path("/proc") / std::to_string(pid) / what, ec),
         end;
         !ec && it != end; it.increment(ec))
        ++n;
    return n;
}

// What each descriptor of pid refers to, one per line, to tell a leak's kind from the message.
std::string DescriptorList(pid_t pid) {
    std::string out;
    std::error_code ec;
    std::vector<std::pair<int, std::string>> fds;
    for (std::filesystem::directory_iterator
             it(std::filesystem::path("/proc") / std::to_string(pid) / "fd", ec),
         end;
         !ec && it != end; it.increment(ec)) {
        std::error_code lec;
        const auto target = std::filesystem::read_symlink(it->path(), lec);
        fds.emplace_back(std::atoi(it->path().filename().c_str()),
                         lec ? std::string("?") : target.string());
    }
    std::sort(fds.begin(), fds.end());
    for (const auto& [fd, target] : fds) out += "  " + std::to_string(fd) + " -> " + target + "\n";
    return out;
}

// Clients that come and go by the hundred, each with a server object and a group, leave the
// server with the threads and descriptors it had, once the threads their calls needed idled
// out. The descriptors are counted from a server that settled: its poll threads open their
// lines after its first answer, so a first round of clients and the idling of their threads
// come before the count. The threads are counted once the start is over: the server answers
// before it makes its channels and their threads, and a call that needs the channels waits
// for them.
TEST_F(LoopgateLifetime, ClientsComingAndGoingLeaveTheServerAsItWas) {
    ComPtr<IOPCServer> server;  // keeps it running
    ASSERT_EQ(Create(&server), S_OK);
    const std::vector<pid_t> running = Loopgates();
    ASSERT_EQ(running.size(), 1u);
    const pid_t pid = running[0];
    {
        ComPtr<IKVRProtocolServerDisp> disp;
        ASSERT_EQ(server->QueryInterface(IID_IKVRProtocolServerDisp, disp.PutVoid()), S_OK);
        LONG channels = 0;
        ASSERT_EQ(disp->GetChannelCount(&channels), S_OK);
    }
    const size_t threadsBefore = ProcEntries(pid, "task");
    const std::string link = hv::rpc::ClassSocketPath(clsid_);
    auto churn = [&](int round) {
        std::vector<std::thread> clients;
        std::atomic<int> good{0};
        for (int i = 0; i < 100; ++i)
            clients.emplace_back([&, i] {
                HRESULT hr = S_OK;
                auto c = hv::rpc::ConnectTo(link, &hr);
                if (!c) return;
                ComPtr<IClassFactory> factory;
                ComPtr<IOPCServer> visitor;
                ComPtr<IUnknown> group;
                OPCHANDLE handle = 0;
                DWORD revised = 0;
                const std::u16string name = u"churn" + hv::ToUtf16(std::to_string(i));
                if (c->GetClassObject(clsid_, IID_IClassFactory, factory.PutVoid()) == S_OK &&
                    factory->CreateInstance(nullptr, IID_IOPCServer, visitor.PutVoid()) == S_OK &&
                    visitor->AddGroup(name.c_str(), TRUE, 1000, 1, nullptr, nullptr, 0, &handle,
                                      &revised, IID_IOPCItemMgt, group.Put()) == S_OK)
                    ++good;
                group = nullptr;
                visitor = nullptr;
                factory = nullptr;
                c->Close();
            });
        for (auto& t : clients) t.join();
        EXPECT_EQ(good.load(), 100) << "round " << round;
    };
    auto threadsIdled = [&] {
        return WaitFor(
            [&] {
                return ProcEntries(pid, "task") <=
                       threadsBefore + hv::rpc::DispatchPool::kSpareThreads;
            },
            hv::rpc::DispatchPool::kIdleMs + 40000);
    };
    churn(0);
    ASSERT_TRUE(threadsIdled()) << ProcEntries(pid, "task") << " > " << threadsBefore;
    const size_t fdsBefore = ProcEntries(pid, "fd");
    const std::string fdListBefore = DescriptorList(pid);
    const size_t residentBefore = ResidentBytes(pid);
    for (int round = 1; round <= 5; ++round) churn(round);
    EXPECT_TRUE(WaitFor([&] { return ProcEntries(pid, "fd") <= fdsBefore; }))
        << ProcEntries(pid, "fd") << " > " << fdsBefore << "\nbefore:\n"
        << fdListBefore << "after:\n"
        << DescriptorList(pid);
    EXPECT_TRUE(threadsIdled()) << ProcEntries(pid, "task") << " > " << threadsBefore;
    // What the clients took is given back once the threads they needed ended. AddressSanitizer
    // holds freed blocks in its quarantine, so there the resident size cannot fall back.
    constexpr size_t kSlack = 2u << 20;
    if (!kHeapQuarantined) {
        EXPECT_TRUE(WaitFor([&] { return ResidentBytes(pid) <= residentBefore + kSlack; }))
            << ResidentBytes(pid) << " > " << residentBefore;
    }
    EXPECT_EQ(Loopgates(), running);
    server = nullptr;
}

// "loopgate regserver" (as a re-run of the staging does) while loopgate serves a client: the
// next client reaches the same process.
TEST_F(LoopgateLifetime, RegistrationRunLeavesTheRunningServer) {
    ComPtr<IOPCServer> server;
    ASSERT_EQ(Create(&server), S_OK);
    const std::vector<pid_t> running = Loopgates();
    ASSERT_EQ(running.size(), 1u);
    ASSERT_EQ(hv::testing::RunProgram("loopgate", {"regserver"}), 0);
    ComPtr<IOPCServer> second;
    ASSERT_EQ(Create(&second), S_OK);
    EXPECT_EQ(Loopgates(), running);
    second = nullptr;
    server = nullptr;
}

// The folders and files below root that another user could reach (symbolic links aside).
std::vector<std::string> OpenToOthers(const std::filesystem::path& root,
                                      const std::vector<std::string>& skip = {}) {
    std::vector<std::string> open;
    auto check = [&](const std::filesystem::path& p) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || S_ISSOCK(st.st_mode)) return;
        const mode_t want = S_ISDIR(st.st_mode) ? 0700 : 0600;
        if ((st.st_mode & 0777) != want) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 0777));
            open.push_back(p.string() + " " + mode);
        }
    };
    check(root);
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string rel = std::filesystem::relative(it->path(), root).string();
        if (std::find(skip.begin(), skip.end(), rel) != skip.end()) {
            it.disable_recursion_pending();
            continue;
        }
        check(it->path());
    }
    return open;
}

// A root made with the usual modes (folders 0755): after a server's visit, the root, its
// folders and what the server wrote there are the user's alone.
TEST_F(LoopgateLifetime, WhatItWritesInTheRootIsTheUsersAlone) {
    ComPtr<IOPCServer> server;
    ASSERT_EQ(Create(&server), S_OK);
    server = nullptr;
    ASSERT_TRUE(WaitFor([] { return Loopgates().empty(); }));
    // bin and shared are the test's own staging of the build tree.
    EXPECT_EQ(OpenToOthers(hv::testing::Root(), {"bin", "shared"}), std::vector<std::string>{});
}

// A root staged by the staging script holds nothing another user could reach.
TEST_F(LoopgateLifetime, StagedRootIsTheUsersAlone) {
    const std::filesystem::path staged = hv::testing::Root() / "staged";
    const std::string command =
        "bash " + (hv::testing::SourceDir() / "scripts" / "stage-root.sh").string() + " " +
        hv::testing::BuildDir().string() + " " + staged.string() + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(staged / "registry" / "registry.db"));
    EXPECT_EQ(OpenToOthers(staged), std::vector<std::string>{});
}

}  // namespace
