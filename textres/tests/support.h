// Test support: byte fixtures written by hand (not by the library's writer), captured message
// boxes, and files in the test's own root.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "testing/root.h"
#include "textres/message.h"

namespace textres_test {

namespace fs = std::filesystem;

// Little-endian bytes, appended by hand.
struct Bytes {
    std::vector<std::uint8_t> v;
    Bytes& u8(unsigned x) {
        v.push_back(static_cast<std::uint8_t>(x));
        return *this;
    }
    Bytes& u16(unsigned x) { return u8(x & 0xFF).u8((x >> 8) & 0xFF); }
    Bytes& u32(std::uint32_t x) { return u16(x & 0xFFFF).u16(x >> 16); }
    // An archive string of fewer than 255 characters.
    Bytes& str(const std::string& s) {
        u8(static_cast<unsigned>(s.size()));
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& raw(const std::vector<std::uint8_t>& b) {
        v.insert(v.end(), b.begin(), b.end());
        return *this;
    }
    std::size_t size() const { return v.size(); }
    // Overwrites a DWORD written earlier (offsets known only later).
    void put32(std::size_t at, std::uint32_t x) {
        for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
    }
};

// A string record body: type, id, name, [flag], text, second text.
inline Bytes& StringBody(Bytes& b, WORD id, const std::string& name, const std::string& text,
                         bool flag) {
    b.u8(1).u16(id).str(name);
    if (flag) b.u32(1);
    return b.str(text).str("");
}

// A schema-9 file: two strings (ids 5 and 9) named FIVE and NINE, a comment on NINE, and with
// badName a name BAD whose directory index (7) is out of range.
inline std::vector<std::uint8_t> Schema9File(bool badName) {
    Bytes b;
    b.u8(0x09).u8(0xCD).u8(0xCD).u8(0xBA).str("Prod").str("1.2").str("incl.h").u16(0x1234);
    const std::size_t nameAt = b.size();
    b.u32(0);
    const std::size_t commentAt = b.size();
    b.u32(0);
    b.u32(2);
    const std::size_t dirAt = b.size();
    b.u8(1).u8(0).u16(5).u32(0).u8(1).u8(0).u16(9).u32(0);
    b.put32(dirAt + 4, static_cast<std::uint32_t>(b.size()));
    b.u8(1);
    StringBody(b, 5, "FIVE", "five", true);
    b.put32(dirAt + 12, static_cast<std::uint32_t>(b.size()));
    b.u8(1);
    StringBody(b, 9, "NINE", "nine", true);
    b.put32(nameAt, static_cast<std::uint32_t>(b.size()));
    b.u16(badName ? 3 : 2).str("FIVE").u16(0).str("NINE").u16(1);
    if (badName) b.str("BAD").u16(7);
    b.put32(commentAt, static_cast<std::uint32_t>(b.size()));
    b.u16(1).str("about nine").u16(0xFFFF);
    return b.v;
}

inline fs::path Dir() {
    const fs::path d = hv::testing::Root() / "work";
    fs::create_directories(d);
    return d;
}

inline void WriteFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Collects the message boxes shown while it lives.
class Messages {
public:
    Messages() {
        old_ = hv::textres::SetMessageHandler([this](const hv::textres::MessageBoxRequest& r) {
            std::lock_guard lock(m_);
            seen_.push_back(r);
            return IDOK;
        });
    }
    ~Messages() { hv::textres::SetMessageHandler(old_); }
    std::vector<hv::textres::MessageBoxRequest> All() const {
        std::lock_guard lock(m_);
        return seen_;
    }
    std::size_t Count() const { return All().size(); }
    std::string Last() const {
        auto a = All();
        return a.empty() ? std::string() : a.back().text;
    }
    UINT LastType() const {
        auto a = All();
        return a.empty() ? 0 : a.back().type;
    }
    void Clear() {
        std::lock_guard lock(m_);
        seen_.clear();
    }

private:
    mutable std::mutex m_;
    std::vector<hv::textres::MessageBoxRequest> seen_;
    hv::textres::MessageHandler old_;
};

}  // namespace textres_test
