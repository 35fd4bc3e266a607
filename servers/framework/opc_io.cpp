/*
 * Carries out a group's item reads, writes and refreshes, both directly for the synchronous calls
 * and by way of a request queue for the asynchronous ones. A synchronous call resolves its handles
 * and runs ReadItems or DoWrite on the caller's thread. An asynchronous call checks its arguments,
 * fills an ASyncRequest and leaves it to AsyncThread, where ServeRequest runs the same two
 * procedures and NotifyDa1 or NotifyDa2 tells the client's sinks. The queue and the items are
 * shared under m_lock, which is let go for device traffic and sink calls, so an item may be
 * removed between two steps and is tested again after each gap. Completions note the change
 * sequence of the items they carry, so that the update pass need not send the same values once
 * more.
 */
#include "servers/framework/opc_io.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <new>
#include <string>
#include <unordered_set>

#include "platform/win/sync.h"
#include "platform/win/time.h"
#include "servers/framework/app.h"
#include "servers/framework/channel.h"
#include "servers/framework/items.h"
#include "servers/framework/opc_group.h"
#include "servers/framework/opc_util.h"

using hv::ComPtr;
using hv::Variant;

namespace {

// The last token handed out. It starts at 0, a value NextWriteToken skips, so the first write gets
// 1.
std::atomic<DWORD> g_writeToken{0};

FILETIME Now() {
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    return ft;
}

// Masks off the sub-status and limit bits before comparing: 0xD8 (good, local override) gives 0xC0
// and counts as good, while 0x58 gives 0x40, uncertain, and does not.
bool IsGoodQuality(WORD q) {
    return (q & OPC_QUALITY_MASK) == OPC_QUALITY_GOOD;
}

// How often a write that waits for an item busy in another write looks again.
constexpr DWORD kBusyItemPollMs = 50;

bool IsWatchdogState(HRESULT hr) {
    return hr == KVR_E_WATCHDOG_TIMEOUT || hr == KVR_E_WATCHDOG_TIMEOUT_REPEATED;
}

// A device read of a channel item that a poll keeps: the poll owns the item's value record,
// so the read goes through an item of its own with the same definition. Null when the
// channel cannot make one.
CDevDef* ReadingCopy(CDevDef* dev, CChannel* channel) {
    const WCHAR* const id = dev->GetItemIdWideZ();
    WORD type = 0;
    DWORD address = 0;
    DataSourceDef def{};
    // Decoded afresh from the id instead of copied from dev, so that the copy shares nothing with
    // the record the poll is writing.
    if (FAILED(channel->DecodeItem(id, &type, &address, &def, TRUE))) return nullptr;
    auto* copy = new (std::nothrow) CDevDef();
    if (!copy) return nullptr;
    // This reference is the one the caller gets and has to release; when Init fails it is given
    // back here.
    copy->AddRef();
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (!copy->Init(id, app ? app->NextItemHandle() : 0, channel, type, address, &def)) {
        copy->Release();
        return nullptr;
    }
    // Nobody registers it: its release must not reach the channel's map.
    copy->DetachChannel();
    // As the copy is detached, its channel must from now on be looked up through the group's own
    // item, as ReadItems does when it checks the answers.
    return copy;
}

}  // namespace

// Lock-free, since writes of several groups may ask at the same moment. A failed exchange reloads
// cur with the value another thread stored, so the loop tries again from there and two callers do
// not get the same token. After 0xFFFFFFFF comes 1, leaving 0 out.
DWORD NextWriteToken() {
    DWORD cur = g_writeToken.load();
    for (;;) {
        const DWORD next = cur == 0xFFFFFFFFu ? 1 : cur + 1;
        if (g_writeToken.compare_exchange_weak(cur, next)) return next;
    }
}

// ---- requests ----

DWORD OPCGroupBase::NextRequestIdLocked() {
    // One counter serves the DA 1.0 transaction ids and the DA 2.0 cancel ids. The first id is 2;
    // once 0xFFFFFFFF has been handed out the increment gives 0, which is replaced by 1, so a
    // client does not see 0 as an id.
    const DWORD id = m_dwNextRequestId;
    if (++m_dwNextRequestId == 0) m_dwNextRequestId = 1;
    return id;
}

// Counts what still waits; a request that AsyncThread is serving has already left the list. It
// takes the group lock itself, so call it before entering a locked block.
size_t OPCGroupBase::WaitingRequests() {
    std::lock_guard guard(m_lock);
    return m_requests.size();
}

// New requests go in at the front and AsyncThread takes from the back, which serves them in the
// order they came. The thread is started by the first request, under the lock, so two callers
// cannot start two. A new thread looks at the list before it waits on the event, so it finds the
// request that started it.
HRESULT OPCGroupBase::QueueRequest(std::unique_ptr<ASyncRequest> request) {
    std::lock_guard guard(m_lock);
    m_requests.push_front(std::move(request));
    SetEvent(m_hAsyncEvent);
    if (!m_hAsyncThread) {
        m_hAsyncThread = CreateThread(nullptr, 0, AsyncThreadProc, this, 0, &m_dwAsyncThreadId);
        if (!m_hAsyncThread) return E_FAIL;
    }
    return S_OK;
}

// ---- the read procedure ----

HRESULT OPCGroupBase::ReadItems(DWORD source, std::vector<COPCItemPtr>& items,
                                std::vector<HRESULT>& errors, OPCITEMSTATE* states) {
    // Works in three steps: settle errors and defaults under the group lock, ask the devices
    // without it, then copy the results out. items, errors and states run in parallel by index; an
    // entry that comes in with an error is passed over and its state left alone. The references in
    // items keep the objects alive while the lock is not held.
    const FILETIME now = Now();
    bool anyError = false;
    // Set when both the group and the item are active, so that a poll keeps the value fresh. A
    // device read below also sets it for items that another group keeps active.
    std::vector<char> live(items.size(), 0);
    {
        std::lock_guard guard(m_lock);
        for (size_t i = 0; i < items.size(); ++i) {
            // The handle was resolved earlier, for a queued request perhaps long ago, and the item
            // may have been removed since.
            if (errors[i] == S_OK && (!items[i] || items[i]->m_bRemoved))
                errors[i] = OPC_E_INVALIDHANDLE;
            if (errors[i] != S_OK) {
                anyError = true;
                continue;
            }
            OPCITEMSTATE& s = states[i];
            s.hClient = items[i]->m_hClient;
            // The answer for an entry that gets no further, because the source is unknown or the
            // item has no channel item: the time of the call, bad quality and an empty value.
            s.ftTimeStamp = now;
            s.wQuality = OPC_QUALITY_BAD;
            VariantClear(&s.vDataValue);
            live[i] = m_bActive && items[i]->m_bActive;
        }
    }
    if ((source != OPC_DS_CACHE && source != OPC_DS_DEVICE) || items.empty())
        return anyError ? S_FALSE : S_OK;
    // A cache read takes the channel item's current value, which the poll keeps fresh. A
    // device read asks the device: for an item some poll keeps, through a copy of its own
    // (the poll's value may be seconds old); a channel that cannot read on demand answers
    // with the poll's value, or out of service for an item no poll keeps.
    std::vector<char> asked(items.size(), 0);
    std::vector<FILETIME> before(items.size());
    std::vector<CDevDef*> copies(items.size(), nullptr);
    if (source == OPC_DS_DEVICE) {
        // Grouped by channel so that one ReadDevice call covers all the items of a channel.
        std::map<CChannel*, std::vector<CDevDef*>> reads;
        CItemState state;
        for (size_t i = 0; i < items.size(); ++i) {
            CDevDef* dev = errors[i] == S_OK ? items[i]->GetChannelItem() : nullptr;
            CChannel* channel = dev ? dev->GetChannel() : nullptr;
            if (!channel) continue;
            // An activation count above 0 means that someone polls the channel item even if this
            // group does not. Marking it live lets the polled value stand in when no copy can be
            // made or the channel cannot read on demand; otherwise the item would be reported out
            // of service.
            if (live[i] || dev->GetActivationCount() > 0) {
                live[i] = 1;
                copies[i] = ReadingCopy(dev, channel);
                if (!copies[i]) continue;
                dev = copies[i];
            }
            // Remembers the update time before the read. Comparing it afterwards is how the last
            // loop tells whether the device answered, as ReadDevice gives one result for the whole
            // channel and not one per item.
            dev->GetState(state);
            before[i] = state.ftUpdate;
            reads[channel].push_back(dev);
            asked[i] = 1;
        }
        std::map<CChannel*, HRESULT> answers;
        for (auto& [channel, devs] : reads)
            answers[channel] = channel->ReadDevice(devs, kDeviceReadTries);
        // E_NOTIMPL means the channel has no read on demand. Clearing asked and dropping the copy
        // sends the item down the path of a cache read in the last loop. The test of asked comes
        // first because it guarantees that the item has a channel item and a channel.
        for (size_t i = 0; i < items.size(); ++i)
            if (asked[i] && answers[items[i]->GetChannelItem()->GetChannel()] == E_NOTIMPL) {
                asked[i] = 0;
                if (copies[i]) copies[i]->Release();
                copies[i] = nullptr;
            }
    }
    if (source == OPC_DS_DEVICE) {
        // Items the poll keeps fresh but has not reached yet: the device read gives the values
        // of their first poll, not the empty start.
        auto waiting = [&] {
            for (size_t i = 0; i < items.size(); ++i) {
                // Waits just for polled items that were not read on demand. An item no poll keeps
                // would hold the call for the full time without its value ever coming.
                if (errors[i] != S_OK || !live[i] || asked[i]) continue;
                CDevDef* dev = items[i]->GetChannelItem();
                if (dev && dev->GetChannel() && dev->IsNeverUpdated()) return true;
            }
            return false;
        };
        // The wait covers all the items together, not each in turn: a look every 20 ms for at most
        // 10000 ms, about 500 looks. Running out of time is no error; the items are then reported
        // as they stand.
        const DWORD start = GetTickCount();
        while (waiting() && !HasTimeElapsed(GetTickCount(), start, kFirstValuesWaitMs)) Sleep(20);
    }
    CItemState state;
    for (size_t i = 0; i < items.size(); ++i) {
        if (errors[i] != S_OK) continue;
        OPCITEMSTATE& s = states[i];
        // The copy, where there is one, holds the fresh value; the group's own channel item still
        // has what the poll last stored.
        CDevDef* dev = copies[i] ? copies[i] : items[i]->GetChannelItem();
        if (!dev) continue;
        // Value, quality and time are taken in one hold so that they belong to the same update.
        // The lock is entered per item and not around the loop, which keeps the polls waiting no
        // longer than one copy takes.
        EnterCriticalSection(&ItemValueLock());
        dev->GetState(state);
        LeaveCriticalSection(&ItemValueLock());
        s.ftTimeStamp = state.ftUpdate;
        if (asked[i])
            // A read that did not reach the device leaves the update time as it was.
            s.wQuality = CompareFileTime(&state.ftUpdate, &before[i]) != 0
                             ? state.wQuality
                             : WORD(OPC_QUALITY_COMM_FAILURE);
        else
            s.wQuality = live[i] ? state.wQuality : WORD(OPC_QUALITY_OUT_OF_SERVICE);
        // A deep copy, so the state owns its string or array and the caller of ReadItems has to
        // clear it.
        VariantCopy(&s.vDataValue, &state.vValue);
    }
    // Gives back the references from ReadingCopy. Copies dropped after E_NOTIMPL were set to null
    // above and are not released twice.
    for (CDevDef* copy : copies)
        if (copy) copy->Release();
    return anyError ? S_FALSE : S_OK;
}

// ---- IOPCSyncIO ----

HRESULT OPCGroupBase::Read(OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer,
                           OPCITEMSTATE** ppItemValues, HRESULT** ppErrors) {
    // The out pointers are cleared ahead of all checks, so that a client which frees them after a
    // failed call finds null and not its own leftovers.
    if (ppItemValues) *ppItemValues = nullptr;
    if (ppErrors) *ppErrors = nullptr;
    if (m_bDeleted) return E_FAIL;
    if (!phServer || !ppItemValues || !ppErrors) return E_POINTER;
    *ppItemValues = opc::TaskAlloc<OPCITEMSTATE>(dwCount);
    *ppErrors = opc::TaskAlloc<HRESULT>(dwCount);
    if (!*ppItemValues || !*ppErrors) {
        opc::TaskFree(ppItemValues);
        opc::TaskFree(ppErrors);
        return E_OUTOFMEMORY;
    }
    OPCITEMSTATE* states = *ppItemValues;
    std::vector<COPCItemPtr> items;
    std::vector<HRESULT> errors(dwCount);
    {
        std::lock_guard guard(m_lock);
        ResolveLocked(dwCount, phServer, items, errors.data());
    }
    // Runs without the group lock, since a device read may take seconds and the update pass needs
    // that lock.
    HRESULT hr = ReadItems(dwSource, items, errors, states);
    {
        std::lock_guard guard(m_lock);
        for (DWORD i = 0; i < dwCount; ++i) {
            if (errors[i] != S_OK) continue;
            const COPCItem& item = *items[i];
            VARIANT& v = states[i].vDataValue;
            // Nothing read (an unknown source) stays empty; a device read of an inactive item
            // may bring a good value the item itself has not had.
            const bool good =
                item.m_wQuality >= OPC_QUALITY_GOOD || states[i].wQuality >= OPC_QUALITY_GOOD;
            // Converts to the type the client asked for, in place: a VT_I2 of 7 with VT_R8
            // requested becomes 7.0. Arrays, empty values and values that are not good go out in
            // the type the channel gave them.
            if (good && !(v.vt & VT_ARRAY) && v.vt != VT_EMPTY) {
                const HRESULT c = VariantChangeType(&v, &v, 0, item.m_vtRequested);
                if (FAILED(c)) {
                    // A value that does not fit the requested type costs that item alone; the
                    // others are still delivered, with S_FALSE for the call.
                    errors[i] = c;
                    hr = S_FALSE;
                }
            }
        }
    }
    for (DWORD i = 0; i < dwCount; ++i) (*ppErrors)[i] = errors[i];
    // The base ReadItems answers S_OK or S_FALSE, so this is for an override that fails as a
    // whole. The values are cleared before the array is freed, because freeing the array does not
    // free the strings and arrays they own.
    if (FAILED(hr)) {
        for (DWORD i = 0; i < dwCount; ++i) VariantClear(&states[i].vDataValue);
        opc::TaskFree(ppItemValues);
        opc::TaskFree(ppErrors);
    }
    return hr;
}

HRESULT OPCGroupBase::Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues,
                            HRESULT** ppErrors) {
    if (ppErrors) *ppErrors = nullptr;
    if (m_bDeleted) return E_FAIL;
    if (!phServer || !pItemValues || !ppErrors) return E_POINTER;
    *ppErrors = opc::TaskAlloc<HRESULT>(dwCount);
    if (!*ppErrors) return E_OUTOFMEMORY;
    std::vector<COPCItemPtr> items;
    {
        std::lock_guard guard(m_lock);
        // The client's own error array serves as working array: ResolveLocked marks the bad
        // handles in it, and DoWrite skips those entries and fills in the rest.
        ResolveLocked(dwCount, phServer, items, *ppErrors);
    }
    const HRESULT hr = DoWrite(dwCount, items, pItemValues, *ppErrors);
    if (FAILED(hr)) opc::TaskFree(ppErrors);
    return hr;
}

HRESULT OPCGroupBase::WriteTarget(const COPCItemPtr& item, VARIANT& value, CDevDef** dev,
                                  LONG* slot) {
    // The tests go from the item outwards, so a removed item reports an invalid handle even if it
    // was read-only too. dev and slot are set on success alone; callers must look at the result
    // first.
    CDevDef* d = item && !item->m_bRemoved ? item->GetChannelItem() : nullptr;
    if (!d) return OPC_E_INVALIDHANDLE;
    if (d->IsReadOnly()) return OPC_E_BADRIGHTS;
    CChannel* channel = d->GetChannel();
    // The slot indexes DoWrite's arrays of kSlotCount entries, hence the range check; a missing
    // channel becomes -1 and fails the same test.
    const LONG n = channel ? channel->GetChannelNumber() : -1;
    if (!channel || n < 0 || n >= CAppChannels::kSlotCount) return E_FAIL;
    // Converted in place, so the caller's VARIANT itself takes the canonical type: the text "12"
    // for a VT_I2 item becomes the number 12. A failed conversion is this item's error and nothing
    // is sent for it.
    if (value.vt != d->GetVarType()) {
        const HRESULT c = VariantChangeType(&value, &value, 0, d->GetVarType());
        if (FAILED(c)) return c;
    }
    *dev = d;
    *slot = n;
    return S_OK;
}

// The item value lock is held only while the requests are entered, never across the devices'
// writes: a slow or silent device must not hold up every group's update pass.
HRESULT OPCGroup::DoWrite(DWORD count, std::vector<COPCItemPtr>& items, VARIANT* values,
                          HRESULT* errors) {
    const LONG level = opc::DebugLevel();
    if (level >= 2) opc::DebugLine("Write Items Entry\n");
    // One token marks all the entries of this call, which is how a pending write of its own is
    // told from another client's.
    const DWORD token = NextWriteToken();
    // One list per channel slot, so that a call makes one WriteDevice per channel. With items 0
    // and 2 on slot 4 and item 1 on slot 7, lists[4] holds positions 0 and 2 and lists[7] holds
    // position 1.
    std::vector<WriteEntry> lists[CAppChannels::kSlotCount];
    CChannel* channels[CAppChannels::kSlotCount] = {};
    CProtocolMasterApp* app = GetProtocolMasterApp();
    // Seconds; 20 when there is no application object. A negative setting counts as 0 below, which
    // means no waiting.
    const LONG busySeconds = app ? app->GetMaxTimeForBusyItem() : 20;

    // Declared at function level so that it lasts beyond the GetWriteResult calls further down.
    WriteResultHold held(token);
    EnterCriticalSection(&ItemValueLock());
    for (DWORD i = 0; i < count; ++i) {
        if (errors[i] != S_OK) continue;
        CDevDef* dev = nullptr;
        LONG slot = -1;
        errors[i] = WriteTarget(items[i], values[i], &dev, &slot);
        if (errors[i] != S_OK) continue;
        CChannel* channel = dev->GetChannel();
        held.Add(dev);
        HRESULT w = dev->SetWriteRequest(token, values[i], true);
        // Another client's write of the item is on its way: this one waits for it to end
        // and then goes, as a write of the other server does; still busy after the bound
        // (or with the channel in its watchdog state), it is refused with that cause.
        const DWORD waitStart = GetTickCount();
        // The token test matters when one call names the same channel item twice: the pending
        // write is then this call's own and is not sent until after this loop, so waiting for it
        // could not succeed. The bound is counted per item; with 20 seconds and a look every 50 ms
        // that makes up to about 400 tries.
        while (w == KVR_E_WRITE_PENDING && dev->GetWriteToken() != token &&
               !IsWatchdogState(channel->GetChannelStatus()) &&
               !HasTimeElapsed(GetTickCount(), waitStart,
                               DWORD(std::max<LONG>(busySeconds, 0)) * 1000)) {
            if (level >= 2) opc::DebugLine("OPCGroup::DoWrite, the item is busy in another write");
            // Released while sleeping, so that the other write and the polls can get at the item
            // values; the request is then entered again under the lock.
            LeaveCriticalSection(&ItemValueLock());
            Sleep(kBusyItemPollMs);
            EnterCriticalSection(&ItemValueLock());
            w = dev->SetWriteRequest(token, values[i], true);
        }
        // A refused item joins no list, so its channel is not asked to write it and the error set
        // here stays.
        if (FAILED(w)) {
            errors[i] = w;
            continue;
        }
        channels[slot] = channel;
        lists[slot].push_back(WriteEntry{dev, i});
    }
    LeaveCriticalSection(&ItemValueLock());

    for (LONG slot = 0; slot < CAppChannels::kSlotCount; ++slot) {
        std::vector<WriteEntry>& list = lists[slot];
        if (list.empty()) continue;
        const HRESULT hr =
            channels[slot]->WriteDevice(static_cast<WORD>(list.size()), list.data(), token);
        // The channel's result is used for the log alone; what the client gets comes from the
        // items one by one, so a channel that failed halfway still reports the writes that went
        // through.
        if (IsWatchdogState(hr) && level != 0)
            opc::DebugLine(
                "OPCGroup::DoWrite, WriteDevice returns error "
                "KVR_E_PROTOCOL_SERVER_FAILED_HEARTBEAT_TIMEOUT.");
        // dwPosition leads back from the channel's list to the caller's index.
        for (const WriteEntry& e : list) errors[e.dwPosition] = e.pItem->GetWriteResult();
    }
    if (level >= 2) opc::DebugLine("Write Items Exit\n");
    for (DWORD i = 0; i < count; ++i)
        if (FAILED(errors[i])) return S_FALSE;
    return S_OK;
}

// ---- IOPCAsyncIO (OPC DA 1.0) ----

HRESULT OPCGroupBase::Read(DWORD dwConnection, OPCDATASOURCE dwSource, DWORD dwCount,
                           OPCHANDLE* phServer, DWORD* pTransactionID, HRESULT** ppErrors) {
    if (ppErrors) *ppErrors = nullptr;
    if (m_bDeleted) return E_FAIL;
    if (!phServer || !pTransactionID || !ppErrors) return E_INVALIDARG;
    // In DA 1.0 the connection is the clipboard id of the stream format, which also picks the
    // sink. Checking for the sink now saves queueing a read that nobody would hear of.
    if (dwConnection != OpcStreamFormatData() && dwConnection != OpcStreamFormatDataTime())
        return E_INVALIDARG;
    if (!AdviseSinkFor(dwConnection)) return CONNECT_E_NOCONNECTION;
    if (WaitingRequests() > kAsyncRequestLimit) return CONNECT_E_ADVISELIMIT;
    *ppErrors = opc::TaskAlloc<HRESULT>(dwCount);
    if (!*ppErrors) return E_OUTOFMEMORY;
    auto request = std::make_unique<ASyncRequest>();
    {
        std::lock_guard guard(m_lock);
        // All or nothing: one bad handle and no request is queued, the error array telling which.
        // The DA 2.0 calls instead go on with the handles that are valid.
        if (!ResolveLocked(dwCount, phServer, request->items, *ppErrors)) return S_FALSE;
        request->kind = ASyncRequest::kRead1;
        request->dwId = dwConnection;
        request->dwSource = dwSource;
        request->handles.assign(phServer, phServer + dwCount);
        request->errors.assign(dwCount, S_OK);
        // Copied out to the client before the request is queued, because from then on it belongs
        // to the asynchronous thread, which may already have finished and freed it.
        request->dwTransactionId = NextRequestIdLocked();
        *pTransactionID = request->dwTransactionId;
    }
    return QueueRequest(std::move(request));
}

HRESULT OPCGroupBase::Write(DWORD dwConnection, DWORD dwCount, OPCHANDLE* phServer,
                            VARIANT* pItemValues, DWORD* pTransactionID, HRESULT** ppErrors) {
    if (ppErrors) *ppErrors = nullptr;
    if (m_bDeleted) return E_FAIL;
    if (!phServer || !pItemValues || !pTransactionID || !ppErrors) return E_POINTER;
    if (dwConnection != OpcStreamFormatWriteComplete() || !AdviseSinkFor(dwConnection))
        return CONNECT_E_NOCONNECTION;
    if (WaitingRequests() > kAsyncRequestLimit) return CONNECT_E_ADVISELIMIT;
    *ppErrors = opc::TaskAlloc<HRESULT>(dwCount);
    if (!*ppErrors) return E_OUTOFMEMORY;
    auto request = std::make_unique<ASyncRequest>();
    {
        std::lock_guard guard(m_lock);
        if (!ResolveLocked(dwCount, phServer, request->items, *ppErrors)) return S_FALSE;
        request->kind = ASyncRequest::kWrite1;
        request->dwId = dwConnection;
        request->handles.assign(phServer, phServer + dwCount);
        request->values.resize(dwCount);
        // Deep copies, as the client's array is gone by the time the asynchronous thread writes.
        for (DWORD i = 0; i < dwCount; ++i) VariantCopy(request->values[i].Get(), &pItemValues[i]);
        request->errors.assign(dwCount, S_OK);
        request->dwTransactionId = NextRequestIdLocked();
        *pTransactionID = request->dwTransactionId;
    }
    return QueueRequest(std::move(request));
}

HRESULT OPCGroupBase::Refresh(DWORD dwConnection, OPCDATASOURCE dwSource, DWORD* pTransactionID) {
    if (m_bDeleted) return E_FAIL;
    if (!m_bActive) return E_FAIL;
    if (!pTransactionID) return E_POINTER;
    if (dwConnection != OpcStreamFormatData() && dwConnection != OpcStreamFormatDataTime())
        return E_INVALIDARG;
    if (!AdviseSinkFor(dwConnection)) return CONNECT_E_NOCONNECTION;
    if (WaitingRequests() > kAsyncRequestLimit) return CONNECT_E_ADVISELIMIT;
    auto request = std::make_unique<ASyncRequest>();
    {
        std::lock_guard guard(m_lock);
        // No items are stored: NotifyDa1 picks the active ones at the moment of sending, so items
        // added or activated meanwhile are included.
        request->kind = ASyncRequest::kRefresh1;
        request->dwId = dwConnection;
        request->dwSource = dwSource;
        request->dwTransactionId = NextRequestIdLocked();
        *pTransactionID = request->dwTransactionId;
    }
    return QueueRequest(std::move(request));
}

HRESULT OPCGroupBase::Cancel(DWORD dwTransactionID) {
    if (m_bDeleted) return E_FAIL;
    // Declared before the guard and so destroyed after it: the request's item references are
    // dropped once the lock is free.
    std::unique_ptr<ASyncRequest> gone;
    std::lock_guard guard(m_lock);
    for (auto it = m_requests.begin(); it != m_requests.end(); ++it) {
        // DA 2.0 requests are passed over because their transaction id is the client's choice and
        // may equal one of ours. A request the thread has already taken is no longer in the list
        // and gives E_FAIL.
        if (!(*it)->IsDa2() && (*it)->dwTransactionId == dwTransactionID) {
            gone = std::move(*it);
            m_requests.erase(it);
            return S_OK;
        }
    }
    return E_FAIL;
}

// ---- IOPCAsyncIO2 (OPC DA 2.0) ----

HRESULT OPCGroupBase::Read(DWORD dwCount, OPCHANDLE* phServer, DWORD dwTransactionID,
                           DWORD* pdwCancelID, HRESULT** ppErrors) {
    if (ppErrors) *ppErrors = nullptr;
    if (m_bDeleted) return E_FAIL;
    if (!phServer || !pdwCancelID || !ppErrors) return E_INVALIDARG;
    return QueueDa2Request(ASyncRequest::kRead2, dwCount, phServer, nullptr, dwTransactionID,
                           pdwCancelID, ppErrors);
}

HRESULT OPCGroupBase::Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues,
                            DWORD dwTransactionID, DWORD* pdwCancelID, HRESULT** ppErrors) {
    if (ppErrors) *ppErrors = nullptr;
    if (m_bDeleted) return E_FAIL;
    if (!phServer || !pItemValues || !pdwCancelID || !ppErrors) return E_POINTER;
    return QueueDa2Request(ASyncRequest::kWrite2, dwCount, phServer, pItemValues, dwTransactionID,
                           pdwCancelID, ppErrors);
}

HRESULT OPCGroupBase::QueueDa2Request(ASyncRequest::Kind kind, DWORD count, OPCHANDLE* handles,
                                      VARIANT* values, DWORD transactionId, DWORD* cancelId,
                                      HRESULT** errors) {
    if (WaitingRequests() > kAsyncRequestLimit) return CONNECT_E_ADVISELIMIT;
    *errors = opc::TaskAlloc<HRESULT>(count);
    if (!*errors) return E_OUTOFMEMORY;
    // No handles: the client gets its array and S_FALSE, and no completion will follow.
    if (count == 0) return S_FALSE;
    auto request = std::make_unique<ASyncRequest>();
    bool all;
    {
        std::lock_guard guard(m_lock);
        std::vector<COPCItemPtr> items;
        all = ResolveLocked(count, handles, items, *errors);
        for (DWORD i = 0; i < count; ++i) {
            // Invalid handles are left out, so positions in the request differ from the client's.
            // For handles A, bad, C the request holds A and C, the client's errors[1] says invalid
            // handle and the call returns S_FALSE, which here still means that a completion will
            // come.
            if (!items[i]) continue;
            request->handles.push_back(handles[i]);
            request->items.push_back(items[i]);
            if (values) request->values.emplace_back(values[i]);
        }
        if (request->items.empty()) return S_FALSE;
        request->kind = kind;
        request->errors.assign(request->items.size(), S_OK);
        // The client's id is echoed in the completion, while our own dwId is what Cancel2 looks
        // for. In DA 1.0 requests dwId holds the stream format instead.
        request->dwTransactionId = transactionId;
        request->dwId = NextRequestIdLocked();
        *cancelId = request->dwId;
    }
    const HRESULT hr = QueueRequest(std::move(request));
    return FAILED(hr) ? hr : (all ? S_OK : S_FALSE);
}

HRESULT OPCGroupBase::Refresh2(OPCDATASOURCE dwSource, DWORD dwTransactionID, DWORD* pdwCancelID) {
    if (m_bDeleted) return E_FAIL;
    auto request = std::make_unique<ASyncRequest>();
    {
        std::lock_guard guard(m_lock);
        // Without an active item there would be nothing to report, so the refresh is refused at
        // once.
        bool anyActive = false;
        for (auto& [h, item] : m_items)
            if (item->m_bActive) {
                anyActive = true;
                break;
            }
        if (!m_bActive || !anyActive) return E_FAIL;
        if (!pdwCancelID) return E_POINTER;
        request->kind = ASyncRequest::kRefresh2;
        request->dwSource = dwSource;
        request->dwTransactionId = dwTransactionID;
        request->dwId = NextRequestIdLocked();
        *pdwCancelID = request->dwId;
    }
    return QueueRequest(std::move(request));
}

HRESULT OPCGroupBase::Cancel2(DWORD dwCancelID) {
    if (m_bDeleted) return E_FAIL;
    std::unique_ptr<ASyncRequest> gone;
    {
        std::lock_guard guard(m_lock);
        for (auto it = m_requests.begin(); it != m_requests.end(); ++it) {
            const ASyncRequest& r = **it;
            // A notice of an earlier cancel carries the same dwId while it waits; leaving it out
            // keeps a second Cancel2 from removing it.
            if (r.IsDa2() && r.kind != ASyncRequest::kCancelled2 && r.dwId == dwCancelID) {
                gone = std::move(*it);
                m_requests.erase(it);
                break;
            }
        }
    }
    if (!gone) return E_FAIL;
    // The client learns of it through OnCancelComplete, from the asynchronous thread.
    auto notice = std::make_unique<ASyncRequest>();
    notice->kind = ASyncRequest::kCancelled2;
    notice->dwId = dwCancelID;
    notice->dwTransactionId = gone->dwTransactionId;
    QueueRequest(std::move(notice));
    return S_OK;
}

// ---- the asynchronous thread ----

DWORD OPCGroupBase::AsyncThreadProc(LPVOID param) {
    static_cast<OPCGroupBase*>(param)->AsyncThread();
    return 0;
}

void OPCGroupBase::AsyncThread() {
    // The sinks are COM objects, so the thread must enter an apartment before it calls them; from
    // here on each way out leaves it again.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return;
    bool refreshedThisWake = false;
    while (m_bRunning) {
        std::unique_ptr<ASyncRequest> request;
        {
            std::lock_guard guard(m_lock);
            if (!m_requests.empty()) {
                // Once off the list, the request is out of reach of Cancel and Cancel2 and will be
                // completed unless the group stops.
                request = std::move(m_requests.back());
                m_requests.pop_back();
            }
        }
        if (!request) {
            // Woken by the next request or by the stop.
            WaitForSingleObject(m_hAsyncEvent, INFINITE);
            // The queue ran empty, so the next device refresh collects anew. Several that were
            // queued back to back share one collecting.
            refreshedThisWake = false;
            continue;
        }
        // Completions may reach a client that releases the group; the reference keeps it
        // whole until this request is done.
        if (!TryAddRef()) break;
        ServeRequest(*request, refreshedThisWake);
        // Lets go of the request's items while the group is still sure to exist, ahead of the
        // release that may destroy it.
        request.reset();
        if (Release() == 0) {
            CoUninitialize();
            return;  // the group went with that release; nothing of it is touched
        }
    }
    CoUninitialize();
}

// Does the request's work, then tells the client, then settles which changes that covered.
// refreshedThisWake is the thread's own variable and lasts from one request to the next.
void OPCGroupBase::ServeRequest(ASyncRequest& request, bool& refreshedThisWake) {
    switch (request.kind) {
        case ASyncRequest::kRead1:
        case ASyncRequest::kRead2: {
            // A read or write may have taken time or changed values, so a device refresh after it
            // has to collect again.
            refreshedThisWake = false;
            std::vector<OPCITEMSTATE> states(request.Count());
            for (OPCITEMSTATE& s : states) VariantInit(&s.vDataValue);
            ReadItems(request.dwSource, request.items, request.errors, states.data());
            if (m_bRunning) {
                std::lock_guard guard(m_lock);
                for (DWORD i = 0; i < request.Count(); ++i) {
                    if (request.errors[i] != S_OK) continue;
                    COPCItem& item = *request.items[i];
                    // The results go into the items because the notifications build their data
                    // from the items and not from states.
                    VariantCopy(&item.m_vValue, &states[i].vDataValue);
                    item.m_wQuality = states[i].wQuality;
                    item.m_ftTimeStamp = states[i].ftTimeStamp;
                    // What the read answers is the item's state now; the completion carries
                    // it, and the update pass sends only later changes.
                    ++item.m_nChangeSeq;
                }
            }
            for (OPCITEMSTATE& s : states) VariantClear(&s.vDataValue);
            break;
        }
        case ASyncRequest::kWrite1:
        case ASyncRequest::kWrite2:
            refreshedThisWake = false;
            // The cast relies on hv::Variant having exactly the size and layout of a VARIANT, so
            // that its array can be walked as one. DoWrite converts these private copies in place.
            DoWrite(request.Count(), request.items,
                    reinterpret_cast<VARIANT*>(request.values.data()), request.errors.data());
            break;
        case ASyncRequest::kRefresh1:
        case ASyncRequest::kRefresh2:
            if (request.dwSource == OPC_DS_DEVICE && !refreshedThisWake) {
                // Taken ahead of the group lock, which CollectChanges takes inside; keep that
                // order.
                std::lock_guard<std::mutex> refresh(m_refreshLock);
                CollectChanges();
                refreshedThisWake = true;
            }
            break;
        case ASyncRequest::kCancelled2:
            break;
    }
    if (!m_bRunning) return;
    {
        std::lock_guard guard(m_lock);
        // From here to EndDeliveryLocked, items removed from the group are kept, as carried and
        // the streams point to them without a reference.
        BeginDeliveryLocked();
    }
    std::vector<Delivered> carried;
    if (request.IsDa2())
        NotifyDa2(request, carried);
    else
        NotifyDa1(request, carried);
    // Stands before the guard so that the removed items are freed after the lock is released.
    std::vector<COPCItemPtr> retired;
    // What a completion carried is not sent again by the update pass.
    std::lock_guard guard(m_lock);
    EndDeliveryLocked(carried, retired);
}

void OPCGroupBase::NotifyDa1(ASyncRequest& request, std::vector<Delivered>& carried) {
    if (request.kind == ASyncRequest::kWrite1) {
        OPCGROUPHEADERWRITE head{};
        std::vector<OPCITEMHEADERWRITE> entries(request.Count());
        {
            std::lock_guard guard(m_lock);
            head.hClientGroup = m_hClientGroup;
            for (DWORD i = 0; i < request.Count(); ++i) {
                const COPCItemPtr& item = request.items[i];
                const bool gone = !item || item->m_bRemoved;
                // The item was removed while the write waited or ran, so its client handle no
                // longer counts and the entry reports an invalid handle.
                entries[i].hClient = gone ? 0 : item->m_hClient;
                entries[i].dwError = gone ? OPC_E_INVALIDHANDLE : request.errors[i];
                if (FAILED(entries[i].dwError)) head.hrStatus = S_FALSE;
            }
        }
        head.dwItemCount = request.Count();
        head.dwTransactionID = request.dwTransactionId;
        // The header comes first and the entries follow without a gap. In the DA 1.0 layout these
        // are 16 and 8 bytes, so three items take 40.
        const size_t bytes = sizeof(head) + entries.size() * sizeof(OPCITEMHEADERWRITE);
        HGLOBAL stream = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        if (!stream) return;
        auto* p = static_cast<BYTE*>(GlobalLock(stream));
        std::memcpy(p, &head, sizeof(head));
        if (!entries.empty())
            std::memcpy(p + sizeof(head), entries.data(),
                        entries.size() * sizeof(OPCITEMHEADERWRITE));
        GlobalUnlock(stream);
        SendStream(OpcStreamFormatWriteComplete(), stream);
        return;
    }
    // Refreshes: every active item; reads: the active items read and every other active
    // changed item (which the next pass sends again: only what was read counts as carried).
    std::vector<COPCItem*> items;
    std::vector<Delivered> sent;
    {
        std::lock_guard guard(m_lock);
        auto take = [&](COPCItem* item) {
            items.push_back(item);
            // The sequence pins the change being sent. If an item goes out with 7 and changes to 8
            // during the sink call, the numbers differ at the end and the item stays due for the
            // next pass.
            sent.push_back({item, item->m_nChangeSeq});
        };
        if (request.kind == ASyncRequest::kRefresh1) {
            for (auto& [h, item] : m_items)
                if (item->m_bActive) take(item.get());
        } else {
            // The list may hold items that were deactivated or have nothing new any more; without
            // pruning they would go into the stream.
            PrunePendingLocked();
            // Drops double handles and keeps an item from appearing both as read and as changed. A
            // read of A, A, B with B and C pending sends A, B, C and counts A and B as carried.
            std::unordered_set<const COPCItem*> read;
            for (DWORD i = 0; i < request.Count(); ++i) {
                const COPCItemPtr& item = request.items[i];
                if (request.errors[i] == S_OK && item && !item->m_bRemoved && item->m_bActive &&
                    read.insert(item.get()).second)
                    take(item.get());
            }
            for (COPCItem* item : m_pending)
                if (!read.count(item)) items.push_back(item);
        }
    }
    HGLOBAL stream = nullptr;
    // Leaving carried empty, here or when no sink took the stream, keeps the changes due for the
    // update pass.
    if (FAILED(BuildStream(request.dwId, request.dwTransactionId, items, &stream))) return;
    if (SendStream(request.dwId, stream)) carried = std::move(sent);
}

void OPCGroupBase::NotifyDa2(ASyncRequest& request, std::vector<Delivered>& carried) {
    // Holds references of its own, so a client may unadvise from inside a callback without the
    // loop losing the sink it is calling.
    std::vector<ComPtr<IOPCDataCallback>> sinks = DataCallbacks();
    OPCHANDLE hClientGroup;
    {
        std::lock_guard guard(m_lock);
        hClientGroup = m_hClientGroup;
    }
    if (request.kind == ASyncRequest::kCancelled2) {
        for (auto& sink : sinks) sink->OnCancelComplete(request.dwTransactionId, hClientGroup);
        return;
    }
    if (request.kind == ASyncRequest::kWrite2) {
        std::vector<OPCHANDLE> handles(request.Count());
        std::vector<HRESULT> errors(request.Count());
        HRESULT master = S_OK;
        {
            std::lock_guard guard(m_lock);
            for (DWORD i = 0; i < request.Count(); ++i) {
                const COPCItemPtr& item = request.items[i];
                const bool gone = !item || item->m_bRemoved;
                handles[i] = gone ? 0 : item->m_hClient;
                errors[i] = gone ? OPC_E_INVALIDHANDLE : request.errors[i];
                // Unlike the DA 1.0 header, where just failures count, a success code other than
                // S_OK also turns the overall result into S_FALSE.
                if (errors[i] != S_OK) master = S_FALSE;
            }
        }
        // Every sink is told; one that fails does not cut the others out.
        for (auto& sink : sinks)
            sink->OnWriteComplete(request.dwTransactionId, hClientGroup, master, request.Count(),
                                  handles.data(), errors.data());
        return;
    }

    // Reads: the request's items; refreshes: every active item of the group.
    const bool refresh = request.kind == ASyncRequest::kRefresh2;
    std::vector<OPCHANDLE> handles;
    std::vector<Variant> values;
    std::vector<WORD> qualities;
    std::vector<FILETIME> times;
    std::vector<HRESULT> errors;
    HRESULT masterQuality = S_OK, masterError = S_OK;
    std::vector<Delivered> sent;
    // Appends one entry to all five arrays, whatever happens, so that the same index means the
    // same item in each. A missing item gets client handle 0, bad quality, zero time and an empty
    // value.
    auto add = [&](const COPCItemPtr& itemPtr, HRESULT error) {
        const COPCItem* item = itemPtr.get();
        // Noted under the same hold of the lock that copies the value, so that the sequence
        // matches what is sent. Entries whose read failed are not counted as carried.
        if (item && error == S_OK) sent.push_back({itemPtr.get(), item->m_nChangeSeq});
        handles.push_back(item ? item->m_hClient : 0);
        values.emplace_back();
        qualities.push_back(item ? item->m_wQuality : WORD(OPC_QUALITY_BAD));
        times.push_back(item ? item->m_ftTimeStamp : FILETIME{});
        if (item && error == S_OK) {
            const VARIANT& v = item->m_vValue;
            // Good scalars are converted to the requested type and good arrays copied as they are.
            // Values that are not good are copied unconverted for a read and left empty for a
            // refresh. A failed conversion leaves the value empty and puts its code into the
            // entry's error.
            if (IsGoodQuality(item->m_wQuality) && !(v.vt & VT_ARRAY))
                error = VariantChangeType(values.back().Get(), &v, 0, item->m_vtRequested);
            else if (refresh && !IsGoodQuality(item->m_wQuality))
                error = S_OK;  // sent empty
            else
                error = VariantCopy(values.back().Get(), &v);
        }
        errors.push_back(error);
        if (qualities.back() != OPC_QUALITY_GOOD) masterQuality = S_FALSE;
        if (error != S_OK) masterError = S_FALSE;
    };
    {
        std::lock_guard guard(m_lock);
        if (refresh) {
            for (auto& [h, item] : m_items)
                if (item->m_bActive) add(item, S_OK);
        } else {
            // Follows the request entry by entry, so the client gets as many results as it had
            // valid handles, in the same order, including inactive items and handles named twice.
            for (DWORD i = 0; i < request.Count(); ++i) {
                const COPCItemPtr& item = request.items[i];
                if (!item || item->m_bRemoved)
                    add(nullptr, OPC_E_INVALIDHANDLE);
                else
                    add(item, request.errors[i]);
            }
        }
    }
    const DWORD n = static_cast<DWORD>(handles.size());
    // The same layout rule as for the write values: the vector of hv::Variant is handed out as a
    // plain VARIANT array. The vector keeps ownership and frees the values after the last sink has
    // been called.
    auto* v = reinterpret_cast<VARIANT*>(values.data());
    for (auto& sink : sinks) {
        if (refresh)
            sink->OnDataChange(request.dwTransactionId, hClientGroup, masterQuality, masterError, n,
                               handles.data(), v, qualities.data(), times.data(), errors.data());
        else
            sink->OnReadComplete(request.dwTransactionId, hClientGroup, masterQuality, masterError,
                                 n, handles.data(), v, qualities.data(), times.data(),
                                 errors.data());
    }
    // With no sink connected nothing was told, so the changes are left for the update pass.
    if (!sinks.empty()) carried = std::move(sent);
}
