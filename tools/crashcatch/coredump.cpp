/*
 * Writes an ELF core file of another process, reading it through /proc and ptrace. RemoteProcess
 * supplies memory and mappings, ThreadStop holds the threads and their registers, and
 * WriteCoreDump joins them: it chooses which mappings carry content at the dump's level, builds
 * the notes, lays out the program headers from the notes' size and then streams the memory. The
 * threads must stay stopped throughout, or layout and contents would no longer agree.
 * FaultOfStoppedThread fills the kind of record that OverlayFault later lays over a thread's
 * registers.
 */
#include "tools/crashcatch/coredump.h"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/procfs.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace hv::crashcatch {

namespace {

constexpr std::uint64_t kPage = 4096;
constexpr std::size_t kChunk = 1 << 20;
// A mapping larger than this is listed without its content: such reservations (a sanitizer's
// shadow memory, an allocator's arena) are mostly untouched and would fill the disk.
constexpr std::uint64_t kMaxMappingContent = 1ULL << 30;
// How much of a stack the indirect-memory level scans for pointers.
constexpr std::uint64_t kStackScanBytes = 1 << 20;

#if defined(__x86_64__)
constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
#else
#error "crashcatch writes cores for x86-64 and AArch64 only"
#endif

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Polls every 5 ms, so a bound of 20 gives five looks at the thread and then false. WNOHANG keeps
// a thread stuck in the kernel from blocking the caller, and __WALL makes waitpid accept threads
// as well as processes. A thread that ended instead of stopping also gives false.
bool SleepAndWait(pid_t tid, int boundMs) {
    for (int waited = 0; waited <= boundMs; waited += 5) {
        int status = 0;
        const pid_t r = ::waitpid(tid, &status, __WALL | WNOHANG);
        if (r == tid) return WIFSTOPPED(status);
        if (r < 0 && errno != EINTR) return false;
        timespec ts{0, 5 * 1000 * 1000};
        ::nanosleep(&ts, nullptr);
    }
    return false;
}

std::uint64_t StackPointerOf(const std::vector<unsigned char>& regs) {
    if (regs.size() < sizeof(user_regs_struct)) return 0;
    user_regs_struct r;
    std::memcpy(&r, regs.data(), sizeof r);
#if defined(__x86_64__)
    return r.rsp;
#else
    return r.sp;
#endif
}

// The fault's registers laid over the ones ptrace read (which hold the handler's state).
void OverlayFault(const ExceptionInfo& e, user_regs_struct& r) {
#if defined(__x86_64__)
    const std::uint64_t* g = e.registers;
    r.r8 = g[REG_R8];
    r.r9 = g[REG_R9];
    r.r10 = g[REG_R10];
    r.r11 = g[REG_R11];
    r.r12 = g[REG_R12];
    r.r13 = g[REG_R13];
    r.r14 = g[REG_R14];
    r.r15 = g[REG_R15];
    r.rdi = g[REG_RDI];
    r.rsi = g[REG_RSI];
    r.rbp = g[REG_RBP];
    r.rbx = g[REG_RBX];
    r.rdx = g[REG_RDX];
    r.rax = g[REG_RAX];
    r.rcx = g[REG_RCX];
    r.rsp = g[REG_RSP];
    r.rip = g[REG_RIP];
    r.eflags = g[REG_EFL];
    // -1 tells a debugger that the thread is not inside a system call; the value from ptrace would
    // describe the handler's state.
    r.orig_rax = ~0ULL;
    // cs is 0 when the set was built from zeros for a thread that ptrace did not read. The field
    // packs several segment registers with cs in the low 16 bits: 0x002B000000000033 gives 0x33.
    if (r.cs == 0) r.cs = g[REG_CSGSFS] & 0xFFFF;
#else
    for (int i = 0; i < 31; ++i) r.regs[i] = e.registers[i];
    r.sp = e.registers[31];
    r.pc = e.exceptionAddress;
#endif
}

// A note is three 32-bit words, then name and content, each padded to 4 bytes. The recorded sizes
// leave the padding out, and the name's includes its NUL: "CORE" counts 5 and is followed by 3
// zeros. The outer % 4 makes the padding 0, not 4, when a size already fits.
void AddNote(std::string& notes, const char* name, std::uint32_t type, const void* desc,
             std::size_t size) {
    const std::uint32_t namesz = static_cast<std::uint32_t>(std::strlen(name) + 1);
    const std::uint32_t descsz = static_cast<std::uint32_t>(size);
    notes.append(reinterpret_cast<const char*>(&namesz), 4);
    notes.append(reinterpret_cast<const char*>(&descsz), 4);
    notes.append(reinterpret_cast<const char*>(&type), 4);
    notes.append(name, namesz);
    notes.append((4 - namesz % 4) % 4, '\0');
    notes.append(static_cast<const char*>(desc), size);
    notes.append((4 - size % 4) % 4, '\0');
}

// The NT_FILE layout: the number of files, the page size, a triple of start, end and offset for
// each file, then the paths with their NULs. Offsets count pages, so 0x2000 is stored as 2. Both
// loops must walk the same list, since only the order ties a path to its triple.
std::string FileNote(const std::vector<Mapping>& maps) {
    std::vector<const Mapping*> files;
    for (const Mapping& m : maps)
        if (!m.path.empty() && m.path[0] == '/' && m.inode != 0) files.push_back(&m);
    std::string desc;
    auto put = [&desc](std::uint64_t v) { desc.append(reinterpret_cast<const char*>(&v), 8); };
    put(files.size());
    put(kPage);
    for (const Mapping* m : files) {
        put(m->start);
        put(m->end);
        put(m->offset / kPage);
    }
    for (const Mapping* m : files) desc.append(m->path.c_str(), m->path.size() + 1);
    return desc;
}

// write may take only part of the data or be interrupted by a signal, so the loop goes on from
// where it stopped.
bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

RemoteProcess::~RemoteProcess() {
    Close();
}

bool RemoteProcess::Open(pid_t pid) {
    Close();
    if (pid <= 0) return false;
    m_mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    // Set even when the memory cannot be opened, and kept by Close, so Mappings and ModulePath
    // still know which process to ask.
    m_pid = pid;
    return m_mem >= 0;
}

void RemoteProcess::Close() {
    if (m_mem >= 0) ::close(m_mem);
    m_mem = -1;
}

// True only when all size bytes were read; after a failure, out may hold the first part.
bool RemoteProcess::Read(std::uint64_t address, void* out, std::size_t size) const {
    if (m_mem < 0) return false;
    char* p = static_cast<char*>(out);
    while (size) {
        // pread takes a signed offset, so an address in the upper half of the range would turn
        // negative.
        if (address > static_cast<std::uint64_t>(INT64_MAX)) return false;
        const ssize_t n = ::pread(m_mem, p, size, static_cast<off_t>(address));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        address += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The returned function holds this object's address and must not be called after the object is
// gone.
ReadMemory RemoteProcess::Reader() const {
    return [this](std::uint64_t a, void* out, std::size_t n) { return Read(a, out, n); };
}

std::string RemoteProcess::ModulePath() const {
    char buf[4096];
    // readlink adds no NUL, so the path is built from the returned length. Linux appends "
    // (deleted)" once the running file was removed or replaced, and the suffix is not part of its
    // name.
    const ssize_t n =
        ::readlink(("/proc/" + std::to_string(m_pid) + "/exe").c_str(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<std::size_t>(n));
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.ends_with(deleted))
        path.resize(path.size() - deleted.size());
    return path;
}

std::vector<Mapping> RemoteProcess::Mappings() const {
    std::vector<Mapping> maps;
    std::istringstream in(ReadWholeFile("/proc/" + std::to_string(m_pid) + "/smaps"));
    for (std::string line; std::getline(in, line);) {
        // A mapping's lines of counts follow its own line.
        unsigned long long kb = 0;
        // Anonymous pages in a private file mapping are the process's own copies, which the file
        // does not hold, even if the mapping is read-only now. MappingsWithContent relies on this
        // mark at level 3.
        if (std::sscanf(line.c_str(), "Anonymous: %llu kB", &kb) == 1) {
            if (!maps.empty() && kb > 0) maps.back().written = true;
            continue;
        }
        Mapping m;
        char perms[8] = {};
        unsigned long long start = 0, end = 0, offset = 0, inode = 0;
        int pathAt = 0;
        // Other lines of smaps convert fewer than five fields and are passed over. %*s skips the
        // device. %n does not count as a field; it gives the column after the inode, where the
        // path starts.
        if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %*s %llu %n", &start, &end, perms,
                        &offset, &inode, &pathAt) < 5)
            continue;
        m.start = start;
        m.end = end;
        m.offset = offset;
        m.inode = inode;
        m.read = perms[0] == 'r';
        m.write = perms[1] == 'w';
        m.exec = perms[2] == 'x';
        m.shared = perms[3] == 's';
        if (pathAt > 0 && static_cast<std::size_t>(pathAt) <= line.size())
            m.path = line.substr(pathAt);
        maps.push_back(m);
    }
    return maps;
}

// With onlyTid 0 each thread listed for the process is tried. One that cannot be seized, or does
// not stop within the bound, is left out and the others are still held. ptrace ties them to the
// calling thread, so the object must be built and destroyed on the same one.
ThreadStop::ThreadStop(pid_t pid, pid_t onlyTid) {
    std::vector<pid_t> tids;
    if (onlyTid) {
        tids.push_back(onlyTid);
    } else if (DIR* d = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') tids.push_back(static_cast<pid_t>(std::atol(e->d_name)));
        ::closedir(d);
    }
    for (pid_t tid : tids) {
        if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) continue;
        // PTRACE_SEIZE attaches without stopping; PTRACE_INTERRUPT then asks for the stop, without
        // a signal that the program could see.
        if (::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0 ||
            !SleepAndWait(tid, kStopBoundMs)) {
            ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
            continue;
        }
        Thread t;
        t.tid = tid;
        ReadRegisters(t);
        m_threads.push_back(std::move(t));
    }
}

// For threads the caller has already attached to and stopped: only their registers are read, and
// with m_detach false the destructor leaves them as they are.
ThreadStop::ThreadStop(const std::vector<pid_t>& stoppedTids) : m_detach(false) {
    for (pid_t tid : stoppedTids) {
        Thread t;
        t.tid = tid;
        ReadRegisters(t);
        m_threads.push_back(std::move(t));
    }
}

// The buffer keeps its full size when the call fails, so hasRegisters, not the size, tells whether
// the contents count.
void ThreadStop::ReadRegisters(Thread& t) {
    t.registers.resize(sizeof(user_regs_struct));
    iovec iov{t.registers.data(), t.registers.size()};
    t.hasRegisters =
        ::ptrace(PTRACE_GETREGSET, t.tid, reinterpret_cast<void*>(NT_PRSTATUS), &iov) == 0;
}

ThreadStop::~ThreadStop() {
    if (!m_detach) return;
    for (const Thread& t : m_threads) ::ptrace(PTRACE_DETACH, t.tid, nullptr, nullptr);
}

// The two ptrace calls stand alone: without the signal information the registers are still
// returned, and without registers the signal part is.
ExceptionInfo FaultOfStoppedThread(pid_t tid) {
    ExceptionInfo e;
    siginfo_t si{};
    if (::ptrace(PTRACE_GETSIGINFO, tid, nullptr, &si) == 0) {
        std::memcpy(e.siginfo, &si, sizeof e.siginfo);
        e.signo = si.si_signo;
        e.sigCode = si.si_code;
        e.faultAddress = reinterpret_cast<std::uint64_t>(si.si_addr);
        e.exceptionCode = ExceptionCodeOf(si.si_signo, si.si_code);
    }
    user_regs_struct r{};
    iovec iov{&r, sizeof r};
    if (::ptrace(PTRACE_GETREGSET, tid, reinterpret_cast<void*>(NT_PRSTATUS), &iov) != 0) return e;
    e.hasRegisters = true;
#if defined(__x86_64__)
    std::uint64_t* g = e.registers;
    g[REG_R8] = r.r8;
    g[REG_R9] = r.r9;
    g[REG_R10] = r.r10;
    g[REG_R11] = r.r11;
    g[REG_R12] = r.r12;
    g[REG_R13] = r.r13;
    g[REG_R14] = r.r14;
    g[REG_R15] = r.r15;
    g[REG_RDI] = r.rdi;
    g[REG_RSI] = r.rsi;
    g[REG_RBP] = r.rbp;
    g[REG_RBX] = r.rbx;
    g[REG_RDX] = r.rdx;
    g[REG_RAX] = r.rax;
    g[REG_RCX] = r.rcx;
    g[REG_RSP] = r.rsp;
    g[REG_RIP] = r.rip;
    g[REG_EFL] = r.eflags;
    g[REG_CSGSFS] = r.cs;
    e.exceptionAddress = r.rip;
#else
    for (int i = 0; i < 31; ++i) e.registers[i] = r.regs[i];
    e.registers[31] = r.sp;
    e.exceptionAddress = r.pc;
#endif
    return e;
}

// A file is usually mapped in several pieces, which are joined into one record: pieces
// 0x7000-0x8000 and 0x8000-0xA000 give base 0x7000 and size 0x3000. Mappings without a file behind
// them are left out.
std::vector<ModuleRecord> ModulesOf(const std::vector<Mapping>& maps) {
    std::map<std::string, ModuleRecord> byPath;
    for (const Mapping& m : maps) {
        if (m.path.empty() || m.path[0] != '/' || m.inode == 0) continue;
        auto [it, inserted] = byPath.try_emplace(m.path);
        ModuleRecord& r = it->second;
        if (inserted) {
            r.path = m.path;
            r.base = m.start;
        }
        // Taken before the base moves: the old base plus the old size is the end reached so far.
        const std::uint64_t end = std::max<std::uint64_t>(r.base + r.imageSize, m.end);
        r.base = std::min(r.base, m.start);
        r.imageSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(end - r.base, UINT32_MAX));
    }
    std::vector<ModuleRecord> out;
    for (auto& [path, r] : byPath) {
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
        if (size) {
            std::vector<unsigned char> block(size);
            void* fixed = nullptr;
            UINT len = 0;
            if (GetFileVersionInfoA(path.c_str(), 0, size, block.data()) &&
                VerQueryValueA(block.data(), "\\", &fixed, &len) && len == sizeof r.version)
                std::memcpy(&r.version, fixed, sizeof r.version);
        }
        out.push_back(r);
    }
    std::sort(out.begin(), out.end(),
              [](const ModuleRecord& a, const ModuleRecord& b) { return a.base < b.base; });
    return out;
}

namespace {

// A thread's registers as the core holds them.
struct ThreadRegs {
    pid_t tid;
    user_regs_struct regs;
};

// The mappings the core lists: all but the kernel's own pages.
std::vector<Mapping> CoreMappings(const RemoteProcess& process) {
    std::vector<Mapping> maps;
    for (const Mapping& m : process.Mappings())
        if (m.path != "[vvar]" && m.path != "[vsyscall]" && m.path != "[vvar_vclock]")
            maps.push_back(m);
    return maps;
}

// The threads' register sets, the faulting one first with the fault's registers.
std::vector<ThreadRegs> CoreThreads(const ThreadStop& threads, const ExceptionInfo* exception,
                                    std::uint32_t exceptionTid) {
    std::vector<ThreadRegs> regs;
    bool faultSeen = false;
    for (const ThreadStop::Thread& t : threads.Threads()) {
        ThreadRegs r{t.tid, {}};
        if (t.hasRegisters) std::memcpy(&r.regs, t.registers.data(), sizeof r.regs);
        // Debuggers select the thread of the first status note, hence the insertion at the front.
        // The fault's registers also keep a thread whose own could not be read; others without
        // registers are dropped.
        if (exception && exception->hasRegisters &&
            static_cast<std::uint32_t>(t.tid) == exceptionTid) {
            OverlayFault(*exception, r.regs);
            regs.insert(regs.begin(), r);
            faultSeen = true;
        } else if (t.hasRegisters) {
            regs.push_back(r);
        }
    }
    // The faulting thread was not among the stopped ones, so its set is built from zeros and the
    // fault alone.
    if (exception && exception->hasRegisters && !faultSeen) {
        ThreadRegs r{static_cast<pid_t>(exceptionTid), {}};
        OverlayFault(*exception, r.regs);
        regs.insert(regs.begin(), r);
    }
    return regs;
}

// Which mappings carry their content at the dump's level.
std::vector<bool> MappingsWithContent(const RemoteProcess& process,
                                      const std::vector<Mapping>& maps,
                                      const std::vector<ThreadRegs>& regs, int level) {
    std::vector<bool> whole(maps.size(), false);
    auto mappingOf = [&maps](std::uint64_t a) -> int {
        for (std::size_t i = 0; i < maps.size(); ++i)
            if (a >= maps[i].start && a < maps[i].end) return static_cast<int>(i);
        return -1;
    };
    // Level 4 and up takes each readable mapping; level 3 the private ones that are writable or
    // were written, such as relocated data made read-only afterwards. Below that only the stacks
    // are kept, with the writable memory they point to at level 2. The size limit comes later, in
    // CoreLayout.
    for (std::size_t i = 0; i < maps.size(); ++i) {
        const Mapping& m = maps[i];
        if (!m.read) continue;
        if (level >= 4) whole[i] = true;
        // What the files do not hold: everything the process wrote in its private memory.
        if (level == 3 && !m.shared && (m.write || m.written)) whole[i] = true;
    }
    for (const ThreadRegs& t : regs) {
        std::vector<unsigned char> raw(sizeof t.regs);
        std::memcpy(raw.data(), &t.regs, sizeof t.regs);
        const std::uint64_t sp = StackPointerOf(raw);
        const int s = mappingOf(sp);
        // A wild stack pointer lies in no mapping; the thread then adds no memory, though its
        // registers still reach the notes.
        if (s < 0 || !maps[s].read) continue;
        whole[s] = true;
        if (level != 2) continue;
        // Starts at sp rounded down to 8 bytes: with sp 0x1003 and enough stack, (0x101003 -
        // 0x1000) / 8 gives 131072 words. A word counts as a pointer if it falls in a writable
        // mapping, so a plain number can bring one in too.
        const std::uint64_t end = std::min(maps[s].end, sp + kStackScanBytes);
        std::vector<std::uint64_t> words((end - (sp & ~7ULL)) / 8);
        if (!process.Read(sp & ~7ULL, words.data(), words.size() * 8)) continue;
        for (std::uint64_t w : words) {
            const int k = mappingOf(w);
            if (k >= 0 && maps[k].read && maps[k].write) whole[k] = true;
        }
    }
    return whole;
}

// The process's notes: the threads' status (the faulting one first), the process's name and
// arguments, the fault, the auxiliary vector and the mapped files.
std::string CoreNotes(pid_t pid, const std::vector<Mapping>& maps,
                      const std::vector<ThreadRegs>& regs, const ExceptionInfo* exception) {
    std::string notes;
    const std::string proc = "/proc/" + std::to_string(pid);
    auto prstatus = [&](const ThreadRegs& t, bool faulting) {
        elf_prstatus st{};
        st.pr_pid = t.tid;
        st.pr_ppid = ::getppid();
        if (faulting && exception) {
            st.pr_cursig = static_cast<short>(exception->signo);
            st.pr_info.si_signo = exception->signo;
            st.pr_info.si_code = exception->sigCode;
        }
        static_assert(sizeof st.pr_reg == sizeof t.regs);
        std::memcpy(&st.pr_reg, &t.regs, sizeof t.regs);
        AddNote(notes, "CORE", NT_PRSTATUS, &st, sizeof st);
    };
    // Without the fault's registers CoreThreads moved no thread to the front, so the first one is
    // not marked with the signal.
    const bool firstFaults = exception && exception->hasRegisters && !regs.empty();
    if (!regs.empty()) prstatus(regs[0], firstFaults);
    {
        // The zeroed structure and the copies of one byte less than each field cut long names and
        // still leave a final NUL. cmdline separates arguments by NULs, which become spaces, as in
        // "tool -x".
        elf_prpsinfo ps{};
        ps.pr_pid = pid;
        ps.pr_sname = 'R';
        std::string comm = ReadWholeFile(proc + "/comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        std::strncpy(ps.pr_fname, comm.c_str(), sizeof ps.pr_fname - 1);
        std::string args = ReadWholeFile(proc + "/cmdline");
        std::replace(args.begin(), args.end(), '\0', ' ');
        while (!args.empty() && args.back() == ' ') args.pop_back();
        std::strncpy(ps.pr_psargs, args.c_str(), sizeof ps.pr_psargs - 1);
        AddNote(notes, "CORE", NT_PRPSINFO, &ps, sizeof ps);
    }
    if (exception)
        AddNote(notes, "CORE", NT_SIGINFO, exception->siginfo, sizeof exception->siginfo);
    const std::string auxv = ReadWholeFile(proc + "/auxv");
    if (!auxv.empty()) AddNote(notes, "CORE", NT_AUXV, auxv.data(), auxv.size());
    const std::string files = FileNote(maps);
    AddNote(notes, "CORE", NT_FILE, files.data(), files.size());
    for (std::size_t i = 1; i < regs.size(); ++i) prstatus(regs[i], false);
    return notes;
}

// The program headers: the notes after the headers, then the contents page-aligned. A
// mapping without its content keeps the first page of a mapped file (its ELF header).
std::vector<Elf64_Phdr> CoreLayout(const std::vector<Mapping>& maps, const std::vector<bool>& whole,
                                   std::size_t notesSize) {
    const std::size_t phnum = 1 + maps.size();
    std::vector<Elf64_Phdr> ph(phnum);
    // With two mappings the notes start at 64 + 3 * 56 = 232; 1000 bytes of them end at 1232, and
    // the first segment goes to 4096.
    const std::uint64_t notesAt = sizeof(Elf64_Ehdr) + phnum * sizeof(Elf64_Phdr);
    ph[0].p_type = PT_NOTE;
    ph[0].p_offset = notesAt;
    ph[0].p_filesz = notesSize;
    ph[0].p_align = 4;
    std::uint64_t at = (notesAt + notesSize + kPage - 1) & ~(kPage - 1);
    for (std::size_t i = 0; i < maps.size(); ++i) {
        const Mapping& m = maps[i];
        Elf64_Phdr& p = ph[i + 1];
        p.p_type = PT_LOAD;
        p.p_vaddr = m.start;
        p.p_memsz = m.end - m.start;
        p.p_flags = (m.read ? PF_R : 0) | (m.write ? PF_W : 0) | (m.exec ? PF_X : 0);
        p.p_align = kPage;
        p.p_offset = at;
        // A file size below the memory size tells the reader that the rest is not in the core. A
        // mapping over the limit falls through to the next case, so a file mapped from offset 0
        // still gives its first page.
        if (whole[i] && p.p_memsz <= kMaxMappingContent)
            p.p_filesz = p.p_memsz;
        else if (m.read && m.offset == 0 && !m.path.empty() && m.path[0] == '/')
            p.p_filesz = std::min<std::uint64_t>(kPage, p.p_memsz);
        at += p.p_filesz;
    }
    return ph;
}

Elf64_Ehdr CoreHeader(std::size_t phnum) {
    Elf64_Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS64;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_ident[EI_OSABI] = ELFOSABI_NONE;
    eh.e_type = ET_CORE;
    eh.e_machine = kMachine;
    eh.e_version = EV_CURRENT;
    // The program headers follow at once, as CoreLayout assumes when it places the notes. The
    // section fields stay 0, as this core has no sections.
    eh.e_phoff = sizeof eh;
    eh.e_ehsize = sizeof eh;
    eh.e_phentsize = sizeof(Elf64_Phdr);
    eh.e_phnum = static_cast<Elf64_Half>(phnum);
    return eh;
}

// The header, program headers and notes, then each load segment's content read from the
// process; the file's size counts a hole at its end.
bool WriteCore(int fd, const RemoteProcess& process, const std::vector<Elf64_Phdr>& ph,
               const std::string& notes) {
    const Elf64_Ehdr eh = CoreHeader(ph.size());
    bool ok = WriteAll(fd, &eh, sizeof eh) && WriteAll(fd, ph.data(), ph.size() * sizeof ph[0]) &&
              WriteAll(fd, notes.data(), notes.size());
    std::uint64_t written = ph[0].p_offset + notes.size();
    std::vector<char> buf(kChunk);
    for (std::size_t i = 1; ok && i < ph.size(); ++i) {
        const Elf64_Phdr& p = ph[i];
        if (p.p_filesz == 0) continue;
        // Only the gap between the notes and the first segment comes here, since CoreLayout places
        // segments back to back. It is shorter than a page, so the buffer covers it.
        if (written < p.p_offset) {
            std::fill(buf.begin(), buf.end(), 0);
            ok = WriteAll(fd, buf.data(), p.p_offset - written);
            written = p.p_offset;
        }
        for (std::uint64_t done = 0; ok && done < p.p_filesz;) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, p.p_filesz - done));
            // Memory that cannot be read (a guard page, a mapping gone meanwhile) stays zero;
            // zeros are left as a hole of the file.
            const bool read = process.Read(p.p_vaddr + done, buf.data(), n);
            if (read && std::any_of(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n),
                                    [](char c) { return c != 0; }))
                ok = WriteAll(fd, buf.data(), n);
            else
                ok = ::lseek(fd, static_cast<off_t>(n), SEEK_CUR) >= 0;
            done += n;
            written += n;
        }
    }
    // Seeking past the end does not lengthen a file, so a hole at the end exists only once
    // ftruncate sets the size.
    return ok && ::ftruncate(fd, static_cast<off_t>(written)) == 0;
}

}  // namespace

bool WriteCoreDump(const RemoteProcess& process, const ThreadStop& threads, int level,
                   const std::string& path, const ExceptionInfo* exception,
                   std::uint32_t exceptionTid, std::vector<ModuleRecord>& modules) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::vector<Mapping> maps = CoreMappings(process);
    // One list of mappings feeds the modules, the notes and the layout, so they describe the same
    // state of the process. modules is filled even if the writing fails later.
    modules = ModulesOf(maps);
    const std::vector<ThreadRegs> regs = CoreThreads(threads, exception, exceptionTid);
    const std::vector<bool> whole = MappingsWithContent(process, maps, regs, level);
    const std::string notes = CoreNotes(process.Pid(), maps, regs, exception);
    bool ok = WriteCore(fd, process, CoreLayout(maps, whole, notes.size()), notes);
    // A write error that the system held back can surface at close, so its result counts too.
    if (::close(fd) != 0) ok = false;
    return ok;
}

}  // namespace hv::crashcatch
