// The Group object: the mirror of one OPC group at a device's server, its items, its data
// callbacks and the reads and writes through it.
#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "linkhub/cfg_file.h"
#include "linkhub/described_floats.h"
#include "linkhub/ini_reader.h"
#include "linkhub/late_binding.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/object_support.h"
#include "linkhub/objects.h"
#include "linkhub/over_signal.h"
#include "linkhub/server_lookup.h"
#include "linkhub/texts.h"
#include "linkhub/upload_check.h"
#include "linkhub/value_conv.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/opcda/opcda.h"
#include "platform/win/codepage.h"
#include "platform/win/sync.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

namespace {

// How often one pass of a synchronous read reads again while a quality is uncertain.
constexpr int kSyncReadRetries = 10;
// How long ReadValues waits for the first data change.
constexpr std::chrono::milliseconds kReadValuesWait{30000};

// The elements of a one-dimensional VARIANT array (or a VARIANT holding one), in order.
HRESULT ValuesOf(const VARIANT& in, std::vector<Variant>* out) {
    // Whatever makes the conversion fail, the callers see the one code E_INVALIDARG. The element
    // count is left to them to compare with the item count.
    return FAILED(SafeArray::Variants(SafeArray::Of(in), out)) ? E_INVALIDARG : S_OK;
}

}  // namespace

// The properties live in this object and reach the server when Register passes them to AddGroup.
// After that no server interface is kept: each call looks the server up by the device's protocol,
// and most look the group up by name_ as well. Values travel as arrays in the order of items_, so
// element k belongs to items_[k]. Without an online device, SyncRead answers from the
// configuration file, while the advising and asynchronous calls return their own offline codes.
class Group final : public com::DispatchObject<Group, IGroup, ISupportErrorInfo> {
public:
    ~Group() override {
        // The group leaves the server while device_ can still name the protocol. A successful
        // Unregister also resets the registered mark of each item before the items are taken apart
        // below.
        Unregister();
        while (!items_.empty()) {
            // The local reference keeps the item alive through Unregister, Detach and the erase,
            // even if the collection held the last one.
            ComPtr<IItem> item = items_.front();
            item->Unregister();
            item->Detach();
            items_.erase(items_.begin());
        }
    }

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == IID_IGroup ? S_OK : S_FALSE;
    }

    // ---- properties ----
    HRESULT get_Name(BSTR* v) override {
        return OutText(name_.empty() ? std::nullopt : std::optional(name_), v);
    }
    // The name is stored before it is tested, so an empty text clears the name and also returns
    // the error. FindServerGroup looks the group up by this name, so it has to stay as it was at
    // Register for as long as the group is at the server.
    HRESULT put_Name(BSTR v) override {
        name_ = TextOf(v);
        return name_.empty() ? E_SM_OUT_OF_MEMORY : S_OK;
    }
    HRESULT get_Active(LONG* v) override { return Out(v, active_); }
    // Any nonzero value is kept as 1, so a caller's VARIANT_TRUE (-1) reads back as 1. Like the
    // setters that follow, this changes the field alone: a group already at the server keeps what
    // AddGroup was given until it is registered again.
    HRESULT put_Active(LONG v) override { return Set(&active_, v != 0 ? 1 : 0); }
    HRESULT get_UpdateRate(LONG* v) override { return Out(v, updateRate_); }
    HRESULT put_UpdateRate(LONG v) override { return Set(&updateRate_, v); }
    HRESULT get_TimeBias(LONG* v) override { return Out(v, timeBias_); }
    HRESULT put_TimeBias(LONG v) override { return Set(&timeBias_, v); }
    HRESULT get_PercentDeadBand(FLOAT* v) override { return Out(v, deadBand_); }
    HRESULT put_PercentDeadBand(FLOAT v) override { return Set(&deadBand_, v); }
    HRESULT get_ClientHandle(LONG* v) override { return Out(v, clientHandle_); }
    HRESULT put_ClientHandle(LONG v) override { return Set(&clientHandle_, v); }
    HRESULT get_LCID(LONG* v) override { return Out(v, lcid_); }
    HRESULT put_LCID(LONG v) override { return Set(&lcid_, v); }
    // Register overwrites this with the rate the server granted, which may differ from the
    // requested updateRate_.
    HRESULT get_RevisedUpdateRate(LONG* v) override { return Out(v, revisedRate_); }
    HRESULT put_RevisedUpdateRate(LONG v) override { return Set(&revisedRate_, v); }
    HRESULT get_ServerHandle(LONG* v) override { return Out(v, serverHandle_); }
    HRESULT put_ServerHandle(LONG v) override { return Set(&serverHandle_, v); }
    HRESULT get_TransactionID(LONG* v) override { return Out(v, transactionId_); }
    HRESULT put_TransactionID(LONG v) override { return Set(&transactionId_, v); }
    HRESULT get_CancelID(LONG* v) override { return Out(v, cancelId_); }
    HRESULT put_CancelID(LONG v) override { return Set(&cancelId_, v); }

    // Joins the channel and the ID with a dot: channel "COM1" and ID "5" give "COM1.5". If either
    // cannot be read, that error is returned and the output stays null.
    HRESULT get_DeviceInfo(BSTR* v) override {
        if (!v) return E_POINTER;
        *v = nullptr;
        if (!device_) return E_SM_OUT_OF_MEMORY;
        Bstr channel, id;
        if (HRESULT hr = device_->get_Channel(channel.Put()); FAILED(hr)) return hr;
        if (HRESULT hr = device_->get_ID(id.Put()); FAILED(hr)) return hr;
        return OutText(std::u16string(channel.View()) + u"." + std::u16string(id.View()), v);
    }
    // A group without a device is no error here or in get_Online: they answer null and 0 with
    // S_OK. get_DeviceInfo and get_IniFilename fail in the same state.
    HRESULT get_Protocol(BSTR* v) override {
        if (!v) return E_POINTER;
        *v = nullptr;
        if (!device_) return S_OK;
        return device_->get_Protocol(v);
    }
    HRESULT get_Online(LONG* v) override {
        if (!v) return E_POINTER;
        *v = 0;
        return device_ ? device_->get_Online(v) : S_OK;
    }
    HRESULT get_IniFilename(BSTR* v) override {
        if (!v) return E_POINTER;
        *v = nullptr;
        return device_ ? device_->get_IniFilename(v) : E_SM_OUT_OF_MEMORY;
    }
    // The caller receives a counted reference although the group holds none itself. Without a
    // device the result is S_OK with a null pointer, so the pointer has to be tested too.
    HRESULT get_Device(IDevice** v) override {
        if (!v) return E_POINTER;
        *v = device_;
        if (device_) device_->AddRef();
        return S_OK;
    }
    // No reference is taken, so Detach has to run before the device is destroyed; otherwise
    // device_ would dangle.
    HRESULT Attach(IDevice* pDevice) override {
        device_ = pDevice;
        return S_OK;
    }
    HRESULT Detach() override {
        device_ = nullptr;
        return S_OK;
    }

    // ---- registration ----
    HRESULT Register() override {
        // S_OK does not prove that the group is at the server: an offline group, or one without a
        // device, also returns it with nothing done.
        if (registered_ || !Online()) return S_OK;
        ComPtr<IOPCServer> server;
        if (HRESULT hr = FindOpcServer(Protocol(), &server); FAILED(hr)) return hr;
        OPCHANDLE handle = 0;
        DWORD revised = 0;
        ComPtr<IUnknown> unk;
        const HRESULT added = server->AddGroup(
            name_.c_str(), active_, DWORD(updateRate_), OPCHANDLE(clientHandle_), &timeBias_,
            &deadBand_, DWORD(lcid_), &handle, &revised, IID_IOPCItemMgt, unk.Put());
        // A lost server keeps its own code, so that a caller can tell it from a server that
        // answered and refused the group.
        if (ServerGone(added)) return added;
        if (FAILED(added)) return E_SM_SERVER_ADD_GROUP_FAILED;
        // The interface is released at once. Later calls fetch it again through FindServerGroup,
        // so the mirror holds no server object between calls.
        unk = nullptr;
        serverHandle_ = LONG(handle);
        revisedRate_ = LONG(revised);
        for (size_t k = 0; k < items_.size(); ++k) {
            // Indexing afresh and holding a reference keep this loop valid even if an item's
            // Register should change items_.
            ComPtr<IItem> item = items_[k];
            if (HRESULT hr = item->Register(); FAILED(hr)) return hr;
        }
        // Set last, so the flag means that the group and the items it held were all accepted. It
        // guards both Register and Unregister.
        registered_ = true;
        return S_OK;
    }
    HRESULT Unregister() override {
        if (!registered_) return S_OK;
        ComPtr<IOPCServer> server;
        if (HRESULT hr = FindOpcServer(Protocol(), &server); FAILED(hr)) return hr;
        // TRUE asks the server to remove the group even while references to it are outstanding.
        const HRESULT removed = server->RemoveGroup(OPCHANDLE(serverHandle_), TRUE);
        if (ServerGone(removed)) return removed;
        if (FAILED(removed)) return E_SM_SERVER_REMOVE_GROUP_FAILED;
        // Reached after a successful removal only. On the failures above the flag stays set, so a
        // later Unregister tries again.
        registered_ = false;
        // The server-side items went with the server-side group: a later Register must add
        // them again instead of taking them for present.
        for (const ComPtr<IItem>& item : items_) item->put_Registered(0);
        // The table is keyed by server handles, which ended with the group; a new group could be
        // given the same numbers for other items. It is emptied in place, not replaced, because
        // sinks already advised share this same object.
        floats_->Clear();
        return S_OK;
    }

    // ---- items ----
    HRESULT AddItem(IItem* pItem) override {
        // The item is registered before it joins the collection, so an item the server refuses is
        // not kept and the item's own error is returned. Offline it is kept without registration,
        // and a later Register adds it.
        if (!pItem) return E_POINTER;
        pItem->Attach(this);
        if (Online())
            if (HRESULT hr = pItem->Register(); FAILED(hr)) return hr;
        items_.emplace_back(pItem);
        return S_OK;
    }
    HRESULT AddItem2(LONG bRegType, BSTR szItemTag, LONG lClientHandle) override {
        ComPtr<IItem> item;
        if (HRESULT hr = NewItem(bRegType, lClientHandle, &item); FAILED(hr)) return hr;
        item->put_Tag(szItemTag);
        return AddItem(item.Get());
    }
    // Unlike AddItem2, this leaves the server alone even when online. Many items can be collected
    // this way and then sent in a single AddItems call by RegisterItems.
    HRESULT AddItem3(LONG bRegType, BSTR szItemTag, LONG lClientHandle) override {
        ComPtr<IItem> item;
        if (HRESULT hr = NewItem(bRegType, lClientHandle, &item); FAILED(hr)) return hr;
        item->put_Tag(szItemTag);
        return Keep(item);
    }
    // The item gets an address instead of a tag, so RegisterItemsByAddress is the matching call:
    // it asks each item for its ID by address.
    HRESULT AddItemByAddress(LONG bRegType, BSTR szItemAddress, LONG lClientHandle) override {
        ComPtr<IItem> item;
        if (HRESULT hr = NewItem(bRegType, lClientHandle, &item); FAILED(hr)) return hr;
        item->put_Address1(szItemAddress);
        return Keep(item);
    }
    HRESULT RegisterItems() override { return RegisterAll(&IItem::get_ID); }
    HRESULT RegisterItemsByAddress() override { return RegisterAll(&IItem::getIDByAddress); }

    HRESULT get_ItemCount(LONG* v) override { return Out(v, LONG(items_.size())); }
    HRESULT GetItemByIndex(LONG lIndex, IItem** ppItem) override {
        if (!ppItem) return E_POINTER;
        *ppItem = nullptr;
        // The collection's rule: any index of 1 or less is the first item.
        const size_t k = lIndex <= 1 ? 0 : size_t(lIndex - 1);
        // With three items, indexes 0 and 1 give the first, 3 gives the third and 4 fails. In an
        // empty group even index 1 fails.
        if (k >= items_.size()) return E_FAIL;
        *ppItem = items_[k].Get();
        (*ppItem)->AddRef();
        return S_OK;
    }
    HRESULT RemoveItem(IItem* pItem) override {
        if (!pItem) return E_POINTER;
        // Drop may release the collection's reference. This one keeps the item valid until the
        // method returns, whatever the caller holds.
        ComPtr<IItem> keep(pItem);
        pItem->Unregister();
        pItem->Detach();
        Drop(pItem);
        return S_OK;
    }
    HRESULT RemoveItemByTag(BSTR szItemTag) override {
        ComPtr<IItem> item = FindByTag(TextOf(szItemTag));
        if (!item) return E_SM_NO_ITEM_FOUND;
        if (HRESULT hr = item->Unregister(); FAILED(hr)) {
            item->Detach();
            return hr;
        }
        item->Detach();
        Drop(item.Get());
        return S_OK;
    }
    // The group has to be found at the server first; if it is not, the collection stays as it was.
    // The handles are then gathered while the collection is emptied, and one RemoveItems call
    // covers them all. A refusal by the server is therefore reported when the collection is
    // already empty.
    HRESULT RemoveAllItems() override {
        ComPtr<IOPCServer> server;
        ComPtr<IOPCItemMgt> mgt;
        if (HRESULT hr = FindServerGroup(Protocol(), name_, &server, &mgt); FAILED(hr)) return hr;
        std::vector<OPCHANDLE> handles;
        while (!items_.empty()) {
            ComPtr<IItem> item = items_.front();
            LONG h = 0;
            item->get_ServerHandle(&h);
            handles.push_back(OPCHANDLE(h));
            items_.erase(items_.begin());
        }
        if (handles.empty()) return S_OK;
        HRESULT* errors = nullptr;
        const HRESULT hr = mgt->RemoveItems(DWORD(handles.size()), handles.data(), &errors);
        CoTaskMemFree(errors);
        return FAILED(hr) ? E_SM_SERVER_REMOVE_ITEM_FAILED : S_OK;
    }
    HRESULT RemoveAllItemsFromCollection() override {
        // The swap empties items_ before the first reference is released, so an item that ends
        // here cannot be met in a half-cleared collection. The server is not told.
        std::vector<ComPtr<IItem>> gone;
        gone.swap(items_);
        return S_OK;
    }

    // ---- data callbacks ----
    HRESULT AdviseGroup(IUnknown* pSink) override {
        if (!Online()) return E_SM_OFFLINE_REFRESH_NOT_SUPPORTED;
        if (!pSink) return E_SM_SINK_OBJECT_FAILED;
        ComPtr<IOPCItemMgt> mgt;
        ComPtr<IOPCAsyncIO2> async;
        if (HRESULT hr = Async(&mgt, &async); FAILED(hr)) return hr;
        DWORD cookie = 0;
        if (FAILED(AdviseAt(mgt.Get(), pSink, &cookie))) return E_SM_INTERNAL_ERROR;
        // Kept for UnAdviseGroup, which ends the connection by this number. The field holds the
        // latest AdviseGroup connection.
        cookie_ = cookie;
        // Callbacks are enabled after the sink is connected, so the first notification already has
        // a receiver.
        return FAILED(async->SetEnable(TRUE)) ? E_SM_INTERNAL_ERROR : S_OK;
    }
    HRESULT UnAdviseGroup(IUnknown* pSink) override {
        if (!Online()) return E_SM_OFFLINE_UNADVISE_NOT_SUPPORTED;
        if (!pSink) return E_SM_SINK_OBJECT_FAILED;
        ComPtr<IOPCItemMgt> mgt;
        ComPtr<IOPCAsyncIO2> async;
        if (HRESULT hr = Async(&mgt, &async); FAILED(hr)) return hr;
        ComPtr<IConnectionPoint> point;
        // The connection is identified by cookie_, not by pSink, which needs only to be non-null.
        // A connection point that cannot be found is passed over, and the callbacks are still
        // switched off below.
        if (SUCCEEDED(Point(mgt.Get(), &point))) point->Unadvise(cookie_);
        return FAILED(async->SetEnable(FALSE)) ? E_SM_INTERNAL_ERROR : S_OK;
    }
    HRESULT SetCallBack(LONG bEnable) override {
        ComPtr<IOPCItemMgt> mgt;
        ComPtr<IOPCAsyncIO2> async;
        if (HRESULT hr = Async(&mgt, &async); FAILED(hr)) return hr;
        async->SetEnable(bEnable != 0);
        return S_OK;
    }
    HRESULT GetCallbackStatus(INT* bEnable) override {
        if (!bEnable) return E_POINTER;
        ComPtr<IOPCItemMgt> mgt;
        ComPtr<IOPCAsyncIO2> async;
        if (HRESULT hr = Async(&mgt, &async); FAILED(hr)) return hr;
        BOOL on = FALSE;
        const HRESULT hr = async->GetEnable(&on);
        *bEnable = on;
        return hr;
    }
    HRESULT GetErrorString(LONG lErrorNo, BSTR* szError) override {
        if (!szError) return E_POINTER;
        *szError = nullptr;
        ComPtr<IOPCServer> server;
        const HRESULT found = FindOpcServer(Protocol(), &server);
        // A protocol that no server is known for is not treated as a failure: the caller gets S_OK
        // and a null text. A server that has no text for the code gives an empty string instead,
        // so the two can be told apart.
        if (found == E_SM_INVALID_PROTOCOL) return S_OK;
        if (FAILED(found)) return found;
        LPWSTR text = nullptr;
        if (FAILED(server->GetErrorString(HRESULT(lErrorNo), 0, &text))) {
            CoTaskMemFree(text);
            return E_SM_GET_ERROR_STRING_FAILED;
        }
        *szError = SysAllocString(text ? text : u"");
        // The server allocates the text with the COM task allocator, and the caller has to free
        // it. Freeing null is harmless, so no test is needed.
        CoTaskMemFree(text);
        return *szError ? S_OK : E_SM_OUT_OF_MEMORY;
    }

    // ---- reads and writes ----
    HRESULT SyncRead(LONG bDevice, SAFEARRAY** ppValues) override;
    HRESULT SyncWrite(VARIANT paValues, SAFEARRAY** psaErrors) override;
    HRESULT AsyncRead(IUnknown* pSink, LONG lTransactionID, LONG* lCancelID) override;
    HRESULT AsyncWrite(IUnknown* pSink, LONG lTransactionID, VARIANT pItemValues,
                       LONG* lCancelID) override;
    HRESULT Refresh(LONG bSource, IUnknown* pSink, LONG lTransactionID, LONG* pCancelID) override;
    HRESULT ReadValues(SAFEARRAY** ppValues) override;

    // ---- the group's values in the configuration file ----
    HRESULT Upload(BSTR szCfgFile, SAFEARRAY** ppValues) override;
    // Goes to the entries that the offline read prefers, since that read lays [NEW] over
    // [UPLOADED]. SaveUploadedValues takes the same path with the other setter.
    HRESULT SaveToCfgFile(VARIANT paValues) override {
        return SaveValues(paValues, &CCfgFile::SetNew);
    }
    HRESULT SaveUploadedValues(VARIANT paValues) override {
        return SaveValues(paValues, &CCfgFile::SetUploaded);
    }

    static std::span<const com::Member<Group>> DispatchTable();

private:
    template <class T>
    static HRESULT Out(T* out, T value) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
    template <class T>
    static HRESULT Set(T* field, T value) {
        *field = value;
        return S_OK;
    }

    // Asked of the device at each call and not cached, so the answer can change between two calls.
    // No device, or a device that fails to answer, counts as offline.
    bool Online() const {
        LONG on = 0;
        return device_ && SUCCEEDED(device_->get_Online(&on)) && on != 0;
    }
    HRESULT CfgPath(std::string* path) const {
        if (!device_) return E_SM_DEVICE_NOT_FOUND;
        Bstr p;
        if (HRESULT hr = device_->get_CfgFilePath(p.Put()); FAILED(hr)) return hr;
        *path = FromUtf16(p.View());
        return S_OK;
    }
    HRESULT OfflineRead(SAFEARRAY* result) const;
    HRESULT SaveValues(const VARIANT& values,
                       HRESULT (CCfgFile::*set)(std::u16string_view, std::u16string_view));
    // Empty when there is no device or its protocol cannot be read. The server lookups then
    // receive the empty text and their result decides.
    std::u16string Protocol() const {
        return device_ ? ReadText(device_, &IDevice::get_Protocol).value_or(u"") : u"";
    }

    // Gives a new item the state that all the adding methods share: no access path and active. Tag
    // or address is left to the caller, as is the choice of registering at once or later.
    HRESULT NewItem(LONG bRegType, LONG lClientHandle, ComPtr<IItem>* item) {
        if (FAILED(CreateItem(item->Put())) || !*item) return E_SM_ITEM_CREATION_FAILED;
        (*item)->put_AccessPath(nullptr);
        (*item)->put_ClientHandle(lClientHandle);
        (*item)->put_Active(1);
        (*item)->put_Type(bRegType);
        return S_OK;
    }
    HRESULT Keep(const ComPtr<IItem>& item) {
        item->Attach(this);
        items_.push_back(item);
        return S_OK;
    }
    void Drop(IItem* item) {
        for (auto it = items_.begin(); it != items_.end(); ++it)
            if (it->Get() == item) {
                items_.erase(it);
                return;
            }
    }
    ComPtr<IItem> FindByTag(const std::u16string& tag) const;

    // Adds all items not yet at the server in one call. The id argument chooses how an item names
    // itself, by get_ID or by getIDByAddress. The group itself must already be at the server under
    // name_, or the lookup fails. Items already registered are skipped, so repeating the call adds
    // nothing twice.
    HRESULT RegisterAll(HRESULT (IItem::*id)(BSTR*)) {
        if (!Online()) return S_OK;
        ComPtr<IOPCServer> server;
        ComPtr<IOPCItemMgt> mgt;
        if (HRESULT hr = FindServerGroup(Protocol(), name_, &server, &mgt); FAILED(hr)) return hr;
        std::vector<ComPtr<IItem>> pending;
        std::vector<std::u16string> ids, paths;
        for (const ComPtr<IItem>& item : items_) {
            LONG registered = 0;
            item->get_Registered(&registered);
            if (registered == 1) continue;
            pending.push_back(item);
            // An item whose ID cannot be read is still sent, with an empty ID, so that pending,
            // ids, paths and the server's results keep the same index.
            ids.push_back(ReadText(item.Get(), id).value_or(u""));
            paths.push_back(ReadText(item.Get(), &IItem::get_AccessPath).value_or(u""));
        }
        if (pending.empty()) return S_OK;
        // The definitions point into the strings of ids and paths. Both vectors are complete by
        // now and must not grow or change until AddItems has returned, or those pointers would
        // dangle.
        std::vector<OPCITEMDEF> defs(pending.size());
        for (size_t k = 0; k < pending.size(); ++k) {
            LONG active = 0, client = 0;
            pending[k]->get_Active(&active);
            pending[k]->get_ClientHandle(&client);
            defs[k] = OPCITEMDEF{};
            defs[k].szAccessPath = paths[k].data();
            defs[k].szItemID = ids[k].data();
            defs[k].bActive = active;
            defs[k].hClient = OPCHANDLE(client);
            // VT_EMPTY asks for each item in the server's own type. That type comes back as
            // vtCanonicalDataType and goes into the table of described items below.
            defs[k].vtRequestedDataType = VT_EMPTY;
        }
        OPCITEMRESULT* results = nullptr;
        HRESULT* errors = nullptr;
        const HRESULT hr = mgt->AddItems(DWORD(defs.size()), defs.data(), &results, &errors);
        bool all = SUCCEEDED(hr) && results && errors;
        if (all) {
            // Every result counts: an item the server refused has no server handle and stays
            // unregistered, and the call says that not all of them are at the server.
            for (size_t k = 0; k < pending.size(); ++k) {
                if (errors[k] != S_OK) {
                    all = false;
                    continue;
                }
                // If the second of three items is refused, the first and third get their handles
                // here and the call still returns E_SM_SERVER_ADD_ITEM_FAILED. Another call then
                // sends the second one alone.
                pending[k]->put_ServerHandle(LONG(results[k].hServer));
                pending[k]->put_Registered(1);
                floats_->NoteItemId(results[k].hServer, defs[k].hClient, ids[k],
                                    results[k].vtCanonicalDataType);
            }
        }
        // Both arrays come from the server and belong to the caller, whether or not every item was
        // accepted.
        CoTaskMemFree(results);
        CoTaskMemFree(errors);
        return all ? S_OK : E_SM_SERVER_ADD_ITEM_FAILED;
    }

    // The group's management interface is handed back along with the asynchronous one, because the
    // connection point for a sink is reached through it.
    HRESULT Async(ComPtr<IOPCItemMgt>* mgt, ComPtr<IOPCAsyncIO2>* async) const {
        ComPtr<IOPCServer> server;
        if (HRESULT hr = FindServerGroup(Protocol(), name_, &server, mgt); FAILED(hr)) return hr;
        if (FAILED((*mgt)->QueryInterface(IID_IOPCAsyncIO2, async->PutVoid())) || !*async)
            return E_SM_INTERNAL_ERROR;
        return S_OK;
    }
    static HRESULT Point(IOPCItemMgt* mgt, ComPtr<IConnectionPoint>* point) {
        ComPtr<IConnectionPointContainer> cpc;
        if (FAILED(mgt->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid())) || !cpc)
            return E_SM_INTERNAL_ERROR;
        if (FAILED(cpc->FindConnectionPoint(IID_IOPCDataCallback, point->Put())) || !*point)
            return E_SM_INTERNAL_ERROR;
        return S_OK;
    }
    // The sink advised through the group's table, which types its values as described.
    HRESULT AdviseAt(IOPCItemMgt* mgt, IUnknown* sink, DWORD* cookie) const {
        ComPtr<IConnectionPoint> point;
        if (HRESULT hr = Point(mgt, &point); FAILED(hr)) return hr;
        // The server is given the wrapper, not the caller's sink. The connection point takes its
        // own reference in Advise, so the local one may end here.
        const ComPtr<IUnknown> described = DescribedSink(floats_, sink);
        return FAILED(point->Advise(described.Get(), cookie)) ? E_SM_INTERNAL_ERROR : S_OK;
    }
    // The async interface with pSink advised and callbacks on, for the asynchronous calls.
    HRESULT PrepareAsync(IUnknown* pSink, ComPtr<IOPCAsyncIO2>* async) {
        ComPtr<IOPCItemMgt> mgt;
        if (HRESULT hr = Async(&mgt, async); FAILED(hr)) return hr;
        DWORD cookie = 0;
        // The sink is connected before the caller sends its request; otherwise the answer could
        // arrive with nobody listening.
        if (FAILED(AdviseAt(mgt.Get(), pSink, &cookie))) return E_SM_INTERNAL_ERROR;
        (*async)->SetEnable(TRUE);
        return S_OK;
    }
    OPCHANDLE ServerHandleOf(size_t k) const {
        LONG h = 0;
        // An index past the last item gives handle 0 instead of reading beyond the vector.
        if (k < items_.size()) items_[k]->get_ServerHandle(&h);
        return OPCHANDLE(h);
    }
    // A value the server read of item k, as its description types it.
    Variant Described(size_t k, const VARIANT& read) const {
        return floats_->ReadByServer(ServerHandleOf(k), read);
    }
    // A value to write to item k, as the server types it.
    Variant ForServer(size_t k, const VARIANT& value) const {
        return floats_->ForServer(ServerHandleOf(k), value);
    }

    // One handle per item in the order of items_, so index k in this list, in items_ and in a
    // caller's value array means the same item. The reads and writes depend on it.
    std::vector<OPCHANDLE> ServerHandles() const {
        std::vector<OPCHANDLE> handles;
        for (const ComPtr<IItem>& item : items_) {
            LONG h = 0;
            item->get_ServerHandle(&h);
            handles.push_back(OPCHANDLE(h));
        }
        return handles;
    }
    std::vector<LONG> ClientHandles() const {
        std::vector<LONG> handles;
        for (const ComPtr<IItem>& item : items_) {
            LONG h = 0;
            item->get_ClientHandle(&h);
            handles.push_back(h);
        }
        return handles;
    }

    // Free-threaded without a lock: one thread works on a group at a time.
    std::u16string name_;
    LONG active_ = 0, updateRate_ = 0, timeBias_ = 0;
    FLOAT deadBand_ = 0;
    LONG clientHandle_ = 0, lcid_ = 0, revisedRate_ = 0, serverHandle_ = 0;
    LONG transactionId_ = 0, cancelId_ = 0;
    // The connection made by AdviseGroup. The asynchronous calls advise with a cookie of their own
    // and leave this one unchanged.
    DWORD cookie_ = 0;
    bool registered_ = false;
    IDevice* device_ = nullptr;  // the device owns its groups: no reference
    // The order is part of the interface: value arrays passed in and out are matched to the items
    // by position.
    std::vector<ComPtr<IItem>> items_;
    // The items the description types otherwise than their server; shared with the data
    // callbacks advised at the server.
    std::shared_ptr<DescribedFloats> floats_ = std::make_shared<DescribedFloats>();

public:
    std::shared_ptr<DescribedFloats> Floats() const { return floats_; }
};

// Returns the first item whose tag matches, or null. Case is ignored for the letters a to z alone:
// "ab1" finds "AB1", while an accented letter has to match exactly. An item whose tag cannot be
// read is passed over.
ComPtr<IItem> Group::FindByTag(const std::u16string& tag) const {
    auto upper = [](std::u16string s) {
        for (char16_t& c : s)
            if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
        return s;
    };
    const std::u16string wanted = upper(tag);
    for (const ComPtr<IItem>& item : items_) {
        auto t = ReadText(item.Get(), &IItem::get_Tag);
        if (t && upper(*t) == wanted) return item;
    }
    return nullptr;
}

namespace {

void PutText(SAFEARRAY* a, LONG k, std::u16string_view text) {
    SafeArray::SetElement(a, k, Variant{text});
}

}  // namespace

// The value each register has after the next upload: [NEW] over [UPLOADED], read from the
// file in memory (the file on disk is not touched), else the description's default.
HRESULT Group::OfflineRead(SAFEARRAY* result) const {
    std::string path;
    if (HRESULT hr = CfgPath(&path); FAILED(hr)) return hr;
    CCfgFile file;
    if (HRESULT hr = file.Open(path); FAILED(hr)) return hr;
    // Done on the copy in memory so that one lookup in [UPLOADED] below covers both sections.
    // There is no Save here.
    if (HRESULT hr = file.MoveNewToUploaded(); FAILED(hr)) return hr;
    const DeviceIniReader& description = LoadedDeviceDescription();
    for (LONG k = 0; k < LONG(items_.size()); ++k) {
        const auto tag = ReadText(items_[size_t(k)].Get(), &IItem::get_Tag);
        if (!tag) return E_SM_ITEM_NOT_FOUND;
        std::u16string value;
        // A register found in the file ends the search for that item; the description is consulted
        // for the others.
        if (SUCCEEDED(file.GetUploaded(*tag, &value))) {
            PutText(result, k, value);
            continue;
        }
        LONG kind = 0;
        std::u16string entry;
        std::string def;
        // The default is used if the register has a nonzero kind, an entry in [HREG] and a field 5
        // in that entry. Should any of these be lacking, the element gets a text that marks the
        // missing value, and the read as a whole still succeeds.
        if (SUCCEEDED(description.RegisterKind(*tag, &kind)) && kind &&
            SUCCEEDED(description.FindEntry(u"[HREG]", *tag, nullptr, &entry)) &&
            SUCCEEDED(DeviceIniReader::EntryField(entry, 5, &def))) {
            PutText(result, k, ToUtf16(def));
        } else {
            PutText(result, k, u"E_SM_DATA_NOT_AVAILABLE");
        }
    }
    return S_OK;
}

// Writes the value texts under the items' tags; a file that does not load is left alone.
HRESULT Group::SaveValues(const VARIANT& values,
                          HRESULT (CCfgFile::*set)(std::u16string_view, std::u16string_view)) {
    std::vector<Variant> v;
    if (HRESULT hr = ValuesOf(values, &v); FAILED(hr)) return hr;
    // Surplus values are ignored, but too few are refused before the file is opened, since the
    // loop below reads one for each item.
    if (v.size() < items_.size()) return E_INVALIDARG;
    std::string path;
    if (HRESULT hr = CfgPath(&path); FAILED(hr)) return hr;
    CCfgFile file;
    if (HRESULT hr = file.Open(path); FAILED(hr)) return hr;
    for (size_t k = 0; k < items_.size(); ++k) {
        const auto tag = ReadText(items_[k].Get(), &IItem::get_Tag);
        // Leaving here drops the changes made so far: they are in memory, and the file is written
        // once, after the last item.
        if (!tag) return E_SM_ITEM_NOT_FOUND;
        (file.*set)(*tag, VariantToText(*v[k].Get()));
    }
    return file.Save(path);
}

HRESULT Group::Upload(BSTR szCfgFile, SAFEARRAY** ppValues) {
    if (!ppValues) return E_POINTER;
    SafeArray result(VT_VARIANT, ULONG(items_.size()));
    if (!result) return E_SM_OUT_OF_MEMORY;
    CCfgFile file;
    // A file that does not open is not an error for the caller: every item then gets an empty
    // text, the same as a register the file does not have.
    const bool loaded = SUCCEEDED(file.Open(FromUtf16(TextOf(szCfgFile))));
    for (LONG k = 0; k < LONG(items_.size()); ++k) {
        const auto tag = ReadText(items_[size_t(k)].Get(), &IItem::get_Tag);
        if (!tag) return E_SM_ITEM_NOT_FOUND;
        std::u16string value;
        if (!loaded || FAILED(file.GetUploaded(*tag, &value))) value.clear();
        PutText(result.Get(), k, value);
    }
    *ppValues = result.Detach();
    return S_OK;
}

// Returns one value per item, in the order of the items. bDevice chooses between the device and
// the server's cache. Online, every quality must be good in the last of three passes, or no values
// are returned at all; offline, the texts come from OfflineRead.
HRESULT Group::SyncRead(LONG bDevice, SAFEARRAY** ppValues) {
    if (!ppValues) return E_POINTER;
    *ppValues = nullptr;
    SafeArray result(VT_VARIANT, ULONG(items_.size()));
    if (!result) return E_SM_OUT_OF_MEMORY;
    if (!Online()) {
        if (HRESULT hr = OfflineRead(result.Get()); FAILED(hr)) return hr;
        *ppValues = result.Detach();
        return S_OK;
    }
    std::vector<OPCHANDLE> servers = ServerHandles();
    const std::vector<LONG> clients = ClientHandles();
    ComPtr<IOPCServer> server;
    ComPtr<IOPCItemMgt> mgt;
    if (HRESULT hr = FindServerGroup(Protocol(), name_, &server, &mgt); FAILED(hr)) return hr;
    ComPtr<IOPCSyncIO> io;
    if (FAILED(mgt->QueryInterface(IID_IOPCSyncIO, io.PutVoid())) || !io)
        return E_SM_INTERNAL_ERROR;
    const DWORD n = DWORD(servers.size());
    OPCITEMSTATE* states = nullptr;
    // Each value may own memory of its own, so the values are cleared before the array that holds
    // them. Setting states to null makes a repeated call harmless, and the loop relies on that
    // when it releases before each new read.
    auto release = [&] {
        if (states)
            for (DWORD k = 0; k < n; ++k) VariantClear(&states[k].vDataValue);
        CoTaskMemFree(states);
        states = nullptr;
    };
    bool good = false;
    // The result of a pass replaces that of the one before, so the third decides. Good values
    // throughout cost three reads; qualities that stay uncertain cost 11 per pass, 33 in all.
    for (int pass = 0; pass < 3; ++pass) {
        good = false;
        bool decided = false;
        for (int attempt = 0; attempt <= kSyncReadRetries && !decided; ++attempt) {
            release();
            HRESULT* errors = nullptr;
            const HRESULT hr = io->Read(bDevice ? OPC_DS_DEVICE : OPC_DS_CACHE, n, servers.data(),
                                        &states, &errors);
            const bool ok = SUCCEEDED(hr) && states && (n == 0 || (errors && errors[0] == S_OK));
            CoTaskMemFree(errors);
            if (!ok) {
                release();
                return ServerFailure(hr, E_SM_SERVER_SYNCREAD_FAILED);
            }
            decided = true;
            good = true;
            for (DWORD k = 0; k < n; ++k) {
                const WORD q = states[k].wQuality;
                // The whole quality word is compared, not just its main bits. A value that is good
                // with a substatus, such as local override (0xD8 against 0xC0), therefore counts
                // as not good and leads to another attempt.
                if (q == OPC_QUALITY_GOOD) continue;
                good = false;
                // These two states are taken as final for the pass, so its remaining attempts are
                // skipped. The first item that is not good settles the attempt, and later items
                // are not looked at.
                if (q == OPC_QUALITY_COMM_FAILURE || q == OPC_QUALITY_OUT_OF_SERVICE) break;
                decided = false;  // uncertain: read again
                break;
            }
        }
        // A pass that stayed uncertain through every retry counts as bad.
    }
    if (!good) {
        release();
        return E_SM_BAD_VALUES;
    }
    // States are matched by client handle, not by position. With client handles 7 and 3 and states
    // arriving as 3, 7, element 0 takes the second state. Client handles therefore have to differ
    // within a group, and an item without a matching state keeps its empty element.
    for (size_t j = 0; j < clients.size(); ++j) {
        for (DWORD k = 0; k < n; ++k) {
            if (LONG(states[k].hClient) != clients[j]) continue;
            result.SetElement(LONG(j), *Described(j, states[k].vDataValue).Get());
            break;
        }
    }
    release();
    *ppValues = result.Detach();
    return S_OK;
}

// Writes one value per item and reports a code for each through psaErrors. Texts the register
// cannot hold are filtered out first, so the server may see fewer items than the group has, and
// its answers have to be mapped back.
HRESULT Group::SyncWrite(VARIANT paValues, SAFEARRAY** psaErrors) {
    std::vector<OPCHANDLE> servers = ServerHandles();
    ComPtr<IOPCServer> server;
    ComPtr<IOPCItemMgt> mgt;
    if (HRESULT hr = FindServerGroup(Protocol(), name_, &server, &mgt); FAILED(hr)) return hr;
    ComPtr<IOPCSyncIO> io;
    if (FAILED(mgt->QueryInterface(IID_IOPCSyncIO, io.PutVoid())) || !io)
        return E_SM_INTERNAL_ERROR;
    std::vector<Variant> values;
    // Every item needs its value: a short array would have the server read past it.
    if (FAILED(ValuesOf(paValues, &values)) || values.size() < servers.size()) return E_INVALIDARG;
    // A text with a character the register cannot hold, or longer than it, would be stored
    // changed: it is not sent, and its item fails.
    std::vector<HRESULT> codes(servers.size(), S_OK);
    std::vector<OPCHANDLE> sent;
    std::vector<VARIANT> raw;
    // The item index of each entry that is sent. If item 1 of three is refused, sent holds the
    // handles of items 0 and 2, at is {0, 2}, and the server's second error code belongs in
    // codes[2].
    std::vector<size_t> at;
    for (size_t k = 0; k < servers.size(); ++k) {
        const VARIANT& v = *values[k].Get();
        if (v.vt == VT_BSTR && k < items_.size()) {
            Bstr tag;
            items_[k]->get_Tag(tag.Put());
            // The length comes from the BSTR itself, so an embedded null character is checked as
            // well. A null BSTR counts as an empty text.
            const std::u16string text(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal));
            std::string type;
            LoadedDeviceDescription().EntryDataType(u"[HREG]", tag.View(), &type);
            // The check is for registers whose described type contains "STR". A text meant for any
            // other type goes on to the conversion.
            if (type.find("STR") != std::string::npos &&
                CheckRegisterValue(LoadedDeviceDescription(), tag.View(), text)) {
                codes[k] = E_SM_OUT_OF_LIMIT;
                continue;
            }
        }
        // The converted value goes back into values because raw takes plain copies of the
        // VARIANTs, which own nothing. The strings stay valid as long as values is neither resized
        // nor destroyed before Write returns.
        values[k] = ForServer(k, v);
        sent.push_back(servers[k]);
        raw.push_back(*values[k].Get());
        at.push_back(k);
    }
    // S_FALSE says that at least one item was held back. If all were, the server is not called and
    // this is the result.
    HRESULT hr = sent.size() < servers.size() ? S_FALSE : S_OK;
    if (!sent.empty()) {
        HRESULT* errors = nullptr;
        const HRESULT written = io->Write(DWORD(sent.size()), sent.data(), raw.data(), &errors);
        if (FAILED(written)) {
            CoTaskMemFree(errors);
            return ServerFailure(written, E_SM_SERVER_SYNCWRITE_FAILED);
        }
        // A success code other than S_OK from the server replaces the one set above, while S_OK
        // leaves an earlier S_FALSE standing.
        if (written != S_OK) hr = written;
        for (size_t j = 0; errors && j < sent.size(); ++j) codes[at[j]] = errors[j];
        CoTaskMemFree(errors);
    }
    if (psaErrors) {
        SafeArray out = SafeArray::Vector(VT_I4, std::span(codes.data(), codes.size()));
        // The parameter goes both ways: an array the caller passes in is destroyed before the new
        // one takes its place. It therefore has to be null or a valid array on entry.
        if (*psaErrors) SafeArrayDestroy(*psaErrors);
        *psaErrors = out.Detach();
    }
    return hr;
}

// Success means that the server accepted the request; the values come later through the sink. The
// error codes of single items are freed without being passed on.
HRESULT Group::AsyncRead(IUnknown* pSink, LONG lTransactionID, LONG* lCancelID) {
    if (!Online()) return E_SM_OFFLINE_ASYNC_READ_NOT_SUPPORTED;
    if (!pSink) return E_SM_SINK_OBJECT_FAILED;
    ComPtr<IOPCAsyncIO2> async;
    if (HRESULT hr = PrepareAsync(pSink, &async); FAILED(hr)) return hr;
    std::vector<OPCHANDLE> servers = ServerHandles();
    DWORD cancel = 0;
    HRESULT* errors = nullptr;
    const HRESULT hr =
        async->Read(DWORD(servers.size()), servers.data(), DWORD(lTransactionID), &cancel, &errors);
    CoTaskMemFree(errors);
    if (FAILED(hr)) return ServerFailure(hr, E_SM_SERVER_ASYNCREAD_FAILED);
    if (lCancelID) *lCancelID = LONG(cancel);
    return S_OK;
}

HRESULT Group::AsyncWrite(IUnknown* pSink, LONG lTransactionID, VARIANT pItemValues,
                          LONG* lCancelID) {
    if (!Online()) return E_SM_OFFLINE_ASYNC_WRITE_NOT_SUPPORTED;
    if (!pSink) return E_SM_SINK_OBJECT_FAILED;
    std::vector<OPCHANDLE> servers = ServerHandles();
    std::vector<Variant> values;
    // Checked before PrepareAsync, so a call with too few values leaves no sink connected.
    if (FAILED(ValuesOf(pItemValues, &values)) || values.size() < servers.size())
        return E_INVALIDARG;
    ComPtr<IOPCAsyncIO2> async;
    if (HRESULT hr = PrepareAsync(pSink, &async); FAILED(hr)) return hr;
    std::vector<VARIANT> raw(servers.size());
    for (size_t k = 0; k < servers.size(); ++k) {
        values[k] = ForServer(k, *values[k].Get());
        // A plain copy, as in SyncWrite: values owns the contents and has to outlive the Write
        // call.
        raw[k] = *values[k].Get();
    }
    DWORD cancel = 0;
    HRESULT* errors = nullptr;
    const HRESULT hr = async->Write(DWORD(servers.size()), servers.data(), raw.data(),
                                    DWORD(lTransactionID), &cancel, &errors);
    CoTaskMemFree(errors);
    if (FAILED(hr)) return ServerFailure(hr, E_SM_SERVER_ASYNCWRITE_FAILED);
    if (lCancelID) *lCancelID = LONG(cancel);
    return S_OK;
}

// Has the server report the group's values to the sink again. A nonzero bSource means the cache
// and zero the device, while in SyncRead a nonzero bDevice means the device.
HRESULT Group::Refresh(LONG bSource, IUnknown* pSink, LONG lTransactionID, LONG* pCancelID) {
    if (!Online()) return E_SM_OFFLINE_REFRESH_NOT_SUPPORTED;
    if (!pSink) return E_SM_SINK_OBJECT_FAILED;
    ComPtr<IOPCAsyncIO2> async;
    if (HRESULT hr = PrepareAsync(pSink, &async); FAILED(hr)) return hr;
    DWORD cancel = 0;
    if (const HRESULT hr =
            async->Refresh2(bSource ? OPC_DS_CACHE : OPC_DS_DEVICE, DWORD(lTransactionID), &cancel);
        FAILED(hr))
        return ServerFailure(hr, E_SM_SERVER_REFRESH_FAILED);
    if (pCancelID) *pCancelID = LONG(cancel);
    return S_OK;
}

// Makes a single read out of the callback path: connect a temporary sink, wait for its first data
// change, disconnect, then copy the values into item order. Unregister runs in every case once the
// wait ends, so a group that was registered before has to be registered again afterwards.
HRESULT Group::ReadValues(SAFEARRAY** ppValues) {
    if (!ppValues) return E_POINTER;
    *ppValues = nullptr;
    const ULONG n = ULONG(items_.size());
    SafeArray values(VT_VARIANT, n), clients(VT_I4, n), qualities(VT_I4, n);
    if (!values || !clients || !qualities) return E_SM_OUT_OF_MEMORY;
    ComPtr<IOPCCallBacks> sink;
    if (FAILED(CreateOPCCallBacks(sink.Put())) || !sink) return E_SM_OPCCALLBACK_CREATION_FAILED;
    sink->put_CallBackAction(1);
    // Remembered before Register, which sets the flag itself. The choice below depends on the
    // state at entry.
    const bool wasRegistered = registered_;
    if (!wasRegistered) Register();
    AdviseGroup(sink.Get());
    if (wasRegistered) {
        // A group already on the server reports nothing until a value changes: a refresh
        // from the cache gives the sink every item.
        ComPtr<IOPCItemMgt> mgt;
        ComPtr<IOPCAsyncIO2> async;
        DWORD cancel = 0;
        if (SUCCEEDED(Async(&mgt, &async))) async->Refresh2(OPC_DS_CACHE, 0, &cancel);
    }
    const HRESULT over = WaitForOverWhileServed(sink.Get(), kReadValuesWait, Protocol());
    UnAdviseGroup(sink.Get());
    Unregister();
    // Looked at after the sink is disconnected and the group unregistered, so a wait that ran out
    // is cleaned up in the same way as one that succeeded. Anything but S_OK counts as a failure.
    if (over != S_OK) return ServerFailure(over, E_SM_SERVER_ASYNCREAD_FAILED);
    // The sink is handed these existing arrays to fill. The code below reads through values,
    // qualities and clients, not through the three pointers, so the sink has to write into the
    // arrays it is given.
    SAFEARRAY* pv = values.Get();
    SAFEARRAY* pq = qualities.Get();
    SAFEARRAY* pc = clients.Get();
    sink->get_ItemValues(&pv);
    sink->get_Qualities(&pq);
    sink->get_ItemIndexes(&pc);
    sink = nullptr;
    for (LONG k = 0; k < LONG(n); ++k) {
        LONG q = 0;
        qualities.Element(k, &q);
        // One quality that is not good fails the whole read. An element the sink left untouched is
        // still 0, which is not the good quality (0xC0), so an item that was not reported fails it
        // as well.
        if (q != OPC_QUALITY_GOOD) return E_SM_BAD_VALUES;
    }
    SafeArray result(VT_VARIANT, n);
    if (!result) return E_SM_OUT_OF_MEMORY;
    for (LONG j = 0; j < LONG(n); ++j) {
        LONG client = 0;
        items_[size_t(j)]->get_ClientHandle(&client);
        for (LONG k = 0; k < LONG(n); ++k) {
            LONG c = 0;
            clients.Element(k, &c);
            // The sink's arrays are in the order of arrival, so the client handle finds the item's
            // place, as in SyncRead.
            if (c != client) continue;
            Variant v;
            values.Element(k, v.Put());
            result.SetElement(j, Described(size_t(j), *v.Get()));
            break;
        }
    }
    *ppValues = result.Detach();
    return S_OK;
}

namespace {

using G = Group;
// The members open to late-bound callers, each with a number of its own. A client may have stored
// a number, so existing entries have to keep theirs and a new member takes the next one after
// 0x2e.
const com::Member<G> kGroupTable[] = {
    LB_PROP(G, Name, 0x1),
    LB_PROP(G, Active, 0x2),
    LB_PROP(G, UpdateRate, 0x3),
    LB_PROP(G, TimeBias, 0x4),
    LB_PROP(G, PercentDeadBand, 0x5),
    LB_PROP(G, ClientHandle, 0x6),
    LB_PROP(G, LCID, 0x7),
    LB_PROP(G, RevisedUpdateRate, 0x8),
    LB_PROP(G, ServerHandle, 0x9),
    LB_PROP(G, TransactionID, 0xa),
    LB_PROP(G, CancelID, 0xb),
    LB_GET(G, DeviceInfo, 0xc),
    LB_METHOD(G, SyncRead, 0xd),
    LB_METHOD(G, SyncWrite, 0xe),
    LB_METHOD(G, AsyncRead, 0xf),
    LB_METHOD(G, AsyncWrite, 0x10),
    LB_METHOD(G, AddItem, 0x11),
    LB_METHOD(G, AddItem2, 0x12),
    LB_METHOD(G, Refresh, 0x13),
    LB_METHOD(G, SetCallBack, 0x14),
    LB_METHOD(G, GetCallbackStatus, 0x15),
    LB_GET(G, Protocol, 0x16),
    LB_METHOD(G, RemoveAllItems, 0x17),
    LB_METHOD(G, RemoveItemByTag, 0x18),
    LB_GET(G, Online, 0x19),
    LB_METHOD(G, Register, 0x1a),
    LB_METHOD(G, Unregister, 0x1b),
    LB_GET(G, Device, 0x1c),
    LB_METHOD(G, Attach, 0x1d),
    LB_METHOD(G, Detach, 0x1e),
    LB_GET(G, IniFilename, 0x1f),
    LB_GET(G, ItemCount, 0x20),
    LB_METHOD(G, RemoveItem, 0x21),
    LB_METHOD(G, GetItemByIndex, 0x22),
    LB_METHOD(G, Upload, 0x23),
    LB_METHOD(G, SaveToCfgFile, 0x24),
    LB_METHOD(G, AdviseGroup, 0x25),
    LB_METHOD(G, ReadValues, 0x26),
    LB_METHOD(G, SaveUploadedValues, 0x27),
    LB_METHOD(G, GetErrorString, 0x28),
    LB_METHOD(G, UnAdviseGroup, 0x29),
    LB_METHOD(G, RemoveAllItemsFromCollection, 0x2a),
    LB_METHOD(G, AddItem3, 0x2b),
    LB_METHOD(G, RegisterItems, 0x2c),
    LB_METHOD(G, AddItemByAddress, 0x2d),
    LB_METHOD(G, RegisterItemsByAddress, 0x2e),
};

}  // namespace

std::span<const com::Member<Group>> Group::DispatchTable() {
    // The table is static, so the returned span stays valid for the life of the program.
    return kGroupTable;
}

// Gives null for a null group and for an IGroup that another class implements, so the result has
// to be tested. The shared pointer keeps the table alive even after the group itself is gone.
std::shared_ptr<DescribedFloats> DescribedFloatsOf(IGroup* group) {
    auto* own = dynamic_cast<Group*>(group);
    return own ? own->Floats() : nullptr;
}

HRESULT CreateGroup(IGroup** out) {
    return MakeInto<Group>(out, E_SM_GROUP_CREATION_FAILED);
}

HRESULT GetGroupClassObject(REFIID riid, void** ppv) {
    return com::GetClassFactory<Group>(riid, ppv);
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
