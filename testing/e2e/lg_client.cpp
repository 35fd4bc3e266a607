/*
 * Drives an OPC server over COM and collects what it calls back. The client's calls build on each
 * other: connecting yields the server interfaces, channel set-up needs them, and a group must be
 * added before its items and their writes. Callbacks fill the two sinks under each sink's mutex
 * and signal a condition variable, on which the waiting methods block with a time limit. The data
 * sink keeps the latest value per client handle, while the completion sink queues calls until a
 * waiter takes them.
 */
#include "testing/e2e/lg_client.h"

#include <chrono>

#include "platform/win/codepage.h"

namespace lgclient {

// ---- data callback ----

HRESULT DataSink::OnDataChange(DWORD, OPCHANDLE, HRESULT, HRESULT, DWORD count, OPCHANDLE* handles,
                               VARIANT* values, WORD* qualities, FILETIME*, HRESULT*) {
    if (!handles || !values || !qualities) return E_INVALIDARG;
    {
        // The whole batch goes in under one lock, so a waiter sees all of it or none. A handle
        // repeated within a batch keeps its last value and counts one update for each occurrence.
        std::lock_guard<std::mutex> guard(m_lock);
        for (DWORD i = 0; i < count; ++i) {
            ItemValue& v = m_values[handles[i]];
            v.value = hv::Variant(values[i]);
            v.quality = qualities[i];
            ++v.updates;
        }
    }
    m_changed.notify_all();
    return S_OK;
}

bool DataSink::WaitFor(const std::function<bool(const std::map<OPCHANDLE, ItemValue>&)>& pred,
                       int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate is tested before the first wait, so values that have already arrived count. It
    // runs with m_lock held and so must not call Snapshot on this sink, which would lock the same
    // mutex again.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return pred(m_values); });
}

std::map<OPCHANDLE, ItemValue> DataSink::Snapshot() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_values;
}

// ---- completion sink ----

HRESULT CompletionSink::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_lock);
    const std::string name = hv::FromUtf16(std::u16string_view(names[0]));
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name) {
            // Ids are the name's index plus one: the first name asked for gets 1, the second 2.
            // Names are never removed or reordered, so an id stays valid as long as the sink.
            ids[0] = DISPID(i + 1);
            return S_OK;
        }
    m_names.push_back(name);
    ids[0] = DISPID(m_names.size());
    return S_OK;
}

HRESULT CompletionSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                               EXCEPINFO*, UINT*) {
    Call call;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (id < 1 || size_t(id) > m_names.size()) return DISP_E_MEMBERNOTFOUND;
        call.method = m_names[size_t(id - 1)];
    }
    // DISPPARAMS holds positional arguments last to first. With cArgs 3 this reads rgvarg[2], [1],
    // [0], giving the method's parameter order.
    if (params)
        for (UINT i = params->cArgs; i > 0; --i) call.args.emplace_back(params->rgvarg[i - 1]);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back(std::move(call));
    }
    m_called.notify_all();
    return S_OK;
}

bool CompletionSink::WaitFor(const std::string& method, Call* call, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    bool found = false;
    // The predicate also consumes: it takes the oldest matching call out of the queue, including
    // one that came before the wait, and leaves other methods' calls for their own waiters.
    m_called.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (auto it = m_calls.begin(); it != m_calls.end(); ++it) {
            if (it->method != method) continue;
            if (call) *call = std::move(*it);
            m_calls.erase(it);
            found = true;
            return true;
        }
        return false;
    });
    return found;
}

// ---- the client ----

HRESULT Client::Connect(const char16_t* progId) {
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) return hr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IOPCServer,
                          reinterpret_cast<void**>(server.Put()));
    if (FAILED(hr)) return hr;
    return server->QueryInterface(IID_IKVRProtocolServerDisp,
                                  reinterpret_cast<void**>(serverDisp.Put()));
}

HRESULT Client::SetProperty(const char* name, const VARIANT& value, LONG* error) {
    hv::Bstr n{std::string_view(name)};
    return channel->SetChannelProperty(n.Get(), value, error);
}

HRESULT Client::SetUpChannel(short number, const std::string& commDevice, const std::string& host,
                             LONG port, LONG version, LONG* error, LONG baud) {
    hv::ComPtr<IUnknown> unk;
    HRESULT hr = serverDisp->GetChannel(number, unk.Put());
    // A success code without an object is turned into E_FAIL.
    if (FAILED(hr) || !unk) return FAILED(hr) ? hr : E_FAIL;
    hr = unk->QueryInterface(IID_IKVRChannelMgtDisp, reinterpret_cast<void**>(channel.Put()));
    if (FAILED(hr)) return hr;
    // The results of these two queries are not checked, so the set-up goes on without either
    // interface.
    unk->QueryInterface(IID_IKVRChannelAsyncIODisp, reinterpret_cast<void**>(asyncIO.Put()));
    unk->QueryInterface(IID_IKVRChannelSyncIO2Disp, reinterpret_cast<void**>(syncIO2.Put()));
    // The lock can be refused through *error while hr still reports success, so callers check
    // both.
    if (FAILED(hr = channel->LockChannel(error)) || *error != 0) return hr;
    // Every property the tests rely on is set, whatever a channel file of the root holds; the
    // first one refused ends the set-up.
    HRESULT setHr = S_OK;
    // After the first failure the remaining calls do nothing, which keeps that failure's hr and
    // *error for the check below.
    auto set = [&](const char* name, auto value) {
        if (FAILED(setHr) || *error != 0) return;
        hv::Variant x{value};
        setHr = SetProperty(name, *x.Get(), error);
    };
    set("Ethernet", port > 0);
    if (port > 0) {
        set("IPAddress", std::string_view(host));
        set("Port", port);
        set("Transport", LONG(0));  // TCP
    } else {
        set("CommDevice", std::string_view(commDevice));
        set("Baudrate", baud);
    }
    if (version > 0) set("Version", version);
    set("Enabled", true);
    if (FAILED(setHr) || *error != 0) {
        // The unlock reports into its own variable, so *error still holds the refused property's
        // code.
        LONG unlocked = 0;
        channel->UnlockChannel(&unlocked);
        return FAILED(setHr) ? setHr : E_FAIL;
    }
    // The properties set so far take effect here, and the channel is unlocked whether or not that
    // succeeds.
    LONG applied = 0;
    hr = channel->ApplyChanges(&applied);
    LONG unlocked = 0;
    channel->UnlockChannel(&unlocked);
    *error = applied;
    return hr;
}

HRESULT Client::AddGroup(DWORD rateMs) {
    OPCHANDLE hGroup = 0;
    // The rate the server actually grants lands here and is not passed on, so updates may come
    // slower than rateMs.
    DWORD revised = 0;
    HRESULT hr = server->AddGroup(u"values", TRUE, rateMs, 1, nullptr, nullptr, 1033, &hGroup,
                                  &revised, IID_IOPCItemMgt, group.Put());
    if (FAILED(hr)) return hr;
    hv::ComPtr<IConnectionPointContainer> points;
    hr = group->QueryInterface(IID_IConnectionPointContainer,
                               reinterpret_cast<void**>(points.Put()));
    if (FAILED(hr)) return hr;
    hv::ComPtr<IConnectionPoint> point;
    hr = points->FindConnectionPoint(IID_IOPCDataCallback, point.Put());
    if (FAILED(hr)) return hr;
    // The sink is created only once the connection point is found; after an earlier failure it is
    // not replaced.
    sink = hv::com::MakeObject<DataSink>();
    return point->Advise(sink->Unknown(), &cookie);
}

HRESULT Client::AddItems(const std::vector<std::string>& ids, std::vector<HRESULT>* errors) {
    hv::ComPtr<IOPCItemMgt> mgt;
    HRESULT hr = group->QueryInterface(IID_IOPCItemMgt, reinterpret_cast<void**>(mgt.Put()));
    if (FAILED(hr)) return hr;
    // All strings are converted before any pointer is taken, because growing this vector could
    // move them and leave szItemID dangling. It must also outlive the AddItems call.
    std::vector<std::u16string> wide;
    for (const auto& id : ids) wide.push_back(hv::ToUtf16(id));
    std::vector<OPCITEMDEF> defs(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        defs[i] = OPCITEMDEF{};
        defs[i].szAccessPath = const_cast<LPWSTR>(u"");
        defs[i].szItemID = const_cast<LPWSTR>(wide[i].c_str());
        defs[i].bActive = TRUE;
        defs[i].hClient = OPCHANDLE(i + 1);
        defs[i].vtRequestedDataType = VT_EMPTY;
    }
    OPCITEMRESULT* results = nullptr;
    HRESULT* itemErrors = nullptr;
    hr = mgt->AddItems(DWORD(defs.size()), defs.data(), &results, &itemErrors);
    // Both vectors get one entry per id even when the server returns no arrays: handle 0 and
    // E_FAIL. Each call replaces serverHandles and numbers client handles from 1 again.
    serverHandles.assign(ids.size(), 0);
    if (errors) errors->assign(ids.size(), E_FAIL);
    if (results && itemErrors) {
        for (size_t i = 0; i < ids.size(); ++i) {
            serverHandles[i] = results[i].hServer;
            if (errors) (*errors)[i] = itemErrors[i];
        }
    }
    // The server allocates both arrays and the caller frees them; CoTaskMemFree accepts null.
    CoTaskMemFree(results);
    CoTaskMemFree(itemErrors);
    return hr;
}

HRESULT Client::Write(size_t index, const VARIANT& value, HRESULT* itemError) {
    hv::ComPtr<IOPCSyncIO> io;
    HRESULT hr = group->QueryInterface(IID_IOPCSyncIO, reinterpret_cast<void**>(io.Put()));
    if (FAILED(hr)) return hr;
    // The index counts from 0 in AddItems order, so the item with client handle 2 is index 1. An
    // index out of range throws.
    OPCHANDLE h = serverHandles.at(index);
    // A shallow copy, since Write takes a non-const pointer; the caller still owns the contents,
    // so it is not cleared here.
    VARIANT v = value;
    HRESULT* errors = nullptr;
    hr = io->Write(1, &h, &v, &errors);
    if (itemError) *itemError = errors ? errors[0] : hr;
    CoTaskMemFree(errors);
    return hr;
}

void Client::Release() {
    // Interfaces obtained through the server are dropped before the server itself. The sink is
    // kept, so its collected values can still be read.
    syncIO2 = nullptr;
    asyncIO = nullptr;
    channel = nullptr;
    group = nullptr;
    serverDisp = nullptr;
    server = nullptr;
}

}  // namespace lgclient
