// The simulated device's registers: the few fields of a device description file that a
// device needs (register number, identifier, data type, unit, default), and the 16-bit
// register image that the register commands read and write.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/simcore/regfile.h"

namespace hv::hartsim {

enum class RegKind { Input, Holding };

struct RegisterDef {
    RegKind kind = RegKind::Input;
    uint16_t number = 0;
    std::string identifier;
    std::string dataType;  // as written ("QBX2_LINT")
    std::string unit;
    std::optional<double> defaultValue;
};

// How many registers a data type covers, and its word order: every 32-bit type comes low word
// first except QBX2_LINT and QBX2_DWORD. 0 for an unknown type name.
unsigned RegisterWidth(const std::string& dataType);
bool LowWordFirst(const std::string& dataType);
bool IsFloatType(const std::string& dataType);
bool IsSignedType(const std::string& dataType);

struct DeviceFile {
    std::string typeName;  // "vrn", from the file name
    uint32_t version = 0;  // packed: major << 24 | minor character << 16 | build << 8
    std::vector<RegisterDef> registers;
    // The named device commands: code, name and whether each argument is a float.
    struct Command {
        std::string name;
        bool floatArg[2] = {false, false};
    };
    std::map<uint32_t, Command> commands;
    simcore::BitNames bits;

    const RegisterDef* Find(RegKind kind, uint16_t number) const;
    const RegisterDef* Find(RegKind kind, const std::string& identifier) const;
};

// Reads "<type><major><minor letter><build>.ini". Nullopt, with the reason in *error, when
// the file cannot be read or its name is not of that form.
std::optional<DeviceFile> LoadDeviceFile(const std::string& path, std::string* error);
// "2A0" -> 0x02410000; 0 when malformed.
uint32_t ParseVersionText(const std::string& text);
std::string FormatVersionText(uint32_t version);

class RegisterImage {
public:
    RegisterImage();
    uint16_t Get(RegKind kind, uint16_t reg) const;
    void Set(RegKind kind, uint16_t reg, uint16_t value);
    // A number in the register's data type (integers rounded, FLOAT as IEEE single).
    void SetValue(const RegisterDef& def, double value);
    std::optional<double> GetValue(const RegisterDef& def) const;

private:
    std::vector<uint16_t>& Bank(RegKind kind);
    const std::vector<uint16_t>& Bank(RegKind kind) const;
    std::vector<uint16_t> input_;
    std::vector<uint16_t> holding_;
};

}  // namespace hv::hartsim
