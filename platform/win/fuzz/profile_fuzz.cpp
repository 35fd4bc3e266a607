// The profile reader: every section, every key and every value of any file, through buffers
// that fit and buffers that cut.
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/profile.h"
#include "testing/fuzz_file.h"

namespace {

// The first entries of a list: each read parses the file again, so a few are enough.
std::vector<std::string> List(const char* p) {
    std::vector<std::string> out;
    for (; *p && out.size() < 16; p += std::strlen(p) + 1) out.emplace_back(p);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = hv::testing::FuzzInputFile(data, size, "fuzz.ini");
    const char* f = file.c_str();
    std::vector<char> buf(1 << 16), small(7);
    GetPrivateProfileSectionNamesA(small.data(), DWORD(small.size()), f);
    GetPrivateProfileSectionNamesA(buf.data(), DWORD(buf.size()), f);
    for (const std::string& section : List(buf.data())) {
        std::vector<char> keys(1 << 16);
        GetPrivateProfileStringA(section.c_str(), nullptr, "", keys.data(), DWORD(keys.size()), f);
        GetPrivateProfileSectionA(section.c_str(), small.data(), DWORD(small.size()), f);
        for (const std::string& key : List(keys.data())) {
            GetPrivateProfileStringA(section.c_str(), key.c_str(), "d", small.data(),
                                     DWORD(small.size()), f);
            GetPrivateProfileIntA(section.c_str(), key.c_str(), -1, f);
        }
    }
    return 0;
}
