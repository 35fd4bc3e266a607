// The OPC group: a named set of items with an update rate, an active flag and a client handle.
// It runs an update thread that takes changed values over from the shared channel items and
// sends them to the client's sinks (the IOPCDataCallback connection point of OPC DA 2.0 and
// the IDataObject advise sinks of OPC DA 1.0 with their streams), and a thread that serves
// the asynchronous requests.
//
// Locks, in the order they may be taken: the group lock (items, item map, the list of items to
// deliver, requests, sinks of DA 1.0), then the item value lock or channel locks; the change
// queue's lock is a leaf taken under any of them. No client sink is
// called while the group lock is held; the threads hold a reference on the group while they
// call out, so a client that releases the group from inside its sink does not pull the object
// from under them.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/connpoint.h"
#include "platform/opcda/opcda.h"
#include "platform/win/asymmetric_fence.h"
#include "platform/win/small_mutex.h"
#include "platform/win/types.h"
#include "servers/common/driver_interface.h"
#include "servers/framework/opc_io.h"
#include "servers/framework/opc_items.h"

class CChannel;
class CProtocolMasterApp;

// Hidden like the com bases the classes stand on.
#pragma GCC visibility push(hidden)

class COPCServerLink;

// The three stream formats' clipboard ids (registered by name).
UINT OpcStreamFormatData();
UINT OpcStreamFormatDataTime();
UINT OpcStreamFormatWriteComplete();

// The DA 1.0 stream of items in global memory: the group header, the item headers (with time
// stamps for "OPCSTMFORMATDATATIME") and the values as the OPC DA 1.0 layout has them.
struct OpcStreamItem {
    OPCHANDLE hClient;
    WORD wQuality;
    FILETIME ftTimeStamp;
    const VARIANT* pValue;
};
HRESULT BuildDataStream(bool withTime, OPCHANDLE hClientGroup, DWORD transactionId,
                        const std::vector<OpcStreamItem>& items, HGLOBAL* out);

class OPCGroupBase : public IOPCGroupStateMgt,
                     public IOPCItemMgt,
                     public IOPCSyncIO,
                     public IOPCAsyncIO,
                     public IOPCAsyncIO2,
                     public IDataObject,
                     public IConnectionPointContainer {
public:
    static constexpr DWORD kMinUpdateRate = 1000;
    // Shutdown waits this long for each thread (then logs and goes on).
    static constexpr DWORD kThreadWaitOnRequestedShutdown = 120000;
    static constexpr DWORD kThreadWait = 960000;
    static constexpr size_t kMaxNameLength = 259;
    // The first report waits this long at most for every active item's first value; items
    // still unread then go out with quality "waiting for initial data".
    static constexpr DWORD kFirstReportWait = 10000;
    // Tries of a device read for an item that no group polls.
    static constexpr LONG kDeviceReadTries = 3;
    // How long a device read of items that no poll has reached yet waits for their first
    // values; after it they read as they stand (not good).
    static constexpr DWORD kFirstValuesWaitMs = 10000;

    OPCGroupBase();

    // ---- IUnknown ----
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // A reference unless the group is already being destroyed.
    bool TryAddRef();
    ULONG RefCount() const { return m_nRefs.load(); }
    IUnknown* GetUnknown() { return static_cast<IOPCGroupStateMgt*>(this); }

    // ---- IOPCGroupStateMgt ----
    HRESULT GetState(DWORD* pUpdateRate, BOOL* pActive, LPWSTR* ppName, LONG* pTimeBias,
                     FLOAT* pPercentDeadband, LCID* pLCID, OPCHANDLE* phClientGroup,
                     OPCHANDLE* phServerGroup) override;
    HRESULT SetState(DWORD* pRequestedUpdateRate, DWORD* pRevisedUpdateRate, BOOL* pActive,
                     LONG* pTimeBias, FLOAT* pPercentDeadband, LCID* pLCID,
                     OPCHANDLE* phClientGroup) override;
    HRESULT SetName(LPCWSTR szName) override;
    HRESULT CloneGroup(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) override;

    // ---- IOPCItemMgt (opc_items.cpp) ----
    HRESULT AddItems(DWORD dwCount, OPCITEMDEF* pItemArray, OPCITEMRESULT** ppAddResults,
                     HRESULT** ppErrors) override;
    HRESULT ValidateItems(DWORD dwCount, OPCITEMDEF* pItemArray, BOOL bBlobUpdate,
                          OPCITEMRESULT** ppValidationResults, HRESULT** ppErrors) override;
    HRESULT RemoveItems(DWORD dwCount, OPCHANDLE* phServer, HRESULT** ppErrors) override;
    HRESULT SetActiveState(DWORD dwCount, OPCHANDLE* phServer, BOOL bActive,
                           HRESULT** ppErrors) override;
    HRESULT SetClientHandles(DWORD dwCount, OPCHANDLE* phServer, OPCHANDLE* phClient,
                             HRESULT** ppErrors) override;
    HRESULT SetDatatypes(DWORD dwCount, OPCHANDLE* phServer, VARTYPE* pRequestedDatatypes,
                         HRESULT** ppErrors) override;
    HRESULT CreateEnumerator(REFIID riid, LPUNKNOWN* ppUnk) override;

    // ---- IOPCSyncIO (opc_io.cpp) ----
    HRESULT Read(OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer,
                 OPCITEMSTATE** ppItemValues, HRESULT** ppErrors) override;
    HRESULT Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues,
                  HRESULT** ppErrors) override;

    // ---- IOPCAsyncIO (opc_io.cpp) ----
    HRESULT Read(DWORD dwConnection, OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer,
                 DWORD* pTransactionID, HRESULT** ppErrors) override;
    HRESULT Write(DWORD dwConnection, DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues,
                  DWORD* pTransactionID, HRESULT** ppErrors) override;
    HRESULT Refresh(DWORD dwConnection, OPCDATASOURCE dwSource, DWORD* pTransactionID) override;
    HRESULT Cancel(DWORD dwTransactionID) override;

    // ---- IOPCAsyncIO2 (opc_io.cpp; SetEnable and GetEnable here) ----
    HRESULT Read(DWORD dwCount, OPCHANDLE* phServer, DWORD dwTransactionID, DWORD* pdwCancelID,
                 HRESULT** ppErrors) override;
    HRESULT Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues, DWORD dwTransactionID,
                  DWORD* pdwCancelID, HRESULT** ppErrors) override;
    HRESULT Refresh2(OPCDATASOURCE dwSource, DWORD dwTransactionID, DWORD* pdwCancelID) override;
    HRESULT Cancel2(DWORD dwCancelID) override;
    HRESULT SetEnable(BOOL bEnable) override;
    HRESULT GetEnable(BOOL* pbEnable) override;

    // ---- IDataObject ----
    HRESULT GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) override;
    HRESULT GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) override;
    HRESULT QueryGetData(FORMATETC* pformatetc) override;
    HRESULT GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) override;
    HRESULT SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) override;
    HRESULT EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) override;
    HRESULT DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink,
                    DWORD* pdwConnection) override;
    HRESULT DUnadvise(DWORD dwConnection) override;
    HRESULT EnumDAdvise(IEnumSTATDATA** ppenumAdvise) override;

    // ---- IConnectionPointContainer ----
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // ---- operations of the server and the threads ----
    // Keeps the server link, takes the settings and starts the update thread. False when the
    // events or the thread cannot be had.
    virtual BOOL Create(LPCWSTR name, BOOL active, DWORD rate, OPCHANDLE hClientGroup,
                        const LONG* pTimeBias, const FLOAT* pPercentDeadband, LCID lcid,
                        std::shared_ptr<COPCServerLink> server);
    // Under the group lock: deleted, inactive, not running, both threads woken to end.
    void Stop();
    // Stop, then wait (bounded) for both threads, drop waiting requests and the DA 1.0 sinks.
    void Shutdown();
    // Set by RemoveGroup: every later client call answers E_FAIL.
    void MarkDeleted();
    // The server ends: the group no longer reaches it.
    void DetachServer();
    BOOL IsItemOfGroup(OPCHANDLE hItem);
    BOOL IsDeleted() const { return m_bDeleted.load(); }
    BOOL IsRunning() const { return m_bRunning.load(); }

    void SetServerHandle(OPCHANDLE h) { m_hServerGroup = h; }
    OPCHANDLE GetServerHandle() const { return m_hServerGroup; }
    // The name (UTF-16) under the group lock.
    std::u16string GetName();
    DWORD GetUpdateRate() const { return m_dwUpdateRate.load(); }
    size_t GetItemCount();

    // One pass of the update thread (tests and benchmarks drive it directly): collect changes
    // and deliver them. True when something was reported. A pass for the first report only
    // reports nothing once that report is out.
    bool UpdatePass(bool firstReportOnly = false);

    // An item and the change it carried, so that a delivery clears only what it sent. It holds
    // no reference: the delivery it belongs to keeps the items taken out of the group meanwhile.
    struct Delivered {
        COPCItem* item;
        DWORD seq;
    };

protected:
    friend class CEnumItemAttributes;

    virtual ~OPCGroupBase();

    // The rate in force for a requested one (a server may allow a faster minimum).
    virtual DWORD ReviseUpdateRate(DWORD requested) const {
        return requested < kMinUpdateRate ? kMinUpdateRate : requested;
    }
    // A new OPC item on a channel item (the server's kind of item).
    virtual COPCItemPtr CreateItem(CDevDef* channelItem);
    // Collects changes under the group lock; true when they are to be reported.
    virtual bool CollectChanges(bool firstReportOnly = false);
    bool CollectChangesLocked(bool firstReportOnly);
    // Collects changes and sends the changed active items to the sinks, with one hold of the
    // group lock for the collecting and the gathering; reported tells whether there were
    // changes to report. The error of a stream that could not be built, else S_OK.
    HRESULT UpdateClients(bool firstReportOnly, bool& reported);
    struct PassBuffers;
    // UpdateClients' rare ends, out of its way: the first version's streams of the items sent
    // (delivered tells whether a sink took one; the error of a stream that could not be
    // built), and the end of a pass that no sink took.
    __attribute__((noinline)) HRESULT SendStreams(std::span<const Delivered> sent, bool& delivered);
    __attribute__((noinline)) void EndUndelivered(std::span<const Delivered> sent,
                                                  PassBuffers& arrays, bool own,
                                                  std::vector<COPCItemPtr>& retired,
                                                  std::vector<hv::ComPtr<IUnknown>>& dropped);
    virtual HRESULT ReadItems(DWORD source, std::vector<COPCItemPtr>& items,
                              std::vector<HRESULT>& errors, OPCITEMSTATE* states);
    virtual HRESULT DoWrite(DWORD count, std::vector<COPCItemPtr>& items, VARIANT* values,
                            HRESULT* errors) = 0;
    // The channel item a write goes to and its channel slot, with the value converted to the
    // item's canonical type: S_OK, or the item's error (gone, read-only, no channel, no
    // conversion).
    static HRESULT WriteTarget(const COPCItemPtr& item, VARIANT& value, CDevDef** dev, LONG* slot);
    virtual HRESULT AddItemsCore(DWORD count, OPCITEMDEF* defs, OPCITEMRESULT* results,
                                 HRESULT* errors, bool validateOnly);
    // An item id as its channel decodes it.
    struct DecodedItem {
        CChannel* channel = nullptr;
        LONG slot = -1;
        WORD deviceType = 0;
        DWORD address = 0;
        DataSourceDef source{};
    };
    // The channel of the item's id (its name cut as `cut` says), locked into locked[] when
    // first met, and the id decoded, the requested type checked: S_OK or the item's error.
    static HRESULT DecodeNewItemLocked(CProtocolMasterApp* app, OPCITEMDEF& def, BOOL cut,
                                       CChannel** locked, DecodedItem* out);
    // The channel item registered under id, with a reference of the caller's own: the one
    // there is, or a new one made from the decoded item and registered.
    static HRESULT AcquireChannelItem(DecodedItem& item, const std::string& id, const WCHAR* wideId,
                                      OPCHANDLE hClient, CDevDef** dev);
    // A new item of this group on the channel item (the caller keeps its own reference), its
    // result filled in. A channel item not yet read, also one that another group's items made
    // or left behind, does not count as changed: the group's first report waits for its value
    // instead of going out at once without it.
    HRESULT AddItemLocked(CDevDef* dev, const OPCITEMDEF& def, OPCITEMRESULT& result);
    virtual HRESULT RemoveItemsCore(DWORD count, const OPCHANDLE* handles, HRESULT* errors);
    virtual HRESULT SetActiveCore(DWORD count, const OPCHANDLE* handles, BOOL active,
                                  HRESULT* errors);

    // ---- helpers (under the group lock unless said) ----
    // A queued state of the item's channel item into the item when it differs (the value may
    // be taken from the change). The caller puts the item into the list of items to deliver.
    void TakeOverLocked(COPCItem& item, CItemChangeQueue::Change& change);
    void MarkChangedLocked(COPCItem& item);
    // Into the list of items to deliver when it is changed and active.
    void EnsurePendingLocked(COPCItem& item);
    // Items new in the map: their channel items' changes reach this group from now on.
    void AdoptLocked(const COPCItemPtr& item);
    // Drops from the list what is no longer changed, active or in the group; what stays goes
    // into kept as well, with the change it carries, when kept is given.
    void PrunePendingLocked(std::vector<Delivered>* kept = nullptr);
    // A delivery reads items outside the group lock, through pointers taken under it: from its
    // begin to its end the items taken out of the group are kept (m_retired).
    void BeginDeliveryLocked() { ++m_nDelivering; }
    // EndDeliveryLocked for a delivery that sent everything it set out (nothing to clear)
    // without the group lock, unless the last delivery's end finds items retired.
    void EndDeliveryUnlocked(std::vector<COPCItemPtr>& retired);
    // Under the group lock: items taken out while a delivery is under way.
    void RetireLocked(std::vector<COPCItemPtr>& removed);
    // Under the group lock, once a counted delivery ended: the retired items into retired
    // when no delivery is under way any more, else left to the kept buffers' holder.
    void SettleRetiredLocked(std::vector<COPCItemPtr>& retired);
    // The items of a pass that no sink took are changed again (unless a later change or a
    // read moved them on) and go back to the front of the list, in their order.
    void RestoreUndeliveredLocked(std::span<const Delivered> sent);
    // Clears the changed flags of items whose change went out and did not change again and
    // prunes the list; the last delivery's end hands the kept items to retired, which the
    // caller frees after the lock.
    void EndDeliveryLocked(std::span<const Delivered> sent, std::vector<COPCItemPtr>& retired);
    // EndDeliveryLocked's clearing and pruning alone (a delivery that is not counted).
    void ClearDeliveredLocked(std::span<const Delivered> sent);
    // The first report: true when it may go (every active item read, or the wait over).
    bool FirstReportDueLocked();
    COPCItemPtr FindItemLocked(OPCHANDLE h) const;
    // Looks up every handle: an item, or null and OPC_E_INVALIDHANDLE in errors.
    bool ResolveLocked(DWORD count, const OPCHANDLE* handles, std::vector<COPCItemPtr>& items,
                       HRESULT* errors) const;
    DWORD NextRequestIdLocked();
    // Queues a request (group lock taken here); E_FAIL when no thread could be started.
    HRESULT QueueRequest(std::unique_ptr<ASyncRequest> request);
    size_t WaitingRequests();
    // A DA 2.0 read (values null) or write of the items the handles name, after the call's own
    // argument checks.
    HRESULT QueueDa2Request(ASyncRequest::Kind kind, DWORD count, OPCHANDLE* handles,
                            VARIANT* values, DWORD transactionId, DWORD* cancelId,
                            HRESULT** errors);
    // The clipboard id's DA 1.0 sink, with a reference.
    hv::ComPtr<IAdviseSink> AdviseSinkFor(UINT format);
    std::vector<hv::ComPtr<IOPCDataCallback>> DataCallbacks() const;
    // The DA 1.0 stream of the given items (the caller holds them: a delivery or references).
    HRESULT BuildStream(UINT format, DWORD transactionId, const std::vector<COPCItem*>& items,
                        HGLOBAL* out);
    // True when the format's sink was there to take it.
    bool SendStream(UINT format, HGLOBAL stream);
    void LogCallbackError(HRESULT hr);

    // The asynchronous thread and its work.
    static DWORD AsyncThreadProc(LPVOID param);
    static DWORD DataThreadProc(LPVOID param);
    void AsyncThread();
    void DataThread();
    void ServeRequest(ASyncRequest& request, bool& refreshedThisWake);
    // Each tells what it sent into carried (nothing when no sink took it).
    void NotifyDa1(ASyncRequest& request, std::vector<Delivered>& carried);
    void NotifyDa2(ASyncRequest& request, std::vector<Delivered>& carried);

    std::atomic<ULONG> m_nRefs{0};
    hv::com::ConnectionPoint m_dataCallbackPoint;

    // Guards everything below it unless a field says otherwise. Its lock and unlock are
    // inline: every pass takes it.
    mutable hv::SmallMutex m_lock;
    hv::ComPtr<IAdviseSink> m_pDataSink;
    hv::ComPtr<IAdviseSink> m_pDataTimeSink;
    hv::ComPtr<IAdviseSink> m_pWriteSink;
    std::u16string m_strName;
    LONG m_nTimeBias = 0;
    FLOAT m_fPercentDeadband = 0;
    LCID m_dwLCID = 0;
    OPCHANDLE m_hClientGroup = 0;
    COPCItemMap m_items;
    OPCHANDLE m_hLastItem = 0;
    // The items whose channel items changed since the last pass (handed over without the
    // group lock, see the queue).
    CItemChangeQueue m_changes;
    static constexpr size_t kKeptChangeBuffer = 256;  // entries
    // The items changed and not yet delivered (m_bPending set), all of them in m_items; may
    // hold some no longer changed or active.
    std::vector<COPCItem*> m_pending;
    // The arrays and sinks of a pass, kept from pass to pass (owned, deleted by the
    // destructor); a pass that finds them taken (a second pass at the same moment) makes its
    // own. m_keptBusy tells whether a pass holds them; m_keptAsks what that pass is to do when
    // it gives them back: let go of its sinks (an Unadvise came, kKeptDropSinks) and free
    // retired items (kKeptRetired). Only the group lock's holder sets an ask or takes the
    // buffers; the holder gives them back after its delivery without the lock: it clears
    // m_keptBusy, then reads m_keptAsks, and an asker sets its ask, then reads m_keptBusy
    // (store, then load on both sides: with the asymmetric fence between, which costs the
    // giver nothing and the rare asker a system call, one of the two sees the other). An ask
    // the giver sees it settles under the lock, or, when a pass took the buffers meanwhile,
    // that pass does at its end. While they are taken they count as a delivery under way
    // (items taken out meanwhile are kept).
    PassBuffers* const m_kept;
    static constexpr std::uint32_t kKeptDropSinks = 2, kKeptRetired = 4;
    std::atomic<bool> m_keptBusy{false};
    std::atomic<std::uint32_t> m_keptAsks{0};  // changed under the lock only
    // Under the lock: asks the buffers' holder for what at its end; false when none holds
    // them (the caller does it now).
    bool AskKeptHolderLocked(std::uint32_t what);
    // Lets go of the sinks the kept buffers hold, now or at the holder's end (the data
    // callback point's watcher: after every Unadvise).
    static void DropKeptSinks(void* group);
    // Gives the kept buffers back after a delivery (the group lock not held), and frees into
    // retired what the delivery kept; locked: the caller holds the group lock.
    void GiveBackKept(std::vector<COPCItemPtr>& retired) {
        // Release: the next holder sees what this one wrote into the buffers.
        m_keptBusy.store(false, std::memory_order_release);
        hv::AsymmetricFenceLight();
        if (m_keptAsks.load(std::memory_order_relaxed) != 0) GiveBackKeptAsked(retired);
    }
    // An ask came meanwhile: settled unless a new pass holds the buffers (it settles it).
    void GiveBackKeptAsked(std::vector<COPCItemPtr>& retired);
    void GiveBackKeptLocked(std::vector<COPCItemPtr>& retired,
                            std::vector<hv::ComPtr<IUnknown>>& dropped);
    // No delivery under way (the group lock held): neither counted nor the kept buffers'.
    bool NoDeliveryLocked() const { return m_nDelivering == 0 && !m_keptBusy.load(); }
    // Deliveries under way, and the items taken out of the group while one was. A delivery
    // begins under the group lock and may end without it (EndDeliveryUnlocked); all three are
    // seq_cst: an ender decrements, then reads m_bRetiredWaiting; a retirer sets it, then
    // reads the count, so one of the two sees the other and frees the retired items, under
    // the lock, once the count is 0 and the kept buffers are not taken.
    std::atomic<int> m_nDelivering{0};
    std::atomic<bool> m_bRetiredWaiting{false};
    std::vector<COPCItemPtr> m_retired;
    DWORD m_dwFirstWaitStart = 0;
    bool m_bFirstWaitRunning = false;
    std::list<std::unique_ptr<ASyncRequest>> m_requests;  // newest at the front
    DWORD m_dwNextRequestId = 2;
    bool m_bFirstUpdate = true;
    // Set by Create before the group is handed out, then kept (immutable): a pass reaches it
    // without the group lock. The link itself tells that the server ended.
    std::shared_ptr<COPCServerLink> m_pServer;
    std::atomic<bool> m_bDetached{false};

    std::atomic<BOOL> m_bRunning{TRUE};
    std::atomic<BOOL> m_bDeleted{FALSE};
    std::atomic<BOOL> m_bActive{FALSE};
    std::atomic<BOOL> m_bCallbacksEnabled{TRUE};
    std::atomic<DWORD> m_dwUpdateRate{kMinUpdateRate};
    std::atomic<HRESULT> m_hrLastCallback{S_OK};
    OPCHANDLE m_hServerGroup = 0;  // set once before the group is handed out

    // The threads: created by Create (update) and by the first request (asynchronous), under
    // m_lock; joined by Shutdown.
    HANDLE m_hUpdateEvent = nullptr;
    HANDLE m_hAsyncEvent = nullptr;
    HANDLE m_hUpdateThread = nullptr;
    HANDLE m_hAsyncThread = nullptr;
    DWORD m_dwUpdateThreadId = 0;
    DWORD m_dwAsyncThreadId = 0;
    std::atomic<bool> m_bShutDown{false};
    // Serialises device refreshes.
    std::mutex m_refreshLock;
};

// The framework's group: items on channel items, writes through the channels.
class OPCGroup final : public OPCGroupBase {
public:
    OPCGroup() = default;

protected:
    ~OPCGroup() override;
    HRESULT DoWrite(DWORD count, std::vector<COPCItemPtr>& items, VARIANT* values,
                    HRESULT* errors) override;
};

#pragma GCC visibility pop
