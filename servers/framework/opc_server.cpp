#include "servers/framework/opc_server.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <list>
#include <system_error>
#include <thread>

#include "platform/rpc/proxy.h"
#include "platform/win/sync.h"
#include "platform/win/time.h"
#include "servers/framework/app.h"
#include "servers/framework/local_server.h"
#include "servers/framework/opc_util.h"

using hv::ComPtr;

const IID IID_IKVRServerEvent = {
    0x4526BE60, 0xE317, 0x11D1, {0x91, 0x37, 0x00, 0x80, 0x5F, 0xC1, 0x1E, 0x1C}};

namespace {

// The sinks of the server's own events are dispinterfaces: their calls cross as IDispatch.
const bool g_serverEventKnown = [] {
    hv::rpc::RegisterDispinterface(IID_IKVRServerEvent, "IKVRServerEvent");
    return true;
}();

// The global server list: every live server object, in order of creation. It is never
// destroyed: a callback thread may release the last server object while the process already
// runs its exit handlers.
struct ServerList {
    std::mutex lock;  // guards servers
    std::list<OPCServerBase*> servers;
};
ServerList& Servers() {
    static ServerList* const list = new ServerList;
    return *list;
}

std::mutex g_hooksLock;  // guards g_hooks
ChannelObjectHooks g_hooks;

ChannelObjectHooks Hooks() {
    std::lock_guard<std::mutex> guard(g_hooksLock);
    return g_hooks;
}

FILETIME Now() {
    FILETIME ft{};
    CoFileTimeNow(&ft);
    return ft;
}

}  // namespace

namespace opc {

LONG DebugLevel() {
    CProtocolMasterApp* app = GetProtocolMasterApp();
    return app ? app->GetDebugLevel() : 0;
}
void DebugLine(const char* text) {
    if (CProtocolMasterApp* app = GetProtocolMasterApp()) app->DebugLog().Write(text, 1);
}
void ErrorLine(const char* text) {
    if (CProtocolMasterApp* app = GetProtocolMasterApp()) app->ErrorLog().Write(text, 1);
}

}  // namespace opc

void SetChannelObjectHooks(const ChannelObjectHooks& hooks) {
    std::lock_guard<std::mutex> guard(g_hooksLock);
    g_hooks = hooks;
}

// ---- OPCServerBase ----

OPCServerBase::OPCServerBase()
    : m_shutdownPoint(this, IID_IOPCShutdown),
      m_serverEventPoint(this, IID_IKVRServerEvent),
      m_pLink(std::make_shared<COPCServerLink>(this)) {
    (void)g_serverEventKnown;
    // The process serves for as long as a server object lives.
    LockLocalServer(true);
    std::lock_guard<std::mutex> guard(Servers().lock);
    Servers().servers.push_back(this);
}

OPCServerBase::~OPCServerBase() {
    {
        std::lock_guard<std::mutex> guard(Servers().lock);
        Servers().servers.remove(this);
    }
    // Groups that outlive this object no longer reach it.
    m_pLink->Clear();

    std::map<OPCHANDLE, ComPtr<OPCGroupBase>> groups;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& [h, g] : m_groups) g->Stop();
        groups.swap(m_groups);
    }
    // A group a client still holds is cut from its outside clients; it goes with its last
    // in-process reference, never before.
    std::vector<ComPtr<OPCGroupBase>> held;
    for (auto& [h, g] : groups) {
        g->DetachServer();
        if (g->RefCount() > 1) {
            CoDisconnectObject(g->GetUnknown(), 0);
            held.push_back(g);
        }
    }
    groups.clear();
    bool others = false;
    for (auto& g : held)
        if (g->RefCount() > 1) others = true;
    if (others) Sleep(kDisconnectWait);
    held.clear();

    m_shutdownPoint.UnadviseAll();
    m_serverEventPoint.UnadviseAll();
    LockLocalServer(false);
}

HRESULT OPCServerBase::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IOPCServer)
        *ppv = static_cast<IOPCServer*>(this);
    else if (riid == IID_IOPCCommon)
        *ppv = static_cast<IOPCCommon*>(this);
    else if (riid == IID_IOPCItemProperties)
        *ppv = static_cast<IOPCItemProperties*>(this);
    else if (riid == IID_IConnectionPointContainer)
        *ppv = static_cast<IConnectionPointContainer*>(this);
    else
        return QueryExtra(riid, ppv);
    AddRef();
    return S_OK;
}

ULONG OPCServerBase::AddRef() {
    return m_nRefs.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG OPCServerBase::Release() {
    const ULONG left = m_nRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        // Groups that outlive this object no longer reach it (waits for one that is inside).
        m_pLink->Clear();
        delete this;
    }
    return left;
}

bool OPCServerBase::TryAddRef() {
    ULONG n = m_nRefs.load();
    while (n != 0)
        if (m_nRefs.compare_exchange_weak(n, n + 1)) return true;
    return false;
}

// ---- IOPCServer ----

HRESULT OPCServerBase::AddGroup(LPCWSTR szName, BOOL bActive, DWORD dwRequestedUpdateRate,
                                OPCHANDLE hClientGroup, LONG* pTimeBias, FLOAT* pPercentDeadband,
                                DWORD dwLCID, OPCHANDLE* phServerGroup, DWORD* pRevisedUpdateRate,
                                REFIID riid, LPUNKNOWN* ppUnk) {
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    std::u16string name(opc::WideView(szName));
    if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);

    std::lock_guard<std::mutex> guard(m_lock);
    auto nameInUse = [&](const std::u16string& n) {
        for (auto& [h, g] : m_groups)
            if (g->GetName() == n) return true;
        return false;
    };
    if (name.empty()) {
        char base[64];
        for (int counter = 1;; ++counter) {
            std::snprintf(base, sizeof(base), "Group_0x%p_%d", static_cast<void*>(this), counter);
            name = hv::ToUtf16(base);
            if (!nameInUse(name)) break;
        }
    } else if (nameInUse(name)) {
        return OPC_E_DUPLICATENAME;
    }

    const OPCHANDLE handle = AllocateHandle(m_hLastGroup, m_groups);
    if (handle == 0) return E_OUTOFMEMORY;
    ComPtr<OPCGroupBase> group = CreateGroup(name.c_str(), bActive, dwRequestedUpdateRate,
                                             hClientGroup, pTimeBias, pPercentDeadband, dwLCID);
    if (!group) return E_OUTOFMEMORY;
    group->SetServerHandle(handle);
    const DWORD revised = group->GetUpdateRate();
    if (phServerGroup) *phServerGroup = handle;
    if (pRevisedUpdateRate) *pRevisedUpdateRate = revised;
    m_groups.emplace(handle, group);

    const HRESULT hr = group->QueryInterface(riid, reinterpret_cast<void**>(ppUnk));
    if (SUCCEEDED(hr) && revised != dwRequestedUpdateRate) return OPC_S_UNSUPPORTEDRATE;
    return hr;
}

ComPtr<OPCGroupBase> OPCServerBase::CreateGroup(LPCWSTR name, BOOL active, DWORD rate,
                                                OPCHANDLE hClientGroup, const LONG* pTimeBias,
                                                const FLOAT* pPercentDeadband, LCID lcid) {
    ComPtr<OPCGroupBase> group;
    if (OPCGroup* g = new (std::nothrow) OPCGroup) group = g;
    if (!group) return nullptr;
    if (!group->Create(name, active, rate, hClientGroup, pTimeBias, pPercentDeadband, lcid,
                       m_pLink))
        return nullptr;
    return group;
}

std::string OPCServerBase::ErrorText(HRESULT code, LCID locale) {
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (!app) return std::string();
    return std::string(
        static_cast<const char*>(app->GetOpcErrorText(code, static_cast<LANGID>(locale))));
}

HRESULT OPCServerBase::GetErrorString(HRESULT dwError, LCID dwLocale, LPWSTR* ppString) {
    if (!ppString) return E_POINTER;
    std::string text = ErrorText(dwError, dwLocale);
    if (text.empty()) text = "Unknown error.";
    *ppString = opc::TaskString(std::string_view(text));
    return *ppString ? S_OK : E_OUTOFMEMORY;
}

ComPtr<OPCGroupBase> OPCServerBase::FindGroupByName(LPCWSTR name) {
    const std::u16string wanted(opc::WideView(name));
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto& [h, g] : m_groups)
        if (g->GetName() == wanted) return g;
    return nullptr;
}

HRESULT OPCServerBase::GetGroupByName(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) {
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    ComPtr<OPCGroupBase> group = FindGroupByName(szName);
    if (!group) return E_INVALIDARG;
    return group->QueryInterface(riid, reinterpret_cast<void**>(ppUnk));
}

HRESULT OPCServerBase::FillStatus(OPCSERVERSTATUS* s) {
    CProtocolMasterApp* app = GetProtocolMasterApp();
    s->ftStartTime = app ? app->GetStartTime() : g_ftServerStartTime;
    s->ftCurrentTime = Now();
    s->ftLastUpdateTime = m_pLink->LastUpdate();
    const LONG state = app ? app->GetServerState() : LONG(OPC_STATUS_RUNNING);
    switch (state) {
        case OPC_STATUS_FAILED:
        case OPC_STATUS_NOCONFIG:
        case OPC_STATUS_SUSPENDED:
        case OPC_STATUS_TEST:
            s->dwServerState = static_cast<OPCSERVERSTATE>(state);
            break;
        default:
            s->dwServerState = OPC_STATUS_RUNNING;
            break;
    }
    s->dwGroupCount = static_cast<DWORD>(m_groups.size());
    s->dwBandWidth = 0;
    s->wMajorVersion = app ? static_cast<WORD>(app->GetMajorVersion()) : 0;
    s->wMinorVersion = app ? static_cast<WORD>(app->GetMinorVersion()) : 0;
    s->wBuildNumber = app ? static_cast<WORD>(app->GetBuildNumber()) : 0;
    s->wReserved = 0;
    const std::string vendor =
        app ? std::string(static_cast<const char*>(app->GetVendorText())) : std::string();
    s->szVendorInfo = opc::TaskString(std::string_view(vendor));
    return s->szVendorInfo ? S_OK : E_OUTOFMEMORY;
}

HRESULT OPCServerBase::GetStatus(OPCSERVERSTATUS** ppServerStatus) {
    if (!ppServerStatus) return E_POINTER;
    *ppServerStatus = nullptr;
    auto* status = opc::TaskAlloc<OPCSERVERSTATUS>(1);
    if (!status) return E_OUTOFMEMORY;
    HRESULT hr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        hr = FillStatus(status);
    }
    if (FAILED(hr)) {
        CoTaskMemFree(status->szVendorInfo);
        CoTaskMemFree(status);
        return hr;
    }
    *ppServerStatus = status;
    return S_OK;
}

HRESULT OPCServerBase::RemoveGroup(OPCHANDLE hServerGroup, BOOL bForce) {
    if (hServerGroup == 0) return E_INVALIDARG;
    ComPtr<OPCGroupBase> group;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_groups.find(hServerGroup);
        if (it == m_groups.end()) return E_INVALIDARG;
        group = std::move(it->second);
        m_groups.erase(it);
        group->MarkDeleted();
    }
    // group now holds what was the map's reference.
    if (bForce && group->RefCount() > 1) {
        // The outside clients lose the group at once; what holds it in this process keeps a
        // valid (stopped) object until its last release.
        group->Stop();
        CoDisconnectObject(group->GetUnknown(), 0);
    }
    return S_OK;
}

HRESULT OPCServerBase::CreateGroupEnumerator(OPCENUMSCOPE, REFIID, LPUNKNOWN* ppUnk) {
    if (ppUnk) *ppUnk = nullptr;
    return E_NOTIMPL;
}

// ---- IOPCCommon ----

HRESULT OPCServerBase::SetLocaleID(LCID dwLcid) {
    if (dwLcid != kAcceptedLocale) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_lock);
    m_dwLocale = dwLcid;
    return S_OK;
}

HRESULT OPCServerBase::GetLocaleID(LCID* pdwLcid) {
    if (!pdwLcid) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    *pdwLcid = m_dwLocale;
    return S_OK;
}

HRESULT OPCServerBase::QueryAvailableLocaleIDs(DWORD* pdwCount, LCID** pdwLcid) {
    if (!pdwCount || !pdwLcid) return E_POINTER;
    *pdwCount = 0;
    *pdwLcid = opc::TaskAlloc<LCID>(0);
    return *pdwLcid ? S_OK : E_OUTOFMEMORY;
}

HRESULT OPCServerBase::GetErrorString(HRESULT dwError, LPWSTR* ppString) {
    LCID locale;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        locale = m_dwLocale;
    }
    return GetErrorString(dwError, locale, ppString);
}

HRESULT OPCServerBase::SetClientName(LPCWSTR szName) {
    if (!szName) return E_POINTER;
    std::string name = hv::FromUtf16(szName);
    if (name.size() > kClientNameSize) name.resize(kClientNameSize - 1);
    std::lock_guard<std::mutex> guard(m_lock);
    m_strClientName = name;
    return S_OK;
}

std::string OPCServerBase::GetClientName() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_strClientName;
}

// ---- IConnectionPointContainer ----

HRESULT OPCServerBase::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    hv::com::ConnectionPoint* points[] = {&m_shutdownPoint, &m_serverEventPoint};
    return hv::com::EnumConnectionPointsOf(points, ppEnum);
}

HRESULT OPCServerBase::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    hv::com::ConnectionPoint* points[] = {&m_shutdownPoint, &m_serverEventPoint};
    return hv::com::FindConnectionPointIn(points, riid, ppCP);
}

// ---- operations ----

size_t OPCServerBase::GetGroupCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_groups.size();
}

void OPCServerBase::StopAllGroups() {
    BOOL running = TRUE;
    if (!m_bGroupsRunning.compare_exchange_strong(running, FALSE)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto& [h, g] : m_groups) g->Stop();
}

void OPCServerBase::SendShutdownRequest(LPCWSTR reason) {
    // The sinks are copied under the point's lock and called after it.
    m_shutdownPoint.ForEach<IOPCShutdown>(
        [&](IOPCShutdown* sink) { sink->ShutdownRequest(reason); });
}

std::vector<ComPtr<OPCServerBase>> OPCServerBase::LiveServers() {
    std::vector<ComPtr<OPCServerBase>> out;
    std::lock_guard<std::mutex> guard(Servers().lock);
    for (OPCServerBase* s : Servers().servers) {
        // A server whose last reference went is on its way out: leave it alone.
        if (!s->TryAddRef()) continue;
        ComPtr<OPCServerBase> p;
        p.Attach(s);
        out.push_back(std::move(p));
    }
    return out;
}

void OPCServerBase::NotifyShutdownAll() {
    std::string reason;
    if (CProtocolMasterApp* app = GetProtocolMasterApp())
        reason = static_cast<const char*>(app->GetShutdownReason());
    if (reason.empty()) reason = "Server Shutdown";
    const std::u16string wide = hv::ToUtf16(reason);
    // Each client is told outside every lock, so one that calls back into its server finds it
    // working, and side by side, so one that never answers (its call-out bound is 10 s)
    // delays no other client. At most kShutdownNotifiers clients are told at once.
    constexpr size_t kShutdownNotifiers = 16;
    std::vector<ComPtr<OPCServerBase>> servers = LiveServers();
    std::atomic<size_t> next{0};
    const auto tell = [&] {
        for (size_t i; (i = next.fetch_add(1)) < servers.size();) {
            servers[i]->SendShutdownRequest(wide.c_str());
            servers[i]->StopAllGroups();
        }
    };
    std::vector<std::thread> helpers;
    const size_t extra = std::min(servers.size(), kShutdownNotifiers) - (servers.empty() ? 0 : 1);
    for (size_t i = 0; i < extra; ++i) {
        try {
            helpers.emplace_back(tell);
        } catch (const std::system_error&) {
            break;  // no more threads: the ones there tell the rest
        }
    }
    tell();
    for (std::thread& t : helpers) t.join();
}

void OPCServerBase::DeliverChannelCompletions() {
    if (auto deliver = Hooks().deliver) deliver(this);
}

void OPCServerBase::DetachChannelObjects() {
    if (auto detach = Hooks().detach) detach(this);
}

// ---- OPCServer ----

OPCServer::OPCServer() {
    m_hStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_hThreadEnded = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

void OPCServer::StartDeliveries() {
    std::call_once(m_threadOnce, [this] {
        // Not asked for its id: the caller does not wait for it to be scheduled.
        if (m_hStopEvent && m_hThreadEnded)
            m_hThread = CreateThread(nullptr, 0, CallbackThreadProc, this, 0, nullptr);
    });
}

OPCServer::~OPCServer() {
    DetachChannelObjects();
    if (m_hStopEvent) SetEvent(m_hStopEvent);
    if (m_hThread) {
        // On the callback thread itself (a sink released the last reference during a
        // delivery) there is nothing to wait for: the thread leaves without touching this.
        if (GetCurrentThreadId() != GetThreadId(m_hThread) &&
            WaitForSingleObject(m_hThread, kCallbackThreadWait) != WAIT_OBJECT_0)
            opc::ErrorLine("OPCServer, the callback thread did not end in time.");
        CloseHandle(m_hThread);
    }
    if (m_hStopEvent) CloseHandle(m_hStopEvent);
    if (m_hThreadEnded) CloseHandle(m_hThreadEnded);
}

DWORD OPCServer::CallbackThreadProc(LPVOID param) {
    static_cast<OPCServer*>(param)->CallbackThread();
    return 0;
}

void OPCServer::CallbackThread() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        opc::DebugLine("CoInitializeEx failed\n");
        return;
    }
    ResetEvent(m_hThreadEnded);
    const HANDLE stop = m_hStopEvent;
    const HANDLE ended = m_hThreadEnded;
    while (WaitForSingleObject(stop, kCallbackPeriod) == WAIT_TIMEOUT) {
        // The delivery may reach a client that releases this object; the reference keeps it
        // whole until the delivery is over. No reference yet (the object is still being
        // handed out) or none any more (it is ending, and the stop event follows): no pass.
        if (!TryAddRef()) continue;
        DeliverChannelCompletions();
        if (Release() == 0) {
            // The destructor ran here and did not wait for this thread.
            CoUninitialize();
            return;
        }
    }
    CoUninitialize();
    SetEvent(ended);
}

ComPtr<OPCServer> CreateOPCServer() {
    ComPtr<OPCServer> server;
    if (OPCServer* s = new (std::nothrow) OPCServer) server = s;
    return server;
}
