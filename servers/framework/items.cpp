/*
 * Keeps a channel item: its definition unpacked into flags, its last value with quality and time,
 * its listeners and its pending write. Polled values enter through UpdateValue, which stores what
 * changed and notifies; a write enters through SetWriteRequest, and CompleteWrite passes its value
 * along the same path. Value, quality, listeners and write request share m_valueLock, which
 * methods ending in Locked expect to be held, while the reference count, activation count and
 * state flags are atomic. The first activation hands the item to its channel and the last one
 * takes it back.
 */
#include "servers/framework/items.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "platform/win/codepage.h"
#include "platform/win/time.h"
#include "servers/framework/channel.h"
#include "servers/framework/variant_helper.h"

namespace {

FILETIME Now() {
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    return ft;
}

// The value an item shows before it was ever read.
void SetUnreadMarker(VARIANT& v, VARTYPE vt) {
    // Frees what v holds, so v must be an initialised VARIANT. The marker is the lowest value of a
    // signed or floating type and the highest of an unsigned one: -32768 for VT_I2, 65535 for
    // VT_UI2. A device that really holds the marker shows no change of value on the first read;
    // listeners then hear of it only through the quality.
    VariantClear(&v);
    v.vt = vt;
    switch (vt) {
        case VT_I2:
            v.iVal = SHRT_MIN;
            break;
        case VT_I4:
            v.lVal = INT_MIN;
            break;
        case VT_R4:
            v.fltVal = -FLT_MAX;
            break;
        case VT_R8:
            v.dblVal = -DBL_MAX;
            break;
        case VT_UI2:
            v.uiVal = USHRT_MAX;
            break;
        case VT_UI4:
            v.ulVal = UINT_MAX;
            break;
        case VT_BSTR:
            // A null BSTR counts as an empty string, so a first read of an empty text is no change
            // of value either.
            v.bstrVal = nullptr;
            break;
        default:
            v.llVal = 0;
            break;
    }
}

// Empties a VARIANT but keeps its type, so that the next decode starts clean.
void EmptyKeepType(VARIANT& v) {
    const VARTYPE vt = v.vt;
    VariantClear(&v);
    v.vt = vt;
    // The type is put back after the clear, so the payload must be zero: under VT_BSTR a leftover
    // pointer would be freed a second time by the next clear.
    v.llVal = 0;
}

}  // namespace

// ---- CItemDef ----

BOOL CItemDef::Init(const DataSourceDef* def) {
    if (!def) return FALSE;
    m_nAddress = def->number;
    m_nSubAddress = def->subNumber;
    m_nKindCode = def->kind;
    m_nUpdatePeriod = def->updatePeriod;
    m_nFamilyConstant = def->familyConstant;
    m_vt = def->vt;
    m_nDataType = def->dataType;
    m_nServerValues[0] = def->serverData[0];
    m_nServerValues[1] = def->serverData[1];

    // Built in a local and stored whole, so a second Init leaves no flag of the earlier definition
    // behind.
    WORD f = 0;
    if (def->sourceClass == 1) f |= flagClass1;
    if (def->sourceClass == 2) f |= flagClass2;
    if (def->isSigned) f |= flagSigned;
    if (def->wordSwap) f |= flagWordSwap;
    // Access is 1 for read, 2 for write and 3 for both; with another value the item gets neither
    // right.
    if (def->access == 1 || def->access == 3) f |= flagReadable;
    if (def->access == 2 || def->access == 3) f |= flagWritable;
    switch (def->kind) {
        case 1:
            f |= flagKind1;
            break;
        case 2:
            f |= flagKind2;
            break;
        case 3:
            f |= flagKind3;
            break;
        case 4:
            f |= flagKind4;
            break;
        // These four kinds share one flag; which of them it is can be told only from m_nKindCode.
        case 5:
        case 6:
        case 7:
        case 8:
            f |= flagKindCode;
            break;
        case 9:
            f |= flagKind9;
            break;
        default:
            break;
    }
    m_wFlags = f;
    return TRUE;
}

LONG CItemDef::GetAccessRights() const {
    const bool r = m_wFlags & flagReadable;
    const bool w = m_wFlags & flagWritable;
    // Gives back the numbers Init took: access 3 sets both flags and returns as 3.
    return r && w ? 3 : r ? 1 : w ? 2 : 0;
}

// Init sets at most one kind flag, so the order of the tests does not matter. Kind 6 sets
// flagKindCode and comes back from m_nKindCode as 6; a kind Init does not know, such as 12, gives
// 0.
LONG CItemDef::GetRegisterKind() const {
    if (m_wFlags & flagKind1) return 1;
    if (m_wFlags & flagKind2) return 2;
    if (m_wFlags & flagKind3) return 3;
    if (m_wFlags & flagKind4) return 4;
    if (m_wFlags & flagKind9) return 9;
    if (m_wFlags & flagKindCode) return m_nKindCode;
    return 0;
}

// ---- CItemValue ----

CItemValue::CItemValue() : ftTime(Now()) {
    VariantInit(&vValue);
}

CItemValue::~CItemValue() {
    VariantClear(&vValue);
}

// ---- CDevDef ----

CDevDef::CDevDef() : m_ftUpdate(Now()) {
    VariantInit(&m_vValue);
}

CDevDef::~CDevDef() {
    // No lock is needed, as nobody else may hold the item by now. Only the block is deleted; the
    // listeners belong to others.
    delete RareLocked();
    VariantClear(&m_vValue);
}

BOOL CDevDef::Init(const WCHAR* itemId, DWORD handle, CChannel* channel, WORD deviceType,
                   DWORD deviceAddress, const DataSourceDef* def) {
    // The id is stored first because this step can fail, and the item is then left without any
    // other change.
    if (!m_itemId.Assign(itemId ? std::u16string_view(itemId) : std::u16string_view()))
        return FALSE;
    m_pChannel = channel;
    m_wDeviceType = deviceType;
    m_dwDeviceAddress = deviceAddress;
    m_dwHandle = handle;
    const VARTYPE vt = def ? def->vt : VARTYPE(VT_EMPTY);
    // The record gets the item's type as well, because ValueDiffersLocked takes a value of another
    // type as no change. Without a definition both are VT_EMPTY.
    m_record.vValue.vt = vt;
    m_address.Init(def);
    std::lock_guard guard(m_valueLock);
    m_nStatus = kItemStatusNotAnswered;
    SetUnreadMarker(m_vValue, vt);
    return TRUE;
}

LONG CDevDef::Release() {
    // Read while this reference still holds the item: once only the channel's is left, another
    // thread may take one and let the channel forget and free the item.
    CChannel* const channel = m_pChannel.load();
    const DWORD handle = m_dwHandle.load();
    // fetch_sub gives the count before the decrement: 1 means this was the last reference, 2 that
    // one is left.
    const LONG before = m_nRefCount.fetch_sub(1);
    if (before == 1) {
        delete this;
        return 0;
    }
    // Only the channel's own reference may be left: the channel lets go of it unless a look-up
    // took the item again meanwhile.
    if (before == 2 && channel) channel->ForgetItemIfUnused(handle, this);
    // Worked out from the local count, since the item may already be freed and no member may be
    // read.
    return before - 1;
}

// Counts activations, so that several users can share the item; only the steps 0 to 1 and 1 to 0
// reach the channel. Returns whether stateActive was set before the call.
BOOL CDevDef::SetActive(BOOL active) {
    if (!active) {
        LONG count = m_nActivations.load();
        // A failed exchange reloads count, and the loop ends at 0, so a surplus deactivation
        // cannot take the counter below zero.
        while (count > 0 && !m_nActivations.compare_exchange_weak(count, count - 1)) {
        }
        // Here count is the value before the decrement: 1 for the last user, 0 when nothing was
        // active and there is nothing to undo.
        if (count == 1) {
            if (CChannel* channel = m_pChannel.load()) channel->RemoveItem(this);
            SetQuality(OPC_QUALITY_OUT_OF_SERVICE);
        }
        return (m_nStateFlags.fetch_and(~stateActive) & stateActive) != 0;
    }
    LONG count = m_nActivations.load();
    for (;;) {
        // Of two threads that both see 0, one makes it 1 and goes on to start the polling; the
        // other's exchange fails, it sees 1, makes it 2 and returns below.
        if (count == 0) {
            if (m_nActivations.compare_exchange_weak(count, 1)) break;
        } else if (m_nActivations.compare_exchange_weak(count, count + 1)) {
            return (m_nStateFlags.fetch_or(stateActive) & stateActive) != 0;
        }
    }
    // The first activation hands the item to polling.
    CChannel* channel = m_pChannel.load();
    // Set before the item is handed over, so that this starting quality cannot overwrite the
    // result of a first poll.
    SetQuality(channel && channel->IsEnabled() ? OPC_QUALITY_BAD : OPC_QUALITY_OUT_OF_SERVICE);
    if (channel) channel->AddItem(this);
    return (m_nStateFlags.fetch_or(stateActive) & stateActive) != 0;
}

BOOL CDevDef::SetPolled(BOOL polled) {
    // One atomic step sets the flag and fetches its old state, so of two threads setting it at
    // once only one is told it was clear.
    const LONG before =
        polled ? m_nStateFlags.fetch_or(statePolled) : m_nStateFlags.fetch_and(~statePolled);
    return (before & statePolled) != 0;
}

HRESULT CDevDef::UpdateValue(CItemValue* record, BOOL write, void* deviceContext, LONG spare,
                             BOOL qualityOnly) {
    (void)write;
    (void)deviceContext;
    (void)spare;
    if (!record) return E_INVALIDARG;
    // The lock is taken here and not in UpdateValueLocked, because CompleteWrite calls that with
    // the lock already held.
    std::lock_guard guard(m_valueLock);
    return UpdateValueLocked(record, qualityOnly);
}

HRESULT CDevDef::UpdateValueLocked(CItemValue* record, BOOL qualityOnly) {
    // The time moves on even if nothing else changed; listeners are not told of that alone and see
    // the newer time at the next notification.
    m_ftUpdate = record->ftTime;
    // Only a good read can replace the value. After a good 5, a bad read keeps the 5, changes the
    // quality and notifies.
    const bool change =
        record->wQuality == OPC_QUALITY_GOOD && !qualityOnly && ValueDiffersLocked(record->vValue);
    if (!change && record->wQuality == m_wQuality) return S_OK;
    m_nStateFlags.fetch_and(~stateNeverUpdated);
    m_wQuality = record->wQuality;
    HRESULT hr = S_OK;
    if (change) hr = VariantCopy(&m_vValue, &record->vValue);
    // The record is used up: it keeps its type but loses its value, so a caller that still needs
    // the value must copy it beforehand. The early return above leaves the record as it was.
    EmptyKeepType(record->vValue);
    NotifyLocked();
    return hr;
}

void CDevDef::NotifyLocked() {
    // Listeners run with m_valueLock held, so the list cannot change during the walk, but a slow
    // listener holds up everyone who needs this item's value.
    if (Rare* rare = RareLocked()) {
        for (CDevDefListener* l : rare->listeners)
            l->OnChannelItemChanged(m_vValue, m_wQuality, m_ftUpdate);
    } else if (m_listeners) {
        reinterpret_cast<CDevDefListener*>(m_listeners)
            ->OnChannelItemChanged(m_vValue, m_wQuality, m_ftUpdate);
    }
}

// m_listeners is one word with three meanings: 0 for no listener, a plain pointer for a single
// one, or a pointer to a Rare block marked with kRareTag. The block is made once there is a second
// listener or a write request. Null means no memory, and m_listeners is then unchanged.
CDevDef::Rare* CDevDef::MakeRareLocked() {
    if (Rare* rare = RareLocked()) return rare;
    std::unique_ptr<Rare> rare(new (std::nothrow) Rare);
    if (!rare) return nullptr;
    // The single listener moves into the block before the word is switched over. Should push_back
    // throw, unique_ptr frees the block and the item still has its listener.
    if (m_listeners) rare->listeners.push_back(reinterpret_cast<CDevDefListener*>(m_listeners));
    m_listeners = reinterpret_cast<std::uintptr_t>(rare.get()) | kRareTag;
    return rare.release();
}

void CDevDef::AddListener(CDevDefListener* listener) {
    std::lock_guard guard(m_valueLock);
    // A first listener goes straight into the word and needs no allocation. A block with an empty
    // list is not 0, because of its address and tag, so it takes the path below.
    if (!m_listeners) {
        m_listeners = reinterpret_cast<std::uintptr_t>(listener);
        return;
    }
    Rare* rare = MakeRareLocked();
    if (!rare) throw std::bad_alloc();
    rare->listeners.push_back(listener);
}

void CDevDef::RemoveListener(CDevDefListener* listener) {
    std::lock_guard guard(m_valueLock);
    Rare* rare = RareLocked();
    if (!rare) {
        // A listener that is not registered is ignored.
        if (m_listeners == reinterpret_cast<std::uintptr_t>(listener)) m_listeners = 0;
        return;
    }
    // Nothing stops a listener from being added twice to the list; it is then told twice, and this
    // one call removes both entries.
    std::erase(rare->listeners, listener);
    // Back to the one listener in place when nothing else needs the block.
    if (!rare->write && rare->listeners.size() <= 1) {
        // The remaining listener is read out before the block is deleted. A block with a write
        // request stays, as it holds the token and the result.
        m_listeners =
            rare->listeners.empty() ? 0 : reinterpret_cast<std::uintptr_t>(rare->listeners.front());
        delete rare;
    }
}

BOOL CDevDef::ValueDiffers(const VARIANT& value) const {
    std::lock_guard guard(m_valueLock);
    return ValueDiffersLocked(value);
}

BOOL CDevDef::ValueDiffersLocked(const VARIANT& v) const {
    // A value of another type counts as no change, so UpdateValueLocked does not store it and the
    // item keeps its type.
    if (v.vt != m_vValue.vt) return FALSE;
    switch (v.vt) {
        case VT_I2:
        case VT_UI2:
            // The signed and unsigned members share the same bytes, so one comparison serves both:
            // -1 is compared as 65535 on either side.
            return v.uiVal != m_vValue.uiVal;
        case VT_I4:
        case VT_UI4:
            return v.ulVal != m_vValue.ulVal;
        case VT_R4:
            // A NaN on either side counts as a change, so an item that keeps reading NaN notifies
            // at each good read.
            return std::isnan(v.fltVal) || std::isnan(m_vValue.fltVal) ||
                   v.fltVal != m_vValue.fltVal;
        case VT_R8:
        case VT_DATE:
            return std::isnan(v.dblVal) || std::isnan(m_vValue.dblVal) ||
                   v.dblVal != m_vValue.dblVal;
        case VT_BSTR: {
            // Lengths are in bytes, so texts with zeros inside compare correctly. A null and an
            // empty string both have length 0 and are equal; the test of a keeps null pointers
            // away from memcmp.
            const UINT a = SysStringByteLen(v.bstrVal);
            const UINT b = SysStringByteLen(m_vValue.bstrVal);
            if (a != b) return TRUE;
            return a != 0 && std::memcmp(v.bstrVal, m_vValue.bstrVal, a) != 0;
        }
        default:
            return FALSE;
    }
}

// Makes the request when it is first needed, so items never written do without the block. Null
// means either that the item takes no writes or that memory ran out; SetWriteRequest tests the
// first case beforehand to tell them apart.
CDevDef::WriteRequest* CDevDef::WriteRequestLocked() {
    if (Rare* rare = RareLocked(); rare && rare->write) return &*rare->write;
    if (!HasWriteRequest()) return nullptr;
    Rare* rare = MakeRareLocked();
    if (!rare) return nullptr;
    rare->write.emplace();
    // The value waiting to be written starts as the one an item shows before any read.
    SetUnreadMarker(rare->write->vValue, GetVarType());
    return &*rare->write;
}

const CDevDef::WriteRequest* CDevDef::ExistingWriteRequestLocked() const {
    const Rare* rare = RareLocked();
    return rare && rare->write ? &*rare->write : nullptr;
}

HRESULT CDevDef::SetWriteRequest(DWORD token, const VARIANT& value, bool holdResult) {
    // Token 0 stands for no pending write, so it cannot name one: the call does nothing and no
    // reference is taken.
    if (token == 0) return S_OK;
    {
        std::lock_guard guard(m_valueLock);
        if (!HasWriteRequest()) return OPC_E_BADRIGHTS;
        WriteRequest* request = WriteRequestLocked();
        if (!request) return E_OUTOFMEMORY;
        // Two locks on one slot: dwToken while a write is under way, dwHolder while its result is
        // kept. If 7 writes with holdResult, 8 is still refused after ClearWriteToken(7), until
        // ReleaseWriteResult(7); 7 itself may write again in between.
        if (request->dwToken != 0 || (request->dwHolder != 0 && request->dwHolder != token))
            return KVR_E_WRITE_PENDING;
        request->dwToken = token;
        if (holdResult) request->dwHolder = token;
        const HRESULT hr = VariantCopy(&request->vValue, &value);
        if (FAILED(hr)) {
            // The slot is given up again, or the failed request would block later writes.
            request->dwToken = 0;
            return hr;
        }
    }
    // The pending write holds the item until the write thread is done with it.
    AddRef();
    return S_OK;
}

HRESULT CDevDef::CompleteWrite(DWORD token, HRESULT result, void* deviceContext) {
    (void)token;
    (void)deviceContext;
    std::lock_guard guard(m_valueLock);
    WriteRequest* request = WriteRequestLocked();
    if (!request) return E_FAIL;
    request->hrResult = result;
    // A failed device write leaves the item's value alone. The return value says only that the
    // result was recorded; the failure itself is read through GetWriteResult.
    if (FAILED(result)) return S_OK;
    CItemValue record;
    record.ftTime = Now();
    record.wQuality = OPC_QUALITY_GOOD;
    // Works on a copy, because UpdateValueLocked empties the record it is given, while the request
    // keeps its value for GetWriteValue.
    HRESULT hr = VariantCopy(&record.vValue, &request->vValue);
    if (SUCCEEDED(hr)) {
        // Shows the written value to the listeners at once, without waiting for the next poll.
        hr = UpdateValueLocked(&record, FALSE);
        if (FAILED(hr)) VariantCopy(&request->vValue, &record.vValue);
    }
    request->hrResult = hr;
    return hr;
}

HRESULT CDevDef::ClearWriteToken(DWORD token) {
    std::lock_guard guard(m_valueLock);
    // Cleared only for the token that set it, so a late call for an older write cannot free the
    // slot of a newer one.
    if (Rare* rare = RareLocked(); rare && rare->write && rare->write->dwToken == token)
        rare->write->dwToken = 0;
    return S_OK;
}

void CDevDef::ReleaseWriteResult(DWORD token) {
    std::lock_guard guard(m_valueLock);
    // Only the holder's own token lifts the hold. The request itself stays, so its last result can
    // still be read.
    if (Rare* rare = RareLocked(); rare && rare->write && rare->write->dwHolder == token)
        rare->write->dwHolder = 0;
}

HRESULT CDevDef::GetWriteResult() const {
    std::lock_guard guard(m_valueLock);
    if (const WriteRequest* request = ExistingWriteRequestLocked()) return request->hrResult;
    // An item that takes writes but has had none yet answers S_OK.
    return HasWriteRequest() ? S_OK : OPC_E_BADRIGHTS;
}

DWORD CDevDef::GetWriteToken() const {
    std::lock_guard guard(m_valueLock);
    const WriteRequest* request = ExistingWriteRequestLocked();
    return request ? request->dwToken : 0;
}

HRESULT CDevDef::GetWriteValue(VARIANT& out) const {
    std::lock_guard guard(m_valueLock);
    // VariantCopy clears its target first, so out must be an initialised VARIANT.
    if (const WriteRequest* request = ExistingWriteRequestLocked())
        return VariantCopy(&out, &request->vValue);
    if (!HasWriteRequest()) return OPC_E_BADRIGHTS;
    // The same value a new request would start with, given without making the block.
    SetUnreadMarker(out, GetVarType());
    return S_OK;
}

// A double holds each 32-bit integer exactly, so the integer limits lose nothing. Types without a
// numeric range give 0.0.
double CDevDef::GetMaxValue() const {
    switch (GetVarType()) {
        case VT_I2:
            return 32767.0;
        case VT_I4:
            return 2147483647.0;
        case VT_R4:
            return FLT_MAX;
        case VT_R8:
            return DBL_MAX;
        case VT_UI2:
            return 65535.0;
        case VT_UI4:
            return 4294967295.0;
        default:
            return 0.0;
    }
}

double CDevDef::GetMinValue() const {
    switch (GetVarType()) {
        case VT_I2:
            return -32768.0;
        case VT_I4:
            return -2147483648.0;
        case VT_R4:
            return FLT_MIN;
        case VT_R8:
            return DBL_MIN;
        // The unsigned types end up here too, as their lowest value is 0.
        default:
            return 0.0;
    }
}

CHLVString CDevDef::GetItemId() const {
    return CHLVString(hv::FromUtf16(m_itemId.view()).c_str());
}

WORD CDevDef::GetQuality() const {
    std::lock_guard guard(m_valueLock);
    return m_wQuality;
}

void CDevDef::SetQuality(WORD quality) {
    std::lock_guard guard(m_valueLock);
    // Listeners hear only of a real change. m_ftUpdate is left alone, so they get the new quality
    // with the time of the last update.
    if (m_wQuality == quality) return;
    m_wQuality = quality;
    NotifyLocked();
}
