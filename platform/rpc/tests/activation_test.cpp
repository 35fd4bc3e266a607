// Local servers for real: rpc_testserver registered in this test's own root, started by
// CoCreateInstance, shared by clients, ended by its last release or a client's death.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/rpc/rpc.h"
#include "platform/rpc/socket.h"
#include "platform/rpc/tests/rpc_test_util.h"
#include "platform/win/root.h"
#include "testing/root.h"
#include "testing/rpc/test_iface.h"

using hv::ComPtr;
using rpctest::WaitFor;

namespace {

class LocalServer : public ::testing::Test {
protected:
    void SetUp() override {
        // Servers are started detached; as subreaper this process can still reap them.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        hv::testing::StageRoot();
        ASSERT_EQ(hv::testing::RunProgram(kRpcTestServer, {"regserver"}), 0);
        ASSERT_EQ(CLSIDFromProgID(u"Holvista.RpcTest", &clsid_), S_OK);
        ASSERT_EQ(clsid_, CLSID_RpcTest);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    void TearDown() override { CoUninitialize(); }

    HRESULT Create(ComPtr<IRpcTest>* out) {
        return CoCreateInstance(clsid_, nullptr, CLSCTX_LOCAL_SERVER, IID_IRpcTest, out->PutVoid());
    }
    static pid_t ServerPid(IRpcTest* obj) {
        LONG pid = 0;
        return obj->GetPid(&pid) == S_OK ? pid_t(pid) : -1;
    }
    // True when the process ended (reaped here) within the bound.
    static bool Ends(pid_t pid) {
        return WaitFor([pid] {
            int status = 0;
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            return r == pid || (r < 0 && errno == ECHILD && ::kill(pid, 0) != 0);
        });
    }

    CLSID clsid_{};
};

}  // namespace

TEST_F(LocalServer, ActivatesByProgIdAndEndsWithTheLastRelease) {
    ComPtr<IRpcTest> obj;
    ASSERT_EQ(Create(&obj), S_OK);
    const pid_t pid = ServerPid(obj.Get());
    ASSERT_GT(pid, 0);
    EXPECT_NE(pid, ::getpid());
    LONG sum = 0;
    EXPECT_EQ(obj->Add(20, 22, &sum), S_OK);
    EXPECT_EQ(sum, 42);

    // A second activation reaches the running server.
    ComPtr<IRpcTest> second;
    ASSERT_EQ(Create(&second), S_OK);
    EXPECT_EQ(ServerPid(second.Get()), pid);

    obj = nullptr;
    second = nullptr;
    EXPECT_TRUE(Ends(pid));
}

// What CoCreateInstance answers when the server makes the instance is what the class object
// would answer, and no failure leaves an object behind that keeps the server running.
TEST_F(LocalServer, InstancesAreMadeByTheServerWithTheClassObjectsAnswers) {
    ComPtr<IRpcTest> obj;
    ASSERT_EQ(Create(&obj), S_OK);
    const pid_t pid = ServerPid(obj.Get());
    ASSERT_GT(pid, 0);
    ComPtr<IRpcTest> outer;
    ASSERT_EQ(Create(&outer), S_OK);
    const IID noProxy = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    const struct {
        const char* what;
        IUnknown* outer;
        const IID* iid;
        HRESULT want;
    } cases[] = {
        {"instance", nullptr, &IID_IRpcTest, S_OK},
        {"its dispatch interface", nullptr, &IID_IDispatch, S_OK},
        {"an aggregate", outer.Get(), &IID_IRpcTest, CLASS_E_NOAGGREGATION},
        {"an interface it lacks", nullptr, &IID_IClassFactory, E_NOINTERFACE},
        {"an interface without a proxy", nullptr, &noProxy, E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IUnknown> made;
        EXPECT_EQ(CoCreateInstance(clsid_, c.outer, CLSCTX_LOCAL_SERVER, *c.iid, made.PutVoid()),
                  c.want);
        EXPECT_EQ(bool(made), c.want == S_OK);
        ComPtr<IRpcTest> same;
        if (made) {
            ASSERT_EQ(made->QueryInterface(IID_IRpcTest, same.PutVoid()), S_OK);
            EXPECT_EQ(ServerPid(same.Get()), pid);
        }
    }
    obj = nullptr;
    outer = nullptr;
    EXPECT_TRUE(Ends(pid));
}

namespace {
// The state letter of /proc/<pid>/stat ('Z': ended, not yet waited for); 0 when it is gone.
char ProcessState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return 0;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}
}  // namespace

// A server that ended leaves no process entry behind while its client runs on, though the
// client's own code waits for no process.
TEST_F(LocalServer, AnEndedServerLeavesNoProcessEntryBehind) {
    ComPtr<IRpcTest> obj;
    ASSERT_EQ(Create(&obj), S_OK);
    const pid_t pid = ServerPid(obj.Get());
    ASSERT_GT(pid, 0);
    obj = nullptr;
    EXPECT_TRUE(WaitFor([pid] { return ProcessState(pid) == 0; })) << "state " << ProcessState(pid);
}

// Two clients starting the server at the same moment get one process.
TEST_F(LocalServer, TwoClientsStartingAtOnceShareOneServer) {
    int toParent[2], go[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(go), 0);
    pid_t kids[2];
    for (pid_t& kid : kids) {
        kid = ::fork();
        ASSERT_GE(kid, 0);
        if (kid == 0) {
            ::close(go[1]);  // so that the parent's close ends the read below
            ComPtr<IRpcTest> obj;
            pid_t pid = -1;
            if (Create(&obj) == S_OK) pid = ServerPid(obj.Get());
            if (::write(toParent[1], &pid, sizeof(pid)) != sizeof(pid)) ::_exit(1);
            char b;
            if (::read(go[0], &b, 1) < 0) ::_exit(1);  // hold the object until told
            obj = nullptr;
            ::_exit(0);
        }
    }
    pid_t pids[2] = {-1, -1};
    for (pid_t& p : pids) ASSERT_EQ(::read(toParent[0], &p, sizeof(p)), ssize_t(sizeof(p)));
    EXPECT_GT(pids[0], 0);
    EXPECT_EQ(pids[0], pids[1]);
    ::close(go[1]);
    for (pid_t kid : kids) {
        int status = 0;
        ::waitpid(kid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(Ends(pids[0]));
}

TEST_F(LocalServer, ServerCallsBackIntoAWaitingClient) {
    ComPtr<IRpcTest> obj;
    ASSERT_EQ(Create(&obj), S_OK);
    auto cb = hv::com::MakeObject<rpctest::Callback>();
    cb->server = obj.Get();  // the sink calls the server again while the server waits for it
    ASSERT_EQ(obj->SetCallback(cb.Get()), S_OK);
    LONG result = 0;
    ASSERT_EQ(obj->CallBack(5, &result), S_OK);
    EXPECT_EQ(result, 5 * 2 + 1005);
    EXPECT_EQ(cb->calls.load(), 1);
    obj->SetCallback(nullptr);
}

TEST_F(LocalServer, LateBoundCallByName) {
    ComPtr<IRpcTest> obj;
    ASSERT_EQ(Create(&obj), S_OK);
    ComPtr<IDispatch> disp;
    ASSERT_EQ(obj->QueryInterface(IID_IDispatch, disp.PutVoid()), S_OK);
    LONG out = 0;
    VARIANT args[3];
    for (auto& a : args) VariantInit(&a);
    args[0].vt = VT_I4;
    args[0].lVal = 7;
    args[1].vt = VT_I4;
    args[1].lVal = 8;
    args[2].vt = VT_BYREF | VT_I4;
    args[2].plVal = &out;
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(hv::com::CallMethod(disp.Get(), "Add", args, &result), S_OK);
    EXPECT_EQ(result.lVal, 15);
    EXPECT_EQ(out, 15);
}

// A client that dies without a word: its references go, and a server it was the last client
// of ends. Another client's object keeps the server alive meanwhile.
TEST_F(LocalServer, KilledClientReleasesItsReferences) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t kid = ::fork();  // before this process holds any connection
    ASSERT_GE(kid, 0);
    if (kid == 0) {
        ComPtr<IRpcTest> a, b;
        if (Create(&a) != S_OK || a->MakeChild(b.Put()) != S_OK) ::_exit(1);
        const char c = 1;
        if (::write(ready[1], &c, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ComPtr<IRpcTest> mine;
    ASSERT_EQ(Create(&mine), S_OK);
    const pid_t server = ServerPid(mine.Get());
    LONG live = 0;
    ASSERT_EQ(mine->LiveObjects(&live), S_OK);
    EXPECT_EQ(live, 3);
    ::kill(kid, SIGKILL);
    ::waitpid(kid, nullptr, 0);
    EXPECT_TRUE(WaitFor([&] { return mine->LiveObjects(&live) == S_OK && live == 1; }));
    mine = nullptr;
    EXPECT_TRUE(Ends(server));
}

// The only client killed: the server ends.
TEST_F(LocalServer, ServerEndsWhenItsOnlyClientIsKilled) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t kid = ::fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
        ComPtr<IRpcTest> a;
        const pid_t pid = Create(&a) == S_OK ? ServerPid(a.Get()) : -1;
        if (::write(ready[1], &pid, sizeof(pid)) != sizeof(pid)) ::_exit(1);
        for (;;) ::pause();
    }
    pid_t server = -1;
    ASSERT_EQ(::read(ready[0], &server, sizeof(server)), ssize_t(sizeof(server)));
    ASSERT_GT(server, 0);
    ::kill(kid, SIGKILL);
    ::waitpid(kid, nullptr, 0);
    EXPECT_TRUE(Ends(server));
}

// A server that dies makes the next call, and the call in flight, fail at once with the
// transport's code instead of waiting.
TEST_F(LocalServer, KilledServerFailsCallsPromptly) {
    ComPtr<IRpcTest> obj;
    ASSERT_EQ(Create(&obj), S_OK);
    const pid_t server = ServerPid(obj.Get());
    std::atomic<HRESULT> inflight{S_OK};
    std::atomic<bool> done{false};
    std::thread t([&] {
        inflight = obj->Wait(120000);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(server, SIGKILL), 0);
    ASSERT_TRUE(Ends(server));
    t.join();
    // Far below the two minutes the call would have taken: it ended with the connection.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    auto gone = [](HRESULT hr) {
        return hr == RPC_S_SERVER_UNAVAILABLE || hr == RPC_E_DISCONNECTED;
    };
    EXPECT_TRUE(gone(inflight.load())) << std::hex << inflight.load();
    LONG sum = 0;
    EXPECT_TRUE(gone(obj->Add(1, 2, &sum)));

    // The next activation starts a new server.
    ComPtr<IRpcTest> fresh;
    ASSERT_EQ(Create(&fresh), S_OK);
    const pid_t next = ServerPid(fresh.Get());
    EXPECT_NE(next, server);
    fresh = nullptr;
    obj = nullptr;
    EXPECT_TRUE(Ends(next));
}

// A class factory held across the last release meets a process that decided to end: it makes
// no object there, and the next activation starts a new server.
TEST_F(LocalServer, EndingServerRefusesNewObjectsAndActivationStartsAnother) {
    ::setenv("HV_RPCTEST_LINGER_MS", "3000", 1);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(clsid_, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                               factory.PutVoid()),
              S_OK);
    ComPtr<IRpcTest> obj;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IRpcTest, obj.PutVoid()), S_OK);
    const pid_t first = ServerPid(obj.Get());
    ::unsetenv("HV_RPCTEST_LINGER_MS");
    obj = nullptr;
    // The server unpublishes its class once it decided to end.
    const std::string link = hv::rpc::ClassSocketPath(clsid_);
    ASSERT_TRUE(WaitFor([&] { return ::access(link.c_str(), F_OK) != 0; }));
    ComPtr<IRpcTest> late;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IRpcTest, late.PutVoid()), CO_E_SERVER_STOPPING);
    EXPECT_FALSE(late);
    factory = nullptr;

    ComPtr<IRpcTest> fresh;
    ASSERT_EQ(Create(&fresh), S_OK);
    const pid_t next = ServerPid(fresh.Get());
    EXPECT_GT(next, 0);
    EXPECT_NE(next, first);
    EXPECT_TRUE(Ends(first));
    fresh = nullptr;
    EXPECT_TRUE(Ends(next));
}

// A root where the start's lock file cannot be made (a read-only root; here a folder stands
// in its place): the client learns that at once, not that another start took too long.
TEST_F(LocalServer, ALockFileThatCannotBeMadeIsTheNamedCause) {
    ASSERT_TRUE(hv::EnsureRunDir());
    const std::string lock = hv::rpc::ClassSocketPath(clsid_) + ".lock";
    ASSERT_TRUE(std::filesystem::create_directory(lock));
    ComPtr<IRpcTest> obj;
    EXPECT_EQ(Create(&obj), E_ACCESSDENIED);
    EXPECT_FALSE(obj);
}

// The run and log folders removed between two starts (a user tidying the root up) are made
// again, though this client found them before: the next start works and its log is kept.
TEST_F(LocalServer, FoldersRemovedBetweenStartsAreMadeAgain) {
    const auto log = hv::LogsDir() / (std::string(kRpcTestServer) + ".log");
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        ComPtr<IRpcTest> obj;
        ASSERT_EQ(Create(&obj), S_OK);
        const pid_t pid = ServerPid(obj.Get());
        obj = nullptr;
        ASSERT_TRUE(Ends(pid));
        EXPECT_TRUE(std::filesystem::is_regular_file(log));
        EXPECT_EQ(std::filesystem::status(hv::RunDir()).permissions(),
                  std::filesystem::perms::owner_all);
        std::filesystem::remove_all(hv::RunDir());
        std::filesystem::remove_all(hv::LogsDir());
    }
}

// A second run of the server program never takes the place of the running server.
TEST_F(LocalServer, SecondRunLeavesTheRunningServersLink) {
    ComPtr<IRpcTest> obj;
    ASSERT_EQ(Create(&obj), S_OK);
    const pid_t server = ServerPid(obj.Get());
    ::setenv("HV_RPCTEST_OFFER_ONCE", "1", 1);
    const int status = hv::testing::RunProgram(kRpcTestServer, {"-Embedding"});
    ::unsetenv("HV_RPCTEST_OFFER_ONCE");
    EXPECT_EQ(status, 0);
    ComPtr<IRpcTest> second;
    ASSERT_EQ(Create(&second), S_OK);
    EXPECT_EQ(ServerPid(second.Get()), server);
    second = nullptr;
    obj = nullptr;
    EXPECT_TRUE(Ends(server));
}

// A client that dies while its server starts: the server's ready notice goes nowhere, and the
// server goes on to serve (no SIGPIPE).
TEST_F(LocalServer, ClientDyingDuringStartDoesNotKillTheServer) {
    const std::string hold = (hv::testing::Root() / "hold-start").string();
    const pid_t kid = ::fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
        ::setenv("HV_RPCTEST_HOLD_START", hold.c_str(), 1);
        ComPtr<IRpcTest> obj;
        (void)Create(&obj);
        ::_exit(0);
    }
    pid_t server = -1;
    ASSERT_TRUE(WaitFor([&] {
        std::ifstream in(hold);
        return bool(in >> server) && server > 0;
    }));
    ::kill(kid, SIGKILL);
    ::waitpid(kid, nullptr, 0);
    std::filesystem::remove(hold);

    const std::string link = hv::rpc::ClassSocketPath(clsid_);
    ASSERT_TRUE(WaitFor([&] { return ::access(link.c_str(), F_OK) == 0; }));
    ComPtr<IRpcTest> obj;
    ASSERT_EQ(Create(&obj), S_OK);
    EXPECT_EQ(ServerPid(obj.Get()), server);
    obj = nullptr;
    int status = 0;
    ASSERT_TRUE(WaitFor([&] { return ::waitpid(server, &status, WNOHANG) == server; }));
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
}

// A signal that the started server's main blocks, for a thread of its own to wait on, reaches
// that thread and no other, whichever threads the server made before main, before it offers
// its class and while it serves. Taken by another thread, one that ends a process by default
// ends the server, and one ignored by default (SIGCHLD, SIGWINCH) is lost.
TEST_F(LocalServer, ASignalMainBlocksReachesTheThreadThatWaitsForIt) {
    const std::string taken = (hv::testing::Root() / "signals-taken").string();
    const std::string hold = (hv::testing::Root() / "hold-start").string();
    ::setenv("HV_RPCTEST_SIGNALS", taken.c_str(), 1);
    ::setenv("HV_RPCTEST_HOLD_START", hold.c_str(), 1);
    ComPtr<IRpcTest> obj;
    HRESULT hr = E_FAIL;
    std::thread client([&] { hr = Create(&obj); });
    pid_t pid = -1;
    const bool held = WaitFor([&] {
        std::ifstream in(hold);
        return bool(in >> pid) && pid > 0;
    });
    ::unsetenv("HV_RPCTEST_SIGNALS");
    ::unsetenv("HV_RPCTEST_HOLD_START");
    auto takenSoFar = [&] {
        std::ifstream in(taken);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string want;
    // obj is the client thread's until it is joined: only then do calls go through it.
    auto sendEach = [&](const char* when, bool call) {
        for (int sig : {SIGTERM, SIGUSR1, SIGHUP, SIGCHLD, SIGWINCH, SIGRTMIN + 3}) {
            if (call) {
                LONG sum = 0;  // a call wakes the serving threads
                ASSERT_EQ(obj->Add(sig, 1, &sum), S_OK) << "before signal " << sig << " " << when;
            }
            ASSERT_EQ(::kill(pid, sig), 0);
            want += std::to_string(sig) + "\n";
            ASSERT_TRUE(WaitFor([&] { return takenSoFar() == want; }, 10000))
                << "signal " << sig << " " << when << "; taken:\n"
                << takenSoFar();
        }
    };
    if (held) sendEach("before the offer", false);
    std::filesystem::remove(hold);
    client.join();
    ASSERT_TRUE(held);
    if (HasFatalFailure()) return;
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(ServerPid(obj.Get()), pid);
    for (int round = 0; round < 3 && !HasFatalFailure(); ++round) sendEach("while serving", true);
    obj = nullptr;
    EXPECT_TRUE(Ends(pid));
}

// A started server listens on its own socket while it starts, before its offer; one that ends
// without offering its class leaves no socket behind, and its client is told it ended.
TEST_F(LocalServer, AStartedServerListensBeforeItsOfferAndLeavesNoSocketWhenItEndsWithout) {
    const std::string hold = (hv::testing::Root() / "hold-start").string();
    ::setenv("HV_RPCTEST_HOLD_START", hold.c_str(), 1);
    ::setenv("HV_RPCTEST_END_BEFORE_OFFER", "1", 1);
    ComPtr<IRpcTest> obj;
    HRESULT hr = S_OK;
    std::thread client([&] { hr = Create(&obj); });
    pid_t pid = -1;
    const bool held = WaitFor([&] {
        std::ifstream in(hold);
        return bool(in >> pid) && pid > 0;
    });
    ::unsetenv("HV_RPCTEST_HOLD_START");
    ::unsetenv("HV_RPCTEST_END_BEFORE_OFFER");
    const std::string own = (hv::RunDir() / ("srv-" + std::to_string(pid) + ".sock")).string();
    const bool listening = held && WaitFor([&] { return bool(hv::rpc::ConnectUnix(own)); });
    std::filesystem::remove(hold);
    client.join();
    ASSERT_TRUE(held);
    EXPECT_TRUE(listening);
    EXPECT_EQ(hr, CO_E_SERVER_EXEC_FAILURE);
    EXPECT_FALSE(obj);
    EXPECT_TRUE(Ends(pid));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(own))) << own;
    ASSERT_EQ(Create(&obj), S_OK);
    const pid_t next = ServerPid(obj.Get());
    EXPECT_NE(next, pid);
    obj = nullptr;
    EXPECT_TRUE(Ends(next));
}

// A server of an earlier build says it offers its class with a byte on the socket it was
// given, and greets only through its link: its client still gets the object.
TEST_F(LocalServer, ServerThatWritesAReadyByteIsReachedThroughItsLink) {
    ::setenv("HV_RPCTEST_READY_BYTE", "1", 1);
    ComPtr<IRpcTest> obj;
    const HRESULT hr = Create(&obj);
    ::unsetenv("HV_RPCTEST_READY_BYTE");
    ASSERT_EQ(hr, S_OK);
    LONG sum = 0;
    EXPECT_EQ(obj->Add(2, 3, &sum), S_OK);
    EXPECT_EQ(sum, 5);
    const pid_t server = ServerPid(obj.Get());
    obj = nullptr;
    EXPECT_TRUE(Ends(server));
}

// A client of an earlier build reads the server's first bytes on the socket it passed as its
// ready notice, closes it, and connects through the class's link: the server serves it there,
// and another client reaches the same server.
TEST_F(LocalServer, ClientThatReadsReadyBytesConnectsThroughTheLink) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    const std::string program = (hv::testing::Root() / "bin" / kRpcTestServer).string();
    const pid_t server = ::fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        ::dup2(sv[1], 3);
        ::setenv("HV_RPC_READY_FD", "3", 1);
        ::execl(program.c_str(), program.c_str(), "-Embedding", nullptr);
        ::_exit(127);
    }
    ::close(sv[1]);
    char buf[64];
    ASSERT_GT(::read(sv[0], buf, sizeof buf), 0);
    ::close(sv[0]);
    ComPtr<IRpcTest> obj;
    ASSERT_EQ(Create(&obj), S_OK);
    EXPECT_EQ(ServerPid(obj.Get()), server);
    obj = nullptr;
    EXPECT_TRUE(Ends(server));
}

// A server started by activation holds none of its client's descriptors.
TEST_F(LocalServer, ServerInheritsNoDescriptorOfItsClient) {
    const std::string marker = (hv::testing::Root() / "client-only").string();
    const int fd = ::open(marker.c_str(), O_CREAT | O_RDWR, 0600);  // inheritable on purpose
    ASSERT_GE(fd, 0);
    ComPtr<IRpcTest> obj;
    ASSERT_EQ(Create(&obj), S_OK);
    const pid_t server = ServerPid(obj.Get());
    std::vector<std::string> open;
    const std::string fds = "/proc/" + std::to_string(server) + "/fd";
    for (const auto& e : std::filesystem::directory_iterator(fds)) {
        std::error_code ec;
        open.push_back(std::filesystem::read_symlink(e.path(), ec).string());
    }
    EXPECT_FALSE(open.empty());
    EXPECT_EQ(std::count(open.begin(), open.end(), marker), 0);
    ::close(fd);
    obj = nullptr;
    EXPECT_TRUE(Ends(server));
}

namespace {
size_t ClientLanes() {
    size_t n = 0;
    for (auto& c : hv::rpc::Connection::All())
        if (c->alive() && c->is_lane()) ++n;
    return n;
}
}  // namespace

// Threads sharing a proxy call over lanes to the server; the server still ends after its last
// client's last release, lanes open or not.
TEST_F(LocalServer, ServerWithLanesOpenEndsWithTheLastRelease) {
    ComPtr<IRpcTest> obj;
    ASSERT_EQ(Create(&obj), S_OK);
    const pid_t pid = ServerPid(obj.Get());
    ASSERT_GT(pid, 0);
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                LONG sum = 0;
                ComPtr<IRpcTest> child;
                if (obj->Add(i, 1, &sum) == S_OK && sum == i + 1 &&
                    obj->MakeChild(child.Put()) == S_OK && child->Add(2, 2, &sum) == S_OK &&
                    sum == 4)
                    ++good;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 400);
    EXPECT_GT(ClientLanes(), 0u);
    LONG live = 0;
    EXPECT_TRUE(WaitFor([&] { return obj->LiveObjects(&live) == S_OK && live == 1; }));
    obj = nullptr;
    EXPECT_TRUE(Ends(pid));
    EXPECT_TRUE(WaitFor([] { return ClientLanes() == 0; }));
}

// A server killed while threads call over lanes fails every one of them promptly.
TEST_F(LocalServer, KilledServerFailsCallsOnEveryLane) {
    ComPtr<IRpcTest> obj;
    ASSERT_EQ(Create(&obj), S_OK);
    const pid_t pid = ServerPid(obj.Get());
    ASSERT_GT(pid, 0);
    std::atomic<int> ended{0};
    std::atomic<bool> allGone{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            HRESULT hr = S_OK;
            LONG sum = 0;
            while (hr == S_OK) hr = t % 2 ? obj->Add(1, 2, &sum) : obj->Wait(1);
            if (hr != RPC_S_SERVER_UNAVAILABLE && hr != RPC_E_DISCONNECTED) allGone = false;
            ++ended;
        });
    ASSERT_TRUE(WaitFor([] { return ClientLanes() > 0; }));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(Ends(pid));
    for (auto& t : threads) t.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    EXPECT_EQ(ended.load(), 8);
    EXPECT_TRUE(allGone.load());
    EXPECT_EQ(ClientLanes(), 0u);
    obj = nullptr;
}
