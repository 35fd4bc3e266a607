// Internal to hv_win: the kernel-object stand-ins behind HANDLEs and the wait machinery.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/types.h"

namespace hv::detail {

// One lock guards the signal state of every waitable object, so that a wait on several
// objects sees and takes them atomically. It is held only for state changes, never across a
// call out of this layer.
std::mutex& SyncLock();

// A thread blocked in a wait; objects it waits on notify it when their state changes.
struct Waiter {
    std::condition_variable cv;
};

class KObject {
public:
    virtual ~KObject() = default;

    // All below run under SyncLock().
    // Whether the calling thread (tid) could take the object now.
    virtual bool IsSignaled(DWORD tid) = 0;
    // Takes it (auto-reset events reset, mutexes become owned); true when it was abandoned.
    virtual bool Acquire(DWORD tid) {
        (void)tid;
        return false;
    }
    // A wait that looked at the object did not take it (drops what IsSignaled reserved).
    virtual void Unprobe() {}
    // True when the state can change without a notification (another process holds it), so
    // a waiter must look again now and then.
    virtual bool NeedsPolling() const { return false; }

    void AddWaiter(Waiter* w) { waiters_.push_back(w); }
    void RemoveWaiter(Waiter* w);
    void NotifyWaiters();

private:
    std::vector<Waiter*> waiters_;
};

// Handle table: handles are small numbers, never object addresses, so a stale or foreign
// handle is refused rather than followed.
HANDLE NewHandle(std::shared_ptr<KObject> obj);
std::shared_ptr<KObject> LookupHandle(HANDLE h);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE h) {
    return std::dynamic_pointer_cast<T>(LookupHandle(h));
}
bool CloseHandleEntry(HANDLE h);

DWORD CurrentTid();

}  // namespace hv::detail
