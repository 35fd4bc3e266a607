// Shared by the echo data file's tests: a folder of the test's root and a file's bytes.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/root.h"

namespace echofile_test {

inline std::filesystem::path Folder(const std::string& name) {
    const std::filesystem::path d = hv::testing::Root() / name;
    std::filesystem::create_directories(d);
    return d;
}

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace echofile_test
