// The HART protocol layer's hot paths: how many telegrams a poll cycle needs for N items
// across the cyclic commands, against the fewest that could carry them, and the CPU of one
// transaction's framing and decoding.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "platform/com/comptr.h"
#include "servers/common/driver_interface.h"
#include "servers/framework/items.h"
#include "servers/loopgate/cmd196.h"
#include "servers/loopgate/hart_merge.h"
#include "servers/loopgate/hart_query.h"

namespace {

constexpr WORD kTypeIndex = 1;
constexpr LONG kQueryLength = 30;

const CHartQueryEnv& Env() {
    static const CHartQueryEnv env = [] {
        CHartQueryEnv e;
        e.deviceTypeKnown = [](WORD) { return true; };
        return e;
    }();
    return env;
}

CDevDef* MakeItem(LONG kind, LONG number, LONG sub, VARTYPE vt) {
    DataSourceDef def{};
    def.protocol = kProtocolHart;
    def.number = number;
    def.subNumber = sub;
    def.sourceClass = kind == kSourceDb ? kSourceClassSlow : kSourceClassFast;
    def.kind = kind;
    def.updatePeriod = 1000;
    def.vt = vt;
    def.access = kAccessRead;
    def.dataType = vt == VT_R4 ? 14 : vt == VT_UI4 ? 8 : 1;
    auto* d = new CDevDef();
    d->Init(u"5.vrn.x", 1, nullptr, kTypeIndex, 5, &def);
    d->AddRef();
    return d;
}

// N items spread over the cyclic kinds: registers of a 300-register map (some 4 bytes wide),
// command 3, 9 and 33 variables with their units, and command 48 bytes.
std::vector<CDevDef*> MakeItems(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<CDevDef*> items;
    for (int i = 0; i < n; ++i) {
        switch (i % 8) {
            case 0:
            case 1:
            case 2:
                items.push_back(
                    MakeItem(kSourceInp, LONG(rng() % 300), 0, i % 3 ? VT_UI2 : VT_UI4));
                break;
            case 3:
                items.push_back(MakeItem(kSourceDb, LONG(rng() % 100), 0, VT_UI2));
                break;
            case 4:
                items.push_back(
                    MakeItem(kSourceCmd3, LONG(1 + rng() % 4), 2 + LONG(rng() % 2), VT_R4));
                break;
            case 5:
                items.push_back(
                    MakeItem(kSourceCmd9, LONG(rng() % 16), 2 + LONG(rng() % 2), VT_R4));
                break;
            case 6:
                items.push_back(MakeItem(kSourceCmd33, LONG(rng() % 8), 2, VT_R4));
                break;
            default:
                items.push_back(MakeItem(kSourceCmd48, LONG(rng() % 9), 0, VT_UI4));
                break;
        }
    }
    return items;
}

// Offers each item to the queries of its kind and makes a new query only when none takes it,
// as the channel's item queue does.
std::vector<std::unique_ptr<CHartQuery>> Merge(const std::vector<CDevDef*>& items) {
    std::vector<std::unique_ptr<CHartQuery>> queries;
    DWORD handle = 0;
    for (CDevDef* item : items) {
        const LONG kind = item->GetItemDef().GetRegisterKind();
        ++handle;
        bool taken = false;
        for (auto& q : queries) {
            switch (kind) {
                case kHartKindInput:
                case kHartKindHolding:
                    taken = q->MatchRegisterRead(item, handle, kQueryLength);
                    break;
                case kHartKindCmd3:
                    taken = q->MatchCmd3(item, handle);
                    break;
                case kHartKindCmd9:
                    taken = q->MatchCmd9(item, handle);
                    break;
                case kHartKindCmd33:
                    taken = q->MatchCmd33(item, handle);
                    break;
                default:
                    taken = q->MatchCmd48(item, handle);
                    break;
            }
            if (taken) break;
        }
        if (taken) continue;
        auto q = std::make_unique<CHartQuery>(7, &Env());
        switch (kind) {
            case kHartKindInput:
            case kHartKindHolding:
                q->CreateRegisterRead(item, handle, 1, 38, 81, FALSE, 5);
                break;
            case kHartKindCmd3:
                q->CreateCmd3(item, handle, 1, 38, 81, 5);
                break;
            case kHartKindCmd9:
                q->CreateCmd9(item, handle, 1, 38, 81, 5);
                break;
            case kHartKindCmd33:
                q->CreateCmd33(item, handle, 1, 38, 81, 5);
                break;
            default:
                q->CreateCmd48(item, handle, 1, 38, 81, 5);
                break;
        }
        queries.push_back(std::move(q));
    }
    return queries;
}

// The fewest telegrams that carry the items: an interval cover of each register kind with
// reads of at most QueryLength registers, one command 3, command 9 and 33 by their slots, and
// one command 48.
int Fewest(const std::vector<CDevDef*>& items) {
    std::set<LONG> regs[3];
    std::set<LONG> v9, v33;
    bool cmd3 = false, cmd48 = false;
    for (CDevDef* item : items) {
        const LONG kind = item->GetItemDef().GetRegisterKind();
        const LONG r = item->GetAddressValue();
        if (kind == kHartKindInput || kind == kHartKindHolding) {
            for (LONG k = 0; k < std::max<LONG>(1, HartItemRegisters(item)); ++k)
                regs[kind].insert(r + k);
        } else if (kind == kHartKindCmd3) {
            cmd3 = true;
        } else if (kind == kHartKindCmd9) {
            v9.insert(r);
        } else if (kind == kHartKindCmd33) {
            v33.insert(r);
        } else {
            cmd48 = true;
        }
    }
    int count =
        (cmd3 ? 1 : 0) + (cmd48 ? 1 : 0) + int((v9.size() + 7) / 8) + int((v33.size() + 3) / 4);
    for (const std::set<LONG>& s : regs) {
        LONG end = -1;
        for (LONG r : s) {
            if (r > end) {
                ++count;
                end = r + kQueryLength - 1;
            }
        }
    }
    return count;
}

void BM_TelegramsPerPollCycle(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<CDevDef*> items = MakeItems(n, 7);
    size_t telegrams = 0;
    for (auto _ : state) {
        auto queries = Merge(items);
        telegrams = queries.size();
        benchmark::DoNotOptimize(queries.data());
    }
    const int fewest = Fewest(items);
    state.counters["telegrams"] = double(telegrams);
    state.counters["fewest"] = double(fewest);
    state.counters["ratio"] = fewest ? double(telegrams) / fewest : 0.0;
    for (CDevDef* item : items) item->Release();
}
BENCHMARK(BM_TelegramsPerPollCycle)->Arg(8)->Arg(64)->Arg(256)->Arg(1024);

// Answer of a read of 30 registers to the request frame.
std::vector<BYTE> ReadAnswer(const BYTE* request, int registers) {
    std::vector<BYTE> a = {0x86};
    for (int i = 1; i < 6; ++i) a.push_back(request[i]);
    a.push_back(200);
    a.push_back(static_cast<BYTE>(6 + 2 * registers));
    a.push_back(0);
    a.push_back(0);
    a.push_back(request[8]);
    a.push_back(request[9]);
    a.push_back(0);
    a.push_back(static_cast<BYTE>(registers));
    for (int r = 0; r < registers; ++r) {
        a.push_back(static_cast<BYTE>(r));
        a.push_back(static_cast<BYTE>(r * 3));
    }
    BYTE x = 0;
    for (BYTE b : a) x ^= b;
    a.push_back(x);
    return a;
}

void BM_RegisterReadTransaction(benchmark::State& state) {
    std::vector<CDevDef*> items;
    for (LONG r = 0; r < 30; ++r) items.push_back(MakeItem(kSourceInp, 100 + r, 0, VT_UI2));
    auto queries = Merge(items);
    CHartQuery& q = *queries.front();
    q.BuildRequest();
    const std::vector<BYTE> answer = ReadAnswer(q.Frame(), 30);
    for (auto _ : state) {
        q.SetPrimaryMaster(TRUE);
        q.SetQueryChanged();
        q.BuildRequest();
        benchmark::DoNotOptimize(q.GetRequestData());
        std::copy(answer.begin(), answer.end(), q.GetResponseData());
        q.SetResult(0, static_cast<DWORD>(answer.size()), 0);
        WORD quality = 0;
        BOOL retry = TRUE;
        benchmark::DoNotOptimize(q.DecodePolled(&quality, 0, &retry));
    }
    state.SetItemsProcessed(state.iterations());
    queries.clear();
    for (CDevDef* item : items) item->Release();
}
BENCHMARK(BM_RegisterReadTransaction);

void BM_Cmd196PackUnpack(benchmark::State& state) {
    VARIANT in;
    VariantInit(&in);
    std::vector<VARIANT> values(5);
    const DWORD numbers[] = {1, 102, 13, 0, 5};
    for (size_t i = 0; i < values.size(); ++i) {
        values[i].vt = VT_UI4;
        values[i].ulVal = numbers[i];
    }
    SAFEARRAY* sa = hv::SafeArray::Vector(VT_VARIANT, values).Detach();
    in.vt = VT_ARRAY | VT_VARIANT;
    in.parray = sa;
    BYTE response[] = {13, 0, 0, 1, 102, 13, 9, 0, 0, 5, 0, 1, 2, 3, 4, 5};
    for (auto _ : state) {
        BYTE request[128];
        HartCmd196Cmd197::CHartCmdCodec codec;
        codec.Reset();
        benchmark::DoNotOptimize(codec.Run(0, request, sizeof request, &in, nullptr, nullptr));
        VARIANT v, n, d;
        VariantInit(&v);
        VariantInit(&n);
        VariantInit(&d);
        codec.Reset();
        benchmark::DoNotOptimize(codec.Run(1, response, sizeof response, &v, &n, &d));
        VariantClear(&v);
        VariantClear(&n);
        VariantClear(&d);
    }
    VariantClear(&in);
}
BENCHMARK(BM_Cmd196PackUnpack);

}  // namespace

BENCHMARK_MAIN();
