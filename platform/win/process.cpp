/*
 * Starts, opens, ends and lists Linux processes behind the Win32 process calls. StartProcess and
 * CreateProcessA both end in Spawn, which finds the program, runs posix_spawn and puts a
 * ProcessObject behind a handle. A detached thread from WatchChild reaps such a child, publishes
 * its exit code and wakes waiters; a process from OpenProcess has no such thread and is probed
 * when its state is asked for. Object state that changes, and the TerminateCodes map, are used
 * with SyncLock held. Command line handling and the /proc listing stand apart from these objects.
 */
#include "platform/win/process.h"

#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/win/kobject.h"
#include "platform/win/paths.h"
#include "platform/win/root.h"
#include "platform/win/sync.h"

extern char** environ;

using namespace hv::detail;

namespace {

// Exit codes given to TerminateProcess, by process id, so that every handle of the process
// reports them, not only the one it was called on. Under SyncLock.
std::map<pid_t, UINT>& TerminateCodes() {
    // Allocated once and never destroyed, because detached watcher threads may still use the map
    // while static objects are being torn down at exit.
    static auto* m = new std::map<pid_t, UINT>;
    return *m;
}

// One process as a waitable object. child_ decides how its end is learned: for a child, WatchChild
// calls SetEnded; for an opened process, IsSignaled probes the kernel. Once ended_ is set it stays
// set.
class ProcessObject : public KObject {
public:
    // Takes ownership of pidfd, which the destructor closes; a negative value means there is none,
    // and the pid is used instead.
    ProcessObject(pid_t pid, bool child, int pidfd) : pid_(pid), child_(child), pidfd_(pidfd) {}
    ~ProcessObject() override {
        if (pidfd_ >= 0) ::close(pidfd_);
    }

    // Under SyncLock.
    bool IsSignaled(DWORD) override {
        if (!ended_ && !child_) CheckOpenedEnded();
        return ended_;
    }
    // Nobody calls SetEnded on an opened process from outside, so a waiter has to keep asking. A
    // child needs no polling, since its watcher thread notifies.
    bool NeedsPolling() const override { return !child_ && !ended_; }

    // Called with SyncLock held, so a woken waiter sees ended_ and exitCode_ together. A code
    // recorded by MarkTerminated on this object wins over the one passed in.
    void SetEnded(DWORD code) {
        ended_ = true;
        exitCode_ = terminated_ ? terminateCode_ : code;
        NotifyWaiters();
    }
    // The IsSignaled call is made for its side effect: it refreshes ended_ for an opened process,
    // which could otherwise look alive long after its end.
    DWORD ExitCode() {
        IsSignaled(0);
        return ended_ ? exitCode_ : STILL_ACTIVE;
    }
    bool Ended() { return IsSignaled(0); }
    void MarkTerminated(UINT code) {
        terminated_ = true;
        terminateCode_ = code;
    }

    pid_t Pid() const { return pid_; }
    int PidFd() const { return pidfd_; }

private:
    // An opened process is not ours to reap: its end shows as a readable pidfd.
    void CheckOpenedEnded() {
        bool gone = false;
        if (pidfd_ >= 0) {
            // The zero timeout makes this a pure check; blocking here would hold up everyone who
            // needs SyncLock.
            pollfd p{pidfd_, POLLIN, 0};
            gone = ::poll(&p, 1, 0) > 0;
        } else {
            // Signal 0 only tests that the pid exists. EPERM also means it exists, so ESRCH alone
            // counts as gone; a zombie still exists until its parent reaps it.
            gone = ::kill(pid_, 0) != 0 && errno == ESRCH;
        }
        if (!gone) return;
        // The kernel gives the exit status to the parent only, so the code is the one
        // TerminateProcess recorded in this process, or 0 when there is none.
        auto it = TerminateCodes().find(pid_);
        SetEnded(it != TerminateCodes().end() ? it->second : 0);
    }

    const pid_t pid_;
    const bool child_;
    const int pidfd_;
    bool ended_ = false;
    bool terminated_ = false;
    UINT terminateCode_ = 0;
    DWORD exitCode_ = STILL_ACTIVE;
};

// Goes through syscall, so a failure is -1 with errno set. Callers accept that and fall back to
// the plain pid.
int PidFdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// Reaps a child we started and publishes its exit code.
void WatchChild(std::shared_ptr<ProcessObject> p) {
    // The thread holds its own shared_ptr, so the object lives until the child has ended even if
    // every handle was closed before, and the child is still reaped.
    std::thread([p] {
        siginfo_t info{};
        int rc;
        do {
            // A signal can interrupt the wait without the child having ended, hence the repeat on
            // EINTR. The wait runs without SyncLock, which would otherwise be held for the child's
            // whole life.
            rc = ::waitid(P_PID, static_cast<id_t>(p->Pid()), &info, WEXITED);
        } while (rc != 0 && errno == EINTR);
        DWORD code = 0;
        if (rc == 0) {
            // A normal exit keeps the low 8 bits, so exit(259) reads as 3. Death by a signal gives
            // 128 plus its number, so SIGSEGV (11) reads as 139.
            code = info.si_code == CLD_EXITED ? static_cast<DWORD>(info.si_status & 0xFF)
                                              : static_cast<DWORD>(128 + info.si_status);
        }
        std::lock_guard g(SyncLock());
        auto& codes = TerminateCodes();
        // This serves a kill made through another handle of the same child, where MarkTerminated
        // did not touch p. The recorded code replaces 137 (128 + 9) only if SIGKILL is what really
        // ended the child.
        if (auto it = codes.find(p->Pid()); it != codes.end()) {
            if (rc == 0 && info.si_code == CLD_KILLED && info.si_status == SIGKILL)
                code = it->second;
            codes.erase(it);
        }
        p->SetEnded(code);
    }).detach();
}

DWORD ErrnoToWin32(int e) {
    switch (e) {
        case ENOENT:
        case ENOTDIR:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case ENOEXEC:
            return ERROR_BAD_EXE_FORMAT;
        case ENOMEM:
        case EAGAIN:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_GEN_FAILURE;
    }
}

bool IsExecutable(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// A program path as the Parts write it: "\" paths, maybe a ".exe" that our programs lack.
std::optional<std::filesystem::path> ExistingProgram(const std::filesystem::path& p) {
    if (IsExecutable(p)) return p;
    const std::string s = p.string();
    // More than four characters are required so that a bare ".exe" is not stripped to an empty
    // path.
    if (s.size() > 4 && strcasecmp(s.c_str() + s.size() - 4, ".exe") == 0) {
        std::filesystem::path stripped = s.substr(0, s.size() - 4);
        if (IsExecutable(stripped)) return stripped;
    }
    return std::nullopt;
}

// Finds the file to run. A name with a separator is tried as that path only, first as written and
// then without regard to case; a bare name is searched for in the folders in order. Empty when
// nothing executable is found.
std::optional<std::filesystem::path> FindProgram(const std::string& program) {
    const std::string posix = hv::ToPosixPath(program);
    if (posix.find('/') != std::string::npos) {
        if (auto p = ExistingProgram(posix)) return p;
        return ExistingProgram(hv::ResolvePathNoCase(posix));
    }
    // The program folder first, as Windows looks in the caller's folder first, then PATH.
    std::vector<std::filesystem::path> folders{hv::ProgramDir(),
                                               hv::ExecutablePath().parent_path()};
    if (const char* path = std::getenv("PATH")) {
        std::stringstream ss(path);
        std::string dir;
        // An empty PATH entry traditionally means the working folder; it is skipped here, so that
        // folder is searched only if PATH names it.
        while (std::getline(ss, dir, ':'))
            if (!dir.empty()) folders.emplace_back(dir);
    }
    for (const auto& f : folders) {
        if (auto p = ExistingProgram(f / posix)) return p;
        if (auto found = hv::FindFileNoCase(f, posix))
            if (auto p = ExistingProgram(*found)) return p;
        // ExistingProgram strips ".exe" but compares case exactly, and FindFileNoCase ignores case
        // but wants the whole name. This step joins the two: "VIEWER.EXE" finds a program stored
        // as "viewer".
        std::string noExe = posix;
        if (noExe.size() > 4 && strcasecmp(noExe.c_str() + noExe.size() - 4, ".exe") == 0) {
            noExe.resize(noExe.size() - 4);
            if (auto found = hv::FindFileNoCase(f, noExe))
                if (auto p = ExistingProgram(*found)) return p;
        }
    }
    return std::nullopt;
}

// Common end of both ways to start a process. With env null the child gets this process's
// environment; an empty list gives it an empty one. Returns null with the last error set if the
// program is not found or cannot be started.
HANDLE Spawn(const std::string& program, std::vector<std::string> argv, const char* cwd,
             const std::vector<std::string>* env, DWORD flags, DWORD* pidOut) {
    auto path = FindProgram(program);
    if (!path) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (argv.empty()) argv.push_back(program);
    // cargv points into the strings of argv, so argv must not change from here until posix_spawn
    // has returned. The same holds for cenv and envCopy, a copy made because posix_spawn wants
    // non-const pointers.
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> envCopy;
    std::vector<char*> cenv;
    if (env) {
        envCopy = *env;
        for (auto& e : envCopy) cenv.push_back(e.data());
        cenv.push_back(nullptr);
    }

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    std::string cwdPosix;
    if (cwd && *cwd) {
        cwdPosix = hv::ToPosixPath(cwd);
        posix_spawn_file_actions_addchdir_np(&fa, cwdPosix.c_str());
    }
    // A program started here inherits no descriptor of this process beyond its standard ones.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // A blocked signal mask and ignored signals survive exec, so without these two sets a child
    // could start deaf to SIGTERM or SIGPIPE because its parent was.
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short spawnFlags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // A new session already brings a new process group, so the group flag matters only without
    // DETACHED_PROCESS. Group id 0 means the child leads a group named by its own pid.
    if (flags & DETACHED_PROCESS) {
        spawnFlags |= POSIX_SPAWN_SETSID;
    } else if (flags & CREATE_NEW_PROCESS_GROUP) {
        spawnFlags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, spawnFlags);

    pid_t pid = 0;
    const int rc =
        ::posix_spawn(&pid, path->c_str(), &fa, &attr, cargv.data(), env ? cenv.data() : environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself and does not report through errno, so rc is what
    // gets translated.
    if (rc != 0) {
        SetLastError(ErrnoToWin32(rc));
        return nullptr;
    }
    // The pidfd is opened before WatchChild starts, since that thread may reap the child at once
    // and free the pid for another process.
    auto obj = std::make_shared<ProcessObject>(pid, true, PidFdOpen(pid));
    {
        std::lock_guard g(SyncLock());
        TerminateCodes().erase(pid);  // left by an earlier process of the same id
    }
    WatchChild(obj);
    if (pidOut) *pidOut = static_cast<DWORD>(pid);
    return NewHandle(obj);
}

// GetCurrentProcess() answers for this process without a table entry.
bool IsSelf(HANDLE h) {
    return h == INVALID_HANDLE_VALUE;
}

}  // namespace

// ---------------------------------------------------------------- command lines

std::vector<std::string> hv::SplitCommandLine(std::string_view s) {
    // Splits by the Microsoft C runtime's rules: the first word is the program name, where a
    // backslash is an ordinary character, and later words follow the backslash and quote rules
    // below. A blank line gives an empty list, and an unclosed quote runs to the end.
    std::vector<std::string> out;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    };
    skipBlanks();
    if (i >= s.size()) return out;
    // The program name: no escapes; quotes only group.
    {
        std::string a;
        bool quoted = false;
        while (i < s.size() && (quoted || (s[i] != ' ' && s[i] != '\t'))) {
            if (s[i] == '"')
                quoted = !quoted;
            else
                a += s[i];
            ++i;
        }
        out.push_back(std::move(a));
    }
    for (;;) {
        skipBlanks();
        if (i >= s.size()) break;
        std::string a;
        bool quoted = false;
        while (i < s.size()) {
            const char c = s[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\') {
                size_t n = 0;
                while (i < s.size() && s[i] == '\\') ++n, ++i;
                // Backslashes are special only before a quote. Three and a quote give one
                // backslash and a literal quote; four and a quote give two backslashes, and the
                // quote is left for the code below to open or close a group. In a path such as
                // C:\a\b they stay as they are.
                if (i < s.size() && s[i] == '"') {
                    a.append(n / 2, '\\');
                    if (n % 2) {
                        a += '"';
                        ++i;
                    }
                } else {
                    a.append(n, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
                    a += '"';  // "" inside quotes is one quote
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            a += c;
            ++i;
        }
        // Pushed even when empty, so "" on the command line arrives as an empty argument.
        out.push_back(std::move(a));
    }
    return out;
}

// The inverse of the argument rules in SplitCommandLine, not of its program name rule. An argument
// without blanks, tabs or quotes goes unchanged; an empty one becomes "" so that it is not lost.
std::string hv::QuoteArgument(std::string_view arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos)
        return std::string(arg);
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Doubles the pending backslashes and adds one to escape the quote: a\"b becomes
            // "a\\\"b", which splits back into the same text.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

// ---------------------------------------------------------------- start

HANDLE hv::StartProcess(const std::string& program, const std::vector<std::string>& args,
                        DWORD* processId) {
    // The arguments reach the child as separate strings, so they need no quoting and must not be
    // passed through QuoteArgument.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return Spawn(program, std::move(argv), nullptr, nullptr, 0, processId);
}

BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, void*, void*, BOOL,
                    DWORD dwCreationFlags, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                    LPSTARTUPINFOA, LPPROCESS_INFORMATION lpProcessInformation) {
    std::vector<std::string> argv;
    if (lpCommandLine) argv = hv::SplitCommandLine(lpCommandLine);
    std::string program;
    // The application name picks the file to run while argv still comes from the command line, so
    // the child's argv[0] may differ from it. Without an application name, a program path with
    // blanks must be quoted in the command line.
    if (lpApplicationName && *lpApplicationName) {
        program = lpApplicationName;
    } else if (!argv.empty()) {
        program = argv.front();
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> env;
    if (lpEnvironment) {
        // The block is a run of null-terminated strings closed by an empty one: "A=1\0B=2\0\0"
        // gives two entries.
        for (const char* p = static_cast<const char*>(lpEnvironment); *p; p += std::strlen(p) + 1)
            env.emplace_back(p);
    }
    DWORD pid = 0;
    HANDLE h = Spawn(program, std::move(argv), lpCurrentDirectory, lpEnvironment ? &env : nullptr,
                     dwCreationFlags, &pid);
    if (!h) return FALSE;
    if (lpProcessInformation) {
        lpProcessInformation->hProcess = h;
        // No thread handle is made, so callers must expect null here. The thread id is the pid,
        // which on Linux is also the id of the main thread.
        lpProcessInformation->hThread = nullptr;
        lpProcessInformation->dwProcessId = pid;
        lpProcessInformation->dwThreadId = pid;
    } else {
        // Closing the handle does not affect the child: its watcher thread keeps the object and
        // still reaps it.
        CloseHandle(h);
    }
    return TRUE;
}

// ---------------------------------------------------------------- open, end, exit codes

HANDLE OpenProcess(DWORD, BOOL, DWORD dwProcessId) {
    const pid_t pid = static_cast<pid_t>(dwProcessId);
    // Ids above 0x7FFFFFFF turn negative in the cast. Zero and negative ids must stop here because
    // kill takes them as process groups.
    if (pid <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int fd = PidFdOpen(pid);
    if (fd < 0) {
        if (errno == ESRCH || errno == EINVAL) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // The pidfd call can fail for other reasons while the process exists, for example on a
        // kernel without it. The object is then made without a pidfd and works by pid.
        if (::kill(pid, 0) != 0 && errno == ESRCH) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    return NewHandle(std::make_shared<ProcessObject>(pid, false, fd));
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    // _exit runs no destructors or atexit handlers, and the parent sees only the low 8 bits of the
    // code.
    if (IsSelf(hProcess)) ::_exit(static_cast<int>(uExitCode));
    auto p = LookupHandleAs<ProcessObject>(hProcess);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Held across the check, the kill and the recording of the code, so the watcher cannot publish
    // the child's end before the code is in place.
    std::lock_guard g(SyncLock());
    if (p->Ended()) {
        SetLastError(ERROR_ACCESS_DENIED);  // as Windows answers for a process that has ended
        return FALSE;
    }
    // Through the pidfd where there is one, so a reused id is never hit.
    const int rc =
        p->PidFd() >= 0
            ? static_cast<int>(::syscall(SYS_pidfd_send_signal, p->PidFd(), SIGKILL, nullptr, 0))
            : ::kill(p->Pid(), SIGKILL);
    // ESRCH means the process ended after the check above, so it gets the same answer as one found
    // ended. The code is recorded only after a successful kill.
    if (rc != 0) {
        SetLastError(errno == ESRCH ? ERROR_ACCESS_DENIED : ErrnoToWin32(errno));
        return FALSE;
    }
    p->MarkTerminated(uExitCode);
    TerminateCodes()[p->Pid()] = uExitCode;
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (IsSelf(hProcess)) {
        *lpExitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto p = LookupHandleAs<ProcessObject>(hProcess);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard g(SyncLock());
    *lpExitCode = p->ExitCode();
    return TRUE;
}

// Returns 0 on failure, which no process a handle can stand for has as its id.
DWORD GetProcessId(HANDLE hProcess) {
    if (IsSelf(hProcess)) return GetCurrentProcessId();
    auto p = LookupHandleAs<ProcessObject>(hProcess);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(p->Pid());
}

BOOL SetProcessAffinityMask(HANDLE hProcess, DWORD_PTR dwProcessAffinityMask) {
    const DWORD pid = GetProcessId(hProcess);
    if (pid == 0) return FALSE;
    cpu_set_t set;
    CPU_ZERO(&set);
    // Bit n of the mask stands for CPU n, so 0x5 selects CPUs 0 and 2.
    for (unsigned cpu = 0; cpu < sizeof(DWORD_PTR) * 8; ++cpu)
        if (dwProcessAffinityMask & (DWORD_PTR(1) << cpu)) CPU_SET(cpu, &set);
    if (CPU_COUNT(&set) == 0 || ::sched_setaffinity(pid_t(pid), sizeof set, &set) != 0) {
        SetLastError(errno == EPERM || errno == ESRCH ? ERROR_ACCESS_DENIED
                                                      : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

pid_t hv::ThisProcessId() {
    // Renewed in a forked child; 0 until the first call, which registers the renewal.
    static constinit std::atomic<pid_t> pid{0};
    pid_t p = pid.load(std::memory_order_relaxed);
    if (p == 0) {
        // The handler is registered before the id is stored. In the other order, a fork between
        // the two steps would leave the child with its parent's id.
        [[maybe_unused]] static const int atFork =
            ::pthread_atfork(nullptr, nullptr, [] { pid.store(::getpid()); });
        p = ::getpid();
        pid.store(p, std::memory_order_relaxed);
    }
    return p;
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(hv::ThisProcessId());
}
HANDLE GetCurrentProcess() {
    return INVALID_HANDLE_VALUE;
}

// ---------------------------------------------------------------- process list

std::vector<hv::ProcessEntry> hv::ListProcesses() {
    std::vector<ProcessEntry> out;
    DIR* d = ::opendir("/proc");
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // Drops the entries of /proc that are not processes: "self" converts to 0, and a name with
        // anything after its digits leaves *end non-null.
        if (pid <= 0 || *end) continue;
        const std::string base = std::string("/proc/") + e->d_name;
        std::ifstream stat(base + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;  // ended meanwhile
        // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
        const auto open = line.find('(');
        // Searching from the right finds the true end of the name: "42 (a) b) S 1" gives the name
        // "a) b", state S and parent 1.
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        ProcessEntry pe;
        pe.pid = static_cast<DWORD>(pid);
        pe.exeName = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        long ppid = 0;
        rest >> state >> ppid;
        pe.parentPid = static_cast<DWORD>(ppid);
        char buf[4096];
        // Fails for kernel threads and for processes this user may not inspect; exePath then stays
        // empty and exeName stays the kernel's short name. The link text has no closing null,
        // hence the length.
        const ssize_t n = ::readlink((base + "/exe").c_str(), buf, sizeof buf - 1);
        if (n > 0) {
            std::string exe(buf, static_cast<size_t>(n));
            // The kernel adds this to the link once the executable has been removed or replaced.
            // Without the cut, a program updated while running would no longer be found by name.
            const std::string deleted = " (deleted)";
            if (exe.size() > deleted.size() &&
                exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
                exe.resize(exe.size() - deleted.size());
            pe.exePath = exe;
            pe.exeName = std::filesystem::path(exe).filename().string();
        }
        out.push_back(std::move(pe));
    }
    ::closedir(d);
    return out;
}

std::vector<DWORD> hv::FindProcessesByName(std::string_view exeName) {
    // Brings both sides to one form, lower case without ".exe", so "Viewer.EXE" matches a running
    // "viewer".
    auto stem = [](std::string_view n) {
        std::string s(n);
        if (s.size() > 4 && strcasecmp(s.c_str() + s.size() - 4, ".exe") == 0)
            s.resize(s.size() - 4);
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // For a process known only by its short name, a longer wanted name matches on its first 15
    // characters: "measurementserver" finds "measurementserv".
    const std::string want = stem(exeName);
    std::vector<DWORD> out;
    for (const auto& p : ListProcesses()) {
        const std::string have = stem(p.exeName);
        // Without the executable's path only the kernel's 15-character name is known.
        const bool match = have == want || (p.exePath.empty() && have.size() == 15 &&
                                            want.compare(0, 15, have) == 0);
        if (match) out.push_back(p.pid);
    }
    return out;
}
