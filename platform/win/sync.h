// Threads, waits and synchronisation objects with Win32 semantics: last-error codes, tick
// counts, events, mutexes (re-entrant, abandoned, named across processes), critical sections,
// threads as waitable handles and the Interlocked family.
#pragma once

#include <pthread.h>

#include <string>

#include "platform/win/types.h"

// ---- last error (per thread) ----
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

// ---- time ----
// Milliseconds of a monotonic clock truncated to 32 bits; wraps after 49.7 days exactly as on
// Windows, so differences must be taken as unsigned 32-bit subtractions.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// The multimedia timer's millisecond count (the same clock as GetTickCount).
DWORD timeGetTime();
struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};
using MMRESULT = UINT;
inline constexpr MMRESULT TIMERR_NOERROR = 0;
inline constexpr MMRESULT TIMERR_NOCANDO = 97;
MMRESULT timeGetDevCaps(TIMECAPS* ptc, UINT cbtc);
void Sleep(DWORD dwMilliseconds);  // INFINITE sleeps for ever; 0 yields
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);  // 1'000'000'000 (ns)

namespace hv {
// Shifts GetTickCount/GetTickCount64/timeGetTime by a bias (ms) so that the wrap of the 32-bit
// counter can be reached on purpose (tests, soak runs). The environment variable
// HV_TICK_BIAS_MS, read on first use, sets the initial bias.
void SetTickBias(ULONGLONG biasMs);
}  // namespace hv

// ---- kernel objects ----
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
inline constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
inline constexpr DWORD STILL_ACTIVE = 259;

// Closes any handle of this platform (event, mutex, thread, process). A null or unknown handle
// fails with ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE hObject);
// A second handle to the same object (only within this process; the process arguments must be
// GetCurrentProcess() or null).
BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     HANDLE* lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle,
                     DWORD dwOptions);
inline constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x1;
inline constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;

// Events. A named event is shared by name within this process (ERROR_ALREADY_EXISTS when it
// existed); names do not reach other processes.
HANDLE CreateEventA(void* lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName);
HANDLE OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);

// Mutexes: re-entrant, owned by a thread; a thread that ends while owning one abandons it and
// the next waiter gets WAIT_ABANDONED (and then owns it). A named mutex is shared by every
// process of the same system root through a lock file in <root>/run; GetLastError() is
// ERROR_ALREADY_EXISTS after CreateMutexA when any process already had it open.
HANDLE CreateMutexA(void* lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
HANDLE OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
BOOL ReleaseMutex(HANDLE hMutex);  // not the owner: FALSE, ERROR_NOT_OWNER

// Waits on events, mutexes, threads and processes. WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i,
// WAIT_TIMEOUT, or WAIT_FAILED with GetLastError() set (ERROR_INVALID_HANDLE,
// ERROR_INVALID_PARAMETER for 0 or more than MAXIMUM_WAIT_OBJECTS handles or a repeated
// handle with bWaitAll).
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds);

// ---- critical sections (re-entrant, in process) ----
struct CRITICAL_SECTION {
    pthread_mutex_t Mutex;
    DWORD OwningThread;  // thread id of the owner, 0 when free (informative only)
    LONG RecursionCount;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// ---- threads ----
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID lpThreadParameter);
inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;
// A thread whose handle is signalled when it ends; GetExitCodeThread gives STILL_ACTIVE until
// then and the routine's result afterwards. CREATE_SUSPENDED holds the routine until
// ResumeThread.
HANDLE CreateThread(void* lpThreadAttributes, SIZE_T dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId);
DWORD ResumeThread(HANDLE hThread);
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
DWORD GetThreadId(HANDLE hThread);
DWORD GetCurrentThreadId();  // the kernel thread id (gettid)

inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
// The thread's nice value becomes the process's own minus twice the level (below normal is
// +2, lowest +4, idle the weakest nice). Lowering always works; a raise needs CAP_SYS_NICE or
// room in RLIMIT_NICE and otherwise fails with ERROR_ACCESS_DENIED, the thread unchanged.
BOOL SetThreadPriority(HANDLE hThread, int nPriority);
// ExitThread is not offered: a thread ends by returning from its routine.

// ---- Interlocked (full barriers) ----
inline LONG InterlockedIncrement(volatile LONG* p) {
    return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(volatile LONG* p) {
    return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(volatile LONG* p, LONG v) {
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(volatile LONG* p, LONG v) {
    return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
// Stores exchange when *p equals comparand; returns the previous value either way.
inline LONG InterlockedCompareExchange(volatile LONG* p, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline LONGLONG InterlockedIncrement64(volatile LONGLONG* p) {
    return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedDecrement64(volatile LONGLONG* p) {
    return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v) {
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand) {
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

namespace hv {

// Owns one handle and closes it.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = o.h_;
            o.h_ = nullptr;
        }
        return *this;
    }
    ~Handle() { reset(); }
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    HANDLE release() {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    void reset(HANDLE h = nullptr) {
        if (h_) ::CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_ = nullptr;
};

// Scoped EnterCriticalSection/LeaveCriticalSection.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CRITICAL_SECTION& cs) : cs_(cs) { ::EnterCriticalSection(&cs_); }
    ~CriticalSectionLock() { ::LeaveCriticalSection(&cs_); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CRITICAL_SECTION& cs_;
};

}  // namespace hv
