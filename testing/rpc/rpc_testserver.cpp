// The local server of the rpc tests. "regserver" registers it in HKCR of the current system
// root; started with "-Embedding" it offers CLSID_RpcTest until its last object and lock go.
// $HV_RPCTEST_HOLD_START names a file it writes its pid to and waits to see removed before it
// offers the class, and with $HV_RPCTEST_END_BEFORE_OFFER it ends there instead, returning from
// main; with $HV_RPCTEST_OFFER_ONCE it ends right after offering it; after its last
// object it stays $HV_RPCTEST_LINGER_MS, as a server with a long shutdown does. With
// $HV_RPCTEST_READY_BYTE it tells the client that started it of the offer as servers of an
// earlier build did: one byte on the socket it was given, no greeting there. With
// $HV_RPCTEST_SIGNALS (a file) its main blocks SIGTERM, SIGUSR1, SIGHUP, SIGCHLD, SIGWINCH and
// SIGRTMIN+3 for a thread of its own, which appends the number of each signal it takes there.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/com/activation.h"
#include "platform/com/object.h"
#include "platform/registry/registry.h"
#include "platform/win/root.h"
#include "testing/rpc/rpc_test_object.h"
#include "testing/rpc/test_iface.h"

namespace {

std::atomic<LONG> g_live{0};
std::mutex g_exitMu;  // guards g_exit
std::condition_variable g_exitCv;
bool g_exit = false;

void ServerRelease() {
    if (CoReleaseServerProcess() == 0) {
        std::lock_guard lock(g_exitMu);
        g_exit = true;
        g_exitCv.notify_all();
    }
}

class RpcTest final : public rpctest::RpcTestObject<RpcTest> {
public:
    RpcTest() {
        ++g_live;
        CoAddRefServerProcess();
    }
    ~RpcTest() override {
        --g_live;
        ServerRelease();
    }
    static LONG Live() { return g_live.load(); }
};

void LockServerProcess(bool lock) {
    if (lock)
        CoAddRefServerProcess();
    else
        ServerRelease();
}

using Factory = hv::com::ClassFactoryOf<&hv::com::MakeObject<RpcTest>, &LockServerProcess>;

std::string GuidText(REFGUID g) {
    char buf[40];
    std::snprintf(buf, sizeof(buf), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

bool SetDefault(const std::string& key, const std::string& value) {
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG r =
        RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    RegCloseKey(k);
    return r == ERROR_SUCCESS;
}

int Register() {
    const std::string clsid = GuidText(CLSID_RpcTest);
    const std::string exe = (hv::ProgramDir() / kRpcTestServer).string();
    const bool ok = SetDefault("CLSID\\" + clsid, "Holvista rpc test object") &&
                    SetDefault("CLSID\\" + clsid + "\\LocalServer32", exe) &&
                    SetDefault("CLSID\\" + clsid + "\\ProgID", kRpcTestProgId) &&
                    SetDefault(std::string(kRpcTestProgId) + "\\CLSID", clsid);
    return ok ? 0 : 1;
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
    if (const char* taken = std::getenv("HV_RPCTEST_SIGNALS")) {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGTERM, SIGUSR1, SIGHUP, SIGCHLD, SIGWINCH, SIGRTMIN + 3})
            sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::thread([set, path = std::string(taken)] {
            for (int sig = 0; sigwait(&set, &sig) == 0;)
                std::ofstream(path, std::ios::app) << sig << '\n';
        }).detach();
    }
    if (const char* hold = std::getenv("HV_RPCTEST_HOLD_START")) {
        std::ofstream(hold) << ::getpid() << '\n';
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::filesystem::exists(hold) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (std::getenv("HV_RPCTEST_END_BEFORE_OFFER")) return 3;
    }
    int readyByteFd = -1;
    if (std::getenv("HV_RPCTEST_READY_BYTE"))
        if (const char* fd = std::getenv("HV_RPC_READY_FD")) {
            readyByteFd = std::atoi(fd);
            ::unsetenv("HV_RPC_READY_FD");
        }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    hv::ComPtr<Factory> factory = hv::com::MakeObject<Factory>();
    DWORD cookie = 0;
    HRESULT hr = CoRegisterClassObject(CLSID_RpcTest, factory->Unknown(), CLSCTX_LOCAL_SERVER,
                                       REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie);
    if (SUCCEEDED(hr)) hr = CoResumeClassObjects();
    if (FAILED(hr)) {
        std::fprintf(stderr, "rpc_testserver: cannot offer the class: 0x%08X\n", unsigned(hr));
        return 1;
    }
    if (readyByteFd >= 0) {
        const char one = 1;
        if (::write(readyByteFd, &one, 1) != 1) std::perror("rpc_testserver: ready byte");
    }
    const bool once = std::getenv("HV_RPCTEST_OFFER_ONCE") != nullptr;
    while (!once) {
        // A server nobody ever reaches ends on its own after a while.
        std::unique_lock lock(g_exitMu);
        if (g_exit) break;
        if (!g_exitCv.wait_for(lock, std::chrono::seconds(30), [] { return g_exit; }) &&
            g_live.load() == 0 && hv::com::ServerProcessCount() == 0)
            break;
    }
    if (const char* linger = std::getenv("HV_RPCTEST_LINGER_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(linger)));
    CoRevokeClassObject(cookie);
    factory.Reset();
    CoUninitialize();
    // Pool threads may still be returning from the call that released the last object:
    // leave without running static destructors under them.
    std::fflush(nullptr);
    ::_exit(0);
}
