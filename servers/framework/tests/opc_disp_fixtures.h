// Fixtures of the dispatch-interface tests: a client sink that knows completion method names
// and records the calls it gets, and a channel whose device operations run on worker threads
// of their own and complete with results the test sets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/win/codepage.h"
#include "servers/framework/channel_object.h"
#include "servers/framework/tests/core_fixtures.h"
#include "servers/framework/transaction.h"

#pragma GCC visibility push(hidden)

namespace opcdisp {

// One call a sink received: the method name and the arguments in parameter-list order.
struct SinkCall {
    std::string name;
    std::vector<hv::Variant> args;
};

// Every completion method name of the contexts, the extended ones and "OnCommEvent".
inline std::set<std::string> AllCompletionNames() {
    std::set<std::string> names;
    for (LONG c = CTX_First; c <= CTX_Max; ++c) {
        names.insert(CompletionMethodName(c));
        if (const char* e = ExtendedCompletionMethodName(c)) names.insert(e);
    }
    return names;
}

// A client sink reached only by late binding, as the servers call their clients.
class TestSink final : public hv::com::Object<TestSink, IDispatch> {
public:
    explicit TestSink(std::set<std::string> names = AllCompletionNames(),
                      std::atomic<int>* destroyed = nullptr)
        : m_names(std::move(names)), m_destroyed(destroyed) {
        int id = 100;
        for (const std::string& n : m_names) m_ids[n] = id++;
    }
    ~TestSink() override {
        if (m_destroyed) ++*m_destroyed;
    }

    HRESULT GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                          DISPID* ids) override {
        if (riid != IID_NULL || count != 1) return E_INVALIDARG;
        ++m_lookups;
        m_lastLocale = lcid;
        const std::string name = hv::FromUtf16(names[0]);
        auto it = m_ids.find(name);
        if (it == m_ids.end()) {
            ids[0] = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        ids[0] = it->second;
        return S_OK;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, UINT*) override {
        SinkCall call;
        for (auto& [n, i] : m_ids)
            if (i == id) call.name = n;
        for (UINT k = params->cArgs; k-- > 0;) call.args.emplace_back(params->rgvarg[k]);
        m_lastLocale = lcid;
        m_lastFlags = flags;
        m_lastHadResult = result != nullptr;
        if (m_onCall) m_onCall(call);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_calls.push_back(std::move(call));
        }
        m_arrived.notify_all();
        return m_failing.load() ? DISP_E_EXCEPTION : S_OK;
    }

    // Called inside Invoke, before it returns (a client calling back, or a slow one).
    void OnCall(std::function<void(const SinkCall&)> f) { m_onCall = std::move(f); }
    void SetFailing(bool failing) { m_failing = failing; }

    // Waits (generously bounded) until n calls arrived.
    bool WaitForCalls(size_t n, int ms = 30000) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_arrived.wait_for(guard, std::chrono::milliseconds(ms),
                                  [&] { return m_calls.size() >= n; });
    }
    std::vector<SinkCall> Calls() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }
    size_t CallCount() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls.size();
    }
    int Lookups() const { return m_lookups.load(); }
    LCID LastLocale() const { return m_lastLocale.load(); }
    WORD LastFlags() const { return m_lastFlags.load(); }
    bool LastHadResult() const { return m_lastHadResult.load(); }

private:
    std::set<std::string> m_names;
    std::map<std::string, DISPID> m_ids;
    std::atomic<int>* m_destroyed;
    std::function<void(const SinkCall&)> m_onCall;
    std::atomic<bool> m_failing{false};
    std::atomic<int> m_lookups{0};
    std::atomic<LCID> m_lastLocale{0};
    std::atomic<WORD> m_lastFlags{0};
    std::atomic<bool> m_lastHadResult{false};
    std::mutex m_lock;  // guards m_calls
    std::condition_variable m_arrived;
    std::vector<SinkCall> m_calls;
};

// A channel whose device operations complete on worker threads of their own.
class OpChannel : public fwcore::TestChannel {
public:
    // Fills the results of a transaction on the worker thread.
    using Work = std::function<void(CTransaction&)>;

    OpChannel() = default;
    ~OpChannel() override {
        OpenGate();
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            workers.swap(m_workers);
        }
        for (std::thread& t : workers) t.join();
        CloseHandle(m_gate);
    }

    BOOL IsOperationSupported(LONG context) override { return m_supported.count(context) != 0; }
    HRESULT StartDeviceOperation(std::shared_ptr<CTransaction> t) override {
        if (m_refuseStart) return E_OUTOFMEMORY;
        std::lock_guard<std::mutex> guard(m_lock);
        m_last = t;
        m_workers.emplace_back([this, t] {
            t->BeginWork();
            m_working.fetch_add(1);
            // Held up until the test lets it go, or until the transaction is cancelled.
            HANDLE both[2] = {m_gate, t->m_hCancelEvent};
            WaitForMultipleObjects(2, both, FALSE, 60000);
            if (m_work) m_work(*t);
            t->EndWork(!t->IsCancelled());
            m_done.fetch_add(1);
        });
        return S_OK;
    }

    void Support(std::initializer_list<LONG> contexts) { m_supported.insert(contexts); }
    void SetWork(Work w) { m_work = std::move(w); }
    void SetProtocolKind(LONG kind) { m_nProtocolKind = kind; }
    void RefuseStart(bool refuse) { m_refuseStart = refuse; }
    void CloseGate() { ResetEvent(m_gate); }
    void OpenGate() { SetEvent(m_gate); }
    LONG Working() const { return m_working.load(); }
    LONG Done() const { return m_done.load(); }
    std::shared_ptr<CTransaction> Last() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_last;
    }

private:
    std::set<LONG> m_supported;
    Work m_work;
    std::atomic<bool> m_refuseStart{false};
    HANDLE m_gate = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    std::atomic<LONG> m_working{0};
    std::atomic<LONG> m_done{0};
    std::mutex m_lock;  // guards m_workers and m_last
    std::vector<std::thread> m_workers;
    std::shared_ptr<CTransaction> m_last;
};

inline LONG ArgLong(const SinkCall& c, size_t i) {
    return i < c.args.size() ? c.args[i].ToLong() : LONG(0x7FFFFFFF);
}
inline std::string ArgText(const SinkCall& c, size_t i) {
    return i < c.args.size() ? c.args[i].ToString() : std::string("<missing>");
}

// An owned BSTR from Windows-1252 text.
inline hv::Bstr B(const char* text) {
    return hv::Bstr(std::string_view(text));
}

}  // namespace opcdisp

#pragma GCC visibility pop
