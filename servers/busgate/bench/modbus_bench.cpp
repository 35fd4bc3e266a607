// The Modbus query's hot paths: how many telegrams one poll cycle needs for N items against the
// fewest that could carry them, and the CPU of building and evaluating one read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "servers/busgate/tests/modbus_fixtures.h"

using namespace modbus_test;

namespace {

// N items of one device: input and holding registers of a 1000-register map, some 32-bit wide,
// and discrete inputs, offered to the queries as the channel does (list order, first taker).
struct Cycle {
    std::vector<Item> items;
    std::vector<CModbusQuery*> queries;
    ~Cycle() {
        for (CModbusQuery* q : queries) delete q;
    }
};

void Build(Cycle& c, const CModbusQueryEnv& env, int n, unsigned seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < n; ++i) {
        const LONG reg = LONG(rng() % 1000);
        switch (i % 4) {
            case 0:
                c.items.push_back(Discrete(reg));
                break;
            case 1:
                c.items.push_back(Holding(reg, i % 8 == 1 ? VT_R4 : VT_UI2, i % 8 == 1 ? 14 : 1));
                break;
            default:
                c.items.push_back(Input(reg, i % 3 ? VT_UI2 : VT_UI4, i % 3 ? 1 : 8));
                break;
        }
        CDevDef* item = c.items.back();
        const bool bit = i % 4 == 0;
        bool taken = false;
        for (CModbusQuery* q : c.queries) {
            const LONG fc = q->GetFunctionCode();
            taken = (fc == 3 || fc == 4) ? q->MergeRegisterItem(item, 0) : q->MergeBitItem(item, 0);
            if (taken) break;
        }
        if (!taken) {
            auto* q = new CModbusQuery(&env);
            if (bit ? q->InitBitRead(item) : q->InitRegisterRead(item))
                c.queries.push_back(q);
            else
                delete q;
        }
    }
}

// The fewest telegrams: per function, the registers the items cover, cut into requests of
// at most the driver maximum, each starting at the first covered register not yet read.
size_t Fewest(const Cycle& c) {
    size_t total = 0;
    for (LONG fc : {2, 3, 4}) {
        std::set<LONG> covered;
        for (const Item& it : c.items) {
            const LONG kind = it->GetItemDef().GetRegisterKind();
            const LONG f = kind == 3 ? 2 : kind == 2 ? 3 : 4;
            if (f != fc) continue;
            const LONG n = fc == 2 ? 1 : CModbusQuery::RegisterSpan(it);
            for (LONG r = it->GetRegisterNumber(); r < it->GetRegisterNumber() + n; ++r)
                covered.insert(r);
        }
        const LONG max = fc == 2 ? 2000 : 125;
        LONG end = -1;
        for (LONG r : covered)
            if (r > end) {
                ++total;
                end = r + max - 1;
            }
    }
    return total;
}

void BM_TelegramsPerCycle(benchmark::State& state) {
    FakeDriverEnv drv;
    const int n = int(state.range(0));
    size_t telegrams = 0, fewest = 0;
    for (auto _ : state) {
        Cycle c;
        Build(c, drv.env, n, 42);
        telegrams = c.queries.size();
        fewest = Fewest(c);
        benchmark::DoNotOptimize(telegrams);
    }
    state.counters["telegrams"] = double(telegrams);
    state.counters["fewest"] = double(fewest);
    state.counters["ratio"] = fewest ? double(telegrams) / double(fewest) : 0.0;
}
BENCHMARK(BM_TelegramsPerCycle)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// One pass of a 125-register read: the request built (CRC after a change) and the reply
// checked, its CRC verified and every item decoded.
void BM_BuildAndEvaluateRead(benchmark::State& state) {
    FakeDriverEnv drv;
    std::vector<Item> items;
    CModbusQuery q(&drv.env);
    for (LONG r = 0; r < 125; r += 2) {
        items.push_back(Input(r, VT_R4, 14));
        if (r == 0)
            q.InitRegisterRead(items.back());
        else
            q.MergeRegisterItem(items.back(), 0);
    }
    Bytes data(250);
    for (size_t i = 0; i < data.size(); ++i) data[i] = BYTE(i * 7);
    const Bytes reply = ReadReply(BYTE(kAddress), 4, data);
    for (auto _ : state) {
        q.SetQueryChanged();
        q.BuildRequest();
        std::memcpy(q.GetResponseData(), reply.data(), reply.size());
        q.SetResult(0, DWORD(reply.size()), 0);
        WORD quality = 0;
        benchmark::DoNotOptimize(q.EvaluateRegisters(0, nullptr, &quality));
    }
    state.SetItemsProcessed(state.iterations() * LONG(items.size()));
}
BENCHMARK(BM_BuildAndEvaluateRead);

}  // namespace

BENCHMARK_MAIN();
