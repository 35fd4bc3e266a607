// The version reader of our binaries: any file, read as GetFileVersionInfoA and a client of
// its block (VerQueryValueA) do, and through a buffer that cuts the block.
#include <string>
#include <vector>

#include "platform/win/paths.h"
#include "testing/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = hv::testing::FuzzInputFile(data, size, "fuzz.so");
    DWORD handle = 0;
    const DWORD need = GetFileVersionInfoSizeA(file.c_str(), &handle);
    if (need == 0) return 0;
    std::vector<char> block(need), cut(need / 2 + 1);
    GetFileVersionInfoA(file.c_str(), 0, DWORD(cut.size()), cut.data());
    if (!GetFileVersionInfoA(file.c_str(), 0, need, block.data())) return 0;
    for (const char* q :
         {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904b0\\FileVersion",
          "\\StringFileInfo\\040904b0\\Comments"}) {
        void* p = nullptr;
        UINT len = 0;
        VerQueryValueA(block.data(), q, &p, &len);
    }
    (void)hv::ReadFileVersion(file);
    return 0;
}
