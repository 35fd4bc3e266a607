// IRpcTest as both ends of the rpc tests serve it: the local server process and the
// in-process object of the connection tests. Derived counts its live objects (Live()) and
// may hold its process while they live.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <span>
#include <thread>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/rpc/connection.h"
#include "testing/rpc/test_iface.h"

// Hidden like the com bases it derives from.
#pragma GCC visibility push(hidden)

namespace rpctest {

// Derived must have a static Live(), which LiveObjects reports, and must be creatable by
// MakeObject without arguments, as MakeChild does. Calls may overlap on several threads, so the
// members they share are atomic or kept under mu_.
template <class Derived>
class RpcTestObject : public hv::com::DispatchObject<Derived, IRpcTest> {
public:
    HRESULT Add(LONG a, LONG b, LONG* sum) override {
        // A null out pointer is refused before any work, here and in the other methods that write
        // a result through one.
        if (!sum) return E_POINTER;
        *sum = a + b;
        return S_OK;
    }
    // The length comes from the BSTR itself, so text with null characters inside comes back whole,
    // and a null BSTR counts as length 0. The caller owns the new string.
    HRESULT Echo(BSTR text, BSTR* back) override {
        if (!back) return E_POINTER;
        *back = SysAllocStringLen(text, SysStringLen(text));
        return S_OK;
    }
    HRESULT EchoVariant(VARIANT in, VARIANT* out) override {
        if (!out) return E_POINTER;
        bool proxy = false;
        // Only an object passed as VT_UNKNOWN is asked whether it is a proxy; any other type
        // leaves the flag false. The reference gained by asking is released at once, since only
        // the answer matters.
        if (in.vt == VT_UNKNOWN && in.punkVal) {
            IUnknown* p = nullptr;
            proxy = SUCCEEDED(
                in.punkVal->QueryInterface(hv::rpc::IID_IHvRpcProxy, reinterpret_cast<void**>(&p)));
            if (p) p->Release();
        }
        lastInWasProxy = proxy;
        // VariantCopy clears its target first, so without this it would try to free whatever the
        // caller's uninitialised memory seems to hold.
        VariantInit(out);
        return VariantCopy(out, &in);
    }
    // Gives the process that the object runs in, by which a caller can tell a server in another
    // process from an object in its own.
    HRESULT GetPid(LONG* pid) override {
        if (!pid) return E_POINTER;
        *pid = static_cast<LONG>(::getpid());
        return S_OK;
    }
    HRESULT Wait(LONG ms) override {
        // Raised before the sleep, so another thread that sees the count above zero knows that a
        // call has arrived and not yet returned.
        ++waiting;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        --waiting;
        return S_OK;
    }
    std::atomic<int> waiting{0};  // calls of Wait under way
    HRESULT SetCallback(IRpcTestCallback* cb) override {
        std::lock_guard lock(mu_);
        // Replaces the callback set before; after a null one CallBack answers E_FAIL.
        cb_ = cb;
        return S_OK;
    }
    HRESULT CallBack(LONG value, LONG* result) override {
        hv::ComPtr<IRpcTestCallback> cb;
        {
            std::lock_guard lock(mu_);
            // Only the copy is made under the lock. If OnValue leads back to SetCallback on this
            // object, that call needs mu_, which is not recursive and would block if it were still
            // held here.
            cb = cb_;
        }
        if (!cb) return E_FAIL;
        return cb->OnValue(value, result);  // outside the lock
    }
    HRESULT LiveObjects(LONG* count) override {
        if (!count) return E_POINTER;
        *count = Derived::Live();
        return S_OK;
    }
    HRESULT MakeChild(IRpcTest** child) override {
        if (!child) return E_POINTER;
        *child = nullptr;
        // The child is a further object of the same Derived class. QueryInterface hands it out
        // with a reference that the caller must release.
        auto obj = hv::com::MakeObject<Derived>();
        if (!obj) return E_OUTOFMEMORY;
        return obj->QueryInterface(IID_IRpcTest, reinterpret_cast<void**>(child));
    }

    // Late-bound: Add(a, b [, out sum]) answers the sum; Echo(text); GetPid().
    static std::span<const hv::com::Member<Derived>> DispatchTable() {
        // Static because the returned span only points at the table, which has to outlive this
        // call.
        static const hv::com::Member<Derived> kTable[] = {
            {"Add", kDispAdd, DISPATCH_METHOD,
             [](Derived&, hv::com::DispatchCall& call) -> HRESULT {
                 // Two or three arguments are accepted. Add(2, 3) answers 5 as the result; with a
                 // third argument the 5 is also written there.
                 if (HRESULT hr = call.Expect(2, 3); FAILED(hr)) return hr;
                 LONG a = 0, b = 0;
                 if (HRESULT hr = call.GetLong(0, &a); FAILED(hr)) return hr;
                 if (HRESULT hr = call.GetLong(1, &b); FAILED(hr)) return hr;
                 if (call.Count() == 3) call.SetOutLong(2, a + b);
                 VARIANT r;
                 VariantInit(&r);
                 r.vt = VT_I4;
                 r.lVal = a + b;
                 call.SetResult(r);
                 return S_OK;
             }},
            {"Echo", kDispEcho, DISPATCH_METHOD,
             [](Derived&, hv::com::DispatchCall& call) -> HRESULT {
                 if (HRESULT hr = call.Expect(1); FAILED(hr)) return hr;
                 VARIANT v;
                 VariantInit(&v);
                 if (HRESULT hr = call.Get(0, VT_BSTR, &v); FAILED(hr)) return hr;
                 call.SetResult(v);
                 VariantClear(&v);
                 return S_OK;
             }},
            {"GetPid", kDispGetPid, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
             [](Derived&, hv::com::DispatchCall& call) -> HRESULT {
                 // Registered both as a method and as a property to read, so a late-bound caller
                 // may use either form. The arguments are not counted here, unlike in the two
                 // entries above.
                 VARIANT r;
                 VariantInit(&r);
                 r.vt = VT_I4;
                 r.lVal = static_cast<LONG>(::getpid());
                 call.SetResult(r);
                 return S_OK;
             }},
        };
        return kTable;
    }

    // The last EchoVariant's argument was an object proxy (it came over a connection).
    std::atomic<bool> lastInWasProxy{false};

private:
    std::mutex mu_;  // guards cb_
    // Null until SetCallback is first called.
    hv::ComPtr<IRpcTestCallback> cb_;
};

}  // namespace rpctest

#pragma GCC visibility pop
