#include "platform/rpc/pool.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

namespace hv::rpc {

namespace {

// A forked child has none of the parent's threads and must not share its epoll set: it starts
// both afresh (what the parent's queue and sockets held is left behind).
std::atomic<DispatchPool*> g_pool{nullptr};
std::atomic<ReadWatcher*> g_watcher{nullptr};
[[maybe_unused]] const int g_atfork = ::pthread_atfork(nullptr, nullptr, [] {
    if (ReadWatcher* w = g_watcher.load()) w->RestartInChild();
    if (DispatchPool* p = g_pool.load()) p->RestartInChild();
});

}  // namespace

DispatchPool& DispatchPool::Instance() {
    static auto* pool = [] {
        auto* p = new DispatchPool;  // never destroyed: threads may still park in it
        g_pool.store(p);
        return p;
    }();
    return *pool;
}

void DispatchPool::RestartInChild() {
    new (this) DispatchPool;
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

// ---- ReadWatcher ----

ReadWatcher& ReadWatcher::Instance() {
    static auto* w = [] {
        auto* p = new ReadWatcher;  // never destroyed, like the pool
        g_watcher.store(p);
        return p;
    }();
    return *w;
}

void ReadWatcher::RestartInChild() {
    ::close(epoll_);
    ::close(wake_);
    new (this) ReadWatcher;
}

ReadWatcher::ReadWatcher() {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = wake_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
}

void ReadWatcher::Arm(int fd, Clock::time_point deadline, Ready ready) {
    bool lead = false;
    bool wake = false;
    {
        std::lock_guard lock(mu_);
        const bool sooner = deadline != Clock::time_point::max() &&
                            (deadlines_.empty() || deadline < deadlines_.begin()->first);
        auto [it, fresh] = entries_.try_emplace(fd);
        if (!fresh && it->second.deadline != Clock::time_point::max())
            deadlines_.erase({it->second.deadline, fd});
        it->second = Entry{std::move(ready), deadline};
        if (deadline != Clock::time_point::max()) deadlines_.emplace(deadline, fd);
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
        ev.data.fd = fd;
        // The fd may be new, or one the kernel dropped from the set when it was closed.
        if (::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &ev) != 0 && errno == ENOENT)
            ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
        if (!leading_) leading_ = lead = true;
        wake = sooner && !lead;
    }
    if (wake) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t w = ::write(wake_, &one, sizeof(one));
    }
    if (lead) DispatchPool::Instance().Post([this] { Lead(); });
}

void ReadWatcher::Lead() {
    constexpr int kBatch = 16;
    epoll_event evs[kBatch];
    std::vector<std::pair<Ready, bool>> due;
    for (;;) {
        int timeout = -1;
        {
            std::lock_guard lock(mu_);
            if (!deadlines_.empty()) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    deadlines_.begin()->first - Clock::now());
                timeout = int(std::max<long long>(0, std::min<long long>(left.count(), 60000)));
            }
        }
        const int n = ::epoll_wait(epoll_, evs, kBatch, timeout);
        {
            std::lock_guard lock(mu_);
            for (int i = 0; i < n; ++i) {
                const int fd = evs[i].data.fd;
                if (fd == wake_) {
                    uint64_t v;
                    [[maybe_unused]] const ssize_t r = ::read(wake_, &v, sizeof(v));
                    continue;
                }
                auto it = entries_.find(fd);
                if (it == entries_.end()) continue;
                if (it->second.deadline != Clock::time_point::max())
                    deadlines_.erase({it->second.deadline, fd});
                due.emplace_back(std::move(it->second.ready), false);
                entries_.erase(it);
            }
            const auto now = Clock::now();
            while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
                const int fd = deadlines_.begin()->second;
                deadlines_.erase(deadlines_.begin());
                auto it = entries_.find(fd);
                if (it == entries_.end()) continue;
                // Disarmed here, so a late readiness cannot run it twice.
                ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
                due.emplace_back(std::move(it->second.ready), true);
                entries_.erase(it);
            }
        }
        if (due.empty()) continue;
        // Another thread waits from now on; this one serves what came.
        DispatchPool::Instance().Post([this] { Lead(); });
        for (size_t i = 0; i + 1 < due.size(); ++i)
            DispatchPool::Instance().Post(
                [r = std::move(due[i].first), e = due[i].second] { r(e); });
        auto last = std::move(due.back());
        due.clear();
        last.first(last.second);
        return;
    }
}

}  // namespace hv::rpc
