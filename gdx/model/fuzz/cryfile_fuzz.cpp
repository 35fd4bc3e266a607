// Device program files: any text is accepted or refused with a reason, and the check of a
// file on disk gives the same answer as the check of its text.
#include <cstdint>
#include <string>

#include "gdx/model/programfile.h"
#include "testing/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto fault = gdx::ProgramFileFault(text);
    if (fault && fault->empty()) __builtin_trap();
    const std::string file = hv::testing::FuzzInputFile(data, size, "fuzz.cry");
    if (gdx::CheckProgramFile(file).has_value() != fault.has_value()) __builtin_trap();
    return 0;
}
