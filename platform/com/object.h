// A base for implementing COM objects, a class factory template and the module lock count
// behind DllCanUnloadNow.
//
// Everything here is compiled into each module (and program) that includes it, with hidden
// visibility, so that every module keeps its own lock count: the objects a module made keep
// that module loaded, whatever other modules do.
#pragma once

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/com/activation.h"
#include "platform/com/com.h"
#include "platform/com/comptr.h"

#pragma GCC visibility push(hidden)

namespace hv::com {

// ---- module lock count ----
// Live objects, class objects and IClassFactory::LockServer(TRUE) calls of this module.
inline std::atomic<LONG> g_moduleLocks{0};

inline void ModuleLock() {
    g_moduleLocks.fetch_add(1, std::memory_order_relaxed);
}
inline void ModuleUnlock() {
    g_moduleLocks.fetch_sub(1, std::memory_order_acq_rel);
}
inline LONG ModuleLockCount() {
    return g_moduleLocks.load(std::memory_order_acquire);
}
// The answer of DllCanUnloadNow: S_OK when nothing of this module is alive, else S_FALSE.
inline HRESULT ModuleCanUnloadNow() {
    return ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

namespace detail {
template <class I>
constexpr bool kIsDispatch = std::is_base_of_v<IDispatch, I>;
template <class First, class...>
struct FirstOf {
    using type = First;
};
}  // namespace detail

// The reference-counted implementation of IUnknown for a class that implements the given
// interfaces. QueryInterface answers IUnknown, each listed interface and, for the first listed
// interface that derives from IDispatch, IDispatch. Anything else goes to Derived::QueryExtra
// (riid, ppv) when Derived declares it (base interfaces of deeper chains, tear-offs); it
// sets *ppv with a reference of its own or answers E_NOINTERFACE.
//
// Objects start with a count of 0; make them with MakeObject, which returns the first
// reference. Every live object holds one module lock.
template <class Derived, class... Interfaces>
class Object : public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0, "an object implements at least one interface");
    using Primary = typename detail::FirstOf<Interfaces...>::type;

public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown) {
            *ppv = Unknown();
        } else if (!(FindInterface<Interfaces>(riid, ppv) || ...)) {
            if (riid == IID_IDispatch) (FindDispatch<Interfaces>(ppv) || ...);
        }
        if (!*ppv) {
            if constexpr (requires(Derived & d) { d.QueryExtra(riid, ppv); }) {
                return static_cast<Derived*>(this)->QueryExtra(riid, ppv);
            }
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }

    // The object's identity (its IUnknown).
    IUnknown* Unknown() { return static_cast<IUnknown*>(static_cast<Primary*>(this)); }

protected:
    Object() { ModuleLock(); }
    virtual ~Object() { ModuleUnlock(); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

private:
    template <class I>
    bool FindInterface(REFIID riid, void** ppv) {
        if (riid != uuidof<I>()) return false;
        *ppv = static_cast<I*>(this);
        return true;
    }
    template <class I>
    bool FindDispatch(void** ppv) {
        if constexpr (detail::kIsDispatch<I>) {
            *ppv = static_cast<IDispatch*>(static_cast<I*>(this));
            return true;
        }
        return false;
    }

    std::atomic<ULONG> refs_{0};
};

// Makes an object and returns its first reference (null when out of memory).
template <class T, class... Args>
ComPtr<T> MakeObject(Args&&... args) {
    ComPtr<T> p;
    if (T* raw = new (std::nothrow) T(std::forward<Args>(args)...)) p = raw;
    return p;
}

// A class factory whose objects come from Make() (a ComPtr of the new object, null when out
// of memory) and whose LockServer(lock) calls Lock(bool). Aggregation is refused with
// CLASS_E_NOAGGREGATION. A factory is a live object of the module too, so a client holding one
// keeps the module's code loaded. Local servers count LockServer against their process; an
// object made after the process decided to end (its objects count the process from their
// construction) is not handed out: CO_E_SERVER_STOPPING.
template <auto Make, auto Lock>
class ClassFactoryOf final : public Object<ClassFactoryOf<Make, Lock>, IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto obj = Make();
        if (!obj) return E_OUTOFMEMORY;
        if (hv::com::ServerProcessEnding()) return CO_E_SERVER_STOPPING;
        return obj->QueryInterface(riid, ppv);
    }
    HRESULT LockServer(BOOL lock) override {
        Lock(lock != FALSE);
        return S_OK;
    }
};

namespace detail {
inline void LockModule(bool lock) {
    if (lock)
        ModuleLock();
    else
        ModuleUnlock();
}
}  // namespace detail

// The in-process class factory making T with MakeObject<T>() (T default-constructible);
// LockServer counts against the module.
template <class T>
using ClassFactory = ClassFactoryOf<&MakeObject<T>, &detail::LockModule>;

// What DllGetClassObject answers for a class served by ClassFactory<T>.
template <class T>
HRESULT GetClassFactory(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    ComPtr<ClassFactory<T>> f = MakeObject<ClassFactory<T>>();
    if (!f) return E_OUTOFMEMORY;
    return f->QueryInterface(riid, ppv);
}

}  // namespace hv::com

#pragma GCC visibility pop
