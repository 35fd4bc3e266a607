// A mutex of four bytes for records kept by the thousand (one per device value), where the
// forty of a std::mutex would be most of the record. Waiters sleep on the word itself.
#pragma once

#include <atomic>
#include <cstdint>

namespace hv {

class SmallMutex {
public:
    SmallMutex() = default;
    SmallMutex(const SmallMutex&) = delete;
    SmallMutex& operator=(const SmallMutex&) = delete;

    void lock() {
        std::uint32_t seen = kFree;
        if (state_.compare_exchange_strong(seen, kHeld, std::memory_order_acquire)) return;
        // Contended: mark that someone sleeps, and sleep until the holder lets go.
        if (seen != kWaited) seen = state_.exchange(kWaited, std::memory_order_acquire);
        while (seen != kFree) {
            state_.wait(kWaited, std::memory_order_relaxed);
            seen = state_.exchange(kWaited, std::memory_order_acquire);
        }
    }
    bool try_lock() {
        std::uint32_t seen = kFree;
        return state_.compare_exchange_strong(seen, kHeld, std::memory_order_acquire);
    }
    void unlock() {
        if (state_.exchange(kFree, std::memory_order_release) == kWaited) state_.notify_one();
    }

private:
    static constexpr std::uint32_t kFree = 0, kHeld = 1, kWaited = 2;
    std::atomic<std::uint32_t> state_{kFree};
};

}  // namespace hv
