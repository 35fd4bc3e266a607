// Shared by the echo data file's tests: a folder of the test's root, a file's bytes, and
// compound files laid out by hand (old echoes among them).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/storage/storage.h"
#include "platform/win/codepage.h"
#include "platform/win/types.h"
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

template <class T>
void Add(std::string& s, T v) {
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// One old echo stream, laid out field by field.
struct OldEcho {
    signed char formatVersion = 0;
    BYTE recordVersion = 1;
    SYSTEMTIME time{2004, 3, 2, 16, 14, 30, 5, 250};
    double ranges[5] = {0.5, 20.5, 0, 0.01, 100};
    SHORT points = 5;
    std::int32_t curves = 2;
    double holdOff = 0.75;
    double thresh = 42;
    std::vector<double> tpDist{1, 25000}, tpAmpl{-5, 300};  // beyond any range: kept as they are

    std::string Bytes() const {
        std::string s("\x3E\x03\x17", 3);
        Add(s, formatVersion);
        Add(s, time);
        Add(s, recordVersion);
        for (double r : ranges) Add(s, r);
        Add(s, points);
        Add(s, curves);
        for (int c = 0; c < curves; ++c)
            for (int i = 0; i < points; ++i) Add(s, float(c * 100 + i));
        Add(s, holdOff);
        Add(s, thresh);
        Add(s, SHORT(tpDist.size()));
        Add(s, SHORT(0));
        for (double d : tpDist) Add(s, d);
        for (double a : tpAmpl) Add(s, a);
        return s;
    }
};

// A compound file of gauges; a stream's content, or "<storage>" for a storage.
using Layout =
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

inline bool MakeCompoundFile(const std::filesystem::path& path, const Layout& layout) {
    namespace stg = hv::storage;
    stg::Storage root;
    if (stg::CreateCompoundFile(path, root) != S_OK) return false;
    for (const auto& [gauge, elements] : layout) {
        stg::Storage g;
        if (root.CreateStorage(hv::ToUtf16(gauge), false, g) != S_OK) return false;
        for (const auto& [name, content] : elements) {
            if (content == "<storage>") {
                stg::Storage sub;
                if (g.CreateStorage(hv::ToUtf16(name), false, sub) != S_OK) return false;
                continue;
            }
            stg::Stream s;
            if (g.CreateStream(hv::ToUtf16(name), false, s) != S_OK) return false;
            if (s.Write(content.data(), content.size()) != S_OK) return false;
        }
    }
    return root.Commit() == S_OK;
}

}  // namespace echofile_test
