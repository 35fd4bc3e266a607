// cls_RegOp: gdx's one way into the registry. A caller makes one object per procedure, sets
// Root and Key, and reads or writes named values of that key. Every key it opens is created
// when missing; a written value takes its registry type from the value handed in, and an
// existing value keeps its stored type where the new value converts to it. Registry failures
// never throw: they show as Empty, false or 0 (and, with option bit 8, as a warning box).
// Value reads are served from a cache of all the key's values, filled on the first read.
// Not shared; UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/registry/registry.h"

namespace gdx {

// A registry value as gdx handles it. monostate is Empty; a vector of texts is a multi-string
// array. Reads give text, 32-bit integers or (with option bit 2) arrays.
using RegValue = std::variant<std::monostate, std::string, std::int32_t, std::int16_t, bool, double,
                              std::vector<std::string>>;

inline bool IsEmpty(const RegValue& v) {
    return std::holds_alternative<std::monostate>(v);
}
// The VB text form of a value ("True" for true, "5" for 5, items joined by NUL).
std::string TextOf(const RegValue& v);

// Option bits.
inline constexpr std::int32_t kRegOptNumbersAsText = 1;
inline constexpr std::int32_t kRegOptMultiAsArray = 2;
inline constexpr std::int32_t kRegOptExpand = 4;
inline constexpr std::int32_t kRegOptShowErrors = 8;

class cls_RegOp {
public:
    cls_RegOp() = default;
    ~cls_RegOp();
    cls_RegOp(const cls_RegOp&) = delete;
    cls_RegOp& operator=(const cls_RegOp&) = delete;

    void Root(HKEY lProp);
    void Key(const std::string& strProp);
    const std::string& Key() const { return m_key; }
    void Options(std::int32_t lProp);

    RegValue Value(const std::string& ValueName);
    // Writes the value. False when nothing was written: an Empty value, a key that does not
    // open (a read-only machine hive among them), an existing value of an unsupported type, or
    // a failed write. A value that does not convert to the stored REG_DWORD throws GdxError 13
    // ("Type mismatch") and writes nothing.
    bool Value(const std::string& ValueName, const RegValue& vValue);

    // Names and values in enumeration order; empty when the key has none.
    std::vector<std::pair<std::string, RegValue>> AllValues();
    std::vector<std::string> AllKeys();
    bool DeleteValue(const std::string& ValueName);
    // Deletes the key with all below it from its parent; the object then stands on the parent.
    bool DeleteKey();
    std::int32_t ValueCount();
    std::int32_t KeyCount();

    // The test of a text for a %NAME% reference to one of the first 100 environment entries.
    static bool HasEnvironmentReference(const std::string& text);

private:
    bool EnsureKeyOpen();
    void OpenKey();
    void CloseKey();
    void LoadValues();
    void ReadCounts();
    void ShowRegistryError(const std::string& text) const;
    const RegValue* Cached(const std::string& name) const;

    HKEY m_root = HKEY_CURRENT_USER;
    std::string m_key;
    std::int32_t m_options = 0;
    HKEY m_open = nullptr;
    REGSAM m_requested = KEY_READ;
    REGSAM m_openAccess = 0;
    DWORD m_subKeys = 0, m_values = 0, m_maxSubKey = 0, m_maxValueName = 0, m_maxValueData = 0;
    std::vector<std::pair<std::string, RegValue>> m_cache;
};

}  // namespace gdx
