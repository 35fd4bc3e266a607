// What crashcatch reads of a crashed server: the panic-information block that the server's
// crash handler filled (servers/framework/crash_handler.h), the application title it names,
// and the signal information and register context of the fault. Everything here comes out of
// another process's memory and is checked before it is used.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace hv::crashcatch {

inline constexpr std::uint32_t kPanicMagic = 0x6E81D771;
inline constexpr std::uint32_t kPanicVersion = 1;
inline constexpr std::size_t kPanicBlockSize = 32;
inline constexpr std::size_t kTitleSize = 64;

// Reads size bytes at address of the other process; false when they cannot all be read.
using ReadMemory = std::function<bool(std::uint64_t address, void* out, std::size_t size)>;

// The fault as the text report and the dump name it.
struct ExceptionInfo {
    int signo = 0;
    int sigCode = 0;
    std::uint64_t faultAddress = 0;      // the address that was touched, where there is one
    std::uint32_t exceptionCode = 0;     // the platform's exception code for the signal
    std::uint64_t exceptionAddress = 0;  // the instruction that faulted
    bool hasRegisters = false;
    std::uint64_t registers[32] = {};  // the context's general registers, in its order
    unsigned char siginfo[128] = {};   // the signal information as the kernel gave it
};

struct PanicInfo {
    bool matched = false;  // the block was read and carries magic and version
    std::uint32_t threadId = 0;
    std::uint32_t eventHandle = 0;
    std::string applicationName;
    bool hasException = false;
    ExceptionInfo exception;
};

// Reads the block at address and what it points at. A block that cannot be read or does not
// match gives matched false and nothing else.
PanicInfo ReadPanicInfo(const ReadMemory& read, std::uint64_t address);

// The platform's exception code for a fault signal and its si_code; 0 for a signal that has
// none (the text report then names it "Unknown").
std::uint32_t ExceptionCodeOf(int signo, int sigCode);
// The name of an exception code, "Unknown" when it is not one of the known codes.
const char* ExceptionCodeName(std::uint32_t code);

}  // namespace hv::crashcatch
