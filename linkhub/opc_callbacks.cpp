// The OPCCallBacks sink: a group's values come back through it, kept for a waiting reader
// or raised as events to the sink's own clients.
#include <atomic>
#include <mutex>
#include <span>
#include <vector>

#include "linkhub/late_binding.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/object_support.h"
#include "linkhub/objects.h"
#include "linkhub/over_signal.h"
#include "platform/com/connpoint.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/opcda/opcda.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

namespace {

// The CallBackAction value with which OnDataChange keeps the arrays and sets Over. With any other
// value, the initial 0 included, it raises the event instead.
constexpr LONG kStoreMode = 1;

// Copies the elements of from into to; both one-dimensional with the same bounds.
HRESULT CopyElements(SAFEARRAY* from, SAFEARRAY* to) {
    if (!from || !to || SafeArrayGetDim(from) != 1 || SafeArrayGetDim(to) != 1) return E_INVALIDARG;
    // The bounds start as an empty range, 0 to -1, for the case that a query fills nothing in.
    LONG fl = 0, fu = -1, tl = 0, tu = -1;
    SafeArrayGetLBound(from, 1, &fl);
    SafeArrayGetUBound(from, 1, &fu);
    SafeArrayGetLBound(to, 1, &tl);
    SafeArrayGetUBound(to, 1, &tu);
    VARTYPE fvt = VT_EMPTY, tvt = VT_EMPTY;
    SafeArrayGetVartype(from, &fvt);
    SafeArrayGetVartype(to, &tvt);
    // Elements are copied in place and the target is never resized, so the caller must size it
    // beforehand. A source of 0 to 4 and a target of 0 to 3 are refused before an element is
    // written.
    if (fl != tl || fu != tu || fvt != tvt) return E_INVALIDARG;
    // These are the two element types the sink keeps: VARIANT for values, I4 for handles and
    // qualities.
    if (fvt != VT_VARIANT && fvt != VT_I4) return E_INVALIDARG;
    // k is an offset from the lower bound, not an index: bounds 1 to 5 run k from 0 to 4.
    for (LONG k = 0; k <= fu - fl; ++k) {
        Variant v;
        if (FAILED(SafeArray::VariantAt(from, k, &v))) return E_INVALIDARG;
        // An I4 array takes the number, a VARIANT array the whole VARIANT.
        const HRESULT hr = fvt == VT_VARIANT ? SafeArray::SetElement(to, k, v)
                                             : SafeArray::SetElement(to, k, v->lVal);
        // Elements copied before the failing one stay in the target.
        if (FAILED(hr)) return E_INVALIDARG;
    }
    return S_OK;
}

}  // namespace

// The server delivers through IOPCDataCallback, and the client reads through IOPCCallBacks or
// listens on the connection point. These can run on different threads, so the kept data sits
// behind keptLock_, while over_ has its own lock and action_ is atomic.
class OPCCallBacks final
    : public com::DispatchObject<OPCCallBacks, IOPCCallBacks, IOPCDataCallback,
                                 IConnectionPointContainer, ISupportErrorInfo> {
public:
    // Ends the clients' connections while events_ still exists.
    ~OPCCallBacks() override { events_.UnadviseAll(); }

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == IID_IOPCCallBacks ? S_OK : S_FALSE;
    }

    // ---- IOPCCallBacks ----
    HRESULT get_Over(LONG* v) override {
        if (!v) return E_POINTER;
        *v = over_.Get() ? 1 : 0;
        return S_OK;
    }
    HRESULT put_Over(LONG v) override {
        // Any nonzero value counts as set. OnDataChange sets the signal but does not clear it, so
        // a sink used for a second operation needs 0 put here first, or the next wait ends at
        // once.
        over_.Set(v != 0);
        return S_OK;
    }
    HRESULT get_CallBackAction(LONG* v) override {
        if (!v) return E_POINTER;
        *v = action_.load();
        return S_OK;
    }
    HRESULT put_CallBackAction(LONG v) override {
        action_.store(v);
        return S_OK;
    }
    // GroupHandle and ItemCount hold what a client put there; the callbacks neither read nor write
    // them.
    HRESULT get_GroupHandle(LONG* v) override { return Out(v, groupHandle_); }
    HRESULT put_GroupHandle(LONG v) override { return In(&groupHandle_, v); }
    HRESULT get_ItemCount(LONG* v) override { return Out(v, itemCount_); }
    HRESULT put_ItemCount(LONG v) override { return In(&itemCount_, v); }
    HRESULT get_ItemValues(SAFEARRAY** v) override { return ReadKept(&values_, v); }
    HRESULT put_ItemValues(SAFEARRAY** v) override { return WriteKept(&values_, v); }
    HRESULT get_ItemIndexes(SAFEARRAY** v) override { return ReadKept(&indexes_, v); }
    HRESULT put_ItemIndexes(SAFEARRAY** v) override { return WriteKept(&indexes_, v); }
    HRESULT get_Qualities(SAFEARRAY** v) override { return ReadKept(&qualities_, v); }
    HRESULT put_Qualities(SAFEARRAY** v) override { return WriteKept(&qualities_, v); }

    // ---- IOPCDataCallback ----
    HRESULT OnDataChange(DWORD dwTransid, OPCHANDLE hGroup, HRESULT, HRESULT, DWORD dwCount,
                         OPCHANDLE* phClientItems, VARIANT* pvValues, WORD* pwQualities, FILETIME*,
                         HRESULT*) override {
        // A delivery without its arrays is dropped with S_OK and Over stays as it was. A count of
        // 0 needs no arrays and goes on with empty ones.
        if (dwCount && (!phClientItems || !pvValues || !pwQualities)) return S_OK;
        // The three arrays run in parallel: element k of each belongs to the same item. Qualities
        // arrive as WORD and are widened to I4.
        SafeArray values(VT_VARIANT, dwCount), handles(VT_I4, dwCount), qualities(VT_I4, dwCount);
        if (!values || !handles || !qualities) return S_OK;
        for (LONG k = 0; k < LONG(dwCount); ++k) {
            values.SetElement(k, pvValues[k]);
            VariantClear(&pvValues[k]);
            handles.SetElement(k, LONG(phClientItems[k]));
            qualities.SetElement(k, LONG(pwQualities[k]));
        }
        if (action_.load() == kStoreMode) {
            {
                // All three are replaced under one lock, and a delivery nobody has read yet is
                // lost to the new one.
                std::lock_guard lock(keptLock_);
                values_ = std::move(values);
                indexes_ = std::move(handles);
                qualities_ = std::move(qualities);
            }
            // Set only after the arrays are stored and the lock is released, so a waiter woken by
            // it finds the values in place.
            over_.Set(true);
            return S_OK;
        }
        // Arguments last first, as Invoke expects them.
        VARIANT args[6];
        for (VARIANT& a : args) VariantInit(&a);
        args[0].vt = VT_ARRAY | VT_I4;
        // The VARIANTs borrow the arrays, which the local SafeArray objects still own. They must
        // not be cleared here, or the arrays would be freed twice.
        args[0].parray = qualities.Get();
        args[1].vt = VT_ARRAY | VT_I4;
        args[1].parray = handles.Get();
        args[2].vt = VT_I4;
        args[2].lVal = LONG(dwCount);
        args[3].vt = VT_I4;
        args[3].lVal = LONG(hGroup);
        args[4].vt = VT_I4;
        args[4].lVal = LONG(dwTransid);
        // Last here is first for the client, whose handler receives values, dwTransid, hGroup,
        // dwCount, handles and qualities.
        args[5].vt = VT_ARRAY | VT_VARIANT;
        args[5].parray = values.Get();
        Raise(DISPID_OPCCB_DATACHANGE, args);
        return S_OK;
    }
    // Raises the event whatever CallBackAction says, and neither keeps the values nor sets Over.
    // The handler receives the values first, then the transaction number.
    HRESULT OnReadComplete(DWORD dwTransid, OPCHANDLE, HRESULT, HRESULT, DWORD dwCount, OPCHANDLE*,
                           VARIANT* pvValues, WORD*, FILETIME*, HRESULT*) override {
        if (dwCount && !pvValues) return S_OK;
        SafeArray values(VT_VARIANT, dwCount);
        if (!values) return S_OK;
        for (LONG k = 0; k < LONG(dwCount); ++k) values.SetElement(k, pvValues[k]);
        VARIANT args[2];
        VariantInit(&args[0]);
        VariantInit(&args[1]);
        args[0].vt = VT_I4;
        args[0].lVal = LONG(dwTransid);
        args[1].vt = VT_ARRAY | VT_VARIANT;
        args[1].parray = values.Get();
        Raise(DISPID_OPCCB_READCOMPLETE, args);
        return S_OK;
    }
    // Clients learn the transaction number only; the status and the per-item errors are not passed
    // on.
    HRESULT OnWriteComplete(DWORD dwTransid, OPCHANDLE, HRESULT, DWORD, OPCHANDLE*,
                            HRESULT*) override {
        VARIANT args[1];
        VariantInit(&args[0]);
        args[0].vt = VT_I4;
        args[0].lVal = LONG(dwTransid);
        Raise(DISPID_OPCCB_WRITECOMPLETE, args);
        return S_OK;
    }
    // The handler receives dwTransid first and hGroup second, the reverse of their places in args.
    HRESULT OnCancelComplete(DWORD dwTransid, OPCHANDLE hGroup) override {
        VARIANT args[2];
        VariantInit(&args[0]);
        VariantInit(&args[1]);
        args[0].vt = VT_I4;
        args[0].lVal = LONG(hGroup);
        args[1].vt = VT_I4;
        args[1].lVal = LONG(dwTransid);
        Raise(DISPID_OPCCB_CANCELCOMPLETE, args);
        return S_OK;
    }

    // ---- IConnectionPointContainer ----
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
        ConnectionPoint* points[] = {&events_};
        return com::EnumConnectionPointsOf(points, ppEnum);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
        ConnectionPoint* points[] = {&events_};
        return com::FindConnectionPointIn(points, riid, ppCP);
    }

    static std::span<const com::Member<OPCCallBacks>> DispatchTable();

    // Gives WaitForOver the signal itself, so it can block on it rather than poll get_Over.
    OverSignal& Over() { return over_; }

private:
    using ConnectionPoint = com::ConnectionPoint;

    template <class T>
    HRESULT Out(T* out, const T& value) {
        if (!out) return E_POINTER;
        std::lock_guard lock(keptLock_);
        *out = value;
        return S_OK;
    }
    template <class T>
    HRESULT In(T* field, T value) {
        std::lock_guard lock(keptLock_);
        *field = value;
        return S_OK;
    }

    // A kept array is read once: its elements go to the caller's array, then it is released.
    HRESULT ReadKept(SafeArray* kept, SAFEARRAY** out) {
        // The caller supplies the array to fill; none is allocated here.
        if (!out || !*out) return E_POINTER;
        SafeArray taken;
        {
            std::lock_guard lock(keptLock_);
            if (!*kept) return E_SM_DATA_NOT_AVAILABALE;
            // Moved out under the lock but copied after it, so a delivery need not wait for the
            // copy. The kept array is used up even if CopyElements then refuses the caller's
            // bounds.
            taken = std::move(*kept);
        }
        return CopyElements(taken.Get(), *out);
    }
    HRESULT WriteKept(SafeArray* kept, SAFEARRAY** in) {
        if (!in || !*in) return E_POINTER;
        std::lock_guard lock(keptLock_);
        // Overwrites the elements of an array that is already kept and creates none, so a put
        // before the first stored delivery, or after a read has taken the array, fails.
        if (!*kept) return E_INVALIDARG;
        return CopyElements(*in, kept->Get());
    }

    // Must be called without keptLock_: a client's handler may call the getters of this sink, and
    // std::mutex cannot be locked twice by one thread.
    void Raise(DISPID id, std::span<VARIANT> args) { RaiseEvent(events_, id, args); }

    OverSignal over_;
    std::atomic<LONG> action_{0};
    std::mutex keptLock_;  // guards the kept arrays and the two plain fields
    SafeArray values_, indexes_, qualities_;
    LONG groupHandle_ = 0;
    LONG itemCount_ = 0;
    ConnectionPoint events_{this, DIID__IOPCCallBacksEvents};
};

namespace {

using O = OPCCallBacks;
// The numbers are the dispatch IDs that late-bound clients call with, so an existing member must
// keep its number whatever its place in the table.
const com::Member<O> kOpcTable[] = {
    LB_PROP(O, Over, 0x1),        LB_PROP(O, ItemValues, 0x2), LB_PROP(O, CallBackAction, 0x3),
    LB_PROP(O, ItemIndexes, 0x4), LB_PROP(O, Qualities, 0x5),  LB_PROP(O, GroupHandle, 0x6),
    LB_PROP(O, ItemCount, 0x7),
};

}  // namespace

std::span<const com::Member<OPCCallBacks>> OPCCallBacks::DispatchTable() {
    return kOpcTable;
}

HRESULT CreateOPCCallBacks(IOPCCallBacks** out) {
    return MakeInto<OPCCallBacks>(out, E_SM_OPCCALLBACK_CREATION_FAILED);
}

bool WaitForOver(IOPCCallBacks* sink, std::chrono::milliseconds bound) {
    // The cast tells a sink of this class, which can wake its waiter, from another implementation
    // that offers only get_Over.
    if (auto* own = dynamic_cast<OPCCallBacks*>(sink)) return own->Over().WaitFor(bound);
    return PollOver(sink, bound);
}

HRESULT GetOPCCallBacksClassObject(REFIID riid, void** ppv) {
    return com::GetClassFactory<OPCCallBacks>(riid, ppv);
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
