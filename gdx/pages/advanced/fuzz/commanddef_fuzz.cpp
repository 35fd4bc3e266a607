// The command items of a device description's [Device_Capabilities], looked up by the name on
// the first line and cut into their fields; the argument texts tested as numbers.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "gdx/core/language.h"
#include "gdx/pages/advanced/genericcommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string name;
    std::getline(in, name);
    std::vector<std::string> keys;
    for (std::string line; std::getline(in, line);) keys.push_back(line);
    try {
        if (const auto def = gdx::pages::FindCommandDefinition(keys, name)) {
            gdx::pages::IsNumericText(def->arg1Default, '.');
            gdx::pages::IsNumericText(def->arg2Default, ',');
            if (def->arg2Type.size() > 5) __builtin_trap();
        }
    } catch (const gdx::GdxError&) {
        // An item too short to cut.
    }
    return 0;
}
