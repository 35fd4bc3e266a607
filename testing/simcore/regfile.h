// The register entries of a device description file: "..._entry=" lines of its [IREG] and
// [HREG] sections, split into fields. What the fields mean is each simulator's business.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hv::simcore {

// Registers a data type covers; 0 for an unknown type name.
unsigned RegisterWidth(const std::string& dataType);

// Calls entry(input, fields) for every entry with at least 5 fields ([IREG]) or 8 ([HREG]);
// other lines are skipped. False when the file cannot be read.
bool ReadRegisterEntries(
    const std::string& path,
    const std::function<void(bool input, const std::vector<std::string>& fields)>& entry);

// A named device command of the [Device_Capabilities] section: the code the command register
// takes and whether each of its two arguments is a float.
struct DeviceCommand {
    std::string name;
    long code = 0;
    bool floatArg[2] = {false, false};
};
// The enabled commands of the file; empty when it cannot be read.
std::vector<DeviceCommand> ReadDeviceCommands(const std::string& path);

// The named bits of the file's bit-field tables: lower-cased table name (the register's
// identifier) -> lower-cased bit name -> bit number.
using BitNames = std::map<std::string, std::map<std::string, int>>;
BitNames ReadBitNames(const std::string& path);

}  // namespace hv::simcore
