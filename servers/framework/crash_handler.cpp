#include "servers/framework/crash_handler.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

// Everything that runs after a fault (OnFault and what it calls) keeps to async-signal-safe
// calls: no allocation, no stdio, no locks.

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kFaultSignalCount = sizeof kFaultSignals / sizeof kFaultSignals[0];
constexpr size_t kAltStackSize = 64 * 1024;
// How long the parent waits to learn whether the reporter's program could be run.
constexpr int kExecCheckMs = 10000;
constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

std::atomic<CrashHandler*> g_handler{nullptr};
// Who handles the first fault: 0 nobody yet, else the kernel id of that thread; and whether it
// gave the fault back to the previous action.
std::atomic<long> g_reportingThread{0};
std::atomic<bool> g_passedOn{false};

// The calling thread's alternate signal stack, removed when the thread ends.
struct AltStack {
    void* memory = nullptr;
    ~AltStack() {
        if (!memory) return;
        stack_t ss{};
        ss.ss_flags = SS_DISABLE;
        ::sigaltstack(&ss, nullptr);
        ::munmap(memory, kAltStackSize);
    }
};
thread_local AltStack t_altStack;

// Signed decimal text of v into buf (at least 24 bytes).
void FormatDecimal(long long v, char* buf) {
    char tmp[24];
    int n = 0;
    unsigned long long u =
        v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
        tmp[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    int i = 0;
    if (v < 0) buf[i++] = '-';
    while (n) buf[i++] = tmp[--n];
    buf[i] = 0;
}

long long MonotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits up to ms for fd to become readable or hung up, across interruptions.
bool WaitReadable(int fd, long long ms) {
    const long long end = MonotonicMs() + ms;
    for (;;) {
        const long long left = end - MonotonicMs();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left > 0x7FFFFFFF ? 0x7FFFFFFF : left));
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
}

void SleepMs(long long ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

const char* FindPathVariable() {
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "PATH=", 5) == 0) return *e + 5;
    return kDefaultSearchPath;
}

// Runs the program by name through the search path (in the child; returns only on failure).
void ExecBySearchPath(const char* name, char* const* argv) {
    if (std::strchr(name, '/')) {
        ::execve(name, argv, environ);
        return;
    }
    const char* p = FindPathVariable();
    int lastError = ENOENT;
    char path[4096];
    const size_t nameLen = std::strlen(name);
    while (*p) {
        const char* colon = std::strchr(p, ':');
        size_t len = colon ? static_cast<size_t>(colon - p) : std::strlen(p);
        if (len == 0) {
            path[0] = '.';
            len = 1;
        } else if (len < sizeof path) {
            std::memcpy(path, p, len);
        }
        if (len + 1 + nameLen + 1 <= sizeof path) {
            path[len] = '/';
            std::memcpy(path + len + 1, name, nameLen + 1);
            ::execve(path, argv, environ);
            if (errno != ENOENT && errno != ENOTDIR) lastError = errno;
        }
        if (!colon) break;
        p = colon + 1;
    }
    errno = lastError;
}

}  // namespace

CrashHandler::CrashHandler() {
    m_panic.signature = kPanicSignature;
    m_panic.version = kPanicVersion;
    m_panic.heapCheck = kHeapCheckPending;
}

CrashHandler::~CrashHandler() {
    if (!m_installed) return;
    CrashHandler* self = this;
    g_handler.compare_exchange_strong(self, nullptr);
    for (int i = 0; i < kFaultSignalCount; ++i)
        ::sigaction(kFaultSignals[i], &m_previous[i], nullptr);
    if (m_eventRead >= 0) ::close(m_eventRead);
    if (m_eventWrite >= 0) ::close(m_eventWrite);
}

bool CrashHandler::PrepareThread() {
    if (t_altStack.memory) return true;
    void* mem =
        ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return false;
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = kAltStackSize;
    if (::sigaltstack(&ss, nullptr) != 0) {
        ::munmap(mem, kAltStackSize);
        return false;
    }
    t_altStack.memory = mem;
    return true;
}

bool CrashHandler::Install(LPCSTR title, LONG startMode, LPCSTR reporterPath) {
    if (m_installed || g_handler.load()) return false;

    std::memset(m_title, 0, sizeof m_title);
    if (title) std::strncpy(m_title, title, kMaxTitle);
    m_startMode = startMode;
    bool result = false;
    if (startMode == startByPath || startMode == startBySearchPath) {
        int fds[2];
        if (reporterPath && std::strlen(reporterPath) < sizeof m_reporterPath &&
            ::pipe2(fds, O_CLOEXEC) == 0) {
            std::strcpy(m_reporterPath, reporterPath);
            m_eventRead = fds[0];
            m_eventWrite = fds[1];
            result = true;
        }
    }
    m_panic.eventHandle = static_cast<DWORD>(m_eventWrite);
    m_panic.applicationTitle = reinterpret_cast<ULONGLONG>(m_title);
    m_panic.exceptionPointers = 0;

    PrepareThread();
    struct sigaction sa {};
    sa.sa_sigaction = &CrashHandler::OnFault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < kFaultSignalCount; ++i) ::sigaction(kFaultSignals[i], &sa, &m_previous[i]);
    m_installed = true;
    g_handler.store(this);
    return result;
}

void CrashHandler::PassOn(int sig) {
    for (int i = 0; i < kFaultSignalCount; ++i)
        if (kFaultSignals[i] == sig) ::sigaction(sig, &m_previous[i], nullptr);
}

void CrashHandler::OnFault(int sig, siginfo_t* info, void* context) {
    CrashHandler* handler = g_handler.load();
    const long self = ::syscall(SYS_gettid);
    long first = 0;
    if (handler && !g_reportingThread.compare_exchange_strong(first, self)) {
        // A fault while one is handled. On the reporting thread itself (a fault on the way
        // out) it goes on at once; another thread waits for the report to end the process,
        // at most as long as the report may take, then takes the fault's own course.
        if (first != self) {
            const long long bound =
                static_cast<long long>(handler->m_reportWaitMs) + kExecCheckMs + 5000;
            for (long long waited = 0; waited < bound && !g_passedOn.load(); waited += 50)
                SleepMs(50);
        }
    } else if (handler && handler->Report(info, context)) {
        ::_exit(255);  // exit code -1
    }
    if (handler) {
        g_passedOn.store(true);
        handler->PassOn(sig);
    } else {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(sig, &dfl, nullptr);
    }
    // A fault of the processor comes again when the handler returns; a signal that was sent is
    // sent once more, to meet the action that is now in place.
    if (!info || info->si_code <= 0) ::raise(sig);
}

bool CrashHandler::Report(siginfo_t* info, void* context) {
    m_pointers.ExceptionRecord = info;
    m_pointers.ContextRecord = static_cast<const ucontext_t*>(context);
    m_panic.heapCheck = 0;
    m_panic.threadId = static_cast<DWORD>(::syscall(SYS_gettid));
    m_panic.exceptionPointers = reinterpret_cast<ULONGLONG>(&m_pointers);

    switch (m_startMode) {
        case startByPath:
        case startBySearchPath:
            if (!StartReporter()) return false;
            // Bound: m_reportWaitMs (60000 ms unless set); after it the process ends all the
            // same, report or not.
            WaitReadable(m_eventRead, m_reportWaitMs);
            return true;
        case endWithoutReport:
            return true;
        default:
            return false;
    }
}

bool CrashHandler::StartReporter() {
    if (m_reporterPath[0] == 0 || m_eventWrite < 0) return false;
    char pidText[24], blockText[24];
    FormatDecimal(static_cast<long long>(::getpid()), pidText);
    FormatDecimal(static_cast<long long>(reinterpret_cast<long>(&m_panic)), blockText);
    char dashP[] = "-p";
    char dashPanic[] = "-PanicInfo";
    char* const argv[] = {m_reporterPath, dashP, pidText, dashPanic, blockText, nullptr};

    int go[2], status[2];
    if (::pipe2(go, O_CLOEXEC) != 0) return false;
    if (::pipe2(status, O_CLOEXEC) != 0) {
        ::close(go[0]);
        ::close(go[1]);
        return false;
    }
    const pid_t child = ::_Fork();
    if (child < 0) {
        ::close(go[0]);
        ::close(go[1]);
        ::close(status[0]);
        ::close(status[1]);
        return false;
    }
    if (child == 0) {
        // Run only once the parent has allowed this process to trace it.
        char b;
        while (::read(go[0], &b, 1) < 0 && errno == EINTR) {
        }
        const int flags = ::fcntl(m_eventWrite, F_GETFD);
        ::fcntl(m_eventWrite, F_SETFD, flags & ~FD_CLOEXEC);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (m_startMode == startByPath)
            ::execve(m_reporterPath, argv, environ);
        else
            ExecBySearchPath(m_reporterPath, argv);
        const int err = errno;
        ssize_t ignored = ::write(status[1], &err, sizeof err);
        (void)ignored;
        ::_exit(127);
    }

    ::close(go[0]);
    ::close(status[1]);
    ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(child), 0, 0, 0);
    ssize_t ignored = ::write(go[1], "g", 1);
    (void)ignored;
    ::close(go[1]);

    // The status pipe closes on a successful exec; an error number arrives when it failed.
    // Bound: kExecCheckMs; a reporter that takes longer to start is taken as started.
    bool started = true;
    if (WaitReadable(status[0], kExecCheckMs)) {
        int err = 0;
        ssize_t n;
        while ((n = ::read(status[0], &err, sizeof err)) < 0 && errno == EINTR) {
        }
        if (n == static_cast<ssize_t>(sizeof err)) {
            started = false;
            ::waitpid(child, nullptr, 0);
        }
    }
    ::close(status[0]);
    if (started) {
        // Only the reporter holds the writing end now, so its end also ends the wait.
        ::close(m_eventWrite);
        m_eventWrite = -1;
    }
    return started;
}
