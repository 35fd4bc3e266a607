// What one other process may hold of a serving process: its connections, the calls of its that
// run, the lines its refused connections write, and how long its idle connections stay. The
// peers are child processes that speak the wire format over real sockets; the server is this
// process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rpc/pool.h"
#include "platform/rpc/rpc.h"
#include "platform/rpc/tests/rpc_test_util.h"
#include "platform/win/root.h"
#include "testing/forked_peer.h"

using namespace hv::rpc;
using rpctest::Frame;
using rpctest::Hello;
using rpctest::Put32;
using rpctest::WaitFor;

namespace {

// A class whose class object is asked for only when let go: its callers hold their threads.
constexpr CLSID kSlowClass = {
    0x3c1e9a52, 0x7d40, 0x4b8e, {0x91, 0x0f, 0x2a, 0x6d, 0x55, 0xc3, 0x18, 0x07}};

struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    int waiting = 0;
};
Gate g_slow;

void PutRaw(std::vector<BYTE>& v, const void* p, size_t n) {
    const auto* b = static_cast<const BYTE*>(p);
    v.insert(v.end(), b, b + n);
}
// The root's GetClassObject of clsid as IUnknown, call id id.
std::vector<BYTE> AskClass(DWORD id, const CLSID& clsid) {
    std::vector<BYTE> b{BYTE(FrameKind::kCall)};
    Put32(b, id);
    b.resize(b.size() + 8 + sizeof(GUID), 0);  // the root object, no IID
    b.push_back(BYTE(kRootGetClassObject));
    b.push_back(0);
    PutRaw(b, &clsid, sizeof clsid);
    PutRaw(b, &IID_IUnknown, sizeof(GUID));
    return Frame(b);
}

// A peer process: body runs in a child made by fork, which uses only system calls and what
// was made before the fork, and tells the parent one number through a pipe.
using Peer = hv::testing::ForkedPeer;
// What a peer may take to tell its number.
constexpr int kPeerBoundMs = 60000;

// In a peer: connects and sends bytes; the socket, or -1.
int ConnectAndSend(const char* path, const std::vector<BYTE>& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path, sizeof(addr.sun_path) - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return fd;
        sent += size_t(n);
    }
    return fd;
}

// In a peer: reads frames until `want` replies came, or the bound or the end; returns how
// many answered the call (not refused for too many calls), or -2 when the server was busy.
long CountReplies(int fd, long want, int ms) {
    static BYTE buf[1 << 16];
    size_t have = 0;
    long ran = 0, replies = 0;
    while (replies < want) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) break;
        const ssize_t n = ::recv(fd, buf + have, sizeof buf - have, 0);
        if (n <= 0) break;
        have += size_t(n);
        size_t at = 0;
        while (have - at >= 5) {
            DWORD len = 0;
            std::memcpy(&len, buf + at, 4);
            if (have - at - 4 < len) break;
            const BYTE kind = buf[at + 4];
            if (kind == BYTE(FrameKind::kBusy)) return -2;
            if (kind == BYTE(FrameKind::kReply) && len >= 10) {
                ++replies;
                LONG result = 0;
                std::memcpy(&result, buf + at + 10, 4);
                if (result != RPC_E_CALL_REJECTED) ++ran;
            }
            at += 4 + len;
        }
        std::memmove(buf, buf + at, have - at);
        have -= at;
    }
    return ran;
}

size_t ThreadCount() {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// This process's connections serving the peer.
int ServingPeer(pid_t pid) {
    const std::string name = "client " + std::to_string(pid);
    int n = 0;
    for (auto& c : Connection::All()) n += c->alive() && c->name() == name ? 1 : 0;
    return n;
}

class PeerBounds : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hv::EnsureRunDir());
        {
            std::lock_guard lock(g_slow.mu);
            g_slow.open = false;
        }
        path_ = (hv::RunDir() / "peers.sock").string();
        listener_ = std::make_unique<Listener>(path_, [](REFCLSID clsid, REFIID, IUnknown**) {
            if (clsid != kSlowClass) return CLASS_E_CLASSNOTAVAILABLE;
            std::unique_lock lock(g_slow.mu);
            ++g_slow.waiting;
            g_slow.cv.wait(lock, [] { return g_slow.open; });
            --g_slow.waiting;
            return CLASS_E_CLASSNOTAVAILABLE;
        });
        ASSERT_TRUE(listener_->Start());
    }
    void TearDown() override {
        {
            std::lock_guard lock(g_slow.mu);
            g_slow.open = true;
        }
        g_slow.cv.notify_all();
        listener_.reset();
    }
    // A call answered for a process of its own that connects now.
    long AnotherPeerServed() {
        const std::vector<BYTE> ask = [] {
            auto b = Hello();
            auto c = AskClass(7, CLSID_NULL);
            b.insert(b.end(), c.begin(), c.end());
            return b;
        }();
        const std::string path = path_;
        Peer other([&] {
            const int fd = ConnectAndSend(path.c_str(), ask);
            return fd < 0 ? -1 : CountReplies(fd, 1, 30000);
        });
        return other.Result(kPeerBoundMs);
    }

    std::string path_;
    std::unique_ptr<Listener> listener_;
};

}  // namespace

// One process's greeted idle connections that fill the server keep no other process out: a
// new client takes the place of one of them, and the idle ones are closed once idle past
// their bound.
TEST_F(PeerBounds, IdleConnectionsOfOnePeerKeepNoOtherOut) {
    const std::vector<BYTE> hello = Hello();
    const std::string path = path_;
    const auto start = std::chrono::steady_clock::now();
    Peer hog([&] {
        long greeted = 0;
        for (int i = 0; i < kMaxConnections; ++i) {
            const int fd = ConnectAndSend(path.c_str(), hello);
            if (fd < 0) continue;
            BYTE b[5] = {};
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) > 0 && ::recv(fd, b, 5, MSG_PEEK) == 5 &&
                b[4] == BYTE(FrameKind::kHello))
                ++greeted;
        }
        return greeted;
    });
    EXPECT_EQ(hog.Result(kPeerBoundMs), kMaxConnections);
    EXPECT_EQ(ServingPeer(hog.pid()), kMaxConnections);
    // Once they were quiet for the time a client takes to call after its greeting.
    ASSERT_TRUE(WaitFor([&] {
        return std::chrono::steady_clock::now() - start >=
               std::chrono::milliseconds(kQuietBeforeEvictMs);
    }));
    EXPECT_EQ(AnotherPeerServed(), 1);
    EXPECT_EQ(ServingPeer(hog.pid()), kMaxConnections - 1);
    // Idle and holding nothing: closed within the bound and a look.
    EXPECT_TRUE(WaitFor([&] { return ServingPeer(hog.pid()) == 0; }, kIdleConnectionMs + 30000));
    EXPECT_EQ(AnotherPeerServed(), 1);
}

// Calls one peer pipelines on one connection run a bounded number at a time, holding no more
// threads than that; the rest wait and are all answered once the running ones end.
TEST_F(PeerBounds, PipelinedCallsOfOnePeerRunWithinItsBound) {
    constexpr long kCalls = kMaxIncomingCalls;
    std::vector<BYTE> calls = Hello();
    for (long i = 0; i < kCalls; ++i) {
        auto c = AskClass(DWORD(i + 1), kSlowClass);
        calls.insert(calls.end(), c.begin(), c.end());
    }
    const size_t threadsBefore = ThreadCount();
    const std::string path = path_;
    Peer caller([&] {
        const int fd = ConnectAndSend(path.c_str(), calls);
        return fd < 0 ? -1 : CountReplies(fd, kCalls, 60000);
    });
    const auto waiting = [] {
        std::lock_guard lock(g_slow.mu);
        return g_slow.waiting;
    };
    ASSERT_TRUE(WaitFor([&] { return waiting() == kMaxRunningCallsPerPeer; })) << waiting();
    // No more of them start while those run: the threads are theirs and a few that read and
    // wait for the sockets (without the bound, a thousand).
    const size_t bound = threadsBefore + size_t(kMaxRunningCallsPerPeer) + 48;
    EXPECT_FALSE(WaitFor([&] { return ThreadCount() > bound; }, 3000))
        << ThreadCount() << " threads, " << threadsBefore << " before";
    {
        std::lock_guard lock(g_slow.mu);
        EXPECT_EQ(g_slow.waiting, kMaxRunningCallsPerPeer);
        g_slow.open = true;
    }
    g_slow.cv.notify_all();
    EXPECT_EQ(caller.Result(kPeerBoundMs), kCalls);
    // Threads the calls took end once idle for their time.
    EXPECT_TRUE(
        WaitFor([&] { return ThreadCount() <= threadsBefore + DispatchPool::kSpareThreads; },
                DispatchPool::kIdleMs + 30000))
        << ThreadCount() << " > " << threadsBefore;
}

// Connections closed for what they sent write a bounded number of lines, whatever their count.
TEST_F(PeerBounds, LinesOfRefusedConnectionsAreBounded) {
    const std::string logPath = (hv::RunDir() / "peers-stderr.log").string();
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(log, 0);
    ::dup2(log, 2);
    ::close(log);
    Log("the lines of the bad peer follow");
    constexpr int kBad = 300;
    const std::vector<BYTE> garbage = Frame({0x77, 1, 2, 3});
    const std::string path = path_;
    Peer bad([&] {
        long closed = 0;
        for (int i = 0; i < kBad; ++i) {
            const int fd = ConnectAndSend(path.c_str(), garbage);
            if (fd < 0) continue;
            BYTE b[256];
            pollfd p{fd, POLLIN, 0};
            while (::poll(&p, 1, 10000) > 0 && ::recv(fd, b, sizeof b, 0) > 0) {
            }
            ::close(fd);
            ++closed;
        }
        return closed;
    });
    EXPECT_EQ(bad.Result(kPeerBoundMs), kBad);
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::ifstream in(logPath);
    std::string line;
    int lines = 0;
    bool marked = false;
    while (std::getline(in, line)) {
        marked = marked || line.find("the lines of the bad peer follow") != std::string::npos;
        lines += line.find("connection closed") != std::string::npos;
    }
    EXPECT_TRUE(marked);
    // Earlier tests of this process may have taken some of the window already.
    EXPECT_LE(lines, kLogLinesPerWindow);
    EXPECT_EQ(AnotherPeerServed(), 1);
}
