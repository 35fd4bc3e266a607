// A crashed process's memory as crashcatch reads it: the input is the memory from address
// 0x1000 on, with the panic-information block at its start; reads outside it fail.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tools/crashcatch/panic.h"

using namespace hv::crashcatch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr std::uint64_t kBase = 0x1000;
    const ReadMemory read = [&](std::uint64_t address, void* out, std::size_t n) {
        if (address < kBase || address - kBase > size || n > size - (address - kBase)) return false;
        std::memcpy(out, data + (address - kBase), n);
        return true;
    };
    const PanicInfo info = ReadPanicInfo(read, kBase);
    if (info.applicationName.size() > kTitleSize) __builtin_trap();
    if (info.hasException && !info.matched) __builtin_trap();
    (void)ExceptionCodeName(info.exception.exceptionCode);
    return 0;
}
