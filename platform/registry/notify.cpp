/*
 * Keeps a list of registry watches and signals their events from a background thread that compares
 * the store's change stamps with those saved in each watch. AddWatch appends an entry and starts
 * the thread when this process has none; DropWatches removes a handle's entries and leaves the
 * signalling to its caller. The thread copies the list under the mutex, reads the store without
 * it, then takes it again to remove what fired. At exit the thread is stopped and joined.
 */
#include "platform/registry/notify.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/registry/registry.h"
#include "platform/win/sync.h"

namespace hv::registry::detail {

namespace {

// How often the watcher looks at the store; a change made by any process is signalled within
// about this time.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// Stamps only need to exceed those saved when the watch was set. With a saved value stamp of 7, a
// current 7 stays quiet and 8 fires; subtree picks the tree-wide pair instead of the key's own.
bool Fired(const Watch& w, const Stamps& now) {
    if (w.filter & REG_NOTIFY_CHANGE_NAME) {
        if ((w.subtree ? now.treeNames : now.names) > (w.subtree ? w.base.treeNames : w.base.names))
            return true;
    }
    if (w.filter & REG_NOTIFY_CHANGE_LAST_SET) {
        if ((w.subtree ? now.treeValues : now.values) >
            (w.subtree ? w.base.treeValues : w.base.values))
            return true;
    }
    return false;
}

class Notifier {
public:
    static Notifier& Get() {
        // Never destroyed: handles may be closed from other modules' static destructors.
        static Notifier* n = new Notifier;
        return *n;
    }

    void Add(const std::filesystem::path& file, const Watch& w) {
        std::lock_guard lk(mu_);
        if (file_.empty()) file_ = file;
        watches_.push_back(Entry{nextId_++, w});
        // Makes the next pass examine the list even if the store has not moved, since a change may
        // have landed between taking the base stamps and this call.
        ++generation_;
        // A forked child has no watcher thread even if its parent had one.
        if (!thread_ || threadPid_ != ::getpid()) {
            stop_ = false;
            threadPid_ = ::getpid();
            thread_ = new std::thread([this] { Loop(); });  // owned by Stop()
        }
        cv_.notify_all();
    }

    // Several watches may share a handle, so the whole list is searched. The events are returned
    // so that the caller can signal them after the lock is released.
    std::vector<HANDLE> Drop(HKEY h) {
        std::vector<HANDLE> events;
        std::lock_guard lk(mu_);
        for (auto it = watches_.begin(); it != watches_.end();) {
            if (it->w.handle == h) {
                events.push_back(it->w.event);
                it = watches_.erase(it);
            } else {
                ++it;
            }
        }
        return events;
    }

    void Stop() {
        std::thread* t = nullptr;
        {
            std::lock_guard lk(mu_);
            // After a fork the copied pointer names a thread that exists only in the parent, so a
            // child must not join it.
            if (!thread_ || threadPid_ != ::getpid()) return;
            stop_ = true;
            t = thread_;
            thread_ = nullptr;
            cv_.notify_all();
        }
        // Joined without the mutex, because Loop has to take it to see stop_.
        t->join();
        delete t;
    }

private:
    struct Entry {
        std::uint64_t id;
        Watch w;
    };

    void Loop() {
        std::unique_ptr<Store> store;  // this thread's own connection
        std::int64_t lastSeq = -1;
        // The generation counter starts at 1, so the first pass is never taken for an unchanged
        // one.
        std::uint64_t lastGen = 0;
        for (;;) {
            std::vector<Entry> snapshot;
            std::uint64_t gen = 0;
            std::filesystem::path file;
            {
                std::unique_lock lk(mu_);
                // This wait is the polling pause. New watches do not cut it short; a stop request
                // does.
                cv_.wait_for(lk, kPollInterval, [this] { return stop_; });
                if (stop_) return;
                if (watches_.empty()) {
                    cv_.wait(lk, [this] { return stop_ || !watches_.empty(); });
                    if (stop_) return;
                }
                snapshot = watches_;
                gen = generation_;
                file = file_;
            }
            if (!store && Store::Open(file, &store) != ERROR_SUCCESS) continue;
            std::int64_t seq = 0;
            if (store->LastSequence(&seq) != ERROR_SUCCESS) continue;
            if (seq == lastSeq && gen == lastGen) continue;

            std::vector<std::uint64_t> fired;
            // The sequence is remembered only when each key could be read. Otherwise the next pass
            // repeats the comparison instead of skipping it as unchanged.
            bool complete = true;
            for (const Entry& e : snapshot) {
                Stamps now;
                const LONG r = store->GetStamps(e.w.key, &now);
                if (r == ERROR_KEY_DELETED || (r == ERROR_SUCCESS && Fired(e.w, now)))
                    fired.push_back(e.id);
                else if (r != ERROR_SUCCESS)
                    complete = false;  // look again next time
            }
            if (complete) {
                lastSeq = seq;
                lastGen = gen;
            }
            if (fired.empty()) continue;

            std::vector<HANDLE> events;
            {
                std::lock_guard lk(mu_);
                // Entries are matched by id because the list may have changed while the store was
                // being read.
                for (std::uint64_t id : fired) {
                    for (auto it = watches_.begin(); it != watches_.end(); ++it) {
                        // Only those still there: a closed handle signalled its own.
                        if (it->id == id) {
                            events.push_back(it->w.event);
                            watches_.erase(it);
                            break;
                        }
                    }
                }
                ++generation_;
            }
            // Signalled after removal and outside the lock, so a woken thread can set a new watch
            // at once.
            for (HANDLE ev : events) ::SetEvent(ev);
        }
    }

    std::mutex mu_;  // guards every field below
    std::condition_variable cv_;
    std::vector<Entry> watches_;
    std::uint64_t nextId_ = 1;
    std::uint64_t generation_ = 1;  // changes whenever watches_ does
    std::filesystem::path file_;
    std::thread* thread_ = nullptr;
    pid_t threadPid_ = 0;
    bool stop_ = false;
};

// Joins the watcher before the process's other libraries go away.
struct StopAtExit {
    ~StopAtExit() { Notifier::Get().Stop(); }
} g_stopAtExit;

}  // namespace

void AddWatch(const std::filesystem::path& storeFile, const Watch& watch) {
    Notifier::Get().Add(storeFile, watch);
}

std::vector<HANDLE> DropWatches(HKEY handle) {
    return Notifier::Get().Drop(handle);
}

}  // namespace hv::registry::detail
