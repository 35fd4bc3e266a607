// The OPC server object: what a client gets when it creates the server. One per client
// connection; all of them share the process's channels. It makes, finds and removes the
// client's groups, reports the server status, turns codes into texts, answers item-property
// queries, tells its clients when the process shuts down, and (OPCServer) runs the thread that
// delivers the completions of the channel objects it handed out.
//
// Locks, in the order they may be taken: the global server list lock, a server lock, a
// group's lock. No client sink is called while any of them is held.
//
// Group handles are 32-bit ids of the server's group map, not addresses.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/connpoint.h"
#include "platform/opcda/opcda.h"
#include "platform/win/types.h"
#include "servers/framework/opc_group.h"

class CKVRChannelBase;

// Hidden like the com bases the classes stand on.
#pragma GCC visibility push(hidden)

class OPCServerBase;

// The connection point the servers offer for their own events (no call is sent on it).
extern const IID IID_IKVRServerEvent;

// The way from a group to its server. The server clears it when it ends, so a group that
// outlives its server (a client still holds it) finds no server instead of a freed one.
class COPCServerLink {
public:
    explicit COPCServerLink(OPCServerBase* server) : m_pServer(server) {}
    // Runs f(server) while the server cannot end; false when it has ended. f must not take a
    // group's lock (the server's own calls take them after the server lock).
    template <class F>
    bool With(F&& f) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_pServer) return false;
        f(*m_pServer);
        return true;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pServer = nullptr;
    }
    // The time of the last update any group of the server sent (FILETIME ticks): a group's
    // pass notes it without the server's locks.
    void NoteUpdate(const FILETIME& now) {
        m_lastUpdate.store(ULONGLONG(now.dwHighDateTime) << 32 | now.dwLowDateTime,
                           std::memory_order_relaxed);
    }
    FILETIME LastUpdate() const {
        const ULONGLONG t = m_lastUpdate.load(std::memory_order_relaxed);
        return {DWORD(t), DWORD(t >> 32)};
    }

private:
    std::mutex m_lock;  // guards m_pServer
    OPCServerBase* m_pServer;
    std::atomic<ULONGLONG> m_lastUpdate{0};
};

// What the server objects need of the channel objects they hand out (channel_object.*).
// The channel object's code installs them; without them the callback thread has nothing to
// deliver. Both are called without any lock of the server object held; the channel-object
// set is theirs to guard with the channel-object mutex.
struct ChannelObjectHooks {
    // Every 100 ms on the server's callback thread: deliver the pending completions of the
    // channel objects in the server's set to their sinks.
    void (*deliver)(OPCServerBase* server) = nullptr;
    // The server ends: clear the back pointer of every channel object in its set.
    void (*detach)(OPCServerBase* server) = nullptr;
};
void SetChannelObjectHooks(const ChannelObjectHooks& hooks);

class OPCServerBase : public IOPCServer,
                      public IOPCCommon,
                      public IOPCItemProperties,
                      public IConnectionPointContainer {
public:
    static constexpr LCID kDefaultLocale = 2048;
    static constexpr LCID kAcceptedLocale = 1033;
    static constexpr size_t kMaxNameLength = 259;  // group names
    static constexpr size_t kClientNameSize = 260;
    // The one wait of the destruction for groups that clients still hold.
    static constexpr DWORD kDisconnectWait = 1000;

    OPCServerBase();

    // ---- IUnknown ----
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    bool TryAddRef();
    IUnknown* GetUnknown() { return static_cast<IOPCServer*>(this); }

    // ---- IOPCServer ----
    HRESULT AddGroup(LPCWSTR szName, BOOL bActive, DWORD dwRequestedUpdateRate,
                     OPCHANDLE hClientGroup, LONG* pTimeBias, FLOAT* pPercentDeadband, DWORD dwLCID,
                     OPCHANDLE* phServerGroup, DWORD* pRevisedUpdateRate, REFIID riid,
                     LPUNKNOWN* ppUnk) override;
    HRESULT GetErrorString(HRESULT dwError, LCID dwLocale, LPWSTR* ppString) override;
    HRESULT GetGroupByName(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) override;
    HRESULT GetStatus(OPCSERVERSTATUS** ppServerStatus) override;
    HRESULT RemoveGroup(OPCHANDLE hServerGroup, BOOL bForce) override;
    HRESULT CreateGroupEnumerator(OPCENUMSCOPE dwScope, REFIID riid, LPUNKNOWN* ppUnk) override;

    // ---- IOPCCommon ----
    HRESULT SetLocaleID(LCID dwLcid) override;
    HRESULT GetLocaleID(LCID* pdwLcid) override;
    HRESULT QueryAvailableLocaleIDs(DWORD* pdwCount, LCID** pdwLcid) override;
    HRESULT GetErrorString(HRESULT dwError, LPWSTR* ppString) override;
    HRESULT SetClientName(LPCWSTR szName) override;

    // ---- IOPCItemProperties (item_props.cpp) ----
    HRESULT QueryAvailableProperties(LPWSTR szItemID, DWORD* pdwCount, DWORD** ppPropertyIDs,
                                     LPWSTR** ppDescriptions, VARTYPE** ppvtDataTypes) override;
    HRESULT GetItemProperties(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs,
                              VARIANT** ppvData, HRESULT** ppErrors) override;
    HRESULT LookupItemIDs(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs,
                          LPWSTR** ppszNewItemIDs, HRESULT** ppErrors) override;

    // ---- IConnectionPointContainer ----
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // ---- operations other parts call ----
    // The group with that exact name, or null.
    hv::ComPtr<OPCGroupBase> FindGroupByName(LPCWSTR name);
    // The group factory: a running group with one reference, or null.
    virtual hv::ComPtr<OPCGroupBase> CreateGroup(LPCWSTR name, BOOL active, DWORD rate,
                                                 OPCHANDLE hClientGroup, const LONG* pTimeBias,
                                                 const FLOAT* pPercentDeadband, LCID lcid);
    // Once: every group becomes deleted and inactive and its threads are told to end.
    void StopAllGroups();
    // ShutdownRequest with reason to every advised IOPCShutdown sink (outside every lock).
    void SendShutdownRequest(LPCWSTR reason);
    // The process shuts down: every server object tells its clients (with the application's
    // shutdown reason) and stops its groups.
    static void NotifyShutdownAll();
    // References on every live server object (for the shutdown sequence).
    static std::vector<hv::ComPtr<OPCServerBase>> LiveServers();

    size_t GetGroupCount();
    std::string GetClientName();
    std::shared_ptr<COPCServerLink> GetLink() const { return m_pLink; }

    // The channel objects handed out to this client (CKVRChannelBase); guarded by the
    // channel-object mutex of the channel object's code.
    std::set<CKVRChannelBase*>& ChannelObjects() { return m_channelObjects; }
    // Called when a channel object is handed out: from then on its completions need
    // delivering. Not under the channel-object mutex.
    virtual void StartDeliveries() {}

protected:
    virtual ~OPCServerBase();

    // The status record's fields (under the server lock); szVendorInfo is allocated here.
    virtual HRESULT FillStatus(OPCSERVERSTATUS* status);
    // The text of a code; empty when none is known.
    virtual std::string ErrorText(HRESULT code, LCID locale);
    // Interfaces a derived server adds (its own dual interfaces): *ppv with a reference, or
    // E_NOINTERFACE.
    virtual HRESULT QueryExtra(REFIID riid, void** ppv) {
        (void)riid;
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Calls the channel-object hook of delivery (the callback thread's work).
    void DeliverChannelCompletions();
    void DetachChannelObjects();

    std::atomic<ULONG> m_nRefs{0};
    hv::com::ConnectionPoint m_shutdownPoint;
    hv::com::ConnectionPoint m_serverEventPoint;
    const std::shared_ptr<COPCServerLink> m_pLink;
    std::set<CKVRChannelBase*> m_channelObjects;

    // Guards the group map, the locale, the client name and the last update time.
    std::mutex m_lock;
    std::map<OPCHANDLE, hv::ComPtr<OPCGroupBase>> m_groups;
    OPCHANDLE m_hLastGroup = 0;
    LCID m_dwLocale = kDefaultLocale;
    std::string m_strClientName = "(Unidentified)";
    std::atomic<BOOL> m_bGroupsRunning{TRUE};
};

// The server object with its callback thread.
class OPCServer : public OPCServerBase {
public:
    // The callback thread's period.
    static constexpr DWORD kCallbackPeriod = 100;
    // The destruction waits this long for the callback thread (then reports and goes on).
    static constexpr DWORD kCallbackThreadWait = 60000;

    OPCServer();

    // Starts the callback thread, once: a client that never takes a channel object has
    // nothing to deliver, and its first call does not pay for a thread.
    void StartDeliveries() override;

protected:
    ~OPCServer() override;

private:
    static DWORD CallbackThreadProc(LPVOID param);
    void CallbackThread();

    HANDLE m_hStopEvent = nullptr;
    HANDLE m_hThreadEnded = nullptr;
    std::once_flag m_threadOnce;
    HANDLE m_hThread = nullptr;  // written once under m_threadOnce
};

// Makes a server object (what a class factory hands out), with one reference.
hv::ComPtr<OPCServer> CreateOPCServer();

#pragma GCC visibility pop
