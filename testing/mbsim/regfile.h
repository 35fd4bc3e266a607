// The registers a simulated device has: the entries of its device description file ([IREG]
// and [HREG]: register number, identifier, data type, and for holding registers the default,
// minimum and maximum) and the 16-bit register image the functions read and write.
#pragma once

#include <map>

#include "testing/simcore/regfile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hv::mbsim {

enum class Bank { Input, Holding, Discrete };

struct RegDef {
    Bank bank = Bank::Input;
    uint16_t number = 0;
    std::string identifier;
    std::string type;  // as written ("QBX2_LINT")
    std::string unit;
    std::optional<double> defaultValue, minimum, maximum;
};

// Registers a type covers (0: unknown type), its word order and its number kind.
unsigned TypeWidth(const std::string& type);
bool HighWordFirst(const std::string& type);
bool IsFloat(const std::string& type);
bool IsSigned(const std::string& type);
// Numbers that a write can be checked against; texts, dates and bit sets are not.
bool IsNumeric(const std::string& type);

struct RegFile {
    std::string path;
    std::string typeName;     // "vrn", from the file name
    std::string versionText;  // "2A0"
    std::vector<RegDef> regs;
    // The named device commands by the code the command register takes, and the named bits.
    std::map<uint32_t, hv::simcore::DeviceCommand> commands;
    hv::simcore::BitNames bits;

    const RegDef* Find(Bank bank, uint16_t number) const;
    const RegDef* Find(Bank bank, const std::string& identifier) const;
    // Any entry that covers the register (a FLOAT covers two).
    bool Covers(Bank bank, uint16_t number) const;
};

// Nullopt with the reason in *error when the file cannot be read.
std::optional<RegFile> LoadRegFile(const std::string& path, std::string* error);

class RegImage {
public:
    RegImage();
    uint16_t Get(Bank bank, uint16_t reg) const;
    void Set(Bank bank, uint16_t reg, uint16_t value);
    std::optional<double> Value(const RegDef& def) const;
    bool SetValue(const RegDef& def, double value);  // false for texts and dates

private:
    std::vector<uint16_t>& Of(Bank bank);
    const std::vector<uint16_t>& Of(Bank bank) const;
    std::vector<uint16_t> input_, holding_, discrete_;
};

}  // namespace hv::mbsim
