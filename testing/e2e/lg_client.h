// A small OPC client of the protocol servers (loopgate unless told), as the end-to-end tests
// and the demonstration use it: it creates the server by ProgID, points a channel at a device, adds
// a group of items and collects what OnDataChange delivers; completion sinks are found by method
// name.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/object.h"
#include "platform/opcda/opcda.h"
#include "servers/framework/channel_object.h"
#include "servers/framework/server_disp.h"

// The objects live in this program only (as the com layer's own objects do).
#pragma GCC visibility push(hidden)

namespace lgclient {

struct ItemValue {
    hv::Variant value;
    WORD quality = 0;
    int updates = 0;
};

// The group's data callback: the last value and quality of each client handle.
class DataSink final : public hv::com::Object<DataSink, IOPCDataCallback> {
public:
    HRESULT OnDataChange(DWORD, OPCHANDLE, HRESULT, HRESULT, DWORD count, OPCHANDLE* handles,
                         VARIANT* values, WORD* qualities, FILETIME*, HRESULT*) override;
    HRESULT OnReadComplete(DWORD, OPCHANDLE, HRESULT, HRESULT, DWORD, OPCHANDLE*, VARIANT*, WORD*,
                           FILETIME*, HRESULT*) override {
        return S_OK;
    }
    HRESULT OnWriteComplete(DWORD, OPCHANDLE, HRESULT, DWORD, OPCHANDLE*, HRESULT*) override {
        return S_OK;
    }
    HRESULT OnCancelComplete(DWORD, OPCHANDLE) override { return S_OK; }

    // Waits (bounded) until pred holds for the values; false on time-out.
    bool WaitFor(const std::function<bool(const std::map<OPCHANDLE, ItemValue>&)>& pred,
                 int timeoutMs);
    std::map<OPCHANDLE, ItemValue> Snapshot();

private:
    std::mutex m_lock;  // guards m_values
    std::condition_variable m_changed;
    std::map<OPCHANDLE, ItemValue> m_values;
};

// A completion sink: every method name resolves; each call is recorded with its arguments.
class CompletionSink final : public hv::com::Object<CompletionSink, IDispatch> {
public:
    struct Call {
        std::string method;
        std::vector<hv::Variant> args;  // in the method's parameter order
    };
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override;
    // The next call of method (bounded wait); false on time-out.
    bool WaitFor(const std::string& method, Call* call, int timeoutMs);

private:
    std::mutex m_lock;  // guards m_names and m_calls
    std::condition_variable m_called;
    std::vector<std::string> m_names;
    std::vector<Call> m_calls;
};

class Client {
public:
    // CoCreateInstance of the server's ProgID (local server).
    HRESULT Connect(const char16_t* progId = u"OrvikVessonic.loopgate");
    // Points channel number (1..32) at a serial line (HART's 1200 baud unless told) or, with
    // a port, a HART-IP gateway over TCP; version 0 leaves the channel's (busgate has none).
    // Every property set is checked: a refused one fails the set-up.
    HRESULT SetUpChannel(short channel, const std::string& commDevice, const std::string& host,
                         LONG port, LONG version, LONG* error, LONG baud = 1200);
    HRESULT SetProperty(const char* name, const VARIANT& value, LONG* error);
    HRESULT AddGroup(DWORD rateMs);
    // The items get client handles 1, 2 ... in order; results per item in *errors.
    HRESULT AddItems(const std::vector<std::string>& ids, std::vector<HRESULT>* errors);
    HRESULT Write(size_t index, const VARIANT& value, HRESULT* itemError);
    void Release();

    hv::ComPtr<IOPCServer> server;
    hv::ComPtr<IKVRProtocolServerDisp> serverDisp;
    hv::ComPtr<IKVRChannelMgtDisp> channel;
    hv::ComPtr<IKVRChannelAsyncIODisp> asyncIO;
    hv::ComPtr<IKVRChannelSyncIO2Disp> syncIO2;
    hv::ComPtr<IUnknown> group;
    hv::ComPtr<DataSink> sink;
    std::vector<OPCHANDLE> serverHandles;
    DWORD cookie = 0;
};

}  // namespace lgclient

#pragma GCC visibility pop
