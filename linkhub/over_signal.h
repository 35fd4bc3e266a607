// The end of an asynchronous operation as a sink learns it: set by the thread that delivers
// the completion, waited for by the caller that started it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "linkhub/linkhub_interfaces.h"

namespace hv::linkhub {

class OverSignal {
public:
    void Set(bool over) {
        {
            std::lock_guard lock(lock_);
            over_ = over;
        }
        if (over) changed_.notify_all();
    }
    bool Get() const {
        std::lock_guard lock(lock_);
        return over_;
    }
    // True once set; false when the bound passed first.
    bool WaitFor(std::chrono::milliseconds bound) {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, bound, [this] { return over_; });
    }

private:
    mutable std::mutex lock_;  // guards over_
    std::condition_variable changed_;
    bool over_ = false;
};

// A sink of another implementation is looked at every 100 ms.
template <class Sink>
bool PollOver(Sink* sink, std::chrono::milliseconds bound) {
    constexpr std::chrono::milliseconds kPoll{100};
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        LONG over = 0;
        sink->get_Over(&over);
        if (over) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

// Waits until the sink's Over is set, at most bound; false when the bound passed first.
// The sinks of this library wake the waiter at once; another implementation is polled.
bool WaitForOver(IOPCCallBacks* sink, std::chrono::milliseconds bound);
bool WaitForOver(IKVRCallBacks* sink, std::chrono::milliseconds bound);

}  // namespace hv::linkhub
