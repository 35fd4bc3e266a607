#include "testing/hartsim/regimage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace hv::hartsim {

namespace {

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::vector<std::string> SplitFields(const std::string& value) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(value);
    while (std::getline(in, field, ',')) out.push_back(Trim(field));
    if (!value.empty() && value.back() == ',') out.emplace_back();
    return out;
}

// "~" or empty: no value.
std::optional<double> Number(const std::string& field) {
    if (field.empty() || field[0] == '~') return std::nullopt;
    std::istringstream in(field);
    in.imbue(std::locale::classic());
    double v = 0;
    if (!(in >> v)) return std::nullopt;
    return v;
}

// Device-type names, longest first so that "drevo" is not read as something shorter.
const char* const kTypeNames[] = {"xodtobbel", "sundra", "quarne", "lodden", "pentro", "thune",
                                  "drevo",     "osvel",  "mirel",  "ambor",  "corra",  "qbxpu",
                                  "jzov",      "kzuv",   "ozuv",   "zov",    "ysl",    "bsk",
                                  "klt",       "vrn",    "qef",    "xod",    "yqe",    "prn",
                                  "zuv",       "vyq",    "vf7",    "hoz"};

}  // namespace

unsigned RegisterWidth(const std::string& t) {
    static const std::map<std::string, unsigned> widths = {
        {"WORD", 1},    {"N/A", 1},      {"SWORD", 1},     {"SBT", 1},        {"SENUM", 1},
        {"INT", 1},     {"Bitfield", 2}, {"BT", 2},        {"DWORD", 2},      {"ENUM", 2},
        {"LINT", 2},    {"QBX_DINT", 2}, {"QBX2_LINT", 2}, {"QBX2_DWORD", 2}, {"FLOAT", 2},
        {"PCKSTR6", 3}, {"PCKSTR12", 6}, {"PCKSTR24", 12}, {"HARTDATE", 2},   {"QBX2_FLOAT", 2},
        {"STR16", 8},   {"STR32", 16},   {"DOUBLE", 4}};
    const auto it = widths.find(t);
    return it == widths.end() ? 0 : it->second;
}

bool LowWordFirst(const std::string& t) {
    return t != "QBX2_LINT" && t != "QBX2_DWORD";
}

bool IsFloatType(const std::string& t) {
    return t == "FLOAT" || t == "QBX2_FLOAT" || t == "DOUBLE";
}

bool IsSignedType(const std::string& t) {
    return t == "SWORD" || t == "INT" || t == "LINT" || t == "QBX2_LINT";
}

const RegisterDef* DeviceFile::Find(RegKind kind, uint16_t number) const {
    for (const auto& r : registers)
        if (r.kind == kind && r.number == number) return &r;
    return nullptr;
}

const RegisterDef* DeviceFile::Find(RegKind kind, const std::string& identifier) const {
    const std::string want = Lower(identifier);
    for (const auto& r : registers)
        if (r.kind == kind && Lower(r.identifier) == want) return &r;
    return nullptr;
}

uint32_t ParseVersionText(const std::string& text) {
    size_t i = 0;
    uint32_t major = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        major = major * 10 + static_cast<uint32_t>(text[i++] - '0');
    if (i == 0 || i >= text.size() || !std::isalpha(static_cast<unsigned char>(text[i]))) return 0;
    const auto minor = static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(text[i++])));
    if (i >= text.size()) return 0;
    uint32_t build = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
        build = build * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    if (major > 255 || build > 255) return 0;
    return (major << 24) | (minor << 16) | (build << 8);
}

std::string FormatVersionText(uint32_t v) {
    return std::to_string(v >> 24) + static_cast<char>((v >> 16) & 0xFF) +
           std::to_string((v >> 8) & 0xFF);
}

std::optional<DeviceFile> LoadDeviceFile(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<DeviceFile> {
        if (error) *error = why;
        return std::nullopt;
    };
    std::string name = path.substr(path.find_last_of('/') + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || Lower(name.substr(dot)) != ".ini")
        return fail("not a device description file name: " + name);
    name = name.substr(0, dot);
    DeviceFile file;
    for (const char* t : kTypeNames) {
        const size_t n = std::strlen(t);
        if (Lower(name).compare(0, n, t) == 0) {
            file.typeName = t;
            file.version = ParseVersionText(name.substr(n));
            break;
        }
    }
    if (file.typeName.empty() || file.version == 0)
        return fail("no device type and version in the file name: " + name);

    std::ifstream in(path);
    if (!in) return fail("cannot read " + path);
    std::string line, section;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            section = Lower(line);
            continue;
        }
        const bool input = section == "[ireg]";
        if (!input && section != "[hreg]") continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = Lower(Trim(line.substr(0, eq)));
        if (key.find("_entry") == std::string::npos) continue;
        const auto f = SplitFields(line.substr(eq + 1));
        if (f.size() < (input ? 5u : 8u)) continue;
        RegisterDef def;
        def.kind = input ? RegKind::Input : RegKind::Holding;
        const auto reg = Number(f[2]);
        if (!reg || *reg < 0 || *reg > 65535) continue;
        def.number = static_cast<uint16_t>(*reg);
        def.identifier = f[1];
        def.dataType = f[3];
        if (input) {
            def.unit = f[4];
        } else {
            def.defaultValue = Number(f[4]);
            def.unit = f[7];
        }
        file.registers.push_back(std::move(def));
    }
    return file;
}

RegisterImage::RegisterImage() : input_(65536, 0), holding_(65536, 0) {}

std::vector<uint16_t>& RegisterImage::Bank(RegKind kind) {
    return kind == RegKind::Input ? input_ : holding_;
}
const std::vector<uint16_t>& RegisterImage::Bank(RegKind kind) const {
    return kind == RegKind::Input ? input_ : holding_;
}

uint16_t RegisterImage::Get(RegKind kind, uint16_t reg) const {
    return Bank(kind)[reg];
}

void RegisterImage::Set(RegKind kind, uint16_t reg, uint16_t value) {
    Bank(kind)[reg] = value;
}

void RegisterImage::SetValue(const RegisterDef& def, double value) {
    auto& bank = Bank(def.kind);
    const unsigned width = RegisterWidth(def.dataType);
    const auto at = [&](unsigned i) -> uint16_t& { return bank[(def.number + i) & 0xFFFF]; };
    if (width == 1) {
        const long v = std::lround(std::clamp(value, -32768.0, 65535.0));
        at(0) = static_cast<uint16_t>(v);
        return;
    }
    // Texts, dates and doubles are written only by the master.
    if (width != 2 || def.dataType == "HARTDATE") return;
    uint32_t bits;
    if (IsFloatType(def.dataType)) {
        const auto f = static_cast<float>(value);
        std::memcpy(&bits, &f, 4);
    } else {
        const long long v = std::llround(std::clamp(value, -2147483648.0, 4294967295.0));
        bits = static_cast<uint32_t>(v);
    }
    const auto hi = static_cast<uint16_t>(bits >> 16), lo = static_cast<uint16_t>(bits);
    at(0) = LowWordFirst(def.dataType) ? lo : hi;
    at(1) = LowWordFirst(def.dataType) ? hi : lo;
}

std::optional<double> RegisterImage::GetValue(const RegisterDef& def) const {
    const auto& bank = Bank(def.kind);
    const unsigned width = RegisterWidth(def.dataType);
    const auto at = [&](unsigned i) { return bank[(def.number + i) & 0xFFFF]; };
    if (width == 1) {
        const uint16_t w = at(0);
        return IsSignedType(def.dataType) ? double(int16_t(w)) : double(w);
    }
    if (width != 2 || def.dataType == "HARTDATE") return std::nullopt;
    const uint32_t bits = LowWordFirst(def.dataType) ? (uint32_t{at(1)} << 16) | at(0)
                                                     : (uint32_t{at(0)} << 16) | at(1);
    if (IsFloatType(def.dataType)) {
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    return IsSignedType(def.dataType) ? double(int32_t(bits)) : double(bits);
}

}  // namespace hv::hartsim
