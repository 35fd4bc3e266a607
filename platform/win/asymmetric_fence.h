// A fence in two halves for a hand-over where one side runs all the time and the other
// rarely: each side stores, fences and then loads, and one of the two sees the other's
// store. The light half costs the frequent side nothing where the system can make every
// thread of the process fence on the rare side's behalf; elsewhere both halves are full
// fences.
#pragma once

#include <atomic>

namespace hv {

// Whether the heavy half makes the process's threads fence (set once at start, before any
// thread of the program's own runs; false until then, when both halves are full fences).
extern const bool g_processWideFence;

inline void AsymmetricFenceLight() {
    if (g_processWideFence)
        std::atomic_signal_fence(std::memory_order_seq_cst);
    else
        std::atomic_thread_fence(std::memory_order_seq_cst);
}

void AsymmetricFenceHeavy();

}  // namespace hv
