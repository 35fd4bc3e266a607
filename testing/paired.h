// Two sides of a comparison measured in turns, so that a loaded machine slows both alike:
// each round runs side A and side B once (the order swapped every round) and keeps the ratio
// of their times; PairBursts does so in the steady state. The summary line
// "paired <name> <min> <median> <max> <rounds>" is what scripts/bench.sh collects.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace hv::testing {

struct PairedRatio {
    double min = 0, median = 0, max = 0;
    std::vector<double> ratios;  // A / B per round, in round order
    bool failed = false;         // a side answered a negative time
};

// The seconds one run of a side took; a side that failed answers a negative number.
using PairedSide = std::function<double()>;

// Seconds taken by body(), for a side that has no time of its own to give; -1 when it failed.
inline double SecondsOf(const std::function<bool()>& body) {
    const auto start = std::chrono::steady_clock::now();
    if (!body()) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The summary of ratios a benchmark took round by round itself (a side that is computed
// from the other's round, such as a line's time from its telegrams).
inline PairedRatio Summarize(std::vector<double> ratios) {
    PairedRatio out;
    out.ratios = std::move(ratios);
    if (out.ratios.empty()) return out;
    std::vector<double> sorted = out.ratios;
    std::sort(sorted.begin(), sorted.end());
    out.min = sorted.front();
    out.max = sorted.back();
    const size_t n = sorted.size();
    out.median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    return out;
}

inline PairedRatio Pair(int rounds, const PairedSide& a, const PairedSide& b) {
    PairedRatio out;
    for (int k = 0; k < rounds; ++k) {
        double ta = 0, tb = 0;
        if (k % 2 == 0) {
            ta = a();
            tb = b();
        } else {
            tb = b();
            ta = a();
        }
        if (ta < 0 || tb <= 0) {
            out.failed = true;
            return out;
        }
        out.ratios.push_back(ta / tb);
    }
    return Summarize(std::move(out.ratios));
}

// ---- the steady state ----
// A side that runs for a fixed length of time rather than a fixed count: each side first runs
// one warm-up burst (caches, lazily opened connections and started threads settle), then the
// two take turns in bursts of equal length and each round keeps the ratio of their times per
// unit of work. A count-based side would time its start and its tail with it.
using SteadyClock = std::chrono::steady_clock;

struct BurstPlan {
    std::chrono::milliseconds warmUp{400};
    std::chrono::milliseconds burst{400};
    int rounds = 7;
};

// What one burst did: units of work and the seconds they took; units <= 0 means it failed.
struct BurstRun {
    double units = 0;
    double seconds = 0;
};

// Runs units of work until the time point passes (at least one unit).
using BurstSide = std::function<BurstRun(SteadyClock::time_point until)>;

// One thread repeating unit() (false: it failed).
inline BurstSide Repeat(std::function<bool()> unit) {
    return [unit = std::move(unit)](SteadyClock::time_point until) {
        const auto start = SteadyClock::now();
        BurstRun run;
        do {
            if (!unit()) return BurstRun{};
            run.units += 1;
        } while (SteadyClock::now() < until);
        run.seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
        return run;
    };
}

// One thread repeating a unit that times itself (a start that must wait untimed for the
// server before it to end): the seconds are the sum of the units' own; negative: it failed.
inline BurstSide RepeatTimed(std::function<double()> unit) {
    return [unit = std::move(unit)](SteadyClock::time_point until) {
        BurstRun run;
        do {
            const double s = unit();
            if (s < 0) return BurstRun{};
            run.units += 1;
            run.seconds += s;
        } while (SteadyClock::now() < until);
        return run;
    };
}

// Threads that stay for every burst of a side, so that a burst times their calls and neither
// their creation nor the wait for the slowest one's last call. unit(t) is thread t's unit.
// The threads are let go at once (one wake of all, no lock to pass from one to the next) and
// a burst counts the units that ended by its time point over its fixed length: a stagger at
// the start, or a last unit that runs past the end, costs neither side's timed burst.
class Gang {
public:
    Gang(int threads, std::function<bool(int)> unit) : unit_(std::move(unit)) {
        for (int t = 0; t < threads; ++t) pool_.emplace_back([this, t] { Work(t); });
    }
    ~Gang() {
        quit_.store(true, std::memory_order_relaxed);
        burst_.fetch_add(1, std::memory_order_release);
        burst_.notify_all();
        for (auto& th : pool_) th.join();
    }
    Gang(const Gang&) = delete;
    Gang& operator=(const Gang&) = delete;

    BurstRun operator()(SteadyClock::time_point until) {
        units_.store(0, std::memory_order_relaxed);
        failed_.store(false, std::memory_order_relaxed);
        busy_.store(int(pool_.size()), std::memory_order_relaxed);
        until_ = until;
        const auto start = SteadyClock::now();
        burst_.fetch_add(1, std::memory_order_release);  // publishes the fields above
        burst_.notify_all();
        for (int busy; (busy = busy_.load(std::memory_order_acquire)) != 0;)
            busy_.wait(busy, std::memory_order_acquire);
        BurstRun run;
        if (failed_.load(std::memory_order_relaxed)) return run;
        run.units = double(units_.load(std::memory_order_relaxed));
        run.seconds = std::chrono::duration<double>(until - start).count();
        return run;
    }

private:
    void Work(int t) {
        unsigned seen = 0;
        for (;;) {
            burst_.wait(seen, std::memory_order_acquire);
            seen = burst_.load(std::memory_order_acquire);
            if (quit_.load(std::memory_order_relaxed)) return;
            const auto until = until_;
            long long units = 0;
            bool good = true;
            for (;;) {
                good = unit_(t);
                if (!good || SteadyClock::now() >= until) break;
                ++units;  // ended within the burst
            }
            units_.fetch_add(units, std::memory_order_relaxed);
            if (!good) failed_.store(true, std::memory_order_relaxed);
            if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) busy_.notify_one();
        }
    }

    const std::function<bool(int)> unit_;
    // Written by the caller before burst_ moves, read by the threads after they see it move.
    SteadyClock::time_point until_;
    std::atomic<unsigned> burst_{0};  // a futex's size: waited on directly
    std::atomic<bool> quit_{false}, failed_{false};
    std::atomic<int> busy_{0};
    std::atomic<long long> units_{0};
    std::vector<std::thread> pool_;
};

// The ratio of A's time per unit over B's, round by round, after each side's warm-up.
inline PairedRatio PairBursts(const BurstPlan& plan, const BurstSide& a, const BurstSide& b) {
    PairedRatio out;
    const auto perUnit = [](const BurstSide& side, std::chrono::milliseconds length) {
        const BurstRun run = side(SteadyClock::now() + length);
        return run.units > 0 && run.seconds > 0 ? run.seconds / run.units : -1.0;
    };
    if (perUnit(a, plan.warmUp) < 0 || perUnit(b, plan.warmUp) < 0) {
        out.failed = true;
        return out;
    }
    return Pair(
        plan.rounds, [&] { return perUnit(a, plan.burst); },
        [&] { return perUnit(b, plan.burst); });
}

// name has no spaces; what says what the ratio is, for a reader of the output.
inline void PrintPaired(const std::string& name, const std::string& what, const PairedRatio& r) {
    if (r.failed) {
        std::printf("paired %s failed (%s)\n", name.c_str(), what.c_str());
    } else {
        std::printf("paired %s %.3f %.3f %.3f %zu  # %s\n", name.c_str(), r.min, r.median, r.max,
                    r.ratios.size(), what.c_str());
    }
    std::fflush(stdout);
}

}  // namespace hv::testing
