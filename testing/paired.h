// Two sides of a comparison measured in turns, so that a loaded machine slows both alike:
// each round runs side A and side B once (the order swapped every round) and keeps the ratio
// of their times. The summary line "paired <name> <min> <median> <max> <rounds>" is what
// scripts/bench.sh collects.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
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
