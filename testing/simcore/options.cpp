#include "testing/simcore/options.h"

#include <cstdlib>
#include <fstream>
#include <set>

#include "testing/simcore/text.h"

namespace hv::simcore {

namespace {

// The option words, in lower case.
const std::set<std::string> kWords = {"devinfo-devicehwconfig", "devinfo-deviceswconfig2",
                                      "devinfo-deviceswsupport", "devinfo-deviceswsupport2"};
// The options the device has: the first output and the display; of the software, all but the
// wireless link (the device is wired to its line).
const std::set<std::string> kOptions = {
    "primary_analog_output", "display",          "volume_calculation",
    "strapping_table",       "straptable",       "echofixer",
    "mmliquidlevel",         "mmsolidlevel",     "mmsubmerged",
    "mmlvlandinterface",     "diagnosticssuite", "vaporcompensation",
    "highlevelsupervision"};

}  // namespace

std::map<std::string, uint32_t> OptionWords(const std::string& path) {
    std::map<std::string, uint32_t> words;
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
                if (!kWords.count(word))
                    word.clear();
                else
                    words.emplace(word, 0);
            }
            continue;
        }
        const auto eq = line.find('=');
        if (word.empty() || eq == std::string::npos) continue;
        const std::string entry = line.substr(eq + 1);
        const auto comma = entry.rfind(',');
        if (comma == std::string::npos) continue;
        const long bit = std::strtol(entry.c_str() + comma + 1, nullptr, 10);
        if (bit >= 0 && bit < 32 && kOptions.count(Lower(Trim(entry.substr(0, comma)))))
            words[word] |= uint32_t(1) << bit;
    }
    return words;
}

}  // namespace hv::simcore
