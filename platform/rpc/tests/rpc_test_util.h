// Test helpers: an in-process IRpcTest object and callback, and bounded waits.
#pragma once

#include <atomic>
#include <functional>

#include "platform/com/object.h"
#include "testing/rpc/rpc_test_object.h"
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
class LocalTest final : public RpcTestObject<LocalTest> {
public:
    LocalTest() { ++g_liveTests; }
    ~LocalTest() override { --g_liveTests; }
    static LONG Live() { return g_liveTests.load(); }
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
