/*
 * Exercises Win32-style events, mutexes, critical sections, threads, ticks and interlocked calls
 * on a POSIX host, judging them by return codes and the last error. Waits with a zero timeout
 * serve as probes of an object's state, while waits that ought to succeed are mostly bounded by
 * kLong, so that a failure is reported instead of hanging. The thread tests park ProbeThread on an
 * event that the test holds, which keeps the thread alive while its id, exit code or priority is
 * examined. The closing tests put the hv lock and fence under real contention, since their
 * guarantees show only when threads collide.
 */
#include "platform/win/sync.h"

#include "platform/win/asymmetric_fence.h"
#include "platform/win/small_mutex.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Generous bound for "this must happen" waits on a loaded machine.
constexpr DWORD kLong = 30000;

// NamedEventIsSharedInProcess reads GetLastError right after this returns, so nothing added here
// may disturb the last error.
hv::Handle Event(bool manual, bool initial, LPCSTR name = nullptr) {
    return hv::Handle(CreateEventA(nullptr, manual ? TRUE : FALSE, initial ? TRUE : FALSE, name));
}

// A zero-timeout wait is more than a look: when it succeeds on an auto-reset event it also clears
// it. Two waits in a row therefore tell the kinds apart: an initially set manual event answers
// WAIT_OBJECT_0 twice, an auto-reset one answers it once and then WAIT_TIMEOUT.
TEST(Events, ManualStaysSetAutoResetsOnRelease) {
    struct Case {
        bool manual, initial;
        DWORD first, second;
    };
    const Case cases[] = {
        {true, true, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {false, true, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {true, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {false, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "manual=" << c.manual << " initial=" << c.initial);
        auto e = Event(c.manual, c.initial);
        ASSERT_TRUE(e);
        EXPECT_EQ(WaitForSingleObject(e.get(), 0), c.first);
        EXPECT_EQ(WaitForSingleObject(e.get(), 0), c.second);
        // A set followed by a reset with no waiter leaves both kinds unset, so the last probe
        // times out in all four cases.
        ASSERT_TRUE(SetEvent(e.get()));
        ASSERT_TRUE(ResetEvent(e.get()));
        EXPECT_EQ(WaitForSingleObject(e.get(), 0), WAIT_TIMEOUT);
    }
}

// A set made while the event is still set merges with it, so sets issued back to back could
// release fewer than three waiters. A waiter that reaches its wait late still finds the event set,
// so the start order of the threads does not matter.
TEST(Events, AutoResetReleasesOneWaiterPerSet) {
    auto e = Event(false, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(e.get(), kLong) == WAIT_OBJECT_0) ++woken;
        });
    // The polling gives up after 3000 sleeps of 10 ms, about the 30 seconds of kLong, and the
    // count check then reports the missing wake.
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(SetEvent(e.get()));
        // Each set is consumed by exactly one waiter before the next one is allowed through.
        for (int spin = 0; woken.load() < i && spin < 3000; ++spin) Sleep(10);
        EXPECT_EQ(woken.load(), i);
    }
    for (auto& t : waiters) t.join();
}

TEST(Events, NamedEventIsSharedInProcess) {
    auto a = Event(true, false, "hv-test-event");
    // Success means that the name was new. The second create also yields a working handle, and the
    // last error alone tells that it refers to the existing object.
    ASSERT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    auto b = Event(true, false, "hv-test-event");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    SetEvent(a.get());
    EXPECT_EQ(WaitForSingleObject(b.get(), 0), WAIT_OBJECT_0);
}

// Both b and c are set, so the result WAIT_OBJECT_0 + 1 shows that array order decides. The unset
// a at index 0 is what makes the wait-all time out.
TEST(Waits, AnyReturnsLowestSignalledIndex) {
    auto a = Event(true, false), b = Event(true, true), c = Event(true, true);
    HANDLE hs[] = {a.get(), b.get(), c.get()};
    EXPECT_EQ(WaitForMultipleObjects(3, hs, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, hs, TRUE, 0), WAIT_TIMEOUT);
}

TEST(Waits, AllTakesNothingUntilEveryObjectIsSignalled) {
    auto autoEv = Event(false, true), manual = Event(true, false);
    HANDLE hs[] = {autoEv.get(), manual.get()};
    EXPECT_EQ(WaitForMultipleObjects(2, hs, TRUE, 20), WAIT_TIMEOUT);
    // The failed wait-all must not have consumed the auto-reset event.
    EXPECT_EQ(WaitForSingleObject(autoEv.get(), 0), WAIT_OBJECT_0);
    // The probe above cleared the auto-reset event; without this set the wait-all below could not
    // complete.
    SetEvent(autoEv.get());

    // The delay gives the wait-all time to block first, so that it is completed by a later set and
    // not on entry.
    std::thread setter([&] {
        Sleep(20);
        SetEvent(manual.get());
    });
    EXPECT_EQ(WaitForMultipleObjects(2, hs, TRUE, kLong), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(WaitForSingleObject(autoEv.get(), 0), WAIT_TIMEOUT);  // consumed by the wait-all
    EXPECT_EQ(WaitForSingleObject(manual.get(), 0), WAIT_OBJECT_0);
}

TEST(Waits, BadArgumentsFail) {
    auto e = Event(true, true);
    // Holds just two handles, so the MAXIMUM_WAIT_OBJECTS + 1 case relies on the count being
    // refused before the array is read.
    HANDLE twice[] = {e.get(), e.get()};
    HANDLE bogus = reinterpret_cast<HANDLE>(0x7777);
    struct Case {
        DWORD n;
        const HANDLE* hs;
        BOOL all;
        DWORD error;
    };
    const Case cases[] = {
        {0, twice, FALSE, ERROR_INVALID_PARAMETER},
        {MAXIMUM_WAIT_OBJECTS + 1, twice, FALSE, ERROR_INVALID_PARAMETER},
        {2, twice, TRUE, ERROR_INVALID_PARAMETER},
        {1, &bogus, FALSE, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        // Clearing the last error keeps the code left by one case from passing for that of the
        // next, as the first three expect the same one.
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(c.n, c.hs, c.all, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);  // allowed for "any"
    // Kept as a raw HANDLE because the test closes it by hand and then uses the stale value on
    // purpose. Create no object between the first CloseHandle and the final wait: if the value
    // were given out again, those calls could succeed.
    HANDLE h = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
}

// The mutex is created owned, which counts as one level, and the wait adds a second. Two releases
// free it, and the third must fail because the thread no longer owns it.
TEST(Mutexes, ReentrantAndOwnedByOneThread) {
    hv::Handle m(CreateMutexA(nullptr, TRUE, nullptr));
    ASSERT_TRUE(m);
    EXPECT_EQ(WaitForSingleObject(m.get(), 0), WAIT_OBJECT_0);  // second level
    DWORD other = 0;
    BOOL otherRelease = TRUE;
    // Uses a fresh thread because the owner would simply re-enter. The join makes both results
    // final before they are checked. When the wait succeeds, the release hands the mutex back, so
    // the finished thread leaves nothing abandoned.
    auto tryFromOther = [&] {
        std::thread([&] {
            other = WaitForSingleObject(m.get(), 0);
            otherRelease = ReleaseMutex(m.get());
        }).join();
    };
    tryFromOther();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    EXPECT_FALSE(otherRelease);
    ASSERT_TRUE(ReleaseMutex(m.get()));
    tryFromOther();
    EXPECT_EQ(other, WAIT_TIMEOUT);  // still held once
    ASSERT_TRUE(ReleaseMutex(m.get()));
    EXPECT_FALSE(ReleaseMutex(m.get()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
    tryFromOther();
    EXPECT_EQ(other, WAIT_OBJECT_0);
    EXPECT_TRUE(otherRelease);
}

// Returns without releasing, which is what abandons the mutex. The wait result becomes the exit
// code, so the CreateThread case can confirm that the mutex was really taken.
DWORD TakeAndQuit(LPVOID m) {
    return WaitForSingleObject(static_cast<HANDLE>(m), kLong);
}

TEST(Mutexes, ThreadThatEndsOwningAbandonsIt) {
    // Threads of CreateThread and plain std::threads alike.
    for (bool win32Thread : {true, false}) {
        SCOPED_TRACE(win32Thread ? "CreateThread" : "std::thread");
        hv::Handle m(CreateMutexA(nullptr, FALSE, nullptr));
        auto e = Event(true, false);
        if (win32Thread) {
            hv::Handle t(CreateThread(nullptr, 0, TakeAndQuit, m.get(), 0, nullptr));
            ASSERT_EQ(WaitForSingleObject(t.get(), kLong), WAIT_OBJECT_0);
            DWORD code = 0;
            ASSERT_TRUE(GetExitCodeThread(t.get(), &code));
            ASSERT_EQ(code, WAIT_OBJECT_0);
        } else {
            std::thread([&] { TakeAndQuit(m.get()); }).join();
        }
        // The unset event takes index 0 so that the abandoned mutex has to be reported with its
        // own index, as WAIT_ABANDONED_0 + 1.
        HANDLE hs[] = {e.get(), m.get()};
        EXPECT_EQ(WaitForMultipleObjects(2, hs, FALSE, kLong), WAIT_ABANDONED_0 + 1);
        // The abandoned wait made us the owner; after release the mutex is an ordinary one.
        ASSERT_TRUE(ReleaseMutex(m.get()));
        EXPECT_EQ(WaitForSingleObject(m.get(), 0), WAIT_OBJECT_0);
        ReleaseMutex(m.get());
    }
}

TEST(Mutexes, NamedMutexIsOneObjectInProcess) {
    hv::Handle a(CreateMutexA(nullptr, TRUE, "hv-test-mutex"));
    ASSERT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    hv::Handle b(OpenMutexA(SYNCHRONIZE, FALSE, "hv-test-mutex"));
    ASSERT_TRUE(b);
    DWORD other = 0;
    // Ownership belongs to the thread and not to the handle: another thread times out through b,
    // while this one re-enters through it although it took the mutex through a. That makes two
    // levels, so both releases are needed before the next thread can succeed.
    std::thread([&] { other = WaitForSingleObject(b.get(), 0); }).join();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(b.get(), 0), WAIT_OBJECT_0);  // the owner again, re-entrant
    ReleaseMutex(b.get());
    ReleaseMutex(a.get());
    std::thread([&] {
        other = WaitForSingleObject(b.get(), 0);
        ReleaseMutex(b.get());
    }).join();
    EXPECT_EQ(other, WAIT_OBJECT_0);

    EXPECT_FALSE(OpenMutexA(SYNCHRONIZE, FALSE, "hv-test-never-made"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// Enter and the successful try make two levels, matched by two leaves. The second thread leaves
// again if its try succeeds, because the section must be free when it is deleted.
TEST(CriticalSections, ReentrantAndExclusive) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    BOOL other = TRUE;
    std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(other);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread([&] {
        other = TryEnterCriticalSection(&cs);
        if (other) LeaveCriticalSection(&cs);
    }).join();
    EXPECT_TRUE(other);
    DeleteCriticalSection(&cs);
}

// The thread receives only the address of this object, so it must outlive the thread. A tid of 0
// means that the routine has not stored its id yet.
struct ThreadProbe {
    HANDLE go;
    std::atomic<DWORD> tid{0};
};

// The exit code 1234 differs from STILL_ACTIVE, so a finished thread cannot be taken for a running
// one.
DWORD ProbeThread(LPVOID p) {
    auto* probe = static_cast<ThreadProbe*>(p);
    probe->tid = GetCurrentThreadId();
    WaitForSingleObject(probe->go, kLong);
    return 1234;
}

TEST(Threads, HandleIsSignalledWithExitCodeAndSuspendHolds) {
    auto go = Event(true, false);
    ThreadProbe probe{go.get()};
    DWORD tid = 0;
    hv::Handle t(CreateThread(nullptr, 0, ProbeThread, &probe, CREATE_SUSPENDED, &tid));
    ASSERT_TRUE(t);
    Sleep(20);
    EXPECT_EQ(probe.tid.load(), 0u);  // suspended: the routine has not run
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t.get(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // ResumeThread returns the previous suspend count, so 1 means that this call let the thread
    // go. The short wait then times out because the thread is parked on the event.
    EXPECT_EQ(ResumeThread(t.get()), 1u);
    EXPECT_EQ(WaitForSingleObject(t.get(), 20), WAIT_TIMEOUT);
    SetEvent(go.get());
    ASSERT_EQ(WaitForSingleObject(t.get(), kLong), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(t.get(), &code));
    EXPECT_EQ(code, 1234u);
    EXPECT_EQ(probe.tid.load(), tid);
    EXPECT_EQ(GetThreadId(t.get()), tid);
    EXPECT_NE(tid, GetCurrentThreadId());
}

// A thread made without asking for its id still tells it, at once after its start.
TEST(Threads, AThreadMadeWithoutItsIdTellsItAfterwards) {
    auto go = Event(true, false);
    ThreadProbe probe{go.get()};
    hv::Handle t(CreateThread(nullptr, 0, ProbeThread, &probe, 0, nullptr));
    ASSERT_TRUE(t);
    // The thread may not have stored its own id at this point, so the two ids are compared only
    // after it has ended.
    const DWORD tid = GetThreadId(t.get());
    EXPECT_NE(tid, 0u);
    EXPECT_NE(tid, GetCurrentThreadId());
    SetEvent(go.get());
    ASSERT_EQ(WaitForSingleObject(t.get(), kLong), WAIT_OBJECT_0);
    EXPECT_EQ(probe.tid.load(), tid);
}

// On Linux, PRIO_PROCESS with a thread id answers for that thread alone; the process id stands for
// the main thread.
int NiceOf(DWORD tid) {
    return getpriority(PRIO_PROCESS, id_t(tid));
}

TEST(Threads, PriorityLowersTheThreadAloneAndARefusedRaiseLeavesIt) {
    const int base = NiceOf(DWORD(getpid()));
    // Nice values end at 19, and the test goes up to base + 4. From 16 the result would be clamped
    // to 19 instead of reaching 20, and the check would fail.
    if (base > 15) GTEST_SKIP() << "the test runs at nice " << base;
    auto go = Event(true, false);
    ThreadProbe probe{go.get()};
    DWORD tid = 0;
    hv::Handle t(CreateThread(nullptr, 0, ProbeThread, &probe, 0, &tid));
    ASSERT_TRUE(t);
    ASSERT_TRUE(SetThreadPriority(t.get(), THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(NiceOf(tid), base + 2);
    // The step counts from the starting nice value and not from the last setting: base + 4, not
    // base + 2 + 4.
    ASSERT_TRUE(SetThreadPriority(t.get(), THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(NiceOf(tid), base + 4);
    EXPECT_EQ(NiceOf(GetCurrentThreadId()), base);  // the caller keeps its own

    // A raise without the right to it, as an ordinary user meets it (root drops to nobody).
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A zero limit forbids lowering the nice value without the privilege, and leaving root
        // gives that privilege up. The group changes first, because after setuid the process may
        // no longer change it.
        rlimit none{0, 0};
        setrlimit(RLIMIT_NICE, &none);
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        // Only the calling thread survives a fork, so the parent's probe thread does not exist
        // here and the child needs an event and a thread of its own.
        auto hold = Event(true, false);
        ThreadProbe inner{hold.get()};
        DWORD innerTid = 0;
        hv::Handle u(CreateThread(nullptr, 0, ProbeThread, &inner, 0, &innerTid));
        const int before = NiceOf(innerTid);
        const bool refused = !SetThreadPriority(u.get(), THREAD_PRIORITY_HIGHEST) &&
                             GetLastError() == ERROR_ACCESS_DENIED && NiceOf(innerTid) == before;
        SetEvent(hold.get());
        WaitForSingleObject(u.get(), kLong);
        // _exit skips exit handlers and destructors, so the copied test state is not torn down a
        // second time. Status 0 means refused as expected, 1 means not refused, and 2 that root
        // could not be dropped.
        _exit(refused ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    SetEvent(go.get());
    ASSERT_EQ(WaitForSingleObject(t.get(), kLong), WAIT_OBJECT_0);
}

TEST(Ticks, ThirtyTwoBitCountWrapsLikeWindows) {
    hv::SetTickBias(0);
    // Read with the bias at zero, so the new bias can be worked out from the plain count. If the
    // low half is 0x1000, the bias 0x100000000 - 0x1000 - 250 brings it to 0xFFFFFF06, which is
    // 250 below the wrap.
    const ULONGLONG raw = GetTickCount64();
    // Put the 32-bit count 250 ms before its wrap.
    hv::SetTickBias(0x100000000ULL - (raw & 0xFFFFFFFFULL) - 250);
    const DWORD before = GetTickCount();
    const ULONGLONG before64 = GetTickCount64();
    ASSERT_GE(before, 0xFFFFFFFFu - 250);
    // Longer than the 250 ms left, so the count is sure to pass zero. With 0xFFFFFF06 before and
    // 150 after, the unsigned difference is 250 + 150 = 400.
    Sleep(400);
    const DWORD after = GetTickCount();
    const ULONGLONG after64 = GetTickCount64();
    hv::SetTickBias(0);
    EXPECT_LT(after, before);                             // wrapped
    EXPECT_GE(static_cast<DWORD>(after - before), 400u);  // unsigned difference still right
    EXPECT_EQ(static_cast<DWORD>(after64), after);        // the low half of the 64-bit count
    EXPECT_GE(after64 - before64, 400u);
}

TEST(Interlocked, CompareExchangeReturnsPrevious) {
    volatile LONG v = 5;
    // The comparand 4 does not match, so nothing is stored, yet the current 5 is still returned.
    // Exchange calls return the old value, whereas increment returns the new one.
    EXPECT_EQ(InterlockedCompareExchange(&v, 9, 4), 5);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(InterlockedCompareExchange(&v, 9, 5), 5);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(InterlockedIncrement(&v), 10);
    EXPECT_EQ(InterlockedExchange(&v, 1), 10);
}

TEST(LastError, IsPerThread) {
    SetLastError(42);
    // Starts at 1 so that the expected 0 can only come from the new thread.
    DWORD seen = 1;
    std::thread([&] { seen = GetLastError(); }).join();
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(GetLastError(), 42u);
}

// Threads that contend hard lose no increment, and a held lock refuses a try.
TEST(SmallMutex, ExcludesUnderContentionAndRefusesATryWhileHeld) {
    hv::SmallMutex m;
    // Deliberately a plain long: if two holders ever overlapped, increments could be lost and the
    // sum fall short of 160000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                std::lock_guard guard(m);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 8L * 20000);
    m.lock();
    // The try comes from a second thread, so the test does not depend on what the lock does when
    // its own holder tries again.
    std::thread other([&] { EXPECT_FALSE(m.try_lock()); });
    other.join();
    m.unlock();
    EXPECT_TRUE(m.try_lock());
    m.unlock();
}

}  // namespace

// Two threads each store their own flag, fence and read the other's, one with the light half
// and one with the heavy, started together round by round: in no round do both read the
// other's flag unset (what the store buffer lets happen between plain stores and loads).
TEST(AsymmetricFence, OneOfTwoThreadsAlwaysSeesTheOthersStore) {
    constexpr int kRounds = 5000;
    std::atomic<int> go{-1};
    // Each side raises its own flag and writes its own seen and done; the main loop lowers the
    // flags between rounds. done starts at -1, as go does, so round 0 is not taken for finished.
    struct Side {
        std::atomic<int> flag{0}, seen{0}, done{-1};
    } light, heavy;
    auto run = [&](Side& mine, Side& other, void (*fence)()) {
        for (int round = 0; round < kRounds; ++round) {
            // Spinning, so that the two meet; then yielding, for a loaded machine with fewer
            // cores free than spinning threads.
            for (int spin = 0; go.load(std::memory_order_acquire) != round; ++spin)
                if (spin > 20000) std::this_thread::yield();
            // Store and load are relaxed, so that the fence between them is the only thing that
            // can forbid both sides from missing each other.
            mine.flag.store(1, std::memory_order_relaxed);
            fence();
            mine.seen.store(other.flag.load(std::memory_order_relaxed), std::memory_order_relaxed);
            // Releases seen to the main loop, whose acquire load of done pairs with it. Only after
            // both sides report may the flags be lowered for the next round.
            mine.done.store(round, std::memory_order_release);
        }
    };
    int bothMissed = 0;
    {
        std::jthread a([&] { run(light, heavy, &hv::AsymmetricFenceLight); });
        std::jthread b([&] { run(heavy, light, &hv::AsymmetricFenceHeavy); });
        for (int round = 0; round < kRounds; ++round) {
            // These relaxed resets are published by the release store to go, so a side that sees
            // the new round cannot read a flag left over from the last.
            light.flag.store(0, std::memory_order_relaxed);
            heavy.flag.store(0, std::memory_order_relaxed);
            go.store(round, std::memory_order_release);
            while (light.done.load(std::memory_order_acquire) != round ||
                   heavy.done.load(std::memory_order_acquire) != round)
                std::this_thread::yield();
            if (light.seen.load() == 0 && heavy.seen.load() == 0) ++bothMissed;
        }
    }
    EXPECT_EQ(bothMissed, 0);
}
