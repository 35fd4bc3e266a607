// SAFEARRAY: descriptor with the bounds stored last dimension first, data in column-major
// order (the first dimension varies fastest), element type kept before the descriptor.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/com/com.h"
#include "platform/com/comptr.h"
#include "platform/com/safearray.h"

namespace {

// What precedes every descriptor we allocate: its element type, where Windows keeps it.
struct alignas(16) Prefix {
    // Read back by SafeArrayGetVartype. The struct's alignment pads it to 16 bytes, so the
    // descriptor behind it stays 16-byte aligned.
    VARTYPE vt;
};

// Also the size of the bounds buffer on the stack in SafeArrayCopy, which tests cDims against it
// before filling it.
constexpr USHORT kMaxDims = 64;
// The lock count stops here instead of growing further; SafeArrayLock then fails.
constexpr ULONG kMaxLocks = 0xFFFF;

// Bytes per element. 0 marks a type that cannot be an element, and CreateArray refuses it; later
// code can therefore divide by cbElements of an array made here.
ULONG ElementSize(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
            return 8;
        case VT_BSTR:
        case VT_UNKNOWN:
        case VT_DISPATCH:
            return sizeof(void*);
        case VT_VARIANT:
            return sizeof(VARIANT);
        case VT_DECIMAL:
            return sizeof(DECIMAL);
        default:
            return 0;
    }
}

// The ownership flags set here decide how elements are copied and released later. Types without
// one are plain bytes.
USHORT FeaturesOf(VARTYPE vt) {
    USHORT f = FADF_HAVEVARTYPE;
    if (vt == VT_BSTR) f |= FADF_BSTR;
    if (vt == VT_UNKNOWN) f |= FADF_UNKNOWN;
    if (vt == VT_DISPATCH) f |= FADF_DISPATCH;
    if (vt == VT_VARIANT) f |= FADF_VARIANT;
    return f;
}

// SAFEARRAY already contains one bound, so only the others are added: 3 dimensions need room for 2
// more.
size_t DescriptorSize(UINT dims) {
    return sizeof(SAFEARRAY) + (dims > 1 ? dims - 1 : 0) * sizeof(SAFEARRAYBOUND);
}

// Valid only for descriptors from AllocDescriptor, which have a Prefix in front of them.
Prefix* PrefixOf(SAFEARRAY* psa) {
    return reinterpret_cast<Prefix*>(reinterpret_cast<unsigned char*>(psa) - sizeof(Prefix));
}

// Prefix and descriptor share one zeroed block, so the lock count starts at 0 and pvData at null.
// The data is allocated separately by CreateArray.
SAFEARRAY* AllocDescriptor(UINT dims, VARTYPE vt) {
    void* raw = std::calloc(1, sizeof(Prefix) + DescriptorSize(dims));
    if (!raw) return nullptr;
    static_cast<Prefix*>(raw)->vt = vt;
    auto* psa = reinterpret_cast<SAFEARRAY*>(static_cast<unsigned char*>(raw) + sizeof(Prefix));
    psa->cDims = static_cast<USHORT>(dims);
    psa->fFeatures = FeaturesOf(vt);
    psa->cbElements = ElementSize(vt);
    return psa;
}

void FreeDescriptor(SAFEARRAY* psa) {
    // The block begins at the prefix, so that address, not psa, goes to free. The data must have
    // been freed before.
    std::free(PrefixOf(psa));
}

// Element count over all dimensions; false on overflow.
bool TotalElements(const SAFEARRAY* psa, size_t* total) {
    size_t n = 1;
    for (USHORT d = 0; d < psa->cDims; ++d) {
        const size_t c = psa->rgsabound[d].cElements;
        // Dividing first finds an overflow before it happens, and the zero test avoids dividing by
        // 0. One empty dimension makes the total 0.
        if (c != 0 && n > std::numeric_limits<size_t>::max() / c) return false;
        n *= c;
    }
    *total = n;
    return true;
}

// Frees what the elements own. Their memory is freed or cut off next, so nothing zeroes it.
void ReleaseElements(SAFEARRAY* psa, size_t first, size_t count) {
    auto* base = static_cast<unsigned char*>(psa->pvData);
    constexpr USHORT kOwning = FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT;
    // Plain elements own nothing, so the loop is skipped for them.
    if (!base || !(psa->fFeatures & kOwning)) return;
    for (size_t i = first; i < first + count; ++i) {
        void* e = base + i * psa->cbElements;
        if (psa->fFeatures & FADF_BSTR) {
            SysFreeString(*static_cast<BSTR*>(e));
        } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
            // IDispatch derives from IUnknown, so one Release through IUnknown serves both kinds.
            if (IUnknown* u = *static_cast<IUnknown**>(e)) u->Release();
        } else if (psa->fFeatures & FADF_VARIANT) {
            VariantClear(static_cast<VARIANT*>(e));
        }
    }
}

// Copies one element into fresh storage (to holds no value of its own).
HRESULT CopyElement(USHORT features, ULONG size, const void* from, void* to) {
    if (features & FADF_BSTR) {
        BSTR s = *static_cast<const BSTR*>(from);
        BSTR c = nullptr;
        // Copying by byte length keeps embedded zeros and an odd last byte, which a copy up to the
        // terminator would lose. A null BSTR stays null.
        if (s && !(c = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s))))
            return E_OUTOFMEMORY;
        *static_cast<BSTR*>(to) = c;
    } else if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown* u = *static_cast<IUnknown* const*>(from);
        if (u) u->AddRef();
        *static_cast<IUnknown**>(to) = u;
    } else if (features & FADF_VARIANT) {
        // VariantCopy clears its destination first, and the target may hold uninitialized bytes.
        // So the copy goes into an initialized temporary whose bytes are then moved over; tmp is
        // not cleared, because the target now owns its contents.
        VARIANT tmp;
        VariantInit(&tmp);
        HRESULT hr = VariantCopy(&tmp, static_cast<const VARIANT*>(from));
        if (FAILED(hr)) return hr;
        std::memcpy(to, &tmp, sizeof(VARIANT));
    } else {
        std::memcpy(to, from, size);
    }
    return S_OK;
}

// Turns one index per dimension into an element offset, not a byte offset. With counts 3 and 4 and
// lower bounds 0, indices {1, 2} give 1 + 2 * 3 = 7.
HRESULT Offset(SAFEARRAY* psa, const LONG* rgIndices, size_t* offset) {
    if (!psa || !rgIndices) return E_INVALIDARG;
    size_t off = 0, stride = 1;
    // rgIndices[0] is the first dimension, stored last in rgsabound.
    for (USHORT d = 0; d < psa->cDims; ++d) {
        const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - 1 - d];
        // Computed in 64 bits, because a large index minus a negative lower bound can exceed a
        // LONG.
        const long long rel = static_cast<long long>(rgIndices[d]) - b.lLbound;
        // In an empty dimension every index fails this test, so no offset is given for an array
        // without elements.
        if (rel < 0 || rel >= static_cast<long long>(b.cElements)) return DISP_E_BADINDEX;
        off += static_cast<size_t>(rel) * stride;
        stride *= b.cElements;
    }
    *offset = off;
    return S_OK;
}

// Elements that own something always start zeroed (a destroy reads them); plain ones only when
// zeroed is asked for, else they are the caller's to fill.
SAFEARRAY* CreateArray(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound, bool zeroed) {
    if (cDims == 0 || cDims > kMaxDims || !rgsabound || ElementSize(vt) == 0) return nullptr;
    SAFEARRAY* psa = AllocDescriptor(cDims, vt);
    if (!psa) return nullptr;
    // Callers list the first dimension first, while the descriptor stores it last.
    for (UINT d = 0; d < cDims; ++d) psa->rgsabound[cDims - 1 - d] = rgsabound[d];
    size_t total;
    // Both the element count and its product with the element size must fit in size_t, or malloc
    // would get a wrapped, too small size.
    if (!TotalElements(psa, &total) ||
        total > std::numeric_limits<size_t>::max() / psa->cbElements) {
        FreeDescriptor(psa);
        return nullptr;
    }
    constexpr USHORT kOwning = FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT;
    // Never a null data pointer, so that an empty array reads like any other.
    const size_t n = total ? total : 1;
    // Owning elements must start as null pointers or empty VARIANTs even when the caller will
    // overwrite them, since SafeArrayDestroy releases whatever the slots hold.
    psa->pvData = zeroed || (psa->fFeatures & kOwning) ? std::calloc(n, psa->cbElements)
                                                       : std::malloc(n * psa->cbElements);
    if (!psa->pvData) {
        FreeDescriptor(psa);
        return nullptr;
    }
    return psa;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
    return CreateArray(vt, cDims, rgsabound, true);
}

// A one-dimensional array; its elements start zeroed, as in SafeArrayCreate.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    SAFEARRAYBOUND b{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &b);
}

// Frees in dependency order: what the elements own, then the data, then the descriptor that
// describes both. Null is accepted and does nothing.
HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa) return S_OK;
    // A lock means someone may still hold a pointer into the data, so nothing is freed until the
    // count is back to 0.
    if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
    size_t total;
    if (TotalElements(psa, &total)) ReleaseElements(psa, 0, total);
    std::free(psa->pvData);
    FreeDescriptor(psa);
    return S_OK;
}

// Makes an independent array with its own strings and VARIANT contents; interface pointers are
// shared with an added reference. Copying null succeeds with null, and the copy starts unlocked
// whatever the source's lock count.
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (!ppsaOut) return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa) return S_OK;
    VARTYPE vt;
    if (FAILED(SafeArrayGetVartype(psa, &vt))) return DISP_E_BADVARTYPE;
    SAFEARRAYBOUND bounds[kMaxDims];
    if (psa->cDims == 0 || psa->cDims > kMaxDims) return E_INVALIDARG;
    // Undoes the stored order, because CreateArray reverses the bounds again.
    for (USHORT d = 0; d < psa->cDims; ++d) bounds[d] = psa->rgsabound[psa->cDims - 1 - d];
    // Every element is written below: plain ones need no zeroing first.
    SAFEARRAY* out = CreateArray(vt, psa->cDims, bounds, false);
    if (!out) return E_OUTOFMEMORY;
    size_t total = 0;
    TotalElements(psa, &total);
    const auto* from = static_cast<const unsigned char*>(psa->pvData);
    auto* to = static_cast<unsigned char*>(out->pvData);
    if (!(out->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT))) {
        if (total) std::memcpy(to, from, total * out->cbElements);  // plain values: one copy
        *ppsaOut = out;
        return S_OK;
    }
    for (size_t i = 0; i < total; ++i) {
        HRESULT hr = CopyElement(out->fFeatures, out->cbElements, from + i * psa->cbElements,
                                 to + i * out->cbElements);
        if (FAILED(hr)) {
            // Slots not reached yet are still zeroed, so destroying the half-filled copy releases
            // just what was copied.
            SafeArrayDestroy(out);
            return hr;
        }
    }
    *ppsaOut = out;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) {
    return psa ? psa->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* psa) {
    return psa ? psa->cbElements : 0;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (!psa || !pvt) return E_INVALIDARG;
    // The prefix may be read only when this flag is set. Otherwise the type follows from the
    // ownership flags, and plain elements without either cannot be identified.
    if (psa->fFeatures & FADF_HAVEVARTYPE)
        *pvt = PrefixOf(psa)->vt;
    else if (psa->fFeatures & FADF_BSTR)
        *pvt = VT_BSTR;
    else if (psa->fFeatures & FADF_UNKNOWN)
        *pvt = VT_UNKNOWN;
    else if (psa->fFeatures & FADF_DISPATCH)
        *pvt = VT_DISPATCH;
    else if (psa->fFeatures & FADF_VARIANT)
        *pvt = VT_VARIANT;
    else
        return DISP_E_BADVARTYPE;
    return S_OK;
}

// Dimensions count from 1 and are stored in reverse: with 3 of them, nDim = 1 reads entry 2 and
// nDim = 3 reads entry 0.
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (!psa || !plLbound) return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (!psa || !plUbound) return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
    // The upper bound is inclusive: lower bound 0 with 5 elements gives 4, and an empty dimension
    // gives one less than its lower bound.
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
    *plUbound = static_cast<LONG>(static_cast<long long>(b.lLbound) + b.cElements - 1);
    return S_OK;
}

// Locks are counted, so each needs its own SafeArrayUnlock. While any is held, SafeArrayDestroy
// and SafeArrayRedim refuse to run.
HRESULT SafeArrayLock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    if (psa->cLocks >= kMaxLocks) return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    // An unlock without a matching lock is refused, which keeps the count from wrapping below 0.
    if (psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

// On success the array stays locked until SafeArrayUnaccessData. On failure no lock is taken and,
// for valid arguments, the pointer is null.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (!psa || !ppvData) return E_INVALIDARG;
    HRESULT hr = SafeArrayLock(psa);
    *ppvData = SUCCEEDED(hr) ? psa->pvData : nullptr;
    return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
    return SafeArrayUnlock(psa);
}

// The pointer goes straight into the array's data and no lock is taken. It stays usable only while
// the array is neither resized nor destroyed.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
    if (!ppvData) return E_INVALIDARG;
    size_t off;
    HRESULT hr = Offset(psa, rgIndices, &off);
    if (FAILED(hr)) return hr;
    *ppvData = static_cast<unsigned char*>(psa->pvData) + off * psa->cbElements;
    return S_OK;
}

// The caller owns the value received: a BSTR to free, a reference to release or a VARIANT to
// clear. Whatever pv pointed to before is overwritten without being released.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    if (!pv) return E_INVALIDARG;
    size_t off;
    HRESULT hr = Offset(psa, rgIndices, &off);
    if (FAILED(hr)) return hr;
    const auto* e = static_cast<const unsigned char*>(psa->pvData) + off * psa->cbElements;
    return CopyElement(psa->fFeatures, psa->cbElements, e, pv);
}

// Stores a copy or an added reference, so the caller keeps its own value. For BSTR and interface
// arrays a null pv is a valid value and empties the slot.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    size_t off;
    HRESULT hr = Offset(psa, rgIndices, &off);
    if (FAILED(hr)) return hr;
    void* e = static_cast<unsigned char*>(psa->pvData) + off * psa->cbElements;
    if (psa->fFeatures & FADF_BSTR) {
        // pv is the BSTR itself.
        BSTR s = static_cast<BSTR>(pv), c = nullptr;
        if (s && !(c = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s))))
            return E_OUTOFMEMORY;
        // The old string goes only after the copy succeeded. A failed allocation thus keeps the
        // old element, and storing an element's own string back into its slot works.
        SysFreeString(*static_cast<BSTR*>(e));
        *static_cast<BSTR*>(e) = c;
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        // pv is the interface pointer itself.
        auto* u = static_cast<IUnknown*>(pv);
        // The new reference is taken before the old one is dropped, so putting back the same
        // pointer cannot destroy the object in between.
        if (u) u->AddRef();
        IUnknown* old = *static_cast<IUnknown**>(e);
        *static_cast<IUnknown**>(e) = u;
        if (old) old->Release();
    } else if (psa->fFeatures & FADF_VARIANT) {
        if (!pv) return E_INVALIDARG;
        // VariantCopy clears the old contents of the slot itself, and slots always hold a valid
        // VARIANT.
        return VariantCopy(static_cast<VARIANT*>(e), static_cast<const VARIANT*>(pv));
    } else {
        if (!pv) return E_INVALIDARG;
        std::memcpy(e, pv, psa->cbElements);
    }
    return S_OK;
}

// Resizes the last dimension only. Existing elements keep their place, added ones start zeroed and
// cut ones are released; a failure to grow leaves the array as it was.
HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) {
    if (!psa || !psaboundNew || psa->cDims == 0) return E_INVALIDARG;
    if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
    size_t oldTotal;
    if (!TotalElements(psa, &oldTotal)) return E_INVALIDARG;
    // The last dimension (stored first) is the slowest varying: its elements are contiguous
    // blocks of the others, so only the tail of the data changes.
    size_t inner = 1;
    // Elements per step of the last dimension. For counts 3 and 4 this is 3, so changing the 4 to
    // 6 grows the total from 12 to 18 and zeroes elements 12 to 17.
    for (USHORT d = 1; d < psa->cDims; ++d) inner *= psa->rgsabound[d].cElements;
    const size_t newCount = psaboundNew->cElements;
    // Divides rather than multiplies, so the test itself cannot overflow.
    if (inner != 0 && newCount > std::numeric_limits<size_t>::max() / inner / psa->cbElements)
        return E_OUTOFMEMORY;
    const size_t newTotal = newCount * inner;
    // Must come before realloc, which may discard the tail along with the pointers in it.
    if (newTotal < oldTotal) ReleaseElements(psa, newTotal, oldTotal - newTotal);
    // At least one element is kept allocated: a size of 0 could free the block, and pvData must
    // not become null.
    void* data = std::realloc(psa->pvData, (newTotal ? newTotal : 1) * psa->cbElements);
    if (!data) {
        if (newTotal > oldTotal) return E_OUTOFMEMORY;
        data = psa->pvData;  // the elements cut off are released: the larger block serves
    }
    psa->pvData = data;
    // Zeroed slots are empty values for owning types, so a later release or put can read them.
    if (newTotal > oldTotal)
        std::memset(static_cast<unsigned char*>(data) + oldTotal * psa->cbElements, 0,
                    (newTotal - oldTotal) * psa->cbElements);
    // Replaces the lower bound as well as the count. It comes last, so the bounds never describe
    // more elements than the data holds.
    psa->rgsabound[0] = *psaboundNew;
    return S_OK;
}

// ---- hv::SafeArray ----
namespace hv {

// For callers that fill each element themselves: plain elements hold indeterminate bytes until
// written, while owning types are still zeroed.
SAFEARRAY* SafeArrayCreateForOverwrite(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
    return CreateArray(vt, cDims, rgsabound, false);
}

SafeArray::SafeArray(const SafeArray& o) {
    // A constructor returns no error: if the copy fails, a_ is null, as it is for a copy of a null
    // array.
    SafeArrayCopy(o.a_, &a_);
}

SafeArray& SafeArray::operator=(const SafeArray& o) {
    if (this != &o) {
        // The copy is finished before Attach replaces the current array. A failed copy attaches
        // null.
        SAFEARRAY* c = nullptr;
        SafeArrayCopy(o.a_, &c);
        Attach(c);
    }
    return *this;
}

SafeArray& SafeArray::operator=(SafeArray&& o) noexcept {
    // Without the test for self-assignment, Detach would empty the very object being assigned to.
    if (this != &o) Attach(o.Detach());
    return *this;
}

VARTYPE SafeArray::ElementType() const {
    VARTYPE vt = VT_EMPTY;
    if (a_) SafeArrayGetVartype(a_, &vt);
    return vt;
}

LONG SafeArray::LowerBound(UINT dim) const {
    LONG v = 0;
    if (a_) SafeArrayGetLBound(a_, dim, &v);
    return v;
}

// A null array or a bad dimension gives 0, which is also the bound of a single element at 0; Count
// tells the two apart.
LONG SafeArray::UpperBound(UINT dim) const {
    LONG v = 0;
    if (a_ && FAILED(SafeArrayGetUBound(a_, dim, &v))) v = 0;
    return v;
}

ULONG SafeArray::Count(UINT dim) const {
    if (!a_ || dim == 0 || dim > a_->cDims) return 0;
    return a_->rgsabound[a_->cDims - dim].cElements;
}

// Follows one level of reference to a VARIANT, then takes the array directly or through its own
// reference. The result is borrowed from v, not a copy, so the caller must not destroy it.
SAFEARRAY* SafeArray::Of(const VARIANT& v) {
    const VARIANT* p = &v;
    if (p->vt == (VT_BYREF | VT_VARIANT) && p->pvarVal) p = p->pvarVal;
    if (!(p->vt & VT_ARRAY)) return nullptr;
    return (p->vt & VT_BYREF) ? (p->pparray ? *p->pparray : nullptr) : p->parray;
}

// Maps a position counted from 0 to the array's own index: with lower bound 1 and 3 elements,
// position 2 becomes 3, and position 3 is refused. Only one-dimensional arrays are accepted.
HRESULT SafeArray::IndexOf(SAFEARRAY* a, LONG i, LONG* at) {
    if (!a || a->cDims != 1) return E_INVALIDARG;
    const SAFEARRAYBOUND& b = a->rgsabound[0];
    if (i < 0 || ULONG(i) >= b.cElements) return DISP_E_BADINDEX;
    *at = b.lLbound + i;
    return S_OK;
}

HRESULT SafeArray::VariantAt(SAFEARRAY* a, LONG i, Variant* out) {
    VARTYPE vt = VT_EMPTY;
    if (!a || FAILED(SafeArrayGetVartype(a, &vt))) return E_INVALIDARG;
    if (vt == VT_VARIANT) return Element(a, i, out->Put());
    // DECIMAL fills the whole VARIANT, and a VARIANT holds no records.
    if (vt == VT_DECIMAL || vt == VT_RECORD) return DISP_E_BADVARTYPE;
    VARIANT* raw = out->Put();
    // Elements narrower than 8 bytes fill only part of the union, so the rest is cleared first.
    raw->ullVal = 0;
    if (HRESULT hr = Element(a, i, &raw->ullVal); FAILED(hr)) return hr;
    // The type is set only once the value is in place; a failed read must not leave a VARIANT that
    // claims to own a string or an object.
    raw->vt = vt;
    return S_OK;
}

// Appends to what out already holds. If an element fails, those added before it remain in out.
HRESULT SafeArray::Variants(SAFEARRAY* a, std::vector<Variant>* out) {
    if (!a || a->cDims != 1) return E_INVALIDARG;
    const LONG n = LONG(a->rgsabound[0].cElements);
    out->reserve(out->size() + size_t(n));
    for (LONG i = 0; i < n; ++i) {
        Variant e;
        if (HRESULT hr = VariantAt(a, i, &e); FAILED(hr)) return hr;
        out->push_back(std::move(e));
    }
    return S_OK;
}

}  // namespace hv
