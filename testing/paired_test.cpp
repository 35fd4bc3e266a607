// The steady-state pairing that the benchmarks time with: a gang of threads runs every
// thread's units in each burst, and a unit that fails ends the burst and the pairing at once
// instead of leaving the others waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "testing/paired.h"

namespace {

using namespace std::chrono_literals;
using hv::testing::SteadyClock;

// A burst counts the units that ended by its time point over its length: each thread's last
// unit, which ends past it, and the wait for that unit count for neither.
TEST(Paired, AGangRunsEveryThreadInEachBurstAndCountsTheUnitsEndedWithinIt) {
    constexpr int kThreads = 6;
    std::atomic<int> ran[kThreads] = {};
    hv::testing::Gang gang(kThreads, [&](int t) {
        std::this_thread::sleep_for(1ms);
        ++ran[t];
        return true;
    });
    for (int burst = 0; burst < 3; ++burst) {
        for (auto& r : ran) r = 0;
        const auto before = SteadyClock::now();
        const hv::testing::BurstRun run = gang(before + 30ms);
        double total = 0;
        for (auto& r : ran) {
            EXPECT_GE(r.load(), 1);
            total += r.load();
        }
        EXPECT_EQ(run.units, total - kThreads);
        EXPECT_GT(run.seconds, 0);
        EXPECT_LE(run.seconds, std::chrono::duration<double>(30ms).count());
    }
}

TEST(Paired, AFailingUnitFailsItsBurstAndThePairing) {
    std::atomic<bool> fail{true};
    hv::testing::Gang gang(4, [&](int t) { return !(fail && t == 2); });
    EXPECT_LE(gang(SteadyClock::now() + 20ms).units, 0);
    fail = false;
    EXPECT_GT(gang(SteadyClock::now() + 20ms).units, 0);  // the gang still serves

    const auto good = hv::testing::Repeat([] { return true; });
    const hv::testing::BurstPlan plan{.warmUp = 5ms, .burst = 5ms, .rounds = 5};
    EXPECT_FALSE(hv::testing::PairBursts(plan, good, good).failed);
    EXPECT_EQ(hv::testing::PairBursts(plan, good, good).ratios.size(), 5u);
    EXPECT_TRUE(
        hv::testing::PairBursts(plan, good, hv::testing::Repeat([] { return false; })).failed);
    EXPECT_TRUE(
        hv::testing::PairBursts(plan, hv::testing::RepeatTimed([] { return -1.0; }), good).failed);
}

}  // namespace
