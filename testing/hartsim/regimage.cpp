/*
 * Loads a device description file into a DeviceFile and holds the 16-bit registers of a simulated
 * device. The type and version come from the file name, the registers, commands and bit names from
 * its contents. RegisterImage keeps input and holding registers in separate banks. SetValue and
 * GetValue turn numbers into register words and back, and both must use the same width, word order
 * and signedness rules, or a value would not read back as written.
 */
#include "testing/hartsim/regimage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include "testing/simcore/regfile.h"
#include "testing/simcore/text.h"

namespace hv::hartsim {

using simcore::Lower;

namespace {

// A number at the start of the field is taken.
std::optional<double> Number(const std::string& field) {
    return simcore::FieldNumber(field, false);
}

// Device-type names, longest first so that "drevo" is not read as something shorter.
const char* const kTypeNames[] = {"xodtobbel", "sundra", "quarne", "lodden", "pentro", "thune",
                                  "drevo",     "osvel",  "mirel",  "ambor",  "corra",  "qbxpu",
                                  "jzov",      "kzuv",   "ozuv",   "zov",    "ysl",    "bsk",
                                  "klt",       "vrn",    "qef",    "xod",    "yqe",    "prn",
                                  "zuv",       "vyq",    "vf7",    "hoz"};

}  // namespace

unsigned RegisterWidth(const std::string& t) {
    return simcore::RegisterWidth(t);
}

bool LowWordFirst(const std::string& t) {
    // These are the exceptions, so any other name, even an unknown one, gives true; callers check
    // the width first.
    return t != "QBX2_LINT" && t != "QBX2_DWORD";
}

bool IsFloatType(const std::string& t) {
    return t == "FLOAT" || t == "QBX2_FLOAT" || t == "DOUBLE";
}

bool IsSignedType(const std::string& t) {
    return t == "SWORD" || t == "INT" || t == "LINT" || t == "QBX2_LINT";
}

const RegisterDef* DeviceFile::Find(RegKind kind, uint16_t number) const {
    // When a number occurs twice in one bank, the entry that comes first in the file wins.
    for (const auto& r : registers)
        if (r.kind == kind && r.number == number) return &r;
    return nullptr;
}

const RegisterDef* DeviceFile::Find(RegKind kind, const std::string& identifier) const {
    // Identifiers match without regard to case.
    const std::string want = Lower(identifier);
    for (const auto& r : registers)
        if (r.kind == kind && Lower(r.identifier) == want) return &r;
    return nullptr;
}

// Digits, one letter and at least one digit make a version, and nothing may follow. The letter is
// stored in upper case, so "12b7" gives 0x0C420700: 12 is 0x0C, 'B' is 0x42 and the build is 7.
// Zero serves as the error value.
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

// Undoes the packing: 0x0C420700 becomes "12B7". The lowest byte is not used.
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
        // The type is matched as a prefix without regard to case, and what follows must be the
        // version: "VRN2A0" splits into "vrn" and "2A0". The first match ends the search, even
        // when its version turns out malformed; the check after the loop then refuses the file.
        if (Lower(name).compare(0, n, t) == 0) {
            file.typeName = t;
            file.version = ParseVersionText(name.substr(n));
            break;
        }
    }
    if (file.typeName.empty() || file.version == 0)
        return fail("no device type and version in the file name: " + name);

    const bool read = simcore::ReadRegisterEntries(path, [&](bool input, const auto& f) {
        RegisterDef def;
        def.kind = input ? RegKind::Input : RegKind::Holding;
        const auto reg = Number(f[2]);
        // A row without a usable register number is skipped; it does not fail the load.
        if (!reg || *reg < 0 || *reg > 65535) return;
        def.number = static_cast<uint16_t>(*reg);
        def.identifier = f[1];
        def.dataType = f[3];
        if (input) {
            def.unit = f[4];
        } else {
            // The columns differ by bank: field 4 is the unit of an input register but the default
            // of a holding register, whose unit is in field 7.
            def.defaultValue = Number(f[4]);
            def.unit = f[7];
        }
        file.registers.push_back(std::move(def));
    });
    if (!read) return fail("cannot read " + path);
    // Commands are keyed by code, so a later entry with the same code replaces the earlier one.
    for (const auto& c : simcore::ReadDeviceCommands(path))
        file.commands[uint32_t(c.code)] = {c.name, {c.floatArg[0], c.floatArg[1]}};
    file.bits = simcore::ReadBitNames(path);
    return file;
}

// With 65536 words in each bank, every uint16_t is a valid index, and Get and Set need no range
// check.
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
    // The mask wraps a value that starts at register 65535 on to register 0, which keeps the index
    // inside the bank.
    const auto at = [&](unsigned i) -> uint16_t& { return bank[(def.number + i) & 0xFFFF]; };
    if (width == 1) {
        // The range spans signed and unsigned 16-bit values together, and the cast keeps the bit
        // pattern: -1 is stored as 0xFFFF and 40000 as 0x9C40. The data type decides the sign only
        // on reading.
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
    // With the bits 0x12345678, a QBX2_DWORD gets 0x1234 in the first register and 0x5678 in the
    // second; a low-word-first type gets them the other way round.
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
    // The types that SetValue leaves alone have no numeric value here either, nor does an unknown
    // type, whose width is 0.
    if (width != 2 || def.dataType == "HARTDATE") return std::nullopt;
    // Joins the words in the order SetValue wrote them: a FLOAT of 1.0 lies as 0x0000, 0x3F80 and
    // becomes 0x3F800000 again.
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
