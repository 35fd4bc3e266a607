// Test helpers: an in-process IRpcTest object and callback, and bounded waits.
#pragma once

#include <unistd.h>

#include <atomic>
#include <functional>
#include <vector>

#include "platform/com/object.h"
#include "platform/rpc/connection.h"
#include "testing/rpc/rpc_test_object.h"
#include "testing/wait.h"

// The objects are hidden like the com bases they derive from.
#pragma GCC visibility push(hidden)

namespace rpctest {

// Polls pred until it holds or the bound (generous, for loaded machines) passes.
inline bool WaitFor(const std::function<bool()>& pred, int ms = 20000) {
    return hv::testing::WaitUntil(pred, ms);
}

// Frames as a peer writes them by hand.
inline void Put32(std::vector<BYTE>& v, DWORD x) {
    for (int i = 0; i < 4; ++i) v.push_back(BYTE(x >> (8 * i)));
}
inline std::vector<BYTE> Frame(std::vector<BYTE> body) {
    std::vector<BYTE> f;
    Put32(f, DWORD(body.size()));
    f.insert(f.end(), body.begin(), body.end());
    return f;
}
inline std::vector<BYTE> Hello() {
    std::vector<BYTE> b{BYTE(hv::rpc::FrameKind::kHello)};
    Put32(b, hv::rpc::kHelloMagic);
    b.push_back(BYTE(hv::rpc::kProtocolVersion));
    b.push_back(0);
    Put32(b, DWORD(::getpid()));
    return Frame(b);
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
