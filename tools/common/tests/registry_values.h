// The tools' window tests write a stored setting as an earlier session left it and read back
// what the window stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/registry/registry.h"
#include "tools/common/registry.h"

namespace tools_test {

inline void WriteDword(HKEY root, const char* path, const char* name, DWORD value) {
    HKEY k = nullptr;
    RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(k);
}

inline void WriteText(HKEY root, const char* path, const char* name, const std::string& value) {
    HKEY k = nullptr;
    RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD(value.size() + 1));
    RegCloseKey(k);
}

// The user's number at `path`, as the tools' registry class reads it; none when absent or
// not a number.
inline std::optional<std::int32_t> ReadDword(const char* path, const char* name) {
    hv::tools::clsRegistry r;
    r.ClassKey(HKEY_CURRENT_USER);
    r.SectionKey(path);
    r.ValueKey(name);
    const auto v = r.Value();
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    return std::nullopt;
}

}  // namespace tools_test
