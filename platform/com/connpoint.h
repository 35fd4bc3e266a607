// Connection points: an object's outgoing interfaces. A ConnectionPoint lives inside the
// object that offers it (its container) and shares the container's reference count, so the
// two have no reference cycle.
//
// Cookies are 32-bit ids: the sink's position in the point's list, counted from 1; Unadvise
// frees the position and the next Advise takes the lowest free one.
//
// Events are delivered outside the point's lock: the sinks are copied under the lock, the lock
// is released, then each sink is called. A sink may therefore Advise or Unadvise from inside
// the call, and a slow sink holds no one else up.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/enumerator.h"

#pragma GCC visibility push(hidden)

namespace hv::com {

class ConnectionPoint final : public IConnectionPoint {
public:
    // The container is not AddRef'd: the point is part of it.
    ConnectionPoint(IConnectionPointContainer* container, const IID& iid)
        : container_(container), iid_(iid) {}
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;
    ~ConnectionPoint() = default;

    const IID& Iid() const { return iid_; }

    // Called after every Unadvise and UnadviseAll, outside the lock, so that a container that
    // keeps copies of the sinks from call to call lets go of them. Set before the point is
    // handed out.
    void SetUnadviseWatcher(void (*watcher)(void* context), void* context) {
        watcher_ = watcher;
        watcherContext_ = context;
    }
    // Rises with every change of the sinks (seq_cst, in the lock): a copy taken at one value is
    // the point's set of sinks for as long as the value stays.
    std::uint64_t Generation() const { return generation_.load(); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return container_->AddRef(); }
    ULONG Release() override { return container_->Release(); }

    HRESULT GetConnectionInterface(IID* pIID) override {
        if (!pIID) return E_POINTER;
        *pIID = iid_;
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override {
        if (!ppCPC) return E_POINTER;
        *ppCPC = container_;
        container_->AddRef();
        return S_OK;
    }
    // Asks the sink for the point's interface (CONNECT_E_CANNOTCONNECT when it lacks it).
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
        if (cookie) *cookie = 0;
        if (!sink || !cookie) return E_POINTER;
        ComPtr<IUnknown> typed;
        if (FAILED(sink->QueryInterface(iid_, typed.PutVoid())) || !typed)
            return CONNECT_E_CANNOTCONNECT;
        // The dispatch view is looked up once here, not for every event.
        ComPtr<IDispatch> disp;
        if (iid_ == IID_IDispatch)
            disp = static_cast<IDispatch*>(typed.Get());
        else
            sink->QueryInterface(IID_IDispatch, disp.PutVoid());
        std::lock_guard lock(mu_);
        size_t i = 0;
        while (i < slots_.size() && slots_[i].sink) ++i;
        if (i >= kMaxConnections) return CONNECT_E_ADVISELIMIT;
        if (i == slots_.size()) slots_.emplace_back();
        slots_[i].sink = std::move(typed);
        slots_[i].disp = std::move(disp);
        *cookie = static_cast<DWORD>(i + 1);
        ++generation_;
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) override {
        Slot gone;  // released after the lock
        {
            std::lock_guard lock(mu_);
            if (cookie == 0 || cookie > slots_.size() || !slots_[cookie - 1].sink)
                return CONNECT_E_NOCONNECTION;
            gone = std::move(slots_[cookie - 1]);
            while (!slots_.empty() && !slots_.back().sink) slots_.pop_back();
            ++generation_;
        }
        if (watcher_) watcher_(watcherContext_);
        return S_OK;
    }
    HRESULT EnumConnections(IEnumConnections** ppEnum) override {
        if (!ppEnum) return E_POINTER;
        EnumConnections::Items items;
        {
            std::lock_guard lock(mu_);
            for (size_t i = 0; i < slots_.size(); ++i)
                if (slots_[i].sink) items.push_back({slots_[i].sink, static_cast<DWORD>(i + 1)});
        }
        return EnumConnections::Create(std::move(items), ppEnum);
    }

    // The advised sinks (as the point's interface), copied under the lock.
    std::vector<ComPtr<IUnknown>> Sinks() const {
        std::vector<ComPtr<IUnknown>> out;
        SinksInto(out);
        return out;
    }
    // The same into out, whose room a caller that fires often keeps from call to call; the
    // generation they are of.
    std::uint64_t SinksInto(std::vector<ComPtr<IUnknown>>& out) const {
        out.clear();
        std::lock_guard lock(mu_);
        for (const Slot& s : slots_)
            if (s.sink) out.push_back(s.sink);
        return generation_.load(std::memory_order_relaxed);
    }
    bool HasSinks() const {
        std::lock_guard lock(mu_);
        return !slots_.empty();
    }

    // Calls f(I*) for every sink, outside the lock. I is the point's interface.
    template <class I, class F>
    void ForEach(F&& f) const {
        for (const ComPtr<IUnknown>& s : Sinks()) f(static_cast<I*>(s.Get()));
    }

    // Late-bound delivery: calls the method of that name (GetIDsOfNames + Invoke) on every
    // sink that has a dispatch interface, args in parameter-list order. Returns the number of
    // sinks that answered with success.
    size_t FireByName(std::string_view method, std::span<VARIANT> args) const {
        std::vector<ComPtr<IDispatch>> sinks;
        {
            std::lock_guard lock(mu_);
            for (const Slot& s : slots_)
                if (s.disp) sinks.push_back(s.disp);
        }
        size_t ok = 0;
        for (const ComPtr<IDispatch>& d : sinks)
            if (SUCCEEDED(InvokeByName(d.Get(), method, DISPATCH_METHOD, args))) ++ok;
        return ok;
    }

    // Drops every connection (the container is going away or shutting its clients out).
    void UnadviseAll() {
        {
            std::vector<Slot> gone;
            std::lock_guard lock(mu_);
            gone.swap(slots_);
            ++generation_;
        }
        if (watcher_) watcher_(watcherContext_);
    }

    // More connections than this on one point are refused (CONNECT_E_ADVISELIMIT).
    static constexpr size_t kMaxConnections = 65536;

private:
    struct Slot {
        ComPtr<IUnknown> sink;  // the sink as the point's interface
        ComPtr<IDispatch> disp;
    };

    IConnectionPointContainer* const container_;
    const IID iid_;
    mutable std::mutex mu_;  // guards slots_; generation_ changes under it
    std::vector<Slot> slots_;
    std::atomic<std::uint64_t> generation_{0};
    void (*watcher_)(void*) = nullptr;
    void* watcherContext_ = nullptr;
};

// The two IConnectionPointContainer answers over an object's points.
inline HRESULT FindConnectionPointIn(std::span<ConnectionPoint* const> points, REFIID riid,
                                     IConnectionPoint** ppCP) {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    for (ConnectionPoint* p : points) {
        if (p->Iid() == riid) {
            p->AddRef();
            *ppCP = p;
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}
inline HRESULT EnumConnectionPointsOf(std::span<ConnectionPoint* const> points,
                                      IEnumConnectionPoints** ppEnum) {
    if (!ppEnum) return E_POINTER;
    EnumConnectionPoints::Items items;
    for (ConnectionPoint* p : points) items.emplace_back(p);
    return EnumConnectionPoints::Create(std::move(items), ppEnum);
}

}  // namespace hv::com

#pragma GCC visibility pop
