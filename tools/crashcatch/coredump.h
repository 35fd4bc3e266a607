// Another process as crashcatch sees it (its memory through /proc/<pid>/mem, its mappings, its
// threads stopped through ptrace) and the dump of it: an ELF core file that gdb and elfutils
// read. The level chooses which memory goes in:
//   1  the stacks of the threads
//   2  the stacks and the writable mappings their words point into
//   3  every writable mapping (data segments, heap, stacks)
//   4  every readable mapping
// Every mapping is listed (memory information); those left out carry no content, except the
// first page of a mapped file, which lets a reader find the file's identity.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/paths.h"
#include "tools/crashcatch/panic.h"

namespace hv::crashcatch {

struct Mapping {
    std::uint64_t start = 0, end = 0, offset = 0;
    bool read = false, write = false, exec = false, shared = false;
    // Private pages of the mapping that the process wrote (copied on write), as the kernel
    // counts them: a read-only file mapping with such pages (the relocated data, .dynamic with
    // the link map's anchor) differs from its file.
    bool written = false;
    std::uint64_t inode = 0;
    std::string path;
};

// A module of the process: one mapped file, from its lowest to its highest mapping.
struct ModuleRecord {
    std::string path;
    std::uint64_t base = 0;
    std::uint32_t imageSize = 0;
    VS_FIXEDFILEINFO version{};
};

class RemoteProcess {
public:
    RemoteProcess() = default;
    ~RemoteProcess();
    RemoteProcess(const RemoteProcess&) = delete;
    RemoteProcess& operator=(const RemoteProcess&) = delete;

    // False when the process does not exist or its memory may not be read.
    bool Open(pid_t pid);
    void Close();
    bool IsOpen() const { return m_mem >= 0; }
    pid_t Pid() const { return m_pid; }
    bool Read(std::uint64_t address, void* out, std::size_t size) const;
    ReadMemory Reader() const;
    // The path of the main program; empty when it cannot be read.
    std::string ModulePath() const;
    std::vector<Mapping> Mappings() const;

private:
    pid_t m_pid = 0;
    int m_mem = -1;
};

// Stops threads of a process through ptrace while it lives and lets them go on afterwards.
class ThreadStop {
public:
    struct Thread {
        pid_t tid = 0;
        bool hasRegisters = false;
        std::vector<unsigned char> registers;  // the kernel's NT_PRSTATUS register set
    };
    // Every thread of pid when onlyTid is 0, else only that one. A thread that cannot be
    // attached, or does not stop within kStopBoundMs, is left running and out of the list.
    ThreadStop(pid_t pid, pid_t onlyTid = 0);
    // Threads that a debugger of this process holds stopped already; they stay traced.
    explicit ThreadStop(const std::vector<pid_t>& stoppedTids);
    ~ThreadStop();
    ThreadStop(const ThreadStop&) = delete;
    ThreadStop& operator=(const ThreadStop&) = delete;
    const std::vector<Thread>& Threads() const { return m_threads; }

    static constexpr int kStopBoundMs = 5000;

private:
    void ReadRegisters(Thread& t);
    std::vector<Thread> m_threads;
    bool m_detach = true;
};

// The fault of a thread held in its signal-delivery stop by this process.
ExceptionInfo FaultOfStoppedThread(pid_t tid);

// Writes the core file. exception, when given, is the fault of thread exceptionTid: that
// thread comes first, with the registers of the fault. Fills modules.
bool WriteCoreDump(const RemoteProcess& process, const ThreadStop& threads, int level,
                   const std::string& path, const ExceptionInfo* exception,
                   std::uint32_t exceptionTid, std::vector<ModuleRecord>& modules);

// The modules of a list of mappings, in the order of their addresses.
std::vector<ModuleRecord> ModulesOf(const std::vector<Mapping>& maps);

}  // namespace hv::crashcatch
