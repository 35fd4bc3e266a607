/*
 * Turns VARIANTs, strings, SAFEARRAYs and interface references into bytes and back, with a decoder
 * that checks lengths and types as it reads. The public entries start a recursion at depth 0 that
 * passes between VARIANTs and arrays and stops beyond kMaxNesting. Trouble is recorded with Fail,
 * and ok() tells later steps whether to go on. Interface pointers are handed to a marshaler, and
 * by-reference arguments are decoded into a ByrefStore that must outlive them. An encoder may
 * point at large values instead of copying them, so those values must live until Settle has run.
 */
#include "platform/rpc/wire.h"

#include <limits>
#include <utility>

#include "platform/com/safearray.h"

namespace hv::rpc {

namespace {

// Bytes one element of this type takes on the wire at least (for count checks).
size_t MinWireBytes(VARTYPE vt) {
    // These are the smallest encodings: a null string's marker, an empty VARIANT's type word, a
    // null interface's zero byte. In-memory sizes would be wrong here, as a BSTR pointer may take
    // 8 bytes where a null string takes 4 on the wire.
    switch (vt) {
        case VT_BSTR:
            return 4;
        case VT_VARIANT:
            return 2;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            return 1;
        default:
            return ElementSize(vt);
    }
}

// These types are copied between memory and wire as raw bytes. A type added here needs a size in
// ElementSize too, or zero bytes would be copied for it.
bool IsScalar(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_ERROR:
        case VT_R4:
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_DATE:
        case VT_CY:
            return true;
        default:
            return false;
    }
}

// Types a VARIANT may hold directly (without VT_ARRAY or VT_BYREF).
bool IsPlainVariantType(VARTYPE vt) {
    // The whole word is compared, so a flag bit left in vt, as in 0x1003, is refused too.
    // VT_VARIANT is absent because a VARIANT nests only by reference or as an array element.
    return vt == VT_EMPTY || vt == VT_NULL || vt == VT_BSTR || vt == VT_UNKNOWN ||
           vt == VT_DISPATCH || IsScalar(vt);
}

// Element types a SAFEARRAY may hold across the wire.
bool IsArrayElementType(VARTYPE vt) {
    return IsScalar(vt) || vt == VT_BSTR || vt == VT_VARIANT || vt == VT_UNKNOWN ||
           vt == VT_DISPATCH;
}

const IID& InterfaceIid(VARTYPE vt) {
    return vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
}

}  // namespace

// Sizes in memory, used as the stride through array data; for scalars they are the wire size as
// well. Zero means the type is not supported.
size_t ElementSize(VARTYPE vt) {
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
        case VT_ERROR:
        case VT_R4:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_DATE:
        case VT_CY:
            return 8;
        case VT_BSTR:
            return sizeof(BSTR);
        case VT_UNKNOWN:
        case VT_DISPATCH:
            return sizeof(IUnknown*);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            return 0;
    }
}

// ---- Encoder ----

void Encoder::WStr(const OLECHAR* s) {
    if (!s) {
        U32(kNullString);
        return;
    }
    // Counts up to the terminator, so text with an embedded NUL needs the overload that takes a
    // length.
    size_t n = 0;
    while (s[n]) ++n;
    WStr(s, n);
}

void Encoder::WStr(const OLECHAR* s, size_t n) {
    if (!s) {
        U32(kNullString);
        return;
    }
    if (n >= kMaxFrameBytes / 2) {
        Fail(E_INVALIDARG);
        return;
    }
    // The count is in UTF-16 units and no terminator follows: u"ab" is the count 2 and four bytes.
    U32(static_cast<DWORD>(n));
    Raw(s, n * sizeof(OLECHAR));
}

void Encoder::Bstr(BSTR s) {
    if (!s) {
        U32(kNullString);
        return;
    }
    WStr(s, SysStringLen(s));
}

void Encoder::Scalar(VARTYPE vt, const void* p) {
    Raw(p, ElementSize(vt));
}

// A null pointer is a single zero byte. The marshaler writes the form of a live one, and its first
// byte must not be zero, because the decoder takes zero for null.
void Encoder::Interface(IUnknown* p, REFIID iid) {
    if (!p) {
        U8(0);
        return;
    }
    if (!marshaler_) {
        Fail(DISP_E_BADVARTYPE);
        return;
    }
    const HRESULT hr = marshaler_->MarshalInterface(*this, p, iid);
    if (FAILED(hr)) Fail(hr);
}

void Encoder::Variant(const VARIANT& v) {
    VariantAt(v, 0);
}

void Encoder::VariantAt(const VARIANT& v, int depth) {
    if (depth > kMaxNesting) {
        Fail(E_INVALIDARG);
        return;
    }
    const VARTYPE vt = v.vt;
    U16(vt);
    if (vt & VT_BYREF) {
        if (!v.byref) {
            Fail(E_INVALIDARG);
            return;
        }
        const VARTYPE base = vt & ~VT_BYREF;
        if (base == VT_VARIANT) {
            // The inner VARIANT brings its own type word: a reference to a VT_I2 starts with
            // 0x400C, then 0x0002.
            VariantAt(*v.pvarVal, depth + 1);
        } else if (base & VT_ARRAY) {
            if ((base & ~VT_ARRAY) > VT_TYPEMASK) return Fail(DISP_E_BADVARTYPE);
            SafeArrayAt(*v.pparray, base & VT_TYPEMASK, depth + 1);
        } else if (base == VT_BSTR) {
            Bstr(*v.pbstrVal);
        } else if (base == VT_UNKNOWN || base == VT_DISPATCH) {
            Interface(*v.ppunkVal, InterfaceIid(base));
        } else if (IsScalar(base)) {
            Scalar(base, v.byref);
        } else {
            Fail(DISP_E_BADVARTYPE);
        }
        return;
    }
    if (vt & VT_ARRAY) {
        if ((vt & ~(VT_ARRAY | VT_TYPEMASK)) != 0) return Fail(DISP_E_BADVARTYPE);
        SafeArrayAt(v.parray, vt & VT_TYPEMASK, depth + 1);
        return;
    }
    if (!IsPlainVariantType(vt)) return Fail(DISP_E_BADVARTYPE);
    if (vt == VT_BSTR)
        Bstr(v.bstrVal);
    else if (vt == VT_UNKNOWN || vt == VT_DISPATCH)
        Interface(v.punkVal, InterfaceIid(vt));
    else if (IsScalar(vt))
        Scalar(vt, &v.llVal);
}

void Encoder::ByrefValue(const VARIANT& v) {
    // For a reference to the LONG 42, VariantAt appends 03 40 2A 00 00 00, and dropping two bytes
    // leaves 2A 00 00 00. ByrefValueInto takes the type from its target. This copy is shallow and
    // owns nothing.
    VARIANT inner = v;
    // A BYREF VARIANT's value is written as the VARIANT would be without the bit; skip the
    // type word the ordinary path writes (copied whole, so that no span follows it).
    const bool borrow = std::exchange(borrow_, false);
    const size_t at = buf_.size();
    VariantAt(inner, 0);
    borrow_ = borrow;
    if (ok())
        buf_.erase(buf_.begin() + static_cast<std::ptrdiff_t>(at),
                   buf_.begin() + static_cast<std::ptrdiff_t>(at) + 2);
}

void Encoder::Flatten() {
    if (spans_.empty()) return;
    std::vector<BYTE> flat;
    flat.reserve(size());
    // The pieces include parts of buf_ itself, so the joined bytes are built in a second vector
    // and swapped in before the spans are dropped.
    ForEachPiece([&](const BYTE* p, size_t n) { flat.insert(flat.end(), p, p + n); });
    buf_.swap(flat);
    spans_.clear();
    borrowed_ = 0;
}

void Encoder::Truncate(size_t n) {
    if (n >= size()) return;
    // n counts borrowed bytes too and the cut may fall inside a span, so the encoding is made one
    // buffer first.
    Flatten();
    buf_.resize(n);
}

void Encoder::Settle() {
    borrow_ = false;
    if (spans_.empty()) return;
    if (!settle_) return Flatten();
    auto hook = std::move(settle_);
    // Cleared before the call, so the hook runs once and a Settle inside it falls through to
    // Flatten. The hook must use the bytes, as the encoder is emptied when it returns.
    settle_ = nullptr;
    hook(*this);
    spans_.clear();
    borrowed_ = 0;
    buf_.clear();
}

void Encoder::SafeArray(const SAFEARRAY* psa, VARTYPE vt) {
    SafeArrayAt(psa, vt, 0);
}

void Encoder::SafeArrayAt(const SAFEARRAY* psa, VARTYPE vt, int depth) {
    if (depth > kMaxNesting) return Fail(E_INVALIDARG);
    if (!IsArrayElementType(vt)) return Fail(DISP_E_BADVARTYPE);
    if (!psa) {
        U8(0);
        return;
    }
    auto* sa = const_cast<SAFEARRAY*>(psa);
    const UINT dims = SafeArrayGetDim(sa);
    if (dims == 0 || dims > kMaxArrayDims) return Fail(E_INVALIDARG);
    // Elements are walked by the size of vt, so an array whose own element size differs would be
    // read at wrong offsets.
    if (SafeArrayGetElemsize(sa) != ElementSize(vt)) return Fail(DISP_E_BADVARTYPE);
    U8(1);
    U16(static_cast<WORD>(dims));
    ULONGLONG total = 1;
    for (UINT d = 1; d <= dims; ++d) {
        LONG lo = 0, hi = 0;
        SafeArrayGetLBound(sa, d, &lo);
        SafeArrayGetUBound(sa, d, &hi);
        // Done in 64 bits: bounds of -2147483648 and 2147483647 give 4294967296, which 32 bits
        // would turn into 0. An empty dimension has hi = lo - 1 and gives 0.
        const LONGLONG count = LONGLONG(hi) - LONGLONG(lo) + 1;
        if (count < 0 || count > LONGLONG(kMaxArrayElements)) return Fail(E_INVALIDARG);
        U32(static_cast<DWORD>(count));
        I32(lo);
        total *= static_cast<ULONGLONG>(count);
        if (total > kMaxArrayElements) return Fail(E_INVALIDARG);
    }
    void* data = nullptr;
    // The bounds are already written, so an empty array keeps its dimensions and lower bounds.
    if (total == 0) return;
    if (FAILED(SafeArrayAccessData(sa, &data)) || !data) return Fail(E_INVALIDARG);
    const auto* bytes = static_cast<const BYTE*>(data);
    const size_t es = ElementSize(vt);
    if (IsScalar(vt)) {
        Raw(bytes, es * total);
    } else {
        // A failing element sets the status and ends the loop without a return, so the array is
        // still unlocked below.
        for (ULONGLONG i = 0; i < total && ok(); ++i) {
            const BYTE* e = bytes + i * es;
            if (vt == VT_BSTR)
                Bstr(*reinterpret_cast<const BSTR*>(e));
            else if (vt == VT_VARIANT)
                VariantAt(*reinterpret_cast<const VARIANT*>(e), depth + 1);
            else
                Interface(*reinterpret_cast<IUnknown* const*>(e), InterfaceIid(vt));
        }
    }
    SafeArrayUnaccessData(sa);
}

// ---- ByrefStore ----

ByrefStore::~ByrefStore() {
    // Frees by the slot's vt, which is why the decoder sets that only once the slot holds a
    // complete value.
    for (auto& v : slots_) VariantClear(&v);
}

// Decoded VARIANTs keep pointers into earlier slots, so adding a slot must not move the others.
VARIANT* ByrefStore::New() {
    slots_.emplace_back();
    VariantInit(&slots_.back());
    return &slots_.back();
}

// ---- Decoder ----

FILETIME Decoder::FileTime() {
    FILETIME ft{};
    ft.dwLowDateTime = U32();
    ft.dwHighDateTime = U32();
    return ft;
}

bool Decoder::Count(DWORD* n, size_t minBytes, DWORD limit) {
    *n = U32();
    if (!ok()) return false;
    // The product is taken in 64 bits. With minBytes 8, a count of 100 needs 800 bytes left; a
    // minBytes of 0 leaves only the limit.
    if (*n > limit || (minBytes && ULONGLONG(*n) * minBytes > remaining())) {
        Fail();
        *n = 0;
        return false;
    }
    return true;
}

bool Decoder::WStr(std::u16string* out, bool* isNull) {
    out->clear();
    const DWORD n = U32();
    if (!ok()) return false;
    // out is empty for a null string and for an empty one, so only isNull tells them apart.
    if (n == kNullString) {
        if (isNull) *isNull = true;
        return true;
    }
    if (isNull) *isNull = false;
    if (ULONGLONG(n) * 2 > remaining()) {
        Fail();
        return false;
    }
    out->resize(n);
    return Raw(out->data(), size_t(n) * 2);
}

bool Decoder::CoTaskWStr(LPWSTR* out) {
    *out = nullptr;
    const DWORD n = U32();
    if (!ok()) return false;
    if (n == kNullString) return true;
    if (ULONGLONG(n) * 2 > remaining()) {
        Fail();
        return false;
    }
    // One unit more for the terminator, which the wire does not carry. The caller frees the result
    // with CoTaskMemFree.
    auto* s = static_cast<LPWSTR>(CoTaskMemAlloc((size_t(n) + 1) * sizeof(OLECHAR)));
    if (!s) {
        Fail(E_OUTOFMEMORY);
        return false;
    }
    Raw(s, size_t(n) * 2);
    s[n] = 0;
    *out = s;
    return true;
}

bool Decoder::Bstr(BSTR* out) {
    *out = nullptr;
    const DWORD n = U32();
    if (!ok()) return false;
    if (n == kNullString) return true;
    if (ULONGLONG(n) * 2 > remaining()) {
        Fail();
        return false;
    }
    // Made from the wire's bytes at once (an empty string first would be filled twice).
    const size_t bytes = size_t(n) * 2;
    BSTR s = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(p_), UINT(bytes));
    if (!s) {
        Fail(E_OUTOFMEMORY);
        return false;
    }
    p_ += bytes;
    *out = s;
    return true;
}

bool Decoder::Interface(REFIID iid, void** ppv) {
    *ppv = nullptr;
    const BYTE kind = U8();
    if (!ok()) return false;
    if (kind == 0) return true;
    if (!marshaler_) {
        Fail();
        return false;
    }
    // The marshaler reads on from this decoder, so it can return success after a read has failed;
    // both results are checked.
    const HRESULT hr = marshaler_->UnmarshalInterface(*this, kind, iid, ppv);
    if (FAILED(hr) || !ok()) {
        // A reference read from a frame that turned out malformed is given back.
        if (SUCCEEDED(hr) && *ppv) static_cast<IUnknown*>(*ppv)->Release();
        *ppv = nullptr;
        if (FAILED(hr)) Fail(hr);
        return false;
    }
    return true;
}

bool Decoder::Scalar(VARTYPE vt, void* p) {
    return Raw(p, ElementSize(vt));
}

bool Decoder::Variant(VARIANT* out, ByrefStore* byref) {
    VariantInit(out);
    return VariantAt(out, byref, 0);
}

bool Decoder::VariantAt(VARIANT* out, ByrefStore* byref, int depth) {
    VariantInit(out);
    if (depth > kMaxNesting) {
        Fail();
        return false;
    }
    const VARTYPE vt = U16();
    if (!ok()) return false;
    if (vt & VT_BYREF) {
        const VARTYPE base = vt & ~VT_BYREF;
        if (!byref) {
            Fail();
            return false;
        }
        VARIANT* slot = byref->New();
        bool good = false;
        if (base == VT_VARIANT) {
            // No store is passed down, so a reference inside a referenced VARIANT is refused.
            good = VariantAt(slot, nullptr, depth + 1);
            if (good) out->pvarVal = slot;
        } else if (base & VT_ARRAY) {
            const VARTYPE et = base & ~VT_ARRAY;
            if (et > VT_TYPEMASK) {
                Fail();
                return false;
            }
            good = SafeArrayAt(&slot->parray, et, depth + 1);
            if (good) {
                // The slot owns the array under its plain type, while out gets a pointer into the
                // slot and keeps the VT_BYREF word.
                slot->vt = base;
                out->pparray = &slot->parray;
            }
        } else if (base == VT_BSTR) {
            good = Bstr(&slot->bstrVal);
            if (good) {
                slot->vt = VT_BSTR;
                out->pbstrVal = &slot->bstrVal;
            }
        } else if (base == VT_UNKNOWN || base == VT_DISPATCH) {
            good = Interface(InterfaceIid(base), reinterpret_cast<void**>(&slot->punkVal));
            if (good) {
                slot->vt = base;
                out->ppunkVal = &slot->punkVal;
            }
        } else if (IsScalar(base)) {
            good = Scalar(base, &slot->llVal);
            if (good) {
                slot->vt = base;
                out->byref = &slot->llVal;
            }
        } else {
            Fail();
        }
        if (!good) return false;
        out->vt = vt;
        return true;
    }
    if (vt & VT_ARRAY) {
        const VARTYPE et = vt & ~VT_ARRAY;
        if (et > VT_TYPEMASK) {
            Fail();
            return false;
        }
        SAFEARRAY* psa = nullptr;
        if (!SafeArrayAt(&psa, et, depth + 1)) return false;
        out->parray = psa;
        out->vt = vt;
        return true;
    }
    if (!IsPlainVariantType(vt)) {
        Fail();
        return false;
    }
    if (vt == VT_BSTR) {
        if (!Bstr(&out->bstrVal)) return false;
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        if (!Interface(InterfaceIid(vt), reinterpret_cast<void**>(&out->punkVal))) return false;
    } else if (IsScalar(vt)) {
        if (!Scalar(vt, &out->llVal)) return false;
    }
    // The type is set last, so a failure on the way leaves out as VT_EMPTY with nothing to clear.
    out->vt = vt;
    return true;
}

bool Decoder::SafeArray(SAFEARRAY** out, VARTYPE vt) {
    return SafeArrayAt(out, vt, 0);
}

bool Decoder::SafeArrayAt(SAFEARRAY** out, VARTYPE vt, int depth) {
    *out = nullptr;
    if (depth > kMaxNesting || !IsArrayElementType(vt)) {
        Fail();
        return false;
    }
    const BYTE present = U8();
    if (!ok()) return false;
    if (present == 0) return true;
    if (present != 1) {
        Fail();
        return false;
    }
    const WORD dims = U16();
    // This must come before the loop, as bounds has room for kMaxArrayDims entries.
    if (!ok() || dims == 0 || dims > kMaxArrayDims) {
        Fail();
        return false;
    }
    SAFEARRAYBOUND bounds[kMaxArrayDims];
    ULONGLONG total = 1;
    for (WORD d = 0; d < dims; ++d) {
        bounds[d].cElements = U32();
        bounds[d].lLbound = I32();
        if (!ok()) return false;
        // The upper bound must stay within a LONG.
        if (LONGLONG(bounds[d].lLbound) + LONGLONG(bounds[d].cElements) - 1 >
            std::numeric_limits<LONG>::max()) {
            Fail();
            return false;
        }
        total *= bounds[d].cElements;
        if (total > kMaxArrayElements) {
            Fail();
            return false;
        }
    }
    // Compared before the array is allocated: a 2 x 3 array of BSTR needs at least 6 * 4 = 24
    // bytes left.
    if (total * MinWireBytes(vt) > remaining()) {
        Fail();
        return false;
    }
    // Plain elements are all read from the wire below (a failed read destroys the array).
    SAFEARRAY* psa = hv::SafeArrayCreateForOverwrite(vt, dims, bounds);
    if (!psa) {
        Fail(E_OUTOFMEMORY);
        return false;
    }
    if (total > 0) {
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(psa, &data)) || !data) {
            SafeArrayDestroy(psa);
            Fail(E_OUTOFMEMORY);
            return false;
        }
        auto* bytes = static_cast<BYTE*>(data);
        const size_t es = ElementSize(vt);
        bool good = true;
        if (IsScalar(vt)) {
            good = Raw(bytes, es * total);
        } else {
            // A VARIANT array costs two levels: a VARIANT at depth 0 holds an array at depth 1,
            // whose VARIANT elements are at depth 2. Elements get no store, so references inside
            // arrays are refused.
            for (ULONGLONG i = 0; i < total && good; ++i) {
                BYTE* e = bytes + i * es;
                if (vt == VT_BSTR)
                    good = Bstr(reinterpret_cast<BSTR*>(e));
                else if (vt == VT_VARIANT)
                    good = VariantAt(reinterpret_cast<VARIANT*>(e), nullptr, depth + 1);
                else
                    good = Interface(InterfaceIid(vt), reinterpret_cast<void**>(e));
            }
        }
        // Unlocked before the destroy below, because SafeArrayDestroy refuses a locked array.
        SafeArrayUnaccessData(psa);
        if (!good) {
            SafeArrayDestroy(psa);
            return false;
        }
    }
    *out = psa;
    return true;
}

bool Decoder::ByrefValueInto(const VARIANT& target) {
    if (!(target.vt & VT_BYREF) || !target.byref) {
        Fail();
        return false;
    }
    const VARTYPE base = target.vt & ~VT_BYREF;
    if (base == VT_VARIANT) {
        // The old value goes before the read, so a failed read leaves the caller VT_EMPTY. The
        // array, string and interface cases read into a local first and keep the old value on
        // failure.
        VariantClear(target.pvarVal);
        return VariantAt(target.pvarVal, nullptr, 1);
    }
    if (base & VT_ARRAY) {
        SAFEARRAY* psa = nullptr;
        if (!SafeArrayAt(&psa, base & VT_TYPEMASK, 1)) return false;
        if (*target.pparray) SafeArrayDestroy(*target.pparray);
        *target.pparray = psa;
        return true;
    }
    if (base == VT_BSTR) {
        BSTR s = nullptr;
        if (!Bstr(&s)) return false;
        SysFreeString(*target.pbstrVal);
        *target.pbstrVal = s;
        return true;
    }
    if (base == VT_UNKNOWN || base == VT_DISPATCH) {
        IUnknown* p = nullptr;
        if (!Interface(InterfaceIid(base), reinterpret_cast<void**>(&p))) return false;
        if (*target.ppunkVal) (*target.ppunkVal)->Release();
        *target.ppunkVal = p;
        return true;
    }
    // A scalar owns nothing to release, so the bytes go straight into the caller's variable.
    if (IsScalar(base)) return Scalar(base, target.byref);
    Fail();
    return false;
}

}  // namespace hv::rpc
