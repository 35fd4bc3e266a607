// A local OPC server on the framework for the cross-process tests. "regserver" registers it
// in HKCR of the current system root; started with "-Embedding" it offers OPC server objects
// until the last one goes. Channel 1 is polled from a simulated device whose values move on
// every 300 ms (register r reads r * 10 + generation); channel 2 has no device, so its items
// hold what clients write. SIGTERM shuts the server down as a requested shutdown does: every
// client is told, then the process ends.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/com/registration.h"
#include "platform/win/root.h"
#include "servers/framework/tests/opc_fixtures.h"
#include "servers/framework/tests/opc_rpc_ids.h"

namespace {

std::mutex g_exitMu;  // guards g_exit
std::condition_variable g_exitCv;
bool g_exit = false;
std::atomic<bool> g_terminate{false};

void EndWhenLast() {
    if (CoReleaseServerProcess() == 0) {
        std::lock_guard<std::mutex> lock(g_exitMu);
        g_exit = true;
        g_exitCv.notify_all();
    }
}

class TestServerObject final : public OPCServer {
public:
    TestServerObject() { CoAddRefServerProcess(); }

protected:
    ~TestServerObject() override { EndWhenLast(); }
};

hv::ComPtr<TestServerObject> MakeServer() {
    hv::ComPtr<TestServerObject> server;
    if (auto* s = new (std::nothrow) TestServerObject) server = s;
    return server;
}

void LockServerProcess(bool lock) {
    if (lock)
        CoAddRefServerProcess();
    else
        EndWhenLast();
}

using Factory = hv::com::ClassFactoryOf<&MakeServer, &LockServerProcess>;

class ServerApp final : public opctest::OpcTestApp {
public:
    explicit ServerApp(fwcore::TestDevice* device) : OpcTestApp(device) {
        char vendor[64];
        std::snprintf(vendor, sizeof(vendor), "opc test server pid %d", int(::getpid()));
        m_strVendor = vendor;
        SetShutdownReason("Test server ends");
    }
};

int Register() {
    hv::com::ClassRegistration cls;
    cls.clsid = opcrpc::kServerClsid;
    cls.description = "Holvista OPC test server";
    cls.progId = opcrpc::kServerProgId;
    const std::string exe = (hv::ProgramDir() / opcrpc::kServerProgram).string();
    return SUCCEEDED(hv::com::RegisterLocalServer(cls, exe)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool embedding = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "regserver") == 0) return Register();
        if (std::strcmp(argv[i], "-Embedding") == 0) embedding = true;
    }
    if (!embedding) {
        std::fprintf(stderr, "usage: %s regserver | -Embedding\n", argv[0]);
        return 2;
    }
    // SIGTERM is taken by a thread of its own (every other thread blocks it).
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    std::thread([term] {
        int sig = 0;
        if (sigwait(&term, &sig) == 0) {
            std::lock_guard<std::mutex> lock(g_exitMu);
            g_terminate = true;
            g_exitCv.notify_all();
        }
    }).detach();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    fwcore::TestDevice device;
    ServerApp app(&device);
    std::thread ticker([&] {
        for (LONG g = 1; !g_terminate; ++g) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            device.SetGeneration(g % 5);
            std::lock_guard<std::mutex> lock(g_exitMu);
            if (g_exit) break;
        }
    });

    hv::ComPtr<Factory> factory = hv::com::MakeObject<Factory>();
    DWORD cookie = 0;
    HRESULT hr =
        CoRegisterClassObject(opcrpc::kServerClsid, factory->Unknown(), CLSCTX_LOCAL_SERVER,
                              REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie);
    if (SUCCEEDED(hr)) hr = CoResumeClassObjects();
    if (FAILED(hr)) {
        std::fprintf(stderr, "opc_testserver: cannot offer the class: 0x%08X\n", unsigned(hr));
        return 1;
    }
    {
        // Bounded: a server nobody reaches ends on its own after a while.
        std::unique_lock<std::mutex> lock(g_exitMu);
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        g_exitCv.wait_until(lock, end, [] { return g_exit || g_terminate.load(); });
    }
    if (g_terminate) OPCServerBase::NotifyShutdownAll();
    g_terminate = true;
    CoRevokeClassObject(cookie);
    factory.Reset();
    ticker.join();
    std::fflush(nullptr);
    // Pool threads may still be returning from the last calls: leave without running the
    // static destructors under them.
    ::_exit(0);
}
