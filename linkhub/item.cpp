// The Item object: one register of a device inside a group, and its OPC item id.
#include <optional>
#include <span>
#include <string>

#include "linkhub/described_floats.h"
#include "linkhub/ini_reader.h"
#include "linkhub/late_binding.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/object_support.h"
#include "linkhub/objects.h"
#include "linkhub/server_lookup.h"
#include "linkhub/texts.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/win/codepage.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

class Item final : public com::DispatchObject<Item, IItem, ISupportErrorInfo> {
public:
    ~Item() override {
        // A detached item cannot reach its server; its server-side item goes with the group.
        if (registered_ && group_) Unregister();
    }

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == IID_IItem ? S_OK : S_FALSE;
    }

    HRESULT get_Active(LONG* v) override { return Out(v, active_ ? 1 : 0); }
    HRESULT put_Active(LONG v) override {
        active_ = v != 0;
        return S_OK;
    }
    HRESULT get_AccessPath(BSTR* v) override { return OutText(accessPath_, v); }
    HRESULT put_AccessPath(BSTR v) override {
        accessPath_ = TextOf(v);
        return S_OK;
    }
    HRESULT get_ClientHandle(LONG* v) override { return Out(v, clientHandle_); }
    HRESULT put_ClientHandle(LONG v) override {
        clientHandle_ = v;
        return S_OK;
    }
    HRESULT get_ServerHandle(LONG* v) override { return Out(v, serverHandle_); }
    HRESULT put_ServerHandle(LONG v) override {
        serverHandle_ = v;
        return S_OK;
    }
    HRESULT get_Tag(BSTR* v) override { return OutText(tag_, v); }
    HRESULT put_Tag(BSTR v) override {
        tag_ = TextOf(v);
        return tag_.empty() ? E_SM_OUT_OF_MEMORY : S_OK;
    }
    HRESULT get_Address1(BSTR* v) override { return OutText(address1_, v); }
    HRESULT put_Address1(BSTR v) override {
        address1_ = TextOf(v);
        return address1_.empty() ? E_SM_OUT_OF_MEMORY : S_OK;
    }
    HRESULT get_Type(LONG* v) override { return Out(v, holding_ ? 1 : 0); }
    HRESULT put_Type(LONG v) override {
        holding_ = v != 0;
        return S_OK;
    }
    HRESULT get_Registered(LONG* v) override { return Out(v, registered_ ? 1 : 0); }
    HRESULT put_Registered(LONG v) override {
        registered_ = v != 0;
        return S_OK;
    }
    HRESULT Attach(IGroup* pGroup) override {
        group_ = pGroup;
        return S_OK;
    }
    HRESULT Detach() override {
        group_ = nullptr;
        return S_OK;
    }

    HRESULT get_Address(BSTR* v) override {
        if (!v) return E_POINTER;
        *v = nullptr;
        std::string number;
        if (HRESULT hr = RegisterNumber(&number); FAILED(hr)) return hr;
        return OutText(ToUtf16(number), v);
    }
    HRESULT get_ID(BSTR* v) override {
        if (!v) return E_POINTER;
        *v = nullptr;
        std::u16string id;
        if (HRESULT hr = BuildId(&id); FAILED(hr)) return hr;
        return OutText(id, v);
    }
    HRESULT getIDByAddress(BSTR* v) override {
        if (!v) return E_POINTER;
        *v = nullptr;
        std::u16string id;
        if (HRESULT hr = Compose(address1_, &id); FAILED(hr)) return hr;
        return OutText(id, v);
    }

    HRESULT Register() override {
        if (registered_) return S_OK;
        const auto protocol = ReadText(group_, &IGroup::get_Protocol);
        ComPtr<IUnknown> server = ServerTable::Instance().LookupServer(protocol.value_or(u""));
        if (!protocol || !server) return E_SM_INVALID_PROTOCOL;
        std::u16string id;
        if (HRESULT hr = BuildId(&id); FAILED(hr)) return hr;
        OPCITEMDEF def{};
        def.szAccessPath = accessPath_.data();
        def.szItemID = id.data();
        def.bActive = active_ ? TRUE : FALSE;
        def.hClient = OPCHANDLE(clientHandle_);
        def.vtRequestedDataType = VT_EMPTY;
        ComPtr<IOPCServer> opc;
        ComPtr<IOPCItemMgt> mgt;
        if (HRESULT hr = ServerGroup(*protocol, &opc, &mgt); FAILED(hr)) return hr;
        OPCITEMRESULT* results = nullptr;
        HRESULT* errors = nullptr;
        const HRESULT hr = mgt->AddItems(1, &def, &results, &errors);
        const bool ok = SUCCEEDED(hr) && results && errors && errors[0] == S_OK;
        if (ok) {
            serverHandle_ = LONG(results[0].hServer);
            if (const auto floats = DescribedFloatsOf(group_))
                floats->NoteItemId(results[0].hServer, def.hClient, id,
                                   results[0].vtCanonicalDataType);
        }
        CoTaskMemFree(results);
        CoTaskMemFree(errors);
        if (!ok) return E_SM_SERVER_ADD_ITEM_FAILED;
        registered_ = true;
        return S_OK;
    }
    HRESULT Unregister() override {
        if (!registered_) return S_OK;
        const auto protocol = ReadText(group_, &IGroup::get_Protocol);
        if (!protocol || !ServerTable::Instance().LookupServer(*protocol))
            return E_SM_INVALID_PROTOCOL;
        ComPtr<IOPCServer> opc;
        ComPtr<IOPCItemMgt> mgt;
        if (HRESULT hr = ServerGroup(*protocol, &opc, &mgt); FAILED(hr)) return hr;
        OPCHANDLE h = OPCHANDLE(serverHandle_);
        HRESULT* errors = nullptr;
        const HRESULT hr = mgt->RemoveItems(1, &h, &errors);
        CoTaskMemFree(errors);
        if (FAILED(hr)) return E_SM_SERVER_REMOVE_ITEM_FAILED;
        registered_ = false;
        return S_OK;
    }

    static std::span<const com::Member<Item>> DispatchTable();

private:
    template <class T>
    static HRESULT Out(T* out, T value) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }

    HRESULT ServerGroup(const std::u16string& protocol, ComPtr<IOPCServer>* opc,
                        ComPtr<IOPCItemMgt>* mgt) const {
        const auto name = ReadText(group_, &IGroup::get_Name);
        if (HRESULT hr = FindOpcServer(protocol, opc); FAILED(hr)) return hr;
        if (!name) return E_SM_SERVER_GROUP_NOT_FOUND;
        return FindServerGroup(protocol, *name, opc, mgt);
    }

    HRESULT RegisterNumber(std::string* number) const {
        const std::u16string_view section = holding_ ? u"[HREG]" : u"[IREG]";
        std::u16string name, value;
        if (HRESULT hr = LoadedDeviceDescription().FindEntry(section, tag_, &name, &value);
            FAILED(hr))
            return hr;
        return DeviceIniReader::EntryField(value, 3, number);
    }
    HRESULT BuildId(std::u16string* id) const {
        std::string number;
        if (HRESULT hr = RegisterNumber(&number); FAILED(hr)) return hr;
        return Compose(ToUtf16(number), id);
    }
    HRESULT Compose(const std::u16string& reg, std::u16string* id) const {
        if (!group_) return E_SM_INTERNAL_ERROR;
        Bstr info;
        if (HRESULT hr = group_->get_DeviceInfo(info.Put()); FAILED(hr)) return hr;
        *id = std::u16string(info.View()) + (holding_ ? u".DB." : u".INP.") + reg;
        return S_OK;
    }

    // Free-threaded without a lock: used from the one thread that works on its group.
    bool holding_ = true;
    bool active_ = false;
    std::u16string accessPath_, tag_, address1_;
    LONG clientHandle_ = 0;
    LONG serverHandle_ = 0;
    bool registered_ = false;
    IGroup* group_ = nullptr;  // the group owns its items: no reference
};

namespace {

using I = Item;
const com::Member<I> kItemTable[] = {
    LB_PROP(I, Active, 0x1),
    LB_PROP(I, AccessPath, 0x2),
    LB_PROP(I, ClientHandle, 0x3),
    LB_PROP(I, ServerHandle, 0x4),
    LB_GET(I, ID, 0x5),
    LB_PROP(I, Tag, 0x6),
    LB_METHOD(I, Register, 0x7),
    LB_METHOD(I, Unregister, 0x8),
    LB_PROP(I, Type, 0x9),
    LB_METHOD(I, Attach, 0xa),
    LB_METHOD(I, Detach, 0xb),
    LB_GET(I, Address, 0xc),
    LB_PROP(I, Registered, 0xd),
    LB_METHOD(I, getIDByAddress, 0xe),
    LB_PROP(I, Address1, 0xf),
};

}  // namespace

std::span<const com::Member<Item>> Item::DispatchTable() {
    return kItemTable;
}

HRESULT CreateItem(IItem** out) {
    return MakeInto<Item>(out, E_SM_ITEM_CREATION_FAILED);
}

HRESULT GetItemClassObject(REFIID riid, void** ppv) {
    return com::GetClassFactory<Item>(riid, ppv);
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
