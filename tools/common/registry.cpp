/*
 * Reads, writes and lists registry values for the key and value name held in the object's fields.
 * The fields are the state shared by the methods: callers set root, section, value name and,
 * before a write, the type, and a read overwrites the type with the one it found. Each method
 * opens its own key through Open or Create, and OpenKey closes it on return or throw. Win32 status
 * codes stay inside; failures become a default value, an empty list, false, or a RunTimeError from
 * Raise. CreateAdditionalEXEAssociations builds on this by moving the section from key to key and
 * writing through SetClassValue.
 */
#include "tools/common/registry.h"

#include <cstdlib>
#include <cstring>

namespace hv::tools {

namespace {

constexpr REGSAM kQuery = KEY_QUERY_VALUE;
constexpr REGSAM kEnumerate = KEY_ENUMERATE_SUB_KEYS;
// Read control with all key-specific rights.
constexpr REGSAM kWriteAccess = 0x2003F;
constexpr DWORD kSectionNameChars = 255;
const char* const kSource = "clsRegistry.clsRegistry";

// Closes the key it holds when it goes, on every path out.
class OpenKey {
public:
    // Not copyable, since two owners would close the same handle twice.
    OpenKey() = default;
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    ~OpenKey() {
        if (key_) RegCloseKey(key_);
    }
    // For the API call that fills in the handle. Use it once per object: a second open would
    // overwrite the first handle without closing it.
    HKEY* Put() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Returns the status instead of throwing, because callers differ: a missing key is an answer for
// KeyExists, a default for Value and an error for DeleteValue.
LONG Open(HKEY root, const std::string& path, REGSAM access, OpenKey& key) {
    return RegOpenKeyExA(root, path.c_str(), 0, access, key.Put());
}

// Opens the key if it is there and creates it otherwise, so writers need no test beforehand. The
// class name sits in an array because the API takes a pointer to non-const characters.
LONG Create(HKEY root, const std::string& path, OpenKey& key) {
    char emptyClass[] = "";
    return RegCreateKeyExA(root, path.c_str(), 0, emptyClass, REG_OPTION_NON_VOLATILE, kWriteAccess,
                           nullptr, key.Put(), nullptr);
}

// %NAME% references replaced by the environment's values; an unknown name stays as written.
std::string ExpandEnvStr(const std::string& text) {
    std::string out;
    size_t k = 0;
    while (k < text.size()) {
        const size_t open = text.find('%', k);
        const size_t close = open == std::string::npos ? open : text.find('%', open + 1);
        // No complete pair is left: the rest, including a lone "%", is copied as it is.
        if (close == std::string::npos) {
            out += text.substr(k);
            break;
        }
        out += text.substr(k, open - k);
        const std::string name = text.substr(open + 1, close - open - 1);
        // "%%" encloses no name, so the environment is not asked and it is treated like an unknown
        // reference.
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value) {
            out += value;
            k = close + 1;
        } else {
            // An unknown reference stays as written; its closing "%" may open the next one.
            out += text.substr(open, close - open);
            // Resumes on the closing "%", not after it. In "%NOPE%TEMP%" with NOPE unset, "%NOPE"
            // is copied, then "%TEMP%" is found from the second "%" and replaced. The position
            // still moves forward each round, so the loop ends.
            k = close;
        }
    }
    return out;
}

// A "%" with a further "%" at least two characters after it: a reference to expand.
bool HasReference(const std::string& text) {
    const size_t first = text.find('%');
    // "%A%" qualifies, with its second "%" two places on; "%%" and "50%" do not.
    return first != std::string::npos && text.find('%', first + 2) != std::string::npos;
}

// A value as text, as the tools' text conversion gives it (a byte array has none).
std::string ValueText(const RegVariant& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<std::int16_t>(&v)) return std::to_string(*i);
    if (const auto* i = std::get_if<std::int32_t>(&v)) return std::to_string(*i);
    return {};
}

}  // namespace

std::string clsRegistry::Root() const {
    // The root appears in messages as a signed 32-bit decimal: HKEY_LOCAL_MACHINE, 0x80000002,
    // reads -2147483646.
    return std::to_string(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(classKey_)));
}

// Declared [[noreturn]], and callers count on it: the code after a failed check runs only when the
// check has passed.
void clsRegistry::Raise(std::int32_t number, const std::string& description) const {
    throw RunTimeError(number, kSource, description);
}

std::string clsRegistry::SetValueMessage(const RegVariant& v) const {
    return "Failed to set registry value Key: '" + Root() + "',Section: '" + sectionKey_ +
           "',Key: '" + valueKey_ + "' to value: '" + ValueText(v) + "'";
}

bool clsRegistry::KeyExists() const {
    OpenKey key;
    // Any failure to open for reading gives false, a refused access as well as a missing key.
    return Open(classKey_, sectionKey_, kQuery, key) == ERROR_SUCCESS;
}

bool clsRegistry::CreateKey() {
    OpenKey key;
    if (Create(classKey_, sectionKey_, key) != ERROR_SUCCESS)
        Raise(kErrRegistry, "Failed to create registry Key: '" + sectionKey_);
    return true;
}

bool clsRegistry::DeleteKey() {
    if (RegDeleteKeyA(classKey_, sectionKey_.c_str()) != ERROR_SUCCESS)
        Raise(kErrRegistry,
              "Failed to delete registry Key: '" + Root() + "',Section: '" + sectionKey_);
    return true;
}

bool clsRegistry::DeleteValue() {
    OpenKey key;
    // A key that cannot be opened and a value that cannot be deleted raise the same number; only
    // the description tells them apart.
    if (Open(classKey_, sectionKey_, kWriteAccess, key) != ERROR_SUCCESS)
        Raise(kErrRegistry, "Failed to open key '" + Root() + "',Section: '" + sectionKey_ +
                                "' for delete access");
    if (RegDeleteValueA(key.Get(), valueKey_.c_str()) != ERROR_SUCCESS)
        Raise(kErrRegistry, "Failed to delete registry Key: '" + Root() + "',Section: '" +
                                sectionKey_ + "',Key: '" + valueKey_);
    return true;
}

RegVariant clsRegistry::Value() {
    OpenKey key;
    DWORD type = REG_NONE, size = 0;
    LONG rc = Open(classKey_, sectionKey_, kQuery, key);
    // The first query passes no buffer and only asks for type and size; the second fetches the
    // data.
    if (rc == ERROR_SUCCESS)
        rc = RegQueryValueExA(key.Get(), valueKey_.c_str(), nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return default_;
    // Set only once the value has been found, so a read that falls back to the default at the line
    // above leaves the earlier type in place.
    valueType_ = static_cast<std::int32_t>(type);
    std::vector<std::uint8_t> data(size);
    if (size > 0 && RegQueryValueExA(key.Get(), valueKey_.c_str(), nullptr, &type, data.data(),
                                     &size) != ERROR_SUCCESS)
        return default_;
    // The second query reports the bytes it really delivered, which may be fewer than were
    // announced.
    data.resize(size);
    switch (type) {
        case REG_SZ:
        case REG_MULTI_SZ:
        case REG_EXPAND_SZ: {
            std::string text(data.begin(), data.end());
            // Removes one terminating NUL only. Text stored without one stays whole, and the
            // separators inside a REG_MULTI_SZ remain in the string.
            if (!text.empty() && text.back() == '\0') text.pop_back();
            return type == REG_EXPAND_SZ ? ExpandEnvStr(text) : text;
        }
        case REG_DWORD:
        case REG_DWORD_BIG_ENDIAN: {
            std::uint8_t b[4] = {};
            std::memcpy(b, data.data(), std::min<size_t>(data.size(), 4));
            // Brings both byte orders to lowest byte first. Big-endian 00 00 01 02 becomes 02 01
            // 00 00, which the shifts below join to 258.
            if (type == REG_DWORD_BIG_ENDIAN) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
            std::uint32_t u = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                              std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
            return static_cast<std::int32_t>(u);
        }
        default:
            return data;
    }
}

void clsRegistry::Value(RegVariant v) {
    OpenKey key;
    if (Create(classKey_, sectionKey_, key) != ERROR_SUCCESS)
        Raise(kErrRegistry, SetValueMessage(v));
    LONG rc = ERROR_INVALID_PARAMETER;
    // The type field picks the branch, not the kind of value passed in, so ValueType must fit the
    // value before the call. The status starts as an error: an unsupported type, or a non-integer
    // for a DWORD, writes nothing and ends in the kErrSetValue raise. The key itself has been
    // created by then.
    switch (valueType_) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            const std::string text = ValueText(v);
            // The text decides between the two string types, whichever was set: with a reference
            // such as "%TEMP%" it is stored as REG_EXPAND_SZ, so that Value expands it when
            // reading.
            const DWORD type = HasReference(text) ? REG_EXPAND_SZ : REG_SZ;
            rc = RegSetValueExA(key.Get(), valueKey_.c_str(), 0, type,
                                reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>(text.size() + 1));
            break;
        }
        case REG_BINARY: {
            const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&v);
            if (!bytes) Raise(kErrRegistry, "");
            rc = RegSetValueExA(key.Get(), valueKey_.c_str(), 0, REG_BINARY, bytes->data(),
                                static_cast<DWORD>(bytes->size()));
            break;
        }
        case REG_DWORD:
        case REG_DWORD_BIG_ENDIAN: {
            std::int32_t n = 0;
            if (const auto* i = std::get_if<std::int16_t>(&v))
                n = *i;
            else if (const auto* j = std::get_if<std::int32_t>(&v))
                n = *j;
            else
                break;  // not an integer: the write counts as failed
            const auto u = static_cast<std::uint32_t>(n);
            // Spelled out byte by byte, so the stored order does not depend on the machine's: 258
            // is written as 02 01 00 00.
            const BYTE b[4] = {BYTE(u), BYTE(u >> 8), BYTE(u >> 16), BYTE(u >> 24)};
            rc = RegSetValueExA(key.Get(), valueKey_.c_str(), 0, REG_DWORD, b, 4);
            break;
        }
        default:
            break;
    }
    if (rc != ERROR_SUCCESS) Raise(kErrSetValue, SetValueMessage(v));
}

bool clsRegistry::EnumerateValues(std::vector<std::string>& sKeyNames,
                                  std::int32_t& iKeyCount) const {
    iKeyCount = 0;
    // Element 0 is the placeholder that makes the list 1-based: values "A" and "B" give {"", "A",
    // "B"} with a count of 2. A key that cannot be opened gives the placeholder alone, a count of
    // 0 and still true.
    sKeyNames.assign(1, {});
    OpenKey key;
    if (Open(classKey_, sectionKey_, kQuery, key) != ERROR_SUCCESS) return true;
    DWORD longest = 0;
    // Asks for the length of the longest value name, which does not include the NUL; hence the + 1
    // below.
    RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     &longest, nullptr, nullptr, nullptr);
    for (DWORD index = 0;; ++index) {
        std::string name(longest + 1, '\0');
        // Must be set anew each round: the call takes the buffer's size in it and returns the
        // name's length, so a short name would otherwise shrink the room for the next.
        DWORD length = longest + 1;
        if (RegEnumValueA(key.Get(), index, name.data(), &length, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS)
            break;
        name.resize(length);
        sKeyNames.push_back(name);
        ++iKeyCount;
    }
    return true;
}

bool clsRegistry::EnumerateSections(std::vector<std::string>& sSect,
                                    std::int32_t& iSectCount) const {
    iSectCount = 0;
    sSect.assign(1, {});
    try {
        OpenKey key;
        LONG rc = Open(classKey_, sectionKey_, kEnumerate, key);
        // The status drives the loop: a key that cannot be opened skips it, and the first call
        // without success, normally the end of the list, stops it.
        for (DWORD index = 0; rc == ERROR_SUCCESS; ++index) {
            char name[kSectionNameChars + 1] = {};
            DWORD length = kSectionNameChars;
            rc = RegEnumKeyExA(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_SUCCESS) {
                sSect.emplace_back(name);
                ++iSectCount;
            }
        }
    } catch (const std::exception& e) {
        // Status codes do not get here; only a C++ exception, such as a failed allocation while
        // the list grows, is turned into a RunTimeError.
        Raise(kErrEnumSections, e.what());
    }
    return true;
}

// Writes the same text under both roots, using the value name and type the caller has set. On
// return the section is the caller's again, but the root stays HKEY_LOCAL_MACHINE.
void clsRegistry::SetClassValue(const std::string& text) {
    classKey_ = HKEY_CLASSES_ROOT;
    Value(text);
    const std::string kept = sectionKey_;
    classKey_ = HKEY_LOCAL_MACHINE;
    sectionKey_ = "SOFTWARE\\Classes\\" + kept;
    Value(text);
    sectionKey_ = kept;
}

void clsRegistry::CreateAdditionalEXEAssociations(const std::string& sClassName,
                                                  const std::vector<RegVariant>& vItems) {
    // Checked before anything is written, so a list of four items, say, leaves the registry
    // untouched.
    if (vItems.empty() || vItems.size() % 3 != 0)
        Raise(kErrAssocParameters,
              "Invalid parameter list passed to CreateAdditionalEXEAssociations - expected "
              "Name/Text/Command");
    sectionKey_ = sClassName;
    // Looks under the root the object holds at this moment, so ClassKey must be set before the
    // call.
    if (!KeyExists())
        Raise(kErrAssocNoClass,
              "Error - attempt to create additional associations before class defined.");
    for (size_t k = 0; k < vItems.size(); k += 3) {
        valueType_ = REG_SZ;
        // An empty value name addresses the key's default value, where a verb's menu text and
        // command are kept.
        valueKey_.clear();
        // Kept in a local because the section changes twice per triple. For class "X" and the
        // triple ("print", "Print", "app /p"), "X\shell\print" gets "Print" and
        // "X\shell\print\command" gets "app /p". Afterwards the object still points at the last
        // command key.
        const std::string verb = sClassName + "\\shell\\" + ValueText(vItems[k]);
        sectionKey_ = verb;
        SetClassValue(ValueText(vItems[k + 1]));
        sectionKey_ = verb + "\\command";
        SetClassValue(ValueText(vItems[k + 2]));
    }
}

}  // namespace hv::tools
