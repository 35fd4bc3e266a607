// Direct register access: items added, read and written on a device's group by its name and
// by handle arrays, without Item objects.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "linkhub/described_floats.h"
#include "linkhub/device_ops.h"
#include "linkhub/object_support.h"
#include "linkhub/objects.h"
#include "linkhub/over_signal.h"
#include "linkhub/server_lookup.h"
#include "linkhub/texts.h"
#include "platform/win/sync.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

namespace {

constexpr WORD kQualityGood = 192;
constexpr int kPollMs = 100;
// ReadRegisters waits up to 600 s for the group's data change, CheckLockRegister 30 s.
constexpr int kReadRegistersPolls = 6000;
constexpr int kLockPolls = 300;
// After a first change of bad values, the wait for a good one: 30 s; the server's kept values
// are asked for again after 2 s without a change.
constexpr int kRefreshAnswerPolls = 300;
constexpr int kQuietPolls = 20;
// TakeValues: the arrays of a change were taken apart by the next change.
constexpr HRESULT kTornChange = E_SM_DATA_NOT_AVAILABALE;

std::u16string DeviceProtocol(IDevice* self) {
    Bstr p;
    self->get_Protocol(p.Put());
    return TextOf(p.Get());
}

// Element k of a one-dimensional array counted from its lower bound.
template <class T>
HRESULT ElementAt(SAFEARRAY* a, LONG k, T* out) {
    LONG lo = 0;
    SafeArrayGetLBound(a, 1, &lo);
    LONG at = lo + k;
    return SafeArrayGetElement(a, &at, out);
}

bool HoldsAtLeast(SAFEARRAY* a, LONG n) {
    if (!a || SafeArrayGetDim(a) != 1) return false;
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(a, 1, &lo);
    SafeArrayGetUBound(a, 1, &hi);
    return hi - lo + 1 >= n;
}

// The typing table of the device's group of that name; null without one.
std::shared_ptr<DescribedFloats> Floats(IDevice* self, BSTR group) {
    ComPtr<IGroup> g;
    if (FAILED(self->GetGroupByName(group, g.Put())) || !g) return nullptr;
    return DescribedFloatsOf(g.Get());
}

// S_OK once over, S_FALSE after the polls, the server's end when it died first (a server
// named empty is not looked at).
HRESULT WaitForOver(IOPCCallBacks* sink, int polls, std::u16string_view server) {
    const std::chrono::milliseconds bound(polls * kPollMs);
    if (server.empty()) return linkhub::WaitForOver(sink, bound) ? S_OK : S_FALSE;
    return WaitForOverWhileServed(sink, bound, server);
}

// The kept values of the sink placed in the order of the client handles; a handle without a
// value leaves its position empty.
HRESULT TakeValues(IOPCCallBacks* sink, LONG n, const ULONG* handles, SafeArray* out) {
    // No values wanted: the change itself is the answer. The sink hands its arrays only to
    // arrays of the change's own size, which an empty one never has.
    if (n == 0) {
        SafeArray none(VT_VARIANT, 0);
        if (!none) return E_SM_OUT_OF_MEMORY;
        *out = std::move(none);
        return S_OK;
    }
    SafeArray values(VT_VARIANT, ULONG(n)), clients(VT_I4, ULONG(n)), qualities(VT_I4, ULONG(n));
    if (!values || !clients || !qualities) return E_SM_OUT_OF_MEMORY;
    SAFEARRAY* pv = values.Get();
    SAFEARRAY* pc = clients.Get();
    SAFEARRAY* pq = qualities.Get();
    // The sink hands out each array of a change once: a change that comes between these
    // calls leaves a torn set, which waits for the next change like bad values do.
    if (FAILED(sink->get_ItemValues(&pv)) || FAILED(sink->get_ItemIndexes(&pc)) ||
        FAILED(sink->get_Qualities(&pq)))
        return kTornChange;
    const LONG got = LONG(values.Count());
    if (got < LONG(clients.Count()) || got < LONG(qualities.Count()))
        return E_SM_SERVER_ASYNCREAD_FAILED;
    for (LONG k = 0; k < LONG(qualities.Count()) && k < n; ++k) {
        LONG q = 0;
        ElementAt(qualities.Get(), k, &q);
        if (q != kQualityGood) return E_SM_BAD_VALUES;
    }
    SafeArray result(VT_VARIANT, ULONG(n));
    if (!result) return E_SM_OUT_OF_MEMORY;
    for (LONG j = 0; j < n; ++j) {
        for (LONG k = 0; k < LONG(clients.Count()); ++k) {
            LONG c = 0;
            ElementAt(clients.Get(), k, &c);
            if (ULONG(c) != handles[j]) continue;
            Variant v;
            ElementAt(values.Get(), k, v.Put());
            // A good value without content is the earlier change's, torn apart.
            if (v->vt == VT_EMPTY) return kTornChange;
            SafeArrayPutElement(result.Get(), &j, v.Get());
            break;
        }
    }
    *out = std::move(result);
    return S_OK;
}

// Waits for the sink's data change and takes its values. A new group's first changes may
// come before the device was read (the items' initial state, the refresh's answer from the
// cache, in either order): later changes are taken while the values are bad, until the
// time of one device read has passed since the first change.
// refresh, when given, asks for a change of every item again after a torn one (unchanged
// values send none of their own); resend, when given, asks for the server's kept values again
// after bad ones that no change has followed for a while: the items' initial state can be
// delivered after the device's answer, and nothing would follow it.
// server: the name of the server whose end ends the wait (empty: none looked at).
HRESULT AwaitValues(IOPCCallBacks* sink, int polls, LONG n, const ULONG* handles, SafeArray* result,
                    std::u16string_view server, const std::function<void()>& refresh = {},
                    const std::function<void()>& resend = {}) {
    if (const HRESULT over = WaitForOver(sink, polls, server); over != S_OK)
        return ServerFailure(over, E_SM_SERVER_ASYNCREAD_FAILED);
    sink->put_Over(0);
    HRESULT hr = TakeValues(sink, n, handles, result);
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kRefreshAnswerPolls * kPollMs);
    while ((hr == E_SM_BAD_VALUES || hr == kTornChange) &&
           std::chrono::steady_clock::now() < until) {
        if (hr == kTornChange && refresh) refresh();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        const int polls = std::max(1, int(left.count() / kPollMs));
        const bool askAgain = hr == E_SM_BAD_VALUES && resend;
        const HRESULT over =
            WaitForOver(sink, askAgain ? std::min(polls, kQuietPolls) : polls, server);
        if (ServerGone(over)) return over;
        if (over != S_OK) {
            if (!askAgain) break;
            resend();
            continue;
        }
        sink->put_Over(0);
        hr = TakeValues(sink, n, handles, result);
    }
    return hr == kTornChange ? E_SM_SERVER_ASYNCREAD_FAILED : hr;
}

}  // namespace

HRESULT AddItemsToServer(IDevice* self, LONG lTotal, BSTR szGrpName, SAFEARRAY** psaClientHandles,
                         SAFEARRAY** psaItemIDs, SAFEARRAY** psaServerHandles) {
    if (!psaServerHandles || !psaClientHandles || !psaItemIDs) return E_POINTER;
    if (lTotal < 1 || !HoldsAtLeast(*psaClientHandles, lTotal) ||
        !HoldsAtLeast(*psaItemIDs, lTotal))
        return E_INVALIDARG;
    ComPtr<IOPCServer> server;
    ComPtr<IOPCItemMgt> mgt;
    if (HRESULT hr = FindServerGroup(DeviceProtocol(self), TextOf(szGrpName), &server, &mgt);
        FAILED(hr))
        return hr;
    std::vector<Bstr> ids(static_cast<size_t>(lTotal));
    std::vector<OPCITEMDEF> defs(static_cast<size_t>(lTotal));
    for (LONG k = 0; k < lTotal; ++k) {
        LONG client = 0;
        ElementAt(*psaClientHandles, k, &client);
        ElementAt(*psaItemIDs, k, ids[size_t(k)].Put());
        OPCITEMDEF& d = defs[size_t(k)];
        d = {};
        d.szItemID = ids[size_t(k)].Get() ? ids[size_t(k)].Get() : const_cast<LPWSTR>(u"");
        d.bActive = TRUE;
        d.hClient = OPCHANDLE(client);
        d.vtRequestedDataType = VT_EMPTY;
    }
    OPCITEMRESULT* results = nullptr;
    HRESULT* errors = nullptr;
    const HRESULT hr = mgt->AddItems(DWORD(lTotal), defs.data(), &results, &errors);
    bool all = SUCCEEDED(hr) && results && errors;
    SafeArray handles(VT_I4, ULONG(lTotal));
    const std::shared_ptr<DescribedFloats> floats = Floats(self, szGrpName);
    if (results && handles) {
        for (LONG k = 0; k < lTotal; ++k) {
            // An item the server refused is reported, not passed over.
            if (!errors || errors[k] != S_OK) all = false;
            LONG h = LONG(results[k].hServer);
            SafeArrayPutElement(handles.Get(), &k, &h);
            if (floats && errors && errors[k] == S_OK)
                floats->NoteItemId(results[k].hServer, defs[size_t(k)].hClient,
                                   ids[size_t(k)].View(), results[k].vtCanonicalDataType);
        }
    }
    CoTaskMemFree(results);
    CoTaskMemFree(errors);
    if (!handles) return E_SM_OUT_OF_MEMORY;
    if (*psaServerHandles) SafeArrayDestroy(*psaServerHandles);
    *psaServerHandles = handles.Detach();
    return all ? S_OK : E_SM_SERVER_ADD_ITEM_FAILED;
}

HRESULT ReadRegisters(IDevice* self, LONG lElements, ULONG* plClientHandles, BSTR szGrpName,
                      SAFEARRAY** pItemValues) {
    if (!pItemValues || (lElements > 0 && !plClientHandles)) return E_POINTER;
    if (lElements < 0) return E_INVALIDARG;
    ComPtr<IOPCCallBacks> sink;
    if (FAILED(CreateOPCCallBacks(sink.Put())) || !sink) return E_SM_OPCCALLBACK_CREATION_FAILED;
    ComPtr<IGroup> group;
    if (HRESULT hr = self->GetGroupByName(szGrpName, group.Put()); FAILED(hr)) return hr;
    sink->put_CallBackAction(1);
    if (HRESULT hr = group->AdviseGroup(sink.Get()); FAILED(hr)) return hr;
    // Values that never change send no data change of their own: a refresh from the device
    // gives the sink every item at once.
    const auto refreshFrom = [&](LONG cache) {
        LONG cancel = 0;
        group->Refresh(cache, sink.Get(), 0, &cancel);
    };
    const auto refresh = [&] { refreshFrom(0); };
    refresh();
    SafeArray result;
    const HRESULT hr = AwaitValues(sink.Get(), kReadRegistersPolls, lElements, plClientHandles,
                                   &result, DeviceProtocol(self), refresh, [&] { refreshFrom(1); });
    group->UnAdviseGroup(sink.Get());
    if (FAILED(hr)) return hr;
    if (*pItemValues) SafeArrayDestroy(*pItemValues);
    *pItemValues = result.Detach();
    return S_OK;
}

HRESULT WriteToDevice(IDevice* self, LONG lElements, ULONG* plServerHandles, BSTR szGrpName,
                      VARIANT pItemValues, SAFEARRAY** psalErrorCodes) {
    if (!psalErrorCodes || (lElements > 0 && !plServerHandles)) return E_POINTER;
    if (lElements < 1 || !(pItemValues.vt & VT_ARRAY)) return E_INVALIDARG;
    SAFEARRAY* given = (pItemValues.vt & VT_BYREF) ? *pItemValues.pparray : pItemValues.parray;
    // A short value array is refused before anything is written.
    if (!HoldsAtLeast(given, lElements)) return E_INVALIDARG;
    ComPtr<IOPCServer> server;
    ComPtr<IOPCItemMgt> mgt;
    if (HRESULT hr = FindServerGroup(DeviceProtocol(self), TextOf(szGrpName), &server, &mgt);
        FAILED(hr))
        return hr;
    ComPtr<IOPCSyncIO> io;
    if (FAILED(mgt->QueryInterface(IID_IOPCSyncIO, io.PutVoid())) || !io)
        return E_SM_INTERNAL_ERROR;
    std::vector<Variant> values(static_cast<size_t>(lElements));
    std::vector<OPCHANDLE> handles(static_cast<size_t>(lElements));
    for (LONG k = 0; k < lElements; ++k) {
        VARTYPE vt = VT_EMPTY;
        SafeArrayGetVartype(given, &vt);
        if (vt == VT_VARIANT) {
            ElementAt(given, k, values[size_t(k)].Put());
        } else {
            return E_INVALIDARG;
        }
        handles[size_t(k)] = OPCHANDLE(plServerHandles[k]);
    }
    std::vector<VARIANT> raw(static_cast<size_t>(lElements));
    const std::shared_ptr<DescribedFloats> floats = Floats(self, szGrpName);
    for (size_t k = 0; k < raw.size(); ++k) {
        if (floats) values[k] = floats->ForServer(handles[k], *values[k].Get());
        raw[k] = *values[k].Get();
    }
    HRESULT* errors = nullptr;
    const HRESULT hr = io->Write(DWORD(lElements), handles.data(), raw.data(), &errors);
    if (errors) {
        SafeArray codes(VT_I4, ULONG(lElements));
        for (LONG k = 0; codes && k < lElements; ++k) {
            LONG c = LONG(errors[k]);
            SafeArrayPutElement(codes.Get(), &k, &c);
        }
        CoTaskMemFree(errors);
        if (*psalErrorCodes) SafeArrayDestroy(*psalErrorCodes);
        *psalErrorCodes = codes.Detach();
    }
    return hr == S_OK ? S_OK : ServerFailure(hr, E_SM_SERVER_SYNCWRITE_FAILED);
}

HRESULT RemoveGroupFromServer(IGroup* pGroup) {
    if (!pGroup) return E_POINTER;
    if (HRESULT hr = pGroup->Unregister(); FAILED(hr)) return hr;
    return pGroup->Detach();
}

HRESULT CheckLockRegister(LONG lElements, ULONG* plClientHandles, IOPCCallBacks* pSink, LONG* lLock,
                          SAFEARRAY** pItemValues) {
    if (!pSink) return E_SM_SINK_OBJECT_FAILED;
    if (!lLock || !pItemValues || lElements < 1 || !plClientHandles) return E_POINTER;
    pSink->put_CallBackAction(1);
    SafeArray result;
    if (HRESULT hr = AwaitValues(pSink, kLockPolls, lElements, plClientHandles, &result, u"");
        FAILED(hr))
        return hr;
    LONG at = 0;
    Variant first, n;
    SafeArrayGetElement(result.Get(), &at, first.Put());
    *lLock = SUCCEEDED(VariantChangeType(n.Get(), first.Get(), 0, VT_I4)) ? n->lVal : 0;
    if (*pItemValues) SafeArrayDestroy(*pItemValues);
    *pItemValues = result.Detach();
    return S_OK;
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
