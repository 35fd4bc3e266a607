// A late-bound client of linkhub's objects for the end-to-end tests: calls by name, values
// and arrays as a script passes them, and a client of an event interface.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "linkhub/server_table.h"
#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "servers/kvrapi/interfaces.h"
#include "testing/hartsim/sim_process.h"
#include "testing/root.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub::testclient {

using hv::Bstr;
using hv::ComPtr;
using hv::Variant;

// A client of one event interface: every event with its arguments in parameter order.
class Events final : public hv::com::Object<Events, IDispatch> {
public:
    struct Event {
        DISPID id = 0;
        std::vector<Variant> args;
    };
    explicit Events(IID iid) : iid_(iid) {}
    HRESULT QueryExtra(REFIID riid, void** ppv) {
        if (riid != iid_) return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override {
        Event e{id, {}};
        for (UINT i = params ? params->cArgs : 0; i > 0; --i)
            e.args.emplace_back(params->rgvarg[i - 1]);
        {
            std::lock_guard lock(mu_);
            events_.push_back(std::move(e));
        }
        cv_.notify_all();
        return S_OK;
    }
    // Every event so far, in arrival order.
    std::vector<Event> All() {
        std::lock_guard lock(mu_);
        return events_;
    }
    void Clear() {
        std::lock_guard lock(mu_);
        events_.clear();
    }
    template <class Pred>
    bool WaitFor(DISPID id, Pred pred) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::seconds(60), [&] {
            for (const Event& e : events_)
                if (e.id == id && pred(e)) return true;
            return false;
        });
    }

    // The first event of that id for which pred holds, taken out; false after 60 s.
    template <class Pred>
    bool Take(DISPID id, Pred pred, Event* out) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::seconds(60), [&] {
            for (auto it = events_.begin(); it != events_.end(); ++it) {
                if (it->id != id || !pred(*it)) continue;
                *out = std::move(*it);
                events_.erase(it);
                return true;
            }
            return false;
        });
    }
    size_t Count(DISPID id) {
        std::lock_guard lock(mu_);
        size_t n = 0;
        for (const Event& e : events_) n += e.id == id;
        return n;
    }

private:
    IID iid_;
    std::mutex mu_;  // guards events_
    std::condition_variable cv_;
    std::vector<Event> events_;
};

// An Events client advised on the source's connection point of the event interface.
inline ComPtr<Events> AdviseEvents(IUnknown* source, IID iid) {
    ComPtr<IConnectionPointContainer> cpc;
    ComPtr<IConnectionPoint> point;
    if (FAILED(source->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid())) ||
        FAILED(cpc->FindConnectionPoint(iid, point.Put())))
        return nullptr;
    ComPtr<Events> events = hv::com::MakeObject<Events>(iid);
    DWORD cookie = 0;
    if (FAILED(point->Advise(events->Unknown(), &cookie))) return nullptr;
    return events;
}

inline Variant Text(std::string_view s) {
    return Variant(s);
}

// Calls by name; the call must succeed.
inline Variant Call(IDispatch* d, const char* name, std::vector<Variant> args = {}) {
    Variant result;
    EXCEPINFO info{};
    const HRESULT hr = hv::com::InvokeByName(d, name, DISPATCH_METHOD, hv::com::AsVariants(args),
                                             result.Get(), &info);
    EXPECT_EQ(hr, S_OK) << name << " " << std::hex << info.scode;
    hv::com::ClearExcepInfo(&info);
    return result;
}
inline Variant Get(IDispatch* d, const char* name) {
    Variant v;
    EXPECT_EQ(hv::com::GetProperty(d, name, v.Get()), S_OK) << name;
    return v;
}
inline void Put(IDispatch* d, const char* name, Variant v) {
    EXPECT_EQ(hv::com::PutProperty(d, name, *v.Get()), S_OK) << name;
}
inline ComPtr<IDispatch> Object(const Variant& v) {
    ComPtr<IDispatch> d;
    if (v->vt == VT_DISPATCH && v->pdispVal) d = v->pdispVal;
    return d;
}
inline Variant Strings(std::vector<std::string> texts) {
    hv::SafeArray a(VT_BSTR, ULONG(texts.size()));
    for (LONG k = 0; k < LONG(texts.size()); ++k)
        a.PutAt({k}, Bstr(std::string_view(texts[size_t(k)])).Get());
    Variant v;
    v->vt = VT_ARRAY | VT_BSTR;
    v->parray = a.Detach();
    return v;
}
inline Variant Values(std::vector<Variant> values) {
    hv::SafeArray a(VT_VARIANT, ULONG(values.size()));
    for (LONG k = 0; k < LONG(values.size()); ++k)
        SafeArrayPutElement(a.Get(), &k, values[size_t(k)].Get());
    Variant v;
    v->vt = VT_ARRAY | VT_VARIANT;
    v->parray = a.Detach();
    return v;
}

// Element k (an index within the bounds) of a one-dimensional array as a number, whatever the
// array's element type; -99999 for an element that is no number.
inline LONG LongAt(SAFEARRAY* a, LONG k) {
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(a, &vt);
    if (vt == VT_I4 || vt == VT_UI4) {
        LONG v = 0;
        SafeArrayGetElement(a, &k, &v);
        return v;
    }
    if (vt == VT_I2 || vt == VT_UI2) {
        SHORT v = 0;
        SafeArrayGetElement(a, &k, &v);
        return vt == VT_UI2 ? LONG(WORD(v)) : LONG(v);
    }
    LONG lo = 0;
    SafeArrayGetLBound(a, 1, &lo);
    Variant v, n;
    hv::SafeArray::VariantAt(a, k - lo, &v);
    if (FAILED(VariantChangeType(n.Get(), v.Get(), 0, VT_I4))) return -99999;
    return n->lVal;
}
inline std::string Element(const Variant& array, LONG k) {
    Variant e, t;
    SafeArrayGetElement(array->parray, &k, e.Put());
    if (FAILED(VariantChangeType(t.Get(), e.Get(), 0, VT_BSTR))) return "?";
    return Bstr(t->bstrVal).ToString();
}

// A simulator program of the build tree's bin folder.
class SimProgram : public hv::hartsim::SimProcess {
public:
    SimProgram(const char* program, std::vector<std::string> args)
        : SimProcess((hv::testing::BuildDir() / "bin" / program).string(), std::move(args)) {}
};

// Sets the channel properties of the named server's channel under its claim and applies
// them; *applied (when given) gets what ApplyChanges reported.
inline void ConfigureChannel(std::u16string_view server,
                             std::vector<std::pair<const char*, Variant>> properties,
                             LONG* applied = nullptr) {
    ComPtr<IUnknown> unk = hv::linkhub::ServerTable::Instance().LookupServerChannel(server);
    ASSERT_TRUE(unk);
    ComPtr<IKVRChannelMgtDisp> channel;
    ASSERT_EQ(unk->QueryInterface(IID_IKVRChannelMgtDisp, channel.PutVoid()), S_OK);
    LONG error = 0;
    ASSERT_EQ(channel->LockChannel(&error), S_OK);
    for (auto& [name, value] : properties)
        EXPECT_EQ(
            channel->SetChannelProperty(Bstr(std::string_view(name)).Get(), *value.Get(), &error),
            S_OK)
            << name;
    LONG result = 0;
    EXPECT_EQ(channel->ApplyChanges(&result), S_OK);
    channel->UnlockChannel(&error);
    if (applied) *applied = result;
}

// Channel 1 of the HART server on the simulated transmitters' line, at the simulator's speed.
inline void PointHartChannelAt(const std::string& pty, LONG* applied = nullptr) {
    ConfigureChannel(u"HART",
                     {{"CommDevice", Variant(std::string_view(pty))},
                      {"Baudrate", Variant(LONG(hv::hartsim::kTestLineBaud))},
                      {"Version", Variant(LONG(7))},
                      {"Enabled", Variant(true)}},
                     applied);
}

}  // namespace hv::linkhub::testclient

#pragma GCC visibility pop
