/*
 * Reads a binary's version block into one fixed structure and twelve texts that stay valid after
 * the block is freed. Create clears the old values, loads the block, picks one language and code
 * page from its translation list and queries the texts under that pair. Text then looks a value up
 * by its key; m_texts and kKeys share their index, so their order must stay the same.
 */
#include "tools/crashcatch/version_info.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace hv::crashcatch {

namespace {
constexpr unsigned kUserLanguage = 0x0409;
}

void CFileVersionInfo::Reset() {
    m_fixed = {};
    for (std::string& t : m_texts) t.clear();
}

bool CFileVersionInfo::Create(const std::string& path) {
    Reset();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0) return false;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return false;
    void* p = nullptr;
    UINT len = 0;
    // A root block of another size leaves m_fixed zeroed, and Create still goes on to the texts.
    if (VerQueryValueA(block.data(), "\\", &p, &len) && len == sizeof m_fixed)
        std::memcpy(&m_fixed, p, sizeof m_fixed);

    unsigned language = 0, codePage = 0;
    if (VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &p, &len) && len >= 4) {
        const auto* pairs = static_cast<const WORD*>(p);
        const UINT count = len / 4;
        // The first pair that matches, rule by rule over the whole list; else the first.
        const auto rules = {+[](unsigned l) { return l == kUserLanguage; },
                            +[](unsigned l) { return (l & 0xFF) == (kUserLanguage & 0xFF); },
                            +[](unsigned l) { return l == 0; },
                            +[](unsigned l) { return (l & 0xFF) == 0; },
                            +[](unsigned l) { return l == 9; },
                            +[](unsigned l) { return (l & 0xFF) == 9; }};
        UINT chosen = 0;
        bool found = false;
        // With languages 0x0407 and 0x0809 the first rule matches neither; the second compares low
        // bytes and picks 0x0809.
        for (auto rule : rules) {
            for (UINT i = 0; i < count && !found; ++i)
                if (rule(pairs[2 * i])) chosen = i, found = true;
            if (found) break;
        }
        language = pairs[2 * chosen];
        codePage = pairs[2 * chosen + 1];
    }
    for (int i = 0; i < 12; ++i) {
        char query[96];
        // Language 0x0409 with code page 0x04B0 gives "040904B0"; without a translation list both
        // stay 0.
        std::snprintf(query, sizeof query, "\\StringFileInfo\\%04X%04X\\%s", language, codePage,
                      kKeys[i]);
        if (VerQueryValueA(block.data(), query, &p, &len) && p)
            m_texts[i] = static_cast<const char*>(p);
    }
    return true;
}

std::string CFileVersionInfo::Text(const std::string& key) const {
    for (int i = 0; i < 12; ++i)
        if (key == kKeys[i]) return m_texts[i];
    return {};
}

}  // namespace hv::crashcatch
