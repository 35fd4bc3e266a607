#include "gdx/core/regop.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gdx/core/context.h"
#include "gdx/core/language.h"
#include "platform/forms/vb.h"

extern char** environ;

namespace gdx {
namespace {

constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;
constexpr std::int32_t kErrTypeMismatch = 13;

bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool HasNoCase(const std::string& text, const std::string& part) {
    return hv::forms::LCase(text).find(hv::forms::LCase(part)) != std::string::npos;
}

std::string Expand(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('%', i);
        const std::size_t close = open == std::string::npos ? open : text.find('%', open + 1);
        if (close == std::string::npos) {
            out += text.substr(i);
            break;
        }
        const std::string name = text.substr(open + 1, close - open - 1);
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        out += text.substr(i, open - i);
        if (value) {
            out += value;
            i = close + 1;
        } else {
            out += '%' + name;
            i = close;
        }
    }
    // The buffer of the expansion holds 1024 characters.
    return out.substr(0, 1023);
}

std::int32_t ToDword(const RegValue& v) {
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    if (const auto* s = std::get_if<std::int16_t>(&v)) return *s;
    if (const auto* b = std::get_if<bool>(&v)) return *b ? -1 : 0;
    std::optional<double> d;
    if (const auto* x = std::get_if<double>(&v)) d = *x;
    if (const auto* t = std::get_if<std::string>(&v)) d = hv::forms::CDbl(*t);
    if (d) {
        if (auto l = hv::forms::CLng(*d)) return *l;
        throw GdxError(6, "Overflow");
    }
    throw GdxError(kErrTypeMismatch, "Type mismatch");
}

bool HasLetter(const std::string& s) {
    for (char c : s)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return false;
}

}  // namespace

std::string TextOf(const RegValue& v) {
    struct V {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(std::int32_t i) const { return std::to_string(i); }
        std::string operator()(std::int16_t i) const { return std::to_string(i); }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(double d) const {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.15g", d);
            return buf;
        }
        std::string operator()(const std::vector<std::string>& a) const {
            std::string out;
            for (std::size_t i = 0; i < a.size(); ++i)
                out += (i ? std::string(1, '\0') : "") + a[i];
            return out;
        }
    };
    return std::visit(V{}, v);
}

cls_RegOp::~cls_RegOp() {
    CloseKey();
}

void cls_RegOp::Root(HKEY root) {
    if (root != HKEY_CLASSES_ROOT && root != HKEY_CURRENT_USER && root != HKEY_LOCAL_MACHINE)
        root = HKEY_CURRENT_USER;
    const bool changed = root != m_root;
    m_root = root;
    if (changed && !m_key.empty()) OpenKey();
}

void cls_RegOp::Key(const std::string& path) {
    if (path.empty()) return;
    if (m_key.empty()) {
        m_key = path;
        return;
    }
    if (SameNoCase(path, m_key)) return;
    m_key = path;
    OpenKey();
}

void cls_RegOp::Options(std::int32_t options) {
    if (options >= 0 && options <= 15) m_options = options;
}

void cls_RegOp::CloseKey() {
    if (m_open) RegCloseKey(m_open);
    m_open = nullptr;
}

void cls_RegOp::ReadCounts() {
    m_subKeys = m_values = m_maxSubKey = m_maxValueName = m_maxValueData = 0;
    RegQueryInfoKeyA(m_open, nullptr, nullptr, nullptr, &m_subKeys, &m_maxSubKey, nullptr,
                     &m_values, &m_maxValueName, &m_maxValueData, nullptr, nullptr);
}

void cls_RegOp::OpenKey() {
    CloseKey();
    HKEY k = nullptr;
    if (RegCreateKeyExA(m_root, m_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, m_requested,
                        nullptr, &k, nullptr) != ERROR_SUCCESS)
        return;
    m_open = k;
    ReadCounts();
    m_cache.clear();
    m_openAccess = m_requested;
}

bool cls_RegOp::EnsureKeyOpen() {
    if (m_key.empty()) {
        ShowRegistryError("No Key name specified!");
        return false;
    }
    if (m_open && m_openAccess != m_requested) CloseKey();
    if (!m_open) OpenKey();
    if (!m_open) {
        ShowRegistryError("Could not open Registry Key!");
        return false;
    }
    return true;
}

void cls_RegOp::ShowRegistryError(const std::string& text) const {
    if (m_options & kRegOptShowErrors) ShowPlainBox(text, "Registry Error", BoxIcon::Warning);
}

void cls_RegOp::LoadValues() {
    m_requested = KEY_READ;
    if (!EnsureKeyOpen() || m_values == 0) return;
    m_cache.clear();
    for (DWORD i = 0; i < m_values; ++i) {
        std::string name(m_maxValueName + 1, '\0');
        std::vector<BYTE> data(m_maxValueData + 1);
        DWORD nameLen = static_cast<DWORD>(name.size());
        DWORD dataLen = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueA(m_open, i, name.data(), &nameLen, nullptr, &type, data.data(),
                          &dataLen) != ERROR_SUCCESS)
            continue;
        name.resize(std::strlen(name.c_str()));
        const std::string raw(reinterpret_cast<const char*>(data.data()), dataLen);
        RegValue v;
        switch (type) {
            case REG_SZ:
                v = raw.substr(0, raw.find('\0'));
                break;
            case REG_EXPAND_SZ: {
                const std::string s = raw.substr(0, raw.find('\0'));
                v = (m_options & kRegOptExpand) ? Expand(s) : s;
                break;
            }
            case REG_DWORD: {
                std::int32_t n = 0;
                std::memcpy(&n, data.data(), std::min<std::size_t>(4, dataLen));
                v = n;
                break;
            }
            case REG_MULTI_SZ: {
                const std::size_t end = raw.find(std::string(2, '\0'));
                std::string joined = raw.substr(0, end);
                if (m_options & kRegOptMultiAsArray) {
                    std::vector<std::string> items;
                    std::size_t start = 0;
                    while (start <= joined.size() && !joined.empty()) {
                        const std::size_t nul = joined.find('\0', start);
                        items.push_back(joined.substr(start, nul - start));
                        if (nul == std::string::npos) break;
                        start = nul + 1;
                    }
                    v = items;
                } else {
                    v = joined;
                }
                break;
            }
            default:
                v = std::string("(unsupported data format)");
        }
        m_cache.emplace_back(std::move(name), std::move(v));
    }
}

const RegValue* cls_RegOp::Cached(const std::string& name) const {
    for (const auto& [n, v] : m_cache)
        if (SameNoCase(n, name)) return &v;
    return nullptr;
}

RegValue cls_RegOp::Value(const std::string& name) {
    if (m_cache.empty()) LoadValues();
    const RegValue* v = Cached(name);
    return v ? *v : RegValue{};
}

bool cls_RegOp::Value(const std::string& name, const RegValue& given) {
    if (IsEmpty(given)) return false;
    m_requested = kReadWrite;
    if (!EnsureKeyOpen()) return false;

    RegValue v = given;
    DWORD stored = 0;
    if (RegQueryValueExA(m_open, name.c_str(), nullptr, &stored, nullptr, nullptr) ==
        ERROR_SUCCESS) {
        switch (stored) {
            case REG_SZ:
            case REG_EXPAND_SZ:
                v = TextOf(v);
                break;
            case REG_DWORD:
                v = ToDword(v);
                break;
            case REG_MULTI_SZ:
                break;
            default:
                ShowRegistryError(
                    "Existing value has unsupported data type and will not be overwritten");
                return false;
        }
    }
    if ((m_options & kRegOptNumbersAsText) && !TextOf(v).empty() && !HasLetter(TextOf(v)))
        v = TextOf(v);
    if (name.empty()) v = TextOf(v);

    LONG rc;
    if (const auto* items = std::get_if<std::vector<std::string>>(&v)) {
        std::string data;
        for (const auto& item : *items) data += item + '\0';
        if (items->empty()) data += '\0';
        data += '\0';
        rc = RegSetValueExA(m_open, name.c_str(), 0, REG_MULTI_SZ,
                            reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size()));
    } else if (std::holds_alternative<std::int32_t>(v) || std::holds_alternative<std::int16_t>(v)) {
        const std::int32_t n = ToDword(v);
        rc = RegSetValueExA(m_open, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n),
                            4);
    } else {
        const std::string text = TextOf(v);
        const DWORD type = std::holds_alternative<std::string>(v) && HasEnvironmentReference(text)
                               ? REG_EXPAND_SZ
                               : REG_SZ;
        rc = RegSetValueExA(m_open, name.c_str(), 0, type,
                            reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1));
    }
    ReadCounts();
    m_cache.clear();
    return rc == ERROR_SUCCESS;
}

bool cls_RegOp::HasEnvironmentReference(const std::string& text) {
    const std::size_t first = text.find('%');
    if (first == std::string::npos || first == text.rfind('%')) return false;
    for (int i = 0; i < 100 && environ && environ[i]; ++i) {
        const std::string entry = environ[i];
        if (entry.empty()) return false;
        const std::string name = entry.substr(0, entry.find('='));
        if (HasNoCase(text, "%" + name + "%")) return true;
    }
    return false;
}

std::vector<std::pair<std::string, RegValue>> cls_RegOp::AllValues() {
    m_requested = KEY_READ;
    if (!EnsureKeyOpen() || m_values == 0) return {};
    if (m_cache.empty()) LoadValues();
    return m_cache;
}

std::vector<std::string> cls_RegOp::AllKeys() {
    m_requested = KEY_READ;
    if (!EnsureKeyOpen() || m_subKeys == 0) return {};
    std::vector<std::string> keys(m_subKeys);
    for (DWORD i = 0; i < m_subKeys; ++i) {
        std::string name(m_maxSubKey + 1, '\0');
        DWORD len = static_cast<DWORD>(name.size());
        if (RegEnumKeyExA(m_open, i, name.data(), &len, nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS)
            keys[i] = name.substr(0, std::strlen(name.c_str()));
    }
    return keys;
}

bool cls_RegOp::DeleteValue(const std::string& name) {
    m_requested = KEY_ALL_ACCESS;
    if (!EnsureKeyOpen()) return false;
    if (RegDeleteValueA(m_open, name.c_str()) != ERROR_SUCCESS) return false;
    ReadCounts();
    m_cache.clear();
    return true;
}

bool cls_RegOp::DeleteKey() {
    if (m_key.empty()) {
        ShowRegistryError("No Key name specified!");
        return false;
    }
    const std::size_t slash = m_key.rfind('\\');
    if (slash == std::string::npos || slash + 1 == m_key.size()) return false;
    const std::string child = m_key.substr(slash + 1);
    m_key = m_key.substr(0, slash);
    m_requested = KEY_ALL_ACCESS;
    OpenKey();
    if (!m_open) return false;
    if (SHDeleteKeyA(m_open, child.c_str()) != ERROR_SUCCESS) return false;
    ReadCounts();
    m_cache.clear();
    return true;
}

std::int32_t cls_RegOp::ValueCount() {
    m_requested = KEY_READ;
    return EnsureKeyOpen() ? static_cast<std::int32_t>(m_values) : 0;
}

std::int32_t cls_RegOp::KeyCount() {
    m_requested = KEY_READ;
    return EnsureKeyOpen() ? static_cast<std::int32_t>(m_subKeys) : 0;
}

}  // namespace gdx
