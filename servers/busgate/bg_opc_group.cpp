#include "servers/busgate/bg_opc_group.h"

#include <atomic>
#include <new>
#include <string>

#include "platform/win/codepage.h"
#include "platform/win/sync.h"
#include "servers/framework/app.h"
#include "servers/framework/channel.h"
#include "servers/framework/items.h"
#include "servers/framework/opc_util.h"

namespace {

std::atomic<DWORD> g_lastWriteId{0};

bool IsWatchdogStatus(LONG status) {
    return status == KVR_E_WATCHDOG_TIMEOUT || status == KVR_E_WATCHDOG_TIMEOUT_REPEATED;
}

// One reference on a channel item, given up however the scope ends.
struct DevRef {
    CDevDef* p = nullptr;
    ~DevRef() {
        if (p) p->Release();
    }
};

// The locks of the application's channels a write holds, in slot order; whatever is still
// held goes with the object, so a fault inside the write cannot leave a channel locked.
class ChannelLocks {
public:
    explicit ChannelLocks(CProtocolMasterApp* app) : app_(app) {}
    ~ChannelLocks() { UnlockAll(); }
    ChannelLocks(const ChannelLocks&) = delete;
    ChannelLocks& operator=(const ChannelLocks&) = delete;

    void LockAll() {
        if (!app_) return;
        for (LONG i = 0; i < CAppChannels::kSlotCount; ++i)
            if (CChannel* c = app_->GetChannels().GetAt(i); c && !held_[i]) {
                c->Lock();
                held_[i] = c;
            }
    }
    void Unlock(LONG slot) {
        if (CChannel* c = held_[slot]) {
            held_[slot] = nullptr;
            c->Unlock();
        }
    }
    void UnlockAll() {
        for (LONG i = 0; i < CAppChannels::kSlotCount; ++i) Unlock(i);
    }

private:
    CProtocolMasterApp* const app_;
    CChannel* held_[CAppChannels::kSlotCount] = {};
};

class ItemValueGuard {
public:
    ItemValueGuard() { EnterCriticalSection(&ItemValueLock()); }
    ~ItemValueGuard() { Release(); }
    void Release() {
        if (held_) LeaveCriticalSection(&ItemValueLock());
        held_ = false;
    }
    ItemValueGuard(const ItemValueGuard&) = delete;
    ItemValueGuard& operator=(const ItemValueGuard&) = delete;

private:
    bool held_ = true;
};

}  // namespace

std::string CBusgateGroup::SharedItemId(const std::string& id, LONG index, DWORD address) {
    size_t dots[3] = {};
    size_t from = 0;
    for (size_t& d : dots) {
        d = id.find('.', from);
        if (d == std::string::npos) return id;
        from = d + 1;
    }
    const std::string type = id.substr(dots[1] + 1, dots[2] - dots[1] - 1);
    return std::to_string(index + 1) + "." + std::to_string(address) + "." + type + "." +
           id.substr(dots[2] + 1);
}

DWORD CBusgateGroup::NextWriteId() {
    DWORD cur = g_lastWriteId.load();
    for (;;) {
        const DWORD next = cur + 1 >= kWriteIdLimit ? 1 : cur + 1;
        if (g_lastWriteId.compare_exchange_weak(cur, next)) return next;
    }
}

CBusgateGroup::~CBusgateGroup() = default;

COPCItemPtr CBusgateGroup::CreateItem(CDevDef* channelItem) {
    return COPCItemPtr(new (std::nothrow) CBusgateItem(channelItem));
}

// ---- adding and activating items ----

HRESULT CBusgateGroup::AddOneLocked(CProtocolMasterApp* app, OPCITEMDEF& def, OPCITEMRESULT& result,
                                    CChannel** locked, bool validateOnly) {
    DecodedItem decoded;
    const HRESULT error = DecodeNewItemLocked(app, def, TRUE, locked, &decoded);
    if (FAILED(error) || validateOnly) return error;

    // Every spelling of one register shares one channel item, so that each of them is fed.
    const std::string id = SharedItemId(hv::FromUtf16(def.szItemID), decoded.slot, decoded.address);
    const std::u16string wideId = hv::ToUtf16(id);
    DevRef dev;  // this call's own reference
    const HRESULT found = AcquireChannelItem(decoded, id, wideId.c_str(), def.hClient, &dev.p);
    if (!dev.p) return found;
    return AddItemLocked(dev.p, def, result);
}

HRESULT CBusgateGroup::AddItemsCore(DWORD count, OPCITEMDEF* defs, OPCITEMRESULT* results,
                                    HRESULT* errors, bool validateOnly) {
    const bool trace = opc::DebugLevel() >= 2;
    if (trace) opc::DebugLine("Add Items Entry\n");
    CProtocolMasterApp* app = GetProtocolMasterApp();
    CChannel* locked[CAppChannels::kSlotCount] = {};
    HRESULT result = S_OK;
    {
        std::lock_guard guard(m_lock);
        for (DWORD i = 0; i < count; ++i) {
            try {
                errors[i] = OPC_E_UNKNOWNITEMID;
                errors[i] = AddOneLocked(app, defs[i], results[i], locked, validateOnly);
            } catch (...) {
                // The items before this one stay added.
                result = BG_E_SERVERFAULT;
                break;
            }
            if (FAILED(errors[i])) result = S_FALSE;
        }
    }
    for (CChannel* channel : locked)
        if (channel) channel->Unlock();
    if (result == BG_E_SERVERFAULT) opc::ErrorLine("OPCGroupBase::AddItems, exception caught.");
    if (trace) opc::DebugLine("Add Items Exit\n");
    return result;
}

HRESULT CBusgateGroup::SetActiveCore(DWORD count, const OPCHANDLE* handles, BOOL active,
                                     HRESULT* errors) {
    const BOOL flag = active ? TRUE : FALSE;
    HRESULT result = S_OK;
    std::lock_guard guard(m_lock);
    ChannelLocks channels(GetProtocolMasterApp());
    try {
        channels.LockAll();
        for (DWORD i = 0; i < count; ++i) {
            COPCItemPtr item = FindItemLocked(handles[i]);
            if (!item) {
                errors[i] = OPC_E_INVALIDHANDLE;
                result = S_FALSE;
                continue;
            }
            errors[i] = S_OK;
            if (!flag) item->m_wQuality = OPC_QUALITY_OUT_OF_SERVICE;
            if (item->m_bActive != flag) {
                if (CDevDef* dev = item->GetChannelItem()) dev->SetActive(flag);
                item->m_bActive = flag;
            }
        }
    } catch (...) {
        opc::ErrorLine("OPCGroupBase::SetActiveState, exception caught.");
        return BG_E_SERVERFAULT;
    }
    return result;
}

// ---- writes ----

// The global item lock, then every channel's lock while the write is handed out: an item
// whose earlier write is still pending gets its turn. Both are given up before the channels
// wait for their devices.
HRESULT CBusgateGroup::DoWrite(DWORD count, std::vector<COPCItemPtr>& items, VARIANT* values,
                               HRESULT* errors) {
    const LONG level = opc::DebugLevel();
    if (level > 1) opc::DebugLine("OPCGroup::DoWrite, Write Items Entry");
    CProtocolMasterApp* app = GetProtocolMasterApp();
    const LONG maxBusyTries = app ? app->GetMaxTimeForBusyItem() : 20;
    ItemValueGuard itemLock;
    ChannelLocks locks(app);
    try {
        locks.LockAll();
        const DWORD writeId = NextWriteId();
        WriteResultHold held(writeId);
        std::vector<WriteEntry> lists[CAppChannels::kSlotCount];
        CChannel* channels[CAppChannels::kSlotCount] = {};
        std::vector<WriteEntry> repeats;  // later positions of an item already on a list

        for (DWORD i = 0; i < count; ++i) {
            if (errors[i] != S_OK) continue;
            CDevDef* dev = nullptr;
            LONG slot = -1;
            errors[i] = WriteTarget(items[i], values[i], &dev, &slot);
            if (errors[i] != S_OK) continue;
            CChannel* channel = dev->GetChannel();
            held.Add(dev);
            HRESULT w = dev->SetWriteRequest(writeId, values[i], true);
            if (w == KVR_E_WRITE_PENDING && dev->GetWriteToken() == writeId) {
                // Named twice in this call: the later value is the one written, once.
                dev->ClearWriteToken(writeId);
                w = dev->SetWriteRequest(writeId, values[i], true);
                if (SUCCEEDED(w)) dev->Release();  // the item keeps the first one's reference
                errors[i] = w;
                if (SUCCEEDED(w)) repeats.push_back(WriteEntry{dev, i});
                continue;
            }
            for (LONG tries = 0; w == KVR_E_WRITE_PENDING && tries < maxBusyTries; ++tries) {
                if (IsWatchdogStatus(channel->GetChannelStatus())) break;
                if (level > 1)
                    opc::DebugLine(
                        "OPCGroup::DoWrite, hResult == KVR_E_ITEM_BUSY_IN_ASYNC_WRITING");
                locks.UnlockAll();
                Sleep(kBusyItemRetryMs);
                locks.LockAll();
                w = dev->SetWriteRequest(writeId, values[i], true);
            }
            if (FAILED(w)) {
                errors[i] = w;
                continue;
            }
            channels[slot] = channel;
            lists[slot].push_back(WriteEntry{dev, i});
        }

        // The locks go before the device waits: a slow write must not cost the poll threads
        // their passes (their values wait for the channel lock) nor hold up the groups'
        // updates. The items stay held by their pending writes.
        locks.UnlockAll();
        itemLock.Release();
        for (LONG slot = 0; slot < CAppChannels::kSlotCount; ++slot) {
            std::vector<WriteEntry>& list = lists[slot];
            if (list.empty()) continue;
            const HRESULT hr =
                channels[slot]->WriteDevice(static_cast<WORD>(list.size()), list.data(), writeId);
            if (IsWatchdogStatus(hr) && level > 0)
                opc::DebugLine(
                    "OPCGroup::DoWrite, WriteDevice returns error "
                    "KVR_E_PROTOCOL_SERVER_FAILED_HEARTBEAT_TIMEOUT.");
            // Also in the watchdog state: the channel ended those writes as failed, and the
            // client is told so.
            for (const WriteEntry& e : list) errors[e.dwPosition] = e.pItem->GetWriteResult();
        }
        for (const WriteEntry& e : repeats) errors[e.dwPosition] = e.pItem->GetWriteResult();
    } catch (...) {
        opc::ErrorLine("OPCGroup::DoWrite, exception caught.");
        return BG_E_SERVERFAULT;  // the channel locks go with `locks`, the item lock after
    }
    if (level > 1) opc::DebugLine("OPCGroup::DoWrite, Write Items Exit\n");
    for (DWORD i = 0; i < count; ++i)
        if (FAILED(errors[i])) return S_FALSE;
    return S_OK;
}
