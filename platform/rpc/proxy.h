// Proxies and stubs made from one method table per interface.
//
// A table lists, in slot order, each method's name, its parameter count and the direction of
// each parameter; the parameter types come from the interface's own declaration. From it
// HV_RPC_DEFINE_INTERFACE makes the proxy class (the client side: every method encodes its
// inputs, calls, decodes its outputs) and the stub table (the server side: decode, call the
// object, encode the outputs), and registers both under the interface's IID:
//
//   #define HV_ITEST_METHODS(M) M(ITest, Add, 3, (In, In, Out)) M(ITest, Echo, 2, (In, OutBstr))
//   HV_RPC_DEFINE_INTERFACE(ITest, HV_ITEST_METHODS)
//
// Directions:
//   In                 a value: number, enum, GUID (REFIID), string (LPCWSTR/LPWSTR), VARIANT,
//                      interface pointer
//   InBstr / OutBstr   a BSTR in / a BSTR* out
//   InPtr              T*: one value or null, read by the callee
//   Out                T*: one value or null, filled by the callee (numbers, CoTaskMem strings,
//                      VARIANT, interface pointers I**, pointers to records S**)
//   InOut              T*: one number both ways
//   InArray<K>         T*: parameter K elements (K is a number parameter); checked on receipt
//   OutArray<K, F>     T**: the callee allocates (CoTaskMemAlloc) as many elements as parameter
//                      K says after the call (K may be an out number; when its pointer is null,
//                      parameter F)
//   OutFixedArray<C,F> T*: the caller's buffer of parameter C elements; parameter F (an out
//                      number) tells how many were filled, else all C
//   OutIface<K>        void** / IUnknown**: an interface of the IID in parameter K
//   DispParamsArg, ExcepInfoArg  IDispatch::Invoke's DISPPARAMS (VT_BYREF written back) and
//                      EXCEPINFO
// Records cross as field lists: HV_RPC_RECORD(S, FV<&S::a>, FStr<&S::b>, ...).
//
// A null pointer crosses as null, so the object answers E_POINTER or E_INVALIDARG itself as
// its interface says; every method must therefore check its pointers, as for local callers.
// Counts are checked against the arrays that arrive before the object is called.
//
// A dual interface (derived from IDispatch) lists only its own methods, in slot order after
// IDispatch's; its IDispatch methods go to the object's IDispatch. IDispatch itself crosses
// for any object, by name and by id. An event interface that is only a dispinterface is made
// known with RegisterDispinterface(DIID) so that a server can QueryInterface a client's sink
// for it.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com/typeinfo.h"
#include "platform/rpc/connection.h"

namespace hv::rpc {

// ---- interface registry ----

class HV_RPC_EXPORT ProxyObject {
public:
    virtual ~ProxyObject() = default;
    virtual void* Pointer() = 0;  // the interface pointer of the proxy's type
};

// Runs one method on itf: decodes the arguments from in, calls, writes the INT32 result and the
// outputs to out. Returns S_OK when the method ran, RPC_E_INVALID_DATA for malformed arguments,
// or another failure that refuses the call (a reference to an object that is gone).
using StubFn = HRESULT (*)(IUnknown* itf, Decoder& in, Encoder& out);

struct InterfaceInfo {
    const IID* iid;
    const char* name;
    const StubFn* stubs;
    WORD methods;
    ProxyObject* (*make)(ProxyManager* m, const IID& iid);
};

HV_RPC_EXPORT void RegisterInterface(const InterfaceInfo& info);
HV_RPC_EXPORT const InterfaceInfo* FindInterface(REFIID iid);
// A dispinterface (an IID whose calls go through IDispatch::Invoke, as event sinks): its
// proxy is the IDispatch proxy.
HV_RPC_EXPORT void RegisterDispinterface(REFIID diid, const char* name);

struct InterfaceRegistrar {
    explicit InterfaceRegistrar(const InterfaceInfo& info) { RegisterInterface(info); }
};

// ---- value codecs ----

template <class T>
struct ValueCodec;

template <class T>
requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) struct ValueCodec<T> {
    static constexpr size_t kMin = sizeof(T);
    static void Encode(Encoder& e, const T& v) { e.Raw(&v, sizeof(T)); }
    static bool Decode(Decoder& d, T* v) { return d.Raw(v, sizeof(T)); }
    static void Free(T*) {}
};

template <>
struct ValueCodec<GUID> {
    static constexpr size_t kMin = 16;
    static void Encode(Encoder& e, const GUID& v) { e.Guid(v); }
    static bool Decode(Decoder& d, GUID* v) {
        *v = d.Guid();
        return d.ok();
    }
    static void Free(GUID*) {}
};

template <>
struct ValueCodec<FILETIME> {
    static constexpr size_t kMin = 8;
    static void Encode(Encoder& e, const FILETIME& v) { e.FileTime(v); }
    static bool Decode(Decoder& d, FILETIME* v) {
        *v = d.FileTime();
        return d.ok();
    }
    static void Free(FILETIME*) {}
};

// A wide string in CoTaskMemAlloc memory (LPWSTR outputs and record fields).
template <>
struct ValueCodec<OLECHAR*> {
    static constexpr size_t kMin = 4;
    static void Encode(Encoder& e, OLECHAR* const& v) { e.WStr(v); }
    static bool Decode(Decoder& d, OLECHAR** v) { return d.CoTaskWStr(v); }
    static void Free(OLECHAR** v) {
        CoTaskMemFree(*v);
        *v = nullptr;
    }
};

template <>
struct ValueCodec<VARIANT> {
    static constexpr size_t kMin = 2;
    static void Encode(Encoder& e, const VARIANT& v) { e.Variant(v); }
    static bool Decode(Decoder& d, VARIANT* v) { return d.Variant(v); }
    static void Free(VARIANT* v) { VariantClear(v); }
};

template <class I>
requires std::is_base_of_v<IUnknown, I>
struct ValueCodec<I*> {
    static constexpr size_t kMin = 1;
    static void Encode(Encoder& e, I* const& v) { e.Interface(v, uuidof<I>()); }
    static bool Decode(Decoder& d, I** v) {
        void* p = nullptr;
        const bool ok = d.Interface(uuidof<I>(), &p);
        *v = static_cast<I*>(p);
        return ok;
    }
    static void Free(I** v) {
        if (*v) (*v)->Release();
        *v = nullptr;
    }
};

// A pointer to one record in CoTaskMemAlloc memory, or null.
template <class S>
requires(std::is_class_v<S> && !std::is_base_of_v<IUnknown, S>) struct ValueCodec<S*> {
    static constexpr size_t kMin = 1;
    static void Encode(Encoder& e, S* const& v) {
        e.U8(v ? 1 : 0);
        if (v) ValueCodec<S>::Encode(e, *v);
    }
    static bool Decode(Decoder& d, S** v) {
        *v = nullptr;
        const BYTE present = d.U8();
        if (!d.ok() || present == 0) return d.ok();
        if (present != 1) {
            d.Fail();
            return false;
        }
        auto* p = static_cast<S*>(CoTaskMemAlloc(sizeof(S)));
        if (!p) {
            d.Fail(E_OUTOFMEMORY);
            return false;
        }
        if (!ValueCodec<S>::Decode(d, p)) {
            CoTaskMemFree(p);
            return false;
        }
        *v = p;
        return true;
    }
    static void Free(S** v) {
        if (*v) {
            ValueCodec<S>::Free(*v);
            CoTaskMemFree(*v);
        }
        *v = nullptr;
    }
};

// ---- records as field lists ----

template <class P>
struct MemberOf;
template <class S, class T>
struct MemberOf<T S::*> {
    using Struct = S;
    using Type = T;
};

// A field by its type's codec.
template <auto M>
struct FV {
    using S = typename MemberOf<decltype(M)>::Struct;
    using T = typename MemberOf<decltype(M)>::Type;
    static constexpr size_t kMin = ValueCodec<T>::kMin;
    static void Encode(Encoder& e, const S& s) { ValueCodec<T>::Encode(e, s.*M); }
    static bool Decode(Decoder& d, S* s) { return ValueCodec<T>::Decode(d, &(s->*M)); }
    static void Free(S* s) { ValueCodec<T>::Free(&(s->*M)); }
};

// A CoTaskMem string field (LPWSTR).
template <auto M>
using FStr = FV<M>;

// A BYTE* field in CoTaskMemAlloc memory whose length is the field SizeM; the length is set
// from what arrives, so the two always agree.
template <auto M, auto SizeM>
struct FBlob {
    using S = typename MemberOf<decltype(M)>::Struct;
    static constexpr size_t kMin = 4;
    static void Encode(Encoder& e, const S& s) {
        if (!(s.*M)) {
            e.U32(kNullString);
            return;
        }
        e.U32(static_cast<DWORD>(s.*SizeM));
        e.Raw(s.*M, s.*SizeM);
    }
    static bool Decode(Decoder& d, S* s) {
        s->*M = nullptr;
        s->*SizeM = 0;
        const DWORD n = d.U32();
        if (!d.ok() || n == kNullString) return d.ok();
        if (n > d.remaining()) {
            d.Fail();
            return false;
        }
        auto* p = static_cast<BYTE*>(CoTaskMemAlloc(n ? n : 1));
        if (!p) {
            d.Fail(E_OUTOFMEMORY);
            return false;
        }
        d.Raw(p, n);
        s->*M = p;
        s->*SizeM = n;
        return true;
    }
    static void Free(S* s) {
        CoTaskMemFree(s->*M);
        s->*M = nullptr;
    }
};

template <class S, class... F>
struct RecordCodec {
    static_assert(std::is_trivially_copyable_v<S>);
    static constexpr size_t kMin = (F::kMin + ... + 0);
    static void Encode(Encoder& e, const S& s) { (F::Encode(e, s), ...); }
    static bool Decode(Decoder& d, S* s) {
        std::memset(static_cast<void*>(s), 0, sizeof(S));
        const bool ok = (F::Decode(d, s) && ...);
        if (!ok) Free(s);
        return ok;
    }
    static void Free(S* s) { (F::Free(s), ...); }
};

#define HV_RPC_RECORD(S, ...) \
    template <>               \
    struct hv::rpc::ValueCodec<S> : hv::rpc::RecordCodec<S, __VA_ARGS__> {}

// ---- directions ----

struct In {};
struct InBstr {};
struct InPtr {};
struct Out {};
struct OutBstr {};
struct InOut {};
template <int K>
struct InArray {};
template <int K, int F = -1>
struct OutArray {};
template <int C, int F = -1>
struct OutFixedArray {};
template <int K>
struct OutIface {};
struct DispParamsArg {};
struct ExcepInfoArg {};

template <class... D>
struct DirList {};

inline constexpr DWORD kNoCount = 0xFFFFFFFFu;

// The count a number parameter gives (an out number through its pointer).
template <class T>
DWORD CountOf(const T& v) {
    if constexpr (std::is_pointer_v<std::remove_cvref_t<T>>) {
        return v ? static_cast<DWORD>(*v) : kNoCount;
    } else if constexpr (std::is_arithmetic_v<std::remove_cvref_t<T>>) {
        return static_cast<DWORD>(v);
    } else {
        return kNoCount;
    }
}

template <class D, class T>
struct DirCodec;

// Shared defaults of the client side.
struct ClientDefaults {
    template <class T>
    static void ClearOut(T&) {}
    template <class T, class All>
    static bool DecodeOut(Decoder&, T&, const All&, DWORD*) {
        return true;
    }
    template <class T, class All>
    static bool PostCheck(T&, const All&, DWORD) {
        return true;
    }
    template <class T>
    static void FreeOut(T&, DWORD) {}
};

struct HolderDefaults {
    template <class Hs>
    bool Prepare(const Hs&) {
        return true;
    }
    template <class Hs>
    void EncodeOut(Encoder&, Hs&) {}
    DWORD CountValue() const { return kNoCount; }
};

// In: a value.
template <class T>
struct DirCodec<In, T> : ClientDefaults {
    using V = std::remove_cvref_t<T>;
    template <class All>
    static void EncodeIn(Encoder& e, const V& v, const All&) {
        ValueCodec<V>::Encode(e, v);
    }
    struct Holder : HolderDefaults {
        V v{};
        Holder() = default;
        Holder(const Holder&) = delete;
        ~Holder() { ValueCodec<V>::Free(&v); }
        bool DecodeIn(Decoder& d) { return ValueCodec<V>::Decode(d, &v); }
        T Get() { return v; }
        DWORD CountValue() const { return CountOf(v); }
    };
};

// In: a string the callee reads (and may change in place, as some servers do).
template <class T>
requires(std::is_same_v<T, LPCWSTR> || std::is_same_v<T, LPWSTR>) struct DirCodec<In, T>
    : ClientDefaults {
    template <class All>
    static void EncodeIn(Encoder& e, T v, const All&) {
        e.WStr(v);
    }
    struct Holder : HolderDefaults {
        std::u16string s;
        bool isNull = true;
        bool DecodeIn(Decoder& d) { return d.WStr(&s, &isNull); }
        T Get() { return isNull ? nullptr : s.data(); }
    };
};

template <>
struct DirCodec<InBstr, BSTR> : ClientDefaults {
    template <class All>
    static void EncodeIn(Encoder& e, BSTR v, const All&) {
        e.Bstr(v);
    }
    struct Holder : HolderDefaults {
        BSTR v = nullptr;
        Holder() = default;
        Holder(const Holder&) = delete;
        ~Holder() { SysFreeString(v); }
        bool DecodeIn(Decoder& d) { return d.Bstr(&v); }
        BSTR Get() { return v; }
    };
};

template <>
struct DirCodec<OutBstr, BSTR*> : ClientDefaults {
    template <class All>
    static void EncodeIn(Encoder& e, BSTR* p, const All&) {
        e.U8(p ? 1 : 0);
    }
    static void ClearOut(BSTR* p) {
        if (p) *p = nullptr;
    }
    template <class All>
    static bool DecodeOut(Decoder& d, BSTR* p, const All&, DWORD*) {
        return !p || d.Bstr(p);
    }
    static void FreeOut(BSTR* p, DWORD) {
        if (p) {
            SysFreeString(*p);
            *p = nullptr;
        }
    }
    struct Holder : HolderDefaults {
        BSTR v = nullptr;
        bool present = false;
        Holder() = default;
        Holder(const Holder&) = delete;
        ~Holder() { SysFreeString(v); }
        bool DecodeIn(Decoder& d) {
            present = d.U8() != 0;
            return d.ok();
        }
        BSTR* Get() { return present ? &v : nullptr; }
        template <class Hs>
        void EncodeOut(Encoder& e, Hs&) {
            if (present) e.Bstr(v);
        }
    };
};

// InPtr: one value or null.
template <class T>
struct DirCodec<InPtr, T*> : ClientDefaults {
    using V = std::remove_const_t<T>;
    template <class All>
    static void EncodeIn(Encoder& e, T* p, const All&) {
        e.U8(p ? 1 : 0);
        if (p) ValueCodec<V>::Encode(e, *p);
    }
    struct Holder : HolderDefaults {
        V v{};
        bool present = false;
        Holder() = default;
        Holder(const Holder&) = delete;
        ~Holder() { ValueCodec<V>::Free(&v); }
        bool DecodeIn(Decoder& d) {
            present = d.U8() != 0;
            return d.ok() && (!present || ValueCodec<V>::Decode(d, &v));
        }
        T* Get() { return present ? &v : nullptr; }
        DWORD CountValue() const { return present ? CountOf(v) : kNoCount; }
    };
};

// Out: one value the callee fills, or null.
template <class T>
struct DirCodec<Out, T*> : ClientDefaults {
    template <class All>
    static void EncodeIn(Encoder& e, T* p, const All&) {
        e.U8(p ? 1 : 0);
    }
    static void ClearOut(T* p) {
        if (!p) return;
        if constexpr (std::is_same_v<T, VARIANT>)
            VariantInit(p);
        else if constexpr (std::is_pointer_v<T>)
            *p = nullptr;
    }
    template <class All>
    static bool DecodeOut(Decoder& d, T* p, const All&, DWORD*) {
        if (!p) return true;
        T v{};
        const bool ok = ValueCodec<T>::Decode(d, &v);
        *p = v;
        return ok;
    }
    static void FreeOut(T* p, DWORD) {
        if (p) ValueCodec<T>::Free(p);
    }
    struct Holder : HolderDefaults {
        T v{};
        bool present = false;
        Holder() = default;
        Holder(const Holder&) = delete;
        ~Holder() { ValueCodec<T>::Free(&v); }
        bool DecodeIn(Decoder& d) {
            present = d.U8() != 0;
            return d.ok();
        }
        T* Get() { return present ? &v : nullptr; }
        template <class Hs>
        void EncodeOut(Encoder& e, Hs&) {
            if (present) ValueCodec<T>::Encode(e, v);
        }
        DWORD CountValue() const { return present ? CountOf(v) : kNoCount; }
    };
};

// InOut: one number both ways.
template <class T>
requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) struct DirCodec<InOut, T*> : ClientDefaults {
    template <class All>
    static void EncodeIn(Encoder& e, T* p, const All&) {
        e.U8(p ? 1 : 0);
        if (p) ValueCodec<T>::Encode(e, *p);
    }
    template <class All>
    static bool DecodeOut(Decoder& d, T* p, const All&, DWORD*) {
        return !p || ValueCodec<T>::Decode(d, p);
    }
    struct Holder : DirCodec<InPtr, T*>::Holder {
        template <class Hs>
        void EncodeOut(Encoder& e, Hs&) {
            if (this->present) ValueCodec<T>::Encode(e, this->v);
        }
    };
};

// InArray<K>: elements the callee reads; their number is parameter K.
template <int K, class T>
struct DirCodec<InArray<K>, T*> : ClientDefaults {
    using V = std::remove_const_t<T>;
    template <class All>
    static void EncodeIn(Encoder& e, T* p, const All& all) {
        if (!p) {
            e.U8(0);
            return;
        }
        const DWORD n = CountOf(std::get<K>(all));
        e.U8(1);
        e.U32(n);
        for (DWORD i = 0; i < n && e.ok(); ++i) ValueCodec<V>::Encode(e, p[i]);
    }
    struct Holder : HolderDefaults {
        std::vector<V> items;
        bool present = false;
        Holder() = default;
        Holder(const Holder&) = delete;
        ~Holder() {
            for (auto& v : items) ValueCodec<V>::Free(&v);
        }
        bool DecodeIn(Decoder& d) {
            present = d.U8() != 0;
            if (!d.ok() || !present) return d.ok();
            DWORD n = 0;
            if (!d.Count(&n, std::max<size_t>(ValueCodec<V>::kMin, 1))) return false;
            items.reserve(std::max<DWORD>(n, 1));  // a present array is never a null pointer
            items.resize(n);
            for (auto& v : items)
                if (!ValueCodec<V>::Decode(d, &v)) return false;
            return true;
        }
        template <class Hs>
        bool Prepare(const Hs& hs) {
            return !present || items.size() == std::get<K>(hs).CountValue();
        }
        T* Get() { return present ? items.data() : nullptr; }
    };
};

// OutArray<K, F>: the callee allocates the elements; parameter K (or F) tells how many.
template <int K, int F, class T>
struct DirCodec<OutArray<K, F>, T**> : ClientDefaults {
    template <class All>
    static void EncodeIn(Encoder& e, T** pp, const All&) {
        e.U8(pp ? 1 : 0);
    }
    static void ClearOut(T** pp) {
        if (pp) *pp = nullptr;
    }
    template <class All>
    static bool DecodeOut(Decoder& d, T** pp, const All&, DWORD* count) {
        *count = 0;
        if (!pp) return true;
        const BYTE present = d.U8();
        if (!d.ok() || present == 0) return d.ok();
        DWORD n = 0;
        if (!d.Count(&n, std::max<size_t>(ValueCodec<T>::kMin, 1))) return false;
        auto* arr = static_cast<T*>(CoTaskMemAlloc(sizeof(T) * std::max<DWORD>(n, 1)));
        if (!arr) {
            d.Fail(E_OUTOFMEMORY);
            return false;
        }
        std::memset(static_cast<void*>(arr), 0, sizeof(T) * std::max<DWORD>(n, 1));
        *pp = arr;
        *count = n;
        for (DWORD i = 0; i < n; ++i)
            if (!ValueCodec<T>::Decode(d, &arr[i])) return false;
        return true;
    }
    // The caller will read as many elements as its count says: they must be there.
    template <class All>
    static bool PostCheck(T** pp, const All& all, DWORD count) {
        if (!pp || !*pp) return true;
        DWORD expect = CountOf(std::get<K>(all));
        if constexpr (F >= 0) {
            if (expect == kNoCount) return count <= CountOf(std::get<F>(all));
        }
        return expect == kNoCount || count == expect;
    }
    static void FreeOut(T** pp, DWORD count) {
        if (!pp || !*pp) return;
        for (DWORD i = 0; i < count; ++i) ValueCodec<T>::Free(&(*pp)[i]);
        CoTaskMemFree(*pp);
        *pp = nullptr;
    }
    struct Holder : HolderDefaults {
        T* arr = nullptr;
        DWORD n = 0;
        bool present = false;
        Holder() = default;
        Holder(const Holder&) = delete;
        ~Holder() {
            if (!arr) return;
            for (DWORD i = 0; i < n; ++i) ValueCodec<T>::Free(&arr[i]);
            CoTaskMemFree(arr);
        }
        bool DecodeIn(Decoder& d) {
            present = d.U8() != 0;
            return d.ok();
        }
        // A count from the wire beyond what any frame could carry back is refused before the
        // callee allocates for it.
        template <class Hs>
        bool Prepare(const Hs& hs) {
            const DWORD k = std::get<K>(hs).CountValue();
            return k == kNoCount || k <= kMaxArrayElements;
        }
        T** Get() { return present ? &arr : nullptr; }
        template <class Hs>
        void EncodeOut(Encoder& e, Hs& hs) {
            if (!present) return;
            if (!arr) {
                e.U8(0);
                return;
            }
            n = std::get<K>(hs).CountValue();
            if constexpr (F >= 0) {
                if (n == kNoCount) n = std::get<F>(hs).CountValue();
            }
            if (n == kNoCount) n = 0;
            e.U8(1);
            e.U32(n);
            for (DWORD i = 0; i < n && e.ok(); ++i) ValueCodec<T>::Encode(e, arr[i]);
        }
    };
};

// OutFixedArray<C, F>: the caller's buffer of parameter C elements; F tells how many were
// filled.
template <int C, int F, class T>
struct DirCodec<OutFixedArray<C, F>, T*> : ClientDefaults {
    template <class All>
    static void EncodeIn(Encoder& e, T* p, const All&) {
        e.U8(p ? 1 : 0);
    }
    template <class All>
    static bool DecodeOut(Decoder& d, T* p, const All& all, DWORD* count) {
        *count = 0;
        if (!p) return true;
        DWORD n = 0;
        const DWORD cap = CountOf(std::get<C>(all));
        if (!d.Count(&n, std::max<size_t>(ValueCodec<T>::kMin, 1))) return false;
        if (n > cap) {
            d.Fail();
            return false;
        }
        for (DWORD i = 0; i < n; ++i) {
            T v{};
            const bool ok = ValueCodec<T>::Decode(d, &v);
            p[i] = v;
            if (!ok) return false;
            *count = i + 1;
        }
        return true;
    }
    static void FreeOut(T* p, DWORD count) {
        if (p)
            for (DWORD i = 0; i < count; ++i) ValueCodec<T>::Free(&p[i]);
    }
    struct Holder : HolderDefaults {
        std::vector<T> items;
        bool present = false;
        Holder() = default;
        Holder(const Holder&) = delete;
        ~Holder() {
            for (auto& v : items) ValueCodec<T>::Free(&v);
        }
        bool DecodeIn(Decoder& d) {
            present = d.U8() != 0;
            return d.ok();
        }
        template <class Hs>
        bool Prepare(const Hs& hs) {
            if (!present) return true;
            const DWORD cap = std::get<C>(hs).CountValue();
            if (cap == kNoCount || cap > kMaxArrayElements) return false;
            items.reserve(std::max<DWORD>(cap, 1));
            items.resize(cap);
            return true;
        }
        T* Get() { return present ? items.data() : nullptr; }
        template <class Hs>
        void EncodeOut(Encoder& e, Hs& hs) {
            if (!present) return;
            DWORD n = static_cast<DWORD>(items.size());
            if constexpr (F >= 0) n = std::min(n, std::get<F>(hs).CountValue());
            e.U32(n);
            for (DWORD i = 0; i < n && e.ok(); ++i) ValueCodec<T>::Encode(e, items[i]);
        }
    };
};

// OutIface<K>: an interface pointer of the IID in parameter K.
template <int K, class T>
requires(std::is_same_v<T, void**> || std::is_same_v<T, IUnknown**>) struct DirCodec<OutIface<K>, T>
    : ClientDefaults {
    template <class All>
    static void EncodeIn(Encoder& e, T pp, const All&) {
        e.U8(pp ? 1 : 0);
    }
    static void ClearOut(T pp) {
        if (pp) *pp = nullptr;
    }
    template <class All>
    static bool DecodeOut(Decoder& d, T pp, const All& all, DWORD*) {
        return !pp || d.Interface(std::get<K>(all), reinterpret_cast<void**>(pp));
    }
    static void FreeOut(T pp, DWORD) {
        if (pp && *pp) {
            static_cast<IUnknown*>(*pp)->Release();
            *pp = nullptr;
        }
    }
    struct Holder : HolderDefaults {
        IUnknown* p = nullptr;
        bool present = false;
        Holder() = default;
        Holder(const Holder&) = delete;
        ~Holder() {
            if (p) p->Release();
        }
        bool DecodeIn(Decoder& d) {
            present = d.U8() != 0;
            return d.ok();
        }
        T Get() { return present ? reinterpret_cast<T>(&p) : nullptr; }
        template <class Hs>
        void EncodeOut(Encoder& e, Hs& hs) {
            if (present) e.Interface(p, std::get<K>(hs).v);
        }
    };
};

template <>
struct DirCodec<DispParamsArg, DISPPARAMS*> : ClientDefaults {
    static constexpr DWORD kMaxArgs = 1024;
    template <class All>
    static void EncodeIn(Encoder& e, DISPPARAMS* dp, const All&) {
        if (!dp) {
            e.U8(0);
            return;
        }
        if (dp->cArgs > kMaxArgs || dp->cNamedArgs > dp->cArgs || (dp->cArgs && !dp->rgvarg) ||
            (dp->cNamedArgs && !dp->rgdispidNamedArgs)) {
            e.Fail(E_INVALIDARG);
            return;
        }
        e.U8(1);
        e.U32(dp->cArgs);
        for (UINT i = 0; i < dp->cArgs; ++i) e.Variant(dp->rgvarg[i]);
        e.U32(dp->cNamedArgs);
        for (UINT i = 0; i < dp->cNamedArgs; ++i) e.I32(dp->rgdispidNamedArgs[i]);
    }
    // Arguments passed by reference come back with what the callee left in them.
    template <class All>
    static bool DecodeOut(Decoder& d, DISPPARAMS* dp, const All&, DWORD*) {
        if (!dp) return true;
        for (UINT i = 0; i < dp->cArgs; ++i)
            if ((dp->rgvarg[i].vt & VT_BYREF) && !d.ByrefValueInto(dp->rgvarg[i])) return false;
        return true;
    }
    struct Holder : HolderDefaults {
        ByrefStore store;
        std::vector<VARIANT> args;
        std::vector<VARIANT> byref;  // the by-reference arguments as they arrived
        std::vector<DISPID> named;
        DISPPARAMS dp{};
        bool present = false;
        Holder() = default;
        Holder(const Holder&) = delete;
        ~Holder() {
            for (auto& v : args)
                if (!(v.vt & VT_BYREF)) VariantClear(&v);
        }
        bool DecodeIn(Decoder& d) {
            present = d.U8() != 0;
            if (!d.ok() || !present) return d.ok();
            DWORD n = 0;
            if (!d.Count(&n, 2, kMaxArgs)) return false;
            args.resize(n);
            for (auto& v : args) VariantInit(&v);
            for (auto& v : args) {
                if (!d.Variant(&v, &store)) return false;
                if (v.vt & VT_BYREF) byref.push_back(v);
            }
            DWORD nn = 0;
            if (!d.Count(&nn, 4, n)) return false;
            named.resize(nn);
            for (auto& id : named) id = d.I32();
            dp.rgvarg = args.empty() ? nullptr : args.data();
            dp.cArgs = n;
            dp.rgdispidNamedArgs = named.empty() ? nullptr : named.data();
            dp.cNamedArgs = nn;
            return d.ok();
        }
        DISPPARAMS* Get() { return present ? &dp : nullptr; }
        template <class Hs>
        void EncodeOut(Encoder& e, Hs&) {
            for (const auto& v : byref) e.ByrefValue(v);
        }
    };
};

template <>
struct DirCodec<ExcepInfoArg, EXCEPINFO*> : ClientDefaults {
    template <class All>
    static void EncodeIn(Encoder& e, EXCEPINFO* p, const All&) {
        e.U8(p ? 1 : 0);
    }
    static void ClearOut(EXCEPINFO* p) {
        if (p) std::memset(static_cast<void*>(p), 0, sizeof(*p));
    }
    template <class All>
    static bool DecodeOut(Decoder& d, EXCEPINFO* p, const All&, DWORD*) {
        if (!p) return true;
        p->wCode = d.U16();
        p->scode = d.I32();
        p->dwHelpContext = d.U32();
        return d.Bstr(&p->bstrSource) && d.Bstr(&p->bstrDescription) && d.Bstr(&p->bstrHelpFile);
    }
    static void FreeOut(EXCEPINFO* p, DWORD) {
        if (!p) return;
        SysFreeString(p->bstrSource);
        SysFreeString(p->bstrDescription);
        SysFreeString(p->bstrHelpFile);
        ClearOut(p);
    }
    struct Holder : HolderDefaults {
        EXCEPINFO ei{};
        bool present = false;
        Holder() = default;
        Holder(const Holder&) = delete;
        ~Holder() {
            SysFreeString(ei.bstrSource);
            SysFreeString(ei.bstrDescription);
            SysFreeString(ei.bstrHelpFile);
        }
        bool DecodeIn(Decoder& d) {
            present = d.U8() != 0;
            return d.ok();
        }
        EXCEPINFO* Get() { return present ? &ei : nullptr; }
        template <class Hs>
        void EncodeOut(Encoder& e, Hs&) {
            if (!present) return;
            if (ei.pfnDeferredFillIn) {
                ei.pfnDeferredFillIn(&ei);
                ei.pfnDeferredFillIn = nullptr;
            }
            e.U16(ei.wCode);
            e.I32(ei.scode);
            e.U32(ei.dwHelpContext);
            e.Bstr(ei.bstrSource);
            e.Bstr(ei.bstrDescription);
            e.Bstr(ei.bstrHelpFile);
        }
    };
};

// ---- methods ----

template <class F>
struct MemFn;
template <class C, class R, class... A>
struct MemFn<R (C::*)(A...)> {
    using Class = C;
    using Ret = R;
    using Args = std::tuple<A...>;
};

template <auto Pm, size_t I>
using ArgT = std::tuple_element_t<I, typename MemFn<decltype(Pm)>::Args>;
template <auto Pm>
using RetT = typename MemFn<decltype(Pm)>::Ret;

template <auto Pm, class DL>
struct Method;

template <auto Pm, class... Dirs>
struct Method<Pm, DirList<Dirs...>> {
    using Fn = MemFn<decltype(Pm)>;
    using I = typename Fn::Class;
    using R = typename Fn::Ret;
    static constexpr size_t N = sizeof...(Dirs);
    static_assert(N == std::tuple_size_v<typename Fn::Args>,
                  "the table gives one direction per parameter");
    static_assert(std::is_same_v<R, HRESULT> || std::is_void_v<R>);
    template <size_t K>
    using C = DirCodec<std::tuple_element_t<K, std::tuple<Dirs...>>,
                       std::tuple_element_t<K, typename Fn::Args>>;

    template <class... A>
    static R ClientCall(ProxyManager* m, REFIID iid, WORD slot, A... a) {
        return ClientImpl(m, iid, slot, std::make_index_sequence<N>{}, a...);
    }

    static HRESULT Stub(IUnknown* itf, Decoder& d, Encoder& e) {
        return StubImpl(itf, d, e, std::make_index_sequence<N>{});
    }

private:
    template <size_t... Is, class... A>
    static R ClientImpl(ProxyManager* m, REFIID iid, WORD slot, std::index_sequence<Is...>,
                        A&... a) {
        std::tuple<A&...> all(a...);
        (C<Is>::ClearOut(std::get<Is>(all)), ...);
        std::array<DWORD, N + 1> counts{};
        HRESULT mr = S_OK;
        const HRESULT hr = m->Call(
            iid, slot,
            [&](Encoder& e) {
                // The arguments live until the call returns, after its frame went out.
                e.AllowBorrowing(true);
                (C<Is>::EncodeIn(e, std::get<Is>(all), all), ...);
                e.AllowBorrowing(false);
            },
            [&](Decoder& d) {
                bool ok = (C<Is>::DecodeOut(d, std::get<Is>(all), all, &counts[Is]) && ...);
                ok = ok && d.AtEnd() &&
                     (C<Is>::PostCheck(std::get<Is>(all), all, counts[Is]) && ...);
                if (!ok) (C<Is>::FreeOut(std::get<Is>(all), counts[Is]), ...);
                return ok;
            },
            &mr);
        if constexpr (!std::is_void_v<R>) return FAILED(hr) ? hr : mr;
    }

    template <size_t... Is>
    static HRESULT StubImpl(IUnknown* itf, Decoder& d, Encoder& e, std::index_sequence<Is...>) {
        std::tuple<typename C<Is>::Holder...> hs;
        bool ok = (std::get<Is>(hs).DecodeIn(d) && ...);
        if (!ok || !d.AtEnd()) return d.ok() ? RPC_E_INVALID_DATA : d.status();
        ok = (std::get<Is>(hs).Prepare(hs) && ...);
        if (!ok) return RPC_E_INVALID_DATA;
        I* obj = static_cast<I*>(itf);
        if constexpr (std::is_void_v<R>) {
            (obj->*Pm)(std::get<Is>(hs).Get()...);
            e.I32(S_OK);
        } else {
            const HRESULT r = (obj->*Pm)(std::get<Is>(hs).Get()...);
            e.I32(r);
        }
        // The outputs live until the holders go: the reply may point at them until then.
        e.AllowBorrowing(true);
        (std::get<Is>(hs).EncodeOut(e, hs), ...);
        e.Settle();
        return S_OK;
    }
};

// ---- proxy classes ----

template <class I>
class InterfaceProxy : public I, public ProxyObject {
public:
    InterfaceProxy(ProxyManager* m, REFIID iid) : m_(m), iid_(iid) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return m_->QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return m_->AddRef(); }
    ULONG Release() override { return m_->Release(); }
    void* Pointer() override { return static_cast<I*>(this); }

protected:
    ProxyManager* manager() const { return m_; }
    const IID& proxy_iid() const { return iid_; }

private:
    ProxyManager* m_;
    const IID iid_;
};

// IDispatch's own methods, by their slots in IDispatch's table.
using DispGetTypeInfoCount = Method<&IDispatch::GetTypeInfoCount, DirList<Out>>;
using DispGetIDsOfNames =
    Method<&IDispatch::GetIDsOfNames, DirList<In, InArray<2>, In, In, OutFixedArray<2>>>;
using DispInvoke =
    Method<&IDispatch::Invoke, DirList<In, In, In, In, DispParamsArg, Out, ExcepInfoArg, Out>>;
inline constexpr WORD kDispGetTypeInfoCount = 0;
inline constexpr WORD kDispGetIDsOfNames = 1;
inline constexpr WORD kDispInvoke = 2;
// Type information crosses by value: the stub sends the description of the object's type
// information, and the client side makes type information of its own from it.
inline constexpr WORD kDispGetTypeInfo = 3;
HV_RPC_EXPORT HRESULT DispGetTypeInfoStub(IUnknown* itf, Decoder& d, Encoder& e);
HV_RPC_EXPORT void EncodeTypeDescription(Encoder& e, const com::TypeDescription& d);
// False for a malformed or oversized description (a peer's input).
HV_RPC_EXPORT bool DecodeTypeDescription(Decoder& d, com::TypeDescription* out);
HV_RPC_EXPORT HRESULT DispGetTypeInfoCall(ProxyManager* m, REFIID iid, UINT index, LCID lcid,
                                          ITypeInfo** out);

// IDispatch crosses by name and by id for any object: a dual interface's proxy forwards its
// IDispatch methods to the object's IDispatch.
template <class I>
class DispatchProxy : public InterfaceProxy<I> {
public:
    using InterfaceProxy<I>::InterfaceProxy;
    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        return DispGetTypeInfoCount::ClientCall(this->manager(), DispIid(), kDispGetTypeInfoCount,
                                                pctinfo);
    }
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** ppTInfo) override {
        return DispGetTypeInfoCall(this->manager(), DispIid(), index, lcid, ppTInfo);
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                          DISPID* rgDispId) override {
        return DispGetIDsOfNames::ClientCall(this->manager(), DispIid(), kDispGetIDsOfNames, riid,
                                             rgszNames, cNames, lcid, rgDispId);
    }
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* dp, VARIANT* result,
                   EXCEPINFO* ei, UINT* argErr) override {
        return DispInvoke::ClientCall(this->manager(), DispIid(), kDispInvoke, id, riid, lcid,
                                      flags, dp, result, ei, argErr);
    }

private:
    const IID& DispIid() const {
        if constexpr (std::is_same_v<I, IDispatch>)
            return this->proxy_iid();  // IDispatch itself or a dispinterface
        else
            return IID_IDispatch;
    }
};

template <class I>
using ProxyFor =
    std::conditional_t<std::is_base_of_v<IDispatch, I>, DispatchProxy<I>, InterfaceProxy<I>>;

}  // namespace hv::rpc

// ---- table expansion ----

#define HV_RPC_UNPAREN(...) __VA_ARGS__
#define HV_RPC_P0(I, m)
#define HV_RPC_P1(I, m) ::hv::rpc::ArgT<&I::m, 0> a0
#define HV_RPC_P2(I, m) HV_RPC_P1(I, m), ::hv::rpc::ArgT<&I::m, 1> a1
#define HV_RPC_P3(I, m) HV_RPC_P2(I, m), ::hv::rpc::ArgT<&I::m, 2> a2
#define HV_RPC_P4(I, m) HV_RPC_P3(I, m), ::hv::rpc::ArgT<&I::m, 3> a3
#define HV_RPC_P5(I, m) HV_RPC_P4(I, m), ::hv::rpc::ArgT<&I::m, 4> a4
#define HV_RPC_P6(I, m) HV_RPC_P5(I, m), ::hv::rpc::ArgT<&I::m, 5> a5
#define HV_RPC_P7(I, m) HV_RPC_P6(I, m), ::hv::rpc::ArgT<&I::m, 6> a6
#define HV_RPC_P8(I, m) HV_RPC_P7(I, m), ::hv::rpc::ArgT<&I::m, 7> a7
#define HV_RPC_P9(I, m) HV_RPC_P8(I, m), ::hv::rpc::ArgT<&I::m, 8> a8
#define HV_RPC_P10(I, m) HV_RPC_P9(I, m), ::hv::rpc::ArgT<&I::m, 9> a9
#define HV_RPC_P11(I, m) HV_RPC_P10(I, m), ::hv::rpc::ArgT<&I::m, 10> a10
#define HV_RPC_P12(I, m) HV_RPC_P11(I, m), ::hv::rpc::ArgT<&I::m, 11> a11
#define HV_RPC_F0
#define HV_RPC_F1 , a0
#define HV_RPC_F2 HV_RPC_F1, a1
#define HV_RPC_F3 HV_RPC_F2, a2
#define HV_RPC_F4 HV_RPC_F3, a3
#define HV_RPC_F5 HV_RPC_F4, a4
#define HV_RPC_F6 HV_RPC_F5, a5
#define HV_RPC_F7 HV_RPC_F6, a6
#define HV_RPC_F8 HV_RPC_F7, a7
#define HV_RPC_F9 HV_RPC_F8, a8
#define HV_RPC_F10 HV_RPC_F9, a9
#define HV_RPC_F11 HV_RPC_F10, a10
#define HV_RPC_F12 HV_RPC_F11, a11

#define HV_RPC_METHOD_T(I, m, dirs) \
    ::hv::rpc::Method<&I::m, ::hv::rpc::DirList<HV_RPC_UNPAREN dirs>>
#define HV_RPC_ENUM_ENTRY(I, m, n, dirs) k_##m,
#define HV_RPC_PROXY_METHOD(I, m, n, dirs)                                                 \
    ::hv::rpc::RetT<&I::m> m(HV_RPC_P##n(I, m)) override {                                 \
        return HV_RPC_METHOD_T(I, m, dirs)::ClientCall(this->manager(), this->proxy_iid(), \
                                                       k_##m HV_RPC_F##n);                 \
    }
#define HV_RPC_STUB_ENTRY(I, m, n, dirs) &HV_RPC_METHOD_T(I, m, dirs)::Stub,

// Defines and registers the proxy and the stubs of interface I from its method table. Use at
// namespace scope in one source file of the library that owns I.
#define HV_RPC_DEFINE_INTERFACE(I, TABLE)                                                  \
    namespace hv_rpc_##I {                                                                 \
        class Proxy final : public ::hv::rpc::ProxyFor<I> {                                \
        public:                                                                            \
            using ::hv::rpc::ProxyFor<I>::ProxyFor;                                        \
            enum : WORD { TABLE(HV_RPC_ENUM_ENTRY) kMethodCount };                         \
            TABLE(HV_RPC_PROXY_METHOD)                                                     \
        };                                                                                 \
        const ::hv::rpc::StubFn kStubs[] = {TABLE(HV_RPC_STUB_ENTRY)};                     \
        ::hv::rpc::ProxyObject* Make(::hv::rpc::ProxyManager* m, const IID& iid) {         \
            return new Proxy(m, iid);                                                      \
        }                                                                                  \
        const ::hv::rpc::InterfaceInfo kInfo{&uuidof<I>(), #I, kStubs,                     \
                                             static_cast<WORD>(std::size(kStubs)), &Make}; \
        const ::hv::rpc::InterfaceRegistrar kRegistrar(kInfo);                             \
    }
