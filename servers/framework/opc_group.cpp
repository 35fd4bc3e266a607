#include "servers/framework/opc_group.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/win/sync.h"
#include "platform/win/time.h"
#include "servers/framework/app.h"
#include "servers/framework/items.h"
#include "servers/framework/opc_server.h"
#include "servers/framework/opc_util.h"
#include "servers/framework/variant_helper.h"

using hv::ComPtr;
using hv::Variant;

// ---- stream formats ----

UINT OpcStreamFormatData() {
    static const UINT id = RegisterClipboardFormatA(OPCSTMFORMATDATA);
    return id;
}
UINT OpcStreamFormatDataTime() {
    static const UINT id = RegisterClipboardFormatA(OPCSTMFORMATDATATIME);
    return id;
}
UINT OpcStreamFormatWriteComplete() {
    static const UINT id = RegisterClipboardFormatA(OPCSTMFORMATWRITECOMPLETE);
    return id;
}

namespace {

// Global memory that grows in 4096-byte steps.
class StreamWriter {
public:
    ~StreamWriter() {
        if (m_h) GlobalFree(m_h);
    }
    bool Put(const void* data, size_t n) {
        if (!Reserve(m_size + n)) return false;
        auto* p = static_cast<BYTE*>(GlobalLock(m_h));
        if (n) std::memcpy(p + m_size, data, n);
        GlobalUnlock(m_h);
        m_size += n;
        return true;
    }
    bool PutZeros(size_t n) {
        if (!Reserve(m_size + n)) return false;
        auto* p = static_cast<BYTE*>(GlobalLock(m_h));
        std::memset(p + m_size, 0, n);
        GlobalUnlock(m_h);
        m_size += n;
        return true;
    }
    template <class T>
    bool PutValue(const T& v) {
        return Put(&v, sizeof(T));
    }
    bool PatchAt(size_t offset, const void* data, size_t n) {
        if (offset + n > m_size) return false;
        auto* p = static_cast<BYTE*>(GlobalLock(m_h));
        std::memcpy(p + offset, data, n);
        GlobalUnlock(m_h);
        return true;
    }
    size_t Size() const { return m_size; }
    HGLOBAL Detach() {
        HGLOBAL h = m_h;
        m_h = nullptr;
        return h;
    }

private:
    static constexpr size_t kStep = 4096;
    bool Reserve(size_t need) {
        if (need <= m_capacity) return true;
        const size_t cap = (need + kStep - 1) / kStep * kStep;
        HGLOBAL h = m_h ? GlobalReAlloc(m_h, cap, GMEM_MOVEABLE | GMEM_ZEROINIT)
                        : GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, cap);
        if (!h) return false;
        m_h = h;
        m_capacity = cap;
        return true;
    }
    HGLOBAL m_h = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// The 16 bytes of a VARIANT in a stream; pointers become 0 (what they point at follows).
bool PutVariantHead(StreamWriter& w, const VARIANT& v) {
    VARIANT copy;
    std::memcpy(&copy, &v, sizeof(VARIANT));
    if (v.vt == VT_BSTR || (v.vt & (VT_ARRAY | VT_BYREF)) || v.vt == VT_UNKNOWN ||
        v.vt == VT_DISPATCH)
        copy.llVal = 0;
    static_assert(sizeof(VARIANT) == 16);
    return w.Put(&copy, sizeof(VARIANT));
}

bool PutBstr(StreamWriter& w, BSTR b) {
    const DWORD bytes = SysStringByteLen(b);
    const WCHAR zero = 0;
    return w.PutValue(bytes) && w.Put(b, bytes) && w.PutValue(zero);
}

bool PutValue(StreamWriter& w, const VARIANT& v) {
    if (!PutVariantHead(w, v)) return false;
    if (v.vt == VT_BSTR) return PutBstr(w, v.bstrVal);
    if (!(v.vt & VT_ARRAY) || (v.vt & VT_BYREF) || !v.parray) return true;
    SAFEARRAY* sa = v.parray;
    // The array descriptor of the stream layout: 16 bytes and one 8-byte bound per dimension.
    const WORD dims = sa->cDims;
    const WORD features = sa->fFeatures;
    const DWORD cb = sa->cbElements;
    const DWORD locks = 0, data = 0;
    if (!w.PutValue(dims) || !w.PutValue(features) || !w.PutValue(cb) || !w.PutValue(locks) ||
        !w.PutValue(data))
        return false;
    size_t count = dims ? 1 : 0;
    for (WORD d = 0; d < dims; ++d) {
        const DWORD n = sa->rgsabound[d].cElements;
        const LONG lb = sa->rgsabound[d].lLbound;
        if (!w.PutValue(n) || !w.PutValue(lb)) return false;
        count *= n;
    }
    const VARTYPE elem = static_cast<VARTYPE>(v.vt & VT_TYPEMASK);
    if (elem == VT_BSTR) {
        if (!w.PutZeros(count * cb)) return false;
        auto* strings = static_cast<BSTR*>(sa->pvData);
        for (size_t i = 0; i < count; ++i)
            if (!PutBstr(w, strings ? strings[i] : nullptr)) return false;
        return true;
    }
    if (elem == VT_VARIANT) {
        auto* vars = static_cast<VARIANT*>(sa->pvData);
        for (size_t i = 0; i < count; ++i)
            if (!PutVariantHead(w, vars[i])) return false;
        return true;
    }
    return w.Put(sa->pvData, count * cb);
}

bool IsGoodQuality(WORD q) {
    return (q & OPC_QUALITY_MASK) == OPC_QUALITY_GOOD;
}

// The bits of a plain number of type vt (IsPlainScalar) as a VARIANT holds them, equal: what
// VariantsEqual answers for two numbers of that type, without its call (every change of a pass
// asks it).
inline bool ScalarBitsEqual(VARTYPE vt, const VARIANT& a, const VARIANT& b) {
    // The bits of each type's width (its union member), by one look-up instead of a switch.
    static constexpr auto kWidth = [] {
        std::array<uint64_t, 32> w{};
        w.fill(0xFFFFFFFFull);  // the four-byte numbers, VT_R4 among them
        for (VARTYPE t : {VT_I1, VT_UI1}) w[t] = 0xFFull;
        for (VARTYPE t : {VT_I2, VT_UI2, VT_BOOL}) w[t] = 0xFFFFull;
        for (VARTYPE t : {VT_I8, VT_UI8, VT_R8, VT_CY, VT_DATE}) w[t] = ~0ull;
        return w;
    }();
    return ((a.ullVal ^ b.ullVal) & kWidth[vt & 31]) == 0;
}

// Equal only with equal type and value.
bool VariantsEqual(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt) return false;
    switch (a.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return true;
        case VT_I1:
        case VT_UI1:
            return a.bVal == b.bVal;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return a.iVal == b.iVal;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_ERROR:
            return a.lVal == b.lVal;
        case VT_R4:
            return std::memcmp(&a.fltVal, &b.fltVal, sizeof(FLOAT)) == 0;
        case VT_R8:
        case VT_DATE:
            return std::memcmp(&a.dblVal, &b.dblVal, sizeof(DOUBLE)) == 0;
        case VT_I8:
        case VT_UI8:
        case VT_CY:
            return a.llVal == b.llVal;
        case VT_BSTR: {
            const UINT n = SysStringByteLen(a.bstrVal);
            return n == SysStringByteLen(b.bstrVal) &&
                   (n == 0 || std::memcmp(a.bstrVal, b.bstrVal, n) == 0);
        }
        default:
            break;
    }
    if ((a.vt & VT_ARRAY) && !(a.vt & VT_BYREF)) {
        SAFEARRAY* x = a.parray;
        SAFEARRAY* y = b.parray;
        if (!x || !y) return x == y;
        if (x->cDims != y->cDims || x->cbElements != y->cbElements) return false;
        size_t count = x->cDims ? 1 : 0;
        for (USHORT d = 0; d < x->cDims; ++d) {
            if (x->rgsabound[d].cElements != y->rgsabound[d].cElements ||
                x->rgsabound[d].lLbound != y->rgsabound[d].lLbound)
                return false;
            count *= x->rgsabound[d].cElements;
        }
        const VARTYPE elem = static_cast<VARTYPE>(a.vt & VT_TYPEMASK);
        if (elem == VT_BSTR) {
            auto* s = static_cast<BSTR*>(x->pvData);
            auto* t = static_cast<BSTR*>(y->pvData);
            for (size_t i = 0; i < count; ++i) {
                VARIANT u{}, v{};
                u.vt = v.vt = VT_BSTR;
                u.bstrVal = s[i];
                v.bstrVal = t[i];
                if (!VariantsEqual(u, v)) return false;
            }
            return true;
        }
        if (elem == VT_VARIANT) {
            auto* s = static_cast<VARIANT*>(x->pvData);
            auto* t = static_cast<VARIANT*>(y->pvData);
            for (size_t i = 0; i < count; ++i)
                if (!VariantsEqual(s[i], t[i])) return false;
            return true;
        }
        return count == 0 || std::memcmp(x->pvData, y->pvData, count * x->cbElements) == 0;
    }
    return std::memcmp(&a.llVal, &b.llVal, sizeof(a.llVal)) == 0;
}

// Now to the system clock's tick (a few milliseconds), as Windows' own clock reads: the
// status's last update time, taken by every pass that reports, for a fraction of a fine read.
FILETIME CoarseTimeNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    const ULONGLONG ticks = ULONGLONG(ts.tv_sec) * 10000000 + ULONGLONG(ts.tv_nsec) / 100;
    return hv::U64ToFileTime(ticks + hv::kFileTimeUnixEpoch);
}

LONG SystemTimeBias() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<LONG>(-local.tm_gmtoff / 60);
}

FORMATETC StreamFormat(UINT format) {
    FORMATETC f{};
    f.cfFormat = static_cast<CLIPFORMAT>(format);
    f.ptd = nullptr;
    f.dwAspect = DVASPECT_CONTENT;
    f.lindex = -1;
    f.tymed = TYMED_HGLOBAL;
    return f;
}

}  // namespace

HRESULT BuildDataStream(bool withTime, OPCHANDLE hClientGroup, DWORD transactionId,
                        const std::vector<OpcStreamItem>& items, HGLOBAL* out) {
    *out = nullptr;
    StreamWriter w;
    OPCGROUPHEADER head{0, static_cast<DWORD>(items.size()), hClientGroup, transactionId, S_OK};
    if (!w.PutValue(head)) return E_OUTOFMEMORY;
    const size_t itemHeader = withTime ? sizeof(OPCITEMHEADER1) : sizeof(OPCITEMHEADER2);
    const size_t headersAt = w.Size();
    if (!w.PutZeros(itemHeader * items.size())) return E_OUTOFMEMORY;
    for (size_t i = 0; i < items.size(); ++i) {
        const OpcStreamItem& it = items[i];
        const DWORD offset = static_cast<DWORD>(w.Size());
        bool ok;
        if (withTime) {
            OPCITEMHEADER1 h{it.hClient, offset, it.wQuality, 0, it.ftTimeStamp};
            ok = w.PatchAt(headersAt + i * itemHeader, &h, sizeof(h));
        } else {
            OPCITEMHEADER2 h{it.hClient, offset, it.wQuality, 0};
            ok = w.PatchAt(headersAt + i * itemHeader, &h, sizeof(h));
        }
        VARIANT empty;
        VariantInit(&empty);
        if (!ok || !PutValue(w, it.pValue ? *it.pValue : empty)) return E_OUTOFMEMORY;
    }
    const DWORD total = static_cast<DWORD>(w.Size());
    if (!w.PatchAt(0, &total, sizeof(total))) return E_OUTOFMEMORY;
    *out = w.Detach();
    return S_OK;
}

// What a pass gathers, in one allocation kept from pass to pass: the items it carries with
// their changes, and the arrays of one OnDataChange; and the sinks it calls.
struct OPCGroupBase::PassBuffers {
    // Where a pass sets out its items, taken once a pass: the filler writes through them with
    // no load of the buffers' own fields between its stores.
    struct Places {
        Delivered* sent;
        VARIANT* values;
        FILETIME* times;
        OPCHANDLE* handles;
        HRESULT* errors;
        WORD* qualities;
    };
    // Room for n items; the values are the filler's to set, each before anything reads it.
    // The errors are S_OK until a filler sets one (SetOut's conversions).
    Places Reset(size_t n) {
        if (n > cap_) Grow(n);
        values_ = 0;
        used_ = n;
        return at_;
    }
    // Sets out item i of a pass with the change it carries. It counts as delivered from here:
    // a delivery that fails marks it changed again. notGood, failed and held gather whether a
    // quality is not good, a value could not be given as asked and a value holds memory.
    __attribute__((always_inline)) static void SetOut(const Places& at, size_t i, COPCItem& item,
                                                      bool& notGood, bool& failed, bool& held) {
        at.sent[i] = {&item, item.m_nChangeSeq};
        item.m_bChanged = false;
        at.handles[i] = item.m_hClient;
        const WORD quality = item.m_wQuality;
        at.qualities[i] = quality;
        at.times[i] = item.m_ftTimeStamp;
        const VARTYPE vt = item.m_vValue.vt;
        // A number of the client's type needs no conversion: the bits as they are (the error
        // stays S_OK).
        if (IsPlainScalar(vt) && (vt == item.m_vtRequested || quality < OPC_QUALITY_GOOD)) {
            at.values[i] = item.m_vValue;
        } else {
            const HRESULT error = ValueAsAsked(at.values[i], item);
            at.errors[i] = error;
            held = true;
            failed |= error != S_OK;
        }
        notGood |= quality != OPC_QUALITY_GOOD;
    }
    // Takes over and sets out the changes from c on, each at the next place from n on, for as
    // long as each is a number of the type its item holds and its client asks for: most
    // changes. Out of line and without a call, so that its places stay in registers. Where it
    // stopped (end, or the first change that is not such a number), n after it and whether a
    // quality set out is not good.
    struct NumbersSetOut {
        CItemChangeQueue::Change* stop;
        size_t n;
        bool notGood;
    };
    __attribute__((noinline)) static NumbersSetOut SetOutNumbers(CItemChangeQueue::Change* c,
                                                                 CItemChangeQueue::Change* end,
                                                                 const Places& places, size_t n) {
        // Copies, in registers: the stores below (of flags among them) may alias the places.
        const Places at = places;
        bool notGood = false;
        for (; c != end; ++c) {
            COPCItem& item = *c->item;
            const VARTYPE vt = c->value.vt;
            if (!IsPlainScalar(vt) || vt != item.m_vValue.vt || vt != item.m_vtRequested) break;
            // As TakeOverLocked does: a channel item not yet read leaves the item as it is.
            const WORD quality = c->quality;
            if (quality != OPC_QUALITY_BAD) {
                bool changed = false;
                if (!ScalarBitsEqual(vt, item.m_vValue, c->value)) {
                    item.m_vValue = c->value;
                    changed = true;
                }
                if (item.m_wQuality != quality) {
                    item.m_wQuality = quality;
                    changed = true;
                }
                if (changed) {
                    item.m_bChanged = true;
                    ++item.m_nChangeSeq;
                }
                if (item.m_bChanged) item.m_ftTimeStamp = c->updated;
            }
            if (item.m_bPending || !item.m_bChanged || !item.m_bActive ||
                item.m_bRemoved.load(std::memory_order_relaxed))
                continue;
            at.sent[n] = {&item, item.m_nChangeSeq};
            item.m_bChanged = false;
            at.handles[n] = item.m_hClient;
            at.qualities[n] = item.m_wQuality;
            at.times[n] = item.m_ftTimeStamp;
            at.values[n] = item.m_vValue;
            notGood |= item.m_wQuality != OPC_QUALITY_GOOD;
            ++n;
        }
        return {c, n, notGood};
    }
    // Frees what the values hold and puts the errors set back to S_OK. A burst (the first
    // values of every item) does not keep its room for good; passes that stay large (many
    // changes at every rate) keep theirs, warm in the cache.
    void Release() {
        // Most values are numbers, which hold nothing to free.
        for (size_t i = 0; i < values_; ++i) {
            if (!IsPlainScalar(at_.values[i].vt)) VariantClear(&at_.values[i]);
            at_.errors[i] = S_OK;
        }
        values_ = 0;
        const bool large = used_ > kKeptChangeBuffer;
        if (cap_ > kKeptChangeBuffer && !(large && lastLarge_)) {
            block_.reset();
            cap_ = 0;
            at_ = {};
        }
        lastLarge_ = large;
        used_ = 0;
    }
    ~PassBuffers() { Release(); }

    // The first count values are freed by Release (none is needed when all are numbers).
    void SetValuesSet(size_t count) { values_ = count; }

    Delivered* sent() const { return at_.sent; }
    VARIANT* values() const { return at_.values; }
    FILETIME* times() const { return at_.times; }
    OPCHANDLE* handles() const { return at_.handles; }
    HRESULT* errors() const { return at_.errors; }
    WORD* qualities() const { return at_.qualities; }

    // The data callback point's sinks as of its generation sinksOf, with a reference on each
    // for the calls, kept from pass to pass while the sinks stay the same (an Unadvise drops
    // them, see DropKeptSinks).
    static constexpr std::uint64_t kNoSinks = ~std::uint64_t(0);
    std::vector<ComPtr<IUnknown>> sinks;
    std::uint64_t sinksOf = kNoSinks;
    void DropSinks() {
        sinks.clear();
        sinksOf = kNoSinks;
    }

private:
    // The item's value converted or copied into value as the client asked for it (out of
    // line: the set-out loop keeps its places in registers).
    __attribute__((noinline)) static HRESULT ValueAsAsked(VARIANT& value, const COPCItem& item) {
        VariantInit(&value);
        return (item.m_vValue.vt & VT_ARRAY) || item.m_wQuality < OPC_QUALITY_GOOD
                   ? VariantCopy(&value, &item.m_vValue)
                   : VariantChangeType(&value, &item.m_vValue, 0, item.m_vtRequested);
    }

    // Room for n, the errors S_OK. Largest alignment first: each array starts aligned.
    void Grow(size_t n) {
        block_ = std::make_unique_for_overwrite<std::byte[]>(n * kBytesPerItem);
        cap_ = n;
        std::byte* p = block_.get();
        at_.sent = reinterpret_cast<Delivered*>(p);
        at_.values = reinterpret_cast<VARIANT*>(p += n * sizeof(Delivered));
        at_.times = reinterpret_cast<FILETIME*>(p += n * sizeof(VARIANT));
        at_.handles = reinterpret_cast<OPCHANDLE*>(p += n * sizeof(FILETIME));
        at_.errors = reinterpret_cast<HRESULT*>(p += n * sizeof(OPCHANDLE));
        at_.qualities = reinterpret_cast<WORD*>(p + n * sizeof(HRESULT));
        std::fill_n(at_.errors, n, S_OK);
    }

    static constexpr size_t kBytesPerItem = sizeof(Delivered) + sizeof(VARIANT) + sizeof(FILETIME) +
                                            sizeof(OPCHANDLE) + sizeof(HRESULT) + sizeof(WORD);
    static_assert(alignof(Delivered) >= alignof(VARIANT) &&
                  sizeof(Delivered) % alignof(VARIANT) == 0 &&
                  alignof(VARIANT) >= alignof(FILETIME) && alignof(FILETIME) >= alignof(DWORD) &&
                  sizeof(OPCHANDLE) == sizeof(HRESULT) && alignof(HRESULT) >= alignof(WORD));
    size_t cap_ = 0;
    size_t values_ = 0;
    size_t used_ = 0;
    bool lastLarge_ = false;
    std::unique_ptr<std::byte[]> block_;
    Places at_{};  // into block_
};

// ---- OPCGroupBase: life ----

OPCGroupBase::OPCGroupBase()
    : m_dataCallbackPoint(this, IID_IOPCDataCallback), m_kept(new PassBuffers) {
    m_dataCallbackPoint.SetUnadviseWatcher(&OPCGroupBase::DropKeptSinks, this);
    m_nTimeBias = SystemTimeBias();
}

OPCGroupBase::~OPCGroupBase() {
    Shutdown();
    COPCItemMap items;
    std::vector<COPCItemPtr> retired;
    {
        std::lock_guard guard(m_lock);
        // No notice reaches the queue once the group's part of the object is gone.
        for (auto& [h, item] : m_items) item->StopListening();
        items.swap(m_items);
        retired.swap(m_retired);
        m_pending.clear();
    }
    // Each item lets go of its channel item here.
    retired.clear();
    items.clear();
    m_dataCallbackPoint.UnadviseAll();
    delete m_kept;
}

OPCGroup::~OPCGroup() {
    // The threads call this class's operations: they end before its part of the object goes.
    Shutdown();
}

HRESULT OPCGroupBase::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IOPCGroupStateMgt)
        *ppv = static_cast<IOPCGroupStateMgt*>(this);
    else if (riid == IID_IOPCItemMgt)
        *ppv = static_cast<IOPCItemMgt*>(this);
    else if (riid == IID_IOPCSyncIO)
        *ppv = static_cast<IOPCSyncIO*>(this);
    else if (riid == IID_IOPCAsyncIO)
        *ppv = static_cast<IOPCAsyncIO*>(this);
    else if (riid == IID_IOPCAsyncIO2)
        *ppv = static_cast<IOPCAsyncIO2*>(this);
    else if (riid == IID_IDataObject)
        *ppv = static_cast<IDataObject*>(this);
    else if (riid == IID_IConnectionPointContainer)
        *ppv = static_cast<IConnectionPointContainer*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG OPCGroupBase::AddRef() {
    return m_nRefs.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG OPCGroupBase::Release() {
    const ULONG left = m_nRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        // The threads end while the whole object is still there.
        Shutdown();
        delete this;
    }
    return left;
}

bool OPCGroupBase::TryAddRef() {
    ULONG n = m_nRefs.load();
    while (n != 0)
        if (m_nRefs.compare_exchange_weak(n, n + 1)) return true;
    return false;
}

BOOL OPCGroupBase::Create(LPCWSTR name, BOOL active, DWORD rate, OPCHANDLE hClientGroup,
                          const LONG* pTimeBias, const FLOAT* pPercentDeadband, LCID lcid,
                          std::shared_ptr<COPCServerLink> server) {
    {
        std::lock_guard guard(m_lock);
        m_pServer = std::move(server);
        m_strName.assign(opc::WideView(name));
        if (m_strName.size() > kMaxNameLength) m_strName.resize(kMaxNameLength);
        m_hClientGroup = hClientGroup;
        if (pTimeBias) m_nTimeBias = *pTimeBias;
        if (pPercentDeadband) m_fPercentDeadband = *pPercentDeadband;
        m_dwLCID = lcid;
    }
    m_bActive = active ? TRUE : FALSE;
    m_dwUpdateRate = ReviseUpdateRate(rate);
    m_hUpdateEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_hAsyncEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!m_hUpdateEvent || !m_hAsyncEvent) return FALSE;
    m_changes.WakeOnPush(m_hUpdateEvent);
    m_hUpdateThread = CreateThread(nullptr, 0, DataThreadProc, this, 0, &m_dwUpdateThreadId);
    if (!m_hUpdateThread) return FALSE;
    SetThreadPriority(m_hUpdateThread, THREAD_PRIORITY_BELOW_NORMAL);  // a lowering holds
    return TRUE;
}

void OPCGroupBase::Stop() {
    BOOL running = TRUE;
    if (!m_bRunning.compare_exchange_strong(running, FALSE)) return;
    {
        std::lock_guard guard(m_lock);
        m_bDeleted = TRUE;
        m_bActive = FALSE;
    }
    if (m_hUpdateEvent) SetEvent(m_hUpdateEvent);
    if (m_hAsyncEvent) SetEvent(m_hAsyncEvent);
}

void OPCGroupBase::MarkDeleted() {
    std::lock_guard guard(m_lock);
    m_bDeleted = TRUE;
}

void OPCGroupBase::DetachServer() {
    m_bDetached = true;
}

void OPCGroupBase::Shutdown() {
    if (m_bShutDown.exchange(true)) return;
    Stop();
    CProtocolMasterApp* app = GetProtocolMasterApp();
    const DWORD limit = app && app->GetServerState() == KVR_STATUS_SHUTDOWN_REQUESTED
                            ? kThreadWaitOnRequestedShutdown
                            : kThreadWait;
    const DWORD self = GetCurrentThreadId();
    HANDLE asyncThread;
    {
        std::lock_guard guard(m_lock);
        asyncThread = m_hAsyncThread;
        m_hAsyncThread = nullptr;
    }
    // A thread that released the last reference itself is not waited for: it leaves without
    // touching the group once its release returns.
    if (asyncThread) {
        if (m_dwAsyncThreadId != self && WaitForSingleObject(asyncThread, limit) == WAIT_TIMEOUT)
            opc::ErrorLine("OPCGroupBase::Shutdown, WAIT_TIMEOUT for Async thread.");
        CloseHandle(asyncThread);
    }
    if (m_hUpdateThread) {
        if (m_dwUpdateThreadId != self &&
            WaitForSingleObject(m_hUpdateThread, limit) == WAIT_TIMEOUT)
            opc::ErrorLine("OPCGroupBase::Shutdown, WAIT_TIMEOUT for Data thread");
        CloseHandle(m_hUpdateThread);
        m_hUpdateThread = nullptr;
    }
    std::list<std::unique_ptr<ASyncRequest>> dropped;
    ComPtr<IAdviseSink> sinks[3];
    {
        std::lock_guard guard(m_lock);
        dropped.swap(m_requests);
        sinks[0] = std::move(m_pDataSink);
        sinks[1] = std::move(m_pDataTimeSink);
        sinks[2] = std::move(m_pWriteSink);
    }
    dropped.clear();
    for (auto& s : sinks) s.Reset();
    m_changes.WakeOnPush(nullptr);
    if (m_hUpdateEvent) CloseHandle(m_hUpdateEvent);
    if (m_hAsyncEvent) CloseHandle(m_hAsyncEvent);
    m_hUpdateEvent = m_hAsyncEvent = nullptr;
}

std::u16string OPCGroupBase::GetName() {
    std::lock_guard guard(m_lock);
    return m_strName;
}

size_t OPCGroupBase::GetItemCount() {
    std::lock_guard guard(m_lock);
    return m_items.size();
}

// ---- IOPCGroupStateMgt ----

HRESULT OPCGroupBase::GetState(DWORD* pUpdateRate, BOOL* pActive, LPWSTR* ppName, LONG* pTimeBias,
                               FLOAT* pPercentDeadband, LCID* pLCID, OPCHANDLE* phClientGroup,
                               OPCHANDLE* phServerGroup) {
    if (ppName) *ppName = nullptr;
    if (m_bDeleted) return E_FAIL;
    std::lock_guard guard(m_lock);
    if (pUpdateRate) *pUpdateRate = m_dwUpdateRate;
    if (pActive) *pActive = m_bActive;
    if (pTimeBias) *pTimeBias = m_nTimeBias;
    if (pPercentDeadband) *pPercentDeadband = m_fPercentDeadband;
    if (pLCID) *pLCID = m_dwLCID;
    if (phClientGroup) *phClientGroup = m_hClientGroup;
    if (phServerGroup) *phServerGroup = m_hServerGroup;
    if (ppName) {
        *ppName = opc::TaskString(std::u16string_view(m_strName));
        if (!*ppName) return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT OPCGroupBase::SetState(DWORD* pRequestedUpdateRate, DWORD* pRevisedUpdateRate,
                               BOOL* pActive, LONG* pTimeBias, FLOAT* pPercentDeadband, LCID* pLCID,
                               OPCHANDLE* phClientGroup) {
    if (!pRevisedUpdateRate) return E_POINTER;
    if (m_bDeleted) return E_FAIL;
    HRESULT hr = S_OK;
    if (pRequestedUpdateRate) {
        const DWORD revised = ReviseUpdateRate(*pRequestedUpdateRate);
        m_dwUpdateRate = revised;
        if (revised != *pRequestedUpdateRate) hr = OPC_S_UNSUPPORTEDRATE;
    }
    *pRevisedUpdateRate = m_dwUpdateRate;
    {
        std::lock_guard guard(m_lock);
        if (pTimeBias) m_nTimeBias = *pTimeBias;
        if (pPercentDeadband) m_fPercentDeadband = *pPercentDeadband;
        if (pLCID) m_dwLCID = *pLCID;
        if (phClientGroup) m_hClientGroup = *phClientGroup;
    }
    if (pActive && (*pActive ? TRUE : FALSE) != m_bActive) {
        std::lock_guard guard(m_lock);
        if (*pActive) {
            // The items show "out of service" since the deactivation: each takes the live
            // state over at the next pass.
            for (auto& [h, item] : m_items) item->QueueCheck();
            m_bActive = TRUE;
            return hr;
        }
        m_bActive = FALSE;
        for (auto& [h, item] : m_items) item->m_wQuality = OPC_QUALITY_OUT_OF_SERVICE;
    }
    return hr;
}

HRESULT OPCGroupBase::SetName(LPCWSTR szName) {
    if (!szName) return E_POINTER;
    if (m_bDeleted) return E_FAIL;
    std::u16string name(szName);
    if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
    if (name == GetName()) return S_OK;
    std::shared_ptr<COPCServerLink> link;
    {
        std::lock_guard guard(m_lock);
        if (!m_bDetached) link = m_pServer;
    }
    bool taken = false;
    auto check = [&](OPCServerBase& server) {
        ComPtr<OPCGroupBase> other = server.FindGroupByName(name.c_str());
        taken = other && other.Get() != this;
    };
    if (link) link->With(check);
    if (taken) return OPC_E_DUPLICATENAME;
    std::lock_guard guard(m_lock);
    m_strName = name;
    return S_OK;
}

HRESULT OPCGroupBase::CloneGroup(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) {
    if (ppUnk) *ppUnk = nullptr;
    if (m_bDeleted) return E_FAIL;
    std::shared_ptr<COPCServerLink> link;
    LONG bias;
    FLOAT deadband;
    LCID lcid;
    OPCHANDLE hClient;
    {
        std::lock_guard guard(m_lock);
        if (!m_bDetached) link = m_pServer;
        bias = m_nTimeBias;
        deadband = m_fPercentDeadband;
        lcid = m_dwLCID;
        hClient = m_hClientGroup;
    }
    const DWORD rate = m_dwUpdateRate;
    HRESULT hr = E_FAIL;
    if (link)
        link->With([&](OPCServerBase& server) {
            hr = server.AddGroup(szName, FALSE, rate, hClient, &bias, &deadband, lcid, nullptr,
                                 nullptr, riid, ppUnk);
        });
    return hr;
}

// ---- IOPCAsyncIO2: the callbacks switch ----

HRESULT OPCGroupBase::SetEnable(BOOL bEnable) {
    if (m_bDeleted) return E_FAIL;
    m_bCallbacksEnabled = bEnable;
    return S_OK;
}

HRESULT OPCGroupBase::GetEnable(BOOL* pbEnable) {
    if (m_bDeleted) return E_FAIL;
    if (!pbEnable) return E_POINTER;
    *pbEnable = m_bCallbacksEnabled;
    return S_OK;
}

// ---- IDataObject ----

HRESULT OPCGroupBase::QueryGetData(FORMATETC* f) {
    if (!f) return E_POINTER;
    if (m_bDeleted) return E_FAIL;
    if (f->tymed != TYMED_HGLOBAL) return DV_E_TYMED;
    if (f->cfFormat == OpcStreamFormatData() || f->cfFormat == OpcStreamFormatDataTime())
        return S_OK;
    return DV_E_FORMATETC;
}

HRESULT OPCGroupBase::GetData(FORMATETC* f, STGMEDIUM* medium) {
    if (!f || !medium) return E_INVALIDARG;
    if (HRESULT hr = QueryGetData(f); hr != S_OK) return hr;
    std::vector<COPCItem*> items;
    {
        std::lock_guard guard(m_lock);
        BeginDeliveryLocked();
        for (COPCItem* item : m_pending)
            if (item->m_bActive && item->m_bChanged && !item->m_bRemoved) items.push_back(item);
    }
    HGLOBAL stream = nullptr;
    const HRESULT hr = BuildStream(f->cfFormat, 0, items, &stream);
    std::vector<COPCItemPtr> retired;
    {
        // Nothing is cleared: the client fetched the data, no change was delivered.
        std::lock_guard guard(m_lock);
        EndDeliveryLocked({}, retired);
    }
    if (FAILED(hr)) return hr;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = stream;
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT OPCGroupBase::GetDataHere(FORMATETC*, STGMEDIUM*) {
    return E_NOTIMPL;
}
HRESULT OPCGroupBase::GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) {
    return E_NOTIMPL;
}
HRESULT OPCGroupBase::SetData(FORMATETC*, STGMEDIUM*, BOOL) {
    return E_NOTIMPL;
}
HRESULT OPCGroupBase::EnumFormatEtc(DWORD, IEnumFORMATETC** pp) {
    if (pp) *pp = nullptr;
    return E_NOTIMPL;
}
HRESULT OPCGroupBase::EnumDAdvise(IEnumSTATDATA** pp) {
    if (pp) *pp = nullptr;
    return E_NOTIMPL;
}

HRESULT OPCGroupBase::DAdvise(FORMATETC* f, DWORD, IAdviseSink* sink, DWORD* connection) {
    if (m_bDeleted) return E_FAIL;
    if (!f || !sink || !connection) return E_POINTER;
    if (f->tymed != TYMED_HGLOBAL || f->ptd || f->dwAspect != DVASPECT_CONTENT || f->lindex != -1)
        return E_FAIL;
    ComPtr<IAdviseSink>* slot;
    const UINT format = f->cfFormat;
    std::unique_lock guard(m_lock);
    if (format == OpcStreamFormatData())
        slot = &m_pDataSink;
    else if (format == OpcStreamFormatDataTime())
        slot = &m_pDataTimeSink;
    else if (format == OpcStreamFormatWriteComplete())
        slot = &m_pWriteSink;
    else
        return E_FAIL;
    if (*slot) return CONNECT_E_ADVISELIMIT;
    guard.unlock();
    ComPtr<IAdviseSink> typed;
    if (HRESULT hr = sink->QueryInterface(IID_IAdviseSink, typed.PutVoid()); FAILED(hr)) return hr;
    guard.lock();
    if (*slot) return CONNECT_E_ADVISELIMIT;
    *slot = std::move(typed);
    *connection = format;
    return S_OK;
}

HRESULT OPCGroupBase::DUnadvise(DWORD connection) {
    if (m_bDeleted) return E_FAIL;
    ComPtr<IAdviseSink> gone;
    std::lock_guard guard(m_lock);
    ComPtr<IAdviseSink>* slot = nullptr;
    if (connection == OpcStreamFormatData())
        slot = &m_pDataSink;
    else if (connection == OpcStreamFormatDataTime())
        slot = &m_pDataTimeSink;
    else if (connection == OpcStreamFormatWriteComplete())
        slot = &m_pWriteSink;
    if (!slot || !*slot) return OLE_E_NOCONNECTION;
    gone = std::move(*slot);  // released after the lock
    return S_OK;
}

ComPtr<IAdviseSink> OPCGroupBase::AdviseSinkFor(UINT format) {
    std::lock_guard guard(m_lock);
    if (format == OpcStreamFormatData()) return m_pDataSink;
    if (format == OpcStreamFormatDataTime()) return m_pDataTimeSink;
    if (format == OpcStreamFormatWriteComplete()) return m_pWriteSink;
    return nullptr;
}

HRESULT OPCGroupBase::BuildStream(UINT format, DWORD transactionId,
                                  const std::vector<COPCItem*>& items, HGLOBAL* out) {
    std::vector<Variant> converted(items.size());
    std::vector<OpcStreamItem> entries;
    entries.reserve(items.size());
    OPCHANDLE hClientGroup;
    {
        std::lock_guard guard(m_lock);
        hClientGroup = m_hClientGroup;
        for (size_t i = 0; i < items.size(); ++i) {
            COPCItem& item = *items[i];
            VARIANT* value = converted[i].Get();
            const bool asRequested =
                IsGoodQuality(item.m_wQuality) && !(item.m_vValue.vt & VT_ARRAY) &&
                SUCCEEDED(VariantChangeType(value, &item.m_vValue, 0, item.m_vtRequested));
            if (!asRequested) VariantCopy(value, &item.m_vValue);
            entries.push_back({item.m_hClient, item.m_wQuality, item.m_ftTimeStamp, value});
        }
    }
    return BuildDataStream(format == OpcStreamFormatDataTime(), hClientGroup, transactionId,
                           entries, out);
}

bool OPCGroupBase::SendStream(UINT format, HGLOBAL stream) {
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = stream;
    medium.pUnkForRelease = nullptr;
    ComPtr<IAdviseSink> sink = AdviseSinkFor(format);
    if (sink) {
        FORMATETC f = StreamFormat(format);
        sink->OnDataChange(&f, &medium);
    }
    ReleaseStgMedium(&medium);
    return sink != nullptr;
}

// ---- IConnectionPointContainer ----

HRESULT OPCGroupBase::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    hv::com::ConnectionPoint* points[] = {&m_dataCallbackPoint};
    return hv::com::EnumConnectionPointsOf(points, ppEnum);
}

HRESULT OPCGroupBase::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    hv::com::ConnectionPoint* points[] = {&m_dataCallbackPoint};
    return hv::com::FindConnectionPointIn(points, riid, ppCP);
}

std::vector<ComPtr<IOPCDataCallback>> OPCGroupBase::DataCallbacks() const {
    std::vector<ComPtr<IOPCDataCallback>> out;
    for (const ComPtr<IUnknown>& s : m_dataCallbackPoint.Sinks())
        out.emplace_back(static_cast<IOPCDataCallback*>(s.Get()));
    return out;
}

// ---- the update thread ----

DWORD OPCGroupBase::DataThreadProc(LPVOID param) {
    static_cast<OPCGroupBase*>(param)->DataThread();
    return 0;
}

void OPCGroupBase::DataThread() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return;
    // A wake before the update rate is for the first report (its values came): a wake left
    // over once another pass sent that report sends nothing and keeps the rate's time.
    bool woken = false;
    DWORD start = GetTickCount();
    while (m_bRunning && !m_bDeleted) {
        if (!woken) start = GetTickCount();
        if (m_bActive) {
            // The pass may reach a client that releases the group; this reference keeps it
            // whole until the pass is over.
            if (!TryAddRef()) break;
            UpdatePass(woken);
            if (Release() == 0) {
                CoUninitialize();
                return;  // the group went with that release; nothing of it is touched
            }
        }
        LONG elapsed = static_cast<LONG>(GetTickCount() - start);
        if (elapsed < 0) elapsed = 0;
        const DWORD rate = m_dwUpdateRate;
        woken = static_cast<DWORD>(elapsed) < rate && m_bRunning &&
                WaitForSingleObject(m_hUpdateEvent, rate - static_cast<DWORD>(elapsed)) ==
                    WAIT_OBJECT_0;
    }
    CoUninitialize();
}

bool OPCGroupBase::UpdatePass(bool firstReportOnly) {
    // The server's last update time is noted at the end of it.
    bool reported = false;
    UpdateClients(firstReportOnly, reported);
    return reported;
}

void OPCGroupBase::MarkChangedLocked(COPCItem& item) {
    item.m_bChanged = TRUE;
    ++item.m_nChangeSeq;
}

void OPCGroupBase::EnsurePendingLocked(COPCItem& item) {
    if (item.m_bPending || !item.m_bChanged || !item.m_bActive || item.m_bRemoved) return;
    item.m_bPending = true;
    m_pending.push_back(&item);
}

void OPCGroupBase::AdoptLocked(const COPCItemPtr& item) {
    item->Listen(&m_changes);
    EnsurePendingLocked(*item);
    // An item added before the first report gives the first value its full wait.
    if (m_bFirstUpdate) m_bFirstWaitRunning = false;
}

void OPCGroupBase::PrunePendingLocked(std::vector<Delivered>* kept) {
    // An item activated again is looked at and comes back.
    size_t n = 0;
    for (COPCItem* item : m_pending) {
        if (!item->m_bChanged || !item->m_bActive || item->m_bRemoved) {
            item->m_bPending = false;
            continue;
        }
        m_pending[n++] = item;
        if (kept) kept->push_back({item, item->m_nChangeSeq});
    }
    m_pending.resize(n);
}

void OPCGroupBase::EndDeliveryLocked(std::span<const Delivered> sent,
                                     std::vector<COPCItemPtr>& retired) {
    ClearDeliveredLocked(sent);
    if (--m_nDelivering == 0) SettleRetiredLocked(retired);
}

void OPCGroupBase::ClearDeliveredLocked(std::span<const Delivered> sent) {
    // The list starts with what went out, in its order, unless it was pruned and filled again
    // meanwhile: one walk clears and prunes those; what it did not meet in turn is cleared
    // after it and pruned once more.
    size_t sentSeen = 0, kept = 0;
    for (COPCItem* const item : m_pending) {
        if (sentSeen < sent.size() && sent[sentSeen].item == item) {
            if (item->m_nChangeSeq == sent[sentSeen].seq) item->m_bChanged = false;
            ++sentSeen;
        }
        if (!item->m_bChanged || !item->m_bActive || item->m_bRemoved) {
            item->m_bPending = false;
            continue;
        }
        m_pending[kept++] = item;
    }
    m_pending.resize(kept);
    if (sentSeen < sent.size()) {
        for (const Delivered& d : sent.subspan(sentSeen))
            if (d.item->m_nChangeSeq == d.seq) d.item->m_bChanged = false;
        PrunePendingLocked();
    }
    // A burst (the first values of every item) does not keep its room for good.
    if (m_pending.empty() && m_pending.capacity() > kKeptChangeBuffer)
        std::vector<COPCItem*>().swap(m_pending);
}

void OPCGroupBase::EndDeliveryUnlocked(std::vector<COPCItemPtr>& retired) {
    if (m_nDelivering.fetch_sub(1) != 1 || !m_bRetiredWaiting) return;
    std::lock_guard guard(m_lock);
    // A delivery that began since keeps them until its own end.
    if (m_nDelivering != 0) return;
    SettleRetiredLocked(retired);
}

void OPCGroupBase::SettleRetiredLocked(std::vector<COPCItemPtr>& retired) {
    if (m_retired.empty()) {
        m_bRetiredWaiting = false;
        return;
    }
    if (AskKeptHolderLocked(kKeptRetired)) return;
    for (COPCItemPtr& item : m_retired) retired.push_back(std::move(item));
    m_retired.clear();
    m_bRetiredWaiting = false;
}

void OPCGroupBase::RetireLocked(std::vector<COPCItemPtr>& removed) {
    if (NoDeliveryLocked()) return;
    for (COPCItemPtr& item : removed) m_retired.push_back(std::move(item));
    removed.clear();
    m_bRetiredWaiting = true;
    // A counted delivery ended meanwhile without the lock and may not have seen the flag.
    if (m_nDelivering == 0) SettleRetiredLocked(removed);
}

bool OPCGroupBase::AskKeptHolderLocked(std::uint32_t what) {
    m_keptAsks.store(m_keptAsks.load(std::memory_order_relaxed) | what, std::memory_order_relaxed);
    // Against the giver's clearing of m_keptBusy before it reads the asks (GiveBackKept).
    hv::AsymmetricFenceHeavy();
    // Acquire: a holder that gave them back is done with them.
    if (m_keptBusy.load(std::memory_order_acquire)) return true;
    m_keptAsks.store(m_keptAsks.load(std::memory_order_relaxed) & ~what, std::memory_order_relaxed);
    return false;
}

void OPCGroupBase::GiveBackKeptLocked(std::vector<COPCItemPtr>& retired,
                                      std::vector<ComPtr<IUnknown>>& dropped) {
    // Under the lock no one else asks: what is asked is this giver's to do.
    if (m_keptAsks.load(std::memory_order_relaxed) & kKeptDropSinks) {
        dropped.swap(m_kept->sinks);
        m_kept->sinksOf = PassBuffers::kNoSinks;
    }
    m_keptAsks.store(0, std::memory_order_relaxed);
    m_keptBusy.store(false, std::memory_order_release);
    // Retired items wait for a counted delivery's end while one is under way.
    if (m_nDelivering == 0 && !m_retired.empty()) {
        for (COPCItemPtr& item : m_retired) retired.push_back(std::move(item));
        m_retired.clear();
        m_bRetiredWaiting = false;
    }
}

void OPCGroupBase::GiveBackKeptAsked(std::vector<COPCItemPtr>& retired) {
    std::vector<ComPtr<IUnknown>> dropped;  // released after the lock
    std::lock_guard guard(m_lock);
    // A pass took them since: its own giving back settles the asks.
    if (m_keptBusy.load(std::memory_order_acquire)) return;
    GiveBackKeptLocked(retired, dropped);
}

void OPCGroupBase::RestoreUndeliveredLocked(std::span<const Delivered> sent) {
    std::vector<COPCItem*> back;
    back.reserve(sent.size() + m_pending.size());
    for (const Delivered& d : sent) {
        COPCItem* const item = d.item;
        if (item->m_nChangeSeq == d.seq) item->m_bChanged = true;
        if (item->m_bPending || !item->m_bChanged || !item->m_bActive || item->m_bRemoved) continue;
        item->m_bPending = true;
        back.push_back(item);
    }
    back.insert(back.end(), m_pending.begin(), m_pending.end());
    m_pending.swap(back);
}

// Inline: every change of a pass comes through it.
__attribute__((always_inline)) inline void OPCGroupBase::TakeOverLocked(
    COPCItem& item, CItemChangeQueue::Change& change) {
    // A channel item not yet read leaves the item as it is.
    if (change.quality == OPC_QUALITY_BAD) return;
    const VARTYPE vt = change.value.vt;
    const bool differs = IsPlainScalar(vt) ? item.m_vValue.vt != vt ||
                                                 !ScalarBitsEqual(vt, item.m_vValue, change.value)
                                           : !VariantsEqual(item.m_vValue, change.value);
    if (differs) {
        // The queue's copy is the item's now: the old value goes back to be freed with it.
        std::swap(item.m_vValue, change.value);
        MarkChangedLocked(item);
    }
    if (item.m_wQuality != change.quality) {
        item.m_wQuality = change.quality;
        MarkChangedLocked(item);
    }
    if (item.m_bChanged) item.m_ftTimeStamp = change.updated;
}

bool OPCGroupBase::FirstReportDueLocked() {
    if (m_items.empty()) return false;
    const DWORD now = GetTickCount();
    if (!m_bFirstWaitRunning) {
        m_bFirstWaitRunning = true;
        m_dwFirstWaitStart = now;
    }
    bool all = true;
    for (auto& [h, item] : m_items)
        if (item->m_bActive && !item->m_bChanged) {
            all = false;
            break;
        }
    if (all) return true;
    // An item the channel never reads (no poll serves it) must not keep the group silent.
    if (now - m_dwFirstWaitStart < kFirstReportWait) return false;
    FILETIME stamp{};
    GetSystemTimeAsFileTime(&stamp);
    for (auto& [h, item] : m_items)
        if (item->m_bActive && !item->m_bChanged) {
            item->m_wQuality = OPC_QUALITY_WAITING_FOR_INITIAL_DATA;
            item->m_ftTimeStamp = stamp;
            MarkChangedLocked(*item);
            EnsurePendingLocked(*item);
        }
    return true;
}

bool OPCGroupBase::CollectChanges(bool firstReportOnly) {
    std::lock_guard guard(m_lock);
    return CollectChangesLocked(firstReportOnly);
}

bool OPCGroupBase::CollectChangesLocked(bool firstReportOnly) {
    // Changes after the first report wait for the pass at the rate, queued as they came.
    if (firstReportOnly && !m_bFirstUpdate) return false;
    // Every queued item is in the group: one taken out left the queue under this lock. The
    // queue holds each change's state: the pass reads no channel item and takes no lock of one.
    const std::span<CItemChangeQueue::Change> changes = m_changes.Take();
    m_pending.reserve(m_pending.size() + changes.size());
    for (CItemChangeQueue::Change& change : changes) {
        COPCItem& item = *change.item;
        TakeOverLocked(item, change);
        CItemChangeQueue::Clear(change);
        EnsurePendingLocked(item);
    }
    m_changes.Done();
    if (m_bFirstUpdate) {
        if (!FirstReportDueLocked()) return false;
        m_bFirstUpdate = false;
        // Later reports keep the update rate.
        m_changes.WakeOnPush(nullptr);
    }
    return !m_pending.empty();
}

void OPCGroupBase::LogCallbackError(HRESULT hr) {
    if (hr == m_hrLastCallback) return;
    m_hrLastCallback = hr;
    if (SUCCEEDED(hr)) return;
    const char* format;
    if (static_cast<DWORD>(hr) == 0x800706BE)
        format =
            "OPCGroupBase::UpdateClients, The remote procedure call OnDataChange failed [%0x].";
    else if (static_cast<DWORD>(hr) == 0x800706BA)
        format = "OPCGroupBase::UpdateClients, The RPC server is unavailable [%0x].";
    else
        format = "OPCGroupBase::UpdateClients, The procedure call OnDataChange failed [%0x].";
    char line[160];
    std::snprintf(line, sizeof(line), format, static_cast<unsigned>(hr));
    opc::ErrorLine(line);
}

void OPCGroupBase::DropKeptSinks(void* group) {
    // The point's generation rose before this: a pass that takes the buffers later fetches
    // the sinks anew; one that holds them lets go of them at its end.
    auto* self = static_cast<OPCGroupBase*>(group);
    std::vector<ComPtr<IUnknown>> dropped;  // released after the lock
    std::lock_guard guard(self->m_lock);
    if (self->AskKeptHolderLocked(kKeptDropSinks)) return;
    dropped.swap(self->m_kept->sinks);
    self->m_kept->sinksOf = PassBuffers::kNoSinks;
}

HRESULT OPCGroupBase::SendStreams(std::span<const Delivered> sent, bool& delivered) {
    std::vector<COPCItem*> items;
    for (const UINT format : {OpcStreamFormatData(), OpcStreamFormatDataTime()}) {
        if (!AdviseSinkFor(format)) continue;
        if (items.empty())
            for (const Delivered& d : sent) items.push_back(d.item);
        HGLOBAL stream = nullptr;
        if (HRESULT hr = BuildStream(format, 0, items, &stream); FAILED(hr)) {
            // Nothing counts as delivered: the next pass sends it all again.
            delivered = false;
            return hr;
        }
        SendStream(format, stream);
        delivered = true;
    }
    return S_OK;
}

void OPCGroupBase::EndUndelivered(std::span<const Delivered> sent, PassBuffers& arrays, bool own,
                                  std::vector<COPCItemPtr>& retired,
                                  std::vector<ComPtr<IUnknown>>& dropped) {
    std::lock_guard guard(m_lock);
    RestoreUndeliveredLocked(sent);
    arrays.Release();
    if (own) {
        EndDeliveryLocked({}, retired);
    } else {
        ClearDeliveredLocked({});
        GiveBackKeptLocked(retired, dropped);
    }
}

HRESULT OPCGroupBase::UpdateClients(bool firstReportOnly, bool& reported) {
    reported = false;
    // The kept buffers (taken under the group lock), or buffers of this pass's own when a
    // second pass holds them.
    std::unique_ptr<PassBuffers> own;
    PassBuffers* arrays = nullptr;
    // A pass that sets out nothing gives them back before it lets go of the lock, and settles
    // what was asked of an earlier holder; what that frees goes after the lock, as what a
    // delivery's end frees does (one pair of lists for both: every pass needs them).
    std::vector<COPCItemPtr> retired;
    std::vector<ComPtr<IUnknown>> settledSinks;
    auto giveBackLocked = [&] {
        arrays->Release();
        if (!own) GiveBackKeptLocked(retired, settledSinks);
    };
    size_t n = 0;
    bool da1 = false, sinkless = false;
    HRESULT masterQuality = S_OK, masterError = S_OK;
    OPCHANDLE hClientGroup = 0;
    std::vector<ComPtr<IUnknown>> dropped;  // released after the lock
    {
        std::lock_guard guard(m_lock);
        // Acquire: the last holder's writes into the buffers are seen.
        if (!m_keptBusy.load(std::memory_order_acquire)) {
            // Only the lock's holder takes them: a plain store. Asks left unsettled stay for
            // this pass's end.
            m_keptBusy.store(true, std::memory_order_relaxed);
            arrays = m_kept;
        } else {
            arrays = (own = std::make_unique<PassBuffers>()).get();
        }
        if (firstReportOnly && !m_bFirstUpdate) {
            giveBackLocked();
            return S_OK;
        }
        if (!m_bRunning) {
            // The changes are taken over; nothing goes out.
            CollectChangesLocked(false);
            giveBackLocked();
            return S_OK;
        }
        da1 = m_pDataSink || m_pDataTimeSink;
        // No sink to send to (none advised as of the kept copy, or callbacks off): nothing is
        // set out; the changes are taken over and wait in the list, as an undelivered pass
        // leaves them.
        sinkless = !da1 &&
                   (!m_bCallbacksEnabled ||
                    (arrays->sinksOf == m_dataCallbackPoint.Generation() && arrays->sinks.empty()));
        if ((sinkless || m_bFirstUpdate) && !CollectChangesLocked(false)) {
            giveBackLocked();
            return S_OK;
        }
        if (sinkless) {
            PrunePendingLocked();
            reported = !m_pending.empty();
            // Callbacks off: the kept sinks are let go of.
            if (!m_bCallbacksEnabled && arrays->sinksOf != PassBuffers::kNoSinks) {
                dropped.swap(arrays->sinks);
                arrays->sinksOf = PassBuffers::kNoSinks;
            }
            giveBackLocked();
        } else {
            // What an earlier pass left (and the first report, collected above), pruned, goes
            // out first in the list's order, with its latest values.
            if (!m_pending.empty()) PrunePendingLocked();
            const size_t earlier = m_pending.size();
            const std::span<CItemChangeQueue::Change> changes = m_changes.Take();
            const PassBuffers::Places at = arrays->Reset(earlier + changes.size());
            bool notGood = false, failed = false, held = false;
            // Each item the queue brings is set out after those as it is taken over, so that a
            // change is looked at once; one in the list is set out with it after that.
            n = earlier;
            CItemChangeQueue::Change* const end = changes.data() + changes.size();
            for (CItemChangeQueue::Change* c = changes.data(); c != end; ++c) {
                const PassBuffers::NumbersSetOut numbers =
                    PassBuffers::SetOutNumbers(c, end, at, n);
                n = numbers.n;
                notGood |= numbers.notGood;
                if ((c = numbers.stop) == end) break;
                COPCItem& item = *c->item;
                TakeOverLocked(item, *c);
                CItemChangeQueue::Clear(*c);
                if (item.m_bPending || !item.m_bChanged || !item.m_bActive ||
                    item.m_bRemoved.load(std::memory_order_relaxed))
                    continue;
                PassBuffers::SetOut(at, n++, item, notGood, failed, held);
            }
            m_changes.Done();
            for (size_t i = 0; i < earlier; ++i) {
                COPCItem& item = *m_pending[i];
                item.m_bPending = false;
                PassBuffers::SetOut(at, i, item, notGood, failed, held);
            }
            m_pending.clear();
            // A burst (the first values of every item) does not keep its room for good.
            if (m_pending.capacity() > kKeptChangeBuffer) std::vector<COPCItem*>().swap(m_pending);
            if (held) arrays->SetValuesSet(n);
            if (n == 0) {
                giveBackLocked();
                return S_OK;
            }
            if (notGood) masterQuality = S_FALSE;
            if (failed) masterError = S_FALSE;
            reported = true;
            hClientGroup = m_hClientGroup;
            // The kept buffers count as a delivery under way while they are taken.
            if (own) BeginDeliveryLocked();
        }
    }
    if (sinkless) {
        if (reported && m_bRunning && !m_bDetached && m_pServer)
            m_pServer->NoteUpdate(CoarseTimeNow());
        return S_OK;
    }
    // The sinks as the point has them, kept while they stay the same; the references are
    // taken and dropped without the group lock.
    const std::vector<ComPtr<IUnknown>>& sinks = arrays->sinks;
    if (!m_bCallbacksEnabled) {
        if (arrays->sinksOf != PassBuffers::kNoSinks) arrays->DropSinks();
    } else if (arrays->sinksOf != m_dataCallbackPoint.Generation()) {
        arrays->sinksOf = m_dataCallbackPoint.SinksInto(arrays->sinks);
    }
    const bool da2 = !sinks.empty();
    bool delivered = false;
    if (da2) {
        // Every sink gets the pass: one that fails (a dead client) does not cut the others out.
        HRESULT failure = S_OK;
        for (const ComPtr<IUnknown>& s : sinks) {
            auto* sink = static_cast<IOPCDataCallback*>(s.Get());
            const HRESULT hr =
                sink->OnDataChange(0, hClientGroup, masterQuality, masterError,
                                   static_cast<DWORD>(n), arrays->handles(), arrays->values(),
                                   arrays->qualities(), arrays->times(), arrays->errors());
            if (FAILED(hr)) {
                if (SUCCEEDED(failure)) failure = hr;
            } else {
                delivered = true;
            }
        }
        // Most passes end as the last one did: nothing to log, no call.
        if (failure != m_hrLastCallback.load(std::memory_order_relaxed)) LogCallbackError(failure);
    }
    HRESULT result = S_OK;
    if (da1) result = SendStreams({arrays->sent(), n}, delivered);
    if (delivered) {
        arrays->Release();
        if (own)
            EndDeliveryUnlocked(retired);
        else
            GiveBackKept(retired);
    } else {
        EndUndelivered({arrays->sent(), n}, *arrays, own != nullptr, retired, settledSinks);
    }
    if (m_bRunning && !m_bDetached && m_pServer) m_pServer->NoteUpdate(CoarseTimeNow());
    return result;
}
