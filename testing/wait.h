// The tests' bounded wait for a condition another thread or process brings about.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace hv::testing {

// Polls pred until it holds (true) or timeoutMs pass (false). Callers give a generous bound:
// the machines that run the tests are loaded at times.
inline bool WaitUntil(const std::function<bool()>& pred, long timeoutMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace hv::testing
