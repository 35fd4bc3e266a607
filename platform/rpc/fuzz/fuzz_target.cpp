// libFuzzer entry of the decoder's fuzz target (built with clang, see CMakeLists.txt).
#include "platform/rpc/fuzz/fuzz_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return hv::rpc::fuzz::FuzzOne(data, size);
}
