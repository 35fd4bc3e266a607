/*
 * Traces all threads it can attach to in a running process until one gets a fatal signal, has the
 * report written while the others are held, then detaches and lets the signal take effect. The map
 * traced links the phases: it names the threads to stop and keeps the signal each is still owed.
 * The kernel takes ptrace requests only from the thread that attached, so the whole sequence must
 * stay on one thread.
 */
#include "tools/crashcatch/debugger.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>

#include "errortext/errorbox.h"
#include "tools/crashcatch/report.h"
#include "tools/crashcatch/texts.h"

namespace hv::crashcatch {

namespace {

// How long the other threads get to stop once one has faulted.
constexpr int kOthersStopMs = 5000;

// The tracer sees a signal before the program does, so a fault that the program has a handler for
// counts as well.
bool IsFault(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGABRT;
}

// Seizing does not stop the thread. The clone option makes threads created later traced from their
// start.
bool Seize(pid_t tid) {
    return ::ptrace(PTRACE_SEIZE, tid, nullptr,
                    reinterpret_cast<void*>(static_cast<long>(PTRACE_O_TRACECLONE))) == 0;
}

}  // namespace

int RunDebugger(const ReportSettings& settings, pid_t pid, long event,
                const std::string& programPath, Ui& ui) {
    // The signal each traced thread is to get when it goes on (0 for none).
    std::map<pid_t, int> traced;
    if (pid <= 0 || !Seize(pid)) {
        ui.MessageBox(hv::errortext::SubstituteValues(texts::kNoAttach, {std::to_string(pid)}) +
                          texts::kNoAttachWhy,
                      kBoxTitle, BoxIcon::warning);
        return 1;
    }
    traced[pid] = 0;
    if (DIR* d = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
        while (dirent* e = ::readdir(d)) {
            // "." and ".." convert to 0 and drop out. A thread already traced through its creator
            // fails in Seize and enters the map with its own stop.
            const pid_t tid = static_cast<pid_t>(std::atol(e->d_name));
            if (tid > 0 && tid != pid && Seize(tid)) traced[tid] = 0;
        }
        ::closedir(d);
    }
    // Comes after the attaching, so that whoever waits for the event goes on with tracing in
    // place.
    if (event > 0 && event <= 0x7FFFFFFF) SignalEvent(static_cast<std::uint32_t>(event));

    pid_t faulting = 0;
    int faultSignal = 0;
    while (!faulting) {
        int status = 0;
        // Without __WALL, threads made by clone would not be waited for.
        const pid_t tid = ::waitpid(-1, &status, __WALL);
        if (tid < 0) {
            if (errno == EINTR) continue;
            return 0;  // nothing traced any more
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            traced.erase(tid);
            if (tid == pid) return 0;  // the process ended without a fault
            continue;
        }
        if (!WIFSTOPPED(status)) continue;
        const int sig = WSTOPSIG(status);
        const int ev = status >> 16;
        if (ev == PTRACE_EVENT_CLONE) {
            unsigned long child = 0;
            if (::ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &child) == 0)
                traced[static_cast<pid_t>(child)] = 0;
            ::ptrace(PTRACE_CONT, tid, nullptr, nullptr);
        } else if (ev == PTRACE_EVENT_STOP) {
            // A new thread's first stop can arrive before its creator's clone event, so it may not
            // be in the map yet.
            traced.try_emplace(tid, 0);
            // A job-control stop: PTRACE_LISTEN keeps the thread stopped yet able to report its
            // continuation, while PTRACE_CONT would set it running.
            if (sig == SIGSTOP || sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU)
                ::ptrace(PTRACE_LISTEN, tid, nullptr, nullptr);
            else
                ::ptrace(PTRACE_CONT, tid, nullptr, nullptr);
        } else if (IsFault(sig)) {
            faulting = tid;
            faultSignal = sig;
        } else {
            ::ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(sig)));
        }
    }

    // Hold the other threads too while the report is written; a signal that arrives in the
    // meantime is handed on when they go.
    std::vector<pid_t> stopped{faulting};
    for (auto& [tid, pending] : traced) {
        if (tid == faulting || ::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) continue;
        // The bound holds for each thread separately; one that does not stop in time is missing
        // from the report.
        for (int waited = 0; waited <= kOthersStopMs; waited += 5) {
            int status = 0;
            const pid_t r = ::waitpid(tid, &status, __WALL | WNOHANG);
            if (r == tid && WIFSTOPPED(status)) {
                // Zero in the upper bits means a real signal came before the interrupt. SIGTERM
                // gives status 0x0F7F, so pending becomes 15; the interrupt's own stop has an
                // event number there and owes nothing.
                if ((status >> 16) == 0) pending = WSTOPSIG(status);
                stopped.push_back(tid);
                break;
            }
            if (r < 0 && errno != EINTR) break;
            ::usleep(5000);
        }
    }
    {
        // The fault has to be read before the detach below, while the thread is still in its
        // signal stop.
        const ExceptionInfo info = FaultOfStoppedThread(faulting);
        const ThreadStop threads(stopped);
        ExceptionReport report(ui, programPath);
        report.DebuggerCrash(settings, pid, threads, faulting, info);
    }
    // The fault is not handled: it takes its own course once the thread goes on.
    for (pid_t tid : stopped)
        ::ptrace(PTRACE_DETACH, tid, nullptr,
                 reinterpret_cast<void*>(
                     static_cast<long>(tid == faulting ? faultSignal : traced[tid])));
    return 0;
}

}  // namespace hv::crashcatch
