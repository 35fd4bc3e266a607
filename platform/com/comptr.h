// RAII holders for interface pointers, BSTR, VARIANT and SAFEARRAY, so that "the receiver
// frees" holds by construction: whatever a holder owns it releases exactly once.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com/com.h"

namespace hv {

// An owning interface pointer. Copy AddRefs, move transfers, destruction Releases.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a reference of its own (AddRef); use Attach to adopt one.
    ComPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& o) {
        if (this != &o) ComPtr(o).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept {
        if (this != &o) ComPtr(std::move(o)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(T* p) {
        ComPtr(p).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // Adopts a reference the caller owns (no AddRef).
    void Attach(T* p) {
        Reset();
        p_ = p;
    }
    // Hands the reference to the caller (no Release).
    [[nodiscard]] T* Detach() { return std::exchange(p_, nullptr); }
    void Reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

    // For out parameters: releases what is held and gives the slot to fill.
    T** Put() {
        Reset();
        return &p_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    // Copies the reference out to a caller's out parameter (AddRef).
    HRESULT CopyTo(T** out) const {
        if (!out) return E_POINTER;
        *out = p_;
        if (p_) p_->AddRef();
        return S_OK;
    }

    // QueryInterface for U's IID.
    template <class U>
    HRESULT As(ComPtr<U>* out) const {
        if (!out) return E_POINTER;
        if (!p_) {
            out->Reset();
            return E_POINTER;
        }
        return p_->QueryInterface(uuidof<U>(), out->PutVoid());
    }
    template <class U>
    ComPtr<U> As() const {
        ComPtr<U> out;
        As(&out);
        return out;
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

private:
    T* p_ = nullptr;
};

// An owned BSTR.
class Bstr {
public:
    Bstr() = default;
    // Windows-1252 text.
    explicit Bstr(std::string_view ansi);
    explicit Bstr(std::u16string_view wide);
    // A copy of a null-terminated text (null stays null).
    explicit Bstr(const OLECHAR* wide) : b_(SysAllocString(wide)) {}
    Bstr(const Bstr& o);
    Bstr(Bstr&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
    ~Bstr() { Reset(); }
    Bstr& operator=(const Bstr& o);
    Bstr& operator=(Bstr&& o) noexcept;

    BSTR Get() const { return b_; }
    UINT Length() const { return SysStringLen(b_); }
    bool Empty() const { return Length() == 0; }
    std::u16string_view View() const { return {b_ ? b_ : u"", Length()}; }
    // Windows-1252 text ('?' for what that code page lacks).
    std::string ToString() const;

    void Attach(BSTR b) {
        Reset();
        b_ = b;
    }
    [[nodiscard]] BSTR Detach() { return std::exchange(b_, nullptr); }
    // A fresh copy for an out parameter the receiver frees.
    [[nodiscard]] BSTR Copy() const;
    void Reset() { SysFreeString(std::exchange(b_, nullptr)); }
    BSTR* Put() {
        Reset();
        return &b_;
    }

private:
    BSTR b_ = nullptr;
};

// An owned VARIANT. Layout-compatible with VARIANT so that arrays of Variant can serve as
// DISPPARAMS::rgvarg.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    explicit Variant(bool b) : Variant() { SetBool(b); }
    explicit Variant(SHORT i) : Variant() {
        v_.vt = VT_I2;
        v_.iVal = i;
    }
    explicit Variant(LONG l) : Variant() {
        v_.vt = VT_I4;
        v_.lVal = l;
    }
    explicit Variant(DOUBLE d) : Variant() {
        v_.vt = VT_R8;
        v_.dblVal = d;
    }
    // VT_BSTR from Windows-1252 text.
    explicit Variant(std::string_view ansi);
    explicit Variant(const char* ansi) : Variant(std::string_view(ansi)) {}
    explicit Variant(std::u16string_view wide);
    // VT_UNKNOWN / VT_DISPATCH, with a reference of its own.
    explicit Variant(IUnknown* unk);
    explicit Variant(IDispatch* disp);
    // A deep copy of v (VariantCopy).
    explicit Variant(const VARIANT& v);
    Variant(const Variant& o) : Variant(o.v_) {}
    Variant(Variant&& o) noexcept {
        v_ = o.v_;
        VariantInit(&o.v_);
    }
    ~Variant() { VariantClear(&v_); }
    Variant& operator=(const Variant& o);
    Variant& operator=(Variant&& o) noexcept;

    VARIANT* Get() { return &v_; }
    const VARIANT* Get() const { return &v_; }
    VARIANT* operator->() { return &v_; }
    const VARIANT* operator->() const { return &v_; }
    VARTYPE Type() const { return v_.vt; }

    void Clear() { VariantClear(&v_); }
    void SetBool(bool b) {
        Clear();
        v_.vt = VT_BOOL;
        v_.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    }
    // Adopts v (no copy); v is left VT_EMPTY.
    void Attach(VARIANT* v);
    // Moves the value out to a caller's VARIANT (which must be clear); this becomes VT_EMPTY.
    void Detach(VARIANT* out);
    // Clears and gives the VARIANT to fill, for out parameters.
    VARIANT* Put() {
        Clear();
        return &v_;
    }

    // In-place VariantChangeType.
    HRESULT ChangeType(VARTYPE vt, USHORT flags = 0);
    // Converted copies; the HRESULT of the conversion goes to *hr when given. ToString gives
    // Windows-1252 text, booleans as "True"/"False".
    std::string ToString(HRESULT* hr = nullptr) const;
    LONG ToLong(HRESULT* hr = nullptr) const;
    DOUBLE ToDouble(HRESULT* hr = nullptr) const;
    bool ToBool(HRESULT* hr = nullptr) const;

private:
    VARIANT v_;
};
static_assert(sizeof(Variant) == sizeof(VARIANT));

// An owned SAFEARRAY.
class SafeArray {
public:
    SafeArray() = default;
    // A one-dimensional array of vt.
    SafeArray(VARTYPE vt, ULONG count, LONG lowerBound = 0)
        : a_(SafeArrayCreateVector(vt, lowerBound, count)) {}
    // Bounds in declaration order (first dimension first).
    SafeArray(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds)
        : a_(SafeArrayCreate(vt, dims, bounds)) {}
    SafeArray(const SafeArray& o);
    SafeArray(SafeArray&& o) noexcept : a_(std::exchange(o.a_, nullptr)) {}
    ~SafeArray() { Reset(); }
    SafeArray& operator=(const SafeArray& o);
    SafeArray& operator=(SafeArray&& o) noexcept;

    SAFEARRAY* Get() const { return a_; }
    explicit operator bool() const { return a_ != nullptr; }
    void Attach(SAFEARRAY* a) {
        Reset();
        a_ = a;
    }
    [[nodiscard]] SAFEARRAY* Detach() { return std::exchange(a_, nullptr); }
    void Reset() {
        if (SAFEARRAY* a = std::exchange(a_, nullptr)) SafeArrayDestroy(a);
    }
    SAFEARRAY** Put() {
        Reset();
        return &a_;
    }

    UINT Dims() const { return a_ ? SafeArrayGetDim(a_) : 0; }
    VARTYPE ElementType() const;
    // dim is 1-based, as SafeArrayGetLBound has it. 0 for a missing array or dimension.
    LONG LowerBound(UINT dim = 1) const;
    LONG UpperBound(UINT dim = 1) const;
    // Elements of dimension dim (0 if none).
    ULONG Count(UINT dim = 1) const;

    // Element access by indices in declaration order; SafeArrayPutElement copies the value
    // (a BSTR, VARIANT or interface pointer is copied, not adopted).
    template <class E>
    HRESULT GetAt(std::initializer_list<LONG> indices, E* out) const {
        return SafeArrayGetElement(a_, const_cast<LONG*>(indices.begin()), out);
    }
    template <class E>
    HRESULT PutAt(std::initializer_list<LONG> indices, const E& value) {
        if constexpr (std::is_pointer_v<E>)
            return SafeArrayPutElement(
                a_, const_cast<LONG*>(indices.begin()),
                const_cast<std::remove_const_t<std::remove_pointer_t<E>>*>(value));
        else
            return SafeArrayPutElement(a_, const_cast<LONG*>(indices.begin()),
                                       const_cast<E*>(&value));
    }

    // ---- one-dimensional arrays; index i counts from the lower bound ----
    // The array v holds, directly or by reference (also through a VARIANT it refers to);
    // nullptr when it holds none. Borrowed: v keeps it.
    static SAFEARRAY* Of(const VARIANT& v);
    // Element i as E, the array's own element type (LONG for VT_I4, BSTR for VT_BSTR, which
    // the caller then frees, VARIANT for VT_VARIANT...). E_INVALIDARG for no array or one of
    // more dimensions, DISP_E_BADINDEX for an i outside it.
    template <class E>
    static HRESULT Element(SAFEARRAY* a, LONG i, E* out) {
        LONG at = 0;
        if (HRESULT hr = IndexOf(a, i, &at); FAILED(hr)) return hr;
        return SafeArrayGetElement(a, &at, out);
    }
    template <class E>
    HRESULT Element(LONG i, E* out) const {
        return Element(a_, i, out);
    }
    // Element i as a Variant: a VARIANT element as it stands, any other as a Variant of the
    // array's element type.
    static HRESULT VariantAt(SAFEARRAY* a, LONG i, Variant* out);
    HRESULT VariantAt(LONG i, Variant* out) const { return VariantAt(a_, i, out); }
    // Every element as VariantAt gives it, in order.
    static HRESULT Variants(SAFEARRAY* a, std::vector<Variant>* out);
    // Stores a copy of value as element i; value is of the array's element type, a Bstr or a
    // Variant passing what it holds.
    template <class T>
    static HRESULT SetElement(SAFEARRAY* a, LONG i, const T& value) {
        LONG at = 0;
        if (HRESULT hr = IndexOf(a, i, &at); FAILED(hr)) return hr;
        if constexpr (std::is_same_v<T, Variant> || std::is_same_v<T, Bstr>)
            return PutElement(a, at, value.Get());
        else
            return PutElement(a, at, value);
    }
    template <class T>
    HRESULT SetElement(LONG i, const T& value) {
        return SetElement(a_, i, value);
    }
    // A one-dimensional array of vt holding copies of values in order (each as SetElement
    // takes it); an empty SafeArray when it cannot be made.
    template <class Range>
    static SafeArray Vector(VARTYPE vt, const Range& values) {
        SafeArray out(vt, static_cast<ULONG>(std::size(values)));
        LONG i = 0;
        for (const auto& v : values)
            if (!out || FAILED(out.SetElement(i++, v))) return {};
        return out;
    }

private:
    static HRESULT IndexOf(SAFEARRAY* a, LONG i, LONG* at);
    template <class E>
    static HRESULT PutElement(SAFEARRAY* a, LONG at, const E& value) {
        if constexpr (std::is_pointer_v<E>)
            return SafeArrayPutElement(
                a, &at, const_cast<std::remove_const_t<std::remove_pointer_t<E>>*>(value));
        else
            return SafeArrayPutElement(a, &at, const_cast<E*>(&value));
    }

    SAFEARRAY* a_ = nullptr;
};

}  // namespace hv
