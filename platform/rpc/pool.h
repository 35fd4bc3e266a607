// The pool that runs incoming calls. Objects are free-threaded, so calls run side by side; a
// call that waits for a reply (a callback into its caller, say) holds its thread, so the pool
// grows when no thread is idle instead of queueing behind it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "platform/rpc/export.h"

namespace hv::rpc {

class HV_RPC_EXPORT DispatchPool {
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

    // In a forked child: forgets the parent's threads and tasks.
    void RestartInChild();

private:
    DispatchPool() = default;
    void Worker();

    std::mutex mu_;  // guards everything below
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    size_t threads_ = 0;
    size_t idle_ = 0;
};

// Waits for sockets to become readable on behalf of their connections, so an idle connection
// holds no thread. One pool thread at a time waits (epoll) and runs the ready socket's reader
// itself; a reader about to do something long (serve a call, end a connection) first hands
// the waiting to another pool thread, so a call costs no more thread switches than a reader
// blocked in recv, and greetings, replies and releases cost none.
class HV_RPC_EXPORT ReadWatcher {
public:
    using Clock = std::chrono::steady_clock;
    // ready(false) when readable or hung up, ready(true) when the deadline passed first.
    using Ready = std::function<void(bool expired)>;

    static ReadWatcher& Instance();

    // Runs ready once, on a pool thread, when fd can be read or at the deadline (none:
    // Clock::time_point::max()). One arming per fd at a time; arm again for the next read.
    void Arm(int fd, Clock::time_point deadline, Ready ready);

    // Called by a ready callback before anything that may take long: when this thread is
    // the one waiting for the sockets, another takes over the waiting.
    void HandOnWaiting();

    // In a forked child: a set of its own, nothing armed.
    void RestartInChild();

private:
    ReadWatcher();
    void Lead();

    struct Entry {
        Ready ready;
        Clock::time_point deadline;
    };
    int epoll_ = -1;
    int wake_ = -1;  // an eventfd: an earlier deadline came while the leader waits
    std::mutex mu_;  // guards everything below
    std::map<int, Entry> entries_;
    std::set<std::pair<Clock::time_point, int>> deadlines_;
    bool leading_ = false;  // a pool thread waits in Lead (or is about to)
};

}  // namespace hv::rpc
