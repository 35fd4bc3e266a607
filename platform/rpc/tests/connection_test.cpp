// Connections over real sockets, both ends in this process: calls through generated proxies,
// object references and their lifetime, callbacks into a waiting caller, hostile frames.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <latch>
#include <mutex>
#include <thread>

#include "platform/rpc/pool.h"
#include "platform/rpc/proxy.h"
#include "platform/rpc/rpc.h"
#include "platform/rpc/tests/rpc_test_util.h"
#include "platform/win/root.h"
#include "testing/root.h"

using namespace hv::rpc;
using hv::ComPtr;
using rpctest::Frame;
using rpctest::Hello;
using rpctest::Put32;
using rpctest::WaitFor;

namespace {

ComPtr<rpctest::LocalTest> g_served;  // the last object the listener handed out
std::mutex g_servedMu;  // serving threads that hand out objects at once take turns at g_served

// Runs call(t, i) for rounds i on each of `threads` threads at once; the calls that held.
int CallsFromThreads(int threads, int rounds, const std::function<bool(int, int)>& call) {
    std::vector<std::thread> running;
    std::atomic<int> good{0};
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i)
                if (call(t, i)) ++good;
        });
    for (auto& t : running) t.join();
    return good.load();
}

class Pair : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hv::EnsureRunDir());
        path_ = (hv::RunDir() / "pair.sock").string();
        listener_ =
            std::make_unique<Listener>(path_, [](REFCLSID clsid, REFIID iid, IUnknown** pp) {
                if (clsid != CLSID_RpcTest) return CLASS_E_CLASSNOTAVAILABLE;
                auto obj = hv::com::MakeObject<rpctest::LocalTest>();
                {
                    std::lock_guard lock(g_servedMu);
                    g_served = obj;
                }
                return obj->QueryInterface(iid, reinterpret_cast<void**>(pp));
            });
        ASSERT_TRUE(listener_->Start());
        HRESULT hr = S_OK;
        conn_ = ConnectTo(path_, &hr);
        ASSERT_TRUE(conn_) << std::hex << hr;
        ASSERT_EQ(conn_->GetClassObject(CLSID_RpcTest, IID_IRpcTest, obj_.PutVoid()), S_OK);
    }
    void TearDown() override {
        obj_ = nullptr;
        g_served = nullptr;
        if (conn_) conn_->Close();
        listener_.reset();
    }

    // The server end of our connection.
    std::shared_ptr<Connection> ServerEnd() {
        for (auto& c : Connection::All())
            if (c.get() != conn_.get() && c->name().rfind("client", 0) == 0 && !c->is_lane())
                return c;
        return nullptr;
    }

    // Calls on obj_ until one took a lane.
    void CallUntilALaneIsOpen() {
        for (unsigned i = 0; i <= kCallsBeforeLanes; ++i) {
            LONG sum = 0;
            ASSERT_EQ(obj_->Add(int(i), 1, &sum), S_OK);
            ASSERT_EQ(sum, int(i) + 1);
        }
    }

    // A client that connects now gets an object.
    void ExpectANewClientServed() {
        HRESULT hr = S_OK;
        auto again = ConnectTo(path_, &hr);
        ASSERT_TRUE(again);
        ComPtr<IRpcTest> other;
        EXPECT_EQ(again->GetClassObject(CLSID_RpcTest, IID_IRpcTest, other.PutVoid()), S_OK);
        other = nullptr;
        again->Close();
    }

    std::string path_;
    std::unique_ptr<Listener> listener_;
    std::shared_ptr<Connection> conn_;
    ComPtr<IRpcTest> obj_;
};

}  // namespace

TEST_F(Pair, CallsCarryInputsAndOutputs) {
    LONG sum = 0;
    EXPECT_EQ(obj_->Add(40, 2, &sum), S_OK);
    EXPECT_EQ(sum, 42);
    EXPECT_EQ(obj_->Add(1, 2, nullptr), E_POINTER);  // a null out pointer reaches the object

    const std::u16string text(u"h\u00e9\0llo", 6);
    BSTR in = SysAllocStringLen(text.data(), UINT(text.size()));
    BSTR out = nullptr;
    EXPECT_EQ(obj_->Echo(in, &out), S_OK);
    EXPECT_EQ(std::u16string(out, SysStringLen(out)), text);
    SysFreeString(in);
    SysFreeString(out);

    VARIANT v, back;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_R8;
    v.parray = SafeArrayCreateVector(VT_R8, 0, 2);
    LONG i = 1;
    DOUBLE d = 6.25;
    SafeArrayPutElement(v.parray, &i, &d);
    EXPECT_EQ(obj_->EchoVariant(v, &back), S_OK);
    ASSERT_EQ(back.vt, VT_ARRAY | VT_R8);
    DOUBLE got = 0;
    SafeArrayGetElement(back.parray, &i, &got);
    EXPECT_EQ(got, 6.25);
    VariantClear(&v);
    VariantClear(&back);
}

TEST_F(Pair, ObjectsCrossAsReferencesAndDieWithTheirLastProxy) {
    g_served = nullptr;  // only the proxies keep the objects
    ComPtr<IRpcTest> child;
    ASSERT_EQ(obj_->MakeChild(child.Put()), S_OK);
    ASSERT_TRUE(child);
    LONG live = 0;
    child->LiveObjects(&live);
    EXPECT_EQ(live, 2);
    LONG sum = 0;
    EXPECT_EQ(child->Add(2, 3, &sum), S_OK);
    EXPECT_EQ(sum, 5);

    // Two proxies of two objects: two identities.
    ComPtr<IUnknown> a, b;
    obj_->QueryInterface(IID_IUnknown, a.PutVoid());
    child->QueryInterface(IID_IUnknown, b.PutVoid());
    EXPECT_NE(a.Get(), b.Get());

    child = nullptr;
    b = nullptr;
    EXPECT_TRUE(WaitFor([] { return rpctest::g_liveTests.load() == 1; }));
    a = nullptr;
    obj_ = nullptr;
    EXPECT_TRUE(WaitFor([] { return rpctest::g_liveTests.load() == 0; }));
}

TEST_F(Pair, RemoteQueryInterfaceKeepsIdentity) {
    ComPtr<IDispatch> disp;
    ASSERT_EQ(obj_->QueryInterface(IID_IDispatch, disp.PutVoid()), S_OK);
    ComPtr<IUnknown> u1, u2;
    obj_->QueryInterface(IID_IUnknown, u1.PutVoid());
    disp->QueryInterface(IID_IUnknown, u2.PutVoid());
    EXPECT_EQ(u1.Get(), u2.Get());

    ComPtr<IUnknown> none;
    EXPECT_EQ(obj_->QueryInterface(IID_IClassFactory, none.PutVoid()), E_NOINTERFACE);  // asked
    const IID unknownIid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(obj_->QueryInterface(unknownIid, none.PutVoid()), E_NOINTERFACE);  // no proxy
}

namespace {

std::atomic<int> g_liveFactories{0};

// A class object that fails its instances with `answer`, and counts its own copies.
class CountedFactory final : public hv::com::Object<CountedFactory, IClassFactory> {
public:
    explicit CountedFactory(HRESULT answer) : answer_(answer) { ++g_liveFactories; }
    ~CountedFactory() override { --g_liveFactories; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (FAILED(answer_)) return answer_;
        return hv::com::MakeObject<rpctest::LocalTest>()->QueryInterface(riid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    const HRESULT answer_;
};

}  // namespace

// An instance asked of the root is made with the class object, which the server lets go at
// once; every failure on the way is the answer, and leaves no object on either end.
TEST(ClassRequests, AnInstanceIsMadeWithTheClassObjectWhichTheServerLetsGo) {
    ASSERT_TRUE(hv::EnsureRunDir());
    constexpr CLSID kStopping = {7, 1, 1, {1, 1, 1, 1, 1, 1, 1, 1}};
    constexpr CLSID kNoFactory = {7, 2, 2, {2, 2, 2, 2, 2, 2, 2, 2}};
    Listener listener((hv::RunDir() / "instances.sock").string(), [&](REFCLSID c, REFIID iid,
                                                                      IUnknown** pp) {
        void** out = reinterpret_cast<void**>(pp);
        if (c == kNoFactory)
            return hv::com::MakeObject<rpctest::LocalTest>()->QueryInterface(iid, out);
        if (c != CLSID_RpcTest && c != kStopping) return CLASS_E_CLASSNOTAVAILABLE;
        auto f = hv::com::MakeObject<CountedFactory>(c == kStopping ? CO_E_SERVER_STOPPING : S_OK);
        return f->QueryInterface(iid, out);
    });
    ASSERT_TRUE(listener.Start());
    HRESULT hr = S_OK;
    auto conn = ConnectTo(listener.path(), &hr);
    ASSERT_TRUE(conn) << std::hex << hr;
    const struct {
        const char* what;
        CLSID clsid;
        const IID* iid;
        HRESULT want;
    } cases[] = {
        {"made", CLSID_RpcTest, &IID_IRpcTest, S_OK},
        {"the instance lacks the interface", CLSID_RpcTest, &IID_IRpcTestCallback, E_NOINTERFACE},
        {"the factory refuses", kStopping, &IID_IRpcTest, CO_E_SERVER_STOPPING},
        {"the class object is no factory", kNoFactory, &IID_IRpcTest, E_NOINTERFACE},
        {"no such class", IID_IRpcTest, &IID_IRpcTest, CLASS_E_CLASSNOTAVAILABLE},
    };
    std::shared_ptr<Connection> server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IUnknown> made;
        EXPECT_EQ(conn->CreateInstance(c.clsid, *c.iid, made.PutVoid()), c.want);
        EXPECT_EQ(bool(made), c.want == S_OK);
        // Let go before the answer: the client was never given the class object to release.
        EXPECT_EQ(g_liveFactories.load(), 0);
        if (!server)
            for (auto& s : Connection::All())
                if (s.get() != conn.get() && s->name().rfind("client", 0) == 0) server = s;
        ASSERT_TRUE(server);
        EXPECT_EQ(server->ExportCount(), c.want == S_OK ? 1u : 0u);
        EXPECT_EQ(conn->ImportCount(), c.want == S_OK ? 1u : 0u);
        if (made) {
            ComPtr<IRpcTest> t;
            ASSERT_EQ(made->QueryInterface(IID_IRpcTest, t.PutVoid()), S_OK);
            LONG sum = 0;
            EXPECT_EQ(t->Add(2, 3, &sum), S_OK);
            EXPECT_EQ(sum, 5);
        }
        made = nullptr;
        EXPECT_TRUE(WaitFor([] { return rpctest::g_liveTests.load() == 0; }));
        EXPECT_TRUE(WaitFor([&] { return server->ExportCount() == 0; }));
    }
    conn->Close();
}

// Late binding crosses for any object: by name, with a by-reference out argument.
TEST_F(Pair, DispatchByNameWritesByrefArgumentsBack) {
    ComPtr<IDispatch> disp;
    ASSERT_EQ(obj_->QueryInterface(IID_IDispatch, disp.PutVoid()), S_OK);
    DISPID id = 0;
    ASSERT_EQ(hv::com::GetDispId(disp.Get(), "add", &id), S_OK);
    EXPECT_EQ(id, kDispAdd);
    LONG out = -1;
    VARIANT args[3];
    for (auto& a : args) VariantInit(&a);
    args[0].vt = VT_I4;
    args[0].lVal = 20;
    args[1].vt = VT_I2;
    args[1].iVal = 22;
    args[2].vt = VT_BYREF | VT_I4;
    args[2].plVal = &out;
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(hv::com::InvokeById(disp.Get(), id, DISPATCH_METHOD, args, &result), S_OK);
    EXPECT_EQ(out, 42);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 42);
    EXPECT_EQ(hv::com::GetDispId(disp.Get(), "NoSuchMember", &id), DISP_E_UNKNOWNNAME);
}

// The server calls the client's sink on the same connection while the client waits for the
// server's reply, and the sink calls the server again meanwhile.
TEST_F(Pair, CallbackIntoAWaitingCaller) {
    auto cb = hv::com::MakeObject<rpctest::Callback>();
    cb->server = obj_.Get();
    ASSERT_EQ(obj_->SetCallback(cb.Get()), S_OK);
    LONG result = 0;
    ASSERT_EQ(obj_->CallBack(21, &result), S_OK);
    EXPECT_EQ(result, 21 * 2 + 1021);
    EXPECT_EQ(cb->calls.load(), 1);

    // Many at once: incoming calls run side by side.
    EXPECT_EQ(CallsFromThreads(8, 20,
                               [&](int t, int) {
                                   LONG r = 0;
                                   return obj_->CallBack(t, &r) == S_OK && r == t * 2 + t + 1000;
                               }),
              160);
    obj_->SetCallback(nullptr);
}

// A proxy sent back to its own process arrives as the object itself, not a proxy of a proxy.
TEST_F(Pair, AReferenceComesHomeAsTheObject) {
    ComPtr<IRpcTest> child;
    ASSERT_EQ(obj_->MakeChild(child.Put()), S_OK);
    VARIANT v, back;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = child.Get();
    ASSERT_EQ(obj_->EchoVariant(v, &back), S_OK);
    ASSERT_EQ(back.vt, VT_UNKNOWN);
    ComPtr<IUnknown> u1, u2;
    child->QueryInterface(IID_IUnknown, u1.PutVoid());
    back.punkVal->QueryInterface(IID_IUnknown, u2.PutVoid());
    EXPECT_EQ(u1.Get(), u2.Get());  // the same proxy came back
    VariantClear(&back);
}

TEST_F(Pair, DisconnectedObjectRefusesCalls) {
    ASSERT_TRUE(g_served);
    LONG sum = 0;
    ASSERT_EQ(obj_->Add(1, 1, &sum), S_OK);
    EXPECT_EQ(CoDisconnectObject(g_served->Unknown(), 0), S_OK);
    EXPECT_EQ(obj_->Add(1, 1, &sum), RPC_E_DISCONNECTED);
    g_served = nullptr;
    // The outside reference went with the disconnect: the object is gone.
    EXPECT_TRUE(WaitFor([] { return rpctest::g_liveTests.load() == 0; }));
}

TEST_F(Pair, ClosedConnectionFailsCallsAtOnce) {
    auto server = ServerEnd();
    ASSERT_TRUE(server);
    // A call in flight ends when the connection goes.
    std::atomic<HRESULT> inflight{S_OK};
    std::thread t([&] { inflight = obj_->Wait(3000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server->Close();
    t.join();
    EXPECT_EQ(inflight.load(), RPC_S_SERVER_UNAVAILABLE);
    LONG sum = 0;
    EXPECT_EQ(obj_->Add(1, 2, &sum), RPC_S_SERVER_UNAVAILABLE);
    // The server end released what this client held.
    g_served = nullptr;
    EXPECT_TRUE(WaitFor([] { return rpctest::g_liveTests.load() == 0; }));
}

// Many calls out at once on one socket (no lanes): each gets its own reply, whichever comes
// first, and an end fails every one still out, the first as well as the later ones.
TEST_F(Pair, CallsOutAtOnceOnOneSocketGetTheirOwnRepliesAndAllFailAtTheEnd) {
    conn_->SetLanePath("");
    EXPECT_EQ(CallsFromThreads(8, 200,
                               [&](int t, int i) {
                                   LONG sum = 0;
                                   return obj_->Add(t * 1000, i, &sum) == S_OK &&
                                          sum == t * 1000 + i;
                               }),
              8 * 200);
    // Out of order: the later, shorter calls come back while the first is still out.
    std::vector<std::thread> waits;
    waits.emplace_back([&] { EXPECT_EQ(obj_->Wait(1000), S_OK); });
    EXPECT_TRUE(WaitFor([&] { return g_served->waiting.load() == 1; }));
    for (int t = 0; t < 2; ++t) waits.emplace_back([&] { EXPECT_EQ(obj_->Wait(50), S_OK); });
    for (auto& t : waits) t.join();
    waits.clear();
    std::atomic<int> gone{0};
    for (int t = 0; t < 3; ++t)
        waits.emplace_back([&] { gone += obj_->Wait(3000) == RPC_S_SERVER_UNAVAILABLE; });
    EXPECT_TRUE(WaitFor([&] { return g_served->waiting.load() == 3; }));
    conn_->Close();
    for (auto& t : waits) t.join();
    EXPECT_EQ(gone.load(), 3);
    // The served calls end before the next test looks for its server's end.
    EXPECT_TRUE(WaitFor([&] { return g_served->waiting.load() == 0; }));
}

namespace {

// n more clients of the server at path that sent `bytes` (a hello: idle clients) and wait.
void OpenClients(const std::string& path, int n, std::vector<UniqueFd>* clients,
                 const std::vector<BYTE>& bytes = Hello()) {
    for (int i = 0; i < n; ++i) {
        UniqueFd fd = ConnectUnix(path);
        ASSERT_TRUE(fd);
        ASSERT_TRUE(SendAll(fd.get(), bytes.data(), bytes.size()));
        clients->push_back(std::move(fd));
    }
}

// True when the peer closes the socket (within a generous bound), reading what it sends.
bool PeerCloses(int fd) {
    BYTE buf[4096];
    for (int i = 0; i < 400; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n == 0) return true;
        if (n < 0 && errno != EINTR) return errno == ECONNRESET;
    }
    return false;
}

}  // namespace

// Whatever one peer sends, only its own connection ends; the others go on.
TEST_F(Pair, HostileFramesCloseOnlyTheirConnection) {
    struct Bad {
        const char* name;
        std::vector<BYTE> bytes;
        bool halfClose;  // end the stream after the bytes
    };
    std::vector<Bad> bad;
    {
        auto b = Hello();
        Put32(b, 0x7FFFFFFF);
        bad.push_back({"oversized length", b, false});
    }
    {
        auto b = Hello();
        Put32(b, 0);
        bad.push_back({"zero length", b, false});
    }
    {
        auto b = Hello();
        auto f = Frame({0x77, 1, 2, 3});
        b.insert(b.end(), f.begin(), f.end());
        bad.push_back({"unknown kind", b, false});
    }
    {
        std::vector<BYTE> call{BYTE(FrameKind::kCall), 1, 0, 0, 0};
        call.resize(call.size() + 8 + 16 + 2);
        bad.push_back({"no greeting first", Frame(call), false});
    }
    {
        auto b = Hello();
        Put32(b, 100);
        for (int i = 0; i < 10; ++i) b.push_back(BYTE(i));
        bad.push_back({"truncated frame", b, true});
    }
    {
        auto b = Hello();
        Put32(b, 300000);
        b.resize(b.size() + 120000, 0x5A);
        bad.push_back({"large frame cut short", b, true});
    }
    {
        auto b = Hello();
        std::vector<BYTE> call{BYTE(FrameKind::kCall), 1, 0, 0, 0};
        call.resize(call.size() + 8 + 16);  // root object, no IID
        call.push_back(BYTE(kRootGetClassObject));
        call.push_back(0);
        for (int i = 0; i < 4; ++i) call.push_back(0xAA);  // 4 of the 32 bytes it needs
        auto f = Frame(call);
        b.insert(b.end(), f.begin(), f.end());
        bad.push_back({"malformed arguments", b, false});
    }
    {
        auto b = Hello();
        std::vector<BYTE> reply{BYTE(FrameKind::kReply)};
        Put32(reply, 999);
        reply.push_back(0);
        Put32(reply, 0);
        auto f = Frame(reply);
        b.insert(b.end(), f.begin(), f.end());
        bad.push_back({"reply nobody asked for", b, false});
    }
    {
        auto b = Hello();
        std::vector<BYTE> rel{BYTE(FrameKind::kRelease)};
        Put32(rel, 100000);  // far more entries than the frame holds
        auto f = Frame(rel);
        b.insert(b.end(), f.begin(), f.end());
        bad.push_back({"release count", b, false});
    }
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        UniqueFd fd = ConnectUnix(path_);
        ASSERT_TRUE(fd);
        ASSERT_TRUE(SendAll(fd.get(), c.bytes.data(), c.bytes.size()));
        if (c.halfClose) ::shutdown(fd.get(), SHUT_WR);
        EXPECT_TRUE(PeerCloses(fd.get()));
        LONG sum = 0;
        EXPECT_EQ(obj_->Add(2, 2, &sum), S_OK);
        EXPECT_EQ(sum, 4);
    }
    // A new client is served as before.
    ExpectANewClientServed();
}

// A peer of another user is refused before anything is said to it. Needs root to make one.
TEST(Peer, ForeignUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    char dir[] = "/tmp/hvrpc-uid-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    ::chmod(dir, 0755);
    const std::string path = std::string(dir) + "/s.sock";
    Listener listener(path, nullptr);
    ASSERT_TRUE(listener.Start());
    ::chmod(path.c_str(), 0777);  // only the uid check stands in the way

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        UniqueFd fd = ConnectUnix(path);
        if (!fd) ::_exit(2);
        BYTE b;
        pollfd p{fd.get(), POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) ::_exit(4);
        const ssize_t n = ::recv(fd.get(), &b, 1, 0);
        ::_exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 1);  // closed, never greeted
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(listener.refused(), 1);
    listener.Stop();
    ::rmdir(dir);
}

// A calling end holding no objects does not read while idle; its next call still finds the
// other end gone at once.
TEST_F(Pair, IdleCallerFindsTheServerGoneOnItsNextCall) {
    LONG sum = 0;
    ASSERT_EQ(obj_->Add(1, 2, &sum), S_OK);
    auto server = ServerEnd();
    ASSERT_TRUE(server);
    server->Close();
    EXPECT_EQ(obj_->Add(1, 2, &sum), RPC_S_SERVER_UNAVAILABLE);
    EXPECT_FALSE(conn_->alive());
}

namespace {

// Seconds since t0.
double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The process's resident bytes.
size_t ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return size_t(resident) * size_t(::sysconf(_SC_PAGESIZE));
}

size_t ThreadCount() {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// A client's sink that answers only when let go.
class StuckSink final : public hv::com::Object<StuckSink, IRpcTestCallback> {
public:
    HRESULT OnValue(LONG value, LONG* result) override {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [this] { return !stuck_; });
        *result = value * 2;
        return S_OK;
    }
    void LetGo() {
        std::lock_guard lock(mu_);
        stuck_ = false;
        cv_.notify_all();
    }

private:
    std::mutex mu_;  // guards stuck_
    std::condition_variable cv_;
    bool stuck_ = true;
};

}  // namespace

// Peers that say too little, too slowly or announce too much are closed within their bounds.
TEST_F(Pair, SilentTricklingAndOversizedPeersAreClosedInTime) {
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        int trickleMs;         // then one more byte this often (0: none)
        double atMostSeconds;  // closed within this long of the first byte
    };
    std::vector<BYTE> trickle = Hello();
    Put32(trickle, 100);
    trickle.push_back(1);
    std::vector<BYTE> early;
    Put32(early, 1024 * 1024);  // a large frame before the greeting
    const double slack = 4;
    const Case cases[] = {
        {"no greeting", {}, 0, kHelloTimeoutMs / 1000.0 + slack},
        {"large frame before the greeting", early, 0, slack},
        {"one byte now and then", trickle, 1500, kFrameCompletionMs / 1000.0 + slack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UniqueFd fd = ConnectUnix(path_);
        ASSERT_TRUE(fd);
        const auto t0 = std::chrono::steady_clock::now();
        if (!c.bytes.empty()) {
            ASSERT_TRUE(SendAll(fd.get(), c.bytes.data(), c.bytes.size()));
        }
        bool closed = false;
        auto nextByte = t0 + std::chrono::milliseconds(c.trickleMs);
        while (!closed && Since(t0) < c.atMostSeconds + 10) {
            pollfd p{fd.get(), POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                BYTE buf[256];
                const ssize_t n = ::recv(fd.get(), buf, sizeof(buf), 0);
                closed = n == 0 || (n < 0 && errno == ECONNRESET);
            }
            if (c.trickleMs && std::chrono::steady_clock::now() >= nextByte) {
                const BYTE b = 7;
                if (::send(fd.get(), &b, 1, MSG_NOSIGNAL) != 1) closed = true;
                nextByte += std::chrono::milliseconds(c.trickleMs);
            }
        }
        EXPECT_TRUE(closed);
        EXPECT_LT(Since(t0), c.atMostSeconds);
    }
    LONG sum = 0;
    EXPECT_EQ(obj_->Add(2, 2, &sum), S_OK);
}

// A server whose reply starts, comes on by a byte and then stops cannot hold its caller: the
// call fails within the frame's bound and the connection ends.
TEST(Peer, AReplyThatStopsHalfwayFailsItsCallInTime) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    UniqueFd server(sv[1]);
    auto conn = Connection::Start(UniqueFd(sv[0]), "stopped reply");
    std::thread peer([fd = server.get()] {
        const auto hello = Hello();
        if (!SendAll(fd, hello.data(), hello.size())) return;
        // The client's greeting and its call, then a reply's length and kind.
        for (int frame = 0; frame < 2; ++frame) {
            DWORD len = 0;
            std::vector<BYTE> body;
            if (::recv(fd, &len, 4, MSG_WAITALL) != 4) return;
            body.resize(len);
            if (::recv(fd, body.data(), len, MSG_WAITALL) != ssize_t(len)) return;
        }
        std::vector<BYTE> start;
        Put32(start, 100);
        start.push_back(BYTE(FrameKind::kReply));
        if (!SendAll(fd, start.data(), start.size())) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const BYTE more = 0;
        if (!SendAll(fd, &more, 1)) return;
        // Then nothing, until the client ends (bounded: a caller that still waits then
        // learns of the end, late).
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 3 * kFrameCompletionMs);
        ::shutdown(fd, SHUT_RDWR);
    });
    const auto t0 = std::chrono::steady_clock::now();
    HRESULT mr = S_OK;
    EXPECT_EQ(conn->Call(1, IID_IRpcTest, 0, nullptr, nullptr, &mr), kPeerGone);
    EXPECT_LT(Since(t0), kFrameCompletionMs / 1000.0 + 4);
    EXPECT_FALSE(conn->alive());
    peer.join();
}

// Idle connections hold no thread each and are capped; a good client is served all the while.
TEST_F(Pair, IdleConnectionsHoldNoThreadsAndAreCapped) {
    const auto serving = [] {
        size_t n = 0;
        for (auto& c : Connection::All())
            if (c->alive() && c->name().rfind("client", 0) == 0) ++n;
        return n;
    };
    ASSERT_TRUE(WaitFor([&] { return serving() == 1; }));  // earlier tests' ends are gone
    const size_t threadsBefore = ThreadCount();
    std::vector<UniqueFd> idle;
    // Ours already counts; fill the rest.
    ASSERT_NO_FATAL_FAILURE(OpenClients(path_, kMaxConnections - 1, &idle));
    ASSERT_TRUE(WaitFor([&] { return serving() == size_t(kMaxConnections); }));
    EXPECT_LT(ThreadCount(), threadsBefore + 32);
    LONG sum = 0;
    EXPECT_EQ(obj_->Add(3, 4, &sum), S_OK);
    EXPECT_EQ(sum, 7);

    // One over the cap is closed at once; after others went, new clients are served again.
    UniqueFd over = ConnectUnix(path_);
    ASSERT_TRUE(over);
    EXPECT_TRUE(PeerCloses(over.get()));
    idle.clear();
    ASSERT_TRUE(WaitFor([&] { return serving() == 1; }));
    ExpectANewClientServed();
}

// A length announced with almost nothing after it reserves no memory for the whole frame.
TEST_F(Pair, AnnouncedLengthAloneReservesNothing) {
    const size_t before = ResidentBytes();
    std::vector<UniqueFd> peers;
    auto b = Hello();
    Put32(b, DWORD(kMaxFrameBytes));
    b.push_back(BYTE(FrameKind::kCall));
    ASSERT_NO_FATAL_FAILURE(OpenClients(path_, 10, &peers, b));
    // Ten whole frames would be 320 MiB.
    EXPECT_FALSE(WaitFor([&] { return ResidentBytes() > before + 64 * 1024 * 1024; }, 3000));
    LONG sum = 0;
    EXPECT_EQ(obj_->Add(1, 1, &sum), S_OK);
}

// A server's call out to a client that never answers ends at its bound; the late answer is
// dropped and the connection goes on.
TEST_F(Pair, CallOutToAClientThatNeverAnswersIsBounded) {
    auto sink = hv::com::MakeObject<StuckSink>();
    ASSERT_EQ(obj_->SetCallback(sink.Get()), S_OK);
    ASSERT_TRUE(g_served);
    auto served = g_served;  // the server's object: its calls out go through the server end
    const auto t0 = std::chrono::steady_clock::now();
    auto out = std::async(std::launch::async, [&] {
        LONG r = 0;
        return served->CallBack(5, &r);
    });
    const auto bound = std::chrono::milliseconds(kCallOutTimeoutMs + 10000);
    const bool ended = out.wait_for(bound) == std::future_status::ready;
    sink->LetGo();
    ASSERT_TRUE(ended);
    EXPECT_EQ(out.get(), RPC_E_TIMEOUT);
    EXPECT_GE(Since(t0), kCallOutTimeoutMs / 1000.0 - 0.5);

    LONG r = 0;
    EXPECT_EQ(served->CallBack(6, &r), S_OK);
    EXPECT_EQ(r, 12);
    EXPECT_TRUE(conn_->alive());
    obj_->SetCallback(nullptr);
}

// Live lanes named from side: "server" names the calling ends, "client" the serving ones.
size_t Lanes(const char* side) {
    size_t n = 0;
    for (auto& c : Connection::All())
        if (c->alive() && c->is_lane() && c->name().rfind(side, 0) == 0) ++n;
    return n;
}

// Threads sharing one proxy take lanes; objects handed out, coming home and called back keep
// their identity and lifetime whatever socket carried them.
TEST_F(Pair, CallsFromManyThreadsTakeLanesAndKeepObjectsRight) {
    auto cb = hv::com::MakeObject<rpctest::Callback>();
    ASSERT_EQ(obj_->SetCallback(cb.Get()), S_OK);
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    constexpr int kThreads = 8, kRounds = 40;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                LONG sum = 0, r = 0;
                ComPtr<IRpcTest> child;
                if (obj_->Add(t, i, &sum) != S_OK || sum != t + i) continue;
                if (obj_->MakeChild(child.Put()) != S_OK || !child) continue;
                if (child->Add(1, 1, &sum) != S_OK || sum != 2) continue;
                VARIANT v, back;
                VariantInit(&v);
                VariantInit(&back);
                v.vt = VT_UNKNOWN;
                v.punkVal = child.Get();
                if (obj_->EchoVariant(v, &back) != S_OK || back.vt != VT_UNKNOWN) continue;
                ComPtr<IUnknown> u1, u2;
                child->QueryInterface(IID_IUnknown, u1.PutVoid());
                back.punkVal->QueryInterface(IID_IUnknown, u2.PutVoid());
                VariantClear(&back);
                if (!u1 || u1.Get() != u2.Get()) continue;
                if (obj_->CallBack(t, &r) != S_OK || r != t * 2) continue;
                ++good;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), kThreads * kRounds);
    EXPECT_GT(Lanes("server"), 0u);
    EXPECT_LE(Lanes("server"), size_t(kMaxLanes));
    EXPECT_EQ(cb->calls.load(), kThreads * kRounds);
    // Every child went with its last proxy; only obj_ is left on either side.
    EXPECT_TRUE(WaitFor([] { return rpctest::g_liveTests.load() == 1; }));
    EXPECT_TRUE(WaitFor([&] { return conn_->ImportCount() == 1; }));
    ASSERT_EQ(obj_->SetCallback(nullptr), S_OK);
    EXPECT_TRUE(WaitFor([&] { return conn_->ExportCount() == 0; }));
}

namespace {
// Makes n calls of Add(t, i) on obj, for i from `from` on; whether every sum came back right.
bool AddCalls(IRpcTest* obj, int t, int from, int n) {
    bool held = true;
    for (int i = from; held && i < from + n; ++i) {
        LONG sum = 0;
        held = obj->Add(t, i, &sum) == S_OK && sum == t + i;
    }
    return held;
}
}  // namespace

// As many threads as the client's bound has rooms, calling at once, open a lane for each room.
// Threads that come later, while the first ones keep their rooms idle, are given those rooms
// and call on the rooms' lanes, and so do the first threads again once the late ones left: no
// lane opens beyond the rooms', and only a call that waited out the wait bound for its room
// goes off a room's lane.
TEST_F(Pair, EveryRoomKeepsItsLaneWhoeverHoldsIt) {
    constexpr int kLate = 8, kRounds = 20, kBoundMs = 120000;
    std::atomic<int> opened{0};
    std::promise<void> allOpen, lateGone;
    std::shared_future<void> resume = lateGone.get_future().share();
    std::atomic<int> holdersHeld{0};
    std::thread holders([&] {
        holdersHeld = CallsFromThreads(kMaxBusyLanes, 1, [&](int t, int) {
            bool held = true;
            // Rooms whose lanes are being opened, a few at a time, call on this connection.
            WaitFor(
                [&] {
                    return !(held = AddCalls(obj_.Get(), t, 0, 1)) ||
                           Lanes("server") == size_t(kMaxBusyLanes);
                },
                kBoundMs);
            if (opened.fetch_add(1) == kMaxBusyLanes - 1) allOpen.set_value();
            resume.wait();
            return held && AddCalls(obj_.Get(), t, 1, kRounds);
        });
    });
    allOpen.get_future().wait();
    const size_t off = conn_->CallsOffRoomLane(), roomless = conn_->CallsWithoutRoom();
    EXPECT_EQ(Lanes("server"), size_t(kMaxBusyLanes));
    // One at a time, so that no call of theirs outstays its room while another waits: each is
    // given a room of an idle first thread, and keeps it idle in turn until all are done.
    std::vector<std::thread> late;
    std::promise<void> lateDone;
    std::shared_future<void> leave = lateDone.get_future().share();
    int lateHeld = 0;
    for (int t = 0; t < kLate; ++t) {
        std::promise<bool> held;
        late.emplace_back([&, t] {
            held.set_value(AddCalls(obj_.Get(), 1000 + t, 0, kRounds));
            leave.wait();
        });
        lateHeld += held.get_future().get();
    }
    lateDone.set_value();
    for (auto& t : late) t.join();
    lateGone.set_value();
    holders.join();
    EXPECT_EQ(lateHeld, kLate);
    EXPECT_EQ(holdersHeld.load(), kMaxBusyLanes);
    const size_t waitedOut = conn_->CallsWithoutRoom() - roomless;
    EXPECT_EQ(conn_->CallsOffRoomLane() - off, waitedOut);
    EXPECT_LE(Lanes("server"), size_t(kMaxBusyLanes) + waitedOut);
}

// A lane is its room's: a thread that keeps its room idle keeps the lane while nobody waits,
// so another thread opens one for its own room; a thread that ended leaves its room, and the
// lane with it, to the next thread; every call goes on its room's lane.
TEST_F(Pair, AThreadThatEndsLeavesItsRoomsLaneToTheNext) {
    std::promise<bool> firstCalled, firstHeld;
    std::promise<void> othersDone;
    std::thread first([&] {
        firstCalled.set_value(AddCalls(obj_.Get(), 1, 0, 5));
        othersDone.get_future().wait();
        firstHeld.set_value(AddCalls(obj_.Get(), 1, 5, 5));
    });
    EXPECT_TRUE(firstCalled.get_future().get());
    EXPECT_EQ(Lanes("server"), 1u);
    std::thread([&] { EXPECT_TRUE(AddCalls(obj_.Get(), 2, 0, 20)); }).join();
    EXPECT_EQ(Lanes("server"), 2u);
    std::thread([&] { EXPECT_TRUE(AddCalls(obj_.Get(), 3, 0, 20)); }).join();
    EXPECT_EQ(Lanes("server"), 2u);
    othersDone.set_value();
    EXPECT_TRUE(firstHeld.get_future().get());
    first.join();
    EXPECT_EQ(Lanes("server"), 2u);
    EXPECT_EQ(conn_->CallsOffRoomLane(), 0u);
}

// More threads than lanes, all alive and calling at once: they take turns at the rooms, calls
// that outstay their room or wait out their turn go on spares or share the connection, and
// every call still carries its own inputs and outputs.
TEST_F(Pair, ThreadsBeyondTheLanesTakeTurnsAndShare) {
    constexpr int kThreads = kMaxLanes + 16, kRounds = 30;
    std::latch started(kThreads), finished(kThreads);
    EXPECT_EQ(CallsFromThreads(kThreads, 1,
                               [&](int t, int) {
                                   started.arrive_and_wait();
                                   const bool held = AddCalls(obj_.Get(), t, 0, kRounds);
                                   finished.arrive_and_wait();  // no room is left to another
                                   return held;
                               }),
              kThreads);
    EXPECT_LE(Lanes("server"), size_t(kMaxLanes));
    EXPECT_TRUE(conn_->alive());
}

// A client's first calls (an activation's CreateInstance and the call after it) go over its
// connection: the lane, a connect and two round trips more, opens for the calls after them.
TEST_F(Pair, FirstCallsTakeNoLane) {
    for (unsigned i = 0; i < kCallsBeforeLanes; ++i) {
        LONG sum = 0;
        ASSERT_EQ(obj_->Add(int(i), 2, &sum), S_OK);
        EXPECT_EQ(sum, int(i) + 2);
    }
    EXPECT_EQ(Lanes("server"), 0u);
    EXPECT_EQ(Lanes("client"), 0u);
    LONG sum = 0;
    ASSERT_EQ(obj_->Add(5, 2, &sum), S_OK);
    EXPECT_EQ(sum, 7);
    EXPECT_EQ(Lanes("server"), 1u);
    EXPECT_TRUE(WaitFor([] { return Lanes("client") == 1; }));
    EXPECT_EQ(conn_->CallsOffRoomLane(), 0u);
}

// Calls that stay out long (a device's answer, say) keep their room of the client's bound on
// calls out only for a moment: with every room taken by a call that does not come back,
// another thread's call still goes and returns while they are all out.
TEST_F(Pair, CallsThatStayOutHoldUpNoOtherThreadsCall) {
    // Past the connection's first calls, on a thread that ends and so keeps no room: the
    // stuck calls and the quick one go on lanes.
    std::thread([this] { CallUntilALaneIsOpen(); }).join();
    auto sink = hv::com::MakeObject<StuckSink>();
    ASSERT_EQ(obj_->SetCallback(sink.Get()), S_OK);
    std::atomic<int> back{0};
    std::vector<std::thread> stuck;
    for (int t = 0; t < kMaxBusyLanes; ++t)
        stuck.emplace_back([&, t] {
            LONG r = 0;
            if (obj_->CallBack(t, &r) == S_OK && r == 2 * t) ++back;
        });
    const bool allOut = WaitFor([&] { return conn_->LaneRoomsHeld() == kMaxBusyLanes; });
    LONG sum = 0;
    const HRESULT quick = obj_->Add(2, 3, &sum);
    const int backMeanwhile = back.load();
    sink->LetGo();
    for (auto& t : stuck) t.join();
    EXPECT_TRUE(allOut);
    EXPECT_EQ(quick, S_OK);
    EXPECT_EQ(sum, 5);
    EXPECT_EQ(backMeanwhile, 0);
    EXPECT_EQ(back.load(), kMaxBusyLanes);
    obj_->SetCallback(nullptr);
}

// A lane's serving thread waits for the next call only so long; a call after that wait
// reaches the lane through the watcher, on the same lane.
TEST_F(Pair, ALaneServesAgainAfterItsThreadLeft) {
    LONG sum = 0;
    ASSERT_NO_FATAL_FAILURE(CallUntilALaneIsOpen());
    ASSERT_TRUE(WaitFor([] { return Lanes("client") >= 1; }));
    const size_t lanes = Lanes("client");
    for (int round = 0; round < 3; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * kLaneLingerMs));
        ASSERT_EQ(obj_->Add(round, 1, &sum), S_OK);
        EXPECT_EQ(sum, round + 1);
    }
    EXPECT_EQ(Lanes("client"), lanes);
    EXPECT_TRUE(conn_->alive());
}

// A lane keeps the interface of its last call for the next, yet calls alternating between two
// objects each reach their own, an object whose last proxy went still goes at once, and one
// that its server disconnected refuses the lane's next call and goes too.
TEST_F(Pair, ALanesCallsReachTheirObjectsAndLetThemGo) {
    ASSERT_NO_FATAL_FAILURE(CallUntilALaneIsOpen());
    ASSERT_TRUE(WaitFor([] { return Lanes("server") >= 1; }));
    ComPtr<IRpcTest> child;
    ASSERT_EQ(obj_->MakeChild(child.Put()), S_OK);
    for (int i = 0; i < 6; ++i) {
        IRpcTest* to = i % 2 ? child.Get() : obj_.Get();
        LONG live = 0;
        ASSERT_EQ(to->LiveObjects(&live), S_OK);
        EXPECT_EQ(live, 2);
        LONG sum = 0;
        ASSERT_EQ(to->Add(i, 10, &sum), S_OK);
        EXPECT_EQ(sum, i + 10);
    }
    EXPECT_EQ(conn_->CallsOffRoomLane(), 0u);
    child = nullptr;  // its last call was the lane's
    EXPECT_TRUE(WaitFor([] { return rpctest::g_liveTests.load() == 1; }));

    LONG sum = 0;
    ASSERT_EQ(obj_->Add(1, 1, &sum), S_OK);
    ASSERT_TRUE(g_served);
    EXPECT_EQ(CoDisconnectObject(g_served->Unknown(), 0), S_OK);
    g_served = nullptr;
    EXPECT_EQ(obj_->Add(1, 1, &sum), RPC_E_DISCONNECTED);
    EXPECT_TRUE(WaitFor([] { return rpctest::g_liveTests.load() == 0; }));
}

// A server past half its connection cap takes no lanes: the callers share their connection
// and the rest of the room stays for new clients.
TEST_F(Pair, AServerHalfFullTakesNoLanes) {
    std::vector<UniqueFd> idle;
    ASSERT_TRUE(WaitFor([] { return Lanes("client") == 0; }));
    ASSERT_NO_FATAL_FAILURE(OpenClients(path_, kMaxServingForLanes, &idle));
    ASSERT_TRUE(WaitFor([] {
        size_t n = 0;
        for (auto& c : Connection::All())
            if (c->alive() && c->name().rfind("client", 0) == 0) ++n;
        return n > size_t(kMaxServingForLanes);
    }));
    constexpr int kThreads = 8, kRounds = 20;
    EXPECT_EQ(CallsFromThreads(kThreads, kRounds,
                               [&](int t, int i) {
                                   LONG sum = 0;
                                   return obj_->Add(t, i, &sum) == S_OK && sum == t + i;
                               }),
              kThreads * kRounds);
    EXPECT_TRUE(WaitFor([] { return Lanes("server") == 0 && Lanes("client") == 0; }));
    ExpectANewClientServed();
}

// A client's lanes take no room of other clients: with lanes joined, the cap still admits as
// many clients as it says, and lanes that meet the full server leave their callers on the
// connection they have.
TEST_F(Pair, LanesLeaveTheClientCapToClients) {
    ASSERT_NO_FATAL_FAILURE(CallUntilALaneIsOpen());
    ASSERT_TRUE(WaitFor([] { return Lanes("client") >= 1; }));
    std::vector<UniqueFd> idle;
    ASSERT_NO_FATAL_FAILURE(OpenClients(path_, kMaxConnections - 1, &idle));
    size_t greeted = 0;
    for (auto& fd : idle) greeted += PeekGreeting(fd.get(), 10000) == Greeting::kHello ? 1 : 0;
    EXPECT_EQ(greeted, idle.size());
    UniqueFd over = ConnectUnix(path_);
    ASSERT_TRUE(over);
    EXPECT_EQ(PeekGreeting(over.get(), 10000), Greeting::kBusy);

    constexpr int kThreads = 8, kRounds = 20;
    EXPECT_EQ(CallsFromThreads(kThreads, kRounds,
                               [&](int t, int i) {
                                   LONG sum = 0;
                                   return obj_->Add(t, i, &sum) == S_OK && sum == t + i;
                               }),
              kThreads * kRounds);
    EXPECT_TRUE(conn_->alive());
}

// Clients that all connect at once, each calling as soon as it is in (a call takes a lane
// while the server has room for lanes), all find room: a lane waiting to join never takes a
// client's place.
TEST_F(Pair, ClientsConnectingAtOnceAllGetInBesideTheirLanes) {
    std::vector<std::thread> clients;
    std::atomic<int> good{0}, busy{0};
    std::atomic<bool> done{false};
    std::vector<std::shared_ptr<Connection>> held(kMaxConnections - 1);
    for (int i = 0; i < kMaxConnections - 1; ++i)
        clients.emplace_back([&, i] {
            HRESULT hr = S_OK;
            auto c = ConnectTo(path_, &hr);
            if (!c) {
                busy += hr == RPC_S_SERVER_TOO_BUSY ? 1 : 0;
                return;
            }
            ComPtr<IRpcTest> obj;
            if (c->GetClassObject(CLSID_RpcTest, IID_IRpcTest, obj.PutVoid()) != S_OK) return;
            bool added = true;
            for (unsigned k = 0; k <= kCallsBeforeLanes; ++k) {  // the last call takes a lane
                LONG r = 0;
                added = added && obj->Add(2, i, &r) == S_OK && r == 2 + i;
            }
            if (added) ++good;
            held[size_t(i)] = c;  // stays connected until every client had its turn
            while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            obj = nullptr;
        });
    EXPECT_TRUE(WaitFor([&] { return good + busy == kMaxConnections - 1; }))
        << good << " good, " << busy << " refused";
    done = true;
    for (auto& t : clients) t.join();
    EXPECT_EQ(good.load(), kMaxConnections - 1);
    EXPECT_EQ(busy.load(), 0);
    for (auto& c : held)
        if (c) c->Close();
}

// Clients that come and go by the hundred leave no thread, descriptor or connection behind.
TEST_F(Pair, ClientsComingAndGoingLeaveNothingBehind) {
    const auto fds = [] {
        size_t n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    const auto serving = [] {
        size_t n = 0;
        for (auto& c : Connection::All())
            if (c->alive() && c->name().rfind("client", 0) == 0) ++n;
        return n;
    };
    LONG sum = 0;
    ASSERT_EQ(obj_->Add(1, 1, &sum), S_OK);
    ASSERT_TRUE(WaitFor([&] { return serving() == 1 + Lanes("client"); }));
    const size_t threadsBefore = ThreadCount(), fdsBefore = fds(), servingBefore = serving();
    for (int round = 0; round < 5; ++round) {
        std::vector<std::thread> clients;
        std::atomic<int> good{0};
        for (int i = 0; i < 100; ++i)
            clients.emplace_back([&] {
                HRESULT hr = S_OK;
                auto c = ConnectTo(path_, &hr);
                if (!c) return;
                ComPtr<IRpcTest> obj;
                LONG r = 0;
                if (c->GetClassObject(CLSID_RpcTest, IID_IRpcTest, obj.PutVoid()) == S_OK &&
                    obj->Add(2, 3, &r) == S_OK && r == 5)
                    ++good;
                obj = nullptr;
                c->Close();
            });
        for (auto& t : clients) t.join();
        EXPECT_EQ(good.load(), 100) << "round " << round;
    }
    EXPECT_TRUE(WaitFor([&] { return serving() == servingBefore; })) << serving();
    EXPECT_TRUE(WaitFor([&] { return fds() <= fdsBefore; })) << fds() << " > " << fdsBefore;
    // Pool threads the churn needed end once idle for their time.
    EXPECT_TRUE(
        WaitFor([&] { return ThreadCount() <= threadsBefore + DispatchPool::kSpareThreads; },
                DispatchPool::kIdleMs + 30000))
        << ThreadCount() << " > " << threadsBefore;
}

// A lane that dies takes its connection with it: calls fail at once and the server lets go
// of what the client held.
TEST_F(Pair, ALaneThatDiesEndsItsConnection) {
    LONG sum = 0;
    ASSERT_NO_FATAL_FAILURE(CallUntilALaneIsOpen());
    ASSERT_GE(Lanes("client"), 1u);  // the last call took one
    const auto server = ServerEnd();
    ASSERT_TRUE(server);
    for (auto& c : Connection::All())
        if (c->is_lane() && c->name().rfind("client", 0) == 0) c->Close();
    EXPECT_FALSE(server->alive());
    // An idle caller finds out on its next call, and its lanes go with its connection.
    EXPECT_EQ(obj_->Add(1, 2, &sum), kPeerGone);
    EXPECT_FALSE(conn_->alive());
    EXPECT_EQ(Lanes("server"), 0u);
    g_served = nullptr;
    EXPECT_TRUE(WaitFor([] { return rpctest::g_liveTests.load() == 0; }));
}

// A lane joins only the connection whose key it shows.
TEST_F(Pair, ALaneNeedsItsConnectionsKey) {
    HRESULT hr = S_OK;
    auto other = ConnectTo(path_, &hr);
    ASSERT_TRUE(other);
    BYTE key[16] = {1, 2, 3};
    HRESULT mr = S_OK;
    EXPECT_EQ(other->Call(
                  kRootObject, IID_NULL, kRootJoinLane, [&](Encoder& e) { e.Raw(key, 16); },
                  nullptr, &mr),
              S_OK);
    EXPECT_EQ(mr, E_ACCESSDENIED);
    EXPECT_FALSE(other->is_lane());
    other->Close();
}

namespace {

// Carries the bytes between each client and the listener in pieces of at most `piece` bytes,
// each sent on its own: frames arrive split anywhere, or, with large pieces, several in one
// read.
class Relay {
public:
    Relay(std::string target, std::string path, size_t piece)
        : target_(std::move(target)),
          path_(std::move(path)),
          piece_(piece),
          listen_(ListenUnix(path_)) {
        if (listen_) accepter_ = std::thread([this] { Accept(); });
    }
    ~Relay() {
        stop_ = true;
        if (accepter_.joinable()) accepter_.join();
        {
            std::lock_guard lock(mu_);
            for (auto& fd : fds_) ::shutdown(fd.get(), SHUT_RDWR);
        }
        for (auto& t : pumps_) t.join();
        ::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    void Accept() {
        while (!stop_) {
            pollfd p{listen_.get(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            UniqueFd in = AcceptUnix(listen_.get());
            UniqueFd out = ConnectUnix(target_);
            if (!in || !out) continue;
            std::lock_guard lock(mu_);
            const int a = in.get(), b = out.get();
            fds_.push_back(std::move(in));
            fds_.push_back(std::move(out));
            pumps_.emplace_back([this, a, b] { Pump(a, b); });
            pumps_.emplace_back([this, a, b] { Pump(b, a); });
        }
    }
    void Pump(int from, int to) {
        std::vector<BYTE> buf(piece_);
        for (;;) {
            const ssize_t n = ::recv(from, buf.data(), buf.size(), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || !SendAll(to, buf.data(), size_t(n))) break;
        }
        ::shutdown(to, SHUT_WR);
    }

    const std::string target_, path_;
    const size_t piece_;
    UniqueFd listen_;
    std::atomic<bool> stop_{false};
    std::thread accepter_;
    std::mutex mu_;  // guards fds_ and pumps_
    std::vector<UniqueFd> fds_;
    std::vector<std::thread> pumps_;
};

// A text and a byte array of about `bytes` bytes each, with their echoes checked.
bool EchoesLarge(IRpcTest* obj, size_t bytes, int seed) {
    std::u16string text(bytes / 2, u' ');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(0x20 + (i * 31 + seed) % 0x7000);
    BSTR in = SysAllocStringLen(text.data(), UINT(text.size()));
    BSTR back = nullptr;
    const bool textOk =
        obj->Echo(in, &back) == S_OK && back && std::u16string(back, SysStringLen(back)) == text;
    SysFreeString(in);
    SysFreeString(back);

    VARIANT v, echoed;
    VariantInit(&v);
    VariantInit(&echoed);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes));
    BYTE* data = nullptr;
    SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&data));
    for (size_t i = 0; i < bytes; ++i) data[i] = BYTE(i * 7 + size_t(seed));
    bool arrayOk = obj->EchoVariant(v, &echoed) == S_OK && echoed.vt == (VT_ARRAY | VT_UI1) &&
                   echoed.parray->rgsabound[0].cElements == bytes;
    if (arrayOk) {
        const auto* got = static_cast<const BYTE*>(echoed.parray->pvData);
        arrayOk = std::memcmp(got, data, bytes) == 0;
    }
    SafeArrayUnaccessData(v.parray);
    VariantClear(&v);
    VariantClear(&echoed);
    LONG sum = 0;
    return textOk && arrayOk && obj->Add(seed, 1, &sum) == S_OK && sum == seed + 1;
}

}  // namespace

// Large frames read in place arrive whole however the stream cuts them, also when several
// callers' frames follow each other on one connection; a small call after each still works.
TEST_F(Pair, LargeFramesArriveWholeHoweverTheStreamCutsThem) {
    struct Case {
        const char* name;
        size_t piece;
        size_t bytes;
    };
    const Case cases[] = {
        {"a byte at a time", 1, 9000},
        {"odd pieces", 4093, 200000},
        {"as they come, above what a reader keeps", 1 << 20, 600000},
        {"above what is sized at once", 1 << 16, 1600000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Relay relay(path_, path_ + ".relay", c.piece);
        HRESULT hr = S_OK;
        auto conn = ConnectTo(relay.path(), &hr);
        ASSERT_TRUE(conn) << std::hex << hr;
        ComPtr<IRpcTest> obj;
        ASSERT_EQ(conn->GetClassObject(CLSID_RpcTest, IID_IRpcTest, obj.PutVoid()), S_OK);
        EXPECT_TRUE(EchoesLarge(obj.Get(), c.bytes, 1));
        EXPECT_TRUE(EchoesLarge(obj.Get(), c.bytes / 3, 2));
        std::atomic<int> good{0};
        std::vector<std::thread> callers;
        for (int t = 0; t < 4; ++t)
            callers.emplace_back([&, t] {
                for (int i = 0; i < 3; ++i)
                    if (EchoesLarge(obj.Get(), c.bytes >> i, t * 10 + i)) ++good;
            });
        for (auto& t : callers) t.join();
        EXPECT_EQ(good.load(), 12);
        obj = nullptr;
        conn->Close();
    }
}
