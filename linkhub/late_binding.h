// Dispatch-table rows made from the members of the dual interfaces themselves: each row
// unpacks the call's arguments by the member's parameter types, calls the member and hands
// its out values back (by reference where the caller passed one, else the last one as the
// call's result). A failing member answers DISP_E_EXCEPTION with its code in EXCEPINFO.
//
// Parameter kinds: LONG, FLOAT, BSTR, VARIANT, SAFEARRAY* and interface pointers are in;
// ULONG* is an in array of handles; LONG*, FLOAT*, BSTR*, VARIANT*, interface** are out;
// SAFEARRAY** is in/out (a by-reference array is filled in place).
#pragma once

#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"

namespace hv::linkhub::lb {

// Finish hands this to Raise as the source of every failure it reports.
inline constexpr std::string_view kSource = "linkhub";

// The VARIANT an argument holds, by-reference variants read through.
inline const VARIANT* Resolved(const VARIANT* v) {
    // Only the exact pair VT_BYREF | VT_VARIANT is followed, and one level deep. A by-reference
    // array such as VT_BYREF | VT_ARRAY | VT_BSTR comes back unchanged, so the array kinds below
    // still test VT_BYREF themselves.
    if (v && v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
    return v;
}

// The primary template stays undefined, so a member with a parameter type that has no
// specialization fails to compile. The second parameter gives the interface specializations a
// place for enable_if. Property puts also need FetchPut, which only some kinds have.
template <class A, class = void>
struct Arg;  // storage and transfer of one parameter

template <>
struct Arg<LONG> {
    static constexpr bool kOut = false;
    LONG v = 0;
    HRESULT Fetch(com::DispatchCall& c, UINT i) { return c.GetLong(i, &v); }
    HRESULT FetchPut(com::DispatchCall& c) {
        Variant x;
        if (HRESULT hr = c.GetPutValue(VT_I4, x.Put()); FAILED(hr)) return hr;
        // lVal is the live union member here because the value was requested as VT_I4.
        v = x->lVal;
        return S_OK;
    }
    LONG Pass() { return v; }
    void Deliver(com::DispatchCall&, UINT, bool) {}
};

template <>
struct Arg<FLOAT> {
    static constexpr bool kOut = false;
    FLOAT v = 0;
    HRESULT Fetch(com::DispatchCall& c, UINT i) { return c.GetFloat(i, &v); }
    HRESULT FetchPut(com::DispatchCall& c) {
        Variant x;
        if (HRESULT hr = c.GetPutValue(VT_R4, x.Put()); FAILED(hr)) return hr;
        v = x->fltVal;
        return S_OK;
    }
    FLOAT Pass() { return v; }
    void Deliver(com::DispatchCall&, UINT, bool) {}
};

template <>
struct Arg<BSTR> {
    static constexpr bool kOut = false;
    Bstr v;
    HRESULT Fetch(com::DispatchCall& c, UINT i) { return c.GetBstr(i, &v); }
    HRESULT FetchPut(com::DispatchCall& c) {
        Variant x;
        if (HRESULT hr = c.GetPutValue(VT_BSTR, x.Put()); FAILED(hr)) return hr;
        // The length comes from SysStringLen and not from a terminator, so embedded zeros survive.
        // A null BSTR has length 0 and becomes an empty string.
        v = Bstr(std::u16string_view(x->bstrVal ? x->bstrVal : u"", SysStringLen(x->bstrVal)));
        return S_OK;
    }
    BSTR Pass() { return v.Get(); }
    void Deliver(com::DispatchCall&, UINT, bool) {}
};

template <>
struct Arg<VARIANT> {
    static constexpr bool kOut = false;
    Variant v;
    HRESULT Fetch(com::DispatchCall& c, UINT i) { return c.GetVariant(i, &v); }
    // This copies the VARIANT structure only: strings, arrays and objects inside still belong to
    // v, so the member must not clear its parameter.
    VARIANT Pass() { return *v.Get(); }
    void Deliver(com::DispatchCall&, UINT, bool) {}
};

template <>
struct Arg<SAFEARRAY*> {
    static constexpr bool kOut = false;
    // Borrowed from the caller's VARIANT and never destroyed here; it is valid for the duration of
    // the call.
    SAFEARRAY* v = nullptr;
    HRESULT Fetch(com::DispatchCall& c, UINT i) {
        const VARIANT* x = Resolved(c.Raw(i));
        // An absent or empty argument is no error: the member receives a null array.
        if (!x || x->vt == VT_EMPTY) return S_OK;
        if (!(x->vt & VT_ARRAY)) {
            c.SetArgError(i);
            return DISP_E_TYPEMISMATCH;
        }
        v = (x->vt & VT_BYREF) ? *x->pparray : x->parray;
        return S_OK;
    }
    SAFEARRAY* Pass() { return v; }
    void Deliver(com::DispatchCall&, UINT, bool) {}
};

// An array of handles passed as an array of numbers.
template <>
struct Arg<ULONG*> {
    static constexpr bool kOut = false;
    std::vector<ULONG> v;
    HRESULT Fetch(com::DispatchCall& c, UINT i) {
        Arg<SAFEARRAY*> a;
        // A missing array leaves v empty with S_OK, and Pass then yields a null pointer.
        if (HRESULT hr = a.Fetch(c, i); FAILED(hr) || !a.v) return hr;
        // These start values describe an empty range, so the loop runs zero times if the bounds
        // cannot be read.
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(a.v, 1, &lo);
        SafeArrayGetUBound(a.v, 1, &hi);
        for (LONG k = 0; k <= hi - lo; ++k) {
            Variant e, n;
            VARTYPE vt = VT_EMPTY;
            SafeArrayGetVartype(a.v, &vt);
            if (vt == VT_VARIANT || vt == VT_I4 || vt == VT_UI4) SafeArray::VariantAt(a.v, k, &e);
            // Converting would overflow for handles above 0x7FFFFFFF. Relabelled, 0xFFFFFFFF reads
            // as -1, passes the change to VT_I4 unaltered and becomes 0xFFFFFFFF again in the
            // ULONG cast.
            if (vt == VT_UI4) e->vt = VT_I4;  // the same bits, taken as they stand
            if (FAILED(VariantChangeType(n.Get(), e.Get(), 0, VT_I4))) {
                c.SetArgError(i);
                return DISP_E_TYPEMISMATCH;
            }
            v.push_back(ULONG(n->lVal));
        }
        return S_OK;
    }
    ULONG* Pass() { return v.empty() ? nullptr : v.data(); }
    void Deliver(com::DispatchCall&, UINT, bool) {}
};

// An interface pointer in.
template <class I>
struct Arg<I*, std::enable_if_t<std::is_base_of_v<IUnknown, I>>> {
    // An interface type must be complete where its row is made, since is_base_of needs the
    // definition; a forward declaration is not enough.
    static constexpr bool kOut = false;
    ComPtr<I> v;
    HRESULT From(const VARIANT* x) {
        // Anything but a non-null object gives the member a null pointer and S_OK. punkVal serves
        // both tags because IDispatch derives from IUnknown.
        if (!x || (x->vt != VT_UNKNOWN && x->vt != VT_DISPATCH) || !x->punkVal) return S_OK;
        // The caller's object is asked for the parameter's own interface; v holds that reference
        // until the call is over.
        if (FAILED(x->punkVal->QueryInterface(I::iid(), v.PutVoid()))) return DISP_E_TYPEMISMATCH;
        return S_OK;
    }
    HRESULT Fetch(com::DispatchCall& c, UINT i) {
        Variant x;
        if (!c.Has(i)) return S_OK;
        if (HRESULT hr = c.GetVariant(i, &x); FAILED(hr)) return hr;
        if (HRESULT hr = From(x.Get()); FAILED(hr)) {
            c.SetArgError(i);
            return hr;
        }
        return S_OK;
    }
    HRESULT FetchPut(com::DispatchCall& c) { return From(Resolved(c.PutValue())); }
    I* Pass() { return v.Get(); }
    void Deliver(com::DispatchCall&, UINT, bool) {}
};

// Out values: written back by reference, or as the result when the last one is not passed.
inline void Hand(com::DispatchCall& c, UINT i, bool last, Variant&& value) {
    // An omitted out value that is not the last is dropped. For StoreCryFile called with four
    // arguments, lBlocks (index 4) is lost and lConnection (index 5) becomes the result.
    if (i < c.Count()) {
        c.SetOut(i, *value.Get());
    } else if (last) {
        c.SetResult(std::move(value));
    }
}

template <>
struct Arg<LONG*> {
    static constexpr bool kOut = true;
    LONG v = 0;
    HRESULT Fetch(com::DispatchCall& c, UINT i) {
        // Unlike the other scalar out kinds, the caller's present value is read first, so a member
        // can use the parameter as in/out. A value that does not convert counts as 0 and does not
        // fail the call.
        if (c.Has(i) && FAILED(c.GetLong(i, &v))) v = 0;
        return S_OK;
    }
    LONG* Pass() { return &v; }
    void Deliver(com::DispatchCall& c, UINT i, bool last) { Hand(c, i, last, Variant(v)); }
};

template <>
struct Arg<FLOAT*> {
    static constexpr bool kOut = true;
    FLOAT v = 0;
    HRESULT Fetch(com::DispatchCall&, UINT) { return S_OK; }
    FLOAT* Pass() { return &v; }
    void Deliver(com::DispatchCall& c, UINT i, bool last) {
        Variant x;
        x->vt = VT_R4;
        x->fltVal = v;
        Hand(c, i, last, std::move(x));
    }
};

template <>
struct Arg<BSTR*> {
    static constexpr bool kOut = true;
    Bstr v;
    HRESULT Fetch(com::DispatchCall&, UINT) { return S_OK; }
    BSTR* Pass() { return v.Put(); }
    void Deliver(com::DispatchCall& c, UINT i, bool last) {
        Variant x;
        x->vt = VT_BSTR;
        // Detach moves ownership into the VARIANT, so the string is not freed twice.
        x->bstrVal = v.Detach();
        Hand(c, i, last, std::move(x));
    }
};

template <>
struct Arg<VARIANT*> {
    static constexpr bool kOut = true;
    Variant v;
    HRESULT Fetch(com::DispatchCall&, UINT) { return S_OK; }
    VARIANT* Pass() { return v.Get(); }
    void Deliver(com::DispatchCall& c, UINT i, bool last) { Hand(c, i, last, std::move(v)); }
};

template <class I>
struct Arg<I**, std::enable_if_t<std::is_base_of_v<IUnknown, I>>> {
    static constexpr bool kOut = true;
    ComPtr<I> v;
    HRESULT Fetch(com::DispatchCall&, UINT) { return S_OK; }
    I** Pass() { return v.Put(); }
    void Deliver(com::DispatchCall& c, UINT i, bool last) {
        Variant x;
        if constexpr (std::is_base_of_v<IDispatch, I>) {
            x->vt = VT_DISPATCH;
            x->pdispVal = v.Detach();
        } else {
            x->vt = VT_UNKNOWN;
            x->punkVal = v.Detach();
        }
        Hand(c, i, last, std::move(x));
    }
};

// In/out array: a by-reference array is handed to the member as the caller's own storage; an
// array passed by value goes in as a copy.
template <>
struct Arg<SAFEARRAY**> {
    static constexpr bool kOut = true;
    SAFEARRAY* local = nullptr;
    // Points into this object until Take redirects it to the caller's storage, which is why
    // copying is deleted: a copy would still point at the first object's local.
    SAFEARRAY** target = &local;
    Arg() = default;
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
    ~Arg() {
        if (local) SafeArrayDestroy(local);
    }
    HRESULT Take(const VARIANT* x) {
        if (!x || !(x->vt & VT_ARRAY)) return S_OK;
        if (x->vt & VT_BYREF) {
            target = x->pparray;
            return S_OK;
        }
        return x->parray ? SafeArrayCopy(x->parray, &local) : S_OK;
    }
    HRESULT Fetch(com::DispatchCall& c, UINT i) { return Take(Resolved(c.Raw(i))); }
    HRESULT FetchPut(com::DispatchCall& c) { return Take(Resolved(c.PutValue())); }
    SAFEARRAY** Pass() { return target; }
    void Deliver(com::DispatchCall& c, UINT i, bool last) {
        // Nothing to hand back when the member worked directly in the caller's array, or when it
        // left no array.
        if (target != &local || !local) return;
        VARTYPE vt = VT_VARIANT;
        SafeArrayGetVartype(local, &vt);
        Variant x;
        x->vt = VARTYPE(VT_ARRAY | vt);
        x->parray = local;
        // The VARIANT owns the array now; without this the destructor would destroy it as well.
        local = nullptr;
        Hand(c, i, last, std::move(x));
    }
};

inline HRESULT Finish(com::DispatchCall& call, HRESULT hr) {
    // Success codes other than S_OK, such as S_FALSE, pass through unchanged.
    return FAILED(hr) ? call.Raise(hr, kSource, "") : hr;
}

template <class M>
struct Traits;

// C is deduced from the member and may be a base of the T that Run is given, so inherited members
// work too. Only members returning HRESULT match.
template <class C, class... A>
struct Traits<HRESULT (C::*)(A...)> {
    static constexpr UINT kCount = sizeof...(A);
    // Finds the position after the last in parameter; only the out values behind it may be
    // omitted. AddGroup2 has seven ins and one out and needs 7 of 8. SetLogColumns needs all 6,
    // because a BSTR follows its five arrays.
    static constexpr UINT MinArgs() {
        // The extra element keeps the array from having size zero for members without parameters.
        constexpr bool out[] = {Arg<A>::kOut..., true};
        UINT n = 0;
        for (UINT i = 0; i < kCount; ++i)
            if (!out[i]) n = i + 1;
        return n;
    }

    template <class T, auto M>
    static HRESULT Run(T& self, com::DispatchCall& call) {
        if (HRESULT hr = call.Expect(MinArgs(), kCount); FAILED(hr)) return hr;
        std::tuple<Arg<A>...> args;
        return Unpack<T, M>(self, call, args, std::index_sequence_for<A...>{});
    }

    template <class T, auto M, size_t... I>
    static HRESULT Unpack(T& self, com::DispatchCall& call, std::tuple<Arg<A>...>& args,
                          std::index_sequence<I...>) {
        // Arguments are fetched from left to right, and the first failure stops the rest. That
        // failure is returned as it is, without going through Raise, since the member has not run.
        HRESULT hr = S_OK;
        ((SUCCEEDED(hr) ? (hr = std::get<I>(args).Fetch(call, UINT(I))) : hr), ...);
        if (FAILED(hr)) return hr;
        hr = (self.*M)(std::get<I>(args).Pass()...);
        // After a failure no out value reaches the caller; what the member had produced is left to
        // the holders in args.
        if (SUCCEEDED(hr)) (std::get<I>(args).Deliver(call, UINT(I), I + 1 == kCount), ...);
        return Finish(call, hr);
    }

    // A property put: the one parameter comes from the put value.
    template <class T, auto M>
    static HRESULT RunPut(T& self, com::DispatchCall& call) {
        static_assert(kCount == 1, "a property put takes one value");
        std::tuple<Arg<A>...> args;
        if (HRESULT hr = std::get<0>(args).FetchPut(call); FAILED(hr)) return hr;
        // A put has no Deliver step: an array passed by value was copied into args and is
        // destroyed on return.
        return Finish(call, (self.*M)(std::get<0>(args).Pass()));
    }
};

template <class T, auto M>
HRESULT CallMethod(T& self, com::DispatchCall& call) {
    return Traits<decltype(M)>::template Run<T, M>(self, call);
}

template <class T, auto G, auto P>
HRESULT CallProperty(T& self, com::DispatchCall& call) {
    if (call.IsPut()) {
        // The branch is chosen at compile time because Traits has no match for nullptr_t.
        if constexpr (std::is_same_v<decltype(P), std::nullptr_t>) {
            return DISP_E_MEMBERNOTFOUND;
        } else {
            return Traits<decltype(P)>::template RunPut<T, P>(self, call);
        }
    }
    if constexpr (std::is_same_v<decltype(G), std::nullptr_t>) {
        return DISP_E_MEMBERNOTFOUND;
    } else {
        return Traits<decltype(G)>::template Run<T, G>(self, call);
    }
}

}  // namespace hv::linkhub::lb

// The name clients look up is the member's spelling, so renaming the member changes the dispatch
// name. An overloaded member cannot be used, as &T::name would be ambiguous.
#define LB_METHOD(T, name, id)                                                    \
    ::hv::com::Member<T> {                                                        \
#name, id, DISPATCH_METHOD, &::hv::linkhub::lb::CallMethod < T, &T::name> \
    }
#define LB_METHOD_AS(T, text, name, id)                                        \
    ::hv::com::Member<T> {                                                     \
        text, id, DISPATCH_METHOD, &::hv::linkhub::lb::CallMethod<T, &T::name> \
    }
// Both accessors must exist as get_name and put_name, and they share one dispatch id.
#define LB_PROP(T, name, id)                                                      \
    ::hv::com::Member<T> {                                                        \
#name, id, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT,                   \
            &::hv::linkhub::lb::CallProperty < T, &T::get_##name, &T::put_##name> \
    }
#define LB_GET(T, name, id)                                                                    \
    ::hv::com::Member<T> {                                                                     \
#name, id, DISPATCH_PROPERTYGET, &::hv::linkhub::lb::CallProperty < T, &T::get_##name, \
            nullptr>                                                                           \
    }
#define LB_PUT(T, name, id)                                                             \
    ::hv::com::Member<T> {                                                              \
#name, id, DISPATCH_PROPERTYPUT, &::hv::linkhub::lb::CallProperty < T, nullptr, \
            &T::put_##name>                                                             \
    }
