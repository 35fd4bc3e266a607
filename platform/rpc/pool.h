// The pool that runs incoming calls. Objects are free-threaded, so calls run side by side; a
// call that waits for a reply (a callback into its caller, say) holds its thread, so the pool
// grows when no thread is idle instead of queueing behind it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace hv::rpc {

class DispatchPool {
public:
    // The process's pool. It lives until the process ends.
    static DispatchPool& Instance();

    // Runs task on a pool thread.
    void Post(std::function<void()> task);

    // Threads beyond which tasks wait in the queue.
    static constexpr size_t kMaxThreads = 1024;
    // An idle thread above the spare count ends after this long.
    static constexpr int kIdleMs = 30000;
    static constexpr size_t kSpareThreads = 4;

private:
    DispatchPool() = default;
    void Worker();

    std::mutex mu_;  // guards everything below
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    size_t threads_ = 0;
    size_t idle_ = 0;
};

}  // namespace hv::rpc
