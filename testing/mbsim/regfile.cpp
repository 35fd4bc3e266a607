#include "testing/mbsim/regfile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include "testing/simcore/regfile.h"
#include "testing/simcore/text.h"

namespace hv::mbsim {

using simcore::Lower;

namespace {

std::optional<double> Number(const std::string& f) {
    return simcore::FieldNumber(f, true);
}

}  // namespace

unsigned TypeWidth(const std::string& t) {
    return simcore::RegisterWidth(t);
}

bool HighWordFirst(const std::string& t) {
    return t == "QBX2_LINT" || t == "QBX2_DWORD";
}
bool IsFloat(const std::string& t) {
    return t == "FLOAT" || t == "QBX2_FLOAT";
}
bool IsSigned(const std::string& t) {
    return t == "SWORD" || t == "INT" || t == "LINT" || t == "QBX2_LINT" || t == "QBX_DINT";
}
bool IsNumeric(const std::string& t) {
    const unsigned w = TypeWidth(t);
    return (w == 1 || w == 2) && t != "HARTDATE" && t != "Bitfield" && t != "BT";
}

const RegDef* RegFile::Find(Bank bank, uint16_t number) const {
    for (const auto& r : regs)
        if (r.bank == bank && r.number == number) return &r;
    return nullptr;
}

const RegDef* RegFile::Find(Bank bank, const std::string& identifier) const {
    const std::string want = Lower(identifier);
    for (const auto& r : regs)
        if (r.bank == bank && Lower(r.identifier) == want) return &r;
    return nullptr;
}

bool RegFile::Covers(Bank bank, uint16_t number) const {
    for (const auto& r : regs) {
        const unsigned w = std::max(1u, TypeWidth(r.type));
        if (r.bank == bank && number >= r.number && number < r.number + w) return true;
    }
    return false;
}

std::optional<RegFile> LoadRegFile(const std::string& path, std::string* error) {
    RegFile file;
    file.path = path;
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = Lower(name.substr(0, name.rfind('.')));
    size_t letters = 0;
    while (letters < name.size() && std::isalpha(static_cast<unsigned char>(name[letters])))
        ++letters;
    file.typeName = name.substr(0, letters);
    file.versionText = name.substr(letters);
    for (auto& c : file.versionText) c = char(std::toupper(static_cast<unsigned char>(c)));

    const bool read = simcore::ReadRegisterEntries(path, [&](bool input, const auto& f) {
        const auto reg = Number(f[2]);
        if (!reg || *reg < 0 || *reg > 65535 || *reg != std::floor(*reg)) return;
        RegDef d;
        d.bank = input ? Bank::Input : Bank::Holding;
        d.number = uint16_t(*reg);
        d.identifier = f[1];
        d.type = f[3];
        if (input) {
            d.unit = f[4];
        } else {
            d.defaultValue = Number(f[4]);
            d.minimum = Number(f[5]);
            d.maximum = Number(f[6]);
            d.unit = f[7];
        }
        file.regs.push_back(std::move(d));
    });
    if (!read) {
        if (error) *error = "cannot read " + path;
        return std::nullopt;
    }
    for (const simcore::DeviceCommand& c : simcore::ReadDeviceCommands(path))
        file.commands[uint32_t(c.code)] = c;
    file.bits = simcore::ReadBitNames(path);
    return file;
}

RegImage::RegImage() : input_(65536, 0), holding_(65536, 0), discrete_(65536, 0) {}

std::vector<uint16_t>& RegImage::Of(Bank bank) {
    return bank == Bank::Input ? input_ : bank == Bank::Holding ? holding_ : discrete_;
}
const std::vector<uint16_t>& RegImage::Of(Bank bank) const {
    return bank == Bank::Input ? input_ : bank == Bank::Holding ? holding_ : discrete_;
}

uint16_t RegImage::Get(Bank bank, uint16_t reg) const {
    return Of(bank)[reg];
}
void RegImage::Set(Bank bank, uint16_t reg, uint16_t value) {
    Of(bank)[reg] = value;
}

std::optional<double> RegImage::Value(const RegDef& def) const {
    const auto& b = Of(def.bank);
    const auto at = [&](unsigned i) { return b[(def.number + i) & 0xFFFF]; };
    const unsigned w = TypeWidth(def.type);
    if (w == 1) return IsSigned(def.type) ? double(int16_t(at(0))) : double(at(0));
    if (w != 2 || def.type == "HARTDATE") return std::nullopt;
    const uint32_t bits =
        HighWordFirst(def.type) ? (uint32_t{at(0)} << 16) | at(1) : (uint32_t{at(1)} << 16) | at(0);
    if (IsFloat(def.type)) {
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    return IsSigned(def.type) ? double(int32_t(bits)) : double(bits);
}

bool RegImage::SetValue(const RegDef& def, double v) {
    auto& b = Of(def.bank);
    const auto at = [&](unsigned i) -> uint16_t& { return b[(def.number + i) & 0xFFFF]; };
    const unsigned w = TypeWidth(def.type);
    if (w == 1) {
        at(0) = uint16_t(std::lround(std::clamp(v, -32768.0, 65535.0)));
        return true;
    }
    if (w != 2 || def.type == "HARTDATE") return false;
    uint32_t bits;
    if (IsFloat(def.type)) {
        const auto f = float(v);
        std::memcpy(&bits, &f, 4);
    } else {
        bits = uint32_t(std::llround(std::clamp(v, -2147483648.0, 4294967295.0)));
    }
    const auto hi = uint16_t(bits >> 16), lo = uint16_t(bits);
    at(0) = HighWordFirst(def.type) ? hi : lo;
    at(1) = HighWordFirst(def.type) ? lo : hi;
    return true;
}

}  // namespace hv::mbsim
