#include "platform/rpc/pool.h"

#include <linux/futex.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdlib>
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

namespace {
// The thread's signal mask is the early block, not yet the program's.
[[gnu::tls_model("initial-exec")]] thread_local bool t_earlyMask = false;
}  // namespace

void DispatchPool::Post(std::function<void()> task) {
    bool spawn = false;
    {
        std::lock_guard lock(mu_);
        tasks_.push_back(std::move(task));
        // A thread made early that is still on its way takes a task as soon as it comes.
        if (idle_ + starting_ >= tasks_.size()) {
            cv_.notify_one();
        } else if (threads_ < kMaxThreads) {
            ++threads_;
            spawn = true;
        }
    }
    if (spawn) Spawn(t_earlyMask);
}

void DispatchPool::Spawn(bool early) {
    try {
        // A thread inherits its maker's mask: the early block too.
        std::thread([this, early] {
            t_earlyMask = early;
            Worker(false);
        }).detach();
    } catch (...) {
        std::lock_guard lock(mu_);
        --threads_;
    }
}

namespace {
// Before main the program's mask is not known: threads made then block what may come from
// outside (a signal main blocks for a thread of its own to wait on would be taken by them
// instead), never a fault's signal, which a blocked thread could not take.
void BlockAsEarly(sigset_t* old) {
    sigset_t block;
    sigfillset(&block);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&block, s);
    ::pthread_sigmask(SIG_BLOCK, &block, old);
}
}  // namespace

std::thread DispatchPool::MakeEarlyThread(std::function<void()> body) {
    {
        std::lock_guard lock(mu_);
        early_ = true;
    }
    sigset_t old;
    BlockAsEarly(&old);
    std::thread t;
    try {
        t = std::thread([body = std::move(body)] {
            t_earlyMask = true;
            body();
        });
    } catch (...) {
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return t;
}

void DispatchPool::MakeThreadsEarly(size_t n) {
    {
        std::lock_guard lock(mu_);
        if (madeEarly_) return;
        madeEarly_ = early_ = true;
        n = std::min(n, kMaxThreads - threads_);
        threads_ += n;
        starting_ += n;
    }
    sigset_t old;
    BlockAsEarly(&old);
    for (size_t i = 0; i < n; ++i) {
        try {
            std::thread([this] {
                t_earlyMask = true;
                // A thread's first allocation makes its heap (an arena of the C library: a
                // map of 128 MiB, two unmaps and a protect): not on the way to an answer.
                void* volatile p = std::malloc(1);
                std::free(p);
                Worker(true);
            }).detach();
        } catch (...) {
            // Tasks that were left to the threads not made get threads of their own.
            bool spawn = false;
            {
                std::lock_guard lock(mu_);
                threads_ -= n - i;
                starting_ -= n - i;
                spawn = tasks_.size() > idle_ + starting_ && threads_ < kMaxThreads;
                if (spawn) ++threads_;
            }
            if (spawn) Spawn(true);
            break;
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void DispatchPool::TakeSignalMask() {
    if (t_earlyMask) return;  // an early thread's mask is not the program's
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    std::lock_guard lock(mu_);
    if (!early_ || maskTaken_) return;
    mask_ = mask;
    maskTaken_ = true;
}

void DispatchPool::AdoptSignalMask() {
    ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    // A thread keeps the character tables of the locale in force when it was made: made
    // before main set the program's, it takes them now.
    ::uselocale(LC_GLOBAL_LOCALE);
    t_earlyMask = false;
}

void DispatchPool::Worker(bool madeEarly) {
    std::unique_lock lock(mu_);
    if (madeEarly) --starting_;
    for (;;) {
        while (tasks_.empty()) {
            ++idle_;
            const bool woke = cv_.wait_for(lock, std::chrono::milliseconds(kIdleMs), [this] {
                return !tasks_.empty() || (t_earlyMask && maskTaken_);
            });
            --idle_;
            if (t_earlyMask && maskTaken_) {
                AdoptSignalMask();
                continue;
            }
            if (!woke && threads_ > kSpareThreads) {
                const bool last = --threads_ == kSpareThreads;
                lock.unlock();
                // What a burst of calls took the heap keeps: the last of its threads gives
                // it back to the system.
                if (last) ::malloc_trim(0);
                return;
            }
        }
        if (t_earlyMask && maskTaken_) AdoptSignalMask();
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
// Looked at by every served call: initial-exec, like the call path's (connection.cpp).
[[gnu::tls_model("initial-exec")]] thread_local ReadWatcher* t_leading = nullptr;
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

// ---- CallGate ----

namespace {
enum : std::uint64_t { kRoomFree = 0, kRoomInCall = 1, kRoomBetween = 2 };
// Nanoseconds of the monotonic clock fill the word above two bits of state. A room changes
// hands only after its holder's last stamp (a linger or a stall later), so a holder whose
// word is gone never finds it again.
std::uint64_t RoomWord(CallGate::Clock::time_point t, std::uint64_t state) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch());
    return std::uint64_t(ns.count()) << 2 | state;
}
CallGate::Clock::time_point RoomSince(std::uint64_t word) {
    return CallGate::Clock::time_point(
        std::chrono::duration_cast<CallGate::Clock::duration>(std::chrono::nanoseconds(word >> 2)));
}
// A turn is never shorter than this, however many wait: a hand-off costs more than a call.
constexpr auto kShortestTurn = std::chrono::milliseconds(1);
// The watching waiter looks again no sooner than this.
constexpr auto kLookAgainAfter = std::chrono::microseconds(200);
}  // namespace

// A waiter sleeps on a word of its own, which whoever gives it a room or a task bumps under the
// gate's lock and wakes after letting go of it. A granted waiter returns without the lock and may
// be gone by the time its waker's wake-up comes: a futex wake of a word nobody waits on is
// harmless, and the word's next user, like every futex user, takes a wake-up for a look, not for a
// result.
struct CallGate::Waiter {
    std::atomic<std::uint32_t> signal{0};
    std::atomic<int> room{-1};  // set once, under mu_, before the signal
    std::uint64_t word = 0;
};

namespace {
void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t seen,
               CallGate::Clock::duration timeout) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
    if (ns <= 0) return;
    const timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, &ts,
              nullptr, 0);
}
void FutexWake(std::atomic<std::uint32_t>& word) {
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr,
              nullptr, 0);
}
}  // namespace

struct CallGate::Wakes {
    Waiter* waiters[64];  // a pass gives out at most a room each; a close may wake more
    int n = 0;
    std::vector<Waiter*> more;
    void Add(Waiter* w) {
        w->signal.fetch_add(1, std::memory_order_release);
        if (n < 64)
            waiters[n++] = w;
        else
            more.push_back(w);
    }
    void Wake() {
        for (int i = 0; i < n; ++i) FutexWake(waiters[i]->signal);
        for (Waiter* w : more) FutexWake(w->signal);
        n = 0;
        more.clear();
    }
};

CallGate::CallGate(int rooms, Timing timing)
    : rooms_(new Room[size_t(rooms)]), count_(rooms), timing_(timing), free_(rooms) {}

CallGate::Clock::duration CallGate::Turn() const {
    const int waiting = waiting_.load(std::memory_order_relaxed);
    if (waiting <= count_) return timing_.rotation;
    return std::max<Clock::duration>(timing_.rotation * count_ / waiting, kShortestTurn);
}

bool CallGate::TurnOver(const Ticket& t, Clock::time_point now) const {
    // The turn's length is taken from the waiters of now, not of when it began: a turn
    // given while few waited would keep the many who came since past the rotation.
    return waiting_.load(std::memory_order_relaxed) > 0 && now - t.turnStart >= Turn();
}

int CallGate::Held() const {
    int n = 0;
    for (int i = 0; i < count_; ++i)
        n += (rooms_[i].word.load(std::memory_order_relaxed) & 3) != kRoomFree;
    return n;
}

bool CallGate::ClaimFree(Ticket& t, Clock::time_point now) {
    if (free_.load(std::memory_order_relaxed) <= 0) return false;
    // The lowest free room: a room's lane, and the server thread behind it, stays warm the
    // more its room is used, and a few threads keep to a few lanes. Threads claiming at once
    // meet on the low rooms, but only until each has one.
    for (int i = 0; i < count_; ++i) {
        std::uint64_t w = rooms_[i].word.load(std::memory_order_relaxed);
        if ((w & 3) != kRoomFree) continue;
        const std::uint64_t mine = RoomWord(now, kRoomInCall);
        if (!rooms_[i].word.compare_exchange_strong(w, mine, std::memory_order_acq_rel)) continue;
        free_.fetch_sub(1, std::memory_order_relaxed);
        t.room = i;
        t.word = mine;
        t.turnStart = now;
        return true;
    }
    return false;
}

void CallGate::Grant(int room, std::uint64_t word, Wakes& wakes) {
    Waiter* w = queue_.front();
    queue_.pop_front();
    waiting_.fetch_sub(1, std::memory_order_relaxed);
    w->word = word;
    // The signal first: once its room shows, the waiter may leave without the lock, and its
    // Waiter with it, so nothing may write to it after the room.
    wakes.Add(w);
    w->room.store(room, std::memory_order_release);
}

CallGate::Clock::time_point CallGate::GiveOutRooms(Clock::time_point now, Wakes& wakes) {
    auto next = Clock::time_point::max();
    for (int i = 0; i < count_ && !queue_.empty(); ++i) {
        std::uint64_t w = rooms_[i].word.load(std::memory_order_acquire);
        const std::uint64_t state = w & 3;
        if (state != kRoomFree) {
            const auto forsaken =
                RoomSince(w) + (state == kRoomBetween ? timing_.linger : timing_.stall);
            if (now < forsaken) {
                next = std::min(next, forsaken);
                continue;
            }
        }
        const std::uint64_t granted = RoomWord(now, kRoomInCall);
        if (!rooms_[i].word.compare_exchange_strong(w, granted, std::memory_order_acq_rel))
            continue;  // its holder came back first
        if (state == kRoomFree) free_.fetch_sub(1, std::memory_order_relaxed);
        // Its new holder may stop in turn: the watch goes on.
        next = std::min(next, now + timing_.linger);
        Grant(i, granted, wakes);
    }
    return next;
}

void CallGate::HandOn(Ticket& t, Clock::time_point now) {
    Wakes wakes;
    {
        // A holder never waits for the waiters' lock: it hands on at a later call instead.
        std::unique_lock lock(mu_, std::try_to_lock);
        if (!lock.owns_lock()) return;
        if (queue_.empty()) {
            t.turnStart = now;
            return;
        }
        const std::uint64_t granted = RoomWord(now, kRoomInCall);
        if (rooms_[t.room].word.compare_exchange_strong(t.word, granted, std::memory_order_acq_rel))
            Grant(t.room, granted, wakes);
        t.room = -1;
    }
    wakes.Wake();
}

void CallGate::Enter(Ticket& t) {
    if (t.depth++ > 0 || closed_.load(std::memory_order_acquire)) return;
    auto now = Clock::now();
    if (t.room >= 0) {
        if (TurnOver(t, now)) HandOn(t, now);
        if (t.room >= 0) {
            const std::uint64_t mine = RoomWord(now, kRoomInCall);
            if (rooms_[t.room].word.compare_exchange_strong(t.word, mine,
                                                            std::memory_order_acq_rel)) {
                t.word = mine;
                return;
            }
            t.room = -1;  // forsaken while this thread was away
        }
    }
    if (waiting_.load(std::memory_order_relaxed) == 0 && ClaimFree(t, now)) return;
    Waiter me;
    Wakes wakes;
    std::unique_lock lock(mu_);
    queue_.push_back(&me);
    waiting_.fetch_add(1, std::memory_order_relaxed);
    const auto deadline = now + timing_.wait;
    // One waiter watches for forsaken rooms, the others wait to be given one; whoever comes
    // looks once.
    if (!watcher_) watcher_ = &me;
    auto look = GiveOutRooms(now, wakes);
    bool locked = true;
    while (me.room.load(std::memory_order_relaxed) < 0 &&
           !closed_.load(std::memory_order_relaxed)) {
        now = Clock::now();
        if (now >= deadline) break;
        auto until = deadline;
        // A holder that stops calling is seen a linger after its last call: the watcher
        // looks at least that often.
        if (watcher_ == &me)
            until = std::min(until,
                             std::max(std::min(look, now + timing_.linger), now + kLookAgainAfter));
        const std::uint32_t seen = me.signal.load(std::memory_order_acquire);
        lock.unlock();
        wakes.Wake();
        FutexWait(me.signal, seen, until - now);
        // Given a room: gone from the queue, and only the watcher has more to do.
        if (me.room.load(std::memory_order_acquire) >= 0 && watcher_.load() != &me) {
            locked = false;
            break;
        }
        lock.lock();
        if (me.room.load(std::memory_order_relaxed) >= 0) break;
        now = Clock::now();
        if (watcher_ == &me || now >= deadline) look = GiveOutRooms(now, wakes);
    }
    if (locked) {
        if (me.room.load(std::memory_order_relaxed) < 0) {
            std::erase(queue_, &me);
            waiting_.fetch_sub(1, std::memory_order_relaxed);
            withoutRoom_.fetch_add(1, std::memory_order_relaxed);
        }
        if (watcher_ == &me) {
            // The newest waiter watches now: it has the longest to wait.
            Waiter* next = queue_.empty() ? nullptr : queue_.back();
            watcher_ = next;
            if (next) wakes.Add(next);
        }
        lock.unlock();
    }
    wakes.Wake();
    const int room = me.room.load(std::memory_order_acquire);
    if (room < 0) return;
    t.room = room;
    t.word = me.word;
    t.turnStart = Clock::now();
}

void CallGate::Leave(Ticket& t) {
    if (--t.depth > 0 || t.room < 0) return;
    const auto now = Clock::now();
    if (TurnOver(t, now)) {
        HandOn(t, now);
        if (t.room < 0) return;
    }
    const std::uint64_t between = RoomWord(now, kRoomBetween);
    if (rooms_[t.room].word.compare_exchange_strong(t.word, between, std::memory_order_acq_rel))
        t.word = between;
    else
        t.room = -1;  // its call ran past the stall: a waiter has the room
}

void CallGate::Drop(Ticket& t) {
    if (t.room < 0) return;
    Wakes wakes;
    {
        std::lock_guard lock(mu_);
        const auto now = Clock::now();
        if (!queue_.empty()) {
            const std::uint64_t granted = RoomWord(now, kRoomInCall);
            if (rooms_[t.room].word.compare_exchange_strong(t.word, granted,
                                                            std::memory_order_acq_rel))
                Grant(t.room, granted, wakes);
        } else if (rooms_[t.room].word.compare_exchange_strong(t.word, RoomWord(now, kRoomFree),
                                                               std::memory_order_acq_rel)) {
            free_.fetch_add(1, std::memory_order_relaxed);
        }
        t.room = -1;
    }
    wakes.Wake();
}

void CallGate::Close() {
    Wakes wakes;
    {
        std::lock_guard lock(mu_);
        closed_.store(true, std::memory_order_release);
        for (Waiter* w : queue_) wakes.Add(w);
    }
    wakes.Wake();
}

}  // namespace hv::rpc
