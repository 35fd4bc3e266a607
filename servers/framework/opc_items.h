// The server side of an OPC item: COPCItem (one per item per group) and CLoopgateItem, which
// links it to the one shared channel item (CDevDef) that the channel polls; the item
// enumerator of a group; and the 32-bit handles that name groups and items to clients.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/object.h"
#include "platform/opcda/opcda.h"
#include "platform/win/types.h"
#include "servers/framework/handle_map.h"
#include "servers/framework/items.h"

// Hidden like the com bases the classes stand on.
#pragma GCC visibility push(hidden)

class OPCGroupBase;

// The next free 32-bit handle of a map keyed by handle: never 0, and a handle given up is not
// given out again until the counter wraps, so a stale handle from a client finds nothing
// instead of another object. 0 when every handle is taken. The map's owner holds its lock.
template <class Map>
OPCHANDLE AllocateHandle(OPCHANDLE& last, const Map& map) {
    if (map.size() >= 0xFFFFFFFEu) return 0;
    do {
        if (++last == 0) ++last;
    } while (map.count(last));
    return last;
}

class COPCItem;

// The changes of one group's channel items since the group's last pass, each item once with
// the state of its last notice, so that a pass looks at those alone and reads no channel
// item. The channel items fill it under their value locks; the group takes it under its own
// lock, one taker at a time. It holds no references: an item is in it only while it is in its
// group, which takes it out (StopListening, then DropRemoved) before it lets go of the item.
//
// Two buffers: the channel threads fill one, under the queue's lock (a leaf lock, among
// themselves); a pass takes that one whole by switching them to the other, without the lock.
// The switch and a push meet as in Dekker's algorithm: a pusher stores which buffer it is in,
// then reads which one is filled; the taker stores the switch, then reads where a pusher is
// (all seq_cst). So either the pusher sees the switch and goes to the other buffer, or the
// taker sees the pusher and waits for its push (release) to end.
class CItemChangeQueue {
public:
    struct Change {
        COPCItem* item;
        VARIANT value;
        FILETIME updated;
        WORD quality;
    };

    CItemChangeQueue() = default;
    ~CItemChangeQueue();
    CItemChangeQueue(const CItemChangeQueue&) = delete;
    CItemChangeQueue& operator=(const CItemChangeQueue&) = delete;

    // The item's new state: queued, or over the state it is queued with.
    void Push(COPCItem* item, const VARIANT& value, WORD quality, const FILETIME& updated);
    // Everything queued so far, in the order first queued; later pushes go to the other
    // buffer. The changes are the caller's until Done: it may take a value (leaving an empty
    // one) and frees what it leaves with Clear, each change once.
    std::span<Change> Take() {
        const uint32_t b = m_filling.load(std::memory_order_relaxed);
        m_filling.store(b ^ 1);
        if (m_pushing.load() == b + 1) WaitForPush(b);
        return m_buffers[b].items;
    }
    // The taken changes were dealt with, their values taken or cleared.
    void Done() {
        // The buffer taken is the one not filled now.
        Buffer& buf = m_buffers[m_filling.load(std::memory_order_relaxed) ^ 1];
        if (buf.items.capacity() > kKeptBuffer || buf.lastLarge)
            Shrink(buf);
        else
            buf.items.clear();
    }
    static void Clear(Change& c) {
        // Most values are numbers, which hold nothing to free.
        if (!IsPlainScalar(c.value.vt)) VariantClear(&c.value);
    }
    // Forgets the entries of items taken out of their group (under the taker's lock).
    void DropRemoved();
    // An event set by every push from now on (none: nullptr); the group's first report waits
    // on it, so that it goes out as soon as its items have their values.
    void WakeOnPush(HANDLE event);

private:
    static constexpr size_t kKeptBuffer = 256;  // entries
    // An item's m_nQueueSlot: the buffer in the top bit, the place plus one below it.
    static constexpr uint32_t kBufferBit = 0x80000000u;
    struct Buffer {
        std::vector<Change> items;
        bool lastLarge = false;  // the last take held more than kKeptBuffer
    };
    // The change the item's slot names in buf, when it is the item's (a slot left over from an
    // earlier filling of the buffer names another or none).
    Change* QueuedIn(Buffer& buf, uint32_t b, const COPCItem* item) const;
    // Until the push into buffer b under way has ended.
    void WaitForPush(uint32_t b) const;
    // Done for a buffer that holds or held many: a burst (the first values of every item)
    // does not keep its room for good; takes that stay large (many changes at every rate)
    // keep theirs.
    static void Shrink(Buffer& buf);

    // Guards, among the pushers, the buffer being filled, m_wake and every queued item's
    // m_nQueueSlot (which only pushers and DropRemoved touch).
    std::mutex m_lock;
    Buffer m_buffers[2];
    // The buffer the pushers fill: switched by the taker alone.
    std::atomic<uint32_t> m_filling{0};
    // The buffer a push is in plus one, 0 between pushes.
    std::atomic<uint32_t> m_pushing{0};
    HANDLE m_wake = nullptr;
};

// Every field is guarded by the lock of the group that holds the item unless it says otherwise.
class COPCItem : public CDevDefListener {
public:
    COPCItem();
    virtual ~COPCItem();
    COPCItem(const COPCItem&) = delete;
    COPCItem& operator=(const COPCItem&) = delete;

    // The channel item behind this OPC item; none for an item of no channel.
    virtual CDevDef* GetChannelItem() const { return nullptr; }

    // From now on every change of the channel item queues this item in queue; it is queued
    // once now as well, so that nothing before the call is missed. Once per item.
    void Listen(CItemChangeQueue* queue);
    // Ends the notices (a notice under way is over when it returns); the group calls it when
    // it takes the item out, a class that lets go of the channel item before that.
    void StopListening();
    // Queues the item with its channel item's state as it stands, for the next pass.
    void QueueCheck();
    void OnChannelItemChanged(const VARIANT& value, WORD quality,
                              const FILETIME& updated) override {
        if (m_pQueue) m_pQueue->Push(this, value, quality, updated);
    }

    // Kept per item per group, by the thousand: the fields are ordered by size so that none
    // pads another.
    VARIANT m_vValue;
    FILETIME m_ftTimeStamp{};

private:
    friend class CItemChangeQueue;
    // Set once by Listen under the group lock before the channel item knows the listener: the
    // channel item listened to is GetChannelItem(), which a class that lets go of it tells
    // with StopListening first.
    CItemChangeQueue* m_pQueue = nullptr;
    // The item's place in its change queue (see the queue; the queue's lock), 0 when never
    // queued.
    uint32_t m_nQueueSlot = 0;

public:
    OPCHANDLE m_hClient = 0;
    // Rises with every change, so that a delivery clears only the changes it carried.
    DWORD m_nChangeSeq = 0;

private:
    friend class COPCItemPtr;
    // The references of the COPCItemPtrs on the item (in place of a shared block an item).
    std::atomic<uint32_t> m_nRefs{0};

public:
    VARTYPE m_vtRequested = VT_EMPTY;
    WORD m_wQuality = 0;
    bool m_bActive = false;
    bool m_bChanged = true;
    // In the group's list of items to deliver.
    bool m_bPending = false;
    // Taken out of its group; a request that still names it answers it as gone.
    std::atomic<bool> m_bRemoved{false};
};

// A reference on an item, as a shared pointer is, counted in the item itself. The last one
// deletes the item.
class COPCItemPtr {
public:
    COPCItemPtr() = default;
    COPCItemPtr(std::nullptr_t) {}
    // The first or a further reference on a new item (null: none).
    explicit COPCItemPtr(COPCItem* item) : m_p(item) {
        if (m_p) m_p->m_nRefs.fetch_add(1, std::memory_order_relaxed);
    }
    COPCItemPtr(const COPCItemPtr& o) : COPCItemPtr(o.m_p) {}
    COPCItemPtr(COPCItemPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    COPCItemPtr& operator=(COPCItemPtr o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~COPCItemPtr() { reset(); }

    void reset() noexcept {
        if (COPCItem* p = std::exchange(m_p, nullptr);
            p && p->m_nRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete p;
    }
    COPCItem* get() const { return m_p; }
    COPCItem* operator->() const { return m_p; }
    COPCItem& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const COPCItemPtr& o) const { return m_p == o.m_p; }
    bool operator==(std::nullptr_t) const { return m_p == nullptr; }

private:
    COPCItem* m_p = nullptr;
};

// The items of a group by server handle, in handle order (the group's lock guards it).
using COPCItemMap = hv::HandleMap<OPCHANDLE, COPCItemPtr>;

// An OPC item on a channel item. It holds one reference on the channel item from
// construction; the destructor first deactivates the channel item when the OPC item is active.
class CLoopgateItem : public COPCItem {
public:
    explicit CLoopgateItem(CDevDef* channelItem);
    ~CLoopgateItem() override;
    CDevDef* GetChannelItem() const override { return m_pDevDef; }

private:
    CDevDef* const m_pDevDef;
};
// Its pointer fills the item's tail: one allocation size class smaller (64-bit).
static_assert(sizeof(void*) != 8 || sizeof(CLoopgateItem) <= 72);

// IEnumOPCItemAttributes over one group. It holds a reference on its group, so the group
// stays alive while an enumerator on it exists; it remembers the handle it stands after, so
// items that come and go meanwhile do not upset it.
class CEnumItemAttributes final
    : public hv::com::Object<CEnumItemAttributes, IEnumOPCItemAttributes> {
public:
    CEnumItemAttributes(OPCGroupBase* group, OPCHANDLE after);
    ~CEnumItemAttributes() override;

    HRESULT Next(ULONG celt, OPCITEMATTRIBUTES** ppItemArray, ULONG* pceltFetched) override;
    HRESULT Skip(ULONG celt) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumOPCItemAttributes** ppEnumItemAttributes) override;

private:
    OPCGroupBase* const m_pGroup;  // one reference
    OPCHANDLE m_hAfter;            // guarded by the group lock; 0 before the first item
};

// Frees what the records of an OPCITEMATTRIBUTES array hold (not the array).
void ClearItemAttributes(OPCITEMATTRIBUTES* records, DWORD count);

#pragma GCC visibility pop
