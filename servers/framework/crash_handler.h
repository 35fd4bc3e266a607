// CrashHandler: turns a fault of a server process into a crash report. On a fault (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) the handler runs on an alternate signal stack, fills the
// panic-information block, lets the crash reporter trace the process (PR_SET_PTRACER), starts
// it with "<reporter> -p <pid> -PanicInfo <address of the block>" and waits, at most
// kReportWaitMs, until the reporter writes to the pipe named in the block. Then the process
// ends with exit code -1 (255). A breakpoint (SIGTRAP) is never reported; when the reporter
// cannot be started the fault takes its default course.
//
// What the reporter may rely on (the block is little-endian, in this process's memory):
//   offset 0  4 bytes  signature 0x6E81D771
//          4  4 bytes  version 1
//          8  4 bytes  kernel id of the faulting thread
//         12  4 bytes  file descriptor, inherited by the reporter, that it writes one byte to
//                      when it is done (closing it counts as done too)
//         16  8 bytes  address of a CrashExceptionPointers: siginfo_t and ucontext_t of the
//                      fault
//         24  8 bytes  address of the application title (64 bytes, zero-terminated)
//         32  4 bytes  heap check result: 0x12345678 until a fault, then 0 (no heap check is
//                      safe inside a fault handler here)
// The reporter reads the first 32 bytes.
#pragma once

#include <signal.h>
#include <ucontext.h>

#include <cstddef>

#include "platform/win/types.h"

struct CrashExceptionPointers {
    const siginfo_t* ExceptionRecord;
    const ucontext_t* ContextRecord;
};

struct CrashPanicBlock {
    DWORD signature;
    DWORD version;
    DWORD threadId;
    DWORD eventHandle;
    ULONGLONG exceptionPointers;
    ULONGLONG applicationTitle;
    LONG heapCheck;
    DWORD reserved;
};
static_assert(offsetof(CrashPanicBlock, exceptionPointers) == 16);
static_assert(offsetof(CrashPanicBlock, applicationTitle) == 24);
static_assert(offsetof(CrashPanicBlock, heapCheck) == 32);
static_assert(sizeof(CrashPanicBlock) == 40);

class CrashHandler {
public:
    enum StartMode : LONG {
        notInstalled = 0,
        startByPath = 1,        // the reporter's full path
        startBySearchPath = 2,  // the reporter's name, found through PATH
        endWithoutReport = 3,
    };
    static constexpr DWORD kPanicSignature = 0x6E81D771;
    static constexpr DWORD kPanicVersion = 1;
    static constexpr LONG kHeapCheckPending = 0x12345678;
    // How long a fault waits for the reporter before the process ends.
    static constexpr DWORD kReportWaitMs = 60000;
    static constexpr int kTitleSize = 64;
    static constexpr int kMaxTitle = 49;
    static constexpr int kMaxPath = 260;

    CrashHandler();
    // Puts the signal actions back that were there before Install.
    virtual ~CrashHandler();
    CrashHandler(const CrashHandler&) = delete;
    CrashHandler& operator=(const CrashHandler&) = delete;

    // Once only, and only one handler per process (a second call, or a second handler, gets
    // false and changes nothing). Installs the fault handler for every mode; true for modes 1
    // and 2 with a reporter path that fits, false otherwise.
    bool Install(LPCSTR title, LONG startMode, LPCSTR reporterPath);

    // Gives the calling thread an alternate signal stack, so that a stack overflow on it is
    // reported too. Install does it for its own thread.
    static bool PrepareThread();

    const CrashPanicBlock& PanicBlock() const { return m_panic; }
    LONG StartMode() const { return m_startMode; }
    // The bound of the wait for the reporter (kReportWaitMs unless changed; for tests).
    void SetReportWait(DWORD ms) { m_reportWaitMs = ms; }

private:
    static void OnFault(int sig, siginfo_t* info, void* context);
    // True when the process is to end now; false to pass the fault on.
    bool Report(siginfo_t* info, void* context);
    bool StartReporter();
    void PassOn(int sig);

    LONG m_startMode = notInstalled;
    char m_reporterPath[kMaxPath] = {};
    char m_title[kTitleSize] = {};
    bool m_installed = false;
    int m_eventRead = -1;
    int m_eventWrite = -1;
    DWORD m_reportWaitMs = kReportWaitMs;
    CrashExceptionPointers m_pointers{};
    CrashPanicBlock m_panic{};
    struct sigaction m_previous[5] = {};
};
