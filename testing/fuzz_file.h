// For fuzz targets whose decoder reads a file: the input written over one file of the
// process's own folder. The same name every time, so that what the decoder keeps of a file
// (a cache of the reader) must notice the change as it would for a user's edit.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace hv::testing {

inline std::string FuzzInputFile(const std::uint8_t* data, std::size_t size,
                                 const std::string& name) {
    // The folder goes when the process ends.
    struct Folder {
        std::filesystem::path path;
        Folder() {
            const char* tmp = std::getenv("TMPDIR");
            path = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                   ("hv_fuzz_" + std::to_string(::getpid()));
            std::filesystem::create_directories(path);
        }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder;
    const std::filesystem::path file = folder.path / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return file.string();
}

}  // namespace hv::testing
