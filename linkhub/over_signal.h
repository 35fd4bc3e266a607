// The end of an asynchronous operation as a sink learns it: set by the thread that delivers
// the completion, waited for by the caller that started it.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "linkhub/linkhub_interfaces.h"
#include "linkhub/server_table.h"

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

// How often a wait for what a server sends looks whether the server's process still lives: a
// server that died mid-operation sends nothing, and the wait would end only at its bound with
// what reads as a silent device.
inline constexpr std::chrono::milliseconds kServerLookMs{500};

// WaitForOver while the named server lives: S_OK once over, S_FALSE when the bound passed,
// the code of the server's end (ServerEnd) when its process ended first.
template <class Sink>
HRESULT WaitForOverWhileServed(Sink* sink, std::chrono::milliseconds bound,
                               std::u16string_view server) {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (WaitForOver(sink, std::clamp(left, std::chrono::milliseconds(0), kServerLookMs)))
            return S_OK;
        if (const HRESULT end = ServerEnd(server); end != S_OK) return end;
        if (std::chrono::steady_clock::now() >= until) return S_FALSE;
    }
}

}  // namespace hv::linkhub
