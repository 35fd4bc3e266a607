// One poll pass over 32 channels: every due query of every channel is taken from its list,
// its answer decoded into the item value records, committed into the items under the channel
// lock and logged (statistics; the file log is off, as by default).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/codepage.h"
#include "servers/framework/app.h"
#include "servers/framework/channel.h"
#include "servers/framework/items.h"
#include "servers/framework/query.h"

namespace {

constexpr int kChannels = 32;
constexpr int kItemsPerQuery = 32;

class BenchQuery : public CProtocolQuery {
public:
    BOOL BuildRequest() override {
        m_dwRequestLength = 8;
        m_bChanged = FALSE;
        return TRUE;
    }
    LONG GetFunctionCode() override { return 3; }

    // Stands in for a protocol decoder: a new value for every item of the answer.
    void Decode(LONG pass) {
        for (auto& [slot, item] : m_items) {
            CItemValue& rec = item->GetValueRecord();
            rec.wQuality = OPC_QUALITY_GOOD;
            rec.vValue.fltVal = float(slot + pass);
        }
        SetTransferResult(0, m_dwRequestLength, GetTickCount());
        SetResult(0, 4 * DWORD(m_items.size()) + 3, GetTickCount());
    }
};

class BenchChannel : public CChannel {
public:
    BenchChannel() : CChannel(TRUE) { m_bStarted = TRUE; }
    ~BenchChannel() override {
        for (CDevDef* item : m_items) item->Release();
    }

    void Fill(int items) {
        BenchQuery* q = nullptr;
        for (int i = 0; i < items; ++i) {
            if (i % kItemsPerQuery == 0) {
                q = new BenchQuery;
                q->SetPollInterval(0);
                m_queries.AddToFreeSlot(q);
            }
            auto* item = new CDevDef;
            DataSourceDef d{};
            d.number = i;
            d.sourceClass = 2;
            d.access = 1;
            d.vt = VT_R4;
            const std::string text = "1.1.vrn.r" + std::to_string(i);
            item->Init(hv::ToUtf16(text).c_str(), 0, this, 0, 1, &d);
            DWORD handle = 0;
            RegisterItem(text.c_str(), handle, item);
            q->AddItem(0, WORD(i), item);
            item->AddRef();
            m_items.push_back(item);
        }
    }

    // Returns the items it updated.
    LONG Pass(LONG pass) {
        LONG n = 0;
        while (CProtocolQuery* q = m_queries.GetNextQuery(FALSE, 0)) {
            auto* bq = static_cast<BenchQuery*>(q);
            bq->Decode(pass);
            SetQueryItemsValue(bq, nullptr);
            LogQuery(bq);
            n += LONG(bq->GetItemCount());
            q->Unlock();
        }
        return n;
    }

private:
    std::vector<CDevDef*> m_items;
};

class BenchApp : public CProtocolMasterApp {
public:
    CChannel* CreateChannel() override { return new BenchChannel; }
    CChannel* GetChannelByName(const WCHAR*, LONG*, BOOL) override { return nullptr; }
};

void BM_PollPass32Channels(benchmark::State& state) {
    // A root of its own, so that nothing reaches a user's files.
    const auto root = std::filesystem::temp_directory_path() / "hv-poll-bench";
    std::filesystem::create_directories(root);
    ::setenv("HOLVISTA_ROOT", root.c_str(), 0);

    BenchApp app;
    std::vector<BenchChannel*> channels;
    for (int i = 0; i < kChannels; ++i) {
        auto* ch = new BenchChannel;
        app.GetChannels().SetAt(i, ch);
        ch->Fill(int(state.range(0)));
        channels.push_back(ch);
    }
    LONG pass = 0;
    LONG items = 0;
    for (auto _ : state) {
        ++pass;
        items = 0;
        for (BenchChannel* ch : channels) items += ch->Pass(pass);
        benchmark::DoNotOptimize(items);
    }
    state.counters["items_per_pass"] = double(items);
    // CPU time per item: the inverse rate over all items of all passes.
    state.counters["time_per_item"] =
        benchmark::Counter(double(items) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PollPass32Channels)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
