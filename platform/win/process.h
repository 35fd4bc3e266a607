// Processes: start, open by id, wait (a process handle is waitable with WaitForSingleObject /
// WaitForMultipleObjects of sync.h), exit codes, termination and the list of running
// processes (from /proc).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

inline constexpr DWORD PROCESS_TERMINATE = 0x0001;
inline constexpr DWORD PROCESS_VM_READ = 0x0010;
inline constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
inline constexpr DWORD PROCESS_ALL_ACCESS = 0x001FFFFF;

inline constexpr DWORD CREATE_NO_WINDOW = 0x08000000;
inline constexpr DWORD DETACHED_PROCESS = 0x00000008;
inline constexpr DWORD CREATE_NEW_PROCESS_GROUP = 0x00000200;
inline constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOA = STARTUPINFOA*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;  // waitable; close it with CloseHandle
    HANDLE hThread;   // always null here: the main thread is not a separate object
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Starts a program. lpApplicationName, when given, is the program ("\" or "/" paths; a name
// without a folder is searched in the program folder and then on PATH); otherwise the first
// word of lpCommandLine is. lpCommandLine is split into arguments by the Windows rules
// (quotes, backslashes before quotes). lpEnvironment is null (inherit) or a block of
// "NAME=value" texts, each null-terminated, then a null. The standard streams are inherited.
// Failure: FALSE with ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED or ERROR_BAD_EXE_FORMAT.
BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, void* lpProcessAttributes,
                    void* lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation);

// A handle to a running process of this user (ERROR_INVALID_PARAMETER for an unknown id,
// ERROR_ACCESS_DENIED for one that cannot be watched). Waiting on it ends when the process
// ends.
HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
// Kills the process (SIGKILL); its exit code reads uExitCode afterwards.
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);
// STILL_ACTIVE while running. Then: uExitCode after TerminateProcess (through any handle of
// this process), else the exit status of a program we started, 128 + signal for one killed by
// a signal, and 0 for an opened process whose end we only saw.
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
DWORD GetProcessId(HANDLE hProcess);
// The processors the process may run on, one bit each (sched_setaffinity); FALSE with
// ERROR_INVALID_PARAMETER for an empty mask or one of processors the system lacks.
BOOL SetProcessAffinityMask(HANDLE hProcess, DWORD_PTR dwProcessAffinityMask);
DWORD GetCurrentProcessId();
// A pseudo handle meaning "this process"; closing it does nothing.
HANDLE GetCurrentProcess();

namespace hv {

// This process's id without a system call; a forked child's own.
pid_t ThisProcessId();

// A running process as /proc shows it.
struct ProcessEntry {
    DWORD pid = 0;
    DWORD parentPid = 0;
    std::string exeName;  // file name of the executable ("loopgate")
    std::string exePath;  // its full path when readable, else empty
};

// All processes of the system (those whose executable cannot be read have only the name the
// kernel keeps).
std::vector<ProcessEntry> ListProcesses();
// The ids of the processes whose executable is named exeName, without regard to case and with
// or without a trailing ".exe".
std::vector<DWORD> FindProcessesByName(std::string_view exeName);

// Splits a command line into arguments by the Windows rules.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);
// Quotes one argument so that SplitCommandLine gives it back.
std::string QuoteArgument(std::string_view arg);

// Starts program with its arguments (argv[1..]) and returns a waitable process handle, or null
// with GetLastError() set. The program is found as for CreateProcessA.
HANDLE StartProcess(const std::string& program, const std::vector<std::string>& args,
                    DWORD* processId = nullptr);

}  // namespace hv
