// A communication log line as the protocol server logs it, decoded as a HART frame.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gdx/reports/logs/hartframe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const gdx::logs::FrameBreakdown b = gdx::logs::HartFrameBreakdown(line);
    if (b.text.empty()) __builtin_trap();
    return 0;
}
