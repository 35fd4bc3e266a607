// Test helpers: an in-process IRpcTest object and callback, and bounded waits.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "testing/rpc/test_iface.h"
#include "testing/wait.h"

// The objects are hidden like the com bases they derive from.
#pragma GCC visibility push(hidden)

namespace rpctest {

// Polls pred until it holds or the bound (generous, for loaded machines) passes.
inline bool WaitFor(const std::function<bool()>& pred, int ms = 20000) {
    return hv::testing::WaitUntil(pred, ms);
}

inline std::atomic<int> g_liveTests{0};

// IRpcTest served in this process (the server end of an in-process connection).
class LocalTest final : public hv::com::DispatchObject<LocalTest, IRpcTest> {
public:
    LocalTest() { ++g_liveTests; }
    ~LocalTest() override { --g_liveTests; }

    HRESULT Add(LONG a, LONG b, LONG* sum) override {
        if (!sum) return E_POINTER;
        *sum = a + b;
        return S_OK;
    }
    HRESULT Echo(BSTR text, BSTR* back) override {
        if (!back) return E_POINTER;
        *back = SysAllocStringLen(text, SysStringLen(text));
        return S_OK;
    }
    HRESULT EchoVariant(VARIANT in, VARIANT* out) override {
        if (!out) return E_POINTER;
        lastInWasProxy = false;
        if (in.vt == VT_UNKNOWN && in.punkVal) {
            IUnknown* p = nullptr;
            constexpr IID kProxy = {
                0x6d1f3a70, 0x2b4c, 0x4e0a, {0x9b, 0x51, 0x3c, 0x7e, 0x15, 0xa2, 0x88, 0x01}};
            lastInWasProxy = SUCCEEDED(in.punkVal->QueryInterface(kProxy, (void**)&p));
            if (p) p->Release();
        }
        VariantInit(out);
        return VariantCopy(out, &in);
    }
    HRESULT GetPid(LONG* pid) override {
        *pid = LONG(::getpid());
        return S_OK;
    }
    HRESULT Wait(LONG ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return S_OK;
    }
    HRESULT SetCallback(IRpcTestCallback* cb) override {
        std::lock_guard lock(mu_);
        cb_ = cb;
        return S_OK;
    }
    HRESULT CallBack(LONG value, LONG* result) override {
        hv::ComPtr<IRpcTestCallback> cb;
        {
            std::lock_guard lock(mu_);
            cb = cb_;
        }
        if (!cb) return E_FAIL;
        return cb->OnValue(value, result);
    }
    HRESULT LiveObjects(LONG* count) override {
        *count = g_liveTests.load();
        return S_OK;
    }
    HRESULT MakeChild(IRpcTest** child) override {
        auto obj = hv::com::MakeObject<LocalTest>();
        return obj->QueryInterface(IID_IRpcTest, reinterpret_cast<void**>(child));
    }

    static std::span<const hv::com::Member<LocalTest>> DispatchTable() {
        static const hv::com::Member<LocalTest> kTable[] = {
            {"Add", kDispAdd, DISPATCH_METHOD,
             [](LocalTest&, hv::com::DispatchCall& call) -> HRESULT {
                 LONG a = 0, b = 0;
                 if (HRESULT hr = call.Expect(2, 3); FAILED(hr)) return hr;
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
        };
        return kTable;
    }

    std::atomic<bool> lastInWasProxy{false};

private:
    std::mutex mu_;  // guards cb_
    hv::ComPtr<IRpcTestCallback> cb_;
};

// A client's sink: OnValue answers value * 2; with a server set, it first calls the server
// back (a call into the process that is waiting for this one).
class Callback final : public hv::com::Object<Callback, IRpcTestCallback> {
public:
    HRESULT OnValue(LONG value, LONG* result) override {
        ++calls;
        LONG extra = 0;
        if (server) {
            HRESULT hr = server->Add(value, 1000, &extra);
            if (FAILED(hr)) return hr;
        }
        *result = value * 2 + extra;
        return S_OK;
    }
    std::atomic<int> calls{0};
    IRpcTest* server = nullptr;  // not owned
};

}  // namespace rpctest

#pragma GCC visibility pop
