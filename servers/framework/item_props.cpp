/*
 * Answers a client's questions about an item id from the shared item that a channel already holds.
 * Each call takes the same path: clear the outputs, check the pointers, get a counted reference
 * through AcquireChannelItem, read, and release that reference on every way out. Result arrays and
 * their strings are task memory that passes to the caller on success; when an allocation fails,
 * whatever was made is freed here.
 */
#include "servers/framework/item_props.h"

#include "platform/win/codepage.h"
#include "platform/win/time.h"
#include "servers/framework/app.h"
#include "servers/framework/channel.h"
#include "servers/framework/items.h"
#include "servers/framework/opc_server.h"
#include "servers/framework/opc_util.h"

namespace {

// Lower case as the channels register their ids, in place.
void LowerInPlace(LPWSTR id) {
    // A null id is let through untouched, as the loop then does not run.
    for (; id && *id; ++id) {
        const WCHAR c = *id;
        // In ASCII and in Latin-1 a small letter lies 0x20 above its capital, so 0xC4 becomes
        // 0xE4. 0xD7 is the multiplication sign amid the capitals; shifted, it would turn into the
        // division sign 0xF7.
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            *id = static_cast<WCHAR>(c + 0x20);
    }
}

// UTC to a local DATE, which counts days from 30 December 1899 with the time of day as fraction:
// 1.5 is noon on the 31st. If any step fails the result is 0, that day's midnight.
DATE ToLocalDate(const FILETIME& utc) {
    FILETIME local{};
    SYSTEMTIME st{};
    DOUBLE date = 0;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st) ||
        !SystemTimeToVariantTime(&st, &date))
        return 0;
    return date;
}

}  // namespace

CDevDef* AcquireChannelItem(LPCWSTR itemId) {
    CProtocolMasterApp* app = GetProtocolMasterApp();
    if (!app || !itemId) return nullptr;
    // The search uses the 8-bit lower-case form, so the caller's wide string stays as it is.
    CHLVString id(hv::FromUtf16(itemId).c_str());
    id.MakeLower();
    // A reference of the caller's own, so that the item cannot go while it is read.
    for (LONG i = 0; i < CAppChannels::kSlotCount; ++i) {
        // A slot may be empty, so a null channel is passed over and the search goes on.
        CChannel* channel = app->GetChannels().GetAt(i);
        if (channel)
            if (CDevDef* item = channel->AcquireItem(id)) return item;
    }
    return nullptr;
}

void GetItemPropertyValue(CDevDef* item, DWORD id, VARIANT* out) {
    // Starts out afresh without clearing it, so a string or object already in it would leak: pass
    // a new VARIANT. An id that no case handles leaves it VT_EMPTY.
    VariantInit(out);
    CItemState state;
    switch (id) {
        case OPC_PROP_CDT:
            out->vt = VT_I2;
            out->iVal = static_cast<SHORT>(item->GetItemDef().GetVarType());
            break;
        case OPC_PROP_VALUE:
            item->GetState(state);
            // The copy has its own string, so it stays valid after the item is released.
            VariantCopy(out, &state.vValue);
            break;
        case OPC_PROP_QUALITY:
            out->vt = VT_I2;
            out->iVal = static_cast<SHORT>(item->GetQuality());
            break;
        case OPC_PROP_TIME:
            item->GetState(state);
            out->vt = VT_DATE;
            out->date = ToLocalDate(state.ftUpdate);
            break;
        case OPC_PROP_RIGHTS:
            out->vt = VT_I4;
            out->lVal = item->GetItemDef().GetAccessRights();
            break;
        case OPC_PROP_DESC:
            out->vt = VT_BSTR;
            out->bstrVal = SysAllocString(u"");
            break;
        default:
            break;
    }
}

HRESULT OPCServerBase::QueryAvailableProperties(LPWSTR szItemID, DWORD* pdwCount,
                                                DWORD** ppPropertyIDs, LPWSTR** ppDescriptions,
                                                VARTYPE** ppvtDataTypes) {
    // Every output is cleared before the first error return, so a failed call leaves no stale
    // pointer that the caller might free.
    if (pdwCount) *pdwCount = 0;
    if (ppPropertyIDs) *ppPropertyIDs = nullptr;
    if (ppDescriptions) *ppDescriptions = nullptr;
    if (ppvtDataTypes) *ppvtDataTypes = nullptr;
    if (!szItemID || !pdwCount || !ppPropertyIDs || !ppDescriptions || !ppvtDataTypes)
        return E_POINTER;
    // This changes the caller's own buffer: the id reads in lower case after the call.
    LowerInPlace(szItemID);
    CDevDef* item = AcquireChannelItem(szItemID);
    if (!item) return OPC_E_UNKNOWNITEMID;
    // Kept in a local, since the item may be gone once it is released; the rest of the call needs
    // only this type.
    const VARTYPE canonical = item->GetVarType();
    item->Release();

    const DWORD n = kOpcItemPropertyCount;
    *ppPropertyIDs = opc::TaskAlloc<DWORD>(n);
    *ppDescriptions = opc::TaskAlloc<LPWSTR>(n);
    *ppvtDataTypes = opc::TaskAlloc<VARTYPE>(n);
    bool ok = *ppPropertyIDs && *ppDescriptions && *ppvtDataTypes;
    // The table gives VT_EMPTY for the item value alone, where the item's own type goes in: for a
    // VT_R4 item the types are I2, R4, I2, DATE, I4, BSTR.
    for (DWORD i = 0; ok && i < n; ++i) {
        const OpcItemProperty& p = kOpcItemProperties[i];
        (*ppPropertyIDs)[i] = p.dwId;
        (*ppvtDataTypes)[i] = p.vt == VT_EMPTY ? canonical : p.vt;
        (*ppDescriptions)[i] = opc::TaskString(std::string_view(p.szDescription));
        ok = (*ppDescriptions)[i] != nullptr;
    }
    // The loop may have stopped halfway, yet all n strings are freed: the array starts zero-filled
    // and CoTaskMemFree ignores null. The count is still 0 here, as it is set only on success.
    if (!ok) {
        if (*ppDescriptions)
            for (DWORD i = 0; i < n; ++i) CoTaskMemFree((*ppDescriptions)[i]);
        opc::TaskFree(ppPropertyIDs);
        opc::TaskFree(ppDescriptions);
        opc::TaskFree(ppvtDataTypes);
        return E_OUTOFMEMORY;
    }
    *pdwCount = n;
    return S_OK;
}

HRESULT OPCServerBase::GetItemProperties(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs,
                                         VARIANT** ppvData, HRESULT** ppErrors) {
    if (ppvData) *ppvData = nullptr;
    if (ppErrors) *ppErrors = nullptr;
    if (!szItemID || !pdwPropertyIDs || !ppvData || !ppErrors) return E_POINTER;
    CDevDef* item = AcquireChannelItem(szItemID);
    if (!item) return OPC_E_UNKNOWNITEMID;
    // Zero-filled VARIANTs are VT_EMPTY.
    *ppvData = opc::TaskAlloc<VARIANT>(dwCount);
    *ppErrors = opc::TaskAlloc<HRESULT>(dwCount);
    if (!*ppvData || !*ppErrors) {
        // From the look-up on, each return must give the reference back, or the item could never
        // be freed.
        item->Release();
        opc::TaskFree(ppvData);
        opc::TaskFree(ppErrors);
        return E_OUTOFMEMORY;
    }
    // Entry i answers id i of the request, so an id asked for twice is answered twice.
    for (DWORD i = 0; i < dwCount; ++i) {
        GetItemPropertyValue(item, pdwPropertyIDs[i], &(*ppvData)[i]);
        (*ppErrors)[i] = S_OK;
    }
    item->Release();
    return S_OK;
}

HRESULT OPCServerBase::LookupItemIDs(LPWSTR szItemID, DWORD, DWORD* pdwPropertyIDs,
                                     LPWSTR** ppszNewItemIDs, HRESULT** ppErrors) {
    if (ppszNewItemIDs) *ppszNewItemIDs = nullptr;
    if (ppErrors) *ppErrors = nullptr;
    if (!szItemID || !pdwPropertyIDs || !ppszNewItemIDs || !ppErrors) return E_POINTER;
    return E_NOTIMPL;
}
