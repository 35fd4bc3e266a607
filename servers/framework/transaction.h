// Completions by method name: a client registers an IDispatch sink per context code (101-117)
// with a channel object; every asynchronous request becomes a CTransaction that a channel
// worker fills; the server object's callback thread then looks the context's method name up
// on the sink (GetIDsOfNames) and calls it (Invoke) with the results.
//
// Ownership: transactions are shared between their callback's list and the worker that works
// on them, so neither frees what the other may still touch. Nothing is called on a sink while
// a list mutex or a callback lock is held: a delivery pass takes what is ready out under the
// lock and calls after letting go, so a sink may call back into its channel object, or be
// slow, without stalling or deadlocking the server.
#pragma once

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/win/types.h"
#include "servers/common/app_utils.h"
#include "servers/common/hlv_string.h"
#include "servers/framework/realtime_log.h"
#include "servers/kvrapi/interfaces.h"

class CChannel;

// Protocol kinds of a channel that change how results are shown.
inline constexpr LONG kProtocolKindHart = 3;
inline constexpr LONG kProtocolKindFieldbus = 4;

// Result codes of registration, requests and validation.
inline constexpr LONG KVR_E_VALUE_TOO_HIGH = LONG(0xC0041063);
inline constexpr LONG KVR_E_VALUE_TOO_LOW = LONG(0xC0041064);
inline constexpr LONG KVR_E_BAD_DEVICE_ID = LONG(0xC0041068);
inline constexpr LONG KVR_E_BAD_CONTEXT = LONG(0xC004106B);
inline constexpr LONG KVR_E_CALLBACK_NOT_FOUND = LONG(0xC004106F);
inline constexpr LONG KVR_E_TRANSACTION_NOT_FOUND = LONG(0xC0041070);
inline constexpr LONG KVR_E_UNKNOWN_CONTEXT = LONG(0xC0041071);

// Device statuses as clients see them: 0xC0042000 plus the device's code.
inline constexpr LONG KVR_DEVICE_STATUS_BASE = LONG(0xC0042000);

// The status rule of every completion: a device response code 1..178 becomes
// 0xC0042000 + code; 0, 179 and above and negative codes pass unchanged.
LONG MapCompletionStatus(LONG status);
// The wider rule for device statuses of 1..8191 (the second status of 102 and 104, and the
// identification results of the channels): 0xC0042000 with the status's 13 bits, so that
// 4096..8191 stay apart from 0..4095. 0 and values with bits above the low 13 pass unchanged.
LONG MapWideDeviceStatus(LONG status);

// The sink method of a context (null outside 101..117), and the name used when the
// transaction carries extended results (null when the context has none).
const char* CompletionMethodName(LONG context);
const char* ExtendedCompletionMethodName(LONG context);
inline bool IsValidContext(LONG context) {
    return context >= CTX_First && context <= CTX_Max;
}

// What identifying a device finds. The channel also uses it on its own, without a
// transaction, so the transaction is one (its base).
struct CIdentityRecord {
    LONG m_nAddress = 0;         // polling address parsed from the device id
    LONG m_nTryCount = 0;        // 0: the channel's default
    LONG m_nUnitId = 0;          // 24-bit device id
    LONG m_nManufacturerId = 0;  // HART manufacturer id
    LONG m_nHartDeviceType = 0;  // HART device type code
    LONG m_nProgramFunction = 0;
    LONG m_nProgramRevision = 0;
    LONG m_nProgramVersion = 0;
    LONG m_nConfigurationCode = 0;
    LONG m_nDeviceType = 0;           // from the device id's type name, then the identified type
    LONG m_nStatus = 0;               // result of the operation (MapCompletionStatus applies)
    CHLVString m_strTag;              // device tag (115)
    HANDLE m_hCancelEvent = nullptr;  // manual reset; set to stop the work
};

class CCallback;

// One request and its results. The channel object fills the request fields and validates
// them; a channel worker brackets its work with BeginWork/EndWork and fills the results in
// between; the delivery pass reads them once EndWork has published them.
class CTransaction : public CIdentityRecord {
public:
    // Indices of m_commandData.
    static constexpr int kCommandData = 0;  // data of 113/114; the first of 117's three
    static constexpr int kCommandData2 = 1;
    static constexpr int kCommandData3 = 2;
    static constexpr int kReturnData = 4;  // return data of an extended 113, filled by the channel
    // Indices of m_programData: the third request value, then the two request arrays.
    static constexpr int kProgramValue3 = 0;
    static constexpr int kProgramArray1 = 1;
    static constexpr int kProgramArray2 = 2;
    // Indices of m_deviceLists, one element per found device.
    enum DeviceList {
        listAddresses,
        listDeviceTypes,
        listConfigurationCodes,
        listPackedVersions,
        listUnitIds,
        listTags,
        listDeviceStatus,
        listCount
    };

    CTransaction();
    // A transaction still being worked on is told to stop; the worker keeps its own reference,
    // so nothing it writes to goes away under it.
    ~CTransaction();
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;

    // Checks and decodes the request fields for the context; 0 or the validation code.
    // protocolKind is the channel's (117 checks the command range on HART channels).
    LONG Validate(LONG protocolKind);

    // ---- the worker's side ----
    void BeginWork() { m_busy.store(1, std::memory_order_release); }
    // Ends the work: busy cleared, complete published when completed (a stopped operation
    // is not), the done event set either way.
    void EndWork(bool completed);
    bool IsCancelled() const;
    // Marks the results final without a worker (events of the real-time log, per-block
    // reports).
    void MarkComplete() { m_complete.store(1, std::memory_order_release); }

    // ---- state ----
    void Cancel();
    bool IsBusy() const { return m_busy.load(std::memory_order_acquire) != 0; }
    bool IsComplete() const { return m_complete.load(std::memory_order_acquire) != 0; }
    bool IsDelivered() const { return m_delivered.load(std::memory_order_acquire) != 0; }
    void SetDelivered() { m_delivered.store(1, std::memory_order_release); }
    HANDLE GetDoneEvent() const { return m_hDoneEvent; }

    // Set at creation.
    CChannel* m_pChannel = nullptr;
    std::weak_ptr<CCallback> m_callback;  // the owning callback; gone once it was dropped
    DWORD m_dwConnection = 0;
    DWORD m_dwTransactionId = 0;  // 32-bit id from the process's transaction table
    LONG m_nContext = 0;

    // Request fields.
    LONG m_nSecondNumber = 0;  // third part of a long-form id, or the second id's address
    LONG m_nNewAddress = 0;
    LONG m_nSecondNewAddress = 0;
    CHLVString m_strDeviceId;
    CHLVString m_strSecondDeviceId;
    CHLVString m_strTypeName;
    CHLVString m_strSecondTypeName;
    LONG m_nBlockCount = 0;
    hv::Variant m_programData[3];
    LONG m_nCommandArgument = -1;
    LONG m_nCommand = -1;
    hv::Variant m_commandData[5];
    LONG m_nProgramValues[2] = {};
    LONG m_nModeValue = 0;
    LONG m_nProtocolMode = 0;
    LONG m_nCommandValue = 0;

    // Results.
    hv::Variant m_commandResults[3];
    LONG m_bExtended = 0;
    LONG m_nDeviceCount = 0;
    hv::Variant m_deviceLists[listCount];
    std::vector<BYTE> m_dataBuffer;
    LONG m_nProgramBlock = 0;
    LONG m_nSecondStatus = 0;
    hv::Variant m_events;  // VT_ARRAY | VT_BSTR lines of a communication event (111)
    LONG m_nEventCount = 0;

    // Free for the channel's own bookkeeping.
    LONG_PTR m_channelData[4] = {};

private:
    std::atomic<LONG> m_busy{0};
    std::atomic<LONG> m_complete{0};
    std::atomic<LONG> m_delivered{0};
    HANDLE m_hDoneEvent = nullptr;  // manual reset; set when the worker has finished
};

// The arguments of a transaction's completion call, in the order of the method's parameter
// list. protocolKind is the channel's (it names device type 25 on fieldbus channels).
std::vector<hv::Variant> BuildCompletionArguments(const CTransaction& t, LONG protocolKind);

// One registered sink of a channel object. It is the real-time log's event sink too: each
// batch of lines becomes a complete transaction of context 111.
class CCallback : public CCommEventSink, public std::enable_shared_from_this<CCallback> {
public:
    // Undelivered communication events one callback keeps at most; a client that does not
    // keep up loses further batches instead of making the server grow without end.
    static constexpr size_t kMaxPendingEvents = 1000;

    CCallback() = default;
    // Releases the sink once and forgets the connection number. Transactions still held by a
    // worker live on until the worker lets go.
    ~CCallback() override;
    CCallback(const CCallback&) = delete;
    CCallback& operator=(const CCallback&) = delete;

    // False, nothing changed, for a missing sink or a context outside 101..117.
    bool Init(IDispatch* sink, CChannel* channel, LONG context, DWORD threadId);
    // A new transaction in the list (E_INVALIDARG without an out pointer, E_OUTOFMEMORY).
    HRESULT NewTransaction(std::shared_ptr<CTransaction>* transaction, DWORD* transactionId);
    // 0, or KVR_E_TRANSACTION_NOT_FOUND.
    LONG RemoveTransaction(DWORD transactionId);
    // The delivery pass: every complete, undelivered transaction, oldest first, goes to the
    // sink and out of the list. Runs no call under the callback's lock; a pass that finds
    // another pass of the same callback running leaves the work to it.
    void Deliver();
    void MarkDead() { m_dead.store(1, std::memory_order_release); }
    bool IsDead() const { return m_dead.load(std::memory_order_acquire) != 0; }
    // The callback leaves its list: pending transactions are cancelled and dropped, and no
    // further call reaches the sink (a call already under way finishes).
    void Close();
    bool IsClosed() const { return m_closed.load(std::memory_order_acquire) != 0; }

    bool PostCommEvent(LONG eventCount, VARIANT& events, BOOL lock) override;

    LONG GetContext() const { return m_nContext; }
    DWORD GetConnection() const { return m_dwConnection; }
    DWORD GetThreadId() const { return m_dwThreadId; }
    CChannel* GetChannel() const { return m_pChannel; }
    const std::string& GetMethodName() const { return m_strMethodName; }
    bool IsRegistered() const { return m_registered; }
    size_t PendingTransactions() const;
    ULONGLONG DroppedEvents() const { return m_droppedEvents.load(); }

private:
    friend class CCallbackList;
    // The member id of a name on the sink; false when the lookup failed. Only the delivery
    // pass calls it (under m_deliveryLock).
    bool LookUp(const std::string& name, DISPID* id);
    void DeliverOne(const CTransaction& t);

    // Immutable after Init and Add.
    bool m_registered = false;
    DWORD m_dwThreadId = 0;
    DWORD m_dwConnection = 0;  // 32-bit id from the process's connection table
    hv::ComPtr<IDispatch> m_sink;
    LONG m_nContext = 0;
    std::string m_strMethodName;
    CChannel* m_pChannel = nullptr;

    std::atomic<LONG> m_dead{0};
    std::atomic<LONG> m_closed{0};
    std::atomic<ULONGLONG> m_droppedEvents{0};

    mutable std::mutex m_lock;                                // guards m_transactions
    std::list<std::shared_ptr<CTransaction>> m_transactions;  // oldest first

    std::mutex m_deliveryLock;                  // one delivery pass at a time; guards m_memberIds
    std::map<std::string, DISPID> m_memberIds;  // the member-id cache, by name
};

// The sinks of one channel object, newest first; one per context.
class CCallbackList {
public:
    CCallbackList() = default;
    // Closes every callback still registered.
    ~CCallbackList();
    CCallbackList(const CCallbackList&) = delete;
    CCallbackList& operator=(const CCallbackList&) = delete;

    // Puts the callback at the head and gives it its connection number; returns it (null for
    // a missing callback, or when no connection number is left).
    std::shared_ptr<CCallback> Add(std::shared_ptr<CCallback> callback);
    // 0 when a callback of the context is registered, else KVR_E_CALLBACK_NOT_FOUND.
    LONG FindContext(LONG context) const;
    // A transaction on the callback of the context: 0, E_INVALIDARG for a missing out
    // pointer, KVR_E_CALLBACK_NOT_FOUND without such a callback, or the callback's failure.
    LONG NewTransaction(LONG context, std::shared_ptr<CTransaction>* transaction, DWORD* connection,
                        DWORD* transactionId);
    // Takes out and closes the callback: 0 or KVR_E_CALLBACK_NOT_FOUND.
    LONG Remove(DWORD connection);
    // 0, KVR_E_CALLBACK_NOT_FOUND or KVR_E_TRANSACTION_NOT_FOUND.
    LONG RemoveTransaction(DWORD connection, DWORD transactionId);
    // The delivery pass of every callback, in list order; the sinks are called without the
    // list's mutex held. Always 0.
    LONG DeliverAll();
    // Takes every callback out and closes it (the channel object ends).
    void RemoveAll();

    std::shared_ptr<CCallback> Find(DWORD connection) const;
    size_t Count() const;

private:
    mutable std::mutex m_lock;                          // guards m_callbacks
    std::list<std::shared_ptr<CCallback>> m_callbacks;  // newest first
};

// A small locked map from 16-bit keys to pointers; Add takes the lowest free key.
class CMapPtrToWordHelper : public CLockHelper {
public:
    CMapPtrToWordHelper() = default;
    virtual ~CMapPtrToWordHelper() = default;
    virtual void* Lookup(WORD key);
    // The pointer that was stored under key (null when none).
    virtual void* RemoveKey(WORD key);
    // The key the pointer went under; false when all 65536 keys are taken.
    virtual bool Add(void* value, WORD* key);

private:
    std::map<WORD, void*> m_map;  // guarded by the CLockHelper lock
};
