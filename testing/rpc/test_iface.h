// The interfaces of the rpc test server (rpc_testserver): a dual interface with a small call,
// strings, VARIANTs, objects going out and a callback into the caller.
#pragma once

#include "platform/com/com.h"

extern const IID IID_IRpcTest;
extern const IID IID_IRpcTestCallback;
extern const CLSID CLSID_RpcTest;
inline constexpr const char* kRpcTestProgId = "Holvista.RpcTest";
inline constexpr const char* kRpcTestServer = "rpc_testserver";

struct IRpcTestCallback : IUnknown {
    static const IID& iid() { return IID_IRpcTestCallback; }
    // Answers value * 2 + the calls it has seen.
    virtual HRESULT OnValue(LONG value, LONG* result) = 0;

protected:
    ~IRpcTestCallback() = default;
};

// Dispatch ids of IRpcTest's members (its IDispatch serves the same table).
enum : DISPID {
    kDispAdd = 1,
    kDispEcho = 2,
    kDispEchoVariant = 3,
    kDispGetPid = 4,
};

struct IRpcTest : IDispatch {
    static const IID& iid() { return IID_IRpcTest; }
    virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;
    virtual HRESULT Echo(BSTR text, BSTR* back) = 0;
    virtual HRESULT EchoVariant(VARIANT in, VARIANT* out) = 0;
    virtual HRESULT GetPid(LONG* pid) = 0;
    // Sleeps ms milliseconds before answering (a call in flight).
    virtual HRESULT Wait(LONG ms) = 0;
    virtual HRESULT SetCallback(IRpcTestCallback* cb) = 0;
    // Calls the callback's OnValue(value) while the caller waits, and returns its result.
    virtual HRESULT CallBack(LONG value, LONG* result) = 0;
    // Objects of the server alive now.
    virtual HRESULT LiveObjects(LONG* count) = 0;
    virtual HRESULT MakeChild(IRpcTest** child) = 0;

protected:
    ~IRpcTest() = default;
};
