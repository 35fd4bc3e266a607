#include "testing/simcore/options.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <utility>

#include "testing/simcore/text.h"

namespace hv::simcore {

namespace {

// The option words, in lower case.
const std::set<std::string> kWords = {"devinfo-devicehwconfig", "devinfo-deviceswconfig2",
                                      "devinfo-deviceswsupport", "devinfo-deviceswsupport2"};
// The options the device has: both outputs, the display and the temperature sensors; of the
// software, all but the wireless link (the device is wired to its line).
const std::set<std::string> kOptions = {"primary_analog_output",
                                        "secondary_analog_output",
                                        "display",
                                        "priorusesafetydevice",
                                        "temperature",
                                        "volume_calculation",
                                        "strapping_table",
                                        "straptable",
                                        "echofixer",
                                        "mmliquidlevel",
                                        "mmsolidlevel",
                                        "mmsubmerged",
                                        "mmlvlandinterface",
                                        "diagnosticssuite",
                                        "vaporcompensation",
                                        "highlevelsupervision"};

constexpr uint32_t Packed(uint32_t number, char letter, uint32_t build) {
    return number << 24 | uint32_t(letter) << 16 | build << 8;
}

// Status bits that say what the device's configuration can use, from the version whose
// software does: without them a page offers a function but not its commands.
struct StatusBit {
    const char* family;  // device type name, lower case; none: every family
    uint32_t from;       // packed version
    const char* word;    // input register with the bit table, lower case
    const char* bit;     // the entry of that table, lower case
    const char* option;  // the option the device must have, lower case; none: no option
};
constexpr StatusBit kStatusBits[] = {
    // The Vorn's vapour compensation is configured and calibrated from 2A2.
    {"vrn", Packed(2, 'A', 2), "vaporcompinfo-vaporcompstatus", "configuration_supported",
     "vaporcompensation"},
    // Its probe end can be projected from 2A2: the probe is long enough and its end seen.
    {"vrn", Packed(2, 'A', 2), "pep_info-pep_status", "peppossible", nullptr},
    // What a newly installed Vorn recommends to configure: the near zone and the tank
    // material, and from 2A2 the probe-end projection and the vapour compensation.
    {"vrn", 0, "sysinfo-cfgrecommendations", "tnz_recommended", nullptr},
    {"vrn", 0, "sysinfo-cfgrecommendations", "tankmaterial_recommended", nullptr},
    {"vrn", Packed(2, 'A', 2), "sysinfo-cfgrecommendations", "pep_recommended", nullptr},
    {"vrn", Packed(2, 'A', 2), "sysinfo-cfgrecommendations", "vc_recommended", "vaporcompensation"},
    // It measures: the measurement status says so where it has the bit.
    {nullptr, 0, "standard-measstatus", "measuring", nullptr},
};

bool Applies(const StatusBit& s, const std::string& family, uint32_t version) {
    return (!s.family || Lower(family) == s.family) && version >= s.from;
}

}  // namespace

std::map<std::string, uint32_t> OptionWords(const std::string& path, const std::string& family,
                                            uint32_t version) {
    std::map<std::string, uint32_t> words;
    std::set<std::string> statusWords, had;
    std::map<std::pair<std::string, std::string>, long> statusEntries;
    for (const StatusBit& s : kStatusBits)
        if (Applies(s, family, version)) statusWords.insert(s.word);
    std::ifstream in(path);
    std::string line, word;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // "[IREG_Bitfield:DevInfo-DeviceHWConfig]": the bit table of that register.
            const std::string s = Lower(line);
            const auto colon = s.find(':');
            word.clear();
            if (s.rfind("[ireg_", 0) == 0 && colon != std::string::npos && s.back() == ']') {
                word = s.substr(colon + 1, s.size() - colon - 2);
                if (kWords.count(word))
                    words.emplace(word, 0);
                else if (!statusWords.count(word))
                    word.clear();
            }
            continue;
        }
        const auto eq = line.find('=');
        if (word.empty() || eq == std::string::npos) continue;
        const std::string entry = line.substr(eq + 1);
        const auto comma = entry.rfind(',');
        if (comma == std::string::npos) continue;
        const long bit = std::strtol(entry.c_str() + comma + 1, nullptr, 10);
        const std::string name = Lower(Trim(entry.substr(0, comma)));
        if (bit < 0 || bit >= 32) continue;
        if (statusWords.count(word)) {
            statusEntries[{word, name}] = bit;
        } else if (kOptions.count(name)) {
            words[word] |= uint32_t(1) << bit;
            had.insert(name);
        }
    }
    for (const StatusBit& s : kStatusBits) {
        const auto e = statusEntries.find({s.word, s.bit});
        if (Applies(s, family, version) && (!s.option || had.count(s.option)) &&
            e != statusEntries.end())
            words[s.word] |= uint32_t(1) << e->second;
    }
    return words;
}

}  // namespace hv::simcore
