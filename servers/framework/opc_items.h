// The server side of an OPC item: COPCItem (one per item per group) and CLoopgateItem, which
// links it to the one shared channel item (CDevDef) that the channel polls; the item
// enumerator of a group; and the 32-bit handles that name groups and items to clients.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/object.h"
#include "platform/opcda/opcda.h"
#include "platform/win/types.h"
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

// The items of one group whose channel items changed since the group's last pass, so that a
// pass looks at those alone. A leaf lock: the channel items fill it under their value locks.
// It holds no references: an item is in it only while it is in its group, which takes it out
// (StopListening, then DropRemoved) before it lets go of the item.
class CItemChangeQueue {
public:
    void Push(COPCItem* item);
    // Everything queued so far, in the order queued; the queue is empty afterwards.
    void TakeAll(std::vector<COPCItem*>& out);
    // Forgets the entries of items taken out of their group.
    void DropRemoved();
    // An event set by every push from now on (none: nullptr); the group's first report waits
    // on it, so that it goes out as soon as its items have their values.
    void WakeOnPush(HANDLE event);

private:
    std::mutex m_lock;  // guards m_items and m_wake
    std::vector<COPCItem*> m_items;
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
    // Queues the item for a look at its channel item (at most once until the look).
    void QueueCheck();
    void OnChannelItemChanged() override { QueueCheck(); }

    // Kept per item per group, by the thousand: the fields are ordered by size so that none
    // pads another.
    VARIANT m_vValue;
    FILETIME m_ftTimeStamp{};

private:
    // Set once by Listen under the group lock before the channel item knows the listener: the
    // channel item listened to is GetChannelItem(), which a class that lets go of it tells
    // with StopListening first.
    CItemChangeQueue* m_pQueue = nullptr;

public:
    OPCHANDLE m_hClient = 0;
    // Rises with every change, so that a delivery clears only the changes it carried.
    DWORD m_nChangeSeq = 0;
    OPCHANDLE m_hServer = 0;
    VARTYPE m_vtRequested = VT_EMPTY;
    WORD m_wQuality = 0;
    bool m_bActive = false;
    bool m_bChanged = true;
    // In the group's list of items to deliver.
    bool m_bPending = false;
    // Taken out of its group; a request that still names it answers it as gone.
    std::atomic<bool> m_bRemoved{false};
    // In the change queue and not yet looked at; cleared by the pass before it looks.
    std::atomic<bool> m_bQueued{false};
};

using COPCItemPtr = std::shared_ptr<COPCItem>;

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
