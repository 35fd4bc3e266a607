#include "platform/rpc/pool.h"

#include <malloc.h>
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

// Calls hand frames, strings and arrays of some 100 KiB from thread to thread; with glibc's
// defaults every free of them gives the pages back and the next call faults them in again.
[[maybe_unused]] const bool g_mallocTuned = [] {
    ::mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
    return true;
}();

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

namespace {
// The watcher whose waiting this thread holds while it runs a ready callback.
thread_local ReadWatcher* t_leading = nullptr;
}  // namespace

void ReadWatcher::HandOnWaiting() {
    if (t_leading != this) return;
    t_leading = nullptr;
    DispatchPool::Instance().Post([this] { Lead(); });
}

void ReadWatcher::Lead() {
    epoll_event ev;
    std::vector<Ready> expired;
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
        // One socket at a time: its reader runs on this thread.
        const int n = ::epoll_wait(epoll_, &ev, 1, timeout);
        if (n < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Ready ready;
        {
            std::lock_guard lock(mu_);
            if (n == 1 && ev.data.fd == wake_) {
                uint64_t v;
                [[maybe_unused]] const ssize_t r = ::read(wake_, &v, sizeof(v));
            } else if (n == 1) {
                auto it = entries_.find(ev.data.fd);
                if (it != entries_.end()) {
                    if (it->second.deadline != Clock::time_point::max())
                        deadlines_.erase({it->second.deadline, it->first});
                    ready = std::move(it->second.ready);
                    entries_.erase(it);
                }
            }
            const auto now = Clock::now();
            while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
                const int fd = deadlines_.begin()->second;
                deadlines_.erase(deadlines_.begin());
                auto it = entries_.find(fd);
                if (it == entries_.end()) continue;
                // Disarmed here, so a late readiness cannot run it twice.
                ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
                expired.push_back(std::move(it->second.ready));
                entries_.erase(it);
            }
        }
        // Ending a connection may take long: never on the waiting thread.
        for (auto& r : expired) DispatchPool::Instance().Post([r = std::move(r)] { r(true); });
        expired.clear();
        if (!ready) continue;
        t_leading = this;
        ready(false);
        ready = nullptr;
        if (t_leading != this) return;  // another thread waits now
        t_leading = nullptr;
    }
}

}  // namespace hv::rpc
