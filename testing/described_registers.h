// The holding registers a device description lists, and a simulated device's image of them:
// what a test compares to see exactly which registers a write changed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace hv::testing {

struct DescribedRegister {
    std::string id, type;
    long flags = 0;
    int number = 0, width = 1;  // the first register and how many the value takes
};

inline int DescribedWidth(const std::string& type) {
    static const std::map<std::string, int> widths{
        {"FLOAT", 2},    {"DWORD", 2},     {"HARTDATE", 2}, {"PCKSTR6", 3},
        {"PCKSTR12", 6}, {"PCKSTR24", 12}, {"STR32", 16},
    };
    const auto it = widths.find(type);
    return it == widths.end() ? 1 : it->second;
}

// The description's holding registers, in its order.
inline std::vector<DescribedRegister> DescribedHolding(const std::filesystem::path& ini) {
    std::ifstream file(ini, std::ios::binary);
    std::istringstream lines(std::string(std::istreambuf_iterator<char>(file), {}));
    std::vector<DescribedRegister> out;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("HREG_Entry", 0) != 0) continue;
        std::vector<std::string> f;
        std::istringstream fields(line.substr(line.find('=') + 1));
        for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
        if (f.size() < 4) continue;
        out.push_back({f[1], f[3], std::strtol(f[0].c_str(), nullptr, 10),
                       int(std::strtol(f[2].c_str(), nullptr, 10)), DescribedWidth(f[3])});
    }
    return out;
}

// Each register's words as the simulator answers "get hreg NUMBER COUNT", by identifier.
using RegisterImage = std::map<std::string, std::string>;
inline RegisterImage HoldingImage(const std::vector<DescribedRegister>& registers,
                                  const std::function<std::string(const std::string&)>& command) {
    RegisterImage out;
    for (const DescribedRegister& r : registers)
        out[r.id] = command("get hreg " + std::to_string(r.number) + " " + std::to_string(r.width));
    return out;
}

// The identifiers whose words differ between two images, in identifier order.
inline std::vector<std::string> ChangedRegisters(const RegisterImage& before,
                                                 const RegisterImage& after) {
    std::vector<std::string> out;
    for (const auto& [id, words] : after) {
        const auto it = before.find(id);
        if (it == before.end() || it->second != words) out.push_back(id);
    }
    return out;
}

}  // namespace hv::testing
