// The collections: the application's device list, a device's groups and a group's items,
// counted from 1.
#include <span>
#include <vector>

#include "linkhub/ini_reader.h"
#include "linkhub/late_binding.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/object_support.h"
#include "linkhub/objects.h"
#include "linkhub/texts.h"
#include "platform/com/dispatch.h"
#include "platform/com/enumerator.h"
#include "platform/com/object.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

// The members all three collections share. No lock: linkhub's client calls them one call
// at a time.
template <class Derived, class I, class Collection>
class CollectionBase : public com::DispatchObject<Derived, Collection, ISupportErrorInfo> {
public:
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        // S_FALSE is itself a success code, so a caller has to compare with S_OK; testing with
        // SUCCEEDED would read both answers as yes.
        return riid == Collection::iid() ? S_OK : S_FALSE;
    }
    // Duplicates are accepted and become separate entries. Null is refused here, so the loops
    // below can call through an entry without checking it.
    HRESULT Add(I* p) override {
        if (!p) return E_POINTER;
        entries_.emplace_back(p);
        return S_OK;
    }
    // Positions count from 1. A position outside the list is ignored and still answers S_OK, and
    // the second argument is never written, so the caller learns nothing about what was removed.
    HRESULT Remove(LONG n, I**) override {
        if (n >= 1 && size_t(n) <= entries_.size()) {
            // The entry's reference moves into a local that outlives the erase. The object's final
            // release, and whatever its destructor calls, therefore happens when the list is
            // already consistent again.
            ComPtr<I> gone = std::move(entries_[size_t(n - 1)]);
            entries_.erase(entries_.begin() + (n - 1));
        }
        return S_OK;
    }
    // Removes the first entry that is the same object as p, even when p is a different interface
    // pointer to it. A duplicate further on stays, and an object that is not listed still gives
    // S_OK.
    HRESULT Remove2(I* p) override {
        ComPtr<IUnknown> id = Identity(p);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (Identity(it->Get()) == id) {
                ComPtr<I> gone = std::move(*it);
                // The erase invalidates the iterator, so the loop has to end here.
                entries_.erase(it);
                break;
            }
        }
        return S_OK;
    }
    HRESULT get_Count(LONG* v) override {
        if (!v) return E_POINTER;
        *v = LONG(entries_.size());
        return S_OK;
    }
    // The result is cleared first, so a failing call leaves null behind. On success the caller
    // receives its own reference and must release it.
    HRESULT get_Item(LONG n, I** v) override {
        if (!v) return E_POINTER;
        *v = nullptr;
        // Position 1, 0 and negative numbers all lead to the first entry, while 2 leads to index
        // 1. Only a position past the end fails, which includes every position in an empty list.
        const size_t k = n <= 1 ? 0 : size_t(n - 1);
        if (k >= entries_.size()) return E_FAIL;
        *v = entries_[k].Get();
        (*v)->AddRef();
        return S_OK;
    }
    // The enumerator is given its own vector of the entries as they stand now, so a later Add or
    // Remove does not change an enumeration already under way.
    HRESULT get__NewEnum(IUnknown** v) override {
        if (!v) return E_POINTER;
        std::vector<Variant> items;
        for (const ComPtr<I>& d : entries_) items.emplace_back(static_cast<IDispatch*>(d.Get()));
        IEnumVARIANT* e = nullptr;
        // On failure this returns before the caller's pointer is touched.
        if (HRESULT hr = com::EnumVariant::Create(std::move(items), &e); FAILED(hr)) return hr;
        *v = e;
        return S_OK;
    }

protected:
    // The object's identity pointer, or null when p is null. Entries are never null, so Remove2
    // with a null argument finds no match.
    static ComPtr<IUnknown> Identity(IUnknown* p) {
        ComPtr<IUnknown> id;
        if (p) p->QueryInterface(IID_IUnknown, id.PutVoid());
        return id;
    }
    // The first entry for which pred holds, with a reference; nothing when none does.
    template <class Pred>
    bool First(I** out, Pred pred) {
        *out = nullptr;
        for (const ComPtr<I>& d : entries_) {
            if (pred(d.Get())) {
                *out = d.Get();
                // The reference is taken for the caller, who releases it. RemoveItemByTag relies
                // on this to keep the item alive while it leaves the list.
                d->AddRef();
                return true;
            }
        }
        return false;
    }

    std::vector<ComPtr<I>> entries_;
};

// Matches an entry whose text property `get` reads exactly `text`.
template <class Get>
auto TextIs(BSTR text, Get get) {
    // The wanted text is converted once and kept in the closure, so the search does not convert it
    // again per entry, and the closure does not depend on the caller's BSTR.
    return [wanted = TextOf(text), get](auto* entry) {
        // An entry whose property cannot be read counts as no match, and the search goes on to the
        // next one.
        auto t = ReadText(entry, get);
        return t && *t == wanted;
    };
}

// Both lookups answer S_OK with a null device when nothing matches, so callers must test the
// pointer and not the result code.
class DeviceCollection final : public CollectionBase<DeviceCollection, IDevice, IDeviceCollection> {
public:
    HRESULT GetDeviceByID(BSTR szDeviceID, IDevice** ppDevice) override {
        if (!ppDevice) return E_POINTER;
        First(ppDevice, TextIs(szDeviceID, &IDevice::get_ID));
        return S_OK;
    }
    HRESULT GetDeviceByUnitID(LONG lUnitID, IDevice** ppIDevice) override {
        if (!ppIDevice) return E_POINTER;
        First(ppIDevice, [&](IDevice* d) {
            LONG unit = 0;
            // A device that fails to give its unit id is passed over, so the initial 0 cannot pass
            // for a match when 0 is asked for.
            return SUCCEEDED(d->get_UnitID(&unit)) && unit == lUnitID;
        });
        return S_OK;
    }
    static std::span<const com::Member<DeviceCollection>> DispatchTable();
};

// The two lookups report a miss differently: GetGroupByHandle gives S_OK and a null group,
// GetGroupByName gives E_SM_GROUP_NOT_FOUND.
class GroupCollection final : public CollectionBase<GroupCollection, IGroup, IGroupCollection> {
public:
    HRESULT GetGroupByHandle(LONG lGroupHandle, IGroup** ppGroup) override {
        if (!ppGroup) return E_POINTER;
        First(ppGroup, [&](IGroup* g) {
            LONG h = 0;
            return SUCCEEDED(g->get_ClientHandle(&h)) && h == lGroupHandle;
        });
        return S_OK;
    }
    HRESULT GetGroupByName(BSTR szName, IGroup** ppGroup) override {
        if (!ppGroup) return E_POINTER;
        return First(ppGroup, TextIs(szName, &IGroup::get_Name)) ? S_OK : E_SM_GROUP_NOT_FOUND;
    }
    static std::span<const com::Member<GroupCollection>> DispatchTable();
};

// Matches an item's tag without regard to letter case.
inline auto TagIs(BSTR tag) {
    // Both texts are folded the same way before the comparison; folding only one side would make
    // mixed-case tags miss.
    return [wanted = UpperAscii(TextOf(tag))](IItem* i) {
        auto t = ReadText(i, &IItem::get_Tag);
        return t && UpperAscii(*t) == wanted;
    };
}

// IDs are compared exactly and tags without case. A miss by ID is S_OK with a null item, a miss by
// tag is E_SM_NO_ITEM_FOUND.
class ItemCollection final : public CollectionBase<ItemCollection, IItem, IItemCollection> {
public:
    HRESULT GetItemByID(BSTR ItemID, IItem** ppItem) override {
        if (!ppItem) return E_POINTER;
        First(ppItem, TextIs(ItemID, &IItem::get_ID));
        return S_OK;
    }
    HRESULT RemoveItemByTag(BSTR szItemTag) override {
        ComPtr<IItem> item;
        // Removal goes by identity through Remove2, so of several items sharing a tag only the
        // first is removed per call. No match is not an error.
        if (First(item.Put(), TagIs(szItemTag))) Remove2(item.Get());
        return S_OK;
    }
    HRESULT GetItemByTag(BSTR szItemTag, IItem** ppItem) override {
        if (!ppItem) return E_POINTER;
        return First(ppItem, TagIs(szItemTag)) ? S_OK : E_SM_NO_ITEM_FOUND;
    }
    static std::span<const com::Member<ItemCollection>> DispatchTable();
};

namespace {

// Automation clients ask for an enumerator either as a property or as a method, so the _NewEnum
// entries accept both kinds of call.
constexpr WORD kGetOrCall = DISPATCH_PROPERTYGET | DISPATCH_METHOD;

using C = DeviceCollection;
// Late-bound callers use these numbers, so they must not be renumbered. They differ between the
// tables: Remove2 is 5 here, 4 for groups and 3 for items. DISPID_VALUE makes Item the default
// member, and DISPID_NEWENUM is what a For Each loop asks for.
const com::Member<C> kDeviceTable[] = {
    LB_METHOD(C, Add, 0x1),
    LB_METHOD(C, Remove, 0x2),
    LB_METHOD(C, GetDeviceByID, 0x3),
    LB_METHOD(C, GetDeviceByUnitID, 0x4),
    LB_METHOD(C, Remove2, 0x5),
    LB_GET(C, Count, 0x60020005),
    LB_GET(C, Item, DISPID_VALUE),
    {"_NewEnum", DISPID_NEWENUM, kGetOrCall, &lb::CallProperty<C, &C::get__NewEnum, nullptr>},
};

using G = GroupCollection;
const com::Member<G> kGroupTable[] = {
    LB_METHOD(G, Add, 0x1),
    LB_METHOD(G, Remove, 0x2),
    LB_METHOD(G, GetGroupByHandle, 0x3),
    LB_METHOD(G, Remove2, 0x4),
    LB_METHOD(G, GetGroupByName, 0x5),
    LB_GET(G, Count, 0x60020005),
    LB_GET(G, Item, DISPID_VALUE),
    {"_NewEnum", DISPID_NEWENUM, kGetOrCall, &lb::CallProperty<G, &G::get__NewEnum, nullptr>},
};

using I = ItemCollection;
// Count is 0x60020006 here but 0x60020005 in the other two tables, so a row cannot be copied
// across unchanged.
const com::Member<I> kItemTable[] = {
    LB_METHOD(I, Add, 0x1),
    LB_METHOD(I, Remove, 0x2),
    LB_METHOD(I, Remove2, 0x3),
    LB_METHOD(I, GetItemByID, 0x4),
    LB_METHOD(I, RemoveItemByTag, 0x5),
    LB_METHOD(I, GetItemByTag, 0x6),
    LB_GET(I, Count, 0x60020006),
    LB_GET(I, Item, DISPID_VALUE),
    {"_NewEnum", DISPID_NEWENUM, kGetOrCall, &lb::CallProperty<I, &I::get__NewEnum, nullptr>},
};

}  // namespace

std::span<const com::Member<DeviceCollection>> DeviceCollection::DispatchTable() {
    return kDeviceTable;
}
std::span<const com::Member<GroupCollection>> GroupCollection::DispatchTable() {
    return kGroupTable;
}
std::span<const com::Member<ItemCollection>> ItemCollection::DispatchTable() {
    return kItemTable;
}

HRESULT CreateDeviceCollection(IDeviceCollection** out) {
    return MakeInto<DeviceCollection>(out, E_SM_DEVICECOLLECTION_CREATION_FAILED);
}
HRESULT CreateGroupCollection(IGroupCollection** out) {
    return MakeInto<GroupCollection>(out, E_SM_GROUPCOLLECTION_CREATION_FAILED);
}
HRESULT CreateItemCollection(IItemCollection** out) {
    return MakeInto<ItemCollection>(out, E_SM_ITEMCOLLECTION_CREATION_FAILED);
}

HRESULT GetDeviceCollectionClassObject(REFIID riid, void** ppv) {
    return com::GetClassFactory<DeviceCollection>(riid, ppv);
}
HRESULT GetGroupCollectionClassObject(REFIID riid, void** ppv) {
    return com::GetClassFactory<GroupCollection>(riid, ppv);
}
HRESULT GetItemCollectionClassObject(REFIID riid, void** ppv) {
    return com::GetClassFactory<ItemCollection>(riid, ppv);
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
