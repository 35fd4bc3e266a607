// Item ids of the Modbus channel, the register definitions that complete them, and the lists
// that carry activated and deactivated items into the channel's polling queries.
#include <memory>
#include <new>
#include <string>

#include "platform/win/codepage.h"
#include "platform/win/sync.h"
#include "servers/busgate/modbus_channel.h"
#include "servers/common/dev_reg_file.h"
#include "servers/common/device_types.h"
#include "servers/common/driver_loader.h"
#include "servers/framework/app.h"
#include "servers/framework/device_db.h"
#include "servers/framework/transaction.h"

namespace {

// An absent device is asked again for its identity, to type items, only after this pause.
constexpr DWORD kTypingIdentifyPause = 10000;

// The register files are opened once per process and shared by every channel.
std::mutex g_regFilesLock;

// The function code that polls an item's register kind; 0 for a kind that is not polled.
LONG PollFunctionOf(const CDevDef* item) {
    switch (item ? item->GetItemDef().GetRegisterKind() : 0) {
        case kModbusKindInput:
            return 4;
        case kModbusKindHolding:
            return 3;
        case kModbusKindDiscrete:
            return 2;
        default:
            return 0;
    }
}

}  // namespace

CDeviceTypes& BusgateDeviceTypes() {
    static CDeviceTypes types;  // for the life of the process
    return types;
}

// ---- item ids ----

HRESULT CModbusChannel::DecodeItem(const WCHAR* itemId, WORD* deviceType, DWORD* address,
                                   DataSourceDef* def, BOOL resolve) {
    if (!itemId || !deviceType || !address || !def) return E_INVALIDARG;
    *deviceType = 0;
    const std::string id = hv::FromUtf16(std::u16string_view(itemId));
    const hv::ItemIdParts parts = hv::SplitItemId(id);

    CProtocolMasterApp* app = GetProtocolMasterApp();
    LONG index = -1;
    const std::u16string channelPart = hv::ToUtf16(parts.channel);
    if (!app || !app->GetChannelByName(channelPart.c_str(), &index, FALSE) || index < 0)
        return KVR_E_UNKNOWN_ITEM;
    *address = DWORD(hv::DecimalPrefix(parts.address.c_str()));

    int typeNumber = -1;
    CDeviceInfo* driver = nullptr;
    WORD tableIndex = 0;
    if (!BusgateDeviceTypes().FindListed(parts.type, &typeNumber, &driver, &tableIndex))
        return KVR_E_UNKNOWN_DEVICE_TYPE;
    *deviceType = tableIndex;

    if (parts.registerPart.empty()) return KVR_E_UNKNOWN_ITEM;
    const bool useFiles = resolve && driver->m_pfnGetDataSourceDef3 != nullptr;
    const std::u16string tag = hv::ToUtf16(parts.registerPart);
    HRESULT hr = useFiles ? driver->GetDataSourceDef3(kProtocolModbus, tag.c_str(), def)
                          : driver->GetDataSourceDef(kProtocolModbus, tag.c_str(), def);
    if (hr == KVR_E_DRIVER_UNKNOWN_REGISTER) return KVR_E_UNKNOWN_ITEM;
    if (FAILED(hr) || !useFiles) return hr;

    CHLVString deviceId;
    deviceId.Format("%d.%d.%s", int(index + 1), int(*address), parts.type.c_str());
    DWORD version = 0;
    // A device that the list keeps under another type name (identified as the type a client
    // asked for) is known by the version it reported under its own.
    if (FAILED(FindDeviceVersion(deviceId, &version))) {
        version = KnownDeviceVersion(deviceId);
        if (version == 0) version = VersionForTyping(*address, deviceId);
    }
    return LookupRegister(typeNumber, version, def, driver);
}

DWORD CModbusChannel::VersionForTyping(DWORD address, const CHLVString& deviceId) {
    // The identification's own exchange types no item, but a nested decode asks nothing.
    static thread_local bool identifying = false;
    if (identifying || !IsStarted() || IsDemoMode() || address < 1 || address > 247) return 0;
    {
        std::lock_guard<std::mutex> guard(m_typingLock);
        auto failed = m_typingFailedAt.find(address);
        if (failed != m_typingFailedAt.end() &&
            !HasTimeElapsed(GetTickCount(), failed->second, kTypingIdentifyPause))
            return 0;
    }
    // Right after a start the poll thread is still opening the line the start asked for.
    WaitForOpenAttempt();
    identifying = true;
    CTransaction t;
    t.m_pChannel = this;
    t.m_nAddress = LONG(address);
    CModbusQuery reply(&m_queryEnv);
    LONG status = -1;
    Identify(&t, address, 0, &status, &reply, m_hStopEvent);
    identifying = false;
    if (status == 0) WriteKnownDevice(&reply);
    const DWORD version = status == 0 ? KnownDeviceVersion(deviceId) : 0;
    std::lock_guard<std::mutex> guard(m_typingLock);
    if (version != 0)
        m_typingFailedAt.erase(address);
    else
        m_typingFailedAt[address] = GetTickCount();
    return version;
}

HRESULT CModbusChannel::FindDeviceVersion(const CHLVString& deviceId, DWORD* version) {
    if (!version) return E_INVALIDARG;
    *version = 0;
    CProtocolMasterApp* app = GetProtocolMasterApp();
    CDevice device;
    if (!app || !app->GetDevices().FindDevice(deviceId, &device)) return E_FAIL;
    *version = device.m_nVersion;
    return S_OK;
}

HRESULT CModbusChannel::LookupRegister(LONG typeNumber, DWORD version, DataSourceDef* def,
                                       const CDeviceInfo* driver) {
    if (!def) return E_INVALIDARG;
    CHLVString typeName;
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (app && DeviceTypeName(int(typeNumber), typeName) && !typeName.IsEmpty()) {
        const CHLVString path = MakeDevRegFilePath(typeName, version);
        const int kind = def->kind == kSourceDb ? kRegKindHolding : kRegKindInput;
        std::lock_guard<std::mutex> guard(g_regFilesLock);
        CDevRegFiles& files = app->GetDevRegFiles();
        CDevRegFile* file = files.Lookup(path);
        if (!file) {
            auto loaded = std::make_unique<CDevRegFile>(path);
            loaded->Load(0);
            file = files.SetAt(std::move(loaded));
        }
        CRegisterInfo* info = nullptr;
        if (file && file->GetRegister(kind, def->number, &info) && info) {
            def->vt = info->m_vt;
            def->isSigned = info->m_bSigned;
            def->dataType = info->m_nDataType;
            def->wordSwap = info->IsWordSwapped() ? 1 : 0;
            return S_OK;
        }
    }
    if (!driver) return KVR_E_UNKNOWN_DEVICE_TYPE;
    return driver->GetDataSourceDef2(def);
}

HRESULT CModbusChannel::CreateInternalItem(LONG channelIndex, DWORD code, DWORD address,
                                           LPCSTR deviceName, LPCSTR registerPart, CDevDef** item) {
    CHLVString id;
    id.Format("%d.%d.%s.%s", int(channelIndex + 1), int(address), deviceName ? deviceName : "",
              registerPart ? registerPart : "");
    const std::u16string wide = hv::ToUtf16(static_cast<const char*>(id));
    WORD deviceType = 0;
    DWORD decodedAddress = 0;
    DataSourceDef def{};
    const HRESULT hr = DecodeItem(wide.c_str(), &deviceType, &decodedAddress, &def, TRUE);
    if (FAILED(hr)) return hr;
    if (!item) return E_INVALIDARG;
    *item = nullptr;
    auto* fresh = new (std::nothrow) CDevDef;
    if (!fresh) return E_OUTOFMEMORY;
    if (!fresh->Init(wide.c_str(), code, this, deviceType, decodedAddress, &def)) {
        delete fresh;
        return KVR_E_ITEM_INIT;
    }
    fresh->SetHandle(code);
    fresh->AddRef();
    *item = fresh;
    return S_OK;
}

// ---- the add and remove lists ----

void CModbusChannel::AddItem(CDevDef* item) {
    QueueItemToAdd(item);
}

void CModbusChannel::RemoveItem(CDevDef* item) {
    QueueItemToRemove(item);
}

size_t CModbusChannel::WaitingToAdd() {
    std::lock_guard<std::recursive_mutex> guard(m_itemQueueLock);
    return m_itemsToAdd.size();
}

size_t CModbusChannel::WaitingToRemove() {
    std::lock_guard<std::recursive_mutex> guard(m_itemQueueLock);
    return m_itemsToRemove.size();
}

void CModbusChannel::ProcessItemLists() {
    if (!Lock(kQueryItemsLockWait)) {
        // An abandoned lock is owned all the same; a timed-out wait makes this a no-op.
        Unlock();
        return;
    }
    std::list<CDevDef*> added, removed;
    {
        std::lock_guard<std::recursive_mutex> guard(m_itemQueueLock);
        added.swap(m_itemsToAdd);
        removed.swap(m_itemsToRemove);
    }
    // An item activated again before this pass stays where it is; one deactivated again is
    // not taken in, or it would be polled, and held, with no removal left to come.
    std::list<CDevDef*> leaving, joining;
    for (CDevDef* item : removed)
        if (item->GetActivationCount() == 0) leaving.push_back(item);
    for (CDevDef* item : added)
        if (item->GetActivationCount() > 0) joining.push_back(item);
    RemoveFromQueries(leaving, m_queries);
    for (CDevDef* item : removed) item->Release();
    CreateQueries(joining, m_queries);
    for (CDevDef* item : added) item->Release();
    Unlock();
}

void CModbusChannel::CreateQueries(const std::list<CDevDef*>& items, CProtocolQueryList& queries) {
    for (CDevDef* item : items) {
        const LONG fc = PollFunctionOf(item);
        if (fc == 0) continue;
        bool taken = false;
        for (int i = 0; i < queries.GetSize() && !taken; ++i) {
            auto* q = dynamic_cast<CModbusQuery*>(queries.GetAt(i));
            if (!q) continue;
            const LONG qfc = q->GetFunctionCode();
            taken = (qfc == 3 || qfc == 4) ? q->MergeRegisterItem(item, 0) != FALSE
                                           : q->MergeBitItem(item, 0) != FALSE;
        }
        if (taken) continue;

        auto* q = new (std::nothrow) CModbusQuery(&m_queryEnv);
        const BOOL made = q && (fc == 2 ? q->InitBitRead(item) : q->InitRegisterRead(item));
        if (!made) {
            delete q;
            if (CProtocolMasterApp* app = GetProtocolMasterApp())
                app->DebugLog().Write("Fatal: Couldn't create query", 1);
            continue;
        }
        if (const CDeviceInfo* driver = BusgateDeviceTypes().GetAt(item->GetDeviceType()))
            q->SetDeviceCode(WORD(driver->m_nDeviceType));
        q->SetMaxTries(Setting(kMbValNumRetry));
        q->SetSlowPolling(DWORD(m_nQueryRate), m_nQuerySeldomEnabled);
        queries.AddToFreeSlot(q);
    }
}

void CModbusChannel::RemoveFromQueries(const std::list<CDevDef*>& items,
                                       CProtocolQueryList& queries) {
    for (CDevDef* item : items) {
        const LONG fc = PollFunctionOf(item);
        if (fc == 0) continue;
        for (int i = 0; i < queries.GetSize(); ++i) {
            auto* q = dynamic_cast<CModbusQuery*>(queries.GetAt(i));
            if (!q) continue;
            const LONG qfc = q->GetFunctionCode();
            if ((fc == 3 && qfc != 3) || (fc == 2 && qfc != 2)) continue;
            BOOL empty = FALSE;
            const BOOL given =
                qfc == 2 ? q->RemoveBitItem(item, &empty) : q->RemoveRegisterItem(item, &empty);
            if (!given) continue;
            if (empty) {
                CProtocolQuery* gone = q;
                queries.DeleteQuery(gone);
            }
            break;
        }
    }
}

// ---- one-time read ----

HRESULT CModbusChannel::ReadDevice(std::vector<CDevDef*>& items, LONG tries) {
    // A read right after a start meets the line the start asked for.
    WaitForOpenAttempt();
    std::list<CDevDef*> list;
    for (CDevDef* item : items)
        if (item) list.push_back(item);
    CProtocolQueryList own;
    CreateQueries(list, own);
    CProtocolMasterApp* app = GetProtocolMasterApp();
    for (int i = 0; i < own.GetSize(); ++i) {
        auto* q = dynamic_cast<CModbusQuery*>(own.GetAt(i));
        if (!q) continue;
        q->SetMaxTries(tries);
        q->Reset();
        DoQuery(q, m_hStopEvent, nullptr);
        CDevice device;
        CHLVString deviceId;
        const bool listed = app && q->GetDeviceIdText(m_nChannelNumber + 1, deviceId) &&
                            app->GetDevices().FindDevice(deviceId, &device);
        SetQueryItemsValue(q, listed ? &device : nullptr);
    }
    RemoveFromQueries(list, own);
    return S_OK;
}
