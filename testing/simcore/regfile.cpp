/*
 * Pulls three things out of an INI-style description file: register entries, enabled device
 * commands and named bits. The three readers share no state. Each opens the file itself, skips
 * blank and ';' lines and remembers the last section header in lower case, so a line counts only
 * under a header its reader knows. Register entries are handed to a callback while the file is
 * being read; commands and bit names are collected and returned. Only the register reader reports
 * a file that cannot be opened, as the other two then return an empty result.
 */
#include "testing/simcore/regfile.h"

#include <cstdlib>
#include <fstream>
#include <map>

#include "testing/simcore/text.h"

namespace hv::simcore {

unsigned RegisterWidth(const std::string& t) {
    static const std::map<std::string, unsigned> widths = {
        {"WORD", 1},       {"N/A", 1},      {"SWORD", 1},     {"SBT", 1},        {"SENUM", 1},
        {"INT", 1},        {"Bitfield", 2}, {"BT", 2},        {"DWORD", 2},      {"ENUM", 2},
        {"LINT", 2},       {"QBX_DINT", 2}, {"QBX2_LINT", 2}, {"QBX2_DWORD", 2}, {"FLOAT", 2},
        {"QBX2_FLOAT", 2}, {"HARTDATE", 2}, {"PCKSTR6", 3},   {"PCKSTR12", 6},   {"PCKSTR24", 12},
        {"STR16", 8},      {"STR32", 16},   {"DOUBLE", 4}};
    const auto it = widths.find(t);
    return it == widths.end() ? 0 : it->second;
}

bool ReadRegisterEntries(
    const std::string& path,
    const std::function<void(bool input, const std::vector<std::string>& fields)>& entry) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line, section;
    while (std::getline(in, line)) {
        // Trimming also removes the CR of a CRLF file; with it left on, "[IReg]\r" would not match
        // "[ireg]" below.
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
        if (Lower(Trim(line.substr(0, eq))).find("_entry") == std::string::npos) continue;
        const auto f = SplitFields(line.substr(eq + 1));
        // The callback may use f[0] to f[4] of an [IREG] entry and f[0] to f[7] of an [HREG] one
        // without checking the size.
        if (f.size() < (input ? 5u : 8u)) continue;
        entry(input, f);
    }
    return true;
}

std::vector<DeviceCommand> ReadDeviceCommands(const std::string& path) {
    std::vector<DeviceCommand> out;
    std::ifstream in(path);
    std::string line, section;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            section = Lower(line);
            continue;
        }
        const auto eq = line.find('=');
        if (section != "[device_capabilities]" || eq == std::string::npos) continue;
        // enabled, code, code type, first default, first type, second default, second type
        const auto f = SplitFields(line.substr(eq + 1));
        if (f.size() < 7 || Trim(f[0]) != "1") continue;
        DeviceCommand c;
        c.name = Trim(line.substr(0, eq));
        c.code = std::strtol(f[1].c_str(), nullptr, 10);
        c.floatArg[0] = Lower(Trim(f[4])) == "float";
        c.floatArg[1] = Lower(Trim(f[6])) == "float";
        out.push_back(std::move(c));
    }
    return out;
}

BitNames ReadBitNames(const std::string& path) {
    BitNames out;
    std::ifstream in(path);
    std::string line, table;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // [IREG_Bitfield:Name], [HREG_Bitfield:Name], [IREG_SBT:Name]
            const std::string head = Lower(line);
            const auto colon = head.find(':');
            const bool bits = head.find("_bitfield:") != std::string::npos ||
                              head.find("_sbt:") != std::string::npos;
            // For "[ireg_sbt:ab]" the size is 13 and the colon is at 9, so substr(10, 2) gives
            // "ab". A header of another kind clears the name, which keeps its lines out of the
            // table before it.
            table = bits && colon != std::string::npos && head.back() == ']'
                        ? head.substr(colon + 1, head.size() - colon - 2)
                        : std::string();
            continue;
        }
        const auto eq = line.find('=');
        if (table.empty() || eq == std::string::npos) continue;
        const std::string value = line.substr(eq + 1);
        // The last comma splits the line, so a bit name may hold commas itself: "Low, low,3" is
        // bit 3 of "low, low".
        const auto comma = value.rfind(',');
        if (comma == std::string::npos) continue;
        char* end = nullptr;
        const long bit = std::strtol(value.c_str() + comma + 1, &end, 10);
        // With no digits after the comma strtol leaves end where it started; without that check
        // the line would be stored as bit 0.
        if (end == value.c_str() + comma + 1 || bit < 0 || bit > 31) continue;
        out[table][Lower(Trim(value.substr(0, comma)))] = int(bit);
    }
    return out;
}

}  // namespace hv::simcore
