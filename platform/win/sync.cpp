/*
 * Provides Win32 events, mutexes, threads, waits, critical sections and clocks on top of Linux
 * primitives. A handle is an id in a process-wide table that leads to a shared KObject. A wait
 * resolves its handles first, then under SyncLock probes the objects with IsSignaled, takes them
 * with Acquire, or queues a Waiter on each and sleeps until NotifyWaiters. Signals are raised
 * under the same lock, so none is lost between a probe and the sleep. Named mutexes also lock
 * bytes of a file in the run folder, which is how processes exclude each other. The handle table's
 * lock is never taken while SyncLock is held.
 */
#include "platform/win/sync.h"

#include <fcntl.h>
#include <linux/membarrier.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <thread>
#include <unordered_map>

#include "platform/win/asymmetric_fence.h"
#include "platform/win/kobject.h"
#include "platform/win/root.h"

using namespace std::chrono_literals;

namespace hv::detail {

namespace {
thread_local DWORD t_lastError = 0;
}  // namespace

// One lock guards the state of all waitable objects, so that a wait on several can test and take
// them as a single step.
std::mutex& SyncLock() {
    static auto* m = new std::mutex;  // never destroyed: threads may wait during exit
    return *m;
}

// Removes at most one entry. A wait calls it once for each AddWaiter it made, so an object listed
// twice in a wait-any is left clean too.
void KObject::RemoveWaiter(Waiter* w) {
    auto it = std::find(waiters_.begin(), waiters_.end(), w);
    if (it != waiters_.end()) waiters_.erase(it);
}

// Call with SyncLock held. Waking grants nothing: each waiter probes again once it has the lock,
// so of several woken by an auto-reset event one takes it and the rest go back to sleep.
void KObject::NotifyWaiters() {
    for (Waiter* w : waiters_) w->cv.notify_all();
}

namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KObject>> map;
    std::uintptr_t next = 0x1000;
};

HandleTable& Handles() {
    static auto* t = new HandleTable;
    return *t;
}

}  // namespace

HANDLE NewHandle(std::shared_ptr<KObject> obj) {
    auto& t = Handles();
    std::lock_guard g(t.lock);
    // Ids run 0x1000, 0x1004, 0x1008 and are not given out again after a close, so a stale handle
    // fails the lookup instead of reaching a newer object.
    const std::uintptr_t id = t.next;
    t.next += 4;
    t.map.emplace(id, std::move(obj));
    return reinterpret_cast<HANDLE>(id);
}

// The returned reference keeps the object alive for the caller even if another thread closes the
// handle meanwhile.
std::shared_ptr<KObject> LookupHandle(HANDLE h) {
    auto& t = Handles();
    std::lock_guard g(t.lock);
    auto it = t.map.find(reinterpret_cast<std::uintptr_t>(h));
    return it == t.map.end() ? nullptr : it->second;
}

bool CloseHandleEntry(HANDLE h) {
    std::shared_ptr<KObject> obj;  // released after the table lock: its destructor may block
    auto& t = Handles();
    std::lock_guard g(t.lock);
    auto it = t.map.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == t.map.end()) return false;
    obj = std::move(it->second);
    t.map.erase(it);
    return true;
}

DWORD CurrentTid() {
    // The kernel's thread id, asked for once per thread. It serves as the owner id of mutexes and
    // as the id that setpriority takes.
    thread_local const DWORD tid = static_cast<DWORD>(::syscall(SYS_gettid));
    return tid;
}

}  // namespace hv::detail

using namespace hv::detail;

// ---------------------------------------------------------------- last error

DWORD GetLastError() {
    return t_lastError;
}
void SetLastError(DWORD dwErrCode) {
    t_lastError = dwErrCode;
}

// ---------------------------------------------------------------- time

namespace {

std::atomic<ULONGLONG>& TickBias() {
    // Read from the environment at first use. Base 0 also accepts hexadecimal: 0xFFFF0000 makes
    // GetTickCount wrap to 0 when the monotonic clock reads 65,536 ms.
    static std::atomic<ULONGLONG> bias = [] {
        const char* e = std::getenv("HV_TICK_BIAS_MS");
        return e && *e ? std::strtoull(e, nullptr, 0) : 0ULL;
    }();
    return bias;
}

ULONGLONG MonotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ULONGLONG(ts.tv_sec) * 1000000000ULL + ULONGLONG(ts.tv_nsec);
}

}  // namespace

// Replaces the bias, the one from the environment included. The tick counters move with it, while
// QueryPerformanceCounter and the deadlines of waits do not.
void hv::SetTickBias(ULONGLONG biasMs) {
    TickBias().store(biasMs);
}

ULONGLONG GetTickCount64() {
    return MonotonicNs() / 1000000ULL + TickBias().load();
}
DWORD GetTickCount() {
    // Keeps the low 32 bits, so the count wraps after about 49.7 days. Unsigned differences stay
    // right across the wrap: 0x10 - 0xFFFFFFF0 is 0x20.
    return static_cast<DWORD>(GetTickCount64());
}
DWORD timeGetTime() {
    return GetTickCount();
}

MMRESULT timeGetDevCaps(TIMECAPS* ptc, UINT cbtc) {
    if (!ptc || cbtc < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
    ptc->wPeriodMin = 1;
    ptc->wPeriodMax = 1000000;
    return TIMERR_NOERROR;
}

void Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (dwMilliseconds == INFINITE) {
        // INFINITE never returns; the sleep is repeated in pieces of a day.
        for (;;) std::this_thread::sleep_for(24h);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    if (!lpPerformanceCount) return FALSE;
    // One count is one nanosecond, which has to agree with the 1,000,000,000 per second that
    // QueryPerformanceFrequency reports.
    lpPerformanceCount->QuadPart = static_cast<LONGLONG>(MonotonicNs());
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    if (!lpFrequency) return FALSE;
    lpFrequency->QuadPart = 1000000000LL;
    return TRUE;
}

// ---------------------------------------------------------------- events

namespace {

// An event that stays set until reset (manual) or until one wait takes it (auto-reset). Setting it
// with nobody waiting is remembered, so a later wait returns at once.
class EventObject : public KObject {
public:
    EventObject(bool manual, bool initial) : manual_(manual), signaled_(initial) {}
    bool IsSignaled(DWORD) override { return signaled_; }
    // Called after a successful probe, under the same hold of SyncLock. The result false means not
    // abandoned, a state events do not have.
    bool Acquire(DWORD) override {
        if (!manual_) signaled_ = false;
        return false;
    }
    void Set(bool on) {
        signaled_ = on;
        if (on) NotifyWaiters();
    }

private:
    const bool manual_;
    bool signaled_;
};

// Named objects of this process, by name (case-sensitive, as on Windows). Entries die with the
// last handle.
template <class T>
struct NameTable {
    // Held from the lookup of a name to its insertion, so that two threads creating the same name
    // end up with one object.
    std::mutex lock;
    // Weak pointers, so the table keeps no object alive; a slot whose object is gone is filled
    // anew by the next creator.
    std::map<std::string, std::weak_ptr<T>> map;
};

NameTable<EventObject>& EventNames() {
    static auto* t = new NameTable<EventObject>;
    return *t;
}

// "Global\" and "Local\" select a session namespace on Windows; here there is one namespace
// per system root.
std::string CanonicalName(LPCSTR name) {
    std::string n(name);
    // Global\X, Local\X and X all give X. One prefix is dropped at most: Global\Local\X gives
    // Local\X.
    for (const char* prefix : {"Global\\", "Local\\"})
        if (n.rfind(prefix, 0) == 0) return n.substr(std::char_traits<char>::length(prefix));
    return n;
}

}  // namespace

HANDLE CreateEventA(void*, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
    if (!lpName || !*lpName) {
        SetLastError(ERROR_SUCCESS);
        return NewHandle(
            std::make_shared<EventObject>(bManualReset != FALSE, bInitialState != FALSE));
    }
    auto& t = EventNames();
    std::lock_guard g(t.lock);
    auto& slot = t.map[CanonicalName(lpName)];
    // The existing event keeps its own type and state. The arguments of this call are ignored, and
    // the caller learns of it through the last error alone.
    if (auto existing = slot.lock()) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return NewHandle(existing);
    }
    auto ev = std::make_shared<EventObject>(bManualReset != FALSE, bInitialState != FALSE);
    slot = ev;
    SetLastError(ERROR_SUCCESS);
    return NewHandle(ev);
}

HANDLE OpenEventA(DWORD, BOOL, LPCSTR lpName) {
    if (!lpName || !*lpName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The table lives in this process's memory, so an event made by another process is not found.
    auto& t = EventNames();
    std::lock_guard g(t.lock);
    auto it = t.map.find(CanonicalName(lpName));
    if (it != t.map.end())
        if (auto existing = it->second.lock()) return NewHandle(existing);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

static BOOL SetEventState(HANDLE h, bool on) {
    auto ev = LookupHandleAs<EventObject>(h);
    if (!ev) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard g(SyncLock());
    ev->Set(on);
    return TRUE;
}

BOOL SetEvent(HANDLE hEvent) {
    return SetEventState(hEvent, true);
}
BOOL ResetEvent(HANDLE hEvent) {
    return SetEventState(hEvent, false);
}

// ---------------------------------------------------------------- mutexes

namespace {

// Byte layout of a named mutex's lock file: byte 0 is read-locked by every process that has
// the mutex open (existence), byte 1 write-locked by the owning process, byte 2 holds 1 while
// an owner holds it, so that an owner that died leaves it set (abandoned).
constexpr off_t kExistByte = 0;
constexpr off_t kOwnerByte = 1;
constexpr off_t kMarkerByte = 2;

bool OfdLock(int fd, short type, off_t at, bool wait) {
    // The braces zero l_pid as well, which the F_OFD commands require.
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    // These locks belong to the open file description, not to the process: two opens of one file
    // conflict even within a process, and closing one leaves the other's locks in place. Without
    // wait, false usually means that someone else holds the byte.
    while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// A recursive mutex, private to the process when fd_ is -1. Handles of one name in this process
// share one object and one descriptor, so the file lock cannot tell their threads apart; owner_
// and count_ do that, and the file lock keeps out other processes. With count_ at 0, fileLocked_
// is true only between a probe and the Acquire or Unprobe that follows under the same hold of
// SyncLock.
class MutexObject : public KObject, public std::enable_shared_from_this<MutexObject> {
public:
    explicit MutexObject(int fd = -1) : fd_(fd) {}
    ~MutexObject() override {
        if (fd_ >= 0) ::close(fd_);  // drops every lock of this description
    }

    // Probing has a side effect: for a free named mutex it takes the owner byte. A true answer
    // must therefore be followed by Acquire or Unprobe before SyncLock is let go. An owned mutex
    // counts as signaled for its owner, which allows nested waits.
    bool IsSignaled(DWORD tid) override {
        if (count_ > 0) return owner_ == tid;
        if (fd_ < 0) return true;
        if (!fileLocked_) fileLocked_ = OfdLock(fd_, F_WRLCK, kOwnerByte, false);
        return fileLocked_;
    }

    bool Acquire(DWORD tid) override;

    // Gives back what the probe locked; otherwise other processes would be shut out by a mutex
    // that nobody owns.
    void Unprobe() override {
        if (fd_ >= 0 && count_ == 0 && fileLocked_) UnlockFile();
    }

    // While a thread here owns the mutex, its Release notifies the waiters. Otherwise the holder
    // is another process, whose release sends no signal here.
    bool NeedsPolling() const override { return fd_ >= 0 && count_ == 0; }

    // Under SyncLock.
    bool Release(DWORD tid);
    void Abandon();
    bool Named() const { return fd_ >= 0; }

private:
    void UnlockFile() {
        OfdLock(fd_, F_UNLCK, kOwnerByte, false);
        fileLocked_ = false;
    }

    const int fd_;
    DWORD owner_ = 0;
    LONG count_ = 0;
    bool abandoned_ = false;
    bool fileLocked_ = false;
};

// Mutexes owned by the current thread; a thread that ends with some abandons them.
struct OwnedMutexes {
    std::vector<std::shared_ptr<MutexObject>> list;
    // Covers threads that CreateThread did not start. For its own threads ThreadEntry has already
    // emptied the list by the time this runs.
    ~OwnedMutexes() {
        std::lock_guard g(SyncLock());
        for (auto& m : list) m->Abandon();
        list.clear();
    }
};
thread_local OwnedMutexes t_owned;

bool MutexObject::Acquire(DWORD tid) {
    bool wasAbandoned = false;
    // Only the first take sets owner, marker and list entry; nested ones just count. For a named
    // mutex the owner byte is already locked by IsSignaled.
    if (count_ == 0) {
        owner_ = tid;
        wasAbandoned = abandoned_;
        abandoned_ = false;
        if (fd_ >= 0) {
            char marker = 0;
            // A marker still at 1 means that the last owner went without Release: the kernel
            // dropped its lock but the byte stayed. Say process A takes the mutex and dies; B then
            // locks the owner byte, reads 1 and reports the mutex abandoned. A file too short to
            // hold the byte reads as not abandoned.
            if (::pread(fd_, &marker, 1, kMarkerByte) == 1 && marker == 1) wasAbandoned = true;
            marker = 1;
            (void)!::pwrite(fd_, &marker, 1, kMarkerByte);
        }
        // The list holds a reference, so an owned mutex stays locked even when its last handle is
        // closed.
        t_owned.list.push_back(shared_from_this());
    }
    ++count_;
    return wasAbandoned;
}

bool MutexObject::Release(DWORD tid) {
    if (count_ == 0 || owner_ != tid) return false;
    // Each successful wait needs its own release: after three, the first two only bring the count
    // to 2 and 1.
    if (--count_ > 0) return true;
    owner_ = 0;
    if (fd_ >= 0) {
        // The marker is cleared before the owner byte is unlocked. The other way round, another
        // process could take the mutex in between and read a stale 1, or have its own 1
        // overwritten.
        const char marker = 0;
        (void)!::pwrite(fd_, &marker, 1, kMarkerByte);
        UnlockFile();
    }
    auto& l = t_owned.list;
    auto it = std::find_if(l.begin(), l.end(), [this](auto& p) { return p.get() == this; });
    // This may drop the list's reference; the caller's own keeps the object alive for the rest of
    // the method.
    if (it != l.end()) l.erase(it);
    NotifyWaiters();
    return true;
}

// Ends the ownership whatever the nesting depth. It leaves t_owned alone because its callers are
// walking that list and clear it themselves.
void MutexObject::Abandon() {
    count_ = 0;
    owner_ = 0;
    abandoned_ = true;
    if (fd_ >= 0) UnlockFile();  // the marker stays set: other processes see it abandoned
    NotifyWaiters();
}

NameTable<MutexObject>& MutexNames() {
    static auto* t = new NameTable<MutexObject>;
    return *t;
}

// Turns a mutex name into one file name: a/b becomes mutex.a%2Fb. Since / and % are escaped too,
// no name leads out of the run folder and different names get different files.
std::string LockFileName(const std::string& name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "mutex.";
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '_' || c == '-') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Opens the lock file of a named mutex and joins the processes that have it open. create:
// make it when missing. existed tells whether another process had it open. -1 with the last
// error set on failure.
int OpenNamedLock(const std::string& name, bool create, bool& existed) {
    if (name.size() > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return -1;
    }
    if (!hv::EnsureRunDir()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    const auto path = hv::RunDir() / LockFileName(name);
    // O_CLOEXEC keeps the descriptor out of programs started by exec; they would share the open
    // description and keep its locks alive.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return -1;
    }
    // Nobody else holds the existence byte when we can write-lock it.
    existed = !OfdLock(fd, F_WRLCK, kExistByte, false);
    // The file alone proves nothing, since it outlasts its users. With nobody holding the
    // existence byte, an opener finds no mutex, and closing drops the lock just taken.
    if (!existed && !create) {
        ::close(fd);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return -1;
    }
    if (!existed) {
        const char marker = 0;  // a fresh mutex: what an earlier generation left means nothing
        (void)!::pwrite(fd, &marker, 1, kMarkerByte);
    }
    // Downgrade (atomic for our own write lock) or join the readers. A creator that holds the
    // write lock downgrades at once; 5 s covers a loaded machine, after that: ERROR_TIMEOUT.
    const ULONGLONG until = GetTickCount64() + 5000;
    while (!OfdLock(fd, F_RDLCK, kExistByte, false)) {
        if (GetTickCount64() >= until) {
            ::close(fd);
            SetLastError(ERROR_TIMEOUT);
            return -1;
        }
        std::this_thread::sleep_for(1ms);
    }
    // The read lock lasts until MutexObject closes the descriptor. It is what makes the write
    // probe of the next process fail and so sets existed there.
    return fd;
}

HANDLE OpenOrCreateMutex(LPCSTR lpName, bool create, BOOL bInitialOwner) {
    const std::string name = CanonicalName(lpName);
    auto& t = MutexNames();
    std::shared_ptr<MutexObject> m;
    bool existed = false;
    {
        // Held while the file is opened too. Two threads opening a new name at once would
        // otherwise use two descriptors, and the second would take the first for another process.
        std::lock_guard g(t.lock);
        auto& slot = t.map[name];
        m = slot.lock();
        if (m) {
            existed = true;
        } else {
            const int fd = OpenNamedLock(name, create, existed);
            if (fd < 0) {
                // Removes the empty slot that the lookup above created.
                t.map.erase(name);
                return nullptr;
            }
            m = std::make_shared<MutexObject>(fd);
            slot = m;
        }
    }
    // The name lock is free again here, as the wait below can block: another process may have
    // opened and taken the mutex in the meantime.
    HANDLE h = NewHandle(m);
    // Windows gives the initial ownership only to the creator.
    if (create && bInitialOwner && !existed) WaitForSingleObject(h, INFINITE);
    // Set last, because the calls before it can change the last error.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

}  // namespace

HANDLE CreateMutexA(void*, BOOL bInitialOwner, LPCSTR lpName) {
    if (lpName && *lpName) return OpenOrCreateMutex(lpName, true, bInitialOwner);
    auto m = std::make_shared<MutexObject>();
    if (bInitialOwner) {
        std::lock_guard g(SyncLock());
        // No wait is needed, as nobody else can reach the new object yet.
        m->Acquire(CurrentTid());
    }
    SetLastError(ERROR_SUCCESS);
    return NewHandle(m);
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR lpName) {
    if (!lpName || !*lpName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE h = OpenOrCreateMutex(lpName, false, FALSE);
    // Replaces the ERROR_ALREADY_EXISTS that a successful open leaves behind.
    if (h) SetLastError(ERROR_SUCCESS);
    return h;
}

BOOL ReleaseMutex(HANDLE hMutex) {
    auto m = LookupHandleAs<MutexObject>(hMutex);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard g(SyncLock());
    if (!m->Release(CurrentTid())) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------- waits

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds) {
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // These references keep the objects alive through the wait, even if their handles are closed
    // by another thread.
    std::vector<std::shared_ptr<KObject>> objs;
    objs.reserve(nCount);
    for (DWORD i = 0; i < nCount; ++i) {
        auto o = LookupHandle(lpHandles[i]);
        if (!o) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (bWaitAll && std::find(objs.begin(), objs.end(), o) != objs.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);  // Windows refuses duplicates in wait-all
            return WAIT_FAILED;
        }
        objs.push_back(std::move(o));
    }
    const DWORD tid = CurrentTid();
    // Not used for INFINITE, whose numeric value would otherwise mean a limit of about 49.7 days.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);

    // Lives on this stack, so it must be off all lists before the function returns. The returns
    // inside the loop are reached only before it is queued or after a full round of RemoveWaiter.
    Waiter waiter;
    std::unique_lock lk(SyncLock());
    for (;;) {
        if (bWaitAll) {
            bool all = true;
            for (auto& o : objs) all = o->IsSignaled(tid) && all;  // probe every one
            if (all) {
                // SyncLock has been held since the probes, so either all objects are taken or
                // none. Acquire runs for each one, and the first abandoned one decides the result:
                // with objects 1 and 2 abandoned it is WAIT_ABANDONED_0 + 1.
                DWORD result = WAIT_OBJECT_0;
                for (DWORD i = 0; i < nCount; ++i)
                    if (objs[i]->Acquire(tid) && result == WAIT_OBJECT_0)
                        result = WAIT_ABANDONED_0 + i;
                return result;
            }
            // Without this, a named mutex that was free would stay locked against other processes
            // while this thread sleeps waiting for the rest.
            for (auto& o : objs) o->Unprobe();
        } else {
            for (DWORD i = 0; i < nCount; ++i) {
                // The lowest signaled index wins and is the only one taken. Later objects are not
                // probed, so no file lock is left over.
                if (objs[i]->IsSignaled(tid))
                    return objs[i]->Acquire(tid) ? WAIT_ABANDONED_0 + i : WAIT_OBJECT_0 + i;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        // Tested after the objects, so a timeout of 0 still gets one look, and an object signaled
        // just at the deadline is taken.
        if (dwMilliseconds != INFINITE && now >= deadline) return WAIT_TIMEOUT;

        bool polling = false;
        for (auto& o : objs) {
            o->AddWaiter(&waiter);
            polling = polling || o->NeedsPolling();
        }
        // Objects held by another process change without telling us: look again every 5 ms.
        auto until = dwMilliseconds == INFINITE ? now + 24h : deadline;
        // The deadline still counts when it is nearer: a wait of 12 ms sleeps about 5, 5 and 2 ms.
        if (polling) until = std::min(until, now + 5ms);
        waiter.cv.wait_until(lk, until);
        for (auto& o : objs) o->RemoveWaiter(&waiter);
    }
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

BOOL CloseHandle(HANDLE hObject) {
    // This value is the pseudo-handle of the current process, as DuplicateHandle takes it; it has
    // no table entry to remove.
    if (hObject == INVALID_HANDLE_VALUE) return TRUE;
    if (!CloseHandleEntry(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     HANDLE* lpTargetHandle, DWORD, BOOL, DWORD dwOptions) {
    // Null and the pseudo-handle both stand for this process; handles cannot be passed to another
    // one.
    const HANDLE self = INVALID_HANDLE_VALUE;
    if ((hSourceProcessHandle && hSourceProcessHandle != self) ||
        (hTargetProcessHandle && hTargetProcessHandle != self) || !lpTargetHandle) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    auto o = LookupHandle(hSourceHandle);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lpTargetHandle = NewHandle(std::move(o));
    // The new entry exists by now, so the object outlives the loss of the source handle.
    if (dwOptions & DUPLICATE_CLOSE_SOURCE) CloseHandleEntry(hSourceHandle);
    return TRUE;
}

// ---------------------------------------------------------------- critical sections

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // The owner may enter again, as on Windows; a default pthread mutex could block on itself
    // there.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->Mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    cs->OwningThread = 0;
    cs->RecursionCount = 0;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD) {
    InitializeCriticalSection(cs);
    return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
    pthread_mutex_lock(&cs->Mutex);
    // Owner and count are written only by the thread that holds the mutex.
    cs->OwningThread = CurrentTid();
    ++cs->RecursionCount;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    if (pthread_mutex_trylock(&cs->Mutex) != 0) return FALSE;
    cs->OwningThread = CurrentTid();
    ++cs->RecursionCount;
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    // Done before the unlock, since afterwards another thread may already be writing these fields.
    if (--cs->RecursionCount == 0) cs->OwningThread = 0;
    pthread_mutex_unlock(&cs->Mutex);
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    pthread_mutex_destroy(&cs->Mutex);
}

// ---------------------------------------------------------------- threads

namespace {

// State of a thread, shared by its handles and the thread itself. Once ended is set it stays set,
// so any number of waits succeed. routine and param are filled in before the thread starts and
// need no lock; stateChanged announces both the reported id and a resume.
class ThreadObject : public KObject {
public:
    bool IsSignaled(DWORD) override { return ended; }

    // Under SyncLock.
    bool ended = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD tid = 0;
    DWORD suspendCount = 0;
    bool started = false;  // the new thread has stored its id
    std::condition_variable stateChanged;

    LPTHREAD_START_ROUTINE routine = nullptr;
    LPVOID param = nullptr;
};

void* ThreadEntry(void* arg) {
    // The thread holds its own reference; the creator handed it over.
    std::shared_ptr<ThreadObject> self(*static_cast<std::shared_ptr<ThreadObject>*>(arg));
    delete static_cast<std::shared_ptr<ThreadObject>*>(arg);
    {
        std::unique_lock lk(SyncLock());
        // Reported before the suspension below, so that the id of a thread created suspended can
        // be had without resuming it.
        self->tid = CurrentTid();
        self->started = true;
        self->stateChanged.notify_all();
        // The condition is tested before sleeping, so a ResumeThread that came earlier is not
        // missed.
        self->stateChanged.wait(lk, [&] { return self->suspendCount == 0; });
    }
    const DWORD code = self->routine(self->param);
    {
        std::lock_guard g(SyncLock());
        for (auto& m : t_owned.list) m->Abandon();  // before the end is visible to waiters
        t_owned.list.clear();
        // Code and end change under one hold of the lock, so whoever sees the thread ended also
        // gets its final code.
        self->exitCode = code;
        self->ended = true;
        self->NotifyWaiters();
    }
    return nullptr;
}

// The thread's id, once it has run far enough to report it; 0 when it did not within 30 s,
// which covers any loaded machine.
DWORD AwaitThreadId(ThreadObject& t) {
    std::unique_lock lk(SyncLock());
    return t.stateChanged.wait_for(lk, 30s, [&] { return t.started; }) ? t.tid : 0;
}

}  // namespace

HANDLE CreateThread(void*, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto t = std::make_shared<ThreadObject>();
    t->routine = lpStartAddress;
    t->param = lpParameter;
    t->suspendCount = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nobody joins the thread; its end is learnt through the ThreadObject.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Small sizes are raised to 64 KiB, so 4096 asks for 65536; 0 keeps the default size.
    if (dwStackSize) pthread_attr_setstacksize(&attr, std::max<SIZE_T>(dwStackSize, 65536));
    // Carries a reference through the void pointer. ThreadEntry deletes it, or the failure branch
    // below when no thread was started; exactly one of them does.
    auto* ref = new std::shared_ptr<ThreadObject>(t);
    pthread_t th;
    const int rc = pthread_create(&th, &attr, ThreadEntry, ref);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete ref;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Only a caller that asks for the id waits for the new thread to run and report it: on a
    // loaded machine that can take milliseconds.
    if (lpThreadId) {
        const DWORD tid = AwaitThreadId(*t);
        if (!tid) {
            SetLastError(ERROR_TIMEOUT);
            return nullptr;  // the thread keeps its own reference and runs when it can
        }
        *lpThreadId = tid;
    }
    return NewHandle(t);
}

DWORD ResumeThread(HANDLE hThread) {
    auto t = LookupHandleAs<ThreadObject>(hThread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    std::lock_guard g(SyncLock());
    // Returns the count before the call: 1 means that this call set the thread going, 0 that it
    // was not suspended.
    const DWORD prev = t->suspendCount;
    if (prev > 0 && --t->suspendCount == 0) t->stateChanged.notify_all();
    return prev;
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    auto t = LookupHandleAs<ThreadObject>(hThread);
    if (!t || !lpExitCode) {
        SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard g(SyncLock());
    *lpExitCode = t->exitCode;
    return TRUE;
}

DWORD GetThreadId(HANDLE hThread) {
    auto t = LookupHandleAs<ThreadObject>(hThread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The id is kept in the object, so it can still be read after the thread has ended.
    return AwaitThreadId(*t);
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
    const DWORD tid = GetThreadId(hThread);
    if (!tid) return FALSE;
    // -1 is also a valid nice value, so errno must be cleared first to tell it from a failure.
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, id_t(getpid()));
    if (base == -1 && errno != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Reckoned from the main thread's nice value, so repeated calls do not add up. From base 0,
    // priority 2 gives -4 and -1 gives 2, while 15 would give -30 and is held at -20. On Linux the
    // call below then changes that one thread.
    const int nice = std::clamp(base - 2 * nPriority, -20, 19);
    if (setpriority(PRIO_PROCESS, id_t(tid), nice) == 0) return TRUE;
    SetLastError(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
    return FALSE;
}

DWORD GetCurrentThreadId() {
    return CurrentTid();
}

namespace hv {
namespace {

// The kernel refuses the private expedited barrier to a process that has not registered for it.
bool RegisterProcessWideFence() {
    return ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

}  // namespace

// Set during static initialisation. When false, AsymmetricFenceHeavy consists of its two ordinary
// fences.
const bool g_processWideFence = RegisterProcessWideFence();

// Makes the running threads of this process pass a full memory barrier, so that the frequent side
// of a pairing can do without one of its own. The cost falls on the caller, through a system call.
void AsymmetricFenceHeavy() {
    // Fenced here too: what this thread stored is seen before what it loads next.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (g_processWideFence &&
        ::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0) {
        // A forked child may have lost the registration its parent made: made again, once.
        if (!RegisterProcessWideFence() ||
            ::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
            std::abort();  // the light halves would be left without their fence
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

}  // namespace hv
