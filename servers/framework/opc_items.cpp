/*
 * Serves the item side of an OPC group: queues value changes for the group's pass, and adds,
 * removes, alters and enumerates items. A notice from a channel item reaches OnChannelItemChanged,
 * which pushes the new state into the group's change queue, where the next pass takes it. The item
 * calls report per-item errors in an array and return S_FALSE when some items fail. The group lock
 * guards the item map and comes before the channel locks. Removal must stop the notices and purge
 * the queue before the last reference goes, since the queue holds plain pointers.
 */
#include "servers/framework/opc_items.h"

#include <new>
#include <thread>

#include "platform/win/codepage.h"
#include "platform/win/sync.h"
#include "servers/framework/app.h"
#include "servers/framework/channel.h"
#include "servers/framework/items.h"
#include "servers/framework/opc_group.h"
#include "servers/framework/opc_util.h"

using hv::ComPtr;

namespace {

// The lower-case form of an item id, in place (ids are compared in lower case).
void LowerInPlace(LPWSTR id) {
    // A null id passes through untouched. Besides A to Z this covers the Latin-1 capitals: 0xC4
    // becomes 0xE4, while 0xD7, the multiplication sign, is left out because it is no letter.
    // Characters above 0xDE keep their case.
    for (; id && *id; ++id) {
        const WCHAR c = *id;
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            *id = static_cast<WCHAR>(c + 0x20);
    }
}

}  // namespace

// ---- items ----

COPCItem::COPCItem() {
    VariantInit(&m_vValue);
}

COPCItem::~COPCItem() {
    StopListening();
    VariantClear(&m_vValue);
}

// Does nothing for an item without a channel item or one that already listens. The queue pointer
// is set before AddListener, because a notice may arrive as soon as the listener is known and
// OnChannelItemChanged drops it while the pointer is null.
void COPCItem::Listen(CItemChangeQueue* queue) {
    CDevDef* dev = GetChannelItem();
    if (!dev || m_pQueue) return;
    m_pQueue = queue;
    dev->AddListener(this);
    QueueCheck();
}

void COPCItem::StopListening() {
    if (!m_pQueue) return;
    // In this class's own destructor the channel item is no longer known: the class that
    // held it has stopped already.
    if (CDevDef* dev = GetChannelItem()) dev->RemoveListener(this);
    // Cleared only after RemoveListener, since a notice still under way reads this pointer.
    m_pQueue = nullptr;
}

// Asks the channel item to send its state as a notice, so the value arrives through Push like an
// ordinary change. Has no effect before Listen or after StopListening.
void COPCItem::QueueCheck() {
    if (!m_pQueue) return;
    if (CDevDef* dev = GetChannelItem()) dev->NotifyListener(this);
}

// A Change is a plain struct that does not free its VARIANT, so values never taken must be cleared
// here, in both buffers.
CItemChangeQueue::~CItemChangeQueue() {
    for (Buffer& buf : m_buffers)
        for (Change& c : buf.items) Clear(c);
}

// Decodes the item's slot: the third entry of buffer 1 is 0x80000003, which gives place 2. The
// size and item checks reject a slot left from an earlier filling, so slots need no reset when a
// buffer is emptied.
CItemChangeQueue::Change* CItemChangeQueue::QueuedIn(Buffer& buf, uint32_t b,
                                                     const COPCItem* item) const {
    const uint32_t slot = item->m_nQueueSlot;
    if (slot == 0 || (slot & kBufferBit) != (b ? kBufferBit : 0)) return nullptr;
    const size_t at = (slot & ~kBufferBit) - 1;
    return at < buf.items.size() && buf.items[at].item == item ? &buf.items[at] : nullptr;
}

// Runs on the notifying thread and holds m_lock to the end, so pushes go one at a time. An item
// already queued has its entry overwritten in place: three changes between two passes leave one
// entry with the last state, at the position of the first.
void CItemChangeQueue::Push(COPCItem* item, const VARIANT& value, WORD quality,
                            const FILETIME& updated) {
    std::lock_guard guard(m_lock);
    uint32_t b = m_filling.load(std::memory_order_relaxed);
    // Announces the buffer first and checks it afterwards; the reverse order would let a taker
    // miss this push. If the taker switches from 0 to 1 in between, m_pushing goes from 1 to 2 and
    // the check is repeated, so nothing is written to a buffer already taken.
    for (;;) {
        m_pushing.store(b + 1);
        const uint32_t now = m_filling.load();
        if (now == b) break;
        b = now;
    }
    Buffer& buf = m_buffers[b];
    if (Change* c = QueuedIn(buf, b, item)) {
        c->updated = updated;
        c->quality = quality;
        // The old value must not stay beside the new time stamp, so a failed copy leaves an empty
        // value with bad quality.
        if (FAILED(CopyVariantFast(c->value, value))) {
            VariantClear(&c->value);
            c->quality = OPC_QUALITY_BAD;
        }
    } else {
        buf.items.push_back({item, {}, updated, quality});
        // Taken after push_back, so the size is already the place plus one and 0 stays free to
        // mean never queued. An index is kept and not a pointer, because the vector moves its
        // entries when it grows.
        item->m_nQueueSlot = (b ? kBufferBit : 0) | static_cast<uint32_t>(buf.items.size());
        Change& fresh = buf.items.back();
        // A value that cannot be had leaves the item as it is, as one not yet read does.
        if (FAILED(CopyVariantFast(fresh.value, value))) fresh.quality = OPC_QUALITY_BAD;
    }
    // Release: a taker that sees the push over sees what it wrote.
    m_pushing.store(0, std::memory_order_release);
    // Set after the push is marked as over, so a pass woken by it finds the change complete. It is
    // still under m_lock, which WakeOnPush relies on.
    if (m_wake) SetEvent(m_wake);
}

// Ends when the pusher finishes or has moved to the other buffer; either way buffer b is no longer
// written. After some 64 tries it yields, so that a pusher that lost its processor can go on.
void CItemChangeQueue::WaitForPush(uint32_t b) const {
    // A push is a few stores (a copy of a string at most).
    for (int spins = 0; m_pushing.load() == b + 1; ++spins)
        if (spins > 64) std::this_thread::yield();
}

// Room for more than kKeptBuffer entries survives only two large takes in a row. With takes of
// 1000, 1000 and 10 entries, the first frees the storage, the second keeps it and the third frees
// it again.
void CItemChangeQueue::Shrink(Buffer& buf) {
    const bool large = buf.items.size() > kKeptBuffer;
    buf.items.clear();
    // clear() keeps the capacity; swapping with an empty vector is what gives the memory back.
    if (buf.items.capacity() > kKeptBuffer && !(large && buf.lastLarge))
        std::vector<Change>().swap(buf.items);
    buf.lastLarge = large;
}

// Push signals the event while holding the same lock, so once this returns no push sets the
// earlier event any more, and its owner may close it.
void CItemChangeQueue::WakeOnPush(HANDLE event) {
    std::lock_guard guard(m_lock);
    m_wake = event;
}

// Closes the gaps in place and keeps the order. It reads m_bRemoved through the queued pointers,
// so the caller must still hold references on the removed items.
void CItemChangeQueue::DropRemoved() {
    // No push is under way while the lock is held, and the buffer not filled is empty
    // outside a pass.
    std::lock_guard guard(m_lock);
    const uint32_t b = m_filling.load(std::memory_order_relaxed);
    std::vector<Change>& items = m_buffers[b].items;
    size_t n = 0;
    for (Change& c : items) {
        if (c.item->m_bRemoved) {
            Clear(c);
            continue;
        }
        // A plain struct copy hands the value on to its new place. With entries A, B, C and B
        // removed, C moves to place 1 and its slot must follow, or its next push would not find
        // it.
        items[n] = c;
        c.item->m_nQueueSlot = (b ? kBufferBit : 0) | static_cast<uint32_t>(++n);
    }
    // The entries cut off are either cleared or copied further forward, so clearing them here
    // would free values twice.
    items.resize(n);
}

CLoopgateItem::CLoopgateItem(CDevDef* channelItem) : m_pDevDef(channelItem) {
    m_pDevDef->AddRef();
}

// The notices must stop here, while GetChannelItem still answers with the channel item; in the
// base destructor it gives null. Release comes last because it may end the channel item's life.
CLoopgateItem::~CLoopgateItem() {
    StopListening();
    if (m_bActive) m_pDevDef->SetActive(FALSE);
    m_pDevDef->Release();
}

// Gives an empty pointer when memory runs out, which AddItemLocked reports as E_OUTOFMEMORY. The
// constructed item takes a reference of its own on the channel item.
COPCItemPtr OPCGroupBase::CreateItem(CDevDef* channelItem) {
    return COPCItemPtr(new (std::nothrow) CLoopgateItem(channelItem));
}

// ---- helpers ----

COPCItemPtr OPCGroupBase::FindItemLocked(OPCHANDLE h) const {
    return m_items.Get(h);
}

// Fills items and errors in step with handles, with a null item where a handle is unknown. The
// references let the caller go on using the items after the lock is released. True means that
// every handle was found, which includes a count of 0.
bool OPCGroupBase::ResolveLocked(DWORD count, const OPCHANDLE* handles,
                                 std::vector<COPCItemPtr>& items, HRESULT* errors) const {
    bool all = true;
    items.assign(count, nullptr);
    for (DWORD i = 0; i < count; ++i) {
        items[i] = FindItemLocked(handles[i]);
        errors[i] = items[i] ? S_OK : OPC_E_INVALIDHANDLE;
        if (!items[i]) all = false;
    }
    return all;
}

BOOL OPCGroupBase::IsItemOfGroup(OPCHANDLE hItem) {
    std::lock_guard guard(m_lock);
    return m_items.count(hItem) ? TRUE : FALSE;
}

// ---- IOPCItemMgt ----

HRESULT OPCGroupBase::AddItems(DWORD dwCount, OPCITEMDEF* pItemArray, OPCITEMRESULT** ppAddResults,
                               HRESULT** ppErrors) {
    // The out pointers are nulled before the first failure return, so a client that frees them
    // after an error finds null and not leftover values.
    if (ppErrors) *ppErrors = nullptr;
    if (ppAddResults) *ppAddResults = nullptr;
    if (m_bDeleted) return E_FAIL;
    if (!pItemArray || !ppAddResults || !ppErrors) return E_POINTER;
    *ppAddResults = opc::TaskAlloc<OPCITEMRESULT>(dwCount);
    *ppErrors = opc::TaskAlloc<HRESULT>(dwCount);
    if (!*ppAddResults || !*ppErrors) {
        opc::TaskFree(ppAddResults);
        opc::TaskFree(ppErrors);
        return E_OUTOFMEMORY;
    }
    {
        // A scope of its own, since AddItemsCore takes the group lock itself.
        std::lock_guard guard(m_lock);
        m_items.Reserve(dwCount);
    }
    const HRESULT hr = AddItemsCore(dwCount, pItemArray, *ppAddResults, *ppErrors, false);
    {
        // Whatever the core added (a server's own core as well) is hooked to its channel item.
        std::lock_guard guard(m_lock);
        // Goes by the handles in the results, not by what the core did inside, so a core that a
        // server supplies needs no hooking code. Handles are looked up again because the lock was
        // free in between and an item may already be gone.
        for (DWORD i = 0; i < dwCount; ++i)
            if (SUCCEEDED((*ppErrors)[i]) && (*ppAddResults)[i].hServer)
                if (COPCItemPtr item = FindItemLocked((*ppAddResults)[i].hServer))
                    AdoptLocked(item);
    }
    // S_FALSE is a success code: the arrays then go to the client, which needs the per-item
    // errors. Only a failure of the whole call frees them.
    if (FAILED(hr)) {
        opc::TaskFree(ppAddResults);
        opc::TaskFree(ppErrors);
    }
    return hr;
}

HRESULT OPCGroupBase::ValidateItems(DWORD dwCount, OPCITEMDEF* pItemArray, BOOL,
                                    OPCITEMRESULT** ppValidationResults, HRESULT** ppErrors) {
    if (ppErrors) *ppErrors = nullptr;
    if (ppValidationResults) *ppValidationResults = nullptr;
    if (m_bDeleted) return E_FAIL;
    if (!pItemArray || !ppValidationResults || !ppErrors) return E_POINTER;
    *ppValidationResults = opc::TaskAlloc<OPCITEMRESULT>(dwCount);
    *ppErrors = opc::TaskAlloc<HRESULT>(dwCount);
    if (!*ppValidationResults || !*ppErrors) {
        opc::TaskFree(ppValidationResults);
        opc::TaskFree(ppErrors);
        return E_OUTOFMEMORY;
    }
    // The last argument stops the core after decoding, so no channel item is created and the group
    // stays unchanged.
    const HRESULT hr = AddItemsCore(dwCount, pItemArray, *ppValidationResults, *ppErrors, true);
    if (FAILED(hr)) {
        opc::TaskFree(ppValidationResults);
        opc::TaskFree(ppErrors);
    }
    return hr;
}

// Finds the channel of an id, locks it and decodes the address. The id is lowered in the caller's
// own buffer, so the later steps see the same lower-case text. The channel stays locked on return,
// on failure too; AddItemsCore unlocks it.
HRESULT OPCGroupBase::DecodeNewItemLocked(CProtocolMasterApp* app, OPCITEMDEF& def, BOOL cut,
                                          CChannel** locked, DecodedItem* out) {
    LowerInPlace(def.szItemID);
    LONG index = -1;
    CChannel* channel =
        app && def.szItemID ? app->GetChannelByName(def.szItemID, &index, cut) : nullptr;
    // The index is checked before use because it addresses the locked array, which has kSlotCount
    // places.
    if (!channel || index < 0 || index >= CAppChannels::kSlotCount) return OPC_E_UNKNOWNITEMID;
    // Each channel is locked once per call: items in slots 3, 3 and 5 take two locks, and the
    // second item finds its channel already held.
    if (!locked[index]) {
        channel->Lock();
        locked[index] = channel;
    }
    out->channel = channel;
    out->slot = index;
    const HRESULT error =
        channel->DecodeItem(def.szItemID, &out->deviceType, &out->address, &out->source, TRUE);
    // VT_EMPTY accepts whatever type the address has. Any other request must match it exactly:
    // VT_R8 on a VT_I4 source gives OPC_E_BADTYPE, as no conversion is tried here.
    if (SUCCEEDED(error) && def.vtRequestedDataType != VT_EMPTY &&
        def.vtRequestedDataType != out->source.vt)
        return OPC_E_BADTYPE;
    return error;
}

// Finds the shared channel item of an id or makes and registers a new one. On success *dev carries
// one reference that the caller must release; on failure it is null.
HRESULT OPCGroupBase::AcquireChannelItem(DecodedItem& item, const std::string& id,
                                         const WCHAR* wideId, OPCHANDLE hClient, CDevDef** dev) {
    *dev = nullptr;
    CChannel* channel = item.channel;
    // A channel item being forgotten is not found: a new one takes its id. Adders hold the
    // channel lock, so no other can register the id meanwhile.
    if ((*dev = channel->AcquireItem(id.c_str()))) return S_OK;
    DWORD handle = 0;
    CDevDef* fresh = new (std::nothrow) CDevDef;
    if (!fresh) return E_OUTOFMEMORY;
    if (!fresh->Init(wideId, hClient, channel, item.deviceType, item.address, &item.source)) {
        delete fresh;
        return OPC_E_UNKNOWNITEMID;
    }
    if (const LONG reg = channel->RegisterItem(id.c_str(), handle, fresh); reg != 0) {
        // Deleted directly only while nobody has counted a reference on it; otherwise its holders
        // decide its end.
        if (fresh->GetRefCount() == 0) delete fresh;
        return reg;
    }
    fresh->AddRef();
    *dev = fresh;
    return S_OK;
}

// Builds the group's item on dev and enters it in the map under a new handle. The caller keeps its
// own reference on dev. A result record is written only once the item exists.
HRESULT OPCGroupBase::AddItemLocked(CDevDef* dev, const OPCITEMDEF& def, OPCITEMRESULT& result) {
    // Handle 0 means that none is free; it ends in the same E_OUTOFMEMORY as a failed allocation.
    const OPCHANDLE hServer = AllocateHandle(m_hLastItem, m_items);
    COPCItemPtr item = hServer ? CreateItem(dev) : nullptr;
    if (!item) return E_OUTOFMEMORY;
    item->m_bActive = def.bActive ? TRUE : FALSE;
    item->m_hClient = def.hClient;
    item->m_vtRequested =
        def.vtRequestedDataType != VT_EMPTY ? def.vtRequestedDataType : dev->GetVarType();
    // Goes together with m_bActive: whoever later clears the flag, or the destructor if it is
    // still set, makes the matching SetActive(FALSE).
    if (item->m_bActive) dev->SetActive(TRUE);
    CItemState state;
    dev->GetState(state);
    VariantCopy(&item->m_vValue, &state.vValue);
    item->m_wQuality = state.wQuality;
    item->m_ftTimeStamp = state.ftUpdate;
    // An item whose channel item already has a usable value starts as changed; with bad quality
    // there is nothing to report yet.
    item->m_bChanged = state.wQuality != OPC_QUALITY_BAD;
    result.hServer = hServer;
    result.vtCanonicalDataType = dev->GetVarType();
    result.wReserved = 0;
    result.dwAccessRights = static_cast<DWORD>(dev->GetItemDef().GetAccessRights());
    result.dwBlobSize = 0;
    result.pBlob = nullptr;
    m_items.emplace(hServer, std::move(item));
    return S_OK;
}

// The group lock is held for the whole call and the channel locks are taken inside it, in the
// same order as the active-state core, so that two item calls on one group never wait for
// each other.
HRESULT OPCGroupBase::AddItemsCore(DWORD count, OPCITEMDEF* defs, OPCITEMRESULT* results,
                                   HRESULT* errors, bool validateOnly) {
    const bool trace = opc::DebugLevel() >= 2;
    if (trace) opc::DebugLine("Add Items Entry\n");
    CProtocolMasterApp* app = GetProtocolMasterApp();
    CChannel* locked[CAppChannels::kSlotCount] = {};
    HRESULT result = S_OK;
    {
        std::lock_guard guard(m_lock);
        for (DWORD i = 0; i < count; ++i) {
            OPCITEMDEF& def = defs[i];
            HRESULT& error = errors[i];
            error = OPC_E_UNKNOWNITEMID;
            DecodedItem decoded;
            error = DecodeNewItemLocked(app, def, FALSE, locked, &decoded);
            if (SUCCEEDED(error) && !validateOnly) {
                const std::string id = hv::FromUtf16(def.szItemID);
                CDevDef* dev = nullptr;  // with a reference of this call's own
                error = AcquireChannelItem(decoded, id, def.szItemID, def.hClient, &dev);
                if (dev) {
                    error = AddItemLocked(dev, def, results[i]);
                    // The new OPC item holds its own reference by now. If adding it failed, this
                    // gives back the one AcquireChannelItem handed over.
                    dev->Release();
                }
            }
            // One bad item does not stop the others: with three items and the second unknown, the
            // first and third are added and the call returns S_FALSE.
            if (FAILED(error)) result = S_FALSE;
        }
    }
    // The channels stay locked until the whole list is done, so an id named twice in one call
    // finds the channel item its first mention registered.
    for (CChannel* channel : locked)
        if (channel) channel->Unlock();
    if (trace) opc::DebugLine("Add Items Exit\n");
    return result;
}

HRESULT OPCGroupBase::RemoveItems(DWORD dwCount, OPCHANDLE* phServer, HRESULT** ppErrors) {
    if (ppErrors) *ppErrors = nullptr;
    if (m_bDeleted) return E_FAIL;
    if (!phServer || !ppErrors) return E_POINTER;
    *ppErrors = opc::TaskAlloc<HRESULT>(dwCount);
    if (!*ppErrors) return E_OUTOFMEMORY;
    return RemoveItemsCore(dwCount, phServer, *ppErrors);
}

// A handle listed twice succeeds the first time and gives OPC_E_INVALIDHANDLE the second, as the
// item has left the map by then.
HRESULT OPCGroupBase::RemoveItemsCore(DWORD count, const OPCHANDLE* handles, HRESULT* errors) {
    const bool trace = opc::DebugLevel() >= 2;
    if (trace) opc::DebugLine("Remove Items Entry\n");
    HRESULT result = S_OK;
    // Freed after the lock, whatever the group's state: each lets go of its channel item
    // (a request that still names one keeps it until it is answered, a delivery under way
    // until it ends).
    std::vector<COPCItemPtr> removed;
    {
        std::lock_guard guard(m_lock);
        for (DWORD i = 0; i < count; ++i) {
            auto it = m_items.find(handles[i]);
            if (it == m_items.end()) {
                errors[i] = OPC_E_INVALIDHANDLE;
                result = S_FALSE;
                continue;
            }
            errors[i] = S_OK;
            // The reference is moved out before the erase, which would otherwise drop the map's
            // reference and could delete the item while it is still needed below.
            COPCItemPtr item = std::move(it->second);
            m_items.erase(it);
            if (item->m_bActive) {
                if (CDevDef* dev = item->GetChannelItem()) dev->SetActive(FALSE);
                // Cleared so that the destructor does not deactivate the channel item a second
                // time.
                item->m_bActive = FALSE;
            }
            item->m_bRemoved = true;
            // Must come before DropRemoved: once the notices have ended, nothing can queue the
            // item again after its entry is dropped.
            item->StopListening();
            removed.push_back(std::move(item));
        }
        m_items.Compact();
        if (!removed.empty()) {
            PrunePendingLocked();
            m_changes.DropRemoved();
            RetireLocked(removed);
        }
    }
    removed.clear();
    if (trace) opc::DebugLine("Remove Items Exit\n");
    return result;
}

HRESULT OPCGroupBase::SetActiveState(DWORD dwCount, OPCHANDLE* phServer, BOOL bActive,
                                     HRESULT** ppErrors) {
    if (ppErrors) *ppErrors = nullptr;
    if (m_bDeleted) return E_FAIL;
    if (!phServer || !ppErrors) return E_POINTER;
    *ppErrors = opc::TaskAlloc<HRESULT>(dwCount);
    if (!*ppErrors) return E_OUTOFMEMORY;
    const HRESULT hr = SetActiveCore(dwCount, phServer, bActive, *ppErrors);
    // Runs after SetActiveCore has released the group and channel locks. Items with an error are
    // passed over, and handles are looked up afresh.
    if (bActive) {
        // An item activated again shows what it had when it was deactivated: the next pass
        // takes over the live state.
        std::lock_guard guard(m_lock);
        for (DWORD i = 0; i < dwCount; ++i)
            if ((*ppErrors)[i] == S_OK)
                if (COPCItemPtr item = FindItemLocked(phServer[i])) item->QueueCheck();
    }
    return hr;
}

HRESULT OPCGroupBase::SetActiveCore(DWORD count, const OPCHANDLE* handles, BOOL active,
                                    HRESULT* errors) {
    // Reduced to 0 or 1 because it is compared with a bool: an active value of 5 would otherwise
    // differ from an item already active and activate its channel item twice.
    const BOOL flag = active ? TRUE : FALSE;
    CProtocolMasterApp* app = GetProtocolMasterApp();
    HRESULT result = S_OK;
    std::lock_guard guard(m_lock);
    if (app) app->LockAllChannels();
    for (DWORD i = 0; i < count; ++i) {
        COPCItemPtr item = FindItemLocked(handles[i]);
        if (!item) {
            errors[i] = OPC_E_INVALIDHANDLE;
            result = S_FALSE;
            continue;
        }
        errors[i] = S_OK;
        // Set even when the item was inactive already, whereas the channel item hears only of real
        // changes, so its activations and deactivations from this item stay paired.
        if (!flag) item->m_wQuality = OPC_QUALITY_OUT_OF_SERVICE;
        if (item->m_bActive != flag) {
            item->m_bActive = flag;
            if (CDevDef* dev = item->GetChannelItem()) dev->SetActive(flag);
        }
    }
    if (app) app->UnlockAllChannels();
    return result;
}

HRESULT OPCGroupBase::SetClientHandles(DWORD dwCount, OPCHANDLE* phServer, OPCHANDLE* phClient,
                                       HRESULT** ppErrors) {
    if (ppErrors) *ppErrors = nullptr;
    if (m_bDeleted) return E_FAIL;
    if (!phServer || !phClient || !ppErrors) return E_POINTER;
    *ppErrors = opc::TaskAlloc<HRESULT>(dwCount);
    if (!*ppErrors) return E_OUTOFMEMORY;
    HRESULT result = S_OK;
    std::lock_guard guard(m_lock);
    for (DWORD i = 0; i < dwCount; ++i) {
        COPCItemPtr item = FindItemLocked(phServer[i]);
        (*ppErrors)[i] = item ? S_OK : OPC_E_INVALIDHANDLE;
        if (item)
            item->m_hClient = phClient[i];
        else
            result = S_FALSE;
    }
    return result;
}

HRESULT OPCGroupBase::SetDatatypes(DWORD dwCount, OPCHANDLE* phServer, VARTYPE* pRequestedDatatypes,
                                   HRESULT** ppErrors) {
    if (ppErrors) *ppErrors = nullptr;
    if (m_bDeleted) return E_FAIL;
    if (!phServer || !pRequestedDatatypes || !ppErrors) return E_POINTER;
    *ppErrors = opc::TaskAlloc<HRESULT>(dwCount);
    if (!*ppErrors) return E_OUTOFMEMORY;
    HRESULT result = S_OK;
    std::lock_guard guard(m_lock);
    for (DWORD i = 0; i < dwCount; ++i) {
        COPCItemPtr item = FindItemLocked(phServer[i]);
        (*ppErrors)[i] = item ? S_OK : OPC_E_INVALIDHANDLE;
        if (!item) {
            result = S_FALSE;
            continue;
        }
        // VT_EMPTY is stored as VT_R8, so this call never leaves an item without a definite
        // requested type.
        item->m_vtRequested =
            pRequestedDatatypes[i] == VT_EMPTY ? VARTYPE(VT_R8) : pRequestedDatatypes[i];
    }
    return result;
}

HRESULT OPCGroupBase::CreateEnumerator(REFIID riid, LPUNKNOWN* ppUnk) {
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    if (m_bDeleted) return E_FAIL;
    // Position 0 lies before the first item, as no handle is 0. QueryInterface takes the client's
    // reference; the local pointer drops its own on return, so an interface that is not supported
    // also ends the enumerator.
    ComPtr<CEnumItemAttributes> e = hv::com::MakeObject<CEnumItemAttributes>(this, 0);
    if (!e) return E_OUTOFMEMORY;
    return e->QueryInterface(riid, reinterpret_cast<void**>(ppUnk));
}

// ---- the enumerator ----

CEnumItemAttributes::CEnumItemAttributes(OPCGroupBase* group, OPCHANDLE after)
    : m_pGroup(group), m_hAfter(after) {
    m_pGroup->AddRef();
}

CEnumItemAttributes::~CEnumItemAttributes() {
    m_pGroup->Release();
}

// Accepts a null array. Each record is reset after its parts are freed, so a second call on the
// same records frees nothing twice.
void ClearItemAttributes(OPCITEMATTRIBUTES* records, DWORD count) {
    for (DWORD i = 0; records && i < count; ++i) {
        CoTaskMemFree(records[i].szAccessPath);
        CoTaskMemFree(records[i].szItemID);
        CoTaskMemFree(records[i].pBlob);
        VariantClear(&records[i].vEUInfo);
        records[i] = OPCITEMATTRIBUTES{};
    }
}

HRESULT CEnumItemAttributes::Next(ULONG celt, OPCITEMATTRIBUTES** ppItemArray,
                                  ULONG* pceltFetched) {
    if (pceltFetched) *pceltFetched = 0;
    if (!ppItemArray) return E_INVALIDARG;
    *ppItemArray = opc::TaskAlloc<OPCITEMATTRIBUTES>(celt);
    if (!*ppItemArray) return E_OUTOFMEMORY;
    OPCITEMATTRIBUTES* out = *ppItemArray;
    ULONG n = 0;
    bool memory = true;
    {
        std::lock_guard guard(m_pGroup->m_lock);
        // Looks for the first handle above the position, not for the position itself. Standing
        // after 5 among 3, 5 and 9 it goes on with 9, even if 5 has been removed meanwhile.
        auto it = m_pGroup->m_items.upper_bound(m_hAfter);
        for (; n < celt && it != m_pGroup->m_items.end(); ++it, ++n) {
            const COPCItem& item = *it->second;
            OPCITEMATTRIBUTES& a = out[n];
            CDevDef* dev = item.GetChannelItem();
            a.szAccessPath = opc::TaskString(std::u16string_view());
            a.szItemID = opc::TaskString(dev ? std::u16string_view(dev->GetItemIdWide())
                                             : std::u16string_view());
            // A failed string is only noted, so the loop still completes every record and the
            // cleanup below can treat the first n alike.
            if (!a.szAccessPath || !a.szItemID) memory = false;
            a.bActive = item.m_bActive;
            a.hClient = item.m_hClient;
            a.hServer = it->first;
            a.dwAccessRights = dev ? static_cast<DWORD>(dev->GetItemDef().GetAccessRights()) : 0;
            a.dwBlobSize = 0;
            a.pBlob = nullptr;
            a.vtRequestedDataType = item.m_vtRequested;
            a.vtCanonicalDataType = dev ? dev->GetVarType() : VARTYPE(VT_EMPTY);
            a.dwEUType = OPC_NOENUM;
            VariantInit(&a.vEUInfo);
            m_hAfter = it->first;
        }
    }
    if (!memory) {
        ClearItemAttributes(out, n);
        opc::TaskFree(ppItemArray);
        return E_OUTOFMEMORY;
    }
    if (pceltFetched) *pceltFetched = n;
    // S_FALSE marks the end: asked for 10 with 4 left, it returns 4 records and S_FALSE, and the
    // count tells the client how many are valid.
    return n == celt ? S_OK : S_FALSE;
}

// When the items run out, the position stays on the last one passed, so an item added later under
// a higher handle is still found.
HRESULT CEnumItemAttributes::Skip(ULONG celt) {
    std::lock_guard guard(m_pGroup->m_lock);
    auto it = m_pGroup->m_items.upper_bound(m_hAfter);
    ULONG n = 0;
    for (; n < celt && it != m_pGroup->m_items.end(); ++it, ++n) m_hAfter = it->first;
    return n == celt ? S_OK : S_FALSE;
}

HRESULT CEnumItemAttributes::Reset() {
    std::lock_guard guard(m_pGroup->m_lock);
    m_hAfter = 0;
    return S_OK;
}

HRESULT CEnumItemAttributes::Clone(IEnumOPCItemAttributes** ppEnumItemAttributes) {
    if (!ppEnumItemAttributes) return E_POINTER;
    *ppEnumItemAttributes = nullptr;
    // Copied under the lock, as Next on another thread may be moving it. From then on the clone
    // moves on its own and holds its own reference on the group.
    OPCHANDLE after;
    {
        std::lock_guard guard(m_pGroup->m_lock);
        after = m_hAfter;
    }
    ComPtr<CEnumItemAttributes> e = hv::com::MakeObject<CEnumItemAttributes>(m_pGroup, after);
    if (!e) return E_OUTOFMEMORY;
    *ppEnumItemAttributes = e.Detach();
    return S_OK;
}
