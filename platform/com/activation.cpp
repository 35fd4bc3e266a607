// Activation: class objects registered in this process, in-process modules named by
// HKCR\CLSID\{clsid}\InprocServer32, local servers through the rpc layer's activator.
#include "platform/com/activation.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/comptr.h"
#include "platform/com/guid.h"
#include "platform/com/regread.h"
#include "platform/win/paths.h"
#include "platform/win/process.h"

namespace {

// ---- hooks ----
std::atomic<hv::com::LocalServerActivator> g_activator{nullptr};
std::atomic<hv::com::ClassObjectListener> g_listener{nullptr};
std::atomic<hv::com::ServerProcessReleasedHook> g_released{nullptr};
std::atomic<hv::com::DisconnectHook> g_disconnect{nullptr};

void Notify(const std::vector<std::pair<CLSID, bool>>& changes) {
    if (auto l = g_listener.load())
        for (const auto& [clsid, on] : changes) l(clsid, on);
}

// ---- class objects registered with CoRegisterClassObject ----
struct Registration {
    DWORD cookie;
    CLSID clsid;
    hv::ComPtr<IUnknown> object;
    DWORD context;
    DWORD flags;
    bool suspended;
    bool handedOut;
};

struct Registrations {
    std::mutex lock;  // guards list and next
    std::vector<Registration> list;
    DWORD next = 1;
};
Registrations& Regs() {
    static auto* r = new Registrations;  // never destroyed: used until the process ends
    return *r;
}

// The class object for clsid available to the given contexts (0: any).
HRESULT FindRegistered(REFCLSID clsid, DWORD context, hv::ComPtr<IUnknown>* out) {
    auto& r = Regs();
    std::lock_guard g(r.lock);
    for (Registration& reg : r.list) {
        if (reg.clsid != clsid || reg.suspended) continue;
        if (context && !(reg.context & context)) continue;
        if ((reg.flags & ~REGCLS_SUSPENDED) == REGCLS_SINGLEUSE) {
            if (reg.handedOut) continue;
            reg.handedOut = true;
        }
        *out = reg.object;
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// ---- in-process modules ----
struct Library {
    HMODULE module = nullptr;
    PFN_DllGetClassObject getClassObject = nullptr;
    PFN_DllCanUnloadNow canUnloadNow = nullptr;
    int busy = 0;            // calls into the module under way
    unsigned long uses = 0;  // DllGetClassObject calls so far
};

struct Libraries {
    std::mutex lock;  // guards map and every Library's busy and uses
    std::map<std::string, std::shared_ptr<Library>> map;
};
Libraries& Libs() {
    static auto* l = new Libraries;
    return *l;
}

// The module at path, loaded once per path; busy is raised for the caller.
HRESULT Acquire(const std::string& path, std::shared_ptr<Library>* out) {
    auto& libs = Libs();
    {
        std::lock_guard g(libs.lock);
        auto it = libs.map.find(path);
        if (it != libs.map.end()) {
            ++it->second->busy;
            ++it->second->uses;
            *out = it->second;
            return S_OK;
        }
    }
    // Loading runs the module's constructors: outside the lock.
    HMODULE m = LoadLibraryA(path.c_str());
    if (!m) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    auto lib = std::make_shared<Library>();
    lib->module = m;
    lib->getClassObject =
        reinterpret_cast<PFN_DllGetClassObject>(GetProcAddress(m, "DllGetClassObject"));
    lib->canUnloadNow = reinterpret_cast<PFN_DllCanUnloadNow>(GetProcAddress(m, "DllCanUnloadNow"));
    if (!lib->getClassObject) {
        FreeLibrary(m);
        return CO_E_ERRORINDLL;
    }
    bool raced = false;
    {
        std::lock_guard g(libs.lock);
        auto [it, inserted] = libs.map.try_emplace(path, lib);
        raced = !inserted;
        ++it->second->busy;
        ++it->second->uses;
        *out = it->second;
    }
    if (raced) FreeLibrary(m);  // another thread loaded it first; the loader counted us twice
    return S_OK;
}

void Release(const std::shared_ptr<Library>& lib) {
    std::lock_guard g(Libs().lock);
    --lib->busy;
}

HRESULT InprocClassObject(const std::string& path, REFCLSID clsid, REFIID riid, void** ppv) {
    std::shared_ptr<Library> lib;
    HRESULT hr = Acquire(path, &lib);
    if (FAILED(hr)) return hr;
    hr = lib->getClassObject(clsid, riid, ppv);
    Release(lib);
    return hr;
}

std::string ClassKey(REFCLSID clsid) {
    return "CLSID\\" + hv::com::GuidToString(clsid);
}

// A string value as ReadStringValue answers it.
LONG StringOf(const hv::registry::ValueRead& read, std::string* value) {
    if (read.rc != ERROR_SUCCESS) return read.rc;
    if (read.type != REG_SZ && read.type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    const size_t end = read.data.find_last_not_of('\0');
    value->assign(read.data, 0, end == std::string::npos ? 0 : end + 1);
    return ERROR_SUCCESS;
}

// What HKCR names as the servers of classes, each as last read: while no process wrote to the
// registry since, an activation of a class met before reads the store's count of writes alone.
struct ServerEntries {
    std::mutex lock;                                     // guards map
    std::map<std::string, hv::registry::ValueRead> map;  // by subkey of HKCR
};
ServerEntries& Servers() {
    static auto* s = new ServerEntries;  // used until the process ends
    return *s;
}

// The default value of HKCR\subKey, as ReadDefaultValue answers it.
LONG ReadServerEntry(const std::string& subKey, std::string* value) {
    auto& s = Servers();
    hv::registry::ValueRead read;
    {
        std::lock_guard g(s.lock);
        if (auto it = s.map.find(subKey); it != s.map.end()) read = it->second;
    }
    const hv::registry::StoreVersion had = read.version;
    hv::registry::ReadValue(HKEY_CLASSES_ROOT, subKey.c_str(), nullptr, &read);
    // A store that could not be read now may answer the next time: such a read is not kept.
    if (read.version != had && read.version.store != 0) {
        std::lock_guard g(s.lock);
        s.map.insert_or_assign(subKey, read);
    }
    return StringOf(read, value);
}

thread_local int t_initCount = 0;

// The server-process count, with kEnding set once it dropped to 0: the process decided to end
// and no object made after that may be handed out. One atomic, so that an object's reference
// taken at the moment of the last release is seen as too late.
constexpr ULONG kEnding = 0x80000000u;
std::atomic<ULONG> g_serverProcessCount{0};

// A process that offers its classes again is no longer ending.
void ClearEnding() {
    g_serverProcessCount.fetch_and(~kEnding);
}

}  // namespace

// ---- hooks ----
namespace hv::com {

void SetLocalServerActivator(LocalServerActivator activator) {
    g_activator.store(activator);
}

namespace {
thread_local std::string t_lastActivationFailure;
}  // namespace

std::string LastActivationFailure() {
    return t_lastActivationFailure;
}
void SetLastActivationFailure(std::string cause) {
    t_lastActivationFailure = std::move(cause);
}
void SetClassObjectListener(ClassObjectListener listener) {
    g_listener.store(listener);
}
void SetServerProcessReleasedHook(ServerProcessReleasedHook hook) {
    g_released.store(hook);
}
void SetDisconnectHook(DisconnectHook hook) {
    g_disconnect.store(hook);
}
ULONG ServerProcessCount() {
    return g_serverProcessCount.load() & ~kEnding;
}
bool ServerProcessEnding() {
    return (g_serverProcessCount.load() & kEnding) != 0;
}

HRESULT GetRegisteredClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    ComPtr<IUnknown> obj;
    HRESULT hr = FindRegistered(rclsid, 0, &obj);
    if (FAILED(hr)) return hr;
    return obj->QueryInterface(riid, ppv);
}

bool ParseLocalServer32(const std::string& commandLine, std::string* path,
                        std::vector<std::string>* args) {
    std::vector<std::string> argv = hv::SplitCommandLine(commandLine);
    if (argv.empty() || argv.front().empty()) return false;
    if (path) *path = argv.front();
    if (args) args->assign(argv.begin() + 1, argv.end());
    return true;
}

}  // namespace hv::com

// ---- initialisation: bookkeeping only, every thread is free-threaded ----
HRESULT CoInitialize(LPVOID pvReserved) {
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(LPVOID, DWORD) {
    return t_initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (t_initCount > 0) --t_initCount;
}

HRESULT OleInitialize(LPVOID pvReserved) {
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void OleUninitialize() {
    CoUninitialize();
}

// ---- activation ----
namespace {

// An instance a local server is to make itself (CoCreateInstance without an outer object);
// made tells that the activation answered for it, so no class object came.
struct InstanceAsk {
    REFIID riid;
    void** ppv;
    bool made = false;
};

// CoGetClassObject; *fromLocalServer tells that the class object came from another process.
// With instance, a class served by a local server has its instance made there instead.
HRESULT GetClassObject(REFCLSID rclsid, DWORD dwClsContext, REFIID riid, LPVOID* ppv,
                       bool* fromLocalServer, InstanceAsk* instance = nullptr) {
    *fromLocalServer = false;
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (!(dwClsContext & CLSCTX_ALL)) return E_INVALIDARG;

    // A class object this process registered is used directly.
    hv::ComPtr<IUnknown> registered;
    if (SUCCEEDED(FindRegistered(rclsid, dwClsContext, &registered)))
        return registered->QueryInterface(riid, ppv);

    const std::string key = ClassKey(rclsid);
    HRESULT result = REGDB_E_CLASSNOTREG;
    if (dwClsContext & CLSCTX_INPROC) {
        std::string path;
        if (ReadServerEntry(key + "\\InprocServer32", &path) == ERROR_SUCCESS && !path.empty()) {
            result = InprocClassObject(path, rclsid, riid, ppv);
            if (SUCCEEDED(result)) return result;
        }
    }
    if (dwClsContext & CLSCTX_LOCAL_SERVER) {
        std::string commandLine;
        if (ReadServerEntry(key + "\\LocalServer32", &commandLine) == ERROR_SUCCESS &&
            !commandLine.empty()) {
            if (auto activate = g_activator.load()) {
                *fromLocalServer = true;
                hv::com::SetLastActivationFailure({});
                if (!instance)
                    return activate(rclsid, commandLine, hv::com::LocalServerAsk::kClassObject,
                                    riid, ppv);
                instance->made = true;
                return activate(rclsid, commandLine, hv::com::LocalServerAsk::kInstance,
                                instance->riid, instance->ppv);
            }
        }
    }
    return result;
}

// Activations of a local server that meet a process on its way out, each then starting anew.
constexpr int kActivationAttempts = 3;

}  // namespace

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv) {
    bool remote = false;
    return GetClassObject(rclsid, dwClsContext, riid, ppv, &remote);
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    HRESULT hr = S_OK;
    // A local server may end between handing out its class object and making the instance:
    // then the whole activation is made again, which reaches (or starts) a running process.
    for (int attempt = 1;; ++attempt) {
        hv::ComPtr<IClassFactory> factory;
        bool remote = false;
        // Without an outer object a local server makes the instance itself: the client never
        // holds its class object, and has the instance in one exchange.
        InstanceAsk instance{riid, ppv};
        hr = GetClassObject(rclsid, dwClsContext, IID_IClassFactory, factory.PutVoid(), &remote,
                            pUnkOuter ? nullptr : &instance);
        if (!instance.made) {
            if (FAILED(hr)) return hr;
            if (!factory) return E_NOINTERFACE;
            hr = factory->CreateInstance(pUnkOuter, riid, ppv);
        }
        if (!remote || !hv::com::ServerGone(hr) || attempt == kActivationAttempts) return hr;
    }
}

void CoFreeUnusedLibraries() {
    auto& libs = Libs();
    struct Candidate {
        std::string path;
        std::shared_ptr<Library> lib;
        unsigned long uses;
        HRESULT answer = S_FALSE;
    };
    std::vector<Candidate> candidates;
    {
        std::lock_guard g(libs.lock);
        for (auto& [path, lib] : libs.map) {
            if (lib->busy || !lib->canUnloadNow) continue;
            ++lib->busy;
            candidates.push_back({path, lib, lib->uses});
        }
    }
    // Asked outside the lock; a module that handed out a class object meanwhile is kept.
    for (Candidate& c : candidates) c.answer = c.lib->canUnloadNow();
    std::vector<HMODULE> unload;
    {
        std::lock_guard g(libs.lock);
        for (Candidate& c : candidates) {
            --c.lib->busy;
            if (c.answer == S_OK && c.lib->busy == 0 && c.lib->uses == c.uses) {
                libs.map.erase(c.path);
                unload.push_back(c.lib->module);
            }
        }
    }
    for (HMODULE m : unload) FreeLibrary(m);
}

// ---- class objects offered by this process ----
HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister) {
    if (lpdwRegister) *lpdwRegister = 0;
    if (!pUnk || !lpdwRegister) return E_INVALIDARG;
    const bool suspended = (flags & REGCLS_SUSPENDED) != 0;
    auto& r = Regs();
    {
        std::lock_guard g(r.lock);
        DWORD cookie = r.next++;
        if (cookie == 0) cookie = r.next++;
        r.list.push_back(
            {cookie, rclsid, hv::ComPtr<IUnknown>(pUnk), dwClsContext, flags, suspended, false});
        *lpdwRegister = cookie;
    }
    if (!suspended) {
        ClearEnding();
        Notify({{rclsid, true}});
    }
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
    hv::ComPtr<IUnknown> gone;  // released after the lock
    std::vector<std::pair<CLSID, bool>> changes;
    {
        auto& r = Regs();
        std::lock_guard g(r.lock);
        auto it = std::find_if(r.list.begin(), r.list.end(),
                               [&](const Registration& reg) { return reg.cookie == dwRegister; });
        if (it == r.list.end()) return CO_E_OBJNOTREG;
        gone = std::move(it->object);
        if (!it->suspended) changes.push_back({it->clsid, false});
        r.list.erase(it);
    }
    Notify(changes);
    return S_OK;
}

HRESULT CoResumeClassObjects() {
    std::vector<std::pair<CLSID, bool>> changes;
    {
        auto& r = Regs();
        std::lock_guard g(r.lock);
        for (Registration& reg : r.list) {
            if (!reg.suspended) continue;
            reg.suspended = false;
            changes.push_back({reg.clsid, true});
        }
    }
    if (!changes.empty()) ClearEnding();
    Notify(changes);
    return S_OK;
}

ULONG CoAddRefServerProcess() {
    return (++g_serverProcessCount) & ~kEnding;
}

ULONG CoReleaseServerProcess() {
    ULONG now = g_serverProcessCount.load();
    ULONG next = 0;
    do {
        const ULONG count = now & ~kEnding;
        if (count == 0) return 0;  // more releases than references: nothing to end
        next = count - 1 == 0 ? kEnding : now - 1;
    } while (!g_serverProcessCount.compare_exchange_weak(now, next));
    // Ended already: an object made too late went again.
    if (next != kEnding || (now & kEnding)) return next & ~kEnding;
    // The last reference went: no new activations while the process ends.
    std::vector<std::pair<CLSID, bool>> changes;
    {
        auto& r = Regs();
        std::lock_guard g(r.lock);
        for (Registration& reg : r.list) {
            if (reg.suspended) continue;
            reg.suspended = true;
            changes.push_back({reg.clsid, false});
        }
    }
    Notify(changes);
    if (auto hook = g_released.load()) hook();
    return 0;
}

HRESULT CoDisconnectObject(LPUNKNOWN pUnk, DWORD) {
    if (!pUnk) return E_INVALIDARG;
    if (auto hook = g_disconnect.load()) return hook(pUnk);
    return S_OK;
}

// ---- registry reading ----
namespace hv::com::detail {

LONG ReadStringValue(HKEY root, const std::string& subKey, const char* name, std::string* value) {
    hv::registry::ValueRead read;
    hv::registry::ReadValue(root, subKey.c_str(), name, &read);
    return StringOf(read, value);
}

LONG ReadDefaultValue(HKEY root, const std::string& subKey, std::string* value) {
    return ReadStringValue(root, subKey, nullptr, value);
}

}  // namespace hv::com::detail
