#include "platform/rpc/pool.h"

#include <chrono>
#include <thread>

namespace hv::rpc {

DispatchPool& DispatchPool::Instance() {
    static auto* pool = new DispatchPool;  // never destroyed: threads may still park in it
    return *pool;
}

void DispatchPool::Post(std::function<void()> task) {
    bool spawn = false;
    {
        std::lock_guard lock(mu_);
        tasks_.push_back(std::move(task));
        if (idle_ >= tasks_.size()) {
            cv_.notify_one();
        } else if (threads_ < kMaxThreads) {
            ++threads_;
            spawn = true;
        }
    }
    if (spawn) {
        try {
            std::thread([this] { Worker(); }).detach();
        } catch (...) {
            std::lock_guard lock(mu_);
            --threads_;
        }
    }
}

void DispatchPool::Worker() {
    std::unique_lock lock(mu_);
    for (;;) {
        while (tasks_.empty()) {
            ++idle_;
            const bool woke = cv_.wait_for(lock, std::chrono::milliseconds(kIdleMs),
                                           [this] { return !tasks_.empty(); });
            --idle_;
            if (!woke && threads_ > kSpareThreads) {
                --threads_;
                return;
            }
        }
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // destroy captured state outside the lock
        lock.lock();
    }
}

}  // namespace hv::rpc
