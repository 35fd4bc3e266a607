// A Report Slave ID reply as trunkswitch reads it after a switch.
#include <cstddef>
#include <cstdint>

#include "tools/switches/trunkswitch/trunk_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    trunkswitch::ParseSlaveIdReply(data, size);
    return 0;
}
