// CStartGate: a state that one thread makes while the others that ask for it wait, bounded.
// Open until closed; the thread that closed it never waits for it. A wait that overruns its
// bound closes the gate for good: a caller that found the state missing must not find it
// there later (a lock of all channels that locked nothing before an unlock of all).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/win/types.h"

class CStartGate {
public:
    // The calling thread is about to make the state.
    void Close();
    void Open();
    // True when the state is made, or being made by this thread. False once a wait overran;
    // *overran is set for the one call whose wait did so.
    bool Await(DWORD bound, bool* overran = nullptr) const;
    // The wait for the maker to end, overrun or not; false after the bound.
    bool AwaitMakerEnd(DWORD bound) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    bool m_bMaking = false;           // under m_lock
    mutable bool m_bOverrun = false;  // under m_lock; stays once set
    std::thread::id m_maker;          // under m_lock
    std::atomic<bool> m_bOpen{true};  // nothing being made and no overrun: no wait at all
};
