// The pool that runs incoming calls. Objects are free-threaded, so calls run side by side; a
// call that waits for a reply (a callback into its caller, say) holds its thread, so the pool
// grows when no thread is idle instead of queueing behind it.
#pragma once

#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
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

    // In a process started to serve, as it loads: a thread that is not the pool's, made with
    // the signal mask of the early threads (and so are the threads it makes), that runs body.
    // From then on the pool counts as having early threads.
    std::thread MakeEarlyThread(std::function<void()> body);
    // In a process started to serve, from the loading thread or one made by MakeEarlyThread:
    // makes n threads, each with its heap, so that the first call is read by a thread woken,
    // not one just made; tasks posted meanwhile wait for them. They take no asynchronous
    // signal (the crash signals they do) until TakeSignalMask. Once per process.
    void MakeThreadsEarly(size_t n);
    // Where the threads made early would have been made: the calling thread's signal mask,
    // and the program's locale, become theirs (and that of the threads they made meanwhile)
    // before their next task, so that a signal the program blocks for a thread of its own to
    // wait on reaches that thread; an idle one is not woken for it, as it takes no signal
    // meanwhile. The first call from a thread not made early counts; without early threads
    // it does nothing.
    void TakeSignalMask();

    // In a forked child: forgets the parent's threads and tasks.
    void RestartInChild();

private:
    DispatchPool() = default;
    // madeEarly: by MakeThreadsEarly, counted in starting_ until it runs this.
    void Worker(bool madeEarly);
    // A thread for Post, counted in threads_ already.
    void Spawn(bool early);
    // Under mu_: the calling thread's mask came from the early block and the program's is
    // known: it takes the program's.
    void AdoptSignalMask();

    std::mutex mu_;  // guards everything below
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    size_t threads_ = 0;
    size_t idle_ = 0;
    size_t starting_ = 0;     // made early, not yet in Worker
    bool early_ = false;      // MakeEarlyThread or MakeThreadsEarly ran
    bool madeEarly_ = false;  // MakeThreadsEarly ran
    bool maskTaken_ = false;  // mask_ holds the program's mask
    sigset_t mask_{};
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

// A bound on the calls a client's threads have out at once, for when more threads call than
// the machine can run: beyond the bound every thread adds only switching and cache misses,
// and the total rate falls. A thread keeps its room from call to call for its turn, so a
// steady caller costs no hand-off per call; at the end of its turn it hands the room straight
// to the longest waiter. Turns are as long as lets every waiter in within about a rotation,
// so that few threads change places while each gets its room in time. Waiters take the room
// of a thread that stopped calling (between calls past the linger) or whose call runs long
// (past the stall): a slow call holds up no other thread's for more than that. No waiter
// waits longer than the wait bound: then it calls without a room.
class HV_RPC_EXPORT CallGate {
public:
    using Clock = std::chrono::steady_clock;
    struct Timing {
        Clock::duration rotation;  // a waiter gets a room within about this while others call
        Clock::duration linger;    // a room between calls is kept so long while others wait
        Clock::duration stall;     // a call keeps its room so long while others wait
        Clock::duration wait;      // a waiter waits at most so long
    };
    // Each change of holder costs a wake-up and cold caches at both ends, some 4 % of the CPU
    // of 256 threads' calls at a 100 ms rotation: the rotation is as long as leaves the wait
    // bound room for a loaded machine's delays.
    static constexpr Timing kTiming{std::chrono::milliseconds(200), std::chrono::microseconds(300),
                                    std::chrono::milliseconds(20), std::chrono::milliseconds(250)};

    // What one thread holds of the gate between its calls; it starts empty.
    struct Ticket {
        int room = -1;
        std::uint64_t word = 0;  // the room's word as this thread left it
        Clock::time_point turnStart;
        int depth = 0;  // calls of this thread inside the gate (one unless nested)
    };

    explicit CallGate(int rooms, Timing timing = kTiming);
    CallGate(const CallGate&) = delete;
    CallGate& operator=(const CallGate&) = delete;

    // Before a call: returns once the call may go, with a room in the ticket, or without one
    // when the wait bound passed or the gate is closed.
    void Enter(Ticket& t);
    // After the call; the room stays the ticket's for its turn.
    void Leave(Ticket& t);
    // The ticket's thread calls no more: its room goes to a waiter or is free.
    void Drop(Ticket& t);
    // Lets every waiter go, and every later caller at once.
    void Close();

    // Rooms held now, in a call or between calls; threads waiting; calls that went without a
    // room (for tests).
    int Held() const;
    int Waiting() const { return waiting_.load(std::memory_order_relaxed); }
    std::size_t WentWithoutRoom() const { return withoutRoom_.load(std::memory_order_relaxed); }

private:
    struct Waiter;
    // Waiters given a room or a task under mu_, woken once it is let go: a woken waiter then
    // never waits for the lock it was given its room under.
    struct Wakes;
    // Gives the free and the forsaken rooms to the waiters, longest first; when the next room
    // may be forsaken. Under mu_.
    Clock::time_point GiveOutRooms(Clock::time_point now, Wakes& wakes);
    void Grant(int room, std::uint64_t word, Wakes& wakes);  // to the longest waiter, under mu_
    void HandOn(Ticket& t, Clock::time_point now);
    // A turn's length now: the rotation shared among the waiters per room.
    Clock::duration Turn() const;
    // True when the ticket's turn is over and someone waits.
    bool TurnOver(const Ticket& t, Clock::time_point now) const;
    bool ClaimFree(Ticket& t, Clock::time_point now);

    // A room's word: when its state began, and the state (free, in a call, between calls).
    struct alignas(64) Room {
        std::atomic<std::uint64_t> word{0};
    };
    const std::unique_ptr<Room[]> rooms_;
    const int count_;
    const Timing timing_;
    std::atomic<int> free_;
    std::atomic<int> waiting_{0};
    std::atomic<bool> closed_{false};
    std::atomic<std::size_t> withoutRoom_{0};
    std::mutex mu_;  // guards queue_ and the waiters in it; watcher_'s writes
    std::deque<Waiter*> queue_;
    // The waiter that watches for forsaken rooms; only it sets this to another, so a waiter
    // given a room sees without the lock whether it still has to hand the watch on.
    std::atomic<Waiter*> watcher_{nullptr};
};

}  // namespace hv::rpc
