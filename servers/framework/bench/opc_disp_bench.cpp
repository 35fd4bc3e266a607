// The cost of completions by method name: one delivery pass over n finished transactions to a
// sink in this process (name lookup cached, arguments built, Invoke), per completion.
#include <benchmark/benchmark.h>

#include <atomic>

#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "servers/framework/transaction.h"

namespace {

#pragma GCC visibility push(hidden)
class CountingSink final : public hv::com::Object<CountingSink, IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override {
        ids[0] = 1;
        return S_OK;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override {
        calls.fetch_add(params->cArgs ? 1 : 0, std::memory_order_relaxed);
        return S_OK;
    }
    std::atomic<long> calls{0};
};
#pragma GCC visibility pop

void BM_DeliverCompletions(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    auto sink = hv::com::MakeObject<CountingSink>();
    CCallbackList list;
    auto callback = std::make_shared<CCallback>();
    callback->Init(sink.Get(), nullptr, CTX_RestartDevice, 0);
    list.Add(callback);
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < n; ++i) {
            std::shared_ptr<CTransaction> t;
            DWORD connection = 0, id = 0;
            list.NewTransaction(CTX_RestartDevice, &t, &connection, &id);
            t->m_strDeviceId = "3.vrn";
            t->m_nStatus = 16;
            t->BeginWork();
            t->EndWork(true);
        }
        state.ResumeTiming();
        list.DeliverAll();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_DeliverCompletions)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
