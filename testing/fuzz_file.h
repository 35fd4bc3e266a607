// For fuzz targets whose decoder reads a file: the input as a new file of its own (a fresh
// name each time, so no cache of an earlier input answers), removed by the next call.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace hv::testing {

inline std::string FuzzInputFile(const std::uint8_t* data, std::size_t size,
                                 const std::string& name) {
    static const std::filesystem::path folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        auto f = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                 ("hv_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(f);
        return f;
    }();
    static unsigned counter = 0;
    static std::filesystem::path last;
    std::error_code ec;
    if (!last.empty()) std::filesystem::remove_all(last, ec);
    last = folder / std::to_string(++counter);
    std::filesystem::create_directories(last, ec);
    const std::filesystem::path file = last / name;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return file.string();
}

}  // namespace hv::testing
