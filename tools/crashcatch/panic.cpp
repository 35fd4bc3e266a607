/*
 * Turns the panic block of a crashed process into a PanicInfo, and signal numbers into exception
 * codes and their names. ReadPanicInfo follows a chain of addresses through the caller's read
 * function: the block, the title, a pair of pointers, then the signal information and the register
 * context. It stops at the first broken link, except that an unreadable title is skipped.
 * ExceptionCodeOf and ExceptionCodeName must stay in step: a code that the first returns needs an
 * entry in the second's table to be reported by name.
 */
#include "tools/crashcatch/panic.h"

#include <signal.h>
#include <ucontext.h>

#include <cstring>

namespace hv::crashcatch {

namespace {

std::uint32_t Le32(const unsigned char* p) {
    // The casts come before the shifts because a byte promotes to signed int, and 0x80 or more
    // shifted by 24 would reach its sign bit. Bytes 01 02 00 00 give 0x0201, which is 513.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint64_t Le64(const unsigned char* p) {
    return std::uint64_t(Le32(p)) | std::uint64_t(Le32(p + 4)) << 32;
}

// The instruction pointer and the general registers of a context of this machine.
bool DecodeContext(const ucontext_t& uc, ExceptionInfo& out) {
#if defined(__x86_64__)
    // The registers array has 32 slots; a larger context would be written past its end, so the
    // build stops instead.
    static_assert(NGREG <= 32);
    for (int i = 0; i < NGREG; ++i)
        out.registers[i] = static_cast<std::uint64_t>(uc.uc_mcontext.gregs[i]);
    out.exceptionAddress = static_cast<std::uint64_t>(uc.uc_mcontext.gregs[REG_RIP]);
    return true;
#elif defined(__aarch64__)
    for (int i = 0; i < 31; ++i) out.registers[i] = uc.uc_mcontext.regs[i];
    // Slots 0 to 30 hold the numbered registers, which leaves the last slot for the stack pointer.
    out.registers[31] = uc.uc_mcontext.sp;
    out.exceptionAddress = uc.uc_mcontext.pc;
    return true;
#else
    (void)uc;
    (void)out;
    return false;
#endif
}

}  // namespace

PanicInfo ReadPanicInfo(const ReadMemory& read, std::uint64_t address) {
    PanicInfo info;
    unsigned char block[kPanicBlockSize];
    if (!read(address, block, sizeof block)) return info;
    if (Le32(block) != kPanicMagic || Le32(block + 4) != kPanicVersion) return info;
    info.matched = true;
    info.threadId = Le32(block + 8);
    info.eventHandle = Le32(block + 12);
    const std::uint64_t pointers = Le64(block + 16);
    const std::uint64_t title = Le64(block + 24);

    if (title != 0) {
        // The title counts when all 64 bytes can be read. strnlen limits a title without a
        // terminator to 64 characters.
        char name[kTitleSize] = {};
        if (read(title, name, sizeof name))
            info.applicationName.assign(name, strnlen(name, sizeof name));
    }

    unsigned char ptrs[16];
    if (pointers == 0 || !read(pointers, ptrs, sizeof ptrs)) return info;
    siginfo_t si;
    ucontext_t uc;
    static_assert(sizeof si == sizeof info.exception.siginfo);
    // Both structures are read before anything is stored, so a bad second address leaves
    // info.exception at its defaults and hasException false, while the thread, event and title
    // already found are kept.
    if (!read(Le64(ptrs), &si, sizeof si) || !read(Le64(ptrs + 8), &uc, sizeof uc)) return info;
    ExceptionInfo& e = info.exception;
    std::memcpy(e.siginfo, &si, sizeof si);
    e.signo = si.si_signo;
    e.sigCode = si.si_code;
    e.faultAddress = reinterpret_cast<std::uint64_t>(si.si_addr);
    e.exceptionCode = ExceptionCodeOf(si.si_signo, si.si_code);
    // On other processors this is false, yet the exception itself still counts as present.
    e.hasRegisters = DecodeContext(uc, e);
    info.hasException = true;
    return info;
}

std::uint32_t ExceptionCodeOf(int signo, int sigCode) {
    switch (signo) {
        case SIGSEGV:
            return 0xC0000005;
        case SIGBUS:
            return sigCode == BUS_ADRALN ? 0x80000002 : 0xC0000006;
        case SIGILL:
            return sigCode == ILL_PRVOPC || sigCode == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
        case SIGTRAP:
            return sigCode == TRAP_TRACE ? 0x80000004 : 0x80000003;
        case SIGFPE:
            switch (sigCode) {
                case FPE_INTDIV:
                    return 0xC0000094;
                case FPE_INTOVF:
                    return 0xC0000095;
                case FPE_FLTDIV:
                    return 0xC000008E;
                case FPE_FLTOVF:
                    return 0xC0000091;
                case FPE_FLTUND:
                    return 0xC0000093;
                case FPE_FLTRES:
                    return 0xC000008F;
                case FPE_FLTINV:
                    return 0xC0000090;
                case FPE_FLTSUB:
                    return 0xC000008C;
                default:
                    // Also reached by a SIGFPE sent with kill, whose si_code names no arithmetic
                    // fault.
                    return 0;
            }
        default:
            return 0;
    }
}

const char* ExceptionCodeName(std::uint32_t code) {
    struct Entry {
        std::uint32_t code;
        const char* name;
    };
    static constexpr Entry kNames[] = {
        {0x80000001, "EXCEPTION_GUARD_PAGE"},
        {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
        {0x80000003, "EXCEPTION_BREAKPOINT"},
        {0x80000004, "EXCEPTION_SINGLE_STEP"},
        {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
        {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
        {0xC0000008, "EXCEPTION_INVALID_HANDLE"},
        {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
        {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
        {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
        {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
        {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
        {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
        {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
        {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
        {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
        {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
        {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
        {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
        {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
        {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
        {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
    };
    for (const Entry& e : kNames)
        if (e.code == code) return e.name;
    return "Unknown";
}

}  // namespace hv::crashcatch
