// What the servers do per item and per completion: VARIANT conversions, late-bound calls by
// name, event delivery to several sinks.
#include <benchmark/benchmark.h>

#include "platform/com/connpoint.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"

namespace {

using hv::Variant;
using hv::com::DispatchCall;
using hv::com::Member;

constexpr IID IID_IBenchSink = {0x5B0C0001, 0x2222, 0x4333, {0x84, 0, 0, 0, 0, 0, 0, 1}};

struct IBenchSink : IDispatch {
    static const IID& iid() { return IID_IBenchSink; }

protected:
    ~IBenchSink() = default;
};

// A late-bound sink that reads just the argument at index 1, counted from zero in parameter order,
// and adds it to sum as a long. With the arguments used below, each call adds 1.
class Sink final : public hv::com::DispatchObject<Sink, IBenchSink> {
public:
    static std::span<const Member<Sink>> DispatchTable() {
        static const Member<Sink> table[] = {
            {"OnIsDeviceConnectedComplete", 1, DISPATCH_METHOD,
             [](Sink& self, DispatchCall& c) {
                 LONG v = 0;
                 if (HRESULT hr = c.GetLong(1, &v); FAILED(hr)) return hr;
                 self.sum += v;
                 return S_OK;
             }},
        };
        return table;
    }
    long long sum = 0;
};

// An event source with a single connection point. point is public so that the benchmark can advise
// and fire on it directly; points_ holds its address for the two container methods, which work on
// a list.
class Source final : public hv::com::Object<Source, IConnectionPointContainer> {
public:
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** e) override {
        return hv::com::EnumConnectionPointsOf(points_, e);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** cp) override {
        return hv::com::FindConnectionPointIn(points_, riid, cp);
    }
    hv::com::ConnectionPoint point{this, IID_IBenchSink};

private:
    hv::com::ConnectionPoint* points_[1] = {&point};
};

void BM_ChangeType_R8ToI4(benchmark::State& state) {
    Variant in(1234.5), out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(VariantChangeType(out.Get(), in.Get(), 0, VT_I4));
    }
}
BENCHMARK(BM_ChangeType_R8ToI4);

void BM_ChangeType_TextToR8(benchmark::State& state) {
    // Sign, group separator, fraction and exponent together make the parser deal with each of
    // them; the text stands for -123.45678.
    Variant in("-12,345.678E-2"), out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(VariantChangeType(out.Get(), in.Get(), 0, VT_R8));
    }
}
BENCHMARK(BM_ChangeType_TextToR8);

void BM_ChangeType_R8ToText(benchmark::State& state) {
    // The sum is the double 0.30000000000000004 rather than 0.3, so its digits do not end early.
    // out is reused, so each pass also replaces the string left by the one before.
    Variant in(0.1 + 0.2), out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(VariantChangeType(out.Get(), in.Get(), 0, VT_BSTR));
    }
}
BENCHMARK(BM_ChangeType_R8ToText);

void BM_CallMethodByName(benchmark::State& state) {
    hv::ComPtr<Sink> sink = hv::com::MakeObject<Sink>();
    Variant args[3] = {Variant("dev1"), Variant(LONG(1)), Variant(LONG(0))};
    for (auto _ : state) {
        benchmark::DoNotOptimize(hv::com::CallMethod(sink.Get(), "OnIsDeviceConnectedComplete",
                                                     hv::com::AsVariants(args)));
    }
}
BENCHMARK(BM_CallMethodByName);

void BM_FireByName(benchmark::State& state) {
    hv::ComPtr<Source> source = hv::com::MakeObject<Source>();
    std::vector<hv::ComPtr<Sink>> sinks;
    // The sinks are made and advised before the timed loop, so only delivery is measured. The
    // vector holds a reference to each sink; the cookies are dropped because nothing is unadvised
    // here.
    for (int i = 0; i < state.range(0); ++i) {
        sinks.push_back(hv::com::MakeObject<Sink>());
        DWORD cookie = 0;
        source->point.Advise(sinks.back()->Unknown(), &cookie);
    }
    Variant args[3] = {Variant("dev1"), Variant(LONG(1)), Variant(LONG(0))};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            source->point.FireByName("OnIsDeviceConnectedComplete", hv::com::AsVariants(args)));
    }
}
// One sink gives the cost of a single delivery, eight shows how it grows with the list.
BENCHMARK(BM_FireByName)->Arg(1)->Arg(8);

}  // namespace

BENCHMARK_MAIN();
